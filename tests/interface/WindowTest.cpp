// Windows driven by injected input: clicks and keys reach the right views in
// their own coordinates, shortcuts and focus work, views follow resizing, and
// the window's pixels reach the (offscreen) screen.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>

#include <atomic>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "app/Message.h"
#include "interface/Button.h"
#include "interface/InputState.h"
#include "interface/Screen.h"
#include "interface/View.h"
#include "interface/Window.h"
#include "interface/WindowTestSupport.h"
#include "kernel/OS.h"

using namespace layer_test;

namespace {

// Records what reaches it; read with its window locked.
class RecordingView : public YView
{
public:
	RecordingView(YRect frame, const char* name, uint32 mode = Y_FOLLOW_LEFT | Y_FOLLOW_TOP,
	              uint32 flags = Y_WILL_DRAW)
	    : YView(frame, name, mode, flags)
	{
	}

	void AttachedToWindow() override { log->push_back(std::string("attached ") + Name()); }
	void AllAttached() override { log->push_back(std::string("all attached ") + Name()); }
	void DetachedFromWindow() override { log->push_back(std::string("detached ") + Name()); }
	void MouseDown(YPoint where) override
	{
		downs.push_back(where);
		Window()->CurrentMessage()->FindInt32("clicks", &clicks);
		Window()->CurrentMessage()->FindInt32("buttons", &buttons);
		if (grab)
			SetMouseEventMask(Y_POINTER_EVENTS);
	}
	void MouseUp(YPoint where) override { ups.push_back(where); }
	void MouseMoved(YPoint where, uint32 transit, const YMessage*) override
	{
		moves.push_back(where);
		transits.push_back(transit);
	}
	void KeyDown(const char* bytes, int32 count) override
	{
		keys.push_back(std::string(bytes, count));
		YView::KeyDown(bytes, count);
	}
	void FrameResized(float width, float height) override { resized = YPoint(width, height); }
	void Draw(YRect update) override { draws.push_back(update); }
	void MessageReceived(YMessage* message) override
	{
		if (message->what == 'SHRT')
			shortcuts++;
		else
			YView::MessageReceived(message);
	}

	// The hooks' log: the view's own, or one the test shares between views.
	std::vector<std::string> ownLog;
	std::vector<std::string>* log = &ownLog;
	std::vector<YPoint> downs, ups, moves;
	std::vector<uint32> transits;
	std::vector<std::string> keys;
	std::vector<YRect> draws;
	YPoint resized{-1, -1};
	int32 clicks = 0, buttons = 0, shortcuts = 0;
	bool grab = false;
};

// Follows the pointer from a press until the release, as the program's tracking
// loops do, and answers 'tGMS' by reading the pointer three ways. Read its
// records with its window locked.
class TrackingView : public YView
{
public:
	explicit TrackingView(YRect frame)
	    : YView(frame, "tracking", Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW)
	{
	}

	void MouseDown(YPoint where) override
	{
		downs++;
		if (!track)
			return;
		SetMouseEventMask(Y_POINTER_EVENTS);
		tracking = true;
		YPoint point;
		uint32 held = 0;
		bigtime_t deadline = system_time() + kWaitTimeout;
		do {
			GetMouse(&point, &held);
			// The pointer's present state still says where the press was.
			if (point != where)
				samples.push_back({point, held});
			if (held != 0)
				snooze(1000);
		} while (held != 0 && system_time() < deadline);
		tracking = false;
	}
	void MouseUp(YPoint) override { ups++; }
	void MouseMoved(YPoint, uint32 transit, const YMessage*) override
	{
		transits.push_back(transit);
	}
	void MessageReceived(YMessage* message) override
	{
		if (message->what != 'tGMS') {
			YView::MessageReceived(message);
			return;
		}
		for (bool checkQueue : {false, true, true}) {
			YPoint point;
			uint32 held = 0;
			GetMouse(&point, &held, checkQueue);
			samples.push_back({point, held});
		}
	}

	bool track = false;
	std::atomic<bool> tracking{false};
	std::vector<std::pair<YPoint, uint32>> samples;
	std::vector<uint32> transits;
	int32 downs = 0, ups = 0;
};

class WindowTest : public testing::Test
{
protected:
	void SetUp() override
	{
		window = new YWindow(YRect(100, 100, 299, 249), "window test", Y_TITLED_WINDOW, 0);
		outer = new RecordingView(YRect(10, 10, 189, 139), "outer");
		inner = new RecordingView(YRect(20, 30, 69, 59), "inner");
		outer->AddChild(inner);
		window->AddChild(outer);
		window->Show();
		ASSERT_TRUE(Settle(window));
	}

