// Drops on pose views as the display delivers them: a drag started in one
// window and released over another, within this process and from a program
// of its own, each checked on disk in the temporary home. Poses moved on one
// device, copied onto another and with Option, linked through the drop menu,
// repositioned within their own view; entries, text and pictures from
// another program; and the drops refused, which leave the disk as it was.
#include "TemporaryHome.h"
#include "Wait.h"
#include "poseview/PoseViewTestSupport.h"

#include "MountNamespace.h"
#include "Subprocess.h"
#include "fileops/FSStatusWindow.h"
#include "poseview/DropMessage.h"
#include "poseview/Pose.h"
#include "poseview/PoseList.h"
#include "services/Attributes.h"

#include "app/AppDefs.h"
#include "app/Application.h"
#include "app/Message.h"
#include "app/Roster.h"
#include "interface/InputState.h"
#include "interface/Menu.h"
#include "interface/MenuItem.h"
#include "interface/MenuWindow.h"
#include "interface/TextView.h"
#include "storage/FindDirectory.h"
#include "storage/Mime.h"
#include "storage/NodeInfo.h"
#include "storage/Path.h"
#include "support/List.h"
#include "support/TypeConstants.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>

using namespace YPrivate;
using namespace poseview_test;
namespace fs_ = std::filesystem;

