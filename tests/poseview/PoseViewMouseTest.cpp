// The pose view's mouse in folder windows on the offscreen display, over real
// folders: presses, moves and releases posted as the display delivers them.
// Clicks select and open, the rubber band selects in list and icon modes,
// a drag carries its message to a second window that keeps what is dropped
// on it, the view scrolls while a drag rests beyond an edge, and a folder
// springs open under a drag that rests on it.
#include "poseview/PoseView.h"

#include "PoseViewTestSupport.h"
#include "TemporaryHome.h"
#include "Wait.h"
#include "poseview/Pose.h"

#include "services/OrchardSettings.h"

#include "app/Looper.h"
#include "display/Display.h"
#include "interface/Bitmap.h"
#include "interface/InputState.h"
#include "interface/MenuTestSupport.h"
#include "interface/TextView.h"
#include "storage/NodeInfo.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

using namespace YPrivate;
using namespace layer_test;
using namespace poseview_test;

namespace {

constexpr bigtime_t kClickSpeed = 100'000;

// A folder window that notes the context menus the view asks for and the
// drags it is given to keep.
class MenuHostWindow : public HostWindow
{
public:
	void ShowContextMenu(YPoint, const entry_ref* ref, YView*) override
	{
		std::lock_guard<std::mutex> hold(fLock);
		fMenus.push_back(ref != nullptr ? ref->name : "(window)");
	}

	status_t DragStart(const YMessage* drag) override
	{
		std::lock_guard<std::mutex> hold(fLock);
		if (drag != nullptr)
			fKeptDrags.push_back(*drag);
		return HostWindow::DragStart(drag);
	}

	std::vector<std::string> Menus()
	{
		std::lock_guard<std::mutex> hold(fLock);
		return fMenus;
	}

	std::vector<YMessage> KeptDrags()
	{
		std::lock_guard<std::mutex> hold(fLock);
		return fKeptDrags;
	}

private:
	std::mutex fLock;
	std::vector<std::string> fMenus;
	std::vector<YMessage> fKeptDrags;
};

// A view filling a window of its own, keeping what is dropped on it.
class DropRecorder : public YView
{
public:
	explicit DropRecorder(YRect frame) : YView(frame, "drops", Y_FOLLOW_ALL, 0) {}

	void MessageReceived(YMessage* message) override
	{
		if (message->WasDropped()) {
			std::lock_guard<std::mutex> hold(fLock);
			fDrops.push_back(*message);
			return;
		}
		YView::MessageReceived(message);
	}

	// What was dropped since the last call.
	std::vector<YMessage> TakeDrops()
	{
		std::lock_guard<std::mutex> hold(fLock);
		std::vector<YMessage> taken;
		taken.swap(fDrops);
		return taken;
	}

	bool HasDrop()
	{
		std::lock_guard<std::mutex> hold(fLock);
		return !fDrops.empty();
	}

private:
	std::mutex fLock;
	std::vector<YMessage> fDrops;
};

// Sixty files: more rows than a window shows.
std::vector<std::string> ManyNames()
{
	std::vector<std::string> names;
	for (int i = 0; i < 60; i++)
		names.push_back("file " + std::to_string(100 + i));
	return names;
}

std::vector<std::string> RefNames(const YMessage& message)
{
	std::vector<std::string> names;
	entry_ref ref;
	for (int32 i = 0; message.FindRef("refs", i, &ref) == Y_OK; i++)
		names.push_back(ref.name);
	return names;
}

void MakeTextClipping(const std::string& path, const std::string& text, bool styled)
{
	WriteFile(path, text);
	YNode node(path.c_str());
	ASSERT_EQ(YNodeInfo(&node).SetType("text/plain"), Y_OK);
	ASSERT_EQ(node.WriteAttr("_orc/_clipping_file_", Y_RAW_TYPE, 0, "clip", 4), 4);
	if (!styled)
		return;
	text_run_array* runs = YTextView::AllocRunArray(1);
	runs->runs[0].offset = 0;
	runs->runs[0].font = *oz_plain_font;
	runs->runs[0].color = rgb_color{200, 0, 0, 255};
	int32 size = 0;
	void* flat = YTextView::FlattenRunArray(runs, &size);
	YTextView::FreeRunArray(runs);
	ASSERT_NE(flat, nullptr);
	EXPECT_EQ(node.WriteAttr("styles", Y_RAW_TYPE, 0, flat, size_t(size)), ssize_t(size));
	free(flat);
}

class PoseViewMouseTest : public testing::Test
{
protected:
	void SetUp() override
	{
		get_click_speed(&fOldClickSpeed);
		set_click_speed(kClickSpeed);
		fFolder =
		    test_home::FreshFolder(testing::UnitTest::GetInstance()->current_test_info()->name());
	}

