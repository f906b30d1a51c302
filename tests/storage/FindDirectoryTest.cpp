/*
 * Checks where find_directory places the well-known folders, when it creates them, and how another
 * volume differs from the boot volume. The tests work in the shared folder home(), so one that
 * changes its settings puts them back. The volume test writes to /dev/shm and removes what it
 * made.
 */
#include "StorageTestSupport.h"

#include "storage/Entry.h"
#include "storage/FindDirectory.h"
#include "storage/Path.h"
#include "storage/Volume.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

using storage_test::home;

namespace {

bool is_folder(const std::string& path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST(FindDirectoryTest, UserFoldersFollowTheXdgRules)
{
	const struct
	{
		directory_which which;
		std::string expected;
	} cases[] = {
	    {Y_USER_DIRECTORY, home()},
	    {Y_DESKTOP_DIRECTORY, home() + "/Desktop"},
	    {Y_TRASH_DIRECTORY, home() + "/Desktop/Trash"},
	    {Y_USER_SETTINGS_DIRECTORY, home() + "/config"},
	    {Y_USER_ADDONS_DIRECTORY, home() + "/data/orchard/add-ons"},
	    {Y_USER_FONTS_DIRECTORY, home() + "/data/fonts"},
	    {Y_USER_CONFIG_DIRECTORY, home() + "/.local"},
	    {Y_COMMON_SETTINGS_DIRECTORY, "/etc"},
	};
	for (const auto& test : cases) {
		SCOPED_TRACE(test.which);
		YPath path;
		ASSERT_EQ(find_directory(test.which, &path), Y_OK);
		EXPECT_EQ(std::string(path.Path()), test.expected);
		char buffer[1024];
		// The variant that fills a character buffer must agree with the one that fills a YPath.
		ASSERT_EQ(find_directory(test.which, -1, false, buffer, sizeof(buffer)), Y_OK);
		EXPECT_EQ(std::string(buffer), test.expected);
	}
	YPath path;
	EXPECT_EQ(find_directory(static_cast<directory_which>(12345), &path), Y_BAD_VALUE);
	// Four bytes cannot hold the home path and its terminator; the call must report that and not
	// give a shortened path.
	char tiny[4];
	EXPECT_EQ(find_directory(Y_USER_DIRECTORY, -1, false, tiny, sizeof(tiny)), Y_NAME_TOO_LONG);
}

TEST(FindDirectoryTest, FoldersAreMadeOnlyWhenAsked)
{
	std::string trash = home() + "/Desktop/Trash";
	YPath path;
	// With false the path is worked out but nothing is made. This needs a home in which no earlier
	// step has created the trash.
	ASSERT_EQ(find_directory(Y_TRASH_DIRECTORY, &path, false), Y_OK);
	EXPECT_FALSE(is_folder(trash));
	ASSERT_EQ(find_directory(Y_TRASH_DIRECTORY, &path, true), Y_OK);
	EXPECT_TRUE(is_folder(trash));

	// user-dirs.dirs moves the desktop.
	std::string dirs = home() + "/config/user-dirs.dirs";
	// The old contents are kept and written back at the end, because other tests expect the
	// desktop at home()/Desktop.
	std::string before = storage_test::read_file(dirs);
	storage_test::write_file(dirs, "# written by a test\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
	ASSERT_EQ(find_directory(Y_DESKTOP_DIRECTORY, &path, true), Y_OK);
	EXPECT_EQ(std::string(path.Path()), home() + "/Schreibtisch");
	EXPECT_TRUE(is_folder(home() + "/Schreibtisch"));
	storage_test::write_file(dirs, before);
}

TEST(FindDirectoryTest, AnotherVolumeHasOnlyADesktopAndATrash)
{
	y_stat st;
	ASSERT_EQ(YEntry("/dev/shm").GetStat(&st), Y_OK);
	y_stat homeStat;
	ASSERT_EQ(YEntry(home().c_str()).GetStat(&homeStat), Y_OK);
	// On one and the same device there would be no second volume to ask about.
	if (st.st_dev == homeStat.st_dev)
		GTEST_SKIP() << "/dev/shm is on the boot volume here";
	YVolume memory(st.st_dev);
	std::string own = "/dev/shm/.orchard-" + std::to_string(getuid());
	// The test ends by deleting this whole tree, so it runs only if it is the one that creates it.
	if (access(own.c_str(), F_OK) == 0)
		GTEST_SKIP() << own << " exists already: it is not this test's to remove";
	YPath path;
	ASSERT_EQ(find_directory(Y_TRASH_DIRECTORY, &path, true, &memory), Y_OK);
	EXPECT_EQ(std::string(path.Path()), own + "/Desktop/Trash");
	EXPECT_TRUE(is_folder(own + "/Desktop/Trash"));
	struct stat hidden;
	ASSERT_EQ(stat(own.c_str(), &hidden), 0);
	// Only the owner may enter the folder, whatever the permissions of the volume's top folder
	// are.
	EXPECT_EQ(hidden.st_mode & 0777, 0700u);
	// Even with creation asked for, a folder other than desktop and trash is refused on this
	// volume.
	EXPECT_EQ(find_directory(Y_USER_DIRECTORY, &path, true, &memory), Y_ENTRY_NOT_FOUND);
	EXPECT_EQ(find_directory(Y_USER_SETTINGS_DIRECTORY, &path, false, &memory), Y_ENTRY_NOT_FOUND);
	storage_test::remove_tree(own);
}

} // namespace