namespace {

// Made before main starts any thread, where the machine allows it: a memory
// file system mounted in it is a second device for this process alone.
const bool sOwnMountNamespace = test_process::enter_own_mount_namespace();

// A folder window whose drop menu answers what the test set.
class DropHost : public HostWindow
{
public:
	uint32 ShowDropContextMenu(YPoint) override { return fMenuAnswer.load(); }
	std::atomic<uint32> fMenuAnswer{0};
};

// Two windows side by side, clear of the other program's window.
class LeftHost : public DropHost
{
public:
	LeftHost()
	{
		MoveTo(20, 100);
		ResizeTo(299, 299);
	}
};

class RightHost : public DropHost
{
public:
	RightHost()
	{
		MoveTo(400, 100);
		ResizeTo(299, 299);
	}
};

bool Exists(const std::string& path)
{
	struct stat st;
	return lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> Names(const std::string& folder)
{
	std::vector<std::string> names;
	for (const auto& entry : fs_::directory_iterator(folder))
		names.push_back(entry.path().filename().string());
	std::sort(names.begin(), names.end());
	return names;
}

// Selects the poses of the names, in order, alone.
void Select(YPoseView* view, const std::vector<std::string>& names)
{
	view->ClearSelection();
	for (const std::string& name : names) {
		PoseList* poses = view->CurrentPoseList();
		for (int32 i = 0; i < poses->CountItems(); i++) {
			if (name == poses->ItemAt(i)->TargetModel()->EntryRef()->name)
				view->AddPoseToSelection(poses->ItemAt(i), i);
		}
	}
	ASSERT_EQ(view->SelectionList()->CountItems(), int32(names.size()));
}

// The drag of a pose view's selection, as the view makes it: its window,
// the press, a messenger to it, and the entries from the last selected to
// the first.
YMessage PoseDrag(YPoseView* view, YPoint click, uint32 buttons)
{
	YMessage drag('DATA');
	drag.AddPointer("src_window", view->Window());
	drag.AddPoint("click_pt", click);
	drag.AddMessenger("OrchardViewToken", YMessenger(view));
	PoseList* selection = view->SelectionList();
	for (int32 i = selection->CountItems() - 1; i >= 0; i--)
		drag.AddRef("refs", selection->ItemAt(i)->TargetModel()->EntryRef());
	drag.AddInt32("buttons", int32(buttons));
	return drag;
}

// Drags the message from the source view, pressed at `click`, and releases
// it over `where` of the target view; returns once the target's window has
// handled the drop.
void DragAndDrop(YView* source, YMessage& drag, YView* target, YPoint where, uint32 buttons,
                 YPoint click)
{
	YPoint targetInWindow, onScreen;
	layer_test::WhereOf(target, where, &targetInWindow, &onScreen);
	YWindow* from = source->Window();
	ASSERT_TRUE(from->Lock());
	set_mouse_state(source->ConvertToScreen(click), buttons);
	source->DragMessage(&drag, YRect(0, 0, 31, 31));
	YPoint fromInWindow = from->ConvertFromScreen(onScreen);
	from->Unlock();
	layer_test::PostMouse(from, Y_MOUSE_UP, fromInWindow, onScreen, 0);
	ASSERT_TRUE(layer_test::Settle(from));
	ASSERT_TRUE(layer_test::Settle(target->Window()));
}

// Drags the named poses of the source view, as the view drags them.
void DragPoses(YPoseView* source, const std::vector<std::string>& names, YView* target,
               YPoint where, uint32 buttons = Y_PRIMARY_MOUSE_BUTTON, YPoint click = YPoint(5, 5))
{
	ASSERT_TRUE(source->Window()->Lock());
	Select(source, names);
	YMessage drag = PoseDrag(source, click, buttons);
	source->Window()->Unlock();
	DragAndDrop(source, drag, target, where, buttons, click);
}

// The place of the named pose's icon in its view.
YPoint LocationOf(YPoseView* view, const char* name)
{
	YPoint location(-1, -1);
	view->Window()->Lock();
	PoseList* poses = view->CurrentPoseList();
	for (int32 i = 0; i < poses->CountItems(); i++) {
		if (strcmp(poses->ItemAt(i)->TargetModel()->EntryRef()->name, name) == 0)
			location = poses->ItemAt(i)->Location();
	}
	view->Window()->Unlock();
	return location;
}

class PoseViewDropTest : public testing::Test
{
protected:
	void SetUp() override
	{
		fName = testing::UnitTest::GetInstance()->current_test_info()->name();
		fSource = test_home::FreshFolder(fName + "/source");
		fTarget = test_home::FreshFolder(fName + "/target");
		test_home::WriteFile(fSource + "/a.txt", "apples");
		test_home::WriteFile(fSource + "/b.txt", "bananas");
		test_home::WriteFile(fSource + "/c.txt", "cherries");
		set_mouse_state(YPoint(0, 0), 0);
		fs_::create_directories(fSource + "/sub/inner");
	}
	void TearDown() override
	{
		// The file operations end before their status window goes with the
		// test's windows.
		EXPECT_TRUE(test_wait::WaitUntil([] { return FSStatusWindow::Views().empty(); }));
		set_modifiers_state(0);
		set_mouse_state(YPoint(0, 0), 0);
		for (ShownView* shown : {&fFrom, &fTo}) {
			if (shown->window != nullptr) {
				EXPECT_TRUE(layer_test::Close(shown->window));
			}
		}
	}

	void ShowBoth(const std::string& to)
	{
		fFrom = ShowPoseView<RecordingPoseView, LeftHost>(fSource, kIconMode);
		fTo = ShowPoseView<RecordingPoseView, RightHost>(to, kIconMode);
	}

	DropHost* TargetHost() const { return static_cast<DropHost*>(fTo.window); }

	std::string fName;
	std::string fSource;
	std::string fTarget;
	ShownView fFrom;
	ShownView fTo;
};

} // namespace

TEST_F(PoseViewDropTest, PosesDroppedOnAnotherWindowMoveWithinOneDevice)
{
	ShowBoth(fTarget);
	DragPoses(fFrom.view, {"a.txt", "sub"}, fTo.view, YPoint(150, 120));
	EXPECT_TRUE(test_wait::WaitUntil([&] {
		return Exists(fTarget + "/a.txt") && Exists(fTarget + "/sub/inner") &&
		       !Exists(fSource + "/a.txt") && !Exists(fSource + "/sub");
	}));
	EXPECT_EQ(ReadFile(fTarget + "/a.txt"), "apples");
	EXPECT_EQ(Names(fSource), (std::vector<std::string>{"b.txt", "c.txt"}));
}

TEST_F(PoseViewDropTest, OptionCopiesAndTheDropMenuLinks)
{
	ShowBoth(fTarget);
	set_modifiers_state(Y_OPTION_KEY);
	DragPoses(fFrom.view, {"a.txt"}, fTo.view, YPoint(150, 120));
	set_modifiers_state(0);
	EXPECT_TRUE(test_wait::WaitUntil([&] { return ReadFile(fTarget + "/a.txt") == "apples"; }));
	EXPECT_EQ(ReadFile(fSource + "/a.txt"), "apples");

	// The secondary button asks the drop menu: a link, or nothing at all.
	TargetHost()->fMenuAnswer = 'Tlnk';
	DragPoses(fFrom.view, {"b.txt"}, fTo.view, YPoint(150, 200), Y_SECONDARY_MOUSE_BUTTON);
	EXPECT_TRUE(test_wait::WaitUntil([&] { return Exists(fTarget + "/b.txt"); }));
	EXPECT_TRUE(fs_::is_symlink(fTarget + "/b.txt"));
	EXPECT_EQ(fs_::canonical(fTarget + "/b.txt"), fs_::canonical(fSource + "/b.txt"));

	TargetHost()->fMenuAnswer = 'Tcnl';
	DragPoses(fFrom.view, {"sub"}, fTo.view, YPoint(150, 200), Y_SECONDARY_MOUSE_BUTTON);
	// A later copy shows the cancelled drop did nothing meanwhile.
	set_modifiers_state(Y_OPTION_KEY);
	DragPoses(fFrom.view, {"c.txt"}, fTo.view, YPoint(220, 220));
	set_modifiers_state(0);
	EXPECT_TRUE(test_wait::WaitUntil([&] { return Exists(fTarget + "/c.txt"); }));
	EXPECT_EQ(Names(fTarget), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
	EXPECT_TRUE(Exists(fSource + "/sub/inner"));
}

TEST_F(PoseViewDropTest, PosesDroppedOnAFolderPoseGoIntoIt)
{
	fFrom = ShowPoseView<RecordingPoseView, LeftHost>(fSource, kIconMode);
	YPoint folder = LocationOf(fFrom.view, "sub");
	ASSERT_GE(folder.x, 0);
	// On the folder's icon, in the same window.
	DragPoses(fFrom.view, {"a.txt"}, fFrom.view, folder + YPoint(16, 16));
	EXPECT_TRUE(test_wait::WaitUntil(
	    [&] { return Exists(fSource + "/sub/a.txt") && !Exists(fSource + "/a.txt"); }));
}

TEST_F(PoseViewDropTest, PosesDroppedOnTheirOwnViewAreRepositioned)
{
	fFrom = ShowPoseView<RecordingPoseView, LeftHost>(fSource, kIconMode);
	YPoint before = LocationOf(fFrom.view, "a.txt");
	ASSERT_GE(before.x, 0);
	YPoint click = before + YPoint(10, 10);
	YPoint drop(200, 230);
	// Onto empty space: the pose moves by the drag, its file stays.
	DragPoses(fFrom.view, {"a.txt"}, fFrom.view, drop, Y_PRIMARY_MOUSE_BUTTON, click);
	EXPECT_EQ(LocationOf(fFrom.view, "a.txt"), before + (drop - click));
	// Onto itself, a little further on: it moves again rather than into
	// anything.
	YPoint again = before + (drop - click);
	DragPoses(fFrom.view, {"a.txt"}, fFrom.view, again + YPoint(14, 12), Y_PRIMARY_MOUSE_BUTTON,
	          again + YPoint(10, 10));
	EXPECT_EQ(LocationOf(fFrom.view, "a.txt"), again + YPoint(4, 2));
	EXPECT_EQ(Names(fSource), (std::vector<std::string>{"a.txt", "b.txt", "c.txt", "sub"}));
}

TEST_F(PoseViewDropTest, CopyFromTheDropMenuInTheSameViewDuplicatesWhereDropped)
{
	fFrom = ShowPoseView<RecordingPoseView, LeftHost>(fSource, kIconMode);
	static_cast<DropHost*>(fFrom.window)->fMenuAnswer = 'Tcsl';
	YPoint original = LocationOf(fFrom.view, "a.txt");
	ASSERT_GE(original.x, 0);
	YPoint click = original + YPoint(10, 10), drop(200, 230);
	DragPoses(fFrom.view, {"a.txt"}, fFrom.view, drop, Y_SECONDARY_MOUSE_BUTTON, click);
	const std::string copy = fSource + "/a.txt copy";
	ASSERT_TRUE(test_wait::WaitUntil([&] { return ReadFile(copy) == "apples"; }));
	node_ref folder;
	ASSERT_EQ(YEntry(fSource.c_str()).GetNodeRef(&folder), Y_OK);
	EXPECT_TRUE(test_wait::WaitUntil([&] {
		PoseInfo info{};
		if (YNode(copy.c_str()).ReadAttr(kAttrPoseInfo, Y_RAW_TYPE, 0, &info, sizeof(info)) !=
		    ssize_t(sizeof(info)))
			return false;
		// The record is packed: its fields are copied out first.
		int64 inited = info.fInitedDirectory;
		YPoint location = info.fLocation;
		return inited == folder.node && location == original + (drop - click);
	}));
	// The original stays where it was.
	EXPECT_EQ(LocationOf(fFrom.view, "a.txt"), original);
}

TEST_F(PoseViewDropTest, AFolderDroppedIntoItselfIsRefused)
{
	// The folder's own window, and then one of a folder inside it.
	for (const std::string& into : {fSource + "/sub", fSource + "/sub/inner"}) {
		SCOPED_TRACE(into);
		ShowBoth(into);
		std::thread drop([&] { DragPoses(fFrom.view, {"sub"}, fTo.view, YPoint(150, 150)); });
		EXPECT_EQ(AnswerAlert("\n"), "Sorry, you can't move or copy a folder into itself.");
		drop.join();
		EXPECT_EQ(Names(fSource + "/sub"), (std::vector<std::string>{"inner"}));
		EXPECT_TRUE(Names(fSource + "/sub/inner").empty());
		EXPECT_TRUE(layer_test::Close(fFrom.window));
		EXPECT_TRUE(layer_test::Close(fTo.window));
		fFrom = fTo = ShownView();
	}
	// A link to the folder is no folder: it goes in.
	fs_::create_symlink("sub", fSource + "/to sub");
	ShowBoth(fSource + "/sub");
	DragPoses(fFrom.view, {"to sub"}, fTo.view, YPoint(150, 150));
	EXPECT_TRUE(test_wait::WaitUntil(
	    [&] { return fs_::is_symlink(fSource + "/sub/to sub") && !Exists(fSource + "/to sub"); }));
}

TEST_F(PoseViewDropTest, PosesDroppedOnAnotherDeviceAreCopied)
{
	if (!sOwnMountNamespace)
		GTEST_SKIP() << "no mount namespace of its own here";
	std::string mountPoint = test_home::FreshFolder(fName + "/other-device");
	ASSERT_TRUE(test_process::mount_tmpfs(mountPoint, 1 << 20));
	ShowBoth(mountPoint);
	DragPoses(fFrom.view, {"a.txt"}, fTo.view, YPoint(150, 120));
	EXPECT_TRUE(test_wait::WaitUntil([&] { return ReadFile(mountPoint + "/a.txt") == "apples"; }));
	EXPECT_EQ(ReadFile(fSource + "/a.txt"), "apples");
	EXPECT_TRUE(layer_test::Close(fTo.window));
	fTo = ShownView();
	umount2(mountPoint.c_str(), MNT_DETACH);
}

TEST_F(PoseViewDropTest, TheSelectionGoesIntoAFolderByCommand)
{
	fFrom = ShowPoseView<RecordingPoseView, LeftHost>(fSource, kIconMode);
	struct Case
	{
		const char* name;
		bool copy, link;
	};
	const Case cases[] = {{"a.txt", false, false}, {"b.txt", true, false}, {"sub", false, true}};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		ASSERT_TRUE(fFrom.window->Lock());
		Select(fFrom.view, {c.name});
		std::unique_ptr<Model> folder(ModelOf(fTarget));
		fFrom.view->MoveSelectionInto(folder.get(), fFrom.view, c.copy, c.link, false);
		fFrom.window->Unlock();
		std::string moved = fTarget + "/" + c.name, original = fSource + "/" + c.name;
		EXPECT_TRUE(test_wait::WaitUntil([&] { return Exists(moved); }));
		EXPECT_EQ(Exists(original), c.copy || c.link);
		EXPECT_EQ(fs_::is_symlink(moved), c.link);
	}
}

// ---- Drops from another program ----

namespace {

// Runs the helper that drags `words` from a window of its own and releases
// them over `where` of the view; returns once the view's window has
// handled the drop.
void DropFromAnotherProgram(YView* view, YPoint where, const std::vector<std::string>& words)
{
	YPoint inWindow, onScreen;
	layer_test::WhereOf(view, where, &inWindow, &onScreen);
	std::vector<std::string> argv = {DROP_SOURCE_HELPER, std::to_string(onScreen.x),
	                                 std::to_string(onScreen.y)};
	argv.insert(argv.end(), words.begin(), words.end());
	int status = -1;
	EXPECT_EQ(test_process::capture(argv, &status), "dropped\n");
	EXPECT_EQ(status, 0);
	ASSERT_TRUE(layer_test::Settle(view->Window()));
}

// This process as an application, from the first test that needs it to the
// end of the run: the other program reaches its windows through it.
YApplication* sApplication = nullptr;

bool Listening()
{
	if (sApplication == nullptr) {
		sApplication = new YApplication("application/x-vnd.Oz-drop-target");
		// Made locked, like every looper; the pose views lock it too.
		if (sApplication->LockingThread() == find_thread(nullptr))
			sApplication->Unlock();
	}
	return sApplication->InitCheck() == Y_OK;
}

class ApplicationEnvironment : public testing::Environment
{
public:
	void TearDown() override
	{
		if (sApplication != nullptr && sApplication->Lock())
			sApplication->Quit();
		sApplication = nullptr;
	}
};

testing::Environment* const sEnvironment =
    testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

std::string TypeOf(const std::string& path)
{
	YNode node(path.c_str());
	char type[Y_MIME_TYPE_LENGTH] = "";
	YNodeInfo(&node).GetType(type);
	return type;
}

ssize_t MarkerSize(const std::string& path)
{
	attr_info info;
	if (YNode(path.c_str()).GetAttrInfo(kClippingMarkerAttr, &info) != Y_OK)
		return -1;
	return ssize_t(info.size);
}

} // namespace

TEST_F(PoseViewDropTest, APoseViewDragFromAnotherProgramIsCopiedIn)
{
	ASSERT_TRUE(Listening());
	fTo = ShowPoseView<RecordingPoseView, RightHost>(fTarget, kIconMode);
	for (const char* name : {"d.txt", "e.txt"})
		test_home::WriteFile(fSource + "/" + name, name);
	const std::vector<std::string> names = {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt", "sub"};
	std::vector<std::string> drag = {"poses"};
	for (const std::string& name : names)
		drag.push_back(fSource + "/" + name);
	// Its window pointer means nothing here: the drag is taken as any
	// program's entries, which are copied.
	const YPoint dropPoint(40, 30);
	DropFromAnotherProgram(fTo.view, dropPoint, drag);
	EXPECT_TRUE(test_wait::WaitUntil(
	    [&] { return ReadFile(fTarget + "/e.txt") == "e.txt" && Exists(fTarget + "/sub/inner"); }));
	EXPECT_EQ(ReadFile(fTarget + "/a.txt"), "apples");
	EXPECT_EQ(Names(fSource).size(), names.size());

	// Laid out from the drop point, four to a row, one grid step apart.
	fTo.window->Lock();
	YPoint grid = fTo.view->Grid(), offset = fTo.view->Offset();
	std::vector<YPoint> expected;
	for (size_t n = 0; n < names.size(); n++)
		expected.push_back(fTo.view->PinToGrid(
		    dropPoint + YPoint(grid.x * float(n % 4), grid.y * float(n / 4)), grid, offset));
	fTo.window->Unlock();
	node_ref folder;
	ASSERT_EQ(YEntry(fTarget.c_str()).GetNodeRef(&folder), Y_OK);
	for (size_t n = 0; n < names.size(); n++) {
		SCOPED_TRACE(names[n]);
		PoseInfo info{};
		ASSERT_EQ(YNode((fTarget + "/" + names[n]).c_str())
		              .ReadAttr(kAttrPoseInfo, Y_RAW_TYPE, 0, &info, sizeof(info)),
		          ssize_t(sizeof(info)));
		// The record is packed: its fields are copied out first.
		int64 inited = info.fInitedDirectory;
		YPoint location = info.fLocation;
		EXPECT_EQ(inited, folder.node);
		EXPECT_EQ(location, expected[n]);
	}
}

TEST_F(PoseViewDropTest, EntriesFromAnotherProgramDroppedOnAListTakeNoPlace)
{
	ASSERT_TRUE(Listening());
	fTo = ShowPoseView<RecordingPoseView, RightHost>(fTarget, kListMode);
	DropFromAnotherProgram(fTo.view, YPoint(150, 280),
	                       {"poses", fSource + "/a.txt", fSource + "/b.txt"});
	EXPECT_TRUE(test_wait::WaitUntil([&] {
		return ReadFile(fTarget + "/a.txt") == "apples" &&
		       ReadFile(fTarget + "/b.txt") == "bananas";
	}));
	for (const char* name : {"a.txt", "b.txt"}) {
		attr_info info;
		EXPECT_NE(YNode((fTarget + "/" + name).c_str()).GetAttrInfo(kAttrPoseInfo, &info), Y_OK)
		    << name;
	}
}

TEST_F(PoseViewDropTest, TextAndPicturesFromAnotherProgramBecomeClippings)
{
	ASSERT_TRUE(Listening());
	// A list, dropped on below its rows: each drop lands on the folder, not
	// on the clipping before it.
	fTo = ShowPoseView<RecordingPoseView, RightHost>(fTarget, kListMode);
	struct Case
	{
		std::vector<std::string> drag;
		const char* name;
		const char* type;
	};
	const Case cases[] = {
	    {{"text", "-", "some words"}, "Untitled clipping", kPlainTextType},
	    {{"text", "-", "more words"}, "Untitled clipping 2", kPlainTextType},
	    {{"text", "note", "a note"}, "note", kPlainTextType},
	    // Names from outside stay plain names in the folder.
	    {{"text", "../escaped", "out"}, ".._escaped", kPlainTextType},
	    {{"text", "/etc/passwd", "root"}, "_etc_passwd", kPlainTextType},
	    {{"text", "..", "dots"}, "Untitled clipping 3", kPlainTextType},
	    {{"bitmap", "1024"}, "Untitled bitmap", kBitmapClippingType},
	    // Styles go with the text only when they read back.
	    {{"styled", "red, bold"}, "Untitled clipping 4", kPlainTextType},
	    {{"badstyles", "plain"}, "Untitled clipping 5", kPlainTextType},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		DropFromAnotherProgram(fTo.view, YPoint(150, 280), c.drag);
		std::string path = fTarget + "/" + c.name;
		ASSERT_TRUE(test_wait::WaitUntil([&] { return Exists(path); }));
		EXPECT_EQ(TypeOf(path), c.type);
		EXPECT_EQ(MarkerSize(path), 4);
		attr_info styles;
		bool styled = YNode(path.c_str()).GetAttrInfo("styles", &styles) == Y_OK;
		EXPECT_EQ(styled, c.drag[0] == "styled");
		if (styled) {
			std::vector<char> flat(size_t(styles.size));
			ASSERT_EQ(
			    YNode(path.c_str()).ReadAttr("styles", Y_RAW_TYPE, 0, flat.data(), flat.size()),
			    ssize_t(flat.size()));
			int32 length = int32(flat.size());
			text_run_array* runs = YTextView::UnflattenRunArray(flat.data(), &length);
			ASSERT_NE(runs, nullptr);
			EXPECT_EQ(runs->count, 2);
			EXPECT_EQ(runs->runs[1].offset, 2);
			YTextView::FreeRunArray(runs);
		}
		if (c.drag[0] != "bitmap") {
			EXPECT_EQ(ReadFile(path), c.drag.back());
		} else {
			YMessage picture;
			std::string flat = ReadFile(path);
			ASSERT_EQ(picture.Unflatten(flat.data(), ssize_t(flat.size())), Y_OK);
			const void* pixels = nullptr;
			ssize_t size = 0;
			EXPECT_EQ(picture.FindData("_data", Y_RAW_TYPE, &pixels, &size), Y_OK);
			EXPECT_EQ(size, 1024);
		}
	}
	EXPECT_EQ(Names(fTarget).size(), std::size(cases));
	EXPECT_EQ(Names(test_home::Path(fName)), (std::vector<std::string>{"source", "target"}));
	EXPECT_FALSE(Exists("/etc/passwd 2"));
}

TEST_F(PoseViewDropTest, OversizedDropsFromAnotherProgramLeaveNoFile)
{
	ASSERT_TRUE(Listening());
	fTo = ShowPoseView<RecordingPoseView, RightHost>(fTarget, kIconMode);
	const std::vector<std::string> drags[] = {
	    {"bigtext", std::to_string(kMaxClippingSize + 1)},
	    {"bitmap", std::to_string(kMaxClippingSize)},
	};
	for (const std::vector<std::string>& drag : drags) {
		SCOPED_TRACE(drag[0]);
		DropFromAnotherProgram(fTo.view, YPoint(150, 120), drag);
		EXPECT_TRUE(Names(fTarget).empty());
	}
	// A text just within the limit is taken.
	DropFromAnotherProgram(fTo.view, YPoint(150, 120),
	                       {"bigtext", std::to_string(kMaxClippingSize)});
	EXPECT_EQ(Names(fTarget), (std::vector<std::string>{"Untitled clipping"}));
	EXPECT_EQ(fs_::file_size(fTarget + "/Untitled clipping"), uintmax_t(kMaxClippingSize));
}

TEST_F(PoseViewDropTest, ANegotiatedDragIsToldWhereToWriteItsFile)
{
	ASSERT_TRUE(Listening());
	YPath trashPath;
	ASSERT_EQ(find_directory(Y_TRASH_DIRECTORY, &trashPath, true), Y_OK);
	const std::string trash = trashPath.Path();
	struct Case
	{
		std::string folder;
		std::vector<std::string> drag;
		const char* reply;
	};
	const Case cases[] = {
	    {fTarget, {"negotiate", "letter"}, "reply DDCP name=letter types=text/plain,text/html"},
	    // The same name again is made unique.
	    {fTarget, {"negotiate", "letter"}, "reply DDCP name=letter 2 types=text/plain,text/html"},
	    {trash, {"trash"}, "reply DDRM name= types="},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.reply);
		fTo = ShowPoseView<RecordingPoseView, RightHost>(c.folder, kListMode);
		YPoint inWindow, onScreen;
		layer_test::WhereOf(fTo.view, YPoint(150, 280), &inWindow, &onScreen);
		std::vector<std::string> argv = {DROP_SOURCE_HELPER, std::to_string(onScreen.x),
		                                 std::to_string(onScreen.y)};
		argv.insert(argv.end(), c.drag.begin(), c.drag.end());
		int status = -1;
		EXPECT_EQ(test_process::capture(argv, &status), std::string("dropped\n") + c.reply + "\n");
		EXPECT_EQ(status, 0);
		EXPECT_TRUE(layer_test::Close(fTo.window));
		fTo = ShownView();
	}
	// The originator filled the files the replies named.
	EXPECT_EQ(Names(fTarget), (std::vector<std::string>{"letter", "letter 2"}));
	EXPECT_EQ(ReadFile(fTarget + "/letter"), "letter to Ann");
	EXPECT_EQ(ReadFile(fTarget + "/letter 2"), "letter to Ann");
	EXPECT_TRUE(Names(trash).empty());
}

TEST_F(PoseViewDropTest, DropsIntoTheDisksOrTheTrashThatCannotBeDoneAreRefused)
{
	fFrom = ShowPoseView<RecordingPoseView, LeftHost>(fSource, kIconMode);
	YPath trashPath;
	ASSERT_EQ(find_directory(Y_TRASH_DIRECTORY, &trashPath, true), Y_OK);
	entry_ref disksRef(Y_VOLUMES_ROOT_DEVICE, Y_VOLUMES_ROOT_NODE, Y_VOLUMES_ROOT_NAME);
	Model disks(&disksRef);
	std::unique_ptr<Model> trash(ModelOf(trashPath.Path()));
	ASSERT_TRUE(trash != nullptr);
	struct Case
	{
		Model* into;
		bool copy, link;
		const char* text;
	};
	const Case cases[] = {
	    {&disks, false, false,
	     "You must drop items on one of the disk icons in the \"Disks\" window."},
	    {trash.get(), true, false, "Sorry, you can't copy items to the Trash."},
	    {trash.get(), false, true, "Sorry, you can't create links in the Trash."},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.text);
		// The refusal is shown on the thread that asks, so it asks from
		// another one.
		std::thread command([&] {
			ASSERT_TRUE(fFrom.window->Lock());
			Select(fFrom.view, {"a.txt"});
			fFrom.view->MoveSelectionInto(c.into, fFrom.view, c.copy, c.link, false);
			fFrom.window->Unlock();
		});
		EXPECT_EQ(AnswerAlert("\n"), c.text);
		command.join();
	}
	EXPECT_EQ(Names(fSource), (std::vector<std::string>{"a.txt", "b.txt", "c.txt", "sub"}));
	EXPECT_TRUE(Names(trashPath.Path()).empty());
}