	void TearDown() override
	{
		set_modifiers_state(0);
		set_mouse_state(YPoint(0, 0), 0);
		if (fShown.window != nullptr) {
			EXPECT_TRUE(Close(fShown.window));
		}
		if (fHandler != nullptr && fHandler->Lock())
			fHandler->Quit();
		set_click_speed(fOldClickSpeed);
		OrchardSettings().SetTransparentSelection(fOldTransparent);
	}

	void Show(const std::vector<std::string>& files, uint32 mode,
	          const std::vector<std::string>& folders = {})
	{
		for (const std::string& name : files)
			WriteFile(fFolder + "/" + name, name);
		for (const std::string& name : folders)
			std::filesystem::create_directories(fFolder + "/" + name);
		fShown = ShowPoseView<RecordingPoseView, MenuHostWindow>(fFolder, mode);
		fHandler = new HandlerLooper(&fOpened);
		fHandler->Run();
		ASSERT_TRUE(fShown.window->Lock());
		fShown.view->SetSelectionHandler(fHandler);
		fShown.window->Unlock();
	}

	// Show again, in a window of its own, over the folder made anew: the view
	// takes the settings it is made with.
	void Reshow(const std::vector<std::string>& files, uint32 mode)
	{
		if (fShown.window != nullptr) {
			ASSERT_TRUE(Close(fShown.window));
			fShown = ShownView();
			if (fHandler->Lock())
				fHandler->Quit();
			fHandler = nullptr;
			std::filesystem::remove_all(fFolder);
			std::filesystem::create_directories(fFolder);
		}
		Show(files, mode);
	}

	MenuHostWindow* Host() { return static_cast<MenuHostWindow*>(fShown.window); }

	// The pose's frame (list: its icon and name) and a point on its icon.
	YPoint IconPoint(const std::string& name)
	{
		EXPECT_TRUE(fShown.window->Lock());
		YPoint point;
		PoseList* poses = fShown.view->CurrentPoseList();
		bool found = false;
		for (int32 i = 0; i < poses->CountItems(); i++) {
			YPose* pose = poses->ItemAt(i);
			if (name != pose->TargetModel()->Name())
				continue;
			found = true;
			if (fShown.view->ViewMode() == kListMode) {
				float row = fShown.view->ListElemHeight();
				point = YPoint(28, i * row + row - 8);
			} else {
				YRect frame = pose->CalcRect(fShown.view);
				point = YPoint(frame.left + frame.Width() / 2, frame.top + 8);
			}
		}
		fShown.window->Unlock();
		EXPECT_TRUE(found) << name;
		return point;
	}

	// A click (or two, quicker than the click speed) with the modifiers held.
	void Click(YPoint where, uint32 modifiers = 0, int32 clicks = 1,
	           uint32 buttons = Y_PRIMARY_MOUSE_BUTTON)
	{
		set_modifiers_state(modifiers);
		std::vector<MouseStep> steps;
		for (int32 i = 0; i < clicks; i++) {
			steps.push_back({Y_MOUSE_DOWN, where, buttons});
			steps.push_back({Y_MOUSE_UP, where, 0});
		}
		PostMouseSteps(fShown.view, steps);
		EXPECT_TRUE(Settle(fShown.window));
		set_modifiers_state(0);
	}

	// A press at `from`, moved through the points, released at the last
	// unless `release` is false.
	void Drag(YPoint from, const std::vector<YPoint>& through, uint32 modifiers = 0,
	          uint32 buttons = Y_PRIMARY_MOUSE_BUTTON, bool release = true)
	{
		set_modifiers_state(modifiers);
		std::vector<MouseStep> steps{{Y_MOUSE_DOWN, from, buttons}};
		for (YPoint point : through)
			steps.push_back({Y_MOUSE_MOVED, point, buttons});
		if (release)
			steps.push_back({Y_MOUSE_UP, through.back(), 0});
		PostMouseSteps(fShown.view, steps);
		if (release) {
			EXPECT_TRUE(Settle(fShown.window));
			set_modifiers_state(0);
		}
	}

	std::vector<std::string> Selected() { return SelectedNames(fShown); }

	std::set<std::string> SelectedSet()
	{
		std::vector<std::string> names = Selected();
		return std::set<std::string>(names.begin(), names.end());
	}

	// The open requests the handler got for what was done so far.
	std::vector<YMessage> Opened()
	{
		fHandler->PostMessage(kMarker);
		return fOpened.TakeUntilMarker();
	}

	int32 AutoScrollState()
	{
		EXPECT_TRUE(fShown.window->Lock());
		int32 state = fShown.view->AutoScrollState();
		fShown.window->Unlock();
		return state;
	}

	float ScrollTop()
	{
		EXPECT_TRUE(fShown.window->Lock());
		float top = fShown.view->Bounds().top;
		fShown.window->Unlock();
		return top;
	}

