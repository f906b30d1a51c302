// A folder window's commands sent to a window over real folders of the
// temporary home, on the offscreen display, each seen by its effect:
// browsing in place replaces the window's folder (and saves the old one's
// state first), commands reach the pose view or the focused view, the
// setting notices relabel and retitle, a drag is kept until its drop in a
// folder's drag menu, and scripting reaches the poses.
#include "shell/ContainerWindow.h"

#include "TemporaryHome.h"
#include "Wait.h"
#include "poseview/PoseViewTestSupport.h"

#include "fileops/FSStatusWindow.h"
#include "poseview/Pose.h"
#include "poseview/PoseList.h"
#include "poseview/PoseView.h"
#include "poseview/ViewState.h"
#include "services/Attributes.h"
#include "services/Model.h"
#include "services/OrchardSettings.h"

#include "app/Message.h"
#include "interface/Menu.h"
#include "interface/MenuBar.h"
#include "interface/MenuItem.h"
#include "interface/PopUpMenu.h"
#include "interface/WindowTestSupport.h"
#include "storage/Entry.h"
#include "storage/Node.h"
#include "support/DataIO.h"
#include "support/TypeConstants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

using namespace YPrivate;
using namespace layer_test;
using poseview_test::RecordingPoseView;

namespace {

class RecordingWindow : public YContainerWindow
{
public:
	RecordingWindow() : YContainerWindow(nullptr, 0) {}
	YPoseView* NewPoseView(Model* model, YRect frame, uint32 mode) override
	{
		return new RecordingPoseView(model, frame, mode, Y_FOLLOW_ALL);
	}
	RecordingPoseView* View() const { return static_cast<RecordingPoseView*>(PoseView()); }
};

entry_ref RefOf(const std::string& path)
{
	entry_ref ref;
	EXPECT_EQ(YEntry(path.c_str()).GetRef(&ref), Y_OK) << path;
	return ref;
}

void WriteViewState(const std::string& folder, uint32 mode)
{
	YViewState state;
	state.SetViewMode(mode);
	YMallocIO stream;
	state.ArchiveToStream(&stream);
	YNode(folder.c_str())
	    .WriteAttr(kAttrViewState, Y_RAW_TYPE, 0, stream.Buffer(), stream.BufferLength());
}

class ContainerWindowCommandsTest : public testing::Test
{
protected:
	void SetUp() override
	{
		fFolder =
		    test_home::FreshFolder(testing::UnitTest::GetInstance()->current_test_info()->name());
		test_home::WriteFile(fFolder + "/a1", "a");
		test_home::WriteFile(fFolder + "/a2", "a");
		test_home::WriteFile(fFolder + "/inner/b1", "b");
		WriteViewState(fFolder + "/inner", kIconMode);

		fWindow = new RecordingWindow;
		ASSERT_TRUE(fWindow->Lock());
		entry_ref ref = RefOf(fFolder);
		fWindow->CreatePoseView(new Model(&ref));
		fWindow->Unlock();
		fWindow->PostMessage(kRestoreState);
		ASSERT_TRUE(WaitUntilShownAndRead());
	}
	void TearDown() override { EXPECT_TRUE(Close(fWindow)); }

	bool WaitUntilShownAndRead()
	{
		return WaitFor([&] {
			       if (!fWindow->Lock())
				       return false;
			       bool done = !fWindow->IsHidden() && !fWindow->PoseView()->IsReading();
			       fWindow->Unlock();
			       return done;
		       }) &&
		       Settle(fWindow);
	}

	void Send(YMessage message, YHandler* to = nullptr)
	{
		ASSERT_EQ(fWindow->PostMessage(&message, to != nullptr ? to : fWindow), Y_OK);
		ASSERT_TRUE(Settle(fWindow));
	}

	std::vector<std::string> Names()
	{
		EXPECT_TRUE(fWindow->Lock());
		std::vector<std::string> names;
		PoseList* poses = fWindow->PoseView()->CurrentPoseList();
		for (int32 i = 0; i < poses->CountItems(); i++)
			names.push_back(poses->ItemAt(i)->TargetModel()->EntryRef()->name);
		fWindow->Unlock();
		std::sort(names.begin(), names.end());
		return names;
	}

	std::string fFolder;
	RecordingWindow* fWindow = nullptr;
};

} // namespace

