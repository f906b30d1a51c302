/*
 * Runs YEntry, YPath, YDirectory and the plain path functions against real files and checks the
 * status codes and paths they give. The fixture builds a small tree before each test: a folder
 * holding one file, and a symbolic link to that folder. The tests then go between the three forms
 * of an entry, path, YEntry and entry_ref, and expect them to agree. The disk is also changed and
 * read with POSIX calls, so that what an entry reports is compared with what is there. Steps in a
 * test often build on files left by earlier steps, so their order matters.
 */
#include "StorageTestSupport.h"

#include "app/Refs.h"
#include "storage/Directory.h"
#include "storage/Entry.h"
#include "storage/Path.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

using storage_test::make_folder;
using storage_test::write_file;

namespace {

// googletest makes a new fixture object and runs SetUp for each test, so a test may rename or
// remove parts of the tree without disturbing the next one.
class EntryTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		fRoot = make_folder();
		// A fatal failure in SetUp keeps the test body from running, so the tests can count on the
		// folder and the link being there.
		ASSERT_FALSE(fRoot.empty());
		ASSERT_EQ(mkdir((fRoot + "/dir").c_str(), 0755), 0);
		write_file(fRoot + "/dir/file", "data");
		// The target is relative to the folder holding the link, so linkdir leads to fRoot/dir
		// whatever the working directory is.
		ASSERT_EQ(symlink("dir", (fRoot + "/linkdir").c_str()), 0);
	}

	std::string fRoot;
};

// One path and what YEntry must make of it. canonical may be null only if status is not Y_OK,
// because the loop otherwise appends it to a string.
struct PathCase
{
	const char* path; // relative to the test folder, or absolute when it starts with '/'
	status_t status;
	const char* canonical; // relative to the test folder, when status is Y_OK
	bool exists;
};

TEST_F(EntryTest, PathsGiveTheirEntryRefAndPath)
{
	// Linux file systems commonly allow 255 bytes in a name. 300 is past that, and the folder
	// before it exists, so the length alone is at fault.
	const std::string longName(300, 'n');
	const PathCase cases[] = {
	    {"dir/file", Y_OK, "dir/file", true},
	    {"dir//file/", Y_OK, "dir/file", true},
	    {"dir/./sub/../file", Y_ENTRY_NOT_FOUND, nullptr, false}, // "sub" does not exist
	    {"dir/../dir/file", Y_OK, "dir/file", true},
	    {"linkdir/file", Y_OK, "dir/file", true},    // folders are reached without links
	    {"dir/missing", Y_OK, "dir/missing", false}, // an abstract entry
	    {"nofolder/x", Y_ENTRY_NOT_FOUND, nullptr, false},
	    {"dir/file/x", Y_ENTRY_NOT_FOUND, nullptr, false},
	    {"dir/odd name\n\xff", Y_OK, "dir/odd name\n\xff", false},
	};
	for (const PathCase& test : cases) {
		SCOPED_TRACE(test.path);
		std::string path = fRoot + "/" + test.path;
		YEntry entry(path.c_str());
		ASSERT_EQ(entry.InitCheck(), test.status);
		// A failed entry has no path or ref to compare, and its null canonical must not reach the
		// string addition below.
		if (test.status != Y_OK)
			continue;
		EXPECT_EQ(entry.Exists(), test.exists);
		YPath got;
		ASSERT_EQ(entry.GetPath(&got), Y_OK);
		EXPECT_EQ(std::string(got.Path()), fRoot + "/" + test.canonical);

		// The ref names the folder by its node, and leads back to the entry.
		entry_ref ref;
		ASSERT_EQ(entry.GetRef(&ref), Y_OK);
		struct stat folder;
		// The cases that get this far all end in the folder dir, also the one that goes through
		// linkdir, so one stat serves them all.
		ASSERT_EQ(stat((fRoot + "/dir").c_str(), &folder), 0);
		EXPECT_EQ(ref.directory, static_cast<inode_t>(folder.st_ino));
		// The round trip must work for an abstract entry too: dir/missing has a ref made of its
		// folder's node and its name, though no file is there.
		YEntry again(&ref);
		ASSERT_EQ(again.InitCheck(), Y_OK);
		YPath gotAgain;
		ASSERT_EQ(again.GetPath(&gotAgain), Y_OK);
		EXPECT_STREQ(gotAgain.Path(), got.Path());
		EXPECT_TRUE(again == entry);
	}

	YEntry tooLong((fRoot + "/dir/" + longName).c_str());
	EXPECT_EQ(tooLong.InitCheck(), Y_NAME_TOO_LONG);
	EXPECT_EQ(YEntry("").InitCheck(), Y_BAD_VALUE);
	// The cast picks the constructor that takes a path; a bare nullptr would fit the entry_ref one
	// just as well and not compile.
	EXPECT_EQ(YEntry(static_cast<const char*>(nullptr)).InitCheck(), Y_BAD_VALUE);
	// The device and node are made up. The expected status is Y_BAD_VALUE and not
	// Y_ENTRY_NOT_FOUND: a slash in the name is refused as such.
	entry_ref slashed(1, 2, "a/b");
	EXPECT_EQ(YEntry(&slashed).InitCheck(), Y_BAD_VALUE);
}

