// The process's list of well-known folders, built from the folders of a
// temporary home: folders recognised by their node, nothing made on the way,
// and one list however many threads ask first.
#include "fileops/WellKnowEntryList.h"

#include "TemporaryHome.h"

#include "storage/Directory.h"
#include "storage/Entry.h"
#include "storage/FindDirectory.h"
#include "storage/Path.h"
#include "storage/Volume.h"
#include "storage/VolumeRoster.h"
#include "support/Errors.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using namespace YPrivate;

namespace {

// A failed look-up is recorded with the path in its message but does not stop the test, so the
// caller goes on with whatever the node holds.
node_ref NodeOf(const std::string& path)
{
	YEntry entry(path.c_str());
	node_ref node;
	EXPECT_EQ(entry.GetNodeRef(&node), Y_OK) << path;
	return node;
}

std::string FolderOf(directory_which which)
{
	YPath path;
	EXPECT_EQ(find_directory(which, &path), Y_OK);
	return path.Path();
}

TEST(WellKnowEntryListTest, FoldersAreRecognisedByTheirNode)
{
	const std::string home = test_home::Root();
	const std::string menu = FolderOf(Y_USER_TASKBAR_MENU_DIRECTORY);
	// The folders have to exist before the list is built, because a folder is recognised by its
	// node and a missing folder has none. "plain" is the counterexample: a real folder in the home
	// that must not be recognised.
	for (const std::string& folder : {home + "/mail", home + "/queries", menu + "/Applications",
	                                  FolderOf(Y_USER_CONFIG_DIRECTORY), home + "/plain"})
		std::filesystem::create_directories(folder);
	// Built anew, from the folders as they are now.
	WellKnowEntryList::Quit();

	YVolume boot;
	YDirectory bootRoot;
	node_ref bootNode;
	// These steps assert rather than expect, since each needs the result of the one before and the
	// boot check below means nothing without a valid node.
	ASSERT_EQ(YVolumeRoster().GetBootVolume(&boot), Y_OK);
	ASSERT_EQ(boot.GetRootDirectory(&bootRoot), Y_OK);
	ASSERT_EQ(bootRoot.GetNodeRef(&bootNode), Y_OK);

	struct Case
	{
		std::string path;
		// A plain integer, because the expected values mix directory_which constants, the list's
		// own constants and -1, the answer for a folder that is not in the list.
		int32 which;
	} cases[] = {
	    {home, Y_USER_DIRECTORY},
	    {home + "/mail", kMailDirectory},
	    {home + "/queries", kQueriesDirectory},
	    {menu + "/Applications", kAppsDirectory},
	    {FolderOf(Y_USER_CONFIG_DIRECTORY), Y_USER_CONFIG_DIRECTORY},
	    {home + "/plain", -1},
	};
	for (const Case& test : cases) {
		node_ref node = NodeOf(test.path);
		EXPECT_EQ(WellKnowEntryList::Match(&node), test.which) << test.path;
	}
	EXPECT_EQ(WellKnowEntryList::Match(&bootNode), kBootDirectory);

	node_ref homeNode = NodeOf(home);
	WellKnownEntry entry;
	ASSERT_TRUE(WellKnowEntryList::MatchEntry(&homeNode, &entry));
	EXPECT_STREQ(entry.name, "home");
	EXPECT_EQ(entry.node, homeNode);
	EXPECT_EQ(entry.which, Y_USER_DIRECTORY);
	// The entry to fill in is optional, so null asks only whether the node matches; a null node on
	// the next line is answered with false.
	EXPECT_TRUE(WellKnowEntryList::MatchEntry(&homeNode, nullptr));
	EXPECT_FALSE(WellKnowEntryList::MatchEntry(nullptr, &entry));
	node_ref plainNode = NodeOf(home + "/plain");
	EXPECT_FALSE(WellKnowEntryList::MatchEntry(&plainNode, &entry));

	// Looking for the folders makes none of them.
	EXPECT_FALSE(std::filesystem::exists(home + "/Downloads"));
	EXPECT_FALSE(std::filesystem::exists(home + "/people"));
	// FolderOf runs before the existence check, so this also fails if asking for the path makes
	// the folder.
	EXPECT_FALSE(std::filesystem::exists(FolderOf(Y_USER_APPS_DIRECTORY)));
	EXPECT_FALSE(std::filesystem::exists(menu + "/Preferences"));
}

TEST(WellKnowEntryListTest, ManyFirstUsersShareOneList)
{
	// Drops any list left by an earlier test, so that the threads below are the ones that have it
	// built.
	WellKnowEntryList::Quit();
	node_ref homeNode = NodeOf(test_home::Root());
	// Holds the threads back until all eight are created, so that their first look-ups fall close
	// together instead of one after another.
	std::atomic<bool> go(false);
	std::atomic<int> matched(0);
	std::vector<std::thread> threads;
	for (int index = 0; index < 8; index++) {
		threads.emplace_back([&] {
			while (!go)
				std::this_thread::yield();
			if (WellKnowEntryList::Match(&homeNode) == Y_USER_DIRECTORY)
				matched++;
		});
	}
	go = true;
	for (std::thread& thread : threads)
		thread.join();
	EXPECT_EQ(matched, 8);
	WellKnownEntry first, second;
	ASSERT_TRUE(WellKnowEntryList::MatchEntry(&homeNode, &first));
	ASSERT_TRUE(WellKnowEntryList::MatchEntry(&homeNode, &second));
	EXPECT_EQ(first.node, second.node);
	EXPECT_EQ(first.which, second.which);
	// Compares the pointers and not the text: both answers must name the same string in memory.
	EXPECT_EQ(first.name, second.name);
}

// Quitting frees the list while other threads look folders up: each look-up
// answers a copy of its own and none reads a freed list (which the address
// sanitizer would report).
TEST(WellKnowEntryListTest, QuitBesideLookUpsOnOtherThreads)
{
	node_ref homeNode = NodeOf(test_home::Root());
	constexpr int kThreads = 6;
	constexpr int kRounds = 400;
	std::atomic<int> ready(0);
	std::atomic<bool> stop(false);
	std::atomic<int> wrong(0);
	std::vector<std::thread> threads;
	for (int index = 0; index < kThreads; index++) {
		threads.emplace_back([&] {
			ready++;
			while (!stop) {
				WellKnownEntry entry;
				// The order matters: when there is no match the remaining tests are skipped, so an
				// unfilled entry is never read.
				if (!WellKnowEntryList::MatchEntry(&homeNode, &entry) ||
				    entry.which != Y_USER_DIRECTORY || strcmp(entry.name, "home") != 0 ||
				    !(entry.node == homeNode))
					wrong++;
			}
		});
	}
	// Without this wait the rounds could be over before some of the threads had begun looking up.
	while (ready < kThreads)
		std::this_thread::yield();
	for (int round = 0; round < kRounds; round++) {
		WellKnowEntryList::Quit();
		// Looking up straight after quitting needs a list again, whether this thread or another
		// one gets it built, so the rounds keep alternating between freeing and building.
		EXPECT_EQ(WellKnowEntryList::Match(&homeNode), Y_USER_DIRECTORY);
	}
	// Must come before the joins, as the threads loop until they see it.
	stop = true;
	for (std::thread& thread : threads)
		thread.join();
	EXPECT_EQ(wrong, 0);
}

// The services know no well-known folder until the list is installed for them.
TEST(WellKnowEntryListTest, InstalledForTheServices)
{
	node_ref homeNode = NodeOf(test_home::Root());
	// Starts from no installed list, whatever ran earlier in this process.
	WellKnownFolders::Install(nullptr);
	WellKnownEntry entry;
	EXPECT_FALSE(WellKnownFolders::MatchEntry(&homeNode, &entry));
	WellKnowEntryList::Install();
	ASSERT_TRUE(WellKnownFolders::MatchEntry(&homeNode, &entry));
	EXPECT_EQ(entry.which, Y_USER_DIRECTORY);
	EXPECT_STREQ(entry.name, "home");
	WellKnownFolders::Install(nullptr);
}

} // namespace
