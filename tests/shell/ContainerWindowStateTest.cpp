// A folder window's state on real folders of the temporary home, in windows
// on the offscreen display: its frame and its view's state survive closing
// and reopening, in the folder's attributes and in the message a second
// window's state travels in; damaged and off-screen frames are corrected; a
// new folder takes its parent's state or the default template's; a
// read-only folder opens and closes without a write. The attributes are
// read with the platform's own calls.
#include "shell/ContainerWindow.h"

#include "MountNamespace.h"
#include "TemporaryHome.h"

#include "poseview/PoseView.h"
#include "poseview/ViewState.h"
#include "services/Attributes.h"
#include "services/Model.h"
#include "shell/WindowsToOpen.h"

#include "app/Message.h"
#include "interface/Screen.h"
#include "interface/WindowTestSupport.h"
#include "storage/Directory.h"
#include "storage/Entry.h"
#include "storage/File.h"
#include "storage/Node.h"
#include "support/DataIO.h"
#include "support/TypeConstants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

using namespace YPrivate;
using namespace layer_test;

namespace {

// Set up before the tests run, with the function putting the one file in. Where the folder cannot
// be mounted its path is empty, which the test that needs it checks first.
test_process::ReadOnlyFolder sReadOnly(test_home::Root() + "/read-only",
                                       [](const std::string& folder) {
	                                       test_home::WriteFile(folder + "/file", "file");
                                       });

Model* ModelOf(const std::string& path)
{
	YEntry entry(path.c_str());
	entry_ref ref;
	if (entry.GetRef(&ref) != Y_OK)
		return nullptr;
	return new Model(&ref);
}

// A folder window as the application opens one (outside any window list,
// so that its closing asks no application to quit), shown.
YContainerWindow* Open(const std::string& folder, uint32 flags = 0, const YMessage* state = nullptr)
{
	auto* window = new YContainerWindow(nullptr, flags);
	EXPECT_TRUE(window->Lock());
	window->CreatePoseView(ModelOf(folder));
	window->Unlock();
	// Without a "state" in this message the window looks to the folder's attributes, or to a
	// parent or the template for a folder that has none; with one it takes the state it is given.
	YMessage restore(kRestoreState);
	if (state != nullptr)
		restore.AddMessage("state", state);
	window->PostMessage(&restore);
	EXPECT_TRUE(WaitFor([&] {
		if (!window->Lock())
			return false;
		// Being shown is not enough: the view must also have finished reading the folder, so that
		// a test does not change or close it halfway.
		bool shown = !window->IsHidden() && !window->PoseView()->IsReading();
		window->Unlock();
		return shown;
	}));
	EXPECT_TRUE(Settle(window));
	return window;
}

YRect FrameOf(YContainerWindow* window)
{
	EXPECT_TRUE(window->Lock());
	YRect frame = window->Frame();
	window->Unlock();
	return frame;
}

// Moves and sizes the window as the user would, and waits until it heard.
void Place(YContainerWindow* window, YRect frame)
{
	ASSERT_TRUE(window->Lock());
	window->MoveTo(frame.LeftTop());
	// A rectangle's width is right minus left, so 210 to 609 is 399, and sizing to 399 puts the
	// right edge back at 609.
	window->ResizeTo(frame.Width(), frame.Height());
	window->Unlock();
	ASSERT_TRUE(Settle(window));
}

bool HasAttr(const std::string& path, const char* name)
{
	YNode node(path.c_str());
	attr_info info;
	return node.GetAttrInfo(name, &info) == Y_OK;
}

// Takes bare bytes and a size instead of a rectangle, so a test can store a frame that is too
// short, still under the rectangle type.
void WriteFrame(const std::string& path, const void* data, size_t size,
                const char* name = kAttrWindowFrame)
{
	YNode node(path.c_str());
	ASSERT_EQ(node.WriteAttr(name, Y_RECT_TYPE, 0, data, size), ssize_t(size));
}

// Puts the folder under the running test's name, so a leaf of one test does not meet the same leaf
// of another.
std::string Leaf(const char* name)
{
	return test_home::FreshFolder(
	    std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + "/" + name);
}

} // namespace

