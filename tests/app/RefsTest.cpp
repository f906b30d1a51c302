// entry_ref's value semantics and node_ref's packed form.
#include "app/Refs.h"

#include "AppTestSupport.h"
#include "TemporaryHome.h"
#include "app/RefPaths.h"
#include "storage/FolderRegistry.h"
#include "support/Errors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// A program's refs resolve through the layer's one folder registry, which
// the storage kit installs in the app kit's hooks; the app kit's tests use
// it as the program does.
class FolderRegistryInstalled : public ::testing::Environment
{
public:
	void SetUp() override { YPrivate::FolderRegistry::Default(); }
};

const auto* sRegistry = ::testing::AddGlobalTestEnvironment(new FolderRegistryInstalled);

TEST(RefsTest, EntryRefOwnsAndComparesItsName)
{
	entry_ref empty;
	EXPECT_EQ(empty.name, nullptr);
	entry_ref a(1, 10, "alpha");
	entry_ref copy(a);
	EXPECT_EQ(copy, a);
	EXPECT_NE(copy.name, a.name);
	entry_ref moved(std::move(copy));
	EXPECT_EQ(copy.name, nullptr);
	EXPECT_EQ(moved, a);
	moved.set_name("beta");
	EXPECT_NE(moved, a);
	EXPECT_TRUE(a < moved);
	EXPECT_FALSE(moved < a);
	entry_ref assigned;
	assigned = a;
	assigned = assigned;
	EXPECT_STREQ(assigned.name, "alpha");
	assigned.set_name(nullptr);
	EXPECT_EQ(assigned.name, nullptr);
	EXPECT_TRUE(assigned < a); // no name first
	EXPECT_NE(assigned, a);
	std::set<entry_ref> refs = {a, entry_ref(1, 9, "z"), entry_ref(0, 99, "a"), a};
	EXPECT_EQ(refs.size(), 3u);
	EXPECT_EQ(refs.begin()->device, 0);
}

TEST(RefsTest, NodeRefIsTwelvePackedBytes)
{
	EXPECT_EQ(sizeof(node_ref), 12u);
	node_ref node(3, 812);
	uint8 bytes[12];
	memcpy(bytes, &node, 12);
	int32 device;
	int64 inode;
	memcpy(&device, bytes, 4);
	memcpy(&inode, bytes + 4, 8);
	EXPECT_EQ(device, 3);
	EXPECT_EQ(inode, 812);
	EXPECT_TRUE(node_ref(3, 811) < node);
	EXPECT_TRUE(node_ref(2, 900) < node);
	EXPECT_EQ(node_ref(), node_ref(-1, -1));
}

TEST(RefsTest, TheAppKitAndTheStorageKitShareOneRegistry)
{
	std::string folder = test_home::FreshFolder("documents");
	struct stat st;
	ASSERT_EQ(stat(folder.c_str(), &st), 0);
	std::string path = folder + "/letter";
	int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
	ASSERT_GE(fd, 0);
	close(fd);

	// A folder the app kit learns is the storage kit's to find.
	entry_ref ref;
	ASSERT_EQ(YAppPrivate::ref_for_path(path.c_str(), &ref), Y_OK);
	std::string found;
	ASSERT_EQ(YPrivate::FolderRegistry::Default().FolderPath(ref.device, ref.directory, &found),
	          Y_OK);
	EXPECT_EQ(found, folder);
	// Renamed, it is found again, by the app kit as well.
	std::string renamed = test_home::Path("papers");
	ASSERT_EQ(rename(folder.c_str(), renamed.c_str()), 0);
	ASSERT_EQ(YAppPrivate::path_for_ref(ref, &found), Y_OK);
	EXPECT_EQ(found, renamed + "/letter");

	// And one the storage kit met is known to the app kit.
	std::string other = test_home::Path("config");
	ASSERT_EQ(stat(other.c_str(), &st), 0);
	YPrivate::FolderRegistry::Default().RememberFolder(static_cast<device_t>(st.st_dev), st.st_ino,
	                                                   other);
	entry_ref inOther(static_cast<device_t>(st.st_dev), st.st_ino, "settings");
	ASSERT_EQ(YAppPrivate::path_for_ref(inOther, &found), Y_OK);
	EXPECT_EQ(found, other + "/settings");
}

} // namespace
