#include "StorageTestSupport.h"

#include "app/Refs.h"
#include "storage/Directory.h"
#include "storage/Entry.h"
#include "storage/File.h"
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

// The birth time statx gives, or the change time where the file system keeps
// none: what the layer reports as the creation time.
timespec birth_time(const std::string& path)
{
	struct statx sx;
	EXPECT_EQ(statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_CTIME, &sx), 0)
	    << path;
	const statx_timestamp& when = (sx.stx_mask & STATX_BTIME) != 0 ? sx.stx_btime : sx.stx_ctime;
	return timespec{static_cast<time_t>(when.tv_sec), static_cast<long>(when.tv_nsec)};
}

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

TEST_F(StatableTest, TheCreationTimeIsTheFileSystemsOwn)
{
	// Another program's attribute of the name older versions of the layer kept
	// a creation time under changes nothing: a stat reads no attributes.
	int64 stale = 123456789000000000;
	char value[12] = {'L', 'L', 'N', 'G'};
	memcpy(value + 4, &stale, sizeof(stale));
	ASSERT_EQ(setxattr(fPath.c_str(), "user.orchard-layer.crtime", value, sizeof(value), 0), 0);
	for (const std::string& path : {fPath, fFolder, fFolder + "/link"}) {
		SCOPED_TRACE(path);
		timespec born = birth_time(path);
		y_stat st;
		ASSERT_EQ(YEntry(path.c_str()).GetStat(&st), Y_OK);
		EXPECT_EQ(st.st_crtim.tv_sec, born.tv_sec);
		EXPECT_EQ(st.st_crtim.tv_nsec, born.tv_nsec);
		y_stat viaNode;
		ASSERT_EQ(YNode(path.c_str()).GetStat(&viaNode), Y_OK);
		EXPECT_EQ(viaNode.st_crtim.tv_sec, born.tv_sec);
		EXPECT_EQ(viaNode.st_crtim.tv_nsec, born.tv_nsec);
	}
}

TEST_F(StatableTest, NodesOfAnEntryWhoseFolderMovedAreTheEntrysOwn)
{
	std::string dir = fFolder + "/dir";
	ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
	ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0755), 0);
	storage_test::write_file(dir + "/file", "data");
	YEntry file((dir + "/file").c_str());
	YEntry sub((dir + "/sub").c_str());
	// Another program moves the folder, and another folder takes its path
	// with entries of the same names.
	ASSERT_EQ(rename(dir.c_str(), (fFolder + "/moved").c_str()), 0);
	ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
	ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0755), 0);
	storage_test::write_file(dir + "/file", "impostor");

	auto inode = [](const std::string& path) {
		struct stat st;
		EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
		return static_cast<inode_t>(st.st_ino);
	};
	y_stat st;
	YNode node(&file);
	ASSERT_EQ(node.GetStat(&st), Y_OK);
	EXPECT_EQ(st.st_ino, inode(fFolder + "/moved/file"));
	YFile readable(&file, Y_READ_ONLY);
	char contents[16] = {};
	ASSERT_EQ(readable.Read(contents, sizeof(contents)), 4);
	EXPECT_STREQ(contents, "data");
	YDirectory folder(&sub);
	ASSERT_EQ(folder.GetStat(&st), Y_OK);
	EXPECT_EQ(st.st_ino, inode(fFolder + "/moved/sub"));

	// Once the old path holds nothing, the node is still found.
	storage_test::remove_tree(dir);
	ASSERT_EQ(YNode(&file).GetStat(&st), Y_OK);
	EXPECT_EQ(st.st_ino, inode(fFolder + "/moved/file"));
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

		// Linux cannot set a birth time: the file system's stays.
		time_t born = birth_time(fPath).tv_sec;
		ASSERT_EQ(target.SetCreationTime(born - 1000), Y_OK);
		ASSERT_EQ(YEntry(fPath.c_str()).GetCreationTime(&when), Y_OK);
		EXPECT_EQ(when, born);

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
	EXPECT_EQ(st.st_crtime, birth_time(fFolder + "/link").tv_sec);
	time_t linkCreated;
	ASSERT_EQ(YNode((fFolder + "/link").c_str()).GetCreationTime(&linkCreated), Y_OK);
	EXPECT_EQ(linkCreated, st.st_crtime);
	// The setter still needs the node to be there.
	EXPECT_EQ(YEntry((fFolder + "/missing").c_str()).SetCreationTime(700000000), Y_ENTRY_NOT_FOUND);
	struct stat target;
	ASSERT_EQ(stat(fPath.c_str(), &target), 0);
	EXPECT_NE(target.st_mtime, 1200000000);

	YVolume volume;
	ASSERT_EQ(link.GetVolume(&volume), Y_OK);
	EXPECT_EQ(volume.Device(), st.st_dev);
}

TEST_F(StatableTest, ACreationTimeAttributeOfAnyShapeIsIgnored)
{
	auto stored = [](const char* type, const std::string& data) {
		return std::string(type, 4) + data;
	};
	const int64 kSet = 600000000LL * 1000000000;
	const std::string eight(reinterpret_cast<const char*>(&kSet), 8);
	// The attribute older versions of the layer kept a creation time in, of
	// the right shape and of others: the creation time stays the file
	// system's.
	const std::string cases[] = {
	    stored("LLNG", eight),
	    stored("LONG", eight),
	    stored("LLNG", eight.substr(0, 4)),
	    stored("LLNG", eight + "more"),
	    "LLN",
	};
	for (const std::string& value : cases) {
		SCOPED_TRACE(value.size());
		ASSERT_EQ(
		    lsetxattr(fPath.c_str(), "user.orchard-layer.crtime", value.data(), value.size(), 0),
		    0);
		time_t created;
		ASSERT_EQ(YEntry(fPath.c_str()).GetCreationTime(&created), Y_OK);
		EXPECT_EQ(created, birth_time(fPath).tv_sec);
	}
}

TEST_F(StatableTest, SettingACreationTimeNeedsNoRoomForAttributes)
{
	storage_test::fill_attribute_space(fPath);
	YNode node(fPath.c_str());
	ASSERT_EQ(node.SetCreationTime(500000000), Y_OK);
	char onNode[12];
	EXPECT_LT(lgetxattr(fPath.c_str(), "user.orchard-layer.crtime", onNode, sizeof(onNode)), 0);
	time_t created;
	ASSERT_EQ(YEntry(fPath.c_str()).GetCreationTime(&created), Y_OK);
	EXPECT_EQ(created, birth_time(fPath).tv_sec);
}

} // namespace