TEST(ContainerWindowStateTest, FrameViewAndColumnsSurviveClosingAndReopening)
{
	const std::string folder = Leaf("kept");
	test_home::WriteFile(folder + "/a", "a");
	// A twin in the other byte order, left by another machine.
	YNode(folder.c_str()).WriteAttr(kAttrViewStateForeign, Y_RAW_TYPE, 0, "old", 3);

	YContainerWindow* window = Open(folder);
	const YRect placed(210, 140, 609, 439);
	Place(window, placed);
	ASSERT_TRUE(window->Lock());
	YPoseView* view = window->PoseView();
	ASSERT_EQ(view->ViewMode(), kListMode);
	// Of three columns the second goes, so two are left and "Modified" moves up to index 1, as
	// checked after reopening.
	ASSERT_TRUE(view->RemoveColumn(view->ColumnAt(1), false));
	EXPECT_TRUE(window->StateNeedsSaving());
	window->Unlock();
	// Closing is what writes the state, so the attributes are read only after it.
	ASSERT_TRUE(Close(window));

	YNode node(folder.c_str());
	YRect stored;
	ASSERT_EQ(node.ReadAttr(kAttrWindowFrame, Y_RECT_TYPE, 0, &stored, sizeof(stored)),
	          ssize_t(sizeof(stored)));
	EXPECT_EQ(stored, placed);
	uint32 workspaces = 0;
	EXPECT_EQ(node.ReadAttr(kAttrWindowWorkspace, Y_INT32_TYPE, 0, &workspaces, 4), 4);
	EXPECT_NE(workspaces, 0u);
	for (const char* name : {kAttrViewState, kAttrColumns})
		EXPECT_TRUE(HasAttr(folder, name)) << name;
	// The view state's twin planted above must be gone after the save, as it would no longer agree
	// with the new state. The columns had no twin, and none may appear.
	for (const char* name : {kAttrViewStateForeign, kAttrColumnsForeign})
		EXPECT_FALSE(HasAttr(folder, name)) << name;

	window = Open(folder);
	EXPECT_EQ(FrameOf(window), placed);
	ASSERT_TRUE(window->Lock());
	ASSERT_EQ(window->PoseView()->CountColumns(), 2);
	EXPECT_STREQ(window->PoseView()->ColumnAt(1)->Title(), "Modified");
	// Shown where its state has it, it has nothing to save.
	EXPECT_FALSE(window->StateNeedsSaving());
	window->Unlock();
	ASSERT_TRUE(Close(window));
}

TEST(ContainerWindowStateTest, TheMessageFormCarriesFrameWorkspacesAndView)
{
	const std::string folder = Leaf("second");
	YContainerWindow* first = Open(folder);
	Place(first, YRect(150, 120, 549, 419));
	ASSERT_TRUE(first->Lock());
	// Workspaces are bits, so 0x4 is the third one alone.
	first->SetWorkspaces(0x4);
	first->PoseView()->RemoveColumn(first->PoseView()->LastColumn(), false);
	YMessage state;
	first->SaveState(state);
	first->Unlock();
	ASSERT_TRUE(Close(first));

	// Workspaces are applied only when the opener asks for it.
	for (uint32 flags : {0u, uint32(kRestoreWorkspace)}) {
		SCOPED_TRACE(flags);
		YContainerWindow* second = Open(folder, flags, &state);
		EXPECT_EQ(FrameOf(second), YRect(150, 120, 549, 419));
		ASSERT_TRUE(second->Lock());
		// Compares two truths: with flags 0 the window must not be on 0x4 alone, and with
		// kRestoreWorkspace it must.
		EXPECT_EQ(second->Workspaces() == 0x4, flags == kRestoreWorkspace);
		EXPECT_EQ(second->PoseView()->CountColumns(), 2);
		second->Unlock();
		ASSERT_TRUE(Close(second));
	}
}

