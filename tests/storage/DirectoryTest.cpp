/*
 * Tests YDirectory against a real folder that the fixture fills anew for each test. Names read
 * through the class are gathered in sets and compared with the names the fixture made, while plain
 * system calls prepare changes and confirm results from outside the class. Covered are opening,
 * the three ways of reading entries, searching, creating, finding a folder by its node_ref,
 * copying, and the root that lists the volumes.
 */
#include "StorageTestSupport.h"

#include "app/Refs.h"
#include "storage/Directory.h"
#include "storage/Entry.h"
#include "storage/File.h"
#include "storage/Path.h"
#include "storage/SymLink.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

using storage_test::make_folder;
using storage_test::write_file;

namespace {

class DirectoryTest : public ::testing::Test
{
protected:
	// Makes 60 files, a folder and a link to that folder, so fNames ends with 62 names. A test
	// that adds entries directly in fRoot can no longer compare a listing with fNames.
	void SetUp() override
	{
		fRoot = make_folder();
		ASSERT_FALSE(fRoot.empty());
		for (int i = 0; i < kFiles; i++)
			write_file(fRoot + "/file" + std::to_string(i), "x");
		ASSERT_EQ(mkdir((fRoot + "/sub").c_str(), 0755), 0);
		ASSERT_EQ(symlink("sub", (fRoot + "/link").c_str()), 0);
		for (int i = 0; i < kFiles; i++)
			fNames.insert("file" + std::to_string(i));
		fNames.insert("sub");
		fNames.insert("link");
	}