	std::string fFolder;
	ShownView fShown;
	Catcher fOpened;
	HandlerLooper* fHandler = nullptr;
	bigtime_t fOldClickSpeed = 0;
	bool fOldTransparent = OrchardSettings().TransparentSelection();
};

// ---- Clicks ----

TEST_F(PoseViewMouseTest, ClicksSelectAndDoubleClicksOpen)
{
	struct Press
	{
		const char* name; // null: empty space
		uint32 modifiers;
		int32 clicks;
	};
	struct Case
	{
		const char* what;
		std::vector<Press> presses;
		std::set<std::string> selected;
		std::vector<std::string> opened;
	};
	const std::vector<Case> cases = {
	    {"a click selects the pose alone", {{"a", 0, 1}, {"c", 0, 1}}, {"c"}, {}},
	    {"a click on a selected pose keeps the selection",
	     {{"a", 0, 1}, {"c", Y_SHIFT_KEY, 1}, {"c", 0, 1}},
	     {"a", "c"},
	     {}},
	    {"Shift toggles", {{"a", 0, 1}, {"c", Y_SHIFT_KEY, 1}, {"a", Y_SHIFT_KEY, 1}}, {"c"}, {}},
	    {"Command selects the range from the pivot",
	     {{"b", 0, 1}, {"d", Y_COMMAND_KEY, 1}},
	     {"b", "c", "d"},
	     {}},
	    {"Command selects the range upwards too",
	     {{"d", 0, 1}, {"a", Y_COMMAND_KEY, 1}},
	     {"a", "b", "c", "d"},
	     {}},
	    {"Command with Shift takes a selected range away",
	     {{"a", 0, 1}, {"e", Y_COMMAND_KEY, 1}, {"c", Y_COMMAND_KEY | Y_SHIFT_KEY, 1}},
	     {"d", "e"},
	     {}},
	    {"a click on empty space clears", {{"a", 0, 1}, {nullptr, 0, 1}}, {}, {}},
	    {"a double click opens", {{"b", 0, 2}}, {"b"}, {"b"}},
	    {"a Shift double click opens nothing", {{"b", Y_SHIFT_KEY, 2}}, {}, {}},
	    {"a click on empty space breaks a double click",
	     {{"b", 0, 1}, {nullptr, 0, 1}, {"b", 0, 1}},
	     {"b"},
	     {}},
	};
	Show({"a", "b", "c", "d", "e"}, kListMode);
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		ASSERT_TRUE(fShown.window->Lock());
		fShown.view->ClearSelection();
		fShown.window->Unlock();
		for (const Press& press : c.presses) {
			YPoint where = press.name != nullptr ? IconPoint(press.name) : YPoint(560, 30);
			Click(where, press.modifiers, press.clicks);
		}
		EXPECT_EQ(SelectedSet(), c.selected);
		std::vector<YMessage> opened = Opened();
		std::vector<std::string> names;
		for (const YMessage& request : opened) {
			EXPECT_EQ(request.what, Y_REFS_RECEIVED);
			for (const std::string& name : RefNames(request))
				names.push_back(name);
		}
		EXPECT_EQ(names, c.opened);
		// Nothing of this case is taken for half of a double click next.
		Click(YPoint(560, 30));
	}
}

TEST_F(PoseViewMouseTest, ADoubleClickOnThePathColumnOpensThatFolder)
{
	ShellStandIn* shell = ShellStandIn::Start();
	WriteFile(fFolder + "/doc", "doc");
	fShown = ShowPoseView<RecordingPoseView, MenuHostWindow>(
	    fFolder, kListMode,
	    {{"Name", "_stat/name", 'CSTR', 150, true}, {"Path", "_orc/path", 'CSTR', 380, false}});
	fHandler = new HandlerLooper(&fOpened);
	fHandler->Run();
	ASSERT_TRUE(fShown.window->Lock());
	fShown.view->SetSelectionHandler(fHandler);
	const float row = fShown.view->ListElemHeight();
	fShown.window->Unlock();
	// The path column begins after the name's 150 pixels and the gap.
	Click(YPoint(40 + 150 + 15 + 8, row / 2), 0, 2);
	std::vector<YMessage> toShell = shell->Received();
	ASSERT_EQ(toShell.size(), 1u);
	EXPECT_EQ(toShell[0].what, Y_REFS_RECEIVED);
	entry_ref folder, expected;
	ASSERT_EQ(toShell[0].FindRef("refs", &folder), Y_OK);
	ASSERT_EQ(get_ref_for_path(fFolder.c_str(), &expected), Y_OK);
	EXPECT_EQ(folder, expected);
	EXPECT_TRUE(Opened().empty());
	// On the name, the selection opens as ever.
	Click(YPoint(560, 30));
	Click(IconPoint("doc"), 0, 2);
	EXPECT_TRUE(shell->Received().empty());
	std::vector<YMessage> opened = Opened();
	ASSERT_EQ(opened.size(), 1u);
	EXPECT_EQ(RefNames(opened[0]), std::vector<std::string>{"doc"});
	ShellStandIn::Stop(shell);
}