TEST_F(ContainerWindowCommandsTest, BrowsingReplacesTheFolderInTheSameWindow)
{
	EXPECT_EQ(Names(), (std::vector<std::string>{"a1", "a2", "inner"}));
	// Moved, the window's state needs saving before it leaves the folder.
	ASSERT_TRUE(fWindow->Lock());
	fWindow->MoveTo(160, 130);
	fWindow->Unlock();
	ASSERT_TRUE(Settle(fWindow));
	YRect frame = [&] {
		fWindow->Lock();
		YRect f = fWindow->Frame();
		fWindow->Unlock();
		return f;
	}();

	YMessage browse('Tswd');
	{
		entry_ref ref = RefOf(fFolder + "/inner");
		browse.AddRef("refs", &ref);
	}
	Send(browse);
	ASSERT_TRUE(WaitUntilShownAndRead());
	EXPECT_EQ(Names(), (std::vector<std::string>{"b1"}));
	ASSERT_TRUE(fWindow->Lock());
	EXPECT_STREQ(fWindow->Title(), "inner");
	EXPECT_EQ(fWindow->Frame(), frame);
	// The inner folder's own view state.
	EXPECT_EQ(fWindow->PoseView()->ViewMode(), kIconMode);
	fWindow->Unlock();
	// The old folder kept its frame.
	YRect stored;
	EXPECT_EQ(
	    YNode(fFolder.c_str()).ReadAttr(kAttrWindowFrame, Y_RECT_TYPE, 0, &stored, sizeof(stored)),
	    ssize_t(sizeof(stored)));
	EXPECT_EQ(stored, frame);

	// A file, a missing entry or no "refs" at all: nothing changes.
	YMessage toFile('Tswd');
	{
		entry_ref ref = RefOf(fFolder + "/a1");
		toFile.AddRef("refs", &ref);
	}
	Send(toFile);
	YMessage toNothing('Tswd');
	entry_ref gone = RefOf(fFolder);
	gone.set_name("not there");
	toNothing.AddRef("refs", &gone);
	Send(toNothing);
	Send(YMessage('Tswd'));
	EXPECT_EQ(Names(), (std::vector<std::string>{"b1"}));
	ASSERT_TRUE(fWindow->Lock());
	EXPECT_STREQ(fWindow->Title(), "inner");
	fWindow->Unlock();
}

TEST_F(ContainerWindowCommandsTest, CommandsReachThePoseViewOrTheFocusedView)
{
	RecordingPoseView* view = fWindow->View();
	Send(YMessage('Tnwf'));
	// What the window posted on comes before the next message.
	ASSERT_TRUE(Settle(fWindow));
	EXPECT_EQ(view->Count('Tnwf'), 1);
	// Get info goes to the view too, which (with no shell running to show
	// info windows) says so.
	YMessage info('Tinf');
	ASSERT_EQ(fWindow->PostMessage(&info, fWindow), Y_OK);
	EXPECT_EQ(poseview_test::AnswerAlert("\n"), "The Orchard must be running to see Info windows.");
	ASSERT_TRUE(Settle(fWindow));
	EXPECT_EQ(view->Count('Tinf'), 1);

	// Clipboard commands go to the focused view; with none they are dropped.
	ASSERT_TRUE(fWindow->Lock());
	view->MakeFocus(false);
	fWindow->Unlock();
	Send(YMessage('COPY'));
	EXPECT_EQ(view->Count('COPY'), 0);
	ASSERT_TRUE(fWindow->Lock());
	view->MakeFocus(true);
	fWindow->Unlock();
	for (uint32 what : {'COPY', 'CCUT', 'PSTE', 'Tcpm', 'Tmvm', 'Tplc'})
		Send(YMessage(what));
	for (uint32 what : {'COPY', 'CCUT', 'PSTE', 'Tcpm', 'Tmvm', 'Tplc'})
		EXPECT_EQ(view->Count(what), 1) << what;

	// Scripting of "Poses" is the pose view's.
	ASSERT_TRUE(fWindow->Lock());
	YMessage script(Y_GET_PROPERTY);
	script.AddSpecifier("Poses");
	YMessage specifier;
	int32 index = 0;
	int32 form = 0;
	const char* property = nullptr;
	ASSERT_EQ(script.GetCurrentSpecifier(&index, &specifier, &form, &property), Y_OK);
	EXPECT_EQ(fWindow->ResolveSpecifier(&script, index, &specifier, form, property),
	          static_cast<YHandler*>(view));
	fWindow->Unlock();
}

