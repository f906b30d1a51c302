// The shared interface pieces on the offscreen display: menu items that pass
// the pop-up's place, titled separators, keyboard shortcuts, draggable type
// icons, the off-screen surface and the string view drawn through it,
// separator lines, text views that refuse keys, and string truncation. What
// they draw is read back from the screen.
#include <gtest/gtest.h>

#include "TemporaryHome.h"
#include "app/Clipboard.h"
#include "app/Message.h"
#include "display/Display.h"
#include "interface/Bitmap.h"
#include "interface/MenuBar.h"
#include "interface/MenuTestSupport.h"
#include "interface/Region.h"
#include "interface/Screen.h"
#include "interface/TextView.h"
#include "interface/WindowTestSupport.h"
#include "services/DraggableIcon.h"
#include "services/FlickerFreeStringView.h"
#include "services/InterfaceUtils.h"
#include "services/OffscreenBitmap.h"
#include "services/PositionPassingMenuItem.h"
#include "services/SeparatorLine.h"
#include "services/ShortcutFilter.h"
#include "services/TitledSeparatorItem.h"
#include "shell/ContainerWindow.h"
#include "storage/Mime.h"
#include "storage/MimeType.h"
#include "support/String.h"
#include "support/TypeConstants.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace YPrivate;
using namespace layer_test;
using namespace menu_test;

namespace {

// Packs a colour as 0xRRGGBB and drops its alpha, the form Shot::At returns, so the two compare
// directly: (255, 128, 0) becomes 0xFF8000.
uint32 Rgb(rgb_color color)
{
	return uint32(color.red) << 16 | uint32(color.green) << 8 | color.blue;
}

// The screen as it shows now, pixels 0xRRGGBB.
class Shot
{
public:
	// Overwrites pixels and size together, so one Shot can be taken again and again; a false
	// result means there is no picture to go by.
	bool Take() { return display::GrabScreen(&fPixels, &fWidth, &fHeight); }
	uint32 At(int32 x, int32 y) const
	{
		// A point off the screen gives a value no real pixel can have, since those are masked to
		// 24 bits. It therefore matches no colour, and CountOther counts it as different from the
		// background.
		if (x < 0 || y < 0 || x >= fWidth || y >= fHeight)
			return 0xFF000000;
		// Pixels lie row by row; the casts to size_t come before the multiplication so the index
		// is not worked out in 32 bits.
		return fPixels[size_t(y) * size_t(fWidth) + size_t(x)] & 0xFFFFFF;
	}
	// Fractions are cut off, not rounded: (12.9, 3.5) reads pixel (12, 3).
	uint32 At(YPoint point) const { return At(int32(point.x), int32(point.y)); }
	// Pixels of the rectangle (inclusive) that are not `background`.
	int32 CountOther(int32 left, int32 top, int32 right, int32 bottom, uint32 background) const
	{
		// Both edges belong to the rectangle, so columns 10 to 19 are ten columns. A rectangle
		// whose right or bottom lies before its left or top counts 0.
		int32 count = 0;
		for (int32 y = top; y <= bottom; y++) {
			for (int32 x = left; x <= right; x++)
				count += At(x, y) != background ? 1 : 0;
		}
		return count;
	}

private:
	std::vector<uint32> fPixels;
	int32 fWidth = 0;
	int32 fHeight = 0;
};

// Takes shots until the condition holds of one; the last shot stays.
bool WaitForShot(Shot* shot, const std::function<bool(const Shot&)>& condition)
{
	// A failed grab counts as "not yet": the condition is asked only of a picture that was really
	// taken. When the wait gives up the result is false, and the caller's Shot holds the last try
	// for the failure text.
	return WaitFor([&] { return shot->Take() && condition(*shot); });
}

// Quits the window when the test ends, however it ends.
class WindowGuard
{
public:
	explicit WindowGuard(YWindow* window) : fWindow(window) {}
	~WindowGuard()
	{
		// EXPECT rather than ASSERT, because a fatal assertion returns from its function and
		// cannot be used in a destructor. Guards close in reverse order of declaration, so
		// whatever a window's views still use has to be declared before its guard.
		if (fWindow != nullptr) {
			EXPECT_TRUE(Close(fWindow));
		}
	}
	YWindow* operator->() const { return fWindow; }
	YWindow* get() const { return fWindow; }

private:
	YWindow* fWindow;
};

// Builds a window round the content, shows it and tells it that it is active. The activation is
// posted by hand, so a test does not depend on the display handing it out, and each Settle lets
// the window work through what came before. The caller gets the window running and must close it,
// which WindowGuard does.
YWindow* ShownWindow(YRect frame, YView* content)
{
	YWindow* window = new YWindow(frame, "helpers test", Y_TITLED_WINDOW, 0);
	if (content != nullptr)
		window->AddChild(content);
	window->Show();
	EXPECT_TRUE(Settle(window));
	YMessage activated(Y_WINDOW_ACTIVATED);
	activated.AddBool("active", true);
	window->PostMessage(&activated);
	EXPECT_TRUE(Settle(window));
	return window;
}

// A view of one colour, for children that take their parent's.
YView* Panel(YRect frame, rgb_color color)
{
	// View and low colour are set alike, so a child that takes over either one ends up with the
	// same backdrop, and the tests can compare pixels with a single value.
	YView* panel = new YView(frame, "panel", Y_FOLLOW_ALL, Y_WILL_DRAW);
	panel->SetViewColor(color);
	panel->SetLowColor(color);
	return panel;
}

// ---- PositionPassingMenuItem ---------------------------------------------------

class PositionPassingTest : public testing::Test
{
protected:
	void SetUp() override
	{
		target = new RecordingLooper;
		target->Run();
		// Parks the pointer in the corner with no button down, away from where the pop-ups open,
		// so no item is under it by accident.
		set_mouse_state(YPoint(5, 5), 0);
	}
	void TearDown() override { EXPECT_TRUE(QuitAndWait(target)); }

	// Waits for at least `count` messages but returns whatever is there, also after a wait in
	// vain. Callers therefore check the size before they index into the result.
	std::vector<YMessage> WaitReceived(size_t count)
	{
		WaitFor([&] { return target->Received().size() >= count; });
		return target->Received();
	}