	void TearDown() override { EXPECT_TRUE(Close(window)); }

	YWindow* window = nullptr;
	RecordingView* outer = nullptr;
	RecordingView* inner = nullptr;
};

} // namespace

TEST_F(WindowTest, ClicksReachTheViewUnderThePointerInItsCoordinates)
{
	Click(inner, YPoint(5, 6), Y_SECONDARY_MOUSE_BUTTON, 0, 2);
	Click(outer, YPoint(100, 100));
	ASSERT_TRUE(Settle(window));
	window->Lock();
	ASSERT_EQ(inner->downs.size(), 1u);
	EXPECT_EQ(inner->downs[0], YPoint(5, 6));
	EXPECT_EQ(inner->ups[0], YPoint(5, 6));
	EXPECT_EQ(inner->buttons, int32(Y_SECONDARY_MOUSE_BUTTON));
	EXPECT_EQ(inner->clicks, 2);
	ASSERT_EQ(outer->downs.size(), 1u);
	EXPECT_EQ(outer->downs[0], YPoint(100, 100));

	// A scrolled parent carries its children along.
	outer->ScrollTo(0, 20);
	EXPECT_EQ(inner->ConvertToScreen(YPoint(0, 0)), YPoint(100 + 10 + 20, 100 + 10 + 30 - 20));
	window->Unlock();
	Click(inner, YPoint(1, 1));
	ASSERT_TRUE(Settle(window));
	window->Lock();
	ASSERT_EQ(inner->downs.size(), 2u);
	EXPECT_EQ(inner->downs[1], YPoint(1, 1));
	window->Unlock();
}

TEST_F(WindowTest, MovesTellEntryAndExitAndAGrabFollowsOutside)
{
	MouseMove(outer, YPoint(5, 5));
	MouseMove(inner, YPoint(2, 2));
	MouseMove(inner, YPoint(3, 2));
	MouseMove(outer, YPoint(150, 5));
	ASSERT_TRUE(Settle(window));
	window->Lock();
	EXPECT_EQ(outer->transits,
	          (std::vector<uint32>{Y_ENTERED_VIEW, Y_EXITED_VIEW, Y_ENTERED_VIEW}));
	EXPECT_EQ(inner->transits, (std::vector<uint32>{Y_ENTERED_VIEW, Y_INSIDE_VIEW, Y_EXITED_VIEW}));
	inner->transits.clear();
	inner->grab = true;
	window->Unlock();

	// Once pressed, the inner view follows the pointer out and sees the release.
	MouseDown(inner, YPoint(4, 4));
	MouseMove(outer, YPoint(150, 100), Y_PRIMARY_MOUSE_BUTTON);
	MouseMove(outer, YPoint(160, 100), Y_PRIMARY_MOUSE_BUTTON);
	MouseUp(outer, YPoint(160, 100));
	ASSERT_TRUE(Settle(window));
	window->Lock();
	EXPECT_EQ(inner->transits, (std::vector<uint32>{Y_EXITED_VIEW, Y_OUTSIDE_VIEW}));
	ASSERT_EQ(inner->ups.size(), 1u);
	EXPECT_EQ(inner->ups[0], YPoint(160 - 20, 100 - 30));
	EXPECT_TRUE(outer->ups.empty());
	window->Unlock();
}

