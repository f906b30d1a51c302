// Dialog panes on the offscreen display: the views each mode shows, the
// window growing and shrinking with the pane, and the switch that toggles it,
// tracked on its own thread through injected mouse input.
#include "fileops/DialogPane.h"

#include "interface/InputState.h"
#include "interface/WindowTestSupport.h"

#include <gtest/gtest.h>

using namespace YPrivate;
using layer_test::WaitFor;

namespace {

struct Fixture
{
	YWindow* window;
	DialogPane* pane;
	PaneSwitch* toggle;
	YView* first;  // shown from mode 1 on
	YView* second; // shown in mode 2 only
};

// A window 300 wide with a pane near its bottom: mode 0 is 20 high, mode 1
// 120 and mode 2 160.
Fixture Make(int32 mode)
{
	Fixture f;
	f.window = new YWindow(YRect(100, 100, 399,
	                             100 + 40 +
	                                 (mode == 0   ? 20
	                                  : mode == 1 ? 120
	                                              : 160)),
	                       "pane", Y_TITLED_WINDOW, Y_WILL_ACCEPT_FIRST_CLICK);
	f.pane = new DialogPane(YRect(10, 30, 209, 49), YRect(10, 30, 209, 149),
	                        YRect(10, 30, 209, 189), mode, "pane", Y_FOLLOW_LEFT | Y_FOLLOW_BOTTOM);
	f.toggle = new PaneSwitch(YRect(10, 5, 21, 16), "switch");
	f.toggle->SetValue(mode > 0 ? 1 : 0);
	f.window->AddChild(f.pane);
	f.window->AddChild(f.toggle);
	f.pane->SetSwitch(f.toggle);
	f.first = new YView(YRect(0, 0, 50, 20), "first", Y_FOLLOW_NONE, 0);
	f.second = new YView(YRect(0, 30, 50, 50), "second", Y_FOLLOW_NONE, 0);
	f.pane->AddItem(f.first, 1);
	f.pane->AddItem(f.second, 2);
	f.window->Show();
	return f;
}

// Which of the pane's views are its children now, and whether the closed
// pane's separator is.
struct Shown
{
	bool first, second, separator;
	bool operator==(const Shown&) const = default;
};

Shown ShownIn(const Fixture& f)
{
	f.window->Lock();
	Shown shown{f.first->Parent() == f.pane, f.second->Parent() == f.pane,
	            f.pane->FindView("separatorLine") != nullptr};
	f.window->Unlock();
	return shown;
}

float Height(YWindow* window)
{
	window->Lock();
	float height = window->Bounds().Height();
	window->Unlock();
	return height;
}

float SpaceBelow(const Fixture& f)
{
	f.window->Lock();
	float space = f.window->Bounds().bottom - f.pane->Frame().bottom;
	f.window->Unlock();
	return space;
}

} // namespace

TEST(DialogPane, EachModeShowsItsViewsAndSizesTheWindow)
{
	struct Case
	{
		int32 from, to;
		Shown shown;
		float growth; // of the window's height
	};
	const Case cases[] = {
	    {1, 0, {false, false, true}, -100}, {0, 1, {true, false, false}, 100},
	    {1, 2, {true, true, false}, 40},    {2, 1, {true, false, false}, -40},
	    {2, 0, {false, false, true}, -140}, {0, 2, {true, true, false}, 140},
	    {1, 1, {true, false, false}, 0},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
		Fixture f = Make(c.from);
		float before = Height(f.window);
		float space = SpaceBelow(f);
		f.window->Lock();
		f.pane->SetMode(c.to);
		EXPECT_EQ(f.pane->Bounds(), f.pane->BoundsForMode(c.to));
		f.window->Unlock();
		EXPECT_EQ(ShownIn(f), c.shown);
		EXPECT_EQ(Height(f.window) - before, c.growth);
		EXPECT_EQ(SpaceBelow(f), space);
		EXPECT_TRUE(layer_test::Close(f.window));
	}
	// A mode out of range has no bounds.
	EXPECT_FALSE(
	    DialogPane(YRect(0, 0, 9, 9), YRect(0, 0, 9, 19), 0, "p").BoundsForMode(3).IsValid());
}

TEST(DialogPane, TheSwitchTogglesThePaneWhenReleasedOnOrNearIt)
{
	Fixture f = Make(1);
	float before = Height(f.window);
	// Pressed, moved away (the pressed shape goes), back (it comes back) and
	// released within 3 pixels of it: the pane closes.
	layer_test::MouseDown(f.toggle, YPoint(5, 5));
	auto pressed = [&] {
		f.window->Lock();
		bool is = f.toggle->IsPressed();
		f.window->Unlock();
		return is;
	};
	ASSERT_TRUE(WaitFor(pressed));
	layer_test::MouseMove(f.toggle, YPoint(40, 40), Y_PRIMARY_MOUSE_BUTTON);
	ASSERT_TRUE(WaitFor([&] { return !pressed(); }));
	layer_test::MouseMove(f.toggle, YPoint(13, 5), Y_PRIMARY_MOUSE_BUTTON);
	ASSERT_TRUE(WaitFor(pressed));
	layer_test::MouseUp(f.toggle, YPoint(13, 5));
	ASSERT_TRUE(WaitFor([&] { return ShownIn(f) == Shown{false, false, true}; }));
	EXPECT_EQ(Height(f.window), before - 100);
	f.window->Lock();
	EXPECT_EQ(f.toggle->Value(), 0);
	f.window->Unlock();

	// Released further away: nothing changes. The press has ended once the
	// pressed shape has gone; a marker message handled after it shows the
	// pane as it was.
	layer_test::MouseDown(f.toggle, YPoint(5, 5));
	ASSERT_TRUE(WaitFor(pressed));
	layer_test::MouseMove(f.toggle, YPoint(30, 5), Y_PRIMARY_MOUSE_BUTTON);
	layer_test::MouseUp(f.toggle, YPoint(30, 5));
	ASSERT_TRUE(WaitFor([&] { return !pressed(); }));
	ASSERT_TRUE(layer_test::Settle(f.window));
	EXPECT_EQ(f.pane->Mode(), 0);
	EXPECT_EQ(ShownIn(f), (Shown{false, false, true}));

	// A disabled switch ignores the mouse.
	f.window->Lock();
	f.toggle->SetEnabled(false);
	f.window->Unlock();
	layer_test::Click(f.toggle, YPoint(5, 5));
	ASSERT_TRUE(layer_test::Settle(f.window));
	EXPECT_FALSE(pressed());
	EXPECT_EQ(f.pane->Mode(), 0);
	EXPECT_TRUE(layer_test::Close(f.window));
}

TEST(DialogPane, ClosingTheWindowWhileTheSwitchIsHeldEndsTheTracking)
{
	Fixture f = Make(1);
	layer_test::MouseDown(f.toggle, YPoint(5, 5));
	ASSERT_TRUE(WaitFor([&] {
		f.window->Lock();
		bool is = f.toggle->IsPressed();
		f.window->Unlock();
		return is;
	}));
	EXPECT_EQ(MouseDownThread<PaneSwitch>::Running(), 1);
	// The tracking thread looks again, finds the window gone and ends, the
	// button still held.
	EXPECT_TRUE(layer_test::Close(f.window));
	EXPECT_TRUE(WaitFor([] { return MouseDownThread<PaneSwitch>::Running() == 0; }));
	set_mouse_state(YPoint(0, 0), 0);
}