	RecordingLooper* target = nullptr;
};

// The frame of the window a menu shows in.
YRect MenuWindowFrame(YMessenger window)
{
	// The frame is read while the window is locked, since it belongs to the window's own thread.
	// If the window is gone the lock fails and the default rectangle comes back. The cast relies
	// on the messenger being that of a menu's window.
	YRect frame;
	YLooper* looper = nullptr;
	if (!window.LockTarget())
		return frame;
	window.Target(&looper);
	frame = static_cast<YWindow*>(looper)->Frame();
	looper->Unlock();
	return frame;
}

// Chooses one item from a submenu and one from the pop-up itself, and expects both messages to
// carry the left top of the pop-up's window, with the usual index, source and time fields beside
// it.
TEST_F(PositionPassingTest, PopUpItemsTellWhereThePopUpShowed)
{
	std::unique_ptr<WatchedPopUp> popUp(new WatchedPopUp("context", false, false));
	auto* item = new PositionPassingMenuItem("New Folder", new YMessage('tNEW'));
	popUp->AddItem(item);
	WatchedMenu* more = new WatchedMenu("More");
	auto* deeper = new PositionPassingMenuItem("Deeper", new YMessage('tDEE'));
	more->AddItem(deeper);
	popUp->AddItem(new PositionPassingMenuItem(more, nullptr));
	popUp->SetTargetForItems(target);
	more->SetTargetForItems(target);

	// An item of a submenu, chosen there, tells where the top pop-up shows.
	bigtime_t before = system_time();
	// The last argument makes Go return at once; the test has to stay in control to move the
	// pointer and click while the menu is open.
	popUp->Go(YPoint(180, 140), true, true, true);
	ASSERT_TRUE(WaitOpen(popUp.get()));
	YRect frame = MenuWindowFrame(popUp->WindowMessenger());
	// Item 1 is "More"; moving over it opens the submenu without a click.
	PostToMenu(popUp.get(), Y_MOUSE_MOVED, ItemCenter(popUp.get(), 1), 0);
	ASSERT_TRUE(WaitOpen(more));
	// The two windows must stand in different places, or the origin checked below could not tell
	// which of them was reported.
	EXPECT_NE(MenuWindowFrame(more->WindowMessenger()).LeftTop(), frame.LeftTop());
	// Choosing here closes the whole chain. The wait for the pop-up to close has to come before it
	// is shown again.
	ClickItem(more, 0);
	ASSERT_TRUE(WaitOpen(popUp.get(), false));

	popUp->Go(YPoint(180, 140), true, true, true);
	ASSERT_TRUE(WaitOpen(popUp.get()));
	// Shown at the same point it gets the same frame, which lets one `frame` serve for both
	// messages.
	EXPECT_EQ(MenuWindowFrame(popUp->WindowMessenger()), frame);
	ClickItem(popUp.get(), 0);
	ASSERT_TRUE(WaitOpen(popUp.get(), false));

	std::vector<YMessage> received = WaitReceived(2);
	ASSERT_EQ(received.size(), 2u);
	struct Expected
	{
		uint32 what;
		YMenuItem* source;
	};
	// In order of choosing: the submenu's item was clicked first.
	const Expected expected[] = {{'tDEE', deeper}, {'tNEW', item}};
	for (size_t i = 0; i < 2; i++) {
		const YMessage& message = received[i];
		EXPECT_EQ(message.what, expected[i].what);
		YPoint origin;
		ASSERT_EQ(message.FindPoint(kInvokeOrigin, &origin), Y_OK);
		EXPECT_EQ(origin, frame.LeftTop());
		// The index counts within the item's own menu: "Deeper" is first in "More" and "New
		// Folder" first in the pop-up, so both give 0. Starting from -1 shows a field that was
		// never filled in.
		int32 index = -1;
		EXPECT_EQ(message.FindInt32("index", &index), Y_OK);
		EXPECT_EQ(index, 0);
		void* source = nullptr;
		EXPECT_EQ(message.FindPointer("source", &source), Y_OK);
		EXPECT_EQ(source, expected[i].source);
		int64 when = 0;
		EXPECT_EQ(message.FindInt64("when", &when), Y_OK);
		// The time must lie between the start of the first show and now, on the same clock.
		EXPECT_GE(when, before);
		EXPECT_LE(when, system_time());
	}
}

// Puts the same bar, menu and item into a plain window and a folder window and invokes the item
// directly. The plain window's message carries the window's left top as origin; the folder
// window's has no origin but still has the index.
TEST_F(PositionPassingTest, OnlyAFolderWindowsMenuBarLeavesOutTheOrigin)
{
	// Handed to the folder window, so it is declared outside the loop: the guard inside the loop
	// closes the window while the list still exists.
	LockingList<YWindow> windows;
	for (bool folder : {false, true}) {
		SCOPED_TRACE(folder ? "folder window" : "plain window");
		YWindow* window = folder
		                      ? new YContainerWindow(&windows, 0)
		                      : new YWindow(YRect(300, 200, 499, 329), "plain", Y_TITLED_WINDOW, 0);
		YMenuBar* bar = new YMenuBar(YRect(0, 0, 199, 19), "bar");
		YMenu* file = new YMenu("File");
		auto* item = new PositionPassingMenuItem("New Folder", new YMessage('tNEW'));
		file->AddItem(item);
		file->SetTargetForItems(target);
		bar->AddItem(file);
		window->AddChild(bar);
		window->Show();
		WindowGuard guard(window);
		ASSERT_TRUE(Settle(window));

		// Position and Invoke share one lock, so the window cannot move between reading its place
		// and the item reporting it.
		ASSERT_TRUE(window->Lock());
		YPoint leftTop = window->Frame().LeftTop();
		EXPECT_EQ(item->Invoke(), Y_OK);
		window->Unlock();
		std::vector<YMessage> received = WaitReceived(1);
		ASSERT_EQ(received.size(), 1u);
		YPoint origin;
		// The comparison gives true when the origin was found, which must be the case exactly when
		// this is not the folder window.
		EXPECT_EQ(received[0].FindPoint(kInvokeOrigin, &origin) == Y_OK, !folder);
		if (!folder) {
			EXPECT_EQ(origin, leftTop);
		}
		int32 index = -1;
		EXPECT_EQ(received[0].FindInt32("index", &index), Y_OK);
		// Without this the second round would find the first round's message and go on before its
		// own arrived.
		target->Forget();
	}
}

// Checks the refusals first and then the one call that sends. The target must end up with that
// single message, which shows that none of the refused calls sent anything.
TEST_F(PositionPassingTest, ItemsOutOfAMenuOrDisabledSendNothing)
{
	PositionPassingMenuItem loose("Loose", new YMessage('tLOO'));
	loose.SetTarget(target);
	// A message and a target are not enough; without a menu round it the item refuses.
	EXPECT_EQ(loose.Invoke(), -1);

	YMenu menu("menu");
	auto* disabled = new PositionPassingMenuItem("Disabled", new YMessage('tDIS'));
	disabled->SetEnabled(false);
	auto* bare = new PositionPassingMenuItem("Bare", nullptr);
	menu.AddItem(disabled);
	menu.AddItem(bare);
	menu.SetTargetForItems(target);
	YMessage given('tGIV');
	// A disabled item refuses its own message and a given one alike.
	EXPECT_EQ(disabled->Invoke(), -1);
	EXPECT_EQ(disabled->Invoke(&given), -1);
	// This item is enabled but has no message and is given none, which yields a different error
	// from the -1 of the refusals above.
	EXPECT_EQ(bare->Invoke(), static_cast<status_t>(0x80000005));

	// A menu that shows nowhere has no place to tell.
	EXPECT_EQ(bare->Invoke(&given), Y_OK);
	// Settling gives a message sent by mistake time to arrive before the count is taken.
	ASSERT_TRUE(target->Settle());
	std::vector<YMessage> received = target->Received();
	ASSERT_EQ(received.size(), 1u);
	EXPECT_EQ(received[0].what, 'tGIV');
	YPoint origin;
	EXPECT_NE(received[0].FindPoint(kInvokeOrigin, &origin), Y_OK);
	int32 index = -1;
	EXPECT_EQ(received[0].FindInt32("index", &index), Y_OK);
	// "Bare" was added after "Disabled", so it is the second item.
	EXPECT_EQ(index, 1);
}

// ---- TitledSeparatorItem ----------------------------------------------------------

TEST(TitledSeparatorItemTest, StaysDisabledAndDrawsItsTitleInTheGap)
{
	// Shows a titled and an untitled separator under two separator styles, works out from the item
	// frames where lines, gap and title belong, and checks single pixels there.
	set_mouse_state(YPoint(5, 5), 0);
	menu_info saved;
	// The menu settings are shared, so they are kept to be put back after the loop. Each case
	// starts from this copy and changes nothing but the separator style.
	ASSERT_EQ(get_menu_info(&saved), Y_OK);
	struct Case
	{
		int32 style;
		float inset;
		int32 rows;
		YPoint where;
	};
	// What each style should give: style 0 has two rows of line, 1 pixel in from the item's sides;
	// style 2 has three rows, 10 pixels in. The second pop-up opens 340 pixels further right than
	// the first.
	const Case cases[] = {{0, 1, 2, YPoint(60, 300)}, {2, 10, 3, YPoint(400, 300)}};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.style);
		menu_info info = saved;
		info.separator = c.style;
		// Set before the pop-up is built, so the menu is laid out and drawn in the style under
		// test.
		ASSERT_EQ(set_menu_info(&info), Y_OK);

