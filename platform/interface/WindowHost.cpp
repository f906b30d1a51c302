// A window's back buffer and native window, and the native window's reports
// turned into the window's input messages.
#include "interface/WindowHost.h"

#include <cstring>

#include "app/AppDefs.h"
#include "app/Message.h"
#include "interface/InputMessages.h"
#include "interface/InputState.h"
#include "interface/View.h"
#include "interface/Window.h"
#include "kernel/OS.h"

namespace interface_private {
namespace {

// How long the display thread waits for room in a window's queue before it
// drops a report; moves are dropped at once, a later one follows soon.
const bigtime_t kInputTimeout = 250000;

// Window moves, activation and the pointer leaving are not counted, so they do not refresh the
// last input time.
bool IsInput(display::InputEvent::Kind kind)
{
	using display::InputEvent;
	return kind == InputEvent::kMouseDown || kind == InputEvent::kMouseUp ||
	       kind == InputEvent::kMouseMoved || kind == InputEvent::kWheel ||
	       kind == InputEvent::kKeyDown || kind == InputEvent::kKeyUp;
}

// A modifier key's own press or release, which the host may not count yet.
uint32 HostBitOfKey(display::HostKey key)
{
	switch (key) {
	case display::HostKey::kShift:
		return display::kHostShift;
	case display::HostKey::kControl:
		return display::kHostControl;
	case display::HostKey::kAlt:
		return display::kHostAlt;
	case display::HostKey::kMeta:
		return display::kHostMeta;
	// Zero leaves the modifiers as they are, whether the caller sets or clears the bit.
	default:
		return 0;
	}
}

} // namespace

// Both messengers lead to the same window. fWindow names the window as handler, while fPreferred
// names none, so key messages go to the preferred handler that WindowHost::SetFocus sets.
WindowClient::WindowClient(YWindow* window) : fWindow(window, window), fPreferred(nullptr, window)
{
}

// Keeps the last eight requests and drops the oldest beyond that. The lock is needed because the
// window asks on its own thread while IsEcho runs on the display thread.
void WindowClient::Expect(const YRect& frame)
{
	std::lock_guard<std::mutex> hold(fLock);
	fRequested.push_back(frame);
	if (fRequested.size() > 8)
		fRequested.pop_front();
}

// A move is compared by its corner alone and a resize by its size alone, since the host reports
// the two separately. With A, B and C requested, a report of B matches and removes nothing, while
// a report of C leaves only C.
bool WindowClient::IsEcho(const YRect& reported, bool moved)
{
	std::lock_guard<std::mutex> hold(fLock);
	for (size_t i = 0; i < fRequested.size(); i++) {
		const YRect& requested = fRequested[i];
		bool same = moved ? requested.LeftTop() == reported.LeftTop()
		                  : requested.Width() == reported.Width() &&
		                        requested.Height() == reported.Height();
		if (!same)
			continue;
		// Once the last request came back, the earlier ones cannot any more.
		if (i + 1 == fRequested.size())
			fRequested.erase(fRequested.begin(), fRequested.end() - 1);
		// The matched request stays listed, so one frame can answer both a move report and a
		// resize report.
		return true;
	}
	return false;
}

// Takes over the message and deletes it whether or not it was delivered, so callers must not touch
// it afterwards. A failed send goes unreported.
void WindowClient::Send(YMessage* message, bool toWindow, bigtime_t timeout)
{
	(toWindow ? fWindow : fPreferred)
	    .SendMessage(message, static_cast<YHandler*>(nullptr), timeout);
	delete message;
}

void WindowClient::HandleNativeInput(const display::InputEvent& event)
{
	using display::InputEvent;
	if (IsInput(event.kind))
		set_last_input_time(event.when);

	switch (event.kind) {
	case InputEvent::kMouseDown:
	case InputEvent::kMouseUp:
	case InputEvent::kMouseMoved: {
		uint32 modifiers = PlatformModifiers(event.modifiers, fMenuKeyDown);
		YPoint screen(event.screenX, event.screenY);
		// Recorded before the message is sent; the kMouseExited case reads this state back.
		set_mouse_state(screen, event.buttons);
		set_modifiers_state(modifiers);
		uint32 what = event.kind == InputEvent::kMouseDown ? Y_MOUSE_DOWN
		              : event.kind == InputEvent::kMouseUp ? Y_MOUSE_UP
		                                                   : Y_MOUSE_MOVED;
		// Only presses go through CountClick; releases and moves carry a click count of 0.
		int32 clicks = what == Y_MOUSE_DOWN ? CountClick(screen, event.buttons, event.when) : 0;
		Send(make_mouse_message(what, YPoint(event.x, event.y), screen, event.buttons, modifiers,
		                        clicks, event.when),
		     true, what == Y_MOUSE_MOVED ? 0 : kInputTimeout);
		break;
	}
	case InputEvent::kMouseExited: {
		// Position, buttons and modifiers come from the recorded input state, not from the report.
		// The message waits for room, unlike a plain move, because no later move need follow to
		// make up for it.
		input_state state = get_input_state();
		YMessage* message = make_mouse_message(Y_MOUSE_MOVED, YPoint(-1, -1), state.screen_where,
		                                       state.buttons, state.modifiers, 0, event.when);
		message->AddBool("oz:exited", true);
		Send(message, true, kInputTimeout);
		break;
	}
	case InputEvent::kWheel: {
		uint32 modifiers = PlatformModifiers(event.modifiers, fMenuKeyDown);
		Send(make_wheel_message(YPoint(event.x, event.y), event.wheelX, event.wheelY, modifiers,
		                        event.when),
		     true, kInputTimeout);
		break;
	}
	case InputEvent::kKeyDown:
	case InputEvent::kKeyUp: {
		display::InputEvent adjusted = event;
		// A press of Shift reported without its bit gets kHostShift added, and its release gets it
		// removed, so the modifiers describe the state after the key event.
		uint32 bit = HostBitOfKey(event.key);
		if (event.kind == InputEvent::kKeyDown)
			adjusted.modifiers |= bit;
		else
			adjusted.modifiers &= ~bit;
		// Must come before PlatformModifiers, which reads the fMenuKeyDown that this call may
		// change.
		YMessage* message = MessageForKey(adjusted, &fMenuKeyDown);
		uint32 modifiers = PlatformModifiers(adjusted.modifiers, fMenuKeyDown);
		set_modifiers_state(modifiers);
		// fModifiers holds what the last key event left; mouse reports do not change it. The
		// change is sent ahead of the key's own message, and the old value is stored in it before
		// being overwritten.
		if (modifiers != fModifiers) {
			YMessage* changed = new YMessage(Y_MODIFIERS_CHANGED);
			changed->AddInt64("when", event.when);
			changed->AddInt32("modifiers", int32(modifiers));
			changed->AddInt32("oz:old_modifiers", int32(fModifiers));
			fModifiers = modifiers;
			Send(changed, false, kInputTimeout);
		}
		// Some keys may yield no message; then at most the modifier change is sent.
		if (message != nullptr)
			Send(message, false, kInputTimeout);
		break;
	}
	case InputEvent::kActivated: {
		YMessage* message = new YMessage(Y_WINDOW_ACTIVATED);
		message->AddBool("active", event.active);
		Send(message, true, kInputTimeout);
		break;
	}
	case InputEvent::kMoved:
	case InputEvent::kResized: {
		// Frames include their last pixel: left 10 and width 100 give right 109, so the "width"
		// sent below is 99.
		YRect frame(event.left, event.top, event.left + event.width - 1,
		            event.top + event.height - 1);
		bool moved = event.kind == InputEvent::kMoved;
		if (IsEcho(frame, moved))
			break;
		YMessage* message = new YMessage(moved ? Y_WINDOW_MOVED : Y_WINDOW_RESIZED);
		if (moved) {
			message->AddPoint("where", frame.LeftTop());
		} else {
			message->AddFloat("width", frame.Width());
			message->AddFloat("height", frame.Height());
		}
		Send(message, true, kInputTimeout);
		break;
	}
	case InputEvent::kMinimized: {
		YMessage* message = new YMessage(Y_MINIMIZE);
		message->AddBool("minimize", event.minimized);
		Send(message, true, kInputTimeout);
		break;
	}
	case InputEvent::kCloseRequested:
		Send(new YMessage(Y_QUIT_REQUESTED), true, kInputTimeout);
		break;
	case InputEvent::kScreenChanged:
		break;
	}
}

// The buffer must exist before the views attach, and the frame is expected before the native
// window is made, so that its first reports count as echoes. A frame from 0 to 99 gives 100
// pixels. Resize also reaches Invalidate, which already posts to the window.
WindowHost::WindowHost(YWindow* window, YRect frame, const std::string& title,
                       const display::WindowStyle& style)
    : ViewHost(frame.OffsetToCopy(0, 0)), fWindow(window),
      fClient(std::make_unique<WindowClient>(window))
{
	Resize(frame.IntegerWidth() + 1, frame.IntegerHeight() + 1);
	AttachTop();
	fClient->Expect(frame);
	fNative = std::make_unique<display::NativeWindow>(
	    fClient.get(),
	    display::IntRect{int32(frame.left), int32(frame.top), int32(frame.right),
	                     int32(frame.bottom)},
	    title, style);
}

// The tree is destroyed here rather than in the base class so that virtual calls still reach this
// class, and while fNative still exists. The native window goes before fClient, to which it was
// given a plain pointer.
WindowHost::~WindowHost()
{
	fNative->Detach();
	DestroyTree();
	fNative.reset();
}

// The surface borrows fPixels and is valid only until the next Resize that changes the size.
Surface WindowHost::DrawingSurface()
{
	Surface surface;
	surface.bits = reinterpret_cast<uint8*>(fPixels.data());
	surface.width = fWidth;
	surface.height = fHeight;
	surface.bytesPerRow = fWidth * 4;
	surface.space = Y_RGB32;
	return surface;
}

YPoint WindowHost::ScreenOffset() const
{
	return fWindow->Frame().LeftTop();
}

// Adds the part inside the buffer to what waits to be drawn. One update message serves many calls:
// fUpdateQueued stays set until UpdateHandled clears it.
void WindowHost::Invalidate(const YRegion& region)
{
	YRegion bounds(clipping_rect{0, 0, fWidth - 1, fHeight - 1});
	YRegion area(region);
	area.IntersectWith(&bounds);
	if (area.CountRects() == 0)
		return;
	fInvalid.Include(&area);
	if (!fUpdateQueued) {
		fUpdateQueued = true;
		// A full queue of its own thread refuses; the end of the current
		// message draws then.
		if (fWindow->PostMessage(kUpdateMessage) != Y_OK)
			fUpdateQueued = false;
	}
}

void WindowHost::Touched(const YRegion& region)
{
	fDirty.Include(&region);
}

// Moves waiting areas along with pixels that were copied. With source and clip rows 0 to 99, dy -5
// and rows 10 to 19 waiting, rows 0 to 94 are cleared and rows 5 to 14 then wait.
void WindowHost::ShiftInvalid(const YRegion& source, int32 dx, int32 dy, const YRegion& clip)
{
	if (fInvalid.CountRects() == 0)
		return;
	YRegion moved(fInvalid);
	moved.IntersectWith(&source);
	moved.OffsetBy(dx, dy);
	moved.IntersectWith(&clip);
	YRegion covered(source);
	covered.OffsetBy(dx, dy);
	covered.IntersectWith(&clip);
	// Excluding must come first, or it would remove the shifted areas just added.
	fInvalid.Exclude(&covered);
	fInvalid.Include(&moved);
}

void WindowHost::ViewRemoved(YView* view)
{
	ViewHost::ViewRemoved(view);
	fWindow->_ViewRemoved(view);
}

void WindowHost::SetFocus(YView* view)
{
	ViewHost::SetFocus(view);
	// Keys and untargeted messages go to the focus view first.
	fWindow->SetPreferredHandler(view);
}

void WindowHost::Resize(int32 width, int32 height)
{
	// At least one pixel each way, so the buffer is never empty.
	width = std::max<int32>(width, 1);
	height = std::max<int32>(height, 1);
	if (width == fWidth && height == fHeight)
		return;
	std::vector<uint32> pixels(size_t(width) * height, 0xffd8d8d8);
	// Copied row by row because the row lengths differ: from 100x50 to 120x40, 40 rows of 100
	// pixels are kept. On the first call the old height is 0 and nothing is copied.
	for (int32 y = 0; y < std::min(height, fHeight); y++)
		memcpy(&pixels[size_t(y) * width], &fPixels[size_t(y) * fWidth],
		       size_t(std::min(width, fWidth)) * 4);
	fPixels.swap(pixels);
	fWidth = width;
	fHeight = height;
	YRegion all(clipping_rect{0, 0, width - 1, height - 1});
	fInvalid.IntersectWith(&all);
	fDirty = all;
	ResizeTop(float(width - 1), float(height - 1));
	// Needs the new fWidth and fHeight, to which it clips.
	Invalidate(all);
}

bool WindowHost::Update()
{
	if (fInvalid.CountRects() == 0)
		return false;
	YRegion region(fInvalid);
	// Emptied before drawing, so that what views invalidate while drawing waits for the next
	// Update.
	fInvalid.MakeEmpty();
	DrawTree(region);
	return true;
}

// While updates are disabled, fDirty is kept and goes on growing, so the first call after that
// shows everything at once.
void WindowHost::Present()
{
	if (fDirty.CountRects() == 0 || fWindow->fUpdatesDisabled > 0)
		return;
	std::vector<display::IntRect> rects;
	rects.reserve(size_t(fDirty.CountRects()));
	for (int32 i = 0; i < fDirty.CountRects(); i++) {
		clipping_rect r = fDirty.RectAtInt(i);
		rects.push_back(display::IntRect{r.left, r.top, r.right, r.bottom});
	}
	display::PixelBuffer buffer{reinterpret_cast<const uint8*>(fPixels.data()), fWidth, fHeight,
	                            fWidth * 4};
	fNative->Present(buffer, rects.data(), int32(rects.size()));
	fDirty.MakeEmpty();
}

} // namespace interface_private
