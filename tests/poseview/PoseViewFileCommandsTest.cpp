// The pose view's file commands over real folders of the temporary home, in
// folder windows on the offscreen display: new folders and new files from
// templates, trashing and deleting with the following row's point handed to
// the shell, and duplicating the selection but the Trash.
#include "poseview/PoseView.h"

#include "PoseViewTestSupport.h"
#include "TemporaryHome.h"
#include "Wait.h"
#include "poseview/Pose.h"

#include "fileops/FSContext.h"

#include "services/OrchardSettings.h"
#include "services/ShellHooks.h"

#include "app/Looper.h"
#include "storage/Directory.h"
#include "storage/FindDirectory.h"
#include "storage/Path.h"

#include <filesystem>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <utime.h>

using namespace YPrivate;
using namespace layer_test;
using namespace poseview_test;

namespace {

// Runs each command against a folder made on disk, then compares the names and contents left there
// with the view's poses and selection. Commands are called directly under the window's lock or
// posted to the view as a message. Results that may arrive on another thread are collected by two
// recorders, one for the shell hook and one for open requests, each guarding its data with a
// mutex. Tests release the window's lock before waiting on a latch or polling, so the window can
// go on working meanwhile.
std::set<std::string> NamesIn(const std::string& folder)
{
	std::set<std::string> names;
	for (const auto& entry : std::filesystem::directory_iterator(folder))
		names.insert(entry.path().filename().string());
	return names;
}

// The Trash of the temporary home's volume.
std::string TrashPath()
{
	YPath trash;
	// EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and cannot
	// be used in a function that returns a string.
	EXPECT_EQ(find_directory(Y_TRASH_DIRECTORY, &trash, true), Y_OK);
	return trash.Path();
}

// Selects the poses of the names, in that order.
void Select(const ShownView& shown, const std::vector<std::string>& names)
{
	// The caller holds the window's lock. A name with no pose is skipped silently, so tests that
	// depend on the selection check its count or first item afterwards.
	shown.view->ClearSelection();
	// Names form the outer loop so that selection order follows the argument, not the order of the
	// poses in the view.
	for (const std::string& name : names) {
		PoseList* poses = shown.view->CurrentPoseList();
		for (int32 i = 0; i < poses->CountItems(); i++) {
			if (name == poses->ItemAt(i)->TargetModel()->EntryRef()->name)
				shown.view->AddPoseToSelection(poses->ItemAt(i), i);
		}
	}
}

// The shell's side of selecting the next entry: the folder and point asked.
class SelectNextHooks : public ShellHooks
{
public:
	void SelectPoseAtLocationSoon(const node_ref& folder, YPoint where) const override
	{
		{
			std::lock_guard<std::mutex> hold(fLock);
			fFolder = folder;
			fWhere = where;
		}
		// Counted down after both fields are stored and the mutex is released, so a woken waiter
		// finds the folder and the point of the same call.
		fAsked.CountDown();
	}