TEST_F(EntryTest, TraversalFollowsChainsOfLinks)
{
	// The chain to follow is second, first, dir/file: two links, the last of them leading into
	// another folder.
	ASSERT_EQ(symlink("dir/file", (fRoot + "/first").c_str()), 0);
	ASSERT_EQ(symlink("first", (fRoot + "/second").c_str()), 0);
	ASSERT_EQ(symlink("dir/gone", (fRoot + "/broken").c_str()), 0);
	// loop1 and loop2 name each other, so following them never ends at an entry; the expected
	// outcome is Y_LINK_LIMIT.
	ASSERT_EQ(symlink("loop2", (fRoot + "/loop1").c_str()), 0);
	ASSERT_EQ(symlink("loop1", (fRoot + "/loop2").c_str()), 0);

	YEntry followed((fRoot + "/second").c_str(), true);
	ASSERT_EQ(followed.InitCheck(), Y_OK);
	YPath path;
	ASSERT_EQ(followed.GetPath(&path), Y_OK);
	EXPECT_EQ(std::string(path.Path()), fRoot + "/dir/file");
	EXPECT_TRUE(followed.IsFile());

	// With false as the second argument the entry stays the link itself, though the same path led
	// to dir/file above.
	YEntry kept((fRoot + "/second").c_str(), false);
	EXPECT_TRUE(kept.IsSymLink());

	// A broken link leads to the entry it names, which does not exist.
	YEntry broken((fRoot + "/broken").c_str(), true);
	ASSERT_EQ(broken.InitCheck(), Y_OK);
	EXPECT_FALSE(broken.Exists());
	EXPECT_STREQ(broken.Name(), "gone");

	EXPECT_EQ(YEntry((fRoot + "/loop1").c_str(), true).InitCheck(), Y_LINK_LIMIT);
}

TEST_F(EntryTest, TheRootOfAllVolumesIsTheParentOfSlash)
{
	YEntry slash("/");
	ASSERT_EQ(slash.InitCheck(), Y_OK);
	YPath path;
	ASSERT_EQ(slash.GetPath(&path), Y_OK);
	EXPECT_STREQ(path.Path(), "/");

	YEntry root;
	ASSERT_EQ(slash.GetParent(&root), Y_OK);
	EXPECT_TRUE(root.IsVolumesRoot());
	entry_ref ref;
	ASSERT_EQ(root.GetRef(&ref), Y_OK);
	y_stat st;
	ASSERT_EQ(root.GetStat(&st), Y_OK);
	// Its ref's folder is its own node.
	EXPECT_EQ(ref.device, st.st_dev);
	EXPECT_EQ(ref.directory, st.st_ino);
	EXPECT_TRUE(S_ISDIR(st.st_mode));
	// This entry has a ref and a stat but no path, so code that turns entries into paths must be
	// ready for the error.
	EXPECT_EQ(root.GetPath(&path), Y_ENTRY_NOT_FOUND);
	YEntry above;
	EXPECT_EQ(root.GetParent(&above), Y_ENTRY_NOT_FOUND);
	EXPECT_EQ(YEntry(&ref).IsVolumesRoot(), true);

	// "/" is the entry of that folder named "/".
	entry_ref slashRef;
	ASSERT_EQ(slash.GetRef(&slashRef), Y_OK);
	EXPECT_EQ(slashRef.device, ref.device);
	EXPECT_EQ(slashRef.directory, ref.directory);
	EXPECT_STREQ(slashRef.name, "/");
	EXPECT_EQ(YEntry(&slashRef), slash);
	// In an ordinary folder a missing name still gives Y_OK and an abstract entry, as dir/missing
	// does above. In this folder it is an error at once.
	entry_ref nothing(ref.device, ref.directory, "nothing");
	EXPECT_EQ(YEntry(&nothing).InitCheck(), Y_ENTRY_NOT_FOUND);
}