	// Large enough that a count after ten entries falls in the middle of the reading, and that the
	// bound on calls, 62 / 4 = 15, says something.
	static constexpr int kFiles = 60;
	std::string fRoot;
	std::set<std::string> fNames;
};

TEST_F(DirectoryTest, OpeningAnswersWhatThePathIs)
{
	write_file(fRoot + "/sub/inner", "");
	ASSERT_EQ(symlink("file0", (fRoot + "/filelink").c_str()), 0);
	// The last case runs through a plain file: it answers like a missing entry, not like file0
	// itself.
	const struct
	{
		const char* path;
		status_t status;
	} cases[] = {
	    {"sub", Y_OK},
	    {"link", Y_OK}, // a link to a folder opens the folder
	    {"missing", Y_ENTRY_NOT_FOUND},
	    {"missing/deeper", Y_ENTRY_NOT_FOUND},
	    {"file0", Y_BAD_VALUE},
	    {"filelink", Y_BAD_VALUE},
	    {"file0/x", Y_ENTRY_NOT_FOUND},
	};
	for (const auto& test : cases) {
		SCOPED_TRACE(test.path);
		YDirectory folder((fRoot + "/" + test.path).c_str());
		EXPECT_EQ(folder.InitCheck(), test.status);
	}
	// Pins the numbers behind the two codes as well as their names. The cast is needed to compare
	// a signed status with an unsigned constant.
	EXPECT_EQ(static_cast<uint32>(YDirectory((fRoot + "/missing").c_str()).InitCheck()),
	          0x80006003u);
	EXPECT_EQ(static_cast<uint32>(YDirectory((fRoot + "/file0").c_str()).InitCheck()), 0x80000005u);
}

TEST_F(DirectoryTest, EntriesRefsAndRecordsListTheSameFolder)
{
	YDirectory folder(fRoot.c_str());
	ASSERT_EQ(folder.InitCheck(), Y_OK);
	// The folder's own device and inode, which each ref and record must name as its parent.
	y_stat own;
	ASSERT_EQ(folder.GetStat(&own), Y_OK);

	std::set<std::string> byEntry;
	YEntry entry;
	status_t status;
	while ((status = folder.GetNextEntry(&entry)) == Y_OK) {
		byEntry.insert(entry.Name());
		// Counting in the middle does not disturb the reading.
		if (byEntry.size() == 10) {
			EXPECT_EQ(folder.CountEntries(), static_cast<int32>(fNames.size()));
		}
	}
	EXPECT_EQ(status, Y_ENTRY_NOT_FOUND);
	// Equal sets also show that "." and ".." are not given as entries.
	EXPECT_EQ(byEntry, fNames);

	// The pass before has read to the end, so each further way of reading starts with a rewind.
	ASSERT_EQ(folder.Rewind(), Y_OK);
	std::set<std::string> byRef;
	entry_ref ref;
	while (folder.GetNextRef(&ref) == Y_OK) {
		EXPECT_EQ(ref.device, own.st_dev);
		EXPECT_EQ(ref.directory, own.st_ino);
		byRef.insert(ref.name);
	}
	EXPECT_EQ(byRef, fNames);

	ASSERT_EQ(folder.Rewind(), Y_OK);
	std::set<std::string> byRecord;
	alignas(8) char buffer[4096];
	int32 count;
	int32 calls = 0;
	// A positive count is the number of records packed into the buffer, zero is the end and a
	// negative one an error. The check after the loop tells the last two apart.
	while ((count = folder.GetNextDirents(reinterpret_cast<dirent*>(buffer), sizeof(buffer))) > 0) {
		calls++;
		size_t offset = 0;
		for (int32 i = 0; i < count; i++) {
			dirent record;
			// Only the fixed part is copied out; the name runs on past it and is read in place
			// from the buffer.
			memcpy(&record, buffer + offset, sizeof(record));
			const char* name = buffer + offset + offsetof(dirent, d_name);
			ASSERT_LE(offset + record.d_reclen, sizeof(buffer));
			// A record must have room for its fixed part, the name and the closing zero.
			EXPECT_GE(record.d_reclen, offsetof(dirent, d_name) + strlen(name) + 1);
			EXPECT_EQ(record.d_pdev, own.st_dev);
			EXPECT_EQ(record.d_pino, own.st_ino);
			struct stat st;
			// lstat does not follow links, so the record of "link" must carry the link's own inode
			// and not that of "sub".
			ASSERT_EQ(lstat((fRoot + "/" + name).c_str(), &st), 0);
			EXPECT_EQ(record.d_ino, static_cast<inode_t>(st.st_ino));
			EXPECT_EQ(record.d_dev, own.st_dev);
			byRecord.insert(name);
			offset += record.d_reclen; // each record's length is its whole length
		}
	}
	EXPECT_EQ(count, 0);
	EXPECT_EQ(byRecord, fNames);
	// Many records go into one call when there is room.
	EXPECT_LT(calls, static_cast<int32>(fNames.size()) / 4);
}

TEST_F(DirectoryTest, RecordsThatDoNotFitWaitForTheNextCall)
{
	YDirectory folder(fRoot.c_str());
	ASSERT_EQ(folder.InitCheck(), Y_OK);
	std::set<std::string> seen;
	// A buffer not aligned for the record, one record a call, as the pose
	// view reads.
	alignas(8) char storage[1025];
	// One byte past an 8-byte boundary, so the address is odd.
	dirent* buffer = reinterpret_cast<dirent*>(storage + 1);
	EXPECT_EQ(folder.GetNextDirents(buffer, 20, 1), Y_BAD_VALUE); // not even the fixed part
	int32 count;
	// The limit of one makes each call return a single record even though more would fit.
	while ((count = folder.GetNextDirents(buffer, 1024, 1)) == 1)
		seen.insert(storage + 1 + offsetof(dirent, d_name));
	EXPECT_EQ(count, 0);
	// The record refused for lack of room was not lost.
	EXPECT_EQ(seen, fNames);
}

// The name or entry may lie several folders down, and the optional kind must match the entry as
// well.
TEST_F(DirectoryTest, ContainsLooksAtEveryDepthAndKind)
{
	ASSERT_EQ(mkdir((fRoot + "/sub/deeper").c_str(), 0755), 0);
	write_file(fRoot + "/sub/deeper/leaf", "");
	YDirectory folder(fRoot.c_str());
	YEntry leaf((fRoot + "/sub/deeper/leaf").c_str());
	EXPECT_TRUE(folder.Contains(&leaf));
	EXPECT_TRUE(folder.Contains(&leaf, Y_FILE_NODE));
	EXPECT_FALSE(folder.Contains(&leaf, Y_DIRECTORY_NODE));
	EXPECT_TRUE(folder.Contains("sub", Y_DIRECTORY_NODE));
	EXPECT_TRUE(folder.Contains("link", Y_SYMLINK_NODE));
	// The link is judged as a link and not followed, although opening the same path as a folder
	// does follow it.
	EXPECT_FALSE(folder.Contains("link", Y_DIRECTORY_NODE));
	EXPECT_FALSE(folder.Contains("missing"));
	// This path exists but leads out of the folder.
	EXPECT_FALSE(folder.Contains("../"));
	YDirectory sub((fRoot + "/sub").c_str());
	YEntry outside((fRoot + "/file1").c_str());
	EXPECT_FALSE(sub.Contains(&outside));
	YEntry self(fRoot.c_str());
	// A folder does not contain itself.
	EXPECT_FALSE(folder.Contains(&self));

	YEntry found;
	ASSERT_EQ(folder.FindEntry("sub/deeper/leaf", &found), Y_OK);
	EXPECT_TRUE(found == leaf);
	EXPECT_EQ(folder.FindEntry("sub/none", &found), Y_ENTRY_NOT_FOUND);
	// A failed search clears the entry, which held the leaf from the search before.
	EXPECT_EQ(found.InitCheck(), Y_NO_INIT);
}

TEST_F(DirectoryTest, CreatingEntries)
{
	YDirectory folder(fRoot.c_str());
	YFile file;
	// With true as the last argument, an existing file is an error; with false it is opened and
	// emptied.
	ASSERT_EQ(folder.CreateFile("new", &file, true), Y_OK);
	EXPECT_EQ(file.Write("abc", 3), 3);
	// The object to fill in may be null when the caller only wants the entry made.
	EXPECT_EQ(folder.CreateFile("new", nullptr, true), Y_FILE_EXISTS);
	ASSERT_EQ(folder.CreateFile("new", &file, false), Y_OK); // opened and erased
	off_t size = -1;
	ASSERT_EQ(file.GetSize(&size), Y_OK);
	// The three bytes written above are gone.
	EXPECT_EQ(size, 0);

	YDirectory made;
	ASSERT_EQ(folder.CreateDirectory("made", &made), Y_OK);
	EXPECT_EQ(made.CountEntries(), 0);
	EXPECT_EQ(folder.CreateDirectory("made", nullptr), Y_FILE_EXISTS);
	ASSERT_EQ(made.CreateFile("inner", nullptr), Y_OK);
	EXPECT_EQ(access((fRoot + "/made/inner").c_str(), F_OK), 0);

	YSymLink link;
	ASSERT_EQ(folder.CreateSymLink("newlink", "made/inner", &link), Y_OK);
	char contents[64];
	// The answer is the length of "made/inner" without the closing zero, which the next check
	// shows is written too.
	EXPECT_EQ(link.ReadLink(contents, sizeof(contents)), 10);
	EXPECT_STREQ(contents, "made/inner");
	EXPECT_EQ(folder.CreateSymLink("newlink", "x", nullptr), Y_FILE_EXISTS);
	EXPECT_EQ(folder.CreateSymLink("empty", "", nullptr), Y_BAD_VALUE);
}

// A node_ref holds no path, so the folder has to be found by its identity wherever it now lies.
TEST_F(DirectoryTest, FolderByNodeRefIsFoundAfterItMoved)
{
	YDirectory sub((fRoot + "/sub").c_str());
	node_ref ref;
	ASSERT_EQ(sub.GetNodeRef(&ref), Y_OK);
	// Another program moves it, twice.
	ASSERT_EQ(rename((fRoot + "/sub").c_str(), (fRoot + "/sub2").c_str()), 0);
	ASSERT_EQ(mkdir((fRoot + "/elsewhere").c_str(), 0755), 0);
	ASSERT_EQ(rename((fRoot + "/sub2").c_str(), (fRoot + "/elsewhere/sub3").c_str()), 0);

	// Built from the ref taken before both moves.
	YDirectory again(&ref);
	ASSERT_EQ(again.InitCheck(), Y_OK);
	YEntry entry;
	ASSERT_EQ(again.GetEntry(&entry), Y_OK);
	YPath path;
	ASSERT_EQ(entry.GetPath(&path), Y_OK);
	EXPECT_EQ(std::string(path.Path()), fRoot + "/elsewhere/sub3");

	ASSERT_EQ(rmdir((fRoot + "/elsewhere/sub3").c_str()), 0);
	// Once the folder is removed, its ref leads nowhere.
	EXPECT_EQ(YDirectory(&ref).InitCheck(), Y_ENTRY_NOT_FOUND);
}

TEST_F(DirectoryTest, ACopyReadsOnItsOwn)
{
	YDirectory folder(fRoot.c_str());
	entry_ref ref;
	// Moves the original one entry on before it is copied.
	ASSERT_EQ(folder.GetNextRef(&ref), Y_OK);
	YDirectory copy(folder);
	int32 rest = 0;
	while (folder.GetNextRef(&ref) == Y_OK)
		rest++;
	int32 all = 0;
	while (copy.GetNextRef(&ref) == Y_OK)
		all++;
	// The copy starts from the first entry, not from where the original stood: 61 were left for
	// the original, and the copy reads all 62.
	EXPECT_EQ(rest + 1, all);
	EXPECT_EQ(all, static_cast<int32>(fNames.size()));
}

TEST_F(DirectoryTest, TheRootOfAllVolumesListsVolumeRoots)
{
	YEntry slash("/");
	YDirectory root;
	// The parent of "/" is not a folder on disk but the root above all volumes.
	ASSERT_EQ(slash.GetParent(&root), Y_OK);
	ASSERT_TRUE(root.IsVolumesRoot());
	bool sawSlash = false;
	bool sawShm = false;
	entry_ref ref;
	while (root.GetNextRef(&ref) == Y_OK) {
		YEntry volumeRoot(&ref);
		ASSERT_EQ(volumeRoot.InitCheck(), Y_OK) << ref.name;
		YDirectory asFolder(&volumeRoot);
		ASSERT_EQ(asFolder.InitCheck(), Y_OK) << ref.name;
		// Each entry given here must itself be the top folder of a volume.
		EXPECT_TRUE(asFolder.IsRootDirectory()) << ref.name;
		YPath path;
		ASSERT_EQ(volumeRoot.GetPath(&path), Y_OK);
		// The volumes differ between machines, so only these two paths are looked for by name.
		sawSlash |= strcmp(path.Path(), "/") == 0;
		sawShm |= strcmp(path.Path(), "/dev/shm") == 0;
	}
	EXPECT_TRUE(sawSlash);
	EXPECT_FALSE(sawShm); // memory file systems under /dev are the system's
	EXPECT_GE(root.CountEntries(), 1);

	EXPECT_TRUE(YDirectory("/").IsRootDirectory());
	EXPECT_FALSE(YDirectory(fRoot.c_str()).IsRootDirectory());
	YEntry file((fRoot + "/file1").c_str());
	// A file deep inside a volume counts as contained in the root of volumes.
	EXPECT_TRUE(root.Contains(&file));
}

} // namespace