TEST_F(PoseViewDropTest, ArchivesDroppedOnTheDesktopGoToTheDropHandlingFirst)
{
	// A desktop whose drop takes a text in an archive ('ARCV'); the view
	// itself never sees it, the filter handled it.
	class DesktopHost : public RightHost
	{
	public:
		bool IsDesktopWindow() const override { return true; }
	};
	fTo = ShowPoseView<RecordingPoseView, DesktopHost>(fTarget, kListMode);
	YMessage archive(Y_ARCHIVED_OBJECT);
	archive.AddString("class", "TextClip");
	archive.AddData(kPlainTextType, Y_MIME_TYPE, "archived", 8);
	YPoint inWindow, onScreen;
	layer_test::WhereOf(fTo.view, YPoint(150, 280), &inWindow, &onScreen);
	archive.SetDropInfo(y_point_data{onScreen.x, onScreen.y}, y_point_data{0, 0});
	ASSERT_EQ(fTo.window->PostMessage(&archive), Y_OK);
	ASSERT_TRUE(layer_test::Settle(fTo.window));
	EXPECT_EQ(ReadFile(fTarget + "/Untitled clipping"), "archived");
	EXPECT_EQ(fTo.view->Count(Y_ARCHIVED_OBJECT), 0);

	// A replicant's archive, which no drop takes, goes on to the view.
	YMessage replicant(Y_ARCHIVED_OBJECT);
	replicant.AddString("class", "Clock");
	replicant.SetDropInfo(y_point_data{onScreen.x, onScreen.y}, y_point_data{0, 0});
	ASSERT_EQ(fTo.window->PostMessage(&replicant), Y_OK);
	ASSERT_TRUE(layer_test::Settle(fTo.window));
	EXPECT_EQ(fTo.view->Count(Y_ARCHIVED_OBJECT), 1);
	EXPECT_EQ(Names(fTarget), (std::vector<std::string>{"Untitled clipping"}));
}