TEST_F(WindowTest, KeysGoToTheFocusAfterShortcuts)
{
	window->Lock();
	inner->SetFlags(inner->Flags() | Y_NAVIGABLE);
	outer->SetFlags(outer->Flags() | Y_NAVIGABLE);
	inner->MakeFocus(true);
	window->AddShortcut('w', Y_COMMAND_KEY, new YMessage('SHRT'), inner);
	window->AddShortcut(Y_ESCAPE, 0, new YMessage('SHRT'), inner);
	EXPECT_TRUE(window->HasShortcut('W', Y_COMMAND_KEY));
	// Printable keys always take Command: 'x' with no modifiers is Command-x.
	window->AddShortcut('x', 0, new YMessage('SHRT'), inner);
	EXPECT_TRUE(window->HasShortcut('x', Y_COMMAND_KEY));
	window->Unlock();

	TypeKey(window, "a");
	TypeKey(window, "w", Y_COMMAND_KEY);
	TypeKey(window, "w", Y_COMMAND_KEY | Y_SHIFT_KEY);
	TypeKey(window, "\x1b");
	TypeKey(window, "x");
	TypeKey(window, "\t");
	TypeKey(window, "b");
	ASSERT_TRUE(Settle(window));
	// The shortcuts' messages, which the window posted while it handled the keys.
	ASSERT_TRUE(Settle(window));
	window->Lock();
	EXPECT_EQ(inner->shortcuts, 2);
	EXPECT_EQ(inner->keys, (std::vector<std::string>{"a", "w", "x", "\t"}));
	// Tab moved the focus on to the next navigable view (wrapping to outer).
	EXPECT_TRUE(outer->IsFocus());
	EXPECT_EQ(outer->keys, (std::vector<std::string>{"b"}));
	window->RemoveShortcut('w', Y_COMMAND_KEY);
	EXPECT_FALSE(window->HasShortcut('w', Y_COMMAND_KEY));
	window->Unlock();
}

TEST_F(WindowTest, ChildrenFollowTheirResizingModes)
{
	struct Row
	{
		uint32 mode;
		YRect expected; // after the parent grows by 40 x 20
	};
	const Row rows[] = {
	    {Y_FOLLOW_LEFT | Y_FOLLOW_TOP, YRect(10, 10, 29, 29)},
	    {Y_FOLLOW_RIGHT | Y_FOLLOW_TOP, YRect(50, 10, 69, 29)},
	    {Y_FOLLOW_LEFT_RIGHT | Y_FOLLOW_TOP, YRect(10, 10, 69, 29)},
	    {Y_FOLLOW_LEFT | Y_FOLLOW_BOTTOM, YRect(10, 30, 29, 49)},
	    {Y_FOLLOW_ALL_SIDES, YRect(10, 10, 69, 49)},
	    {Y_FOLLOW_H_CENTER | Y_FOLLOW_V_CENTER, YRect(30, 20, 49, 39)},
	    {Y_FOLLOW_LEFT | Y_FOLLOW_TOP_BOTTOM, YRect(10, 10, 29, 49)},
	    // The values the program uses.
	    {0x1214, YRect(10, 10, 69, 29)},
	    {0x1232, YRect(10, 10, 29, 49)},
	    {0x204, YRect(10, 10, 69, 29)},
	};
	window->Lock();
	std::vector<RecordingView*> children;
	YView* parent = new YView(YRect(0, 0, 99, 99), "parent", Y_FOLLOW_NONE, 0);
	window->AddChild(parent);
	for (const Row& row : rows) {
		children.push_back(
		    new RecordingView(YRect(10, 10, 29, 29), "child", row.mode, Y_FRAME_EVENTS));
		parent->AddChild(children.back());
	}
	parent->ResizeBy(40, 20);
	for (size_t i = 0; i < children.size(); i++) {
		EXPECT_EQ(children[i]->Frame(), rows[i].expected) << "mode 0x" << std::hex << rows[i].mode;
		YRect f = rows[i].expected;
		if (f.Width() != 19 || f.Height() != 19) {
			EXPECT_EQ(children[i]->resized, YPoint(f.Width(), f.Height()));
		}
	}
	window->Unlock();

	// The window's own resize reaches the views the same way.
	window->Lock();
	outer->SetResizingMode(Y_FOLLOW_ALL_SIDES);
	outer->SetFlags(outer->Flags() | Y_FRAME_EVENTS);
	window->ResizeBy(30, -10);
	EXPECT_EQ(window->Bounds(), YRect(0, 0, 229, 139));
	EXPECT_EQ(outer->Frame(), YRect(10, 10, 219, 129));
	EXPECT_EQ(outer->resized, YPoint(209, 119));
	window->Unlock();
}