TEST_F(PoseViewMouseTest, CommandRangeInIconModeTakesThePosesBetweenClickAndPivot)
{
	Show({"a", "b", "c", "d", "e", "f"}, kIconMode);
	// The top row, left to right.
	std::vector<std::string> row;
	ASSERT_TRUE(fShown.window->Lock());
	PoseList* poses = fShown.view->CurrentPoseList();
	std::vector<std::pair<float, std::string>> top;
	float topY = 1e9;
	for (int32 i = 0; i < poses->CountItems(); i++)
		topY = std::min(topY, poses->ItemAt(i)->Location().y);
	for (int32 i = 0; i < poses->CountItems(); i++) {
		if (poses->ItemAt(i)->Location().y == topY)
			top.emplace_back(poses->ItemAt(i)->Location().x,
			                 poses->ItemAt(i)->TargetModel()->Name());
	}
	fShown.window->Unlock();
	std::sort(top.begin(), top.end());
	ASSERT_GE(top.size(), 3u);
	Click(IconPoint(top[0].second));
	Click(IconPoint(top[2].second), Y_COMMAND_KEY);
	EXPECT_EQ(SelectedSet(), (std::set<std::string>{top[0].second, top[1].second, top[2].second}));
}

TEST_F(PoseViewMouseTest, SecondaryClicksAndHeldPressesShowTheContextMenu)
{
	Show({"a", "b", "c"}, kListMode);
	// A secondary click on an unselected pose selects it alone first.
	Click(IconPoint("a"));
	Click(IconPoint("c"), 0, 1, Y_SECONDARY_MOUSE_BUTTON);
	EXPECT_EQ(Host()->Menus(), std::vector<std::string>{"c"});
	EXPECT_EQ(Selected(), std::vector<std::string>{"c"});
	// Control makes a primary click a context click; on empty space the
	// window's menu comes and the selection goes.
	Click(YPoint(560, 30), Y_CONTROL_KEY);
	EXPECT_EQ(Host()->Menus(), (std::vector<std::string>{"c", "(window)"}));
	EXPECT_TRUE(Selected().empty());
	// A press held still for twice the click speed.
	YPoint held = IconPoint("b");
	PostMouseSteps(fShown.view, {{Y_MOUSE_DOWN, held, Y_PRIMARY_MOUSE_BUTTON}});
	ASSERT_TRUE(test_wait::WaitUntil([&] { return Host()->Menus().size() == 3; }));
	PostMouseSteps(fShown.view, {{Y_MOUSE_UP, held, 0}});
	ASSERT_TRUE(Settle(fShown.window));
	EXPECT_EQ(Host()->Menus().back(), "b");
	EXPECT_EQ(Selected(), std::vector<std::string>{"b"});
}

// ---- The rubber band ----

TEST_F(PoseViewMouseTest, TheRubberBandSelectsListRowsAndShiftTakesAway)
{
	for (bool transparent : {false, true}) {
		SCOPED_TRACE(transparent ? "translucent" : "outlined");
		OrchardSettings().SetTransparentSelection(transparent);
		Reshow({"a", "b", "c", "d", "e", "f", "g", "h"}, kListMode);
		ASSERT_TRUE(fShown.window->Lock());
		const float row = fShown.view->ListElemHeight();
		fShown.window->Unlock();
		// From beyond the columns beside row 1, into the rows and down to
		// row 3, in steps.
		const float x = 560;
		Drag(YPoint(x, row * 1 + 5), {YPoint(x - 200, row * 2 + 5), YPoint(x - 300, row * 3 + 5)});
		EXPECT_EQ(SelectedSet(), (std::set<std::string>{"b", "c", "d"}));
		// A band that shrinks gives back what it left.
		Drag(YPoint(x, row * 1 + 5), {YPoint(x - 200, row * 5 + 5), YPoint(x - 300, row * 2 + 5)});
		EXPECT_EQ(SelectedSet(), (std::set<std::string>{"b", "c"}));
		// With Shift over rows 2 to 5: c goes, d, e and f come.
		Drag(YPoint(x, row * 2 + 5), {YPoint(x - 200, row * 4 + 5), YPoint(x - 300, row * 5 + 5)},
		     Y_SHIFT_KEY);
		EXPECT_EQ(SelectedSet(), (std::set<std::string>{"b", "d", "e", "f"}));
		ASSERT_TRUE(fShown.window->Lock());
		EXPECT_FALSE(fShown.view->SelectionRectInProgress());
		EXPECT_FALSE(fShown.view->SelectionRect().IsValid());
		fShown.window->Unlock();
	}
}