		std::unique_ptr<WatchedPopUp> popUp(new WatchedPopUp("titled", false, false));
		// The long label makes the menu wide, which leaves the separators room for a stretch of
		// line on both sides of the title.
		popUp->AddItem(new YMenuItem("An item wide enough for a title", new YMessage('tITM')));
		auto* titled = new TitledSeparatorItem("Section");
		auto* untitled = new TitledSeparatorItem("");
		popUp->AddItem(titled);
		popUp->AddItem(untitled);
		titled->SetEnabled(true);
		// A separator can't be switched on: the call before had no effect.
		EXPECT_FALSE(titled->IsEnabled());

		popUp->Go(c.where, false, true, true);
		ASSERT_TRUE(WaitOpen(popUp.get()));
		// Frames and title width are taken under the menu's lock, and the frames are turned into
		// screen coordinates because the shots are of the whole screen.
		ASSERT_TRUE(popUp->LockLooper());
		YRect frames[2] = {popUp->ConvertToScreen(titled->Frame()),
		                   popUp->ConvertToScreen(untitled->Frame())};
		float titleWidth = popUp->StringWidth("Section");
		popUp->UnlockLooper();

		uint32 background = Rgb(ui_color(Y_MENU_BACKGROUND_COLOR));
		// A tint above 1 darkens, so the line is a shade darker than the menu.
		uint32 line = Rgb(tint_color(ui_color(Y_MENU_BACKGROUND_COLOR), 1.147f));
		struct Geometry
		{
			int32 left, right, top, middle, gapLeft, titleLeft, titleRight;
		};
		Geometry shapes[2];
		for (int32 i = 0; i < 2; i++) {
			YRect frame = frames[i];
			float left = frame.left + c.inset, right = frame.right - c.inset;
			float width = i == 0 ? titleWidth : 0;
			// The gap starts 5 pixels before the centred text. With a frame from 0 to 200, inset 1
			// and a title 40 wide, the line runs from 1 to 199, the gap starts at 1 + (198 - 40) /
			// 2 - 5 = 75 and the title at 80. Without a title the gap starts at 1 + 99 - 5 = 95.
			// The maximum keeps it from starting before the line when a title is too wide.
			float gapLeft = left + std::max(0.0f, (right - left - width) / 2 - 5);
			shapes[i] = Geometry{int32(left),
			                     int32(right),
			                     int32(frame.top),
			                     int32(std::floor((frame.top + frame.bottom) / 2)),
			                     int32(gapLeft),
			                     int32(gapLeft + 5),
			                     int32(std::ceil(gapLeft + 5 + titleWidth))};
		}
		const Geometry& t = shapes[0];
		Shot shot;
		// Waits for the titled separator's line at both ends, 3 pixels in so that the stepped
		// starts of the rows don't matter.
		ASSERT_TRUE(WaitForShot(&shot, [&](const Shot& s) {
			return s.At(t.left + 3, t.middle) == line && s.At(t.right - 3, t.middle) == line;
		}));
		for (int32 i = 0; i < 2; i++) {
			const Geometry& g = shapes[i];
			// Exactly c.rows rows must carry the line: the checks after the loop look at the row
			// below the last and the row above the first.
			for (int32 row = 0; row < c.rows; row++) {
				EXPECT_EQ(shot.At(g.left + 3, g.middle + row), line) << i << " row " << row;
				EXPECT_EQ(shot.At(g.right - 3, g.middle + row), line) << i << " row " << row;
			}
			EXPECT_EQ(shot.At(g.left + 3, g.middle + c.rows), background) << i;
			EXPECT_EQ(shot.At(g.left + 3, g.middle - 1), background) << i;
			// No line in the gap.
			EXPECT_EQ(shot.At(g.gapLeft + 2, g.middle), background) << i;
		}
		if (c.rows == 3) {
			// Each row of three starts a pixel further in.
			EXPECT_EQ(shot.At(t.left + 1, t.middle + 2), background);
			EXPECT_EQ(shot.At(t.left + 2, t.middle + 2), line);
		}
		// The title shows above the lines in its gap; the untitled
		// separator shows nothing there.
		EXPECT_GT(shot.CountOther(t.titleLeft, t.top, t.titleRight, t.middle - 1, background), 10);
		// The titled item's columns are used for the untitled one as well, so that a text drawn
		// there would be counted.
		const Geometry& u = shapes[1];
		EXPECT_EQ(shot.CountOther(t.titleLeft, u.top, t.titleRight, u.middle - 1, background), 0);