TEST_F(PoseViewDropTest, ADragThatOnlyClaimsToComeFromAPoseViewIsTakenAsEntries)
{
	ShowBoth(fTarget);
	// It names a live pose view, but not that view's window: its entries are
	// copied, and the pose view's own selection is left alone.
	ASSERT_TRUE(fFrom.window->Lock());
	Select(fFrom.view, {"a.txt"});
	YMessage drag('DATA');
	drag.AddPointer("src_window", reinterpret_cast<void*>(uintptr_t(0x1234)));
	drag.AddPoint("click_pt", YPoint(5, 5));
	drag.AddMessenger("OrchardViewToken", YMessenger(fFrom.view));
	entry_ref ref;
	ASSERT_EQ(YEntry((fSource + "/c.txt").c_str()).GetRef(&ref), Y_OK);
	drag.AddRef("refs", &ref);
	drag.AddInt32("buttons", Y_PRIMARY_MOUSE_BUTTON);
	fFrom.window->Unlock();
	DragAndDrop(fFrom.view, drag, fTo.view, YPoint(150, 120), Y_PRIMARY_MOUSE_BUTTON, YPoint(5, 5));

	EXPECT_TRUE(test_wait::WaitUntil([&] { return ReadFile(fTarget + "/c.txt") == "cherries"; }));
	EXPECT_EQ(Names(fTarget), (std::vector<std::string>{"c.txt"}));
	EXPECT_EQ(Names(fSource), (std::vector<std::string>{"a.txt", "b.txt", "c.txt", "sub"}));
}