TEST_F(PoseViewMouseTest, TheRubberBandIsAnInvertedOutlineOrATranslucentArea)
{
	// What the screen shows inside the band, and whether any pixel of its
	// left edge differs from the background: one picture for both.
	struct Seen
	{
		uint32 inside = 0xffffffff;
		bool edge = false;
	};
	for (bool transparent : {false, true}) {
		SCOPED_TRACE(transparent ? "translucent" : "outlined");
		OrchardSettings().SetTransparentSelection(transparent);
		Reshow({"a", "b", "c"}, kListMode);
		// Empty space below the rows and beyond the columns.
		const YPoint start(560, 200), end(520, 260);
		ASSERT_TRUE(fShown.window->Lock());
		rgb_color color = fShown.view->ViewColor();
		const uint32 background =
		    (uint32(color.red) << 16) | (uint32(color.green) << 8) | color.blue;
		const YPoint inside = fShown.view->ConvertToScreen(YPoint(540, 230));
		const YPoint edgeTop = fShown.view->ConvertToScreen(YPoint(end.x, start.y + 2));
		const YPoint edgeBottom = fShown.view->ConvertToScreen(YPoint(end.x, end.y - 2));
		fShown.window->Unlock();
		auto look = [&] {
			Seen seen;
			std::vector<uint32> pixels;
			int32 width = 0, height = 0;
			if (!display::GrabScreen(&pixels, &width, &height) || inside.x >= width ||
			    edgeBottom.y >= height)
				return seen;
			auto at = [&](float x, float y) {
				return pixels[size_t(y) * width + size_t(x)] & 0xffffff;
			};
			seen.inside = at(inside.x, inside.y);
			for (float y = edgeTop.y; y <= edgeBottom.y; y++)
				seen.edge = seen.edge || at(edgeTop.x, y) != background;
			return seen;
		};
		ASSERT_TRUE(test_wait::WaitUntil([&] {
			Seen seen = look();
			return seen.inside == background && !seen.edge;
		}));
		// The release is placed first: the window is locked while the band
		// is dragged.
		YPoint endInWindow, endOnScreen;
		WhereOf(fShown.view, end, &endInWindow, &endOnScreen);
		Drag(start, {YPoint(540, 230), end}, 0, Y_PRIMARY_MOUSE_BUTTON, false);
		// Outlined: the edge inverted, the inside left alone; translucent:
		// the inside tinted.
		Seen during;
		EXPECT_TRUE(test_wait::WaitUntil([&] {
			during = look();
			return transparent ? during.inside != background : during.edge;
		}));
		if (!transparent) {
			EXPECT_EQ(during.inside, background);
		}
		PostMouse(fShown.window, Y_MOUSE_UP, endInWindow, endOnScreen, 0);
		ASSERT_TRUE(Settle(fShown.window));
		EXPECT_TRUE(test_wait::WaitUntil([&] {
			Seen seen = look();
			return seen.inside == background && !seen.edge;
		}));
	}
}

TEST_F(PoseViewMouseTest, TheRubberBandScrollsWhenItGoesPastTheBottom)
{
	Show(ManyNames(), kListMode);
	ASSERT_TRUE(fShown.window->Lock());
	const float row = fShown.view->ListElemHeight();
	const YRect bounds = fShown.view->Bounds();
	fShown.window->Unlock();
	const float x = 560;
	Drag(YPoint(x, row + 5), {YPoint(x - 200, row * 3 + 5), YPoint(x - 200, bounds.bottom + 10)});
	ASSERT_TRUE(fShown.window->Lock());
	EXPECT_GT(fShown.view->Bounds().top, bounds.top);
	// Every row from the second down to the bottom edge is selected.
	const int32 last = int32(bounds.bottom / row);
	PoseList* poses = fShown.view->CurrentPoseList();
	ASSERT_GT(poses->CountItems(), last);
	for (int32 i = 0; i <= last; i++)
		EXPECT_EQ(poses->ItemAt(i)->IsSelected(), i >= 1) << i;
	fShown.window->Unlock();
}

TEST_F(PoseViewMouseTest, TheRubberBandSelectsIconsItMeets)
{
	Show({"a", "b", "c", "d", "e", "f"}, kIconMode);
	// The frames of the top row's first three poses, left to right.
	std::vector<std::pair<YRect, std::string>> top;
	ASSERT_TRUE(fShown.window->Lock());
	PoseList* poses = fShown.view->CurrentPoseList();
	float topY = 1e9;
	for (int32 i = 0; i < poses->CountItems(); i++)
		topY = std::min(topY, poses->ItemAt(i)->Location().y);
	for (int32 i = 0; i < poses->CountItems(); i++) {
		YPose* pose = poses->ItemAt(i);
		if (pose->Location().y == topY)
			top.emplace_back(pose->CalcRect(fShown.view), pose->TargetModel()->Name());
	}
	std::sort(top.begin(), top.end(),
	          [](const auto& a, const auto& b) { return a.first.left < b.first.left; });
	ASSERT_GE(top.size(), 3u);
	// From above the first pose, on no pose, to the middle of the second.
	YPoint start(top[0].first.left + 2, top[0].first.top - 3);
	YPoint end(top[1].first.left + top[1].first.Width() / 2,
	           top[1].first.top + top[1].first.Height() / 2);
	ASSERT_EQ(fShown.view->FindPose(start), nullptr);
	YPoint shiftStart(top[1].first.left + 2, top[1].first.top - 3);
	YPoint shiftEnd(top[2].first.left + 4, end.y);
	fShown.window->Unlock();

	Drag(start, {YPoint(start.x + 10, start.y + 10), end});
	EXPECT_EQ(SelectedSet(), (std::set<std::string>{top[0].second, top[1].second}));
	Drag(shiftStart, {YPoint(shiftStart.x + 10, shiftStart.y + 10), shiftEnd}, Y_SHIFT_KEY);
	EXPECT_EQ(SelectedSet(), (std::set<std::string>{top[0].second, top[2].second}));
}