		// Escape closes the pop-up without a choice; the next case changes the settings once it is
		// gone.
		TypeToMenu(popUp.get(), "\x1b");
		ASSERT_TRUE(WaitOpen(popUp.get(), false));
	}
	set_menu_info(&saved);
}

// ---- ShortcutFilter -----------------------------------------------------------------

// Keeps the keys that reach it.
class KeyView : public YView
{
public:
	KeyView() : YView(YRect(0, 0, 49, 49), "keys", Y_FOLLOW_NONE, Y_WILL_DRAW) {}
	// Runs in the window's thread while the test reads from its own, hence the lock here and in
	// the methods below. The key is stored by its length and goes no further, as the base class is
	// not called.
	void KeyDown(const char* bytes, int32 numBytes) override
	{
		std::lock_guard<std::mutex> hold(fLock);
		fKeys.emplace_back(bytes, size_t(numBytes));
	}
	std::vector<std::string> Keys()
	{
		std::lock_guard<std::mutex> hold(fLock);
		// Returns a copy made under the lock, so the caller can compare it while further keys come
		// in.
		return fKeys;
	}
	void Forget()
	{
		std::lock_guard<std::mutex> hold(fLock);
		fKeys.clear();
	}

private:
	std::mutex fLock;
	std::vector<std::string> fKeys;
};

// Two filters sit on one focused view. A key that matches must send its code and not reach the
// view; any other must reach the view and send nothing.
TEST(ShortcutFilterTest, FiresForItsKeyWhateverTheLockKeys)
{
	RecordingLooper* target = new RecordingLooper;
	target->Run();
	KeyView* view = new KeyView;
	view->AddFilter(new ShortcutFilter(Y_ENTER, Y_OPTION_KEY, 'tOSL', target));
	view->AddFilter(new ShortcutFilter(Y_ESCAPE, 0, 'tCNC', target));
	WindowGuard window(ShownWindow(YRect(600, 40, 699, 99), view));
	window->Lock();
	// Typed keys go to the focused view, so without this neither filter would see them.
	view->MakeFocus(true);
	window->Unlock();

	struct Case
	{
		const char* bytes;
		uint32 modifiers;
		uint32 fires; // the code sent, 0 when the key passes
	};
	// Caps, Num and Scroll Lock are ignored in the comparison, while Shift, Menu or Command make
	// it another shortcut. The last case has the right modifier and the wrong key.
	const Case cases[] = {
	    {"\n", Y_OPTION_KEY, 'tOSL'},
	    {"\n", Y_OPTION_KEY | Y_CAPS_LOCK, 'tOSL'},
	    {"\n", Y_OPTION_KEY | Y_NUM_LOCK | Y_SCROLL_LOCK, 'tOSL'},
	    {"\n", Y_OPTION_KEY | Y_SHIFT_KEY, 0},
	    {"\n", Y_OPTION_KEY | Y_MENU_KEY, 0},
	    {"\n", 0, 0},
	    {"\x1b", 0, 'tCNC'},
	    {"\x1b", Y_CAPS_LOCK, 'tCNC'},
	    {"\x1b", Y_COMMAND_KEY, 0},
	    {"a", Y_OPTION_KEY, 0},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << int(c.bytes[0]) << " modifiers " << c.modifiers);
		target->Forget();
		view->Forget();
		TypeKey(window.get(), c.bytes, c.modifiers);
		// The order matters: the window has to run the filter and send first, and only then does
		// settling the target cover that message. The other way round the target could be looked
		// at too early.
		ASSERT_TRUE(Settle(window.get()));
		ASSERT_TRUE(target->Settle());
		if (c.fires != 0) {
			EXPECT_EQ(target->Codes(), std::vector<uint32>{c.fires});
			EXPECT_TRUE(view->Keys().empty());
		} else {
			EXPECT_TRUE(target->Codes().empty());
			EXPECT_EQ(view->Keys(), std::vector<std::string>{c.bytes});
		}
	}

	// A key message without all of its fields passes.
	target->Forget();
	view->Forget();
	// Character and modifiers are those of the first case, which fired, so what keeps the filter
	// quiet here is what the message lacks. The view still gets the key.
	YMessage partial(Y_KEY_DOWN);
	partial.AddString("bytes", "\n");
	partial.AddInt8("byte", '\n');
	partial.AddInt32("raw_char", '\n');
	partial.AddInt32("modifiers", Y_OPTION_KEY);
	window->PostMessage(&partial, view);
	ASSERT_TRUE(Settle(window.get()));
	ASSERT_TRUE(target->Settle());
	EXPECT_TRUE(target->Codes().empty());
	EXPECT_EQ(view->Keys(), std::vector<std::string>{"\n"});
	EXPECT_TRUE(QuitAndWait(target));
}

// ---- DraggableIcon --------------------------------------------------------------------

constexpr char kOwnIconType[] = "application/x-orchard-draggable-own";
// A supertype the icon theme has no generic icon for.
constexpr char kIconlessType[] = "x-orchard-none/x-draggable";

// A 32 x 32 icon of one colour index, with a transparent left top pixel.
YIconData SolidIcon(uint8 index)
{
	// One byte per pixel, 32 * 32 = 1024 in all; byte 0 is the left top pixel.
	std::vector<uint8> bits(32 * 32, index);
	bits[0] = Y_TRANSPARENT_8_BIT;
	return YIconData(Y_LARGE_ICON, Y_COLOR_8_BIT_TYPE, bits.data(), bits.size());
}

// Counts the drags it is asked about and adds to their message.
class CountingIcon : public DraggableIcon
{
public:
	using DraggableIcon::DraggableIcon;
	// The old count is removed first because adding to a name that exists appends a value, and
	// FindInt32 would go on returning the first. The message thus carries just the latest number.
	// Returning false calls the drag off.
	bool DragStarted(YMessage* dragMessage) override
	{
		starts++;
		dragMessage->RemoveName("started");
		dragMessage->AddInt32("started", starts);
		return allow;
	}
	// Both are shared between threads: the hook runs in the window's while the test reads `starts`
	// and sets `allow`.
	std::atomic<int32> starts{0};
	std::atomic<bool> allow{true};
};