	mutable std::mutex fLock;
	mutable node_ref fFolder;
	mutable YPoint fWhere;
	mutable test_wait::Latch fAsked;
};

// The selection handler: keeps the open requests.
class OpenRequests : public YLooper
{
public:
	OpenRequests() : YLooper("open requests") {}
	void MessageReceived(YMessage* message) override
	{
		if (message->what != Y_REFS_RECEIVED)
			return;
		entry_ref ref;
		std::lock_guard<std::mutex> hold(fLock);
		// FindRef fails past the last index, which ends the loop. The refs of successive messages
		// are joined into one list in arrival order.
		for (int32 i = 0; message->FindRef("refs", i, &ref) == Y_OK; i++)
			fOpened.push_back(ref.name);
	}
	std::vector<std::string> Opened()
	{
		// The looper's thread appends while the test polls, so the copy to return is made while
		// the lock is still held.
		std::lock_guard<std::mutex> hold(fLock);
		return fOpened;
	}

private:
	std::mutex fLock;
	std::vector<std::string> fOpened;
};

// The selected pose's name, and whether it alone is selected and being
// renamed.
std::string SelectedAndEditing(const ShownView& shown)
{
	// Failures come back as text instead of a bool, so a failed comparison prints the reason, such
	// as "selection of 2".
	PoseList* selection = shown.view->SelectionList();
	if (selection->CountItems() != 1)
		return "selection of " + std::to_string(selection->CountItems());
	YPose* pose = selection->FirstItem();
	if (!pose->IsSelected() || shown.view->ActivePose() != pose)
		return "not being renamed";
	return pose->TargetModel()->EntryRef()->name;
}

TEST(PoseViewFileCommandsTest, NewFolderTwiceMakesUniqueFoldersEachSelectedAndBeingRenamed)
{
	std::string folder = test_home::FreshFolder("new-folders");
	WriteFile(folder + "/a", "a");
	ShownView shown = ShowPoseView(folder, kListMode);
	// The second pass starts while the first folder is still being renamed; it must find "New
	// Folder" taken and move both the selection and the rename to the new pose.
	for (const char* expected : {"New Folder", "New Folder 2"}) {
		SCOPED_TRACE(expected);
		ASSERT_TRUE(shown.window->Lock());
		YMessage command('Tnwf');
		shown.view->NewFolder(&command);
		EXPECT_TRUE(std::filesystem::is_directory(folder + "/" + expected));
		EXPECT_EQ(SelectedAndEditing(shown), expected);
		shown.window->Unlock();
	}
	EXPECT_EQ(NamesIn(folder), (std::set<std::string>{"a", "New Folder", "New Folder 2"}));
	ASSERT_TRUE(shown.window->Lock());
	// One pose for "a" and one for each new folder: a creation must not add its pose twice.
	EXPECT_EQ(shown.view->CurrentPoseList()->CountItems(), 3);
	shown.window->Unlock();
	EXPECT_TRUE(Close(shown.window));
}

TEST(PoseViewFileCommandsTest, TheWindowsCommandsReachTheFileCommands)
{
	std::string folder = test_home::FreshFolder("commands");
	WriteFile(folder + "/a", "a");
	ShownView shown = ShowPoseView(folder, kListMode);
	YMessage newFolder('Tnwf');
	ASSERT_EQ(shown.window->PostMessage(&newFolder, shown.view), Y_OK);
	ASSERT_TRUE(Settle(shown.window));
	EXPECT_TRUE(std::filesystem::is_directory(folder + "/New Folder"));
	ASSERT_TRUE(shown.window->Lock());
	EXPECT_EQ(SelectedAndEditing(shown), "New Folder");
	// The new folder's rename is ended before "a" is selected for the next command.
	shown.view->CommitActivePose(true);
	Select(shown, {"a"});
	shown.window->Unlock();
	YMessage duplicate('Tdsl');
	ASSERT_EQ(shown.window->PostMessage(&duplicate, shown.view), Y_OK);
	// Comparing the contents, not just the name, also waits out a copy that exists but is still
	// empty.
	EXPECT_TRUE(test_wait::WaitUntil([&] { return ReadFile(folder + "/a copy") == "a"; }));
	EXPECT_TRUE(Close(shown.window));
}

TEST(PoseViewFileCommandsTest, NewFolderInIconModeIsPlacedAtTheMenusInvocationPoint)
{
	std::string folder = test_home::FreshFolder("new-folder-placed");
	ShownView shown = ShowPoseView(folder, kIconMode);
	ASSERT_TRUE(shown.window->Lock());
	// The message carries a screen point, so the view has to convert it back to reach (120, 80) in
	// its own coordinates.
	YPoint onScreen = shown.view->ConvertToScreen(YPoint(120, 80));
	YMessage command('Tnwf');
	command.AddPoint("oz:invoke_origin", onScreen);
	shown.view->NewFolder(&command);
	EXPECT_EQ(SelectedAndEditing(shown), "New Folder");
	PoseList* selection = shown.view->SelectionList();
	ASSERT_EQ(selection->CountItems(), 1);
	EXPECT_EQ(selection->FirstItem()->Location(), YPoint(120, 80));
	shown.window->Unlock();
	EXPECT_TRUE(Close(shown.window));
}

TEST(PoseViewFileCommandsTest, NewFilesFromTemplatesAreFreshCopiesOpenedOrEmptyFoldersRenamed)
{
	std::string templates = test_home::FreshFolder("templates");
	WriteFile(templates + "/Note", "hello");
	// The file inside shows whether a folder template's contents are copied along.
	test_home::WriteFile(templates + "/Project/inside", "not copied");
	// An old time on the template lets the check below tell a fresh modification time from one
	// carried over by the copy.
	utimbuf old{1000000000, 1000000000};
	ASSERT_EQ(utime((templates + "/Note").c_str(), &old), 0);
	std::string folder = test_home::FreshFolder("from-templates");
	ShownView shown = ShowPoseView(folder, kListMode);
	auto* handler = new OpenRequests;
	handler->Run();
	ASSERT_TRUE(shown.window->Lock());
	shown.view->SetSelectionHandler(handler);
	shown.window->Unlock();

	// The name comes with the message, from any program.
	auto fromTemplate = [&](const char* name, const char* given = nullptr) {
		entry_ref ref;
		EXPECT_EQ(get_ref_for_path((templates + "/" + name).c_str(), &ref), Y_OK);
		YMessage command('Tnwe');
		command.AddRef("refs_template", &ref);
		command.AddString("name", given != nullptr ? given : name);
		// A failed ASSERT here leaves the lambda, not the whole test.
		ASSERT_TRUE(shown.window->Lock());
		shown.view->NewFileFromTemplate(&command);
		shown.window->Unlock();
	};

	const time_t start = time(nullptr);
	fromTemplate("Note");
	fromTemplate("Note");
	for (const char* name : {"New Note", "New Note 2"}) {
		SCOPED_TRACE(name);
		std::string path = folder + "/" + name;
		EXPECT_EQ(ReadFile(path), "hello");
		struct stat st;
		ASSERT_EQ(stat(path.c_str(), &st), 0);
		// One second of slack, since a file's timestamp can lag slightly behind the clock read
		// into start.
		EXPECT_GE(st.st_mtime, start - 1);
	}
	EXPECT_TRUE(test_wait::WaitUntil([&] {
		return handler->Opened() == std::vector<std::string>{"New Note", "New Note 2"};
	}));

	fromTemplate("Project");
	EXPECT_TRUE(std::filesystem::is_directory(folder + "/New Project"));
	EXPECT_TRUE(NamesIn(folder + "/New Project").empty());

	// A name with "/" stays one plain name in the folder.
	std::filesystem::create_directories(folder + "/New ..");
	// The folder "New .." exists beforehand, so a path with its slashes left in would resolve
	// instead of simply failing.
	fromTemplate("Note", "../../escaped");
	// "New " plus "../../escaped", with each slash turned into an underscore, gives "New
	// .._.._escaped".
	EXPECT_EQ(ReadFile(folder + "/New .._.._escaped"), "hello");
	EXPECT_FALSE(std::filesystem::exists(folder + "/../escaped"));
	EXPECT_TRUE(NamesIn(folder + "/New ..").empty());
	ASSERT_TRUE(shown.window->Lock());
	// The file made after the project was opened rather than selected, so the folder keeps both
	// the selection and the rename.
	EXPECT_EQ(SelectedAndEditing(shown), "New Project");
	shown.view->SetSelectionHandler(nullptr);
	shown.window->Unlock();

	EXPECT_TRUE(Close(shown.window));
	// The looper goes last, locked for Quit, once the view has dropped it and the window is
	// closed.
	handler->Lock();
	handler->Quit();
}

TEST(PoseViewFileCommandsTest, TrashingARowInListModeAsksToSelectTheRowAfterwards)
{
	struct Case
	{
		const char* what;
		bool dontMoveToTrash;
		bool deleteIt;
		bool inTrash;
	};
	const Case cases[] = {
	    {"trash", false, false, true},
	    {"trash with the setting to delete", true, false, false},
	    {"delete", false, true, false},
	};
	SelectNextHooks* hooks = nullptr;
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		SelectNextHooks fresh;
		hooks = &fresh;
		ShellHooks::Install(hooks);
		OrchardSettings().SetDontMoveFilesToTrash(c.dontMoveToTrash);
		std::string trash = TrashPath();
		// The first case leaves "c" in the Trash, which would spoil the later cases that expect it
		// absent.
		std::filesystem::remove(trash + "/c");
		std::string folder = test_home::FreshFolder("trash-rows");
		for (const char* name : {"a", "b", "c", "d"})
			WriteFile(folder + "/" + name, name);
		ShownView shown = ShowPoseView(folder, kListMode);

		ASSERT_TRUE(shown.window->Lock());
		Select(shown, {"c"});
		ASSERT_EQ(shown.view->IndexOfPose(shown.view->SelectionList()->FirstItem()), 2);
		const float row = shown.view->ListElemHeight();
		const node_ref shownFolder = *shown.view->TargetModel()->NodeRef();
		if (c.deleteIt)
			shown.view->DeleteSelection(true, false);
		else
			shown.view->MoveSelectionToTrash(true);
		shown.window->Unlock();

		// The hook may be called after the command returns, so the wait comes after unlocking the
		// window.
		ASSERT_TRUE(hooks->fAsked.Wait());
		{
			std::lock_guard<std::mutex> hold(hooks->fLock);
			EXPECT_EQ(hooks->fFolder, shownFolder);
			// With rows 20 high this is (25, 45), inside the third row (40 to 60), where "d" moves
			// up once "c" is gone.
			EXPECT_EQ(hooks->fWhere, YPoint(25, 5 + row * 2));
		}
		// The point is asked for once the operation is over.
		EXPECT_EQ(NamesIn(folder), (std::set<std::string>{"a", "b", "d"}));
		EXPECT_EQ(std::filesystem::exists(trash + "/c"), c.inTrash);
		EXPECT_TRUE(Close(shown.window));
		// The hooks object lives for one pass of the loop, so it is uninstalled before it goes out
		// of scope.
		ShellHooks::Install(nullptr);
	}
	// The setting outlives the test, so it is put back for the tests that follow.
	OrchardSettings().SetDontMoveFilesToTrash(false);
}