TEST_F(PoseViewMouseTest, TheListHitTestGivesTheRowEvenPastTheLastPose)
{
	Show({"a", "b"}, kListMode);
	ASSERT_TRUE(fShown.window->Lock());
	const float row = fShown.view->ListElemHeight();
	int32 index = -1;
	EXPECT_EQ(fShown.view->FindPose(YPoint(28, row * 5 + 4), &index), nullptr);
	EXPECT_EQ(index, 5);
	YPose* pose = fShown.view->FindPose(YPoint(28, row * 1 + row - 8), &index);
	ASSERT_NE(pose, nullptr);
	EXPECT_STREQ(pose->TargetModel()->Name(), "b");
	EXPECT_EQ(index, 1);
	fShown.window->Unlock();
}

// ---- Dragging ----

TEST_F(PoseViewMouseTest, TheDragPictureCoversTheClickAreaOfTheShownSelection)
{
	Show(ManyNames(), kListMode);
	ASSERT_TRUE(fShown.window->Lock());
	fShown.view->SelectAll();
	const float row = fShown.view->ListElemHeight();
	const int32 middle = int32(fShown.view->Bounds().Height() / row / 2);
	YPoint click(28, middle * row + row - 8);
	YRect outline = fShown.view->GetDragRect(middle);
	// The outline is that of the rows in sight, not of all sixty.
	EXPECT_LE(outline.Height(), fShown.view->Bounds().Height() + row);
	EXPECT_GT(outline.Height(), 256);
	YPoint offset;
	std::unique_ptr<YBitmap> picture(fShown.view->MakeDragBitmap(outline, click, middle, offset));
	ASSERT_NE(picture, nullptr);
	YRect bounds = picture->Bounds();
	// 256 pixels about the click and a 32-pixel margin where the selection
	// goes on, above and below.
	EXPECT_EQ(bounds.IntegerHeight() + 1, 256 + 1 + 2 * 32);
	EXPECT_LE(bounds.IntegerWidth() + 1, int32(outline.Width()) + 1);
	EXPECT_EQ(offset.y, 128 + 32);
	EXPECT_EQ(offset.x, click.x - outline.left);
	// The poses are drawn in it, and its edges fade out.
	const uint32* bits = static_cast<const uint32*>(picture->Bits());
	const int32 stride = picture->BytesPerRow() / 4;
	const int32 height = bounds.IntegerHeight() + 1;
	auto alpha = [&](int32 x, int32 y) { return bits[y * stride + x] >> 24; };
	int32 drawn = 0;
	for (int32 y = 0; y < height; y++) {
		for (int32 x = 0; x < stride && x <= bounds.IntegerWidth(); x++)
			drawn += alpha(x, y) > 10 ? 1 : 0;
	}
	EXPECT_GT(drawn, 0);
	EXPECT_EQ(alpha(int32(offset.x), 0), 0u);
	EXPECT_EQ(alpha(int32(offset.x), height - 1), 0u);
	// A click far from the outline gets no picture: the outline is dragged.
	EXPECT_EQ(fShown.view->MakeDragBitmap(outline, YPoint(2000, 2000), middle, offset), nullptr);
	fShown.window->Unlock();
}