// Takes drops and answers them.
class DropView : public YView
{
public:
	DropView() : YView(YRect(0, 0, 99, 59), "drop", Y_FOLLOW_NONE, Y_WILL_DRAW) {}
	// Anything that was not dropped goes to the base class. A drop is stored together with its
	// offset before the reply is sent, so whoever has seen the reply can rely on finding the drop
	// here.
	void MessageReceived(YMessage* message) override
	{
		if (!message->WasDropped()) {
			YView::MessageReceived(message);
			return;
		}
		std::lock_guard<std::mutex> hold(lock);
		drops.push_back(*message);
		YPoint offset;
		// Fills in where in the dragged thing the pointer held it, not where it was dropped.
		message->DropPoint(&offset);
		offsets.push_back(offset);
		YMessage reply('tRPL');
		message->SendReply(&reply);
	}
	std::mutex lock;
	std::vector<YMessage> drops;
	std::vector<YPoint> offsets;
};

// Posts a mouse event to the window the press began in, even when the point lies over another one,
// as happens during a drag. The window coordinates may then fall outside the window; they are
// converted under its lock.
void MoveHeld(YWindow* source, YPoint screen, uint32 what, uint32 buttons)
{
	source->Lock();
	YPoint inWindow = source->ConvertFromScreen(screen);
	source->Unlock();
	PostMouse(source, what, inWindow, screen, buttons);
}

class DraggableIconTest : public testing::Test
{
protected:
	// Done once for all tests of the suite. The generic file type gets colour index 40 and the own
	// type 60, so one pixel tells which icon was drawn; kIconlessType is left without any.
	static void SetUpTestSuite()
	{
		YMimeType generic(Y_FILE_MIME_TYPE);
		YIconData genericIcon = SolidIcon(40);
		ASSERT_EQ(generic.SetIcon(&genericIcon, Y_LARGE_ICON), Y_OK);
		YMimeType own(kOwnIconType);
		own.Install();
		YIconData ownIcon = SolidIcon(60);
		ASSERT_EQ(own.SetIcon(&ownIcon, Y_LARGE_ICON), Y_OK);
	}
	void SetUp() override { set_mouse_state(YPoint(5, 5), 0); }
};

TEST_F(DraggableIconTest, ATypeWithoutAnIconShowsTheGenericFileIcon)
{
	// Index 100 differs from both icon colours, so the backdrop can't be mistaken for an icon.
	rgb_color backdrop = system_colors()->color_list[100];
	YView* panel = Panel(YRect(0, 0, 199, 59), backdrop);
	const char* types[] = {kOwnIconType, kIconlessType, Y_FILE_MIME_TYPE};
	YPoint lefts[3];
	for (int32 i = 0; i < 3; i++) {
		// Rectangles include their right and bottom edges: 32 pixels from 10 end at 41. The next
		// icon starts 50 further on, at 60, and ends at 91.
		YRect frame = DraggableIcon::PreferredRect(YPoint(10 + 50 * i, 10), Y_LARGE_ICON);
		EXPECT_EQ(frame, YRect(10 + 50 * i, 10, 41 + 50 * i, 41));
		panel->AddChild(
		    new DraggableIcon(frame, "icon", types[i], Y_LARGE_ICON, nullptr, YMessenger()));
	}
	WindowGuard window(ShownWindow(YRect(20, 440, 219, 499), panel));
	// The icons' left tops on the screen, window corner plus place in the window: (30, 450), (80,
	// 450) and (130, 450).
	for (int32 i = 0; i < 3; i++)
		lefts[i] = YPoint(20 + 10 + 50 * i, 440 + 10);

	uint32 own = Rgb(system_colors()->color_list[60]);
	uint32 generic = Rgb(system_colors()->color_list[40]);
	Shot shot;
	// Samples 5 pixels in, clear of the transparent pixel at the corner.
	ASSERT_TRUE(WaitForShot(&shot, [&](const Shot& s) {
		return s.At(lefts[0] + YPoint(5, 5)) == own && s.At(lefts[1] + YPoint(5, 5)) == generic &&
		       s.At(lefts[2] + YPoint(5, 5)) == generic;
	}));
	// The transparent pixel shows the parent's colour, which the icon takes.
	for (int32 i = 0; i < 3; i++)
		EXPECT_EQ(shot.At(lefts[i]), Rgb(backdrop)) << types[i];
	// Pixel for pixel the generic icon.
	int32 differing = 0;
	for (int32 y = 0; y < 32; y++) {
		for (int32 x = 0; x < 32; x++)
			differing += shot.At(lefts[1] + YPoint(x, y)) != shot.At(lefts[2] + YPoint(x, y));
	}
	EXPECT_EQ(differing, 0);
}

// Presses on the icon in one window, moves to the other and lets go, then follows the message: the
// drop view gets it with the hook's addition, and its reply goes to the messenger the icon was
// given. A second press with the hook refusing must change nothing at the drop view.
TEST_F(DraggableIconTest, APressDragsTheMessageOnceTheHookAgrees)
{
	RecordingLooper* replies = new RecordingLooper;
	replies->Run();
	YMessage drag('tDRG');
	drag.AddString("payload", "query");
	CountingIcon* icon =
	    new CountingIcon(DraggableIcon::PreferredRect(YPoint(0, 0), Y_LARGE_ICON), "icon",
	                     kOwnIconType, Y_LARGE_ICON, &drag, YMessenger(replies));
	// The icon keeps its own copy.
	drag.AddString("late", "not dragged");
	WindowGuard source(ShownWindow(YRect(20, 440, 119, 499), icon));
	DropView* drop = new DropView;
	WindowGuard target(ShownWindow(YRect(300, 440, 399, 499), drop));

	// The point is in the icon's own coordinates and comes back below as the drop's offset.
	MouseDown(icon, YPoint(10, 12));
	MoveHeld(source.get(), YPoint(320, 450), Y_MOUSE_MOVED, Y_PRIMARY_MOUSE_BUTTON);
	MoveHeld(source.get(), YPoint(330, 460), Y_MOUSE_MOVED, Y_PRIMARY_MOUSE_BUTTON);
	// Letting go, with no button left down, is what drops: (330, 460) is point (30, 20) of the
	// window that starts at (300, 440).
	MoveHeld(source.get(), YPoint(330, 460), Y_MOUSE_UP, 0);
	// Waiting for the reply covers the whole round trip. The drop view stores the drop before it
	// answers, so its list can be read from here on.
	ASSERT_TRUE(WaitFor([&] { return replies->Received().size() == 1; }));
	{
		std::lock_guard<std::mutex> hold(drop->lock);
		ASSERT_EQ(drop->drops.size(), 1u);
		const YMessage& dropped = drop->drops[0];
		EXPECT_EQ(dropped.what, 'tDRG');
		const char* payload = nullptr;
		EXPECT_EQ(dropped.FindString("payload", &payload), Y_OK);
		EXPECT_STREQ(payload, "query");
		int32 started = 0;
		EXPECT_EQ(dropped.FindInt32("started", &started), Y_OK);
		EXPECT_EQ(started, 1);
		const char* late = nullptr;
		EXPECT_NE(dropped.FindString("late", &late), Y_OK);
		// The offset is where the icon was pressed, not the place of the drop.
		EXPECT_EQ(drop->offsets[0], YPoint(10, 12));
	}
	EXPECT_EQ(replies->Codes(), std::vector<uint32>{'tRPL'});

	// Refused by the hook: no drag.
	icon->allow = false;
	MouseDown(icon, YPoint(8, 8));
	MoveHeld(source.get(), YPoint(320, 450), Y_MOUSE_MOVED, Y_PRIMARY_MOUSE_BUTTON);
	MoveHeld(source.get(), YPoint(320, 450), Y_MOUSE_UP, 0);
	// Nothing will arrive that could be waited for. Settling both windows twice gives a message
	// passed from one to the other time to show up.
	ASSERT_TRUE(Settle(source.get()) && Settle(target.get()));
	ASSERT_TRUE(Settle(source.get()) && Settle(target.get()));
	// The hook was asked a second time, so the missing drop is due to its answer and not to an
	// unnoticed press.
	EXPECT_EQ(icon->starts, 2);
	std::lock_guard<std::mutex> hold(drop->lock);
	EXPECT_EQ(drop->drops.size(), 1u);
	EXPECT_TRUE(QuitAndWait(replies));
}

