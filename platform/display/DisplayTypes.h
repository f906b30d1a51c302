// Plain types shared by the display (the bridge to Qt) and the interface kit:
// pixel rectangles, pixel buffers, window styles and the input events a native
// window reports. Nothing here depends on Qt or on the interface kit's
// constants; the interface kit maps these onto the platform's own values.
#pragma once

#include <string>

#include "support/SupportDefs.h"

namespace display {

// A rectangle of whole pixels, inclusive at both ends, as the platform's
// rectangles are: (0, 0, 9, 9) covers 10 x 10 pixels.
struct IntRect
{
	int32 left = 0;
	int32 top = 0;
	int32 right = -1;
	int32 bottom = -1;

	int32 Width() const { return right - left + 1; }
	int32 Height() const { return bottom - top + 1; }
	bool IsValid() const { return right >= left && bottom >= top; }
	IntRect Intersect(const IntRect& o) const
	{
		IntRect r;
		r.left = left > o.left ? left : o.left;
		r.top = top > o.top ? top : o.top;
		r.right = right < o.right ? right : o.right;
		r.bottom = bottom < o.bottom ? bottom : o.bottom;
		return r;
	}
	bool operator==(const IntRect& o) const = default;
};

// 32-bit pixels as little-endian words 0xAARRGGBB (bytes blue, green, red,
// alpha), rows of bytesPerRow bytes. Borrowed: the owner keeps the bits alive.
struct PixelBuffer
{
	const uint8* bits = nullptr;
	int32 width = 0;
	int32 height = 0;
	int32 bytesPerRow = 0;
};

// How a native window looks and behaves, in the host's terms.
struct WindowStyle
{
	bool titled = true; // a title bar (else no decoration at all)
	bool closable = true;
	bool minimizable = true;
	bool zoomable = true;
	bool resizable = true;
	bool tool = false;         // floats above the windows of its process
	bool stayOnTop = false;    // floats above all windows
	bool stayOnBottom = false; // the desktop: below all windows
	bool modal = false;        // blocks input to the process's other windows
	bool acceptsFocus = true;
	bool transparentForInput = false; // input passes through (drag images)
	bool operator==(const WindowStyle&) const = default;
};

// A pointer image: 32-bit pixels (0xAARRGGBB) and the hot spot; or, with no
// pixels, one of the host's shapes.
struct CursorImage
{
	enum Shape {
		kArrow,
		kIBeam,
		kCrossHair,
		kWait,
		kPointingHand,
		kMove,
		kResizeHorizontal,
		kResizeVertical,
		kNotAllowed,
		kCustom
	};
	Shape shape = kArrow;
	int32 width = 0;
	int32 height = 0;
	int32 hotX = 0;
	int32 hotY = 0;
	std::basic_string<uint32> pixels;
};

// The host's modifier keys as they are pressed, before the platform's meaning
// is given to them.
enum HostModifier : uint32 {
	kHostShift = 0x01,
	kHostControl = 0x02,
	kHostAlt = 0x04,
	kHostMeta = 0x08,
	kHostCapsLock = 0x10,
	kHostNumLock = 0x20,
	kHostKeypad = 0x40,
};

// Keys that produce no text of their own; kCharacter for every other key.
enum class HostKey : int32 {
	kCharacter = 0,
	kEscape,
	kTab,
	kBacktab,
	kBackspace,
	kEnter,
	kInsert,
	kDelete,
	kHome,
	kEnd,
	kPageUp,
	kPageDown,
	kLeft,
	kRight,
	kUp,
	kDown,
	kPrint,
	kScrollLock,
	kPause,
	kF1,
	kF2,
	kF3,
	kF4,
	kF5,
	kF6,
	kF7,
	kF8,
	kF9,
	kF10,
	kF11,
	kF12,
	kShift,
	kControl,
	kAlt,
	kMeta,
	kCapsLock,
	kNumLock,
	kMenu,
	kUnknown
};

// One thing a native window reports. Positions are in pixels, local to the
// window's content area (x, y) and on the screen (screenX, screenY).
struct InputEvent
{
	enum Kind {
		kMouseDown,
		kMouseUp,
		kMouseMoved,
		kMouseExited, // the pointer left the window with no button held
		kWheel,
		kKeyDown,
		kKeyUp,
		kActivated,      // active says whether the window now has the focus
		kMoved,          // left, top: the content area's new position
		kResized,        // width, height: the content area's new size
		kMinimized,      // minimized says which way
		kCloseRequested, // the user asked the window to close
		kScreenChanged,  // left, top, width, height: the screen's new frame
	};
	Kind kind = kMouseMoved;
	bigtime_t when = 0;
	float x = 0, y = 0;
	float screenX = 0, screenY = 0;
	uint32 buttons = 0;   // host buttons held after the event: 1 left, 2 right, 4 middle
	uint32 modifiers = 0; // HostModifier bits held after the event
	HostKey key = HostKey::kCharacter;
	int32 scanCode = 0;    // the host's code of the physical key
	std::string text;      // what the key types, in UTF-8, with its modifiers
	std::string plainText; // what it types without Shift, Control or Alt
	bool repeat = false;
	float wheelX = 0, wheelY = 0; // notches; positive is right and down
	bool active = false;
	bool minimized = false;
	int32 left = 0, top = 0, width = 0, height = 0;
};

} // namespace display