TEST_F(PoseViewMouseTest, ADragCarriesTheSelectionToTheWindowItIsDroppedOn)
{
	MakeTextClipping(fFolder + "/clip", "clipped text", true);
	Show({"a", "b", "c"}, kListMode);
	auto* other = new YWindow(YRect(720, 120, 1000, 400), "drops", Y_TITLED_WINDOW, 0);
	auto* recorder = new DropRecorder(other->Bounds());
	other->AddChild(recorder);
	other->Show();
	ASSERT_TRUE(Settle(other));

	struct Case
	{
		const char* what;
		std::vector<std::pair<std::string, uint32>> clicks; // name, modifiers
		std::string from;
		uint32 buttons;
		std::vector<std::string> refs;
		bool text;
	};
	const std::vector<Case> cases = {
	    {"the last selected comes first",
	     {{"a", 0}, {"c", Y_SHIFT_KEY}, {"b", Y_SHIFT_KEY}},
	     "c",
	     Y_PRIMARY_MOUSE_BUTTON,
	     {"b", "c", "a"},
	     false},
	    {"an unselected pose is dragged alone",
	     {{"a", 0}},
	     "b",
	     Y_PRIMARY_MOUSE_BUTTON,
	     {"b"},
	     false},
	    {"one clipping carries its text", {}, "clip", Y_PRIMARY_MOUSE_BUTTON, {"clip"}, true},
	    {"a clipping among others carries refs only",
	     {{"a", 0}, {"clip", Y_SHIFT_KEY}},
	     "clip",
	     Y_PRIMARY_MOUSE_BUTTON,
	     {"clip", "a"},
	     false},
	    {"a secondary press that moves drags", {}, "a", Y_SECONDARY_MOUSE_BUTTON, {"a"}, false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		Click(YPoint(560, 30));
		for (const auto& [name, modifiers] : c.clicks)
			Click(IconPoint(name), modifiers);
		YPoint from = IconPoint(c.from);
		YPoint inOther, onScreen;
		WhereOf(recorder, YPoint(100, 100), &inOther, &onScreen);
		ASSERT_TRUE(fShown.window->Lock());
		YPoint target = fShown.view->ConvertFromScreen(onScreen);
		fShown.window->Unlock();
		Drag(from, {YPoint(from.x + 6, from.y), YPoint(from.x + 7, from.y), target, target}, 0,
		     c.buttons);
		ASSERT_TRUE(test_wait::WaitUntil([&] { return recorder->HasDrop(); }));
		std::vector<YMessage> drops = recorder->TakeDrops();
		ASSERT_EQ(drops.size(), 1u);
		const YMessage& drop = drops[0];
		EXPECT_EQ(RefNames(drop), c.refs);
		EXPECT_EQ(drop.what, Y_SIMPLE_DATA);
		EXPECT_TRUE(drop.WasDropped());
		YPoint click;
		ASSERT_EQ(drop.FindPoint("click_pt", &click), Y_OK);
		EXPECT_EQ(click, from);
		void* window = nullptr;
		ASSERT_EQ(drop.FindPointer("src_window", &window), Y_OK);
		EXPECT_EQ(window, static_cast<void*>(fShown.window));
		YMessenger token;
		ASSERT_EQ(drop.FindMessenger("OrchardViewToken", &token), Y_OK);
		EXPECT_EQ(token, YMessenger(fShown.view));
		int32 buttons = 0;
		ASSERT_EQ(drop.FindInt32("buttons", &buttons), Y_OK);
		EXPECT_EQ(uint32(buttons), c.buttons);
		const void* data = nullptr;
		ssize_t size = 0;
		bool hasText = drop.FindData("text/plain", Y_MIME_TYPE, &data, &size) == Y_OK;
		EXPECT_EQ(hasText, c.text);
		if (hasText) {
			EXPECT_EQ(std::string(static_cast<const char*>(data), size_t(size)), "clipped text");
			ASSERT_EQ(
			    drop.FindData("application/x-vnd.Oz-text_run_array", Y_MIME_TYPE, &data, &size),
			    Y_OK);
			int32 length = int32(size);
			text_run_array* runs = YTextView::UnflattenRunArray(data, &length);
			ASSERT_NE(runs, nullptr);
			EXPECT_EQ(runs->runs[0].color.red, 200);
			YTextView::FreeRunArray(runs);
		}
		// The dragged selection is what it was.
		std::vector<std::string> selected = Selected();
		EXPECT_EQ(std::set<std::string>(selected.begin(), selected.end()),
		          std::set<std::string>(c.refs.begin(), c.refs.end()));
	}
	EXPECT_TRUE(Close(other));
}

// ---- A drag resting on the view ----

TEST_F(PoseViewMouseTest, ADragRestingBeyondTheBottomScrollsTheList)
{
	Show(ManyNames(), kListMode);
	ASSERT_TRUE(fShown.window->Lock());
	YRect bounds = fShown.view->Bounds();
	fShown.window->Unlock();
	ASSERT_EQ(bounds.top, 0);
	YPoint from = IconPoint("file 101");
	YPoint middle(from.x + 40, bounds.top + bounds.Height() / 2);
	YPoint below(from.x + 40, bounds.bottom + 6);
	// The drag leaves the zones (arming the scroll) and rests below the
	// bottom edge.
	Drag(from, {YPoint(from.x + 6, from.y), YPoint(from.x + 7, from.y), middle}, 0,
	     Y_PRIMARY_MOUSE_BUTTON, false);
	// A pulse sees the pointer out of the zones before it goes below.
	ASSERT_TRUE(test_wait::WaitUntil([&] { return AutoScrollState() == 2; }));
	PostMouseSteps(fShown.view, {{Y_MOUSE_MOVED, below, Y_PRIMARY_MOUSE_BUTTON}});
	ASSERT_TRUE(test_wait::WaitUntil([&] { return ScrollTop() > 0; }));
	float first = ScrollTop();
	// It goes on a step per pulse while the drag rests there.
	ASSERT_TRUE(test_wait::WaitUntil([&] { return ScrollTop() >= first + 40; }));
	PostMouseSteps(fShown.view, {{Y_MOUSE_UP, below, 0}});
	// The next pulse ends the drag here.
	ASSERT_TRUE(test_wait::WaitUntil([&] { return AutoScrollState() == 0; }));
}

TEST_F(PoseViewMouseTest, AFolderUnderARestingDragSpringsOpen)
{
	struct Case
	{
		const char* what;
		bigtime_t clickSpeed;
		uint32 modifiers;
	};
	// With Shift the folder springs open after 200 ms: a click speed that
	// would make the plain wait outlast the test's patience tells the two
	// apart.
	const Case cases[] = {
	    {"three click-speed intervals", kClickSpeed, 0},
	    {"200 ms with Shift", 20'000'000, Y_SHIFT_KEY},
	};
	Show({"doc"}, kListMode, {"folder"});
	size_t menus = 0;
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		set_click_speed(c.clickSpeed);
		Click(YPoint(560, 30));
		YPoint from = IconPoint("doc");
		YPoint onFolder = IconPoint("folder");
		Drag(from, {YPoint(from.x + 6, from.y), YPoint(from.x + 7, from.y), onFolder}, c.modifiers,
		     Y_PRIMARY_MOUSE_BUTTON, false);
		ASSERT_TRUE(test_wait::WaitUntil([&] { return Host()->Menus().size() > menus; }));
		menus++;
		EXPECT_EQ(Host()->Menus().back(), "folder");
		std::vector<YMessage> kept = Host()->KeptDrags();
		ASSERT_EQ(kept.size(), menus);
		EXPECT_EQ(RefNames(kept.back()), std::vector<std::string>{"doc"});
		// The folder is the drop target, and its frame is kept while its
		// menu is up.
		ASSERT_TRUE(fShown.window->Lock());
		YPose* folder = fShown.view->DropTarget();
		ASSERT_NE(folder, nullptr);
		EXPECT_STREQ(folder->TargetModel()->Name(), "folder");
		YRect frame;
		EXPECT_TRUE(fShown.view->FrameForPose(folder, true, &frame));
		EXPECT_EQ(fShown.view->SpringLoadFrame(), frame);
		EXPECT_TRUE(frame.Contains(fShown.view->ConvertToScreen(onFolder)));
		fShown.window->Unlock();
		PostMouseSteps(fShown.view, {{Y_MOUSE_UP, onFolder, 0}});
		ASSERT_TRUE(Settle(fShown.window));
		set_modifiers_state(0);
	}
}