// ---- OffscreenBitmap ------------------------------------------------------------------

TEST(OffscreenBitmapTest, KeptForTheSameFrameAndRenewedForAnother)
{
	YRect frame(0, 0, 39, 19);
	OffscreenBitmap offscreen(frame);
	YView* view = offscreen.BeginUsing(frame);
	ASSERT_NE(view, nullptr);
	YBitmap* bitmap = offscreen.Bitmap();
	// BeginUsing hands the bitmap over locked, and it stays so until DoneUsing; the two calls must
	// come in pairs.
	EXPECT_TRUE(bitmap->IsLocked());
	EXPECT_EQ(bitmap->ColorSpace(), Y_CMAP8);
	EXPECT_EQ(bitmap->Bounds(), frame);
	EXPECT_NE(bitmap->Flags() & Y_BITMAP_ACCEPTS_VIEWS, 0u);
	EXPECT_EQ(bitmap->CountChildren(), 1);
	EXPECT_EQ(view, offscreen.View());
	EXPECT_EQ(view->Frame(), frame);
	EXPECT_EQ(view->ResizingMode(), 0u);
	EXPECT_EQ(view->Flags(), 0u);
	YRegion clipping;
	view->GetClippingRegion(&clipping);
	EXPECT_EQ(clipping.Frame(), frame);

	view->SetHighColor(make_color(255, 0, 0));
	view->FillRect(frame);
	// Drawing may still be queued; only after Sync can the bits be read.
	view->Sync();
	// One byte per pixel, a colour index. It must not be 0, because 0 is what a fresh surface
	// holds, and the checks below tell a kept surface from a renewed one by this byte.
	uint8 red = static_cast<const uint8*>(bitmap->Bits())[0];
	EXPECT_NE(red, 0);
	offscreen.DoneUsing();
	EXPECT_FALSE(bitmap->IsLocked());

	// The same frame: the same surface, with what was drawn.
	ASSERT_EQ(offscreen.BeginUsing(frame), view);
	EXPECT_EQ(static_cast<const uint8*>(offscreen.Bitmap()->Bits())[0], red);
	offscreen.DoneUsing();

	// Another frame: a fresh one.
	YRect other(0, 0, 59, 9);
	// `bitmap` and `view` belong to the earlier frame; from here the surface is asked for anew
	// through Bitmap().
	YView* renewed = offscreen.BeginUsing(other);
	ASSERT_NE(renewed, nullptr);
	EXPECT_EQ(offscreen.Bitmap()->Bounds(), other);
	EXPECT_EQ(renewed->Frame(), other);
	EXPECT_EQ(static_cast<const uint8*>(offscreen.Bitmap()->Bits())[0], 0);
	EXPECT_TRUE(offscreen.Bitmap()->IsLocked());
	offscreen.DoneUsing();

	// Nothing to draw on: no view, nothing locked.
	OffscreenBitmap empty;
	EXPECT_EQ(empty.Bitmap(), nullptr);
	EXPECT_EQ(empty.View(), nullptr);
	// The default rectangle has no area. BeginUsing answers with null, which callers have to
	// check, and a DoneUsing after it does no harm.
	EXPECT_EQ(empty.BeginUsing(YRect()), nullptr);
	EXPECT_EQ(empty.Bitmap(), nullptr);
	empty.DoneUsing();
}

// ---- FlickerFreeStringView ----------------------------------------------------------------

// The leftmost and rightmost columns of the rows that differ from the
// background; -1 when none does.
void InkColumns(const Shot& shot, YRect area, uint32 background, int32* left, int32* right)
{
	*left = *right = -1;
	// Goes through the columns from left to right and leaves each at its first inked pixel. The
	// left result is set once, the right one by each inked column: ink in columns 12, 13 and 15
	// gives 12 and 15.
	for (int32 x = int32(area.left); x <= int32(area.right); x++) {
		for (int32 y = int32(area.top); y <= int32(area.bottom); y++) {
			if (shot.At(x, y) == background)
				continue;
			if (*left < 0)
				*left = x;
			*right = x;
			break;
		}
	}
}

