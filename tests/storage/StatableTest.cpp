#include "StorageTestSupport.h"

#include "app/Refs.h"
#include "storage/Entry.h"
#include "storage/Node.h"
#include "storage/Volume.h"
#include "support/TypeConstants.h"

#include <gtest/gtest.h>

#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

class StatableTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		fFolder = storage_test::make_folder();
		fPath = fFolder + "/file";
		storage_test::write_file(fPath, "12345");
		ASSERT_EQ(symlink("file", (fFolder + "/link").c_str()), 0);
	}

	std::string fFolder;
	std::string fPath;
};

TEST_F(StatableTest, TheStatRecordDescribesTheNode)
{
	YEntry entry(fPath.c_str());
	y_stat st;
	ASSERT_EQ(entry.GetStat(&st), Y_OK);
	struct stat host;
	ASSERT_EQ(lstat(fPath.c_str(), &host), 0);
	EXPECT_EQ(st.st_ino, static_cast<inode_t>(host.st_ino));
	EXPECT_EQ(st.st_size, 5);
	EXPECT_EQ(st.st_mode, host.st_mode);
	EXPECT_EQ(st.st_mtime, host.st_mtime);
	EXPECT_GT(st.st_crtime, 0);
	// Its first 12 bytes are the node_ref.
	node_ref ref;
	ASSERT_EQ(entry.GetNodeRef(&ref), Y_OK);
	EXPECT_EQ(memcmp(&st, &ref, sizeof(ref)), 0);
	EXPECT_TRUE(entry.IsFile());
	EXPECT_TRUE(YEntry((fFolder + "/link").c_str()).IsSymLink());
	EXPECT_TRUE(YEntry(fFolder.c_str()).IsDirectory());
}

TEST_F(StatableTest, SettersChangeTheNode)
{
	for (bool throughNode : {false, true}) {
		SCOPED_TRACE(throughNode ? "node" : "entry");
		YEntry entry(fPath.c_str());
		YNode node(fPath.c_str());
		YStatable& target = throughNode ? static_cast<YStatable&>(node) : entry;
		ASSERT_EQ(target.SetPermissions(throughNode ? 0640 : 0604), Y_OK);
		mode_t permissions;
		ASSERT_EQ(target.GetPermissions(&permissions), Y_OK);
		EXPECT_EQ(permissions, throughNode ? 0640u : 0604u);

		ASSERT_EQ(target.SetModificationTime(1000000000), Y_OK);
		struct stat host;
		ASSERT_EQ(stat(fPath.c_str(), &host), 0);
		EXPECT_EQ(host.st_mtime, 1000000000);
		ASSERT_EQ(target.SetAccessTime(1100000000), Y_OK);
		time_t when;
		ASSERT_EQ(target.GetAccessTime(&when), Y_OK);
		EXPECT_EQ(when, 1100000000);

		// Linux cannot set a birth time; the layer keeps it.
		time_t created = throughNode ? 900000000 : 800000000;
		ASSERT_EQ(target.SetCreationTime(created), Y_OK);
		ASSERT_EQ(YEntry(fPath.c_str()).GetCreationTime(&when), Y_OK);
		EXPECT_EQ(when, created);

		uid_t owner;
		ASSERT_EQ(target.GetOwner(&owner), Y_OK);
		EXPECT_EQ(target.SetOwner(owner), Y_OK);
		gid_t group;
		ASSERT_EQ(target.GetGroup(&group), Y_OK);
		EXPECT_EQ(target.SetGroup(group), Y_OK);
	}

	// A link has no permissions of its own; its times and creation time it has.
	YEntry link((fFolder + "/link").c_str());
	EXPECT_EQ(link.SetPermissions(0600), Y_UNSUPPORTED);
	ASSERT_EQ(link.SetModificationTime(1200000000), Y_OK);
	ASSERT_EQ(link.SetCreationTime(700000000), Y_OK);
	y_stat st;
	ASSERT_EQ(link.GetStat(&st), Y_OK);
	EXPECT_EQ(st.st_mtime, 1200000000);
	EXPECT_EQ(st.st_crtime, 700000000);
	time_t linkCreated;
	ASSERT_EQ(YNode((fFolder + "/link").c_str()).GetCreationTime(&linkCreated), Y_OK);
	EXPECT_EQ(linkCreated, 700000000);
	struct stat target;
	ASSERT_EQ(stat(fPath.c_str(), &target), 0);
	EXPECT_NE(target.st_mtime, 1200000000);

	YVolume volume;
	ASSERT_EQ(link.GetVolume(&volume), Y_OK);
	EXPECT_EQ(volume.Device(), st.st_dev);
}

// The node's creation time as the file system keeps it.
time_t birth_time(const std::string& path)
{
	struct statx sx;
	EXPECT_EQ(statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_CTIME, &sx),
	          0);
	return (sx.stx_mask & STATX_BTIME) != 0 ? sx.stx_btime.tv_sec : sx.stx_ctime.tv_sec;
}

TEST_F(StatableTest, ACreationTimeOfTheWrongShapeIsIgnored)
{
	auto stored = [](const char* type, const std::string& data) {
		return std::string(type, 4) + data;
	};
	const int64 kSet = 600000000LL * 1000000000;
	const std::string eight(reinterpret_cast<const char*>(&kSet), 8);
	const struct
	{
		std::string value;
		bool used;
	} cases[] = {
	    {stored("LLNG", eight), true},
	    {stored("LONG", eight), false},
	    {stored("LLNG", eight.substr(0, 4)), false},
	    {stored("LLNG", eight + "more"), false},
	    {"LLN", false},
	};
	for (const auto& test : cases) {
		SCOPED_TRACE(test.value.size());
		ASSERT_EQ(lsetxattr(fPath.c_str(), "user.orchard-layer.crtime", test.value.data(),
		                    test.value.size(), 0),
		          0);
		time_t created;
		ASSERT_EQ(YEntry(fPath.c_str()).GetCreationTime(&created), Y_OK);
		EXPECT_EQ(created, test.used ? 600000000 : birth_time(fPath));
	}
}

TEST_F(StatableTest, ACreationTimeKeptInTheStoreIsRead)
{
	storage_test::fill_attribute_space(fPath);
	YNode node(fPath.c_str());
	ASSERT_EQ(node.SetCreationTime(500000000), Y_OK);
	char onNode[12];
	ASSERT_EQ(lgetxattr(fPath.c_str(), "user.orchard-layer.crtime", onNode, sizeof(onNode)), 12);
	ASSERT_NE(std::string(onNode, 4), "LLNG") << "the creation time stayed on the node";
	time_t created;
	ASSERT_EQ(YEntry(fPath.c_str()).GetCreationTime(&created), Y_OK);
	EXPECT_EQ(created, 500000000);
}

} // namespace
