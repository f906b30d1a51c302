// The messages the display posts to windows for the user's input, built in one
// place so that tests that post input themselves post exactly the same. Each
// builder gives a new message the caller owns.
//
// Mouse messages carry point "where" (window coordinates), point
// "screen_where", int32 "buttons", int32 "modifiers", int64 "when" and, for a
// mouse down, int32 "clicks". Key messages carry string "bytes" (UTF-8), an
// int8 "byte" per byte, int32 "raw_char" (the key's character without
// modifiers), int32 "key" (the physical key), int32 "modifiers", int64 "when".
#pragma once

#include "interface/Point.h"
#include "support/SupportDefs.h"

class YMessage;

namespace display {
struct InputEvent;
}

YMessage* make_mouse_message(uint32 what, YPoint where, YPoint screenWhere, uint32 buttons,
                             uint32 modifiers, int32 clicks = 1, bigtime_t when = 0);
YMessage* make_wheel_message(YPoint where, float deltaX, float deltaY, uint32 modifiers,
                             bigtime_t when = 0);
YMessage* make_key_message(uint32 what, const char* bytes, uint32 modifiers, int32 rawChar,
                           int32 key = 0, bool repeat = false, bigtime_t when = 0);

namespace interface_private {

// The platform's modifier bits for the host's: Ctrl is Command, Alt is Option,
// the logo key is Control.
uint32 PlatformModifiers(uint32 hostModifiers, bool menuKeyDown);

// The click count of a press: one more than the previous press's when it
// came within the click speed, near it, with the same buttons; else 1.
int32 CountClick(YPoint screenWhere, uint32 buttons, bigtime_t when);

// The message for a key the display reported, null for one that types
// nothing. `menuKeyDown` tracks the menu key, which the host does not count
// among its modifiers.
YMessage* MessageForKey(const display::InputEvent& event, bool* menuKeyDown);

} // namespace interface_private