TEST_F(WindowTest, TreeHooksComeInOrder)
{
	window->Lock();
	std::vector<std::string> log;
	RecordingView* a = new RecordingView(YRect(0, 0, 9, 9), "a");
	RecordingView* b = new RecordingView(YRect(0, 0, 4, 4), "b");
	RecordingView* c = new RecordingView(YRect(5, 5, 8, 8), "c");
	a->log = b->log = c->log = &log;
	a->AddChild(b);
	b->AddChild(c);
	window->AddChild(a);
	EXPECT_EQ(log,
	          (std::vector<std::string>{"attached a", "attached b", "attached c", "all attached c",
	                                    "all attached b", "all attached a"}));
	EXPECT_EQ(window->FindView("c"), c);
	EXPECT_EQ(a->Parent(), nullptr);
	EXPECT_EQ(c->Parent(), b);
	EXPECT_EQ(c->Window(), window);
	log.clear();
	EXPECT_TRUE(a->RemoveChild(b));
	EXPECT_EQ(log, (std::vector<std::string>{"detached b", "detached c"}));
	EXPECT_EQ(c->Window(), nullptr);
	EXPECT_EQ(window->FindView("c"), nullptr);
	a->log = b->log = c->log = &a->ownLog;
	delete b;
	window->Unlock();
}

TEST_F(WindowTest, UpdatesDrawOnlyWhatWasInvalidated)
{
	window->Lock();
	outer->draws.clear();
	inner->draws.clear();
	outer->Invalidate(YRect(100, 100, 109, 104));
	window->Unlock();
	ASSERT_TRUE(Settle(window));
	window->Lock();
	ASSERT_EQ(outer->draws.size(), 1u);
	EXPECT_EQ(outer->draws[0], YRect(100, 100, 109, 104));
	EXPECT_TRUE(inner->draws.empty());
	window->Unlock();
}

TEST_F(WindowTest, ThePictureReachesTheScreen)
{
	window->Lock();
	outer->SetViewColor(make_color(255, 0, 0));
	inner->SetViewColor(make_color(0, 0, 255));
	outer->Invalidate();
	window->Unlock();
	// The window's content starts at (100, 100); outer at +10, inner at +30, +40.
	EXPECT_TRUE(ScreenShows(100 + 15, 100 + 15, 0xff0000));
	EXPECT_TRUE(ScreenShows(100 + 10 + 25, 100 + 10 + 35, 0x0000ff));

	window->Lock();
	window->Hide();
	window->Unlock();
	EXPECT_TRUE(WaitFor([] { return ScreenPixel(115, 115) != 0xff0000; }));
}

TEST_F(WindowTest, PulsesReachViewsThatNeedThem)
{
	class PulsingView : public YView
	{
	public:
		PulsingView() : YView(YRect(0, 0, 5, 5), "pulse", Y_FOLLOW_NONE, Y_PULSE_NEEDED) {}
		void Pulse() override { pulses++; }
		std::atomic<int> pulses{0};
	};
	window->Lock();
	PulsingView* view = new PulsingView;
	window->AddChild(view);
	window->SetPulseRate(10000);
	window->Unlock();
	EXPECT_TRUE(WaitFor([&] { return view->pulses >= 3; }));
}

// The window marks its default button, Enter presses it, and a default button
// that leaves the window leaves nothing behind.
TEST_F(WindowTest, TheDefaultButtonIsMarkedTakesEnterAndGoesWithItsView)
{
	YButton* first = new YButton(YRect(10, 100, 79, 124), "first", "First", new YMessage('SHRT'));
	YButton* second =
	    new YButton(YRect(90, 100, 159, 124), "second", "Second", new YMessage('SHRT'));
	YButton loose(YRect(0, 0, 69, 24), "loose", "Loose", new YMessage('SHRT'));
	window->Lock();
	outer->AddChild(first);
	outer->AddChild(second);
	first->SetTarget(inner);
	second->SetTarget(outer);
	window->SetDefaultButton(first);
	EXPECT_TRUE(first->IsDefault());
	EXPECT_EQ(window->DefaultButton(), first);
	// A button of no window (or another's) cannot be this window's default.
	window->SetDefaultButton(&loose);
	EXPECT_EQ(window->DefaultButton(), first);
	EXPECT_FALSE(loose.IsDefault());
	window->Unlock();

	auto pressed = [&](int32 byFirst, int32 bySecond) {
		TypeKey(window, "\n");
		// The key, then the message the button sent.
		EXPECT_TRUE(Settle(window));
		EXPECT_TRUE(Settle(window));
		window->Lock();
		EXPECT_EQ(inner->shortcuts, byFirst);
		EXPECT_EQ(outer->shortcuts, bySecond);
		window->Unlock();
	};
	pressed(1, 0);

	// Switching moves the mark, whichever side asks.
	window->Lock();
	window->SetDefaultButton(second);
	EXPECT_FALSE(first->IsDefault());
	EXPECT_TRUE(second->IsDefault());
	window->Unlock();
	pressed(1, 1);
	window->Lock();
	first->MakeDefault(true);
	EXPECT_TRUE(first->IsDefault());
	EXPECT_FALSE(second->IsDefault());
	EXPECT_EQ(window->DefaultButton(), first);
	first->MakeDefault(false);
	EXPECT_EQ(window->DefaultButton(), nullptr);
	EXPECT_FALSE(first->IsDefault());
	window->SetDefaultButton(second);

	// The default button removed and deleted: Enter finds no button.
	outer->RemoveChild(second);
	EXPECT_EQ(window->DefaultButton(), nullptr);
	delete second;
	window->Unlock();
	pressed(1, 1);
}