TEST_F(PoseViewMouseTest, ASprungMenuClosesOnceTheDragGoesWellAwayFromIt)
{
	using namespace menu_test;
	// The view's hook, its answers counted so that the test knows it was
	// asked.
	struct Asked
	{
		std::atomic<int32> calls{0};
		std::atomic<bool> answer{false};
	};
	Asked asked;
	auto hook = [](YMenu* menu, void* state) {
		auto* counted = static_cast<Asked*>(state);
		bool answer = YPoseView::MenuTrackingHook(menu, nullptr);
		counted->answer = answer;
		counted->calls++;
		return answer;
	};
	std::unique_ptr<WatchedPopUp> menu(new WatchedPopUp("folder"));
	menu->AddItem(Item("one", 'tONE'));
	menu->AddItem(Item("two", 'tTWO'));
	menu->SetTrackingHook(hook, &asked);
	set_mouse_state(YPoint(300, 200), 0);
	EXPECT_EQ(menu->Go(YPoint(300, 200), true, true, true), nullptr);
	ASSERT_TRUE(WaitOpen(menu.get()));
	// On an item, and just outside the menu, it stays.
	YPoint item = ItemCenter(menu.get(), 1);
	ASSERT_TRUE(menu->LockLooper());
	YRect frame = menu->ConvertToScreen(menu->Bounds());
	menu->UnlockLooper();
	for (YPoint near : {item, YPoint(frame.right + 12, item.y)}) {
		set_mouse_state(near, 0);
		int32 before = asked.calls;
		ASSERT_TRUE(test_wait::WaitUntil([&] { return asked.calls > before + 1; }));
		EXPECT_FALSE(asked.answer);
		EXPECT_TRUE(menu->open);
	}
	// Well away, tracking ends and the menu closes.
	set_mouse_state(YPoint(frame.right + 60, frame.bottom + 60), 0);
	ASSERT_TRUE(WaitOpen(menu.get(), false));
	EXPECT_TRUE(asked.answer);
}

} // namespace