TEST_F(EntryTest, RenameAndMoveRefuseToReplaceUnlessAsked)
{
	write_file(fRoot + "/dir/other", "other");
	YEntry entry((fRoot + "/dir/file").c_str());
	// A refused rename must leave both files as they were, which the next two lines check by their
	// contents.
	EXPECT_EQ(entry.Rename("other"), Y_FILE_EXISTS);
	EXPECT_EQ(storage_test::read_file(fRoot + "/dir/other"), "other");
	EXPECT_EQ(storage_test::read_file(fRoot + "/dir/file"), "data");

	ASSERT_EQ(entry.Rename("renamed"), Y_OK);
	EXPECT_STREQ(entry.Name(), "renamed");
	EXPECT_TRUE(entry.Exists());
	// With true the target is replaced: dir/other held "other" and now reads "data", the contents
	// that came along with the entry.
	ASSERT_EQ(entry.Rename("other", true), Y_OK);
	EXPECT_EQ(storage_test::read_file(fRoot + "/dir/other"), "data");

	ASSERT_EQ(mkdir((fRoot + "/target").c_str(), 0755), 0);
	YDirectory target((fRoot + "/target").c_str());
	// Without a name the entry keeps its own, so it lands at target/other, and the entry itself
	// now points there.
	ASSERT_EQ(entry.MoveTo(&target), Y_OK);
	YPath path;
	ASSERT_EQ(entry.GetPath(&path), Y_OK);
	EXPECT_EQ(std::string(path.Path()), fRoot + "/target/other");
	// dir/other is free again since the move, so a second file of that name can be made to collide
	// with target/other.
	write_file(fRoot + "/dir/other", "again");
	YEntry second((fRoot + "/dir/other").c_str());
	EXPECT_EQ(second.MoveTo(&target), Y_FILE_EXISTS);
	ASSERT_EQ(second.MoveTo(&target, "moved"), Y_OK);
	EXPECT_EQ(storage_test::read_file(fRoot + "/target/moved"), "again");

	// Another volume: /dev/shm is a tmpfs, the test home is not.
	std::string shm = make_folder("/dev/shm");
	YDirectory elsewhere(shm.c_str());
	ASSERT_EQ(elsewhere.InitCheck(), Y_OK);
	struct stat a, b;
	ASSERT_EQ(stat(fRoot.c_str(), &a), 0);
	ASSERT_EQ(stat(shm.c_str(), &b), 0);
	// The error can only be expected if the two folders really are on different devices, which
	// depends on the machine.
	if (a.st_dev != b.st_dev) {
		EXPECT_EQ(second.MoveTo(&elsewhere), Y_CROSS_DEVICE_LINK);
	}
}

TEST_F(EntryTest, AnEntryFollowsItsFolderWhenTheFolderMoves)
{
	YEntry entry((fRoot + "/dir/file").c_str());
	ASSERT_EQ(entry.InitCheck(), Y_OK);
	// Another program renames the folder.
	ASSERT_EQ(rename((fRoot + "/dir").c_str(), (fRoot + "/moved").c_str()), 0);
	// And another folder takes the old name.
	ASSERT_EQ(mkdir((fRoot + "/dir").c_str(), 0755), 0);
	// The file at the old path has other contents, so the test can tell which of the two files a
	// later operation touched.
	write_file(fRoot + "/dir/file", "impostor");

	// An entry that kept only the path text would rename the impostor here.
	ASSERT_EQ(entry.Rename("renamed"), Y_OK);
	EXPECT_EQ(storage_test::read_file(fRoot + "/moved/renamed"), "data");
	EXPECT_EQ(storage_test::read_file(fRoot + "/dir/file"), "impostor");
	YPath path;
	ASSERT_EQ(entry.GetPath(&path), Y_OK);
	EXPECT_EQ(std::string(path.Path()), fRoot + "/moved/renamed");
}

TEST_F(EntryTest, RemoveTakesFilesAndEmptyFoldersOnly)
{
	// The folder is tried first while it still holds its file, then again once the file is gone.
	YEntry folder((fRoot + "/dir").c_str());
	EXPECT_EQ(folder.Remove(), Y_DIRECTORY_NOT_EMPTY);
	YEntry file((fRoot + "/dir/file").c_str());
	ASSERT_EQ(file.Remove(), Y_OK);
	// The entry outlives its file: it can still be asked and becomes abstract, and removing it
	// again reports that nothing is there.
	EXPECT_FALSE(file.Exists());
	EXPECT_EQ(file.Remove(), Y_ENTRY_NOT_FOUND);
	ASSERT_EQ(folder.Remove(), Y_OK);
	EXPECT_NE(access((fRoot + "/dir").c_str(), F_OK), 0);
}

TEST_F(EntryTest, PlainFunctionsMakeFoldersAndRefs)
{
	std::string deep = fRoot + "/a/b/c";
	// Neither a nor a/b exists yet, so the missing parents must be made on the way to c.
	ASSERT_EQ(create_directory(deep.c_str(), 0755), Y_OK);
	struct stat st;
	ASSERT_EQ(stat(deep.c_str(), &st), 0);
	EXPECT_TRUE(S_ISDIR(st.st_mode));
	// A folder that is there already counts as success, so callers need not check first.
	EXPECT_EQ(create_directory(deep.c_str(), 0755), Y_OK);
	EXPECT_EQ(create_directory((fRoot + "/dir/file/x").c_str(), 0755), Y_NOT_A_DIRECTORY);

	entry_ref ref;
	ASSERT_EQ(get_ref_for_path((fRoot + "/dir/file").c_str(), &ref), Y_OK);
	EXPECT_STREQ(ref.name, "file");
	EXPECT_EQ(get_ref_for_path((fRoot + "/none/file").c_str(), &ref), Y_ENTRY_NOT_FOUND);
}

} // namespace