TEST(ContainerWindowStateTest, DamagedAndFarFramesAreCorrected)
{
	// Every ordered comparison with it is false, so a check that only asks for too small or too
	// large would let it by.
	const float nan = std::numeric_limits<float>::quiet_NaN();
	struct Case
	{
		const char* what;
		// A vector, since the length can be part of the damage: two floats make 8 bytes where a
		// rectangle has 16.
		std::vector<float> frame;
	} cases[] = {
	    {"too short", {100, 100}},
	    {"not a number", {nan, 100, 500, 400}},
	    {"inverted", {500, 400, 100, 100}},
	    {"larger than any window", {0, 0, 60000, 400}},
	    {"far off every screen", {90000, 90000, 90400, 90300}},
	    {"off the screen's left", {-5000, 100, -4600, 400}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		std::string folder = Leaf(c.what);
		WriteFrame(folder, c.frame.data(), c.frame.size() * sizeof(float));
		YContainerWindow* window = Open(folder);
		YRect frame = FrameOf(window);
		ASSERT_TRUE(window->Lock());
		YRect screen = YScreen(window).Frame();
		window->Unlock();
		// No exact frame is asked for, only one that can be seen and has a permitted width. As
		// stored, the inverted frame would be 100 - 500 = -400 wide, and the last one would end at
		// -4600, left of the screen.
		EXPECT_TRUE(frame.Intersects(screen));
		EXPECT_GE(frame.Width(), kMinimumWindowSize);
		EXPECT_LE(frame.Width(), kMaximumWindowSize);
		ASSERT_TRUE(Close(window));
	}
}

TEST(ContainerWindowStateTest, ANewFolderTakesItsParentsStateOrTheTemplates)
{
	// A parent with a frame and an icon view scrolled away.
	const std::string parent = Leaf("parent");
	std::filesystem::create_directories(parent + "/child");
	const YRect parentFrame(100, 80, 499, 379);
	WriteFrame(parent, &parentFrame, sizeof(parentFrame));
	YViewState viewState;
	viewState.SetViewMode(kIconMode);
	// The origin is stored scrolled to show that the child takes the icon mode but still starts at
	// (0, 0).
	viewState.SetIconOrigin(YPoint(40, 300));
	YMallocIO stream;
	viewState.ArchiveToStream(&stream);
	YNode(parent.c_str())
	    .WriteAttr(kAttrViewState, Y_RAW_TYPE, 0, stream.Buffer(), stream.BufferLength());

	YContainerWindow* window = Open(parent + "/child");
	// The parent's frame moved by 17 both ways: 100 and 80 become 117 and 97, and the size stays
	// 399 by 299.
	EXPECT_EQ(FrameOf(window), YRect(117, 97, 516, 396));
	ASSERT_TRUE(window->Lock());
	EXPECT_EQ(window->PoseView()->ViewMode(), kIconMode);
	EXPECT_EQ(window->PoseView()->ViewState()->IconOrigin(), YPoint(0, 0));
	window->Unlock();
	ASSERT_TRUE(Close(window));
	// Closing gave the child a frame of its own, though it had opened with one derived from the
	// parent's.
	EXPECT_TRUE(HasAttr(parent + "/child", kAttrWindowFrame));

	// A folder on the Desktop takes the template's state, unstaggered, not
	// the Desktop's.
	YDirectory templateFolder;
	// The two flags ask for the node to be made if it is not there, and for it to be a folder
	// rather than a file.
	ASSERT_TRUE(YContainerWindow::DefaultStateSourceNode(kDefaultFolderTemplate, &templateFolder,
	                                                     true, true));
	const YRect templateFrame(300, 200, 699, 499);
	ASSERT_EQ(templateFolder.WriteAttr(kAttrWindowFrame, Y_RECT_TYPE, 0, &templateFrame,
	                                   sizeof(templateFrame)),
	          ssize_t(sizeof(templateFrame)));
	const std::string desktop = test_home::Path("Desktop");
	std::filesystem::create_directories(desktop);
	// A different frame on the Desktop makes the source plain: taken from here the window would
	// start near (100, 80), while the template's puts it at exactly (300, 200).
	WriteFrame(desktop, &parentFrame, sizeof(parentFrame));
	const std::string onDesktop = test_home::FreshFolder("Desktop/on desktop");
	window = Open(onDesktop);
	EXPECT_EQ(FrameOf(window), templateFrame);
	ASSERT_TRUE(Close(window));
	// New folders in other tests can take their state from the template too, so its frame must not
	// stay behind.
	templateFolder.RemoveAttr(kAttrWindowFrame);
}

TEST(ContainerWindowStateTest, TheTemplateIsMadeInItsOwnFolder)
{
	YDirectory folder;
	ASSERT_TRUE(YContainerWindow::DefaultStateSourceNode("Templates/Of/Mine", &folder, true, true));
	YFile file;
	ASSERT_TRUE(YContainerWindow::DefaultStateSourceNode("Files/layout", &file, true, false));
	EXPECT_TRUE(std::filesystem::is_regular_file(test_home::Path("config/Orchard/Files/layout")));
	EXPECT_TRUE(std::filesystem::is_directory(test_home::Path("config/Orchard/Templates/Of/Mine")));
	YFile missing;
	// Without the flag to make it, a template that is not there fails. The next name ends in a
	// slash and fails even though making it is asked for.
	EXPECT_FALSE(YContainerWindow::DefaultStateSourceNode("Not there", &missing, false, false));
	EXPECT_FALSE(YContainerWindow::DefaultStateSourceNode("Ends/", &missing, true, true));
}

TEST(ContainerWindowStateTest, AReadOnlyFolderOpensAndClosesWithoutAWrite)
{
	if (sReadOnly.Path().empty())
		GTEST_SKIP() << "this machine lets no test mount a read-only folder";
	const std::string folder = sReadOnly.Path();
	YContainerWindow* window = Open(folder);
	Place(window, YRect(120, 90, 519, 389));
	ASSERT_TRUE(window->Lock());
	EXPECT_TRUE(window->NeedsDefaultStateSetup());
	// Together with the move above this leaves changes to save, so closing has something it must
	// not write.
	window->PoseView()->RemoveColumn(window->PoseView()->LastColumn(), false);
	window->Unlock();
	ASSERT_TRUE(Close(window));
	for (const char* name : {kAttrWindowFrame, kAttrWindowWorkspace, kAttrViewState, kAttrColumns})
		EXPECT_FALSE(HasAttr(folder, name)) << name;
	EXPECT_FALSE(HasAttr(folder + "/file", kAttrPoseInfo));
}

TEST(ContainerWindowStateTest, TheLayoutCopiesIntoAMessageAndBack)
{
	const std::string from = Leaf("from");
	const std::string to = Leaf("to");
	const YRect frame(10, 20, 410, 320);
	WriteFrame(from, &frame, sizeof(frame));
	YNode(from.c_str()).WriteAttr(kAttrColumns, Y_RAW_TYPE, 0, "columns", 7);
	// Not one of the layout's attributes, so it must be left out: of the three written here only
	// two are in the message.
	YNode(from.c_str()).WriteAttr("other", Y_RAW_TYPE, 0, "x", 1);
	YNode source(from.c_str());
	YMessage layout;
	ASSERT_EQ(YContainerWindow::GetLayoutState(&source, &layout), Y_OK);
	EXPECT_EQ(layout.CountNames(Y_ANY_TYPE), 2);
	YNode target(to.c_str());
	ASSERT_EQ(YContainerWindow::SetLayoutState(&target, &layout), Y_OK);
	YRect copied;
	EXPECT_EQ(target.ReadAttr(kAttrWindowFrame, Y_RECT_TYPE, 0, &copied, sizeof(copied)),
	          ssize_t(sizeof(copied)));
	EXPECT_EQ(copied, frame);
	EXPECT_TRUE(HasAttr(to, kAttrColumns));
	EXPECT_FALSE(HasAttr(to, "other"));
}

TEST(ContainerWindowStateTest, TwoWindowsOfAFolderComeBackFromTheRecordOfWindowsToReopen)
{
	// Two windows on one folder at quit: the first keeps its state in the
	// folder, the second in the record, which is written to and read from
	// a node as the next start reads it.
	const std::string folder = Leaf("twice");
	YContainerWindow* first = Open(folder);
	const YRect firstFrame(100, 100, 499, 399);
	Place(first, firstFrame);
	YContainerWindow* second = Open(folder);
	const YRect secondFrame(240, 180, 699, 559);
	Place(second, secondFrame);
	ASSERT_TRUE(second->Lock());
	second->PoseView()->RemoveColumn(second->PoseView()->LastColumn(), false);
	second->Unlock();

	WindowsToOpenWriter writer;
	for (YContainerWindow* window : {first, second}) {
		ASSERT_TRUE(window->Lock());
		YMessage state;
		// Must be asked before AddWindow tells the writer of this window. The first window of a
		// folder needs no state in the record, the second does.
		bool needsState = writer.NeedsState(folder.c_str());
		if (needsState) {
			window->SaveState(state);
			// As at quit: a second window writes nothing over the first's
			// state in the folder.
			window->SetSaveStateEnabled(false);
		}
		writer.AddWindow(folder.c_str(), false, needsState ? &state : nullptr);
		window->Unlock();
	}
	ASSERT_TRUE(Close(first));
	ASSERT_TRUE(Close(second));
	const std::string holder = Leaf("record");
	YNode node(holder.c_str());
	ASSERT_EQ(WriteWindowsToOpen(node, writer.Message()), Y_OK);

	WindowsToOpen record;
	ASSERT_EQ(ReadWindowsToOpen(node, &record), Y_OK);
	ASSERT_EQ(record.windows.size(), 2u);
	EXPECT_EQ(record.windows[0].state, nullptr);
	ASSERT_NE(record.windows[1].state, nullptr);
	// This window is given no state and so reads the folder, where the first one saved its frame
	// and three columns; the second's two columns come from the record.
	first = Open(record.windows[0].path, kRestoreWorkspace);
	second = Open(record.windows[1].path, kRestoreWorkspace, record.windows[1].state.get());
	EXPECT_EQ(FrameOf(first), firstFrame);
	EXPECT_EQ(FrameOf(second), secondFrame);
	ASSERT_TRUE(first->Lock());
	EXPECT_EQ(first->PoseView()->CountColumns(), 3);
	first->Unlock();
	ASSERT_TRUE(second->Lock());
	EXPECT_EQ(second->PoseView()->CountColumns(), 2);
	second->Unlock();
	ASSERT_TRUE(Close(first));
	ASSERT_TRUE(Close(second));
}