TEST_F(PoseViewDropTest, WhatATargetTakesIsJudgedByTheDrag)
{
	fFrom = ShowPoseView<RecordingPoseView, LeftHost>(fSource, kIconMode);
	YPath trashPath;
	ASSERT_EQ(find_directory(Y_TRASH_DIRECTORY, &trashPath, true), Y_OK);
	std::unique_ptr<Model> folder(ModelOf(fTarget)), file(ModelOf(fSource + "/a.txt")),
	    trash(ModelOf(trashPath.Path()));
	ASSERT_TRUE(folder != nullptr && file != nullptr && trash != nullptr);

	YMessage text('DATA');
	text.AddData(kPlainTextType, Y_MIME_TYPE, "words", 5);
	YMessage picture('DATA');
	YMessage icon('BITM');
	picture.AddMessage("icon/mini", &icon);
	YMessage entries('DATA');
	entries.AddRef("refs", file->EntryRef());
	YMessage offersFile('DATA');
	offersFile.AddInt32("oz:actions", int32(kDragActionCopy));
	offersFile.AddString("oz:types", "Application/Octet-Stream");
	YMessage offersNoFile('DATA');
	offersNoFile.AddInt32("oz:actions", int32(kDragActionCopy));
	offersNoFile.AddString("oz:types", "text/plain");
	YMessage offersTrash('DATA');
	offersTrash.AddInt32("oz:actions", int32(kDragActionTrash));
	ASSERT_TRUE(fFrom.window->Lock());
	Select(fFrom.view, {"b.txt"});
	YMessage poses = PoseDrag(fFrom.view, YPoint(5, 5), Y_PRIMARY_MOUSE_BUTTON);
	fFrom.window->Unlock();

	struct Case
	{
		const char* what;
		const YMessage* drag;
		const Model* target;
		bool takes;
	};
	const Case cases[] = {
	    {"text on a folder", &text, folder.get(), true},
	    {"text on a file", &text, file.get(), false},
	    {"a picture on a folder", &picture, folder.get(), true},
	    {"entries on a folder", &entries, folder.get(), true},
	    {"entries on a file", &entries, file.get(), false},
	    {"a file offered to a folder", &offersFile, folder.get(), true},
	    {"no file offered to a folder", &offersNoFile, folder.get(), false},
	    {"the Trash offered to the Trash", &offersTrash, trash.get(), true},
	    {"the Trash offered to a folder", &offersTrash, folder.get(), false},
	    {"no file offered to a file", &offersNoFile, file.get(), false},
	    {"poses on a folder", &poses, folder.get(), true},
	    {"poses on a text file", &poses, file.get(), false},
	};
	for (const Case& c : cases)
		EXPECT_EQ(YPoseView::CanHandleDragSelection(c.target, c.drag, false), c.takes) << c.what;
}