TEST_F(ContainerWindowCommandsTest, SettingNoticesRelabelAndRetitle)
{
	// The trash items of the File menu and of an entry's context menu.
	auto trashLabels = [&] {
		std::vector<std::string> labels;
		EXPECT_TRUE(fWindow->Lock());
		for (YMenu* menu : {static_cast<YMenu*>(fWindow->FileMenu()),
		                    static_cast<YMenu*>(fWindow->FileContextMenu())}) {
			for (int32 i = 0; menu != nullptr && i < menu->CountItems(); i++) {
				YMenuItem* item = menu->ItemAt(i);
				if (item->Message() != nullptr && item->Message()->what == 'Ttrs')
					labels.push_back(item->Label());
			}
		}
		fWindow->Unlock();
		return labels;
	};
	ASSERT_EQ(trashLabels().size(), 2u);

	OrchardSettings settings;
	auto notice = [](uint32 what) {
		YMessage message('NTCH');
		message.AddInt32("oz:observe_change_what", int32(what));
		return message;
	};
	for (bool dontMove : {true, false}) {
		settings.SetDontMoveFilesToTrash(dontMove);
		Send(notice('STdm'));
		for (const std::string& label : trashLabels())
			EXPECT_EQ(label, dontMove ? "Delete" : "Move to Trash");
	}

	const std::string name = std::filesystem::path(fFolder).filename().string();
	for (bool fullPath : {true, false}) {
		settings.SetShowFullPathInTitleBar(fullPath);
		Send(notice('Wsfp'));
		ASSERT_TRUE(fWindow->Lock());
		EXPECT_EQ(std::string(fWindow->Title()), fullPath ? fFolder : name);
		fWindow->Unlock();
	}
}

TEST_F(ContainerWindowCommandsTest, ADragIsKeptUntilItsDropInADragMenu)
{
	RecordingPoseView* view = fWindow->View();
	YMessage drag(Y_SIMPLE_DATA);
	{
		entry_ref ref = RefOf(fFolder + "/a1");
		drag.AddRef("refs", &ref);
	}
	ASSERT_TRUE(fWindow->Lock());
	EXPECT_EQ(fWindow->DragStart(nullptr), -1);
	EXPECT_EQ(fWindow->DragStart(&drag), Y_OK);
	fWindow->Unlock();

	// The drag menu's end of the drag goes on to the view while it is kept.
	YMessage end('_dnd');
	end.AddPoint("_drop_point_", YPoint(10, 10));
	Send(end);
	ASSERT_TRUE(Settle(fWindow));
	EXPECT_EQ(view->Count('_dnd'), 1);

	// Dropped on the folder that holds the dragged entry: nothing moves, and
	// the drag is over.
	YMessage drop(Y_REFS_RECEIVED);
	{
		entry_ref ref = RefOf(fFolder);
		drop.AddRef("refs", &ref);
	}
	Send(drop);
	EXPECT_TRUE(std::filesystem::exists(fFolder + "/a1"));
	ASSERT_TRUE(fWindow->Lock());
	EXPECT_FALSE(fWindow->IsDragCached());
	fWindow->Unlock();
	Send(end);
	ASSERT_TRUE(Settle(fWindow));
	EXPECT_EQ(view->Count('_dnd'), 1);

	// A drop without "refs" only ends the drag.
	ASSERT_TRUE(fWindow->Lock());
	fWindow->DragStart(&drag);
	fWindow->Unlock();
	Send(YMessage(Y_REFS_RECEIVED));
	ASSERT_TRUE(fWindow->Lock());
	EXPECT_FALSE(fWindow->IsDragCached());
	fWindow->Unlock();

	// Dropped on another folder: the dragged entry moves there, on the file
	// operation's own thread.
	std::string elsewhere = test_home::FreshFolder("spring-loaded-target");
	ASSERT_TRUE(fWindow->Lock());
	fWindow->DragStart(&drag);
	fWindow->Unlock();
	YMessage into(Y_REFS_RECEIVED);
	{
		entry_ref ref = RefOf(elsewhere);
		into.AddRef("refs", &ref);
	}
	Send(into);
	EXPECT_TRUE(test_wait::WaitUntil([&] {
		return std::filesystem::exists(elsewhere + "/a1") &&
		       !std::filesystem::exists(fFolder + "/a1");
	}));
	ASSERT_TRUE(fWindow->Lock());
	EXPECT_FALSE(fWindow->IsDragCached());
	fWindow->Unlock();
}