// Three views with different alignments must show the panel's colour round their text; a fourth
// must show the bitmap it was given. Alignment is judged by the gaps between the inked columns and
// the view's edges.
TEST(FlickerFreeStringViewTest, DrawsItsTextAlignedOnTheParentsColour)
{
	rgb_color backdrop = system_colors()->color_list[63];
	YView* panel = Panel(YRect(0, 0, 199, 129), backdrop);
	// Declared before the window's guard, so it still exists while the view that uses it does.
	YBitmap background(YRect(0, 0, 199, 129), Y_RGB32);
	{
		// One 32-bit value per pixel, hence bytes divided by 4, each filled with opaque green.
		std::vector<uint32> green(size_t(background.BitsLength() / 4), 0xFF00FF00);
		background.SetBits(green.data(), background.BitsLength(), 0, Y_RGB32);
	}
	struct Case
	{
		alignment align;
		YBitmap* background;
	};
	const Case cases[] = {{Y_ALIGN_LEFT, nullptr},
	                      {Y_ALIGN_RIGHT, nullptr},
	                      {Y_ALIGN_CENTER, nullptr},
	                      {Y_ALIGN_LEFT, &background}};
	std::vector<FlickerFreeStringView*> views;
	for (int32 i = 0; i < 4; i++) {
		// Each view is 22 rows tall and starts 28 below the one before, which leaves 6 rows of
		// plain panel between them. The last ends at row 115, inside the panel.
		YRect frame(10, 10 + 28 * i, 129, 31 + 28 * i);
		auto* view = cases[i].background != nullptr
		                 ? new FlickerFreeStringView(frame, "text", "Wing", cases[i].background)
		                 : new FlickerFreeStringView(frame, "text", "Wing");
		view->SetAlignment(cases[i].align);
		view->SetHighColor(make_color(0, 0, 0));
		panel->AddChild(view);
		views.push_back(view);
	}
	YPoint windowLeftTop(450, 150);
	WindowGuard window(ShownWindow(YRect(450, 150, 649, 279), panel));

	window->Lock();
	for (FlickerFreeStringView* view : views) {
		// A transparent view colour keeps the display from clearing the view before each drawing;
		// the text and its surroundings arrive together from the off-screen bitmap instead.
		EXPECT_EQ(static_cast<YView*>(view)->ViewColor(), Y_TRANSPARENT_32_BIT);
		EXPECT_EQ(static_cast<YView*>(view)->LowColor(), Y_TRANSPARENT_32_BIT);
	}
	window->Unlock();

	uint32 paper = Rgb(backdrop);
	Shot shot;
	// The panel sits at the window's left top, so a view's frame plus the window's corner is its
	// place on the screen.
	auto onScreen = [&](int32 i) { return views[size_t(i)]->Frame().OffsetByCopy(windowLeftTop); };
	// Requires the bare panel colour first and then some ink in each of the three views; without
	// the first test a screen not drawn yet would count as ink.
	ASSERT_TRUE(WaitForShot(&shot, [&](const Shot& s) {
		if (s.At(windowLeftTop + YPoint(5, 5)) != paper)
			return false;
		for (int32 i = 0; i < 3; i++) {
			YRect area = onScreen(i);
			if (s.CountOther(int32(area.left), int32(area.top), int32(area.right),
			                 int32(area.bottom), paper) == 0)
				return false;
		}
		return true;
	}));
	for (int32 i = 0; i < 3; i++) {
		SCOPED_TRACE(i);
		YRect area = onScreen(i);
		// The bitmap fills the view with the parent's colour around the text.
		EXPECT_EQ(shot.At(area.LeftTop()), paper);
		EXPECT_EQ(shot.At(area.RightBottom()), paper);
		int32 left, right;
		InkColumns(shot, area, paper, &left, &right);
		ASSERT_GE(left, 0);
		// Blank columns on either side: with an area from 460 to 579 and ink from 462 to 575 the
		// gaps are 2 and 4.
		int32 leftGap = left - int32(area.left), rightGap = int32(area.right) - right;
		switch (cases[i].align) {
		case Y_ALIGN_LEFT:
			// The ink itself starts 2 pixels in.
			EXPECT_GE(leftGap, 2);
			EXPECT_LE(leftGap, 3);
			break;
		case Y_ALIGN_RIGHT:
			EXPECT_GE(rightGap, 2);
			EXPECT_LE(rightGap, 5);
			break;
		default:
			EXPECT_LE(std::abs(leftGap - rightGap), 3) << leftGap << " " << rightGap;
			break;
		}
		// Above the baseline by the descent and one more row.
		EXPECT_EQ(shot.CountOther(int32(area.left), int32(area.bottom), int32(area.right),
		                          int32(area.bottom), paper),
		          0);
	}
	// Over the background bitmap's part under the view: green, as near as
	// the off-screen colours come.
	YRect area = onScreen(3);
	// The off-screen surface has 8-bit colours, so pure green may come out as a near one: strong
	// green with little red and blue will do. At has already removed the top byte, so shifting by
	// 16 leaves red alone.
	auto green = [](uint32 rgb) {
		return ((rgb >> 8) & 0xFF) > 180 && (rgb >> 16) < 80 && (rgb & 0xFF) < 80;
	};
	// Needs a wait of its own, as the earlier one looked only at the first three views.
	EXPECT_TRUE(WaitForShot(&shot,
	                        [&](const Shot& s) {
		                        return green(s.At(area.LeftTop())) &&
		                               green(s.At(area.RightBottom()));
	                        }))
	    << std::hex << shot.At(area.LeftTop());
	int32 left, right;
	// The exact green is not known beforehand, so the corner pixel, which no text covers, serves
	// as the background.
	InkColumns(shot, area, shot.At(area.LeftTop()), &left, &right);
	EXPECT_GE(left - int32(area.left), 2);
	EXPECT_LE(left - int32(area.left), 3);
}

// ---- SeparatorLine ------------------------------------------------------------------------

TEST(SeparatorLineTest, AnEtchedLineAcrossOrDown)
{
	rgb_color panelColor = ui_color(Y_PANEL_BACKGROUND_COLOR);
	YView* panel = Panel(YRect(0, 0, 119, 79), panelColor);
	SeparatorLine* across = new SeparatorLine(YPoint(10, 20), 50, false, "across");
	SeparatorLine* down = new SeparatorLine(YPoint(90, 10), 40, true, "down");
	// The length is added to the start: from 10 with length 50 the frame ends at 60, and both ends
	// are drawn. Across the line it takes 3 pixels, 20 to 22.
	EXPECT_EQ(across->Frame(), YRect(10, 20, 60, 22));
	EXPECT_EQ(down->Frame(), YRect(90, 10, 92, 50));
	for (SeparatorLine* line : {across, down}) {
		EXPECT_EQ(line->ResizingMode(), 0x1212u);
		EXPECT_NE(line->Flags() & Y_WILL_DRAW, 0u);
		// The colours are right before the line has a parent, so they are not picked up from the
		// panel.
		EXPECT_EQ(line->ViewColor(), panelColor);
		EXPECT_EQ(line->LowColor(), panelColor);
		panel->AddChild(line);
	}
	WindowGuard window(ShownWindow(YRect(450, 300, 569, 379), panel));
	YPoint origin(450, 300);

	uint32 dark = Rgb(tint_color(panelColor, 1.5f));
	uint32 white = 0xFFFFFF;
	uint32 paper = Rgb(panelColor);
	Shot shot;
	// One pixel of each line is enough to know that both have been drawn.
	ASSERT_TRUE(WaitForShot(&shot, [&](const Shot& s) {
		return s.At(origin + YPoint(30, 20)) == dark && s.At(origin + YPoint(90, 30)) == dark;
	}));
	struct Case
	{
		YPoint where;
		uint32 color;
	};
	// Across the line come one dark row, one white and one in the panel's colour, with the panel
	// untouched just before the dark one. The downward line has the same in columns. Both end
	// points are checked as well.
	const Case cases[] = {
	    {YPoint(10, 20), dark},  {YPoint(60, 20), dark},  {YPoint(30, 21), white},
	    {YPoint(30, 22), paper}, {YPoint(30, 19), paper}, {YPoint(90, 10), dark},
	    {YPoint(90, 50), dark},  {YPoint(91, 30), white}, {YPoint(92, 30), paper},
	    {YPoint(89, 30), paper},
	};
	for (const Case& c : cases)
		EXPECT_EQ(shot.At(origin + c.where), c.color) << c.where.x << ", " << c.where.y;
}