namespace {

// Records the window's own hooks; read with the window locked.
class HookWindow : public YWindow
{
public:
	HookWindow(YRect frame) : YWindow(frame, "hooks", Y_TITLED_WINDOW, 0, Y_CURRENT_WORKSPACE) {}
	void FrameMoved(YPoint where) override { moves.push_back(where); }
	void FrameResized(float width, float height) override
	{
		sizes.push_back(YPoint(width, height));
	}
	void WindowActivated(bool active) override { activations.push_back(active); }
	void WorkspaceActivated(int32 workspace, bool active) override
	{
		workspaces.push_back(active ? workspace : -1 - workspace);
	}
	std::vector<YPoint> moves, sizes;
	std::vector<bool> activations;
	std::vector<int32> workspaces;
};

} // namespace

TEST(WindowPlace, MovesResizesAndLimitsTellTheHooksOnce)
{
	HookWindow* window = new HookWindow(YRect(400, 300, 499, 379));
	window->SetSizeLimits(50, 300, 40, 200);
	window->Show();
	window->Lock();
	window->MoveTo(420, 310);
	window->ResizeTo(1000, 10);
	EXPECT_EQ(window->Frame(), YRect(420, 310, 720, 350));
	window->Unlock();
	ASSERT_TRUE(Settle(window));
	window->Lock();
	EXPECT_EQ(window->moves, std::vector<YPoint>{YPoint(420, 310)});
	EXPECT_EQ(window->sizes, std::vector<YPoint>{YPoint(300, 40)});
	// The host says where the user put the window: the frame follows.
	YMessage moved(Y_WINDOW_MOVED);
	moved.AddPoint("where", YPoint(10, 20));
	window->PostMessage(&moved);
	window->Unlock();
	ASSERT_TRUE(Settle(window));
	window->Lock();
	EXPECT_EQ(window->Frame().LeftTop(), YPoint(10, 20));
	EXPECT_EQ(window->moves.back(), YPoint(10, 20));
	window->Unlock();
	EXPECT_TRUE(Close(window));
}

TEST(WindowPlace, ActivationAndMinimizingReachTheHostAndBack)
{
	HookWindow* window = new HookWindow(YRect(420, 320, 499, 379));
	window->Show();
	window->Lock();
	window->Activate();
	window->Unlock();
	EXPECT_TRUE(WaitFor([&] {
		window->Lock();
		bool active = window->IsActive();
		window->Unlock();
		return active;
	}));
	window->Lock();
	EXPECT_EQ(window->activations, std::vector<bool>{true});
	window->Minimize(true);
	EXPECT_TRUE(window->IsMinimized());
	window->Minimize(false);
	EXPECT_FALSE(window->IsMinimized());
	window->Unlock();
	// All the windows of a team at once, this process's here.
	EXPECT_EQ(do_minimize_team(YRect(), getpid(), true), Y_OK);
	EXPECT_TRUE(WaitFor([&] {
		window->Lock();
		bool minimized = window->IsMinimized();
		window->Unlock();
		return minimized;
	}));
	EXPECT_EQ(do_minimize_team(YRect(), 1, true), Y_BAD_TEAM_ID);
	EXPECT_TRUE(Close(window));
}