TEST_F(PoseViewDropTest, DocumentsDroppedOnAnApplicationWithControlOpenWithIt)
{
	// A program of the layer in the target folder, which records what it
	// is asked to open.
	const char* const signature = "application/x-vnd.Orchard-LaunchRecorder";
	const std::string app = fTarget + "/recorder";
	fs_::copy_file(LAUNCH_RECORDER_PATH, app);
	chmod(app.c_str(), 0755);
	ASSERT_EQ(YNode(app.c_str())
	              .WriteAttr(Y_APP_SIGNATURE_ATTRIBUTE, Y_MIME_STRING_TYPE, 0, signature,
	                         strlen(signature) + 1),
	          ssize_t(strlen(signature) + 1));
	ShowBoth(fTarget);
	YPoint icon = LocationOf(fTo.view, "recorder");
	ASSERT_GE(icon.x, 0);

	set_modifiers_state(Y_CONTROL_KEY);
	DragPoses(fFrom.view, {"a.txt", "b.txt"}, fTo.view, icon + YPoint(16, 16));
	set_modifiers_state(0);
	const std::string record = app + ".record";
	EXPECT_TRUE(test_wait::WaitUntil([&] {
		std::string got = ReadFile(record);
		return got.find("a.txt") != std::string::npos && got.find("b.txt") != std::string::npos;
	}));
	// Opened, not moved.
	EXPECT_EQ(Names(fSource), (std::vector<std::string>{"a.txt", "b.txt", "c.txt", "sub"}));
	EXPECT_EQ(Names(fTarget), (std::vector<std::string>{"recorder", "recorder.record"}));

	YList teams;
	oz_roster->GetAppList(signature, &teams);
	for (int32 i = 0; i < teams.CountItems(); i++) {
		team_id team = static_cast<team_id>(reinterpret_cast<intptr_t>(teams.ItemAt(i)));
		YMessenger(signature, team).SendMessage(Y_QUIT_REQUESTED);
	}
	EXPECT_TRUE(test_wait::WaitUntil([&] { return !oz_roster->IsRunning(signature); }));
}