TEST_F(ContainerWindowCommandsTest, WithoutSingleWindowBrowsingTheArrowsOpen)
{
	// Command-Option-Down opens the selection; Command-Up (with Option or
	// Control too) opens the parent.
	RecordingPoseView* view = fWindow->View();
	OrchardSettings settings;
	bool before = settings.SingleWindowBrowse();
	settings.SetSingleWindowBrowse(false);
	YMessage notice('NTCH');
	notice.AddInt32("oz:observe_change_what", int32('Osmw'));
	Send(notice);
	settings.SetSingleWindowBrowse(before);
	TypeKey(fWindow, "\x1f", Y_COMMAND_KEY | Y_OPTION_KEY);
	for (uint32 modifiers :
	     {0u, uint32(Y_OPTION_KEY), uint32(Y_CONTROL_KEY), uint32(Y_OPTION_KEY | Y_CONTROL_KEY)})
		TypeKey(fWindow, "\x1e", Y_COMMAND_KEY | modifiers);
	ASSERT_TRUE(Settle(fWindow));
	// What the shortcuts posted comes before the window's next message.
	ASSERT_TRUE(Settle(fWindow));
	EXPECT_EQ(view->Count(kOpenSelectionWith), 1);
	EXPECT_EQ(view->Count('Topt'), 4);
}

TEST_F(ContainerWindowCommandsTest, BrowsingThroughALinkShowsTheFolderWithItsState)
{
	std::filesystem::create_directory_symlink(fFolder + "/inner", fFolder + "/link");
	YMessage browse('Tswd');
	{
		entry_ref ref = RefOf(fFolder + "/link");
		browse.AddRef("refs", &ref);
	}
	Send(browse);
	ASSERT_TRUE(WaitUntilShownAndRead());
	EXPECT_EQ(Names(), (std::vector<std::string>{"b1"}));
	ASSERT_TRUE(fWindow->Lock());
	EXPECT_EQ(fWindow->PoseView()->ViewMode(), kIconMode);
	fWindow->Unlock();
}

TEST_F(ContainerWindowCommandsTest, ResizeToFitTakesThePosesSize)
{
	ASSERT_TRUE(fWindow->Lock());
	fWindow->ResizeTo(700, 500);
	float wanted = fWindow->PoseView()->Extent().Width() + kScrollBarThickness + 1;
	fWindow->Unlock();
	Send(YMessage('Trtf'));
	ASSERT_TRUE(fWindow->Lock());
	EXPECT_EQ(fWindow->Frame().Width(), wanted);
	fWindow->Unlock();
}

TEST_F(ContainerWindowCommandsTest, MoveCopyAndLinkCommandsTakeTheSelectionIntoAFolder)
{
	struct Case
	{
		uint32 what;
		const char* name;
		bool stays;
		bool link;
	};
	const Case cases[] = {
	    {'Tmsl', "a1", false, false},
	    {'Tcsl', "a2", true, false},
	    {'Tlnk', "inner", true, true},
	    {'Trln', "a2", true, true},
	};
	std::string into;
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		into = test_home::FreshFolder("selection-" + std::to_string(&c - cases));
		ASSERT_TRUE(fWindow->Lock());
		YPoseView* view = fWindow->PoseView();
		int32 index = -1;
		PoseList* poses = view->CurrentPoseList();
		for (int32 i = 0; i < poses->CountItems(); i++) {
			if (strcmp(poses->ItemAt(i)->TargetModel()->EntryRef()->name, c.name) == 0)
				index = i;
		}
		ASSERT_GE(index, 0);
		view->SelectPose(poses->ItemAt(index), index);
		fWindow->Unlock();

		YMessage command(c.what);
		entry_ref ref = RefOf(into);
		command.AddRef("refs", &ref);
		Send(command);
		const std::string there = into + "/" + c.name, here = fFolder + "/" + c.name;
		EXPECT_TRUE(test_wait::WaitUntil([&] {
			return std::filesystem::exists(std::filesystem::symlink_status(there)) &&
			       std::filesystem::exists(here) == c.stays;
		}));
		EXPECT_EQ(std::filesystem::is_symlink(there), c.link);
		if (c.link) {
			// Relative links name their original from where they lie.
			bool relative = std::filesystem::read_symlink(there).is_relative();
			EXPECT_EQ(relative, c.what == 'Trln');
			EXPECT_EQ(std::filesystem::canonical(there), std::filesystem::canonical(here));
		}
	}

	// A copy into the window's own folder is a duplicate beside the original.
	YMessage copyHere('Tcsl');
	entry_ref here = RefOf(fFolder);
	copyHere.AddRef("refs", &here);
	Send(copyHere);
	EXPECT_TRUE(test_wait::WaitUntil([&] {
		auto entries = std::filesystem::directory_iterator(fFolder);
		return std::distance(begin(entries), end(entries)) == 3;
	}));
	EXPECT_TRUE(std::filesystem::exists(fFolder + "/a2"));
	// The operations end before their status window goes with the test's.
	EXPECT_TRUE(test_wait::WaitUntil([] { return FSStatusWindow::Views().empty(); }));
}
