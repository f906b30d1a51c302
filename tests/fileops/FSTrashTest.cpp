// The Trash of each volume on real folders of a temporary home and on memory
// file systems: found, or made with its icon position; emptied (one run at a
// time); and emptied oldest first when a copy needs the room.
#include "FileOpsTestSupport.h"

#include "fileops/EntryIterator.h"
#include "fileops/FSContext.h"

#include "services/Attributes.h"
#include "services/Utilities.h"

#include "interface/Screen.h"
#include "storage/Entry.h"
#include "storage/FindDirectory.h"
#include "storage/Node.h"
#include "storage/Path.h"
#include "storage/Volume.h"
#include "storage/VolumeRoster.h"
#include "support/TypeConstants.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

using namespace fileops_test;
using fs::FSContext;

namespace {

device_t device_of(const std::string& path)
{
	YEntry entry(path.c_str());
	node_ref node;
	EXPECT_EQ(entry.GetNodeRef(&node), Y_OK) << path;
	return node.device;
}

node_ref node_of(const std::string& path)
{
	YEntry entry(path.c_str());
	node_ref node;
	EXPECT_EQ(entry.GetNodeRef(&node), Y_OK) << path;
	return node;
}

typedef std::vector<std::string> Names;

TEST(FSTrashTest, EachVolumeHasItsTrashMadeWithItsPosition)
{
	YRect screen = YScreen(Y_MAIN_SCREEN_ID).Frame();
	std::vector<std::string> volumes = {test_home::Root()};
	if (!other_device().empty())
		volumes.push_back(other_device());
	for (const std::string& volume : volumes) {
		SCOPED_TRACE(volume);
		YPath expected;
		YVolume onVolume(device_of(volume));
		ASSERT_EQ(find_directory(Y_TRASH_DIRECTORY, &expected, false, &onVolume), Y_OK);
		std::filesystem::remove_all(expected.Path());

		// Made on the first look-up, with a position near the lower left
		// corner of the desktop.
		std::string trash = trash_of(volume);
		EXPECT_EQ(trash, expected.Path());
		YPrivate::PoseInfo pose;
		YNode node(trash.c_str());
		ASSERT_EQ(node.ReadAttr(YPrivate::kAttrPoseInfo, Y_RAW_TYPE, 0, &pose, sizeof(pose)),
		          static_cast<ssize_t>(sizeof(pose)));
		// The record is packed: its fields are read into values first.
		int invisible = pose.fInvisible;
		int64 folder = pose.fInitedDirectory;
		YPoint location = pose.fLocation;
		EXPECT_EQ(invisible, 0);
		EXPECT_EQ(folder, node_of(std::filesystem::path(trash).parent_path()).node);
		EXPECT_EQ(location, YPoint(screen.left + 20, screen.bottom - 60));

		write_file(trash + "/thrown", "away");
		YEntry trashEntry(trash.c_str());
		YEntry inside((trash + "/thrown").c_str());
		EXPECT_TRUE(FSContext::IsTrashDir(trashEntry));
		EXPECT_TRUE(FSContext::IsInTrash(inside));
		EXPECT_FALSE(FSContext::IsTrashDir(inside));

		// Removed, its folder is not taken for the Trash by anything that
		// comes after it; the next look-up makes a new one.
		std::filesystem::remove_all(trash);
		std::string stranger = fresh_folder(volume + "/stranger");
		YEntry strangerEntry(stranger.c_str());
		EXPECT_FALSE(FSContext::IsTrashDir(strangerEntry));
		EXPECT_EQ(trash_of(volume), trash);
		EXPECT_TRUE(std::filesystem::is_directory(trash));
	}

	// A Trash that has a position keeps it.
	std::string own = small_device().empty() ? std::string() : small_device();
	if (!own.empty()) {
		YPath expected;
		YVolume small(device_of(own));
		ASSERT_EQ(find_directory(Y_TRASH_DIRECTORY, &expected, true, &small), Y_OK);
		YPrivate::PoseInfo placed = {};
		placed.fInitedDirectory = 42;
		placed.fLocation = YPoint(300, 400);
		write_attribute(expected.Path(), YPrivate::kAttrPoseInfo, Y_RAW_TYPE,
		                std::string(reinterpret_cast<const char*>(&placed), sizeof(placed)));
		EXPECT_EQ(trash_of(own), expected.Path());
		YPrivate::PoseInfo pose;
		YNode node(expected.Path());
		ASSERT_EQ(node.ReadAttr(YPrivate::kAttrPoseInfo, Y_RAW_TYPE, 0, &pose, sizeof(pose)),
		          static_cast<ssize_t>(sizeof(pose)));
		int64 folder = pose.fInitedDirectory;
		YPoint location = pose.fLocation;
		EXPECT_EQ(folder, 42);
		EXPECT_EQ(location, YPoint(300, 400));
	}

	// Asking about another kind of folder makes none.
	YPath printers;
	ASSERT_EQ(find_directory(Y_USER_PRINTERS_DIRECTORY, &printers, false), Y_OK);
	YEntry home(test_home::Root().c_str());
	EXPECT_FALSE(FSContext::IsPrintersDir(home));
	EXPECT_FALSE(std::filesystem::exists(printers.Path()));
}

TEST(FSTrashTest, EmptyingTheTrashTakesEverythingInItOneRunAtATime)
{
	std::string trash = trash_of(test_home::Root());
	fresh_folder(trash);
	write_file(trash + "/file", "gone");
	fresh_folder(trash + "/folder/nested");
	write_file(trash + "/folder/nested/deep", "gone too");
	symlink("file", (trash + "/link").c_str());
	// A memory file system's Trash is not emptied with the persistent ones.
	std::string otherTrash;
	if (!other_device().empty()) {
		otherTrash = trash_of(other_device());
		write_file(otherTrash + "/kept", "kept");
	}

	// The first run waits at its first entry, until a second run, started
	// meanwhile, has returned having done nothing.
	fs::AnswerTable table;
	Outcome first;
	Outcome second;
	test_wait::Latch firstGone;
	test_wait::Latch secondGone;
	test_wait::Latch entered;
	test_wait::Latch release;
	auto* running = new RecordingContext(table, first, &firstGone);
	running->onDelete = [&](YEntry&) {
		if (!entered.IsDone()) {
			entered.CountDown();
			EXPECT_TRUE(release.Wait());
		}
	};
	EXPECT_EQ(running->EmptyTrash(true), Y_OK);
	ASSERT_TRUE(entered.Wait());
	EXPECT_EQ((new RecordingContext(table, second, &secondGone))->EmptyTrash(true), Y_OK);
	EXPECT_TRUE(secondGone.Wait());
	EXPECT_TRUE(second.aboutToDelete.empty());
	EXPECT_EQ(entry_names(trash).size(), 3u);
	release.CountDown();
	ASSERT_TRUE(firstGone.Wait());

	EXPECT_TRUE(std::filesystem::is_directory(trash));
	EXPECT_TRUE(entry_names(trash).empty());
	// Only the entries at the top were announced before going.
	std::sort(first.aboutToDelete.begin(), first.aboutToDelete.end());
	EXPECT_EQ(first.aboutToDelete, (Names{"file", "folder", "link"}));
	EXPECT_EQ(first.doneItems, 5);
	EXPECT_EQ(first.totalItems, 5);
	if (!otherTrash.empty()) {
		EXPECT_EQ(entry_names(otherTrash), (Names{"kept"}));
	}
	EXPECT_TRUE(table.Questions().empty());

	// A later run finds the guard free again.
	write_file(trash + "/again", "gone");
	Outcome third;
	EXPECT_EQ((new RecordingContext(table, third))->EmptyTrash(false), Y_OK);
	EXPECT_TRUE(entry_names(trash).empty());
}

TEST(FSTrashTest, RoomForACopyIsMadeFromTheTrashOldestFirst)
{
	REQUIRE_SMALL_DEVICE();
	using T = FSContext;
	const int64 MiB = 1024 * 1024;
	std::string small = small_device();
	std::string trash = trash_of(small);
	fresh_folder(trash);
	// Trashed at different dates, and one with no date at all.
	struct Trashed
	{
		const char* name;
		int32 date; // 0: none
		bool folder;
	} trashed[] = {{"2010", 1262304000, false},
	               {"undated", 0, false},
	               {"2020", 1577836800, false},
	               {"2001", 978307200, true},
	               {"2005", 1104537600, false}};
	for (const Trashed& entry : trashed) {
		std::string path = trash + "/" + entry.name;
		if (entry.folder) {
			fresh_folder(path);
			write_pattern_file(path + "/inside", MiB);
		} else {
			write_pattern_file(path, MiB);
		}
		if (entry.date != 0)
			write_attribute(path, "_orc/trashed_date", Y_TIME_TYPE,
			                std::string(reinterpret_cast<const char*>(&entry.date), 4));
	}
	// Leave a little more than 1 MiB.
	YVolume volume(device_of(small));
	int64 filler = (volume.FreeBytes() - MiB - MiB / 4) / 4096 * 4096;
	ASSERT_GT(filler, 0);
	write_pattern_file(small + "/filler", filler);

	std::string source = fresh_folder(test_home::Root() + "/room");
	write_pattern_file(source + "/wanted", 2 * MiB);
	std::string target = fresh_folder(small + "/target");
	fs::AnswerTable table;
	table.AnswerInteraction(T::kNoSpace, {{T::kFreeSpaceFromTrash}});
	Outcome outcome;
	entry_ref ref;
	ASSERT_EQ(get_ref_for_path((source + "/wanted").c_str(), &ref), Y_OK);
	fs::SingleEntryIterator iterator(ref);
	YDirectory folder = directory(target);
	EXPECT_EQ((new RecordingContext(table, outcome))->CopyTo(iterator, folder), Y_OK);

	// Undated first, then the oldest, until there is room for 1.3 times
	// the copy; the rest stays.
	EXPECT_EQ(outcome.aboutToDelete, (Names{"undated", "2001"}));
	EXPECT_EQ(entry_names(trash), (Names{"2005", "2010", "2020"}));
	EXPECT_TRUE(same_contents(source + "/wanted", target + "/wanted"));
	EXPECT_EQ(table.CountAsked(T::kNoSpace), 1);
	std::vector<fs::AnswerTable::Question> questions = table.Questions();
	ASSERT_EQ(questions.size(), 1u);
	EXPECT_FALSE(questions[0].refused);
	EXPECT_EQ(questions[0].operation, T::kCheckingFreeSpace);
	for (int32 command : {T::kIgnore, T::kFreeSpaceFromTrash})
		EXPECT_EQ(std::count(questions[0].allowed.begin(), questions[0].allowed.end(), command), 1);
}

} // namespace