TEST(PoseViewFileCommandsTest, DuplicatingSkipsTheTrashAndTakesItOutOfTheSelection)
{
	std::string trash = TrashPath();
	ASSERT_FALSE(trash.empty());
	std::string parent = std::filesystem::path(trash).parent_path().string();
	std::string trashName = std::filesystem::path(trash).filename().string();
	// Leftovers of an earlier run would change the copy's name or the snapshot; removing a missing
	// file does nothing.
	std::filesystem::remove(parent + "/original");
	std::filesystem::remove(parent + "/original copy");
	WriteFile(parent + "/original", "one");
	const std::set<std::string> before = NamesIn(parent);
	ShownView shown = ShowPoseView(parent, kListMode);

	// Only the Trash: nothing happens, and it is no longer selected.
	ASSERT_TRUE(shown.window->Lock());
	Select(shown, {trashName});
	ASSERT_EQ(shown.view->SelectionList()->CountItems(), 1);
	// The pose is kept by pointer because the selection it is read from is about to be emptied.
	YPose* trashPose = shown.view->SelectionList()->FirstItem();
	shown.view->DuplicateSelection();
	EXPECT_EQ(shown.view->SelectionList()->CountItems(), 0);
	EXPECT_FALSE(trashPose->IsSelected());

	// The Trash comes first this time, so dropping it must leave the other selected pose in place.
	Select(shown, {trashName, "original"});
	ASSERT_EQ(shown.view->SelectionList()->CountItems(), 2);
	shown.view->DuplicateSelection();
	ASSERT_EQ(shown.view->SelectionList()->CountItems(), 1);
	EXPECT_STREQ(shown.view->SelectionList()->FirstItem()->TargetModel()->EntryRef()->name,
	             "original");
	EXPECT_FALSE(trashPose->IsSelected());
	shown.window->Unlock();

	EXPECT_TRUE(test_wait::WaitUntil([&] { return ReadFile(parent + "/original copy") == "one"; }));
	std::set<std::string> after = before;
	after.insert("original copy");
	// Exact equality also rules out a copy of the Trash from either call.
	EXPECT_EQ(NamesIn(parent), after);
	EXPECT_TRUE(Close(shown.window));
	std::filesystem::remove(parent + "/original");
	std::filesystem::remove(parent + "/original copy");
}

} // namespace