TEST_F(PoseViewDropTest, TheSecondaryButtonLetsANegotiatedDragsTypeBeChosen)
{
	ASSERT_TRUE(Listening());
	fTo = ShowPoseView<RecordingPoseView, RightHost>(fTarget, kListMode);
	YPoint inWindow, onScreen;
	layer_test::WhereOf(fTo.view, YPoint(150, 280), &inWindow, &onScreen);
	struct Case
	{
		const char* keys;
		const char* last;
		std::string output;
	};
	const Case cases[] = {
	    // The second type; the reply names it first, then all offered.
	    {"\x01\x1f\n", "secondary",
	     "dropped\nreply DDCP name=letter types=text/html,text/plain,text/html\n"},
	    // Cancelled: nothing is made and no reply comes.
	    {"\x1b", "noreply", "dropped\n"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.last);
		std::string output;
		std::thread drag([&] {
			output = test_process::capture({DROP_SOURCE_HELPER, std::to_string(onScreen.x),
			                                std::to_string(onScreen.y), "negotiate", "letter",
			                                "secondary", c.last});
		});
		YMessenger menu = layer_test::WaitForWindow<interface_private::MenuWindow>();
		ASSERT_TRUE(menu.IsValid());
		// One item per file type, made with the format and its description.
		ASSERT_TRUE(menu.LockTarget());
		YLooper* looper = nullptr;
		menu.Target(&looper);
		YMenu* items = static_cast<interface_private::MenuWindow*>(looper)->Menu();
		ASSERT_NE(items, nullptr);
		std::string first = items->ItemAt(0)->Label();
		EXPECT_EQ(first.rfind("Create Plain text", 0), 0u) << first;
		EXPECT_EQ(first.substr(first.size() - 9), " clipping") << first;
		EXPECT_STREQ(items->ItemAt(items->CountItems() - 1)->Label(), "Cancel");
		looper->Unlock();
		for (const char* key = c.keys; *key != '\0'; key++) {
			char bytes[2] = {*key, 0};
			PressKey(menu, bytes);
		}
		drag.join();
		EXPECT_EQ(output, c.output);
		ASSERT_TRUE(layer_test::Settle(fTo.window));
	}
	EXPECT_EQ(Names(fTarget), (std::vector<std::string>{"letter"}));
	EXPECT_EQ(ReadFile(fTarget + "/letter"), "letter to Ann");
}

TEST_F(PoseViewDropTest, ADroppedMessageIsNeverTakenAsACommand)
{
	ShowBoth(fTarget);
	// A new folder and the list mode, were they carried out, would show at
	// once.
	for (uint32 what : {uint32('Tnwf'), uint32('Tlst')}) {
		YMessage drag(what);
		DragAndDrop(fFrom.view, drag, fTo.view, YPoint(150, 150), Y_PRIMARY_MOUSE_BUTTON,
		            YPoint(5, 5));
		EXPECT_EQ(fTo.view->Count(what), 1);
	}
	EXPECT_TRUE(Names(fTarget).empty());
	ASSERT_TRUE(fTo.window->Lock());
	EXPECT_EQ(fTo.view->ViewMode(), kIconMode);
	fTo.window->Unlock();
}