// ---- Key filters -----------------------------------------------------------------------------

TEST(KeyFiltersTest, TextViewsRefuseTheirCharacters)
{
	YView* panel = Panel(YRect(0, 0, 179, 99), ui_color(Y_PANEL_BACKGROUND_COLOR));
	YTextView* names = new YTextView(YRect(10, 10, 169, 29), "names", YRect(2, 2, 157, 17),
	                                 Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW | Y_NAVIGABLE);
	YTextView* meta = new YTextView(YRect(10, 40, 169, 59), "meta", YRect(2, 2, 157, 17),
	                                Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW | Y_NAVIGABLE);
	YTextView* plain = new YTextView(YRect(10, 70, 169, 89), "plain", YRect(2, 2, 157, 17),
	                                 Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW | Y_NAVIGABLE);
	// The first view refuses ":" and "/", the second tabs; the third gets no filter and shows what
	// happens without one.
	DisallowFilenameKeys(names);
	DisallowMetaKeys(meta);
	for (YTextView* view : {names, meta, plain}) {
		view->SetWordWrap(false);
		panel->AddChild(view);
	}
	WindowGuard window(ShownWindow(YRect(600, 420, 779, 519), panel));

	// Focuses the view and sends the text one key at a time, then settles so that the text can be
	// read.
	auto type = [&](YTextView* view, const char* text) {
		window->Lock();
		view->MakeFocus(true);
		window->Unlock();
		for (const char* c = text; *c != '\0'; c++) {
			char key[2] = {*c, '\0'};
			TypeKey(window.get(), key);
		}
		EXPECT_TRUE(Settle(window.get()));
	};
	// A clipboard with its own name keeps the test off the one that other programs share.
	YClipboard clipboard("orchard-helpers-test");
	// Commit has to come before the paste, as it publishes what was put into Data(). A failed
	// assertion leaves only this lambda, not the test.
	auto paste = [&](YTextView* view, const std::string& bytes) {
		ASSERT_TRUE(clipboard.Lock());
		clipboard.Clear();
		clipboard.Data()->AddData("text/plain", Y_MIME_TYPE, bytes.data(), ssize_t(bytes.size()));
		ASSERT_EQ(clipboard.Commit(), Y_OK);
		clipboard.Unlock();
		window->Lock();
		view->Paste(&clipboard);
		window->Unlock();
	};
	auto text = [&](YTextView* view) {
		window->Lock();
		// Copied while the window is locked, because Text() points into the view's own buffer.
		std::string result = view->Text();
		window->Unlock();
		return result;
	};

	type(names, "a:b/c");
	EXPECT_EQ(text(names), "abc");
	// Pasted text does not come as key presses, yet the same characters must be dropped from it.
	// The rest lands after "abc".
	paste(names, "/d:e");
	EXPECT_EQ(text(names), "abcde");

	type(meta, "x:y");
	EXPECT_EQ(text(meta), "x:y");
	paste(meta, "\tz\t");
	EXPECT_EQ(text(meta), "x:yz");

	// The counterpart: without a filter the tab survives, so its loss above is the filter's work.
	paste(plain, "p\tq");
	EXPECT_EQ(text(plain), "p\tq");
}

// ---- Strings --------------------------------------------------------------------------------

TEST(TruncStringTest, TextWiderThanTheSpaceIsShortenedByTheFont)
{
	// Never attached to a window; it only lends its font for measuring.
	YView view(YRect(0, 0, 99, 19), "measure", 0, 0);
	YFont font;
	view.GetFont(&font);
	const char* text = "A file name much too long for its column";
	float full = font.StringWidth(text);
	// The text must be wider than the 100 allowed below, or nothing would be cut.
	ASSERT_GT(full, 100);

	// The ellipsis is one character but three bytes in UTF-8, so the byte length is what has to
	// come off below.
	const std::string ellipsis = "\xE2\x80\xA6";
	auto endsWith = [](const std::string& string, const std::string& end) {
		return string.size() >= end.size() &&
		       string.compare(string.size() - end.size(), end.size(), end) == 0;
	};
	EXPECT_STREQ(TruncString(&view, text, full + 1)->String(), text);
	std::string cut = TruncString(&view, text, 100)->String();
	EXPECT_LE(font.StringWidth(cut.c_str()), 100);
	ASSERT_TRUE(endsWith(cut, ellipsis)) << cut;
	// Found at position 0: what remains before the ellipsis is the unchanged beginning of the
	// text.
	EXPECT_EQ(std::string(text).find(cut.substr(0, cut.size() - ellipsis.size())), 0u);

	YString middle;
	float width = -1;
	TruncString(&middle, text, &view, 120, Y_TRUNCATE_MIDDLE, &width);
	EXPECT_LE(width, 120);
	// The width reported is that of the shortened string, not the space allowed. It starts at -1,
	// so a call that left it alone would fail here.
	EXPECT_FLOAT_EQ(width, font.StringWidth(middle.String()));
	std::string shortened = middle.String();
	EXPECT_EQ(shortened[0], 'A');
	EXPECT_TRUE(endsWith(shortened, "column")) << shortened;
	EXPECT_NE(shortened.find(ellipsis), std::string::npos);

	YString fits;
	TruncString(&fits, "short", &view, 1000, Y_TRUNCATE_MIDDLE, &width);
	EXPECT_STREQ(fits.String(), "short");
	EXPECT_FLOAT_EQ(width, font.StringWidth("short"));

	YString byFont;
	TruncString(&font, text, byFont, 80, Y_TRUNCATE_END);
	EXPECT_LE(font.StringWidth(byFont.String()), 80);
	EXPECT_TRUE(endsWith(byFont.String(), ellipsis));
	TruncString(&font, "short", byFont, 1000, Y_TRUNCATE_END);
	EXPECT_STREQ(byFont.String(), "short");

	// Font edges: a space has no ink; a "W" starts and ends near its pen.
	edge_info edges[3];
	// The string has two characters; the third edge asked for is that of its closing zero byte,
	// which still lies within the literal.
	font.GetEdges(" W", 3, edges);
	EXPECT_EQ(edges[0].left, 0);
	EXPECT_EQ(edges[0].right, 0);
	EXPECT_LT(std::abs(edges[1].left), 0.2f);
	EXPECT_LT(std::abs(edges[1].right), 0.2f);
	EXPECT_EQ(edges[2].left, 0);
}

} // namespace