TEST(WindowPlace, AWindowShowsOnlyOnItsWorkspaces)
{
	ASSERT_EQ(current_workspace(), 0);
	HookWindow* window = new HookWindow(YRect(500, 100, 579, 159));
	ASSERT_EQ(window->Workspaces(), 1u);
	YView* view = new YView(window->Bounds(), "colour", Y_FOLLOW_ALL_SIDES, 0);
	view->SetViewColor(make_color(0, 200, 0));
	window->AddChild(view);
	window->Show();
	ASSERT_TRUE(ScreenShows(520, 120, 0x00c800));

	activate_workspace(1);
	EXPECT_TRUE(WaitFor([] { return ScreenPixel(520, 120) != 0x00c800; }));
	activate_workspace(0);
	EXPECT_TRUE(ScreenShows(520, 120, 0x00c800));
	ASSERT_TRUE(Settle(window));
	window->Lock();
	EXPECT_EQ(window->workspaces, (std::vector<int32>{-1, 0}));
	// On every workspace it stays through a switch.
	window->SetWorkspaces(Y_ALL_WORKSPACES);
	window->Unlock();
	activate_workspace(2);
	ASSERT_TRUE(Settle(window));
	EXPECT_TRUE(ScreenShows(520, 120, 0x00c800));
	activate_workspace(0);
	EXPECT_TRUE(Close(window));
}

// The real path: Qt's events on the native window become the messages that
// reach the views.
TEST_F(WindowTest, TheDisplaysOwnInputReachesTheViews)
{
	window->Lock();
	inner->MakeFocus(true);
	window->AddShortcut('w', Y_COMMAND_KEY, new YMessage('SHRT'), inner);
	window->Unlock();
	QWindow* native = nullptr;
	ASSERT_TRUE(WaitFor([&] {
		OnDisplay([&] {
			for (QWindow* w : QGuiApplication::topLevelWindows()) {
				if (w->title() == QLatin1String("window test") && w->isVisible())
					native = w;
			}
		});
		return native != nullptr;
	}));
	// inner's (3, 4) is the window's (10 + 20 + 3, 10 + 30 + 4).
	OnDisplay([&] {
		QPointF local(33, 44), global(133, 144);
		QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
		                  Qt::NoModifier);
		QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
		                    Qt::NoModifier);
		QCoreApplication::sendEvent(native, &press);
		QCoreApplication::sendEvent(native, &release);
		QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
		QCoreApplication::sendEvent(native, &shift);
		QKeyEvent letter(QEvent::KeyPress, Qt::Key_Q, Qt::ShiftModifier, "Q");
		QCoreApplication::sendEvent(native, &letter);
		QKeyEvent control(QEvent::KeyPress, Qt::Key_W, Qt::ControlModifier, "\x17");
		QCoreApplication::sendEvent(native, &control);
	});
	EXPECT_EQ(modifiers(), uint32(Y_COMMAND_KEY));
	ASSERT_TRUE(WaitFor([&] {
		window->Lock();
		bool done = inner->shortcuts == 1;
		window->Unlock();
		return done;
	}));
	window->Lock();
	ASSERT_EQ(inner->downs.size(), 1u);
	EXPECT_EQ(inner->downs[0], YPoint(3, 4));
	EXPECT_EQ(inner->clicks, 1);
	EXPECT_EQ(inner->ups.size(), 1u);
	EXPECT_EQ(inner->keys, std::vector<std::string>{"Q"});
	window->Unlock();
	EXPECT_EQ(get_input_state().screen_where, YPoint(133, 144));
	EXPECT_LT(idle_time(), 5000000);
}

// The reports the window's queue holds answer a tracking loop one by one, the
// release included; the window then does not handle them again, and knows the
// buttons are up.
TEST_F(WindowTest, ATrackingLoopTakesEveryWaitingMoveAndTheRelease)
{
	TrackingView* tracker = new TrackingView(YRect(100, 60, 169, 119));
	tracker->track = true;
	window->Lock();
	outer->AddChild(tracker);
	window->Unlock();
	const YPoint steps[] = {YPoint(10, 12), YPoint(20, 25), YPoint(30, 40)};
	YPoint inWindow[3], onScreen[3];
	for (int i = 0; i < 3; i++)
		WhereOf(tracker, steps[i], &inWindow[i], &onScreen[i]);

	MouseDown(tracker, YPoint(5, 5));
	ASSERT_TRUE(WaitFor([&] { return tracker->tracking.load(); }));
	// Posted while the loop runs, without touching the pointer's present state,
	// which says the button is still held.
	for (int i = 0; i < 3; i++) {
		YMessage* message = make_mouse_message(i < 2 ? Y_MOUSE_MOVED : Y_MOUSE_UP, inWindow[i],
		                                       onScreen[i], i < 2 ? Y_PRIMARY_MOUSE_BUTTON : 0, 0);
		window->PostMessage(message);
		delete message;
	}
	ASSERT_TRUE(WaitFor([&] { return !tracker->tracking.load(); }));
	set_mouse_state(onScreen[2], 0);
	// Outside the view, with no button held: a grab left over would still
	// report the second move to it.
	MouseMove(outer, YPoint(5, 5));
	MouseMove(outer, YPoint(6, 5));
	ASSERT_TRUE(Settle(window));
	window->Lock();
	std::vector<std::pair<YPoint, uint32>> expected = {
	    {steps[0], Y_PRIMARY_MOUSE_BUTTON}, {steps[1], Y_PRIMARY_MOUSE_BUTTON}, {steps[2], 0}};
	EXPECT_EQ(tracker->samples, expected);
	EXPECT_EQ(tracker->downs, 1);
	EXPECT_EQ(tracker->ups, 0);
	EXPECT_EQ(tracker->transits, std::vector<uint32>{Y_EXITED_VIEW});
	window->Unlock();
}

// Only a read that checks the queue takes from it, and never past a press: the
// release after a press is that press's.
TEST_F(WindowTest, ReadingTheMouseTakesNoReleaseThatFollowsAPress)
{
	TrackingView* tracker = new TrackingView(YRect(100, 60, 169, 119));
	window->Lock();
	outer->AddChild(tracker);
	window->Unlock();

	// All waiting before the view gets to 'tGMS'.
	window->Lock();
	window->PostMessage('tGMS', tracker);
	MouseMove(tracker, YPoint(8, 9));
	Click(tracker, YPoint(20, 30));
	window->Unlock();
	ASSERT_TRUE(Settle(window));
	window->Lock();
	// The present state: the click, released.
	std::vector<std::pair<YPoint, uint32>> expected = {
	    {YPoint(20, 30), 0}, {YPoint(8, 9), 0}, {YPoint(20, 30), 0}};
	EXPECT_EQ(tracker->samples, expected);
	EXPECT_TRUE(tracker->transits.empty());
	EXPECT_EQ(tracker->downs, 1);
	EXPECT_EQ(tracker->ups, 1);
	window->Unlock();
}

// A window that avoids the focus (a submenu's) is shown without taking the
// activation from the window that opened it, which keeps the host's focus.
TEST(WindowPlace, AWindowThatAvoidsTheFocusLeavesTheActiveWindowActive)
{
	HookWindow* opener = new HookWindow(YRect(420, 320, 499, 379));
	opener->Show();
	opener->Lock();
	opener->Activate();
	opener->Unlock();
	auto isActive = [](YWindow* window) {
		window->Lock();
		bool active = window->IsActive();
		window->Unlock();
		return active;
	};
	ASSERT_TRUE(WaitFor([&] { return isActive(opener); }));

	HookWindow* menu = new HookWindow(YRect(430, 390, 489, 429));
	menu->SetLook(Y_NO_BORDER_WINDOW_LOOK);
	menu->SetFeel(Y_FLOATING_ALL_WINDOW_FEEL);
	menu->SetFlags(Y_AVOID_FOCUS | Y_NOT_MOVABLE | Y_NOT_RESIZABLE);
	menu->SetTitle("avoids the focus");
	menu->Show();
	ASSERT_TRUE(ScreenShows(440, 400, 0xd8d8d8));
	// What the display made of the showing has reached both windows.
	ASSERT_TRUE(OnDisplay([] {}));
	ASSERT_TRUE(Settle(menu));
	ASSERT_TRUE(Settle(opener));
	EXPECT_FALSE(isActive(menu));
	EXPECT_TRUE(isActive(opener));
	menu->Lock();
	EXPECT_TRUE(menu->activations.empty());
	menu->Unlock();
	EXPECT_TRUE(WaitFor([] {
		QString focus;
		OnDisplay([&] {
			if (QWindow* window = QGuiApplication::focusWindow())
				focus = window->title();
		});
		return focus == QLatin1String("hooks");
	}));
	opener->Lock();
	EXPECT_EQ(opener->activations, std::vector<bool>{true});
	opener->Unlock();
	EXPECT_TRUE(Close(menu));
	EXPECT_TRUE(Close(opener));
}
