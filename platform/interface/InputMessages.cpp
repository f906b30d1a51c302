// Input messages, and the host's keys and modifiers in the platform's terms.
#include "interface/InputMessages.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <string>

#include "app/AppDefs.h"
#include "app/Message.h"
#include "display/DisplayTypes.h"
#include "interface/InterfaceDefs.h"
#include "kernel/OS.h"

using display::HostKey;

// Builds the messages for mouse, wheel and key input, and translates the host's key events into
// them. The three builders stamp the time, fill in the fields and return a message the caller
// owns. MessageForKey is the path for a key: it updates the caller's menu key flag, maps the
// modifiers, picks the bytes with ByteForKey or from the event's text, and passes the result to
// make_key_message. CountClick stands apart and keeps the previous press in static variables under
// its own lock, so all callers in the process share one click sequence.
YMessage* make_mouse_message(uint32 what, YPoint where, YPoint screenWhere, uint32 buttons,
                             uint32 modifiers, int32 clicks, bigtime_t when)
{
	YMessage* message = new YMessage(what);
	// A time of 0 means the caller has none, so the message is stamped with the current time.
	message->AddInt64("when", when != 0 ? when : system_time());
	message->AddPoint("where", where);
	message->AddPoint("screen_where", screenWhere);
	message->AddInt32("buttons", int32(buttons));
	message->AddInt32("modifiers", int32(modifiers));
	// Other mouse messages carry no click count, so a reader of "clicks" must cope with the field
	// being absent.
	if (what == Y_MOUSE_DOWN)
		message->AddInt32("clicks", clicks);
	return message;
}

YMessage* make_wheel_message(YPoint where, float deltaX, float deltaY, uint32 modifiers,
                             bigtime_t when)
{
	YMessage* message = new YMessage(Y_MOUSE_WHEEL_CHANGED);
	message->AddInt64("when", when != 0 ? when : system_time());
	message->AddPoint("where", where);
	message->AddFloat("oz:wheel_delta_x", deltaX);
	message->AddFloat("oz:wheel_delta_y", deltaY);
	message->AddInt32("modifiers", int32(modifiers));
	return message;
}

// Builds a press, a release or an unmapped key message. With null or empty bytes the fields
// "bytes", "byte" and "raw_char" are all left out, which is how MessageForKey reports modifier
// keys.
YMessage* make_key_message(uint32 what, const char* bytes, uint32 modifiers, int32 rawChar,
                           int32 key, bool repeat, bigtime_t when)
{
	YMessage* message = new YMessage(what);
	message->AddInt64("when", when != 0 ? when : system_time());
	message->AddInt32("modifiers", int32(modifiers));
	message->AddInt32("key", key);
	if (bytes != nullptr && bytes[0] != '\0') {
		message->AddString("bytes", bytes);
		// Each byte goes in as a signed int8, so the bytes of a non-ASCII UTF-8 character read
		// back as negative numbers. 0xC3, for example, reads back as -61.
		for (const char* b = bytes; *b != '\0'; b++)
			message->AddInt8("byte", int8(*b));
		message->AddInt32("raw_char", rawChar);
	}
	// The field is present only for a repeat; its absence means a first press or a release.
	if (repeat)
		message->AddInt32("oz:key_repeat", 1);
	return message;
}

namespace interface_private {

uint32 PlatformModifiers(uint32 host, bool menuKeyDown)
{
	uint32 result = 0;
	if (host & display::kHostShift)
		result |= Y_SHIFT_KEY;
	if (host & display::kHostControl)
		result |= Y_COMMAND_KEY;
	if (host & display::kHostAlt)
		result |= Y_OPTION_KEY;
	if (host & display::kHostMeta)
		result |= Y_CONTROL_KEY;
	if (host & display::kHostCapsLock)
		result |= Y_CAPS_LOCK;
	if (host & display::kHostNumLock)
		result |= Y_NUM_LOCK;
	// The menu key's state comes from the caller, since the host's modifier bits do not include
	// it.
	if (menuKeyDown)
		result |= Y_MENU_KEY;
	return result;
}

// Compares a press with the one before it and then stores it as the new reference, whether or not
// it matched. The interval therefore runs from the previous press, not from the first: with a
// click speed of 500000, presses at 0, 300000 and 700000 in one place count 1, 2 and 3.
int32 CountClick(YPoint screenWhere, uint32 buttons, bigtime_t when)
{
	static std::mutex lock;
	static bigtime_t lastWhen = 0;
	static YPoint lastWhere;
	static uint32 lastButtons = 0;
	static int32 count = 0;

	bigtime_t speed = 500000;
	// Asked before this function's lock is taken, so the lock inside get_click_speed is never
	// nested in this one.
	get_click_speed(&speed);
	std::lock_guard<std::mutex> hold(lock);
	// The first press ever has nothing to compare with, which the test on count catches. The
	// distance is checked per axis, so a press 4 to the right and 4 down still counts as near.
	bool again = count > 0 && buttons == lastButtons && when - lastWhen <= speed &&
	             std::fabs(screenWhere.x - lastWhere.x) <= 4 &&
	             std::fabs(screenWhere.y - lastWhere.y) <= 4;
	count = again ? count + 1 : 1;
	lastWhen = when;
	lastWhere = screenWhere;
	lastButtons = buttons;
	return count;
}

namespace {

// The byte of a key that types no character; 0 for none.
char ByteForKey(HostKey key)
{
	switch (key) {
	case HostKey::kEscape:
		return Y_ESCAPE;
	case HostKey::kTab:
	case HostKey::kBacktab:
		return Y_TAB;
	case HostKey::kBackspace:
		return Y_BACKSPACE;
	case HostKey::kEnter:
		return Y_ENTER;
	case HostKey::kInsert:
		return Y_INSERT;
	case HostKey::kDelete:
		return Y_DELETE;
	case HostKey::kHome:
		return Y_HOME;
	case HostKey::kEnd:
		return Y_END;
	case HostKey::kPageUp:
		return Y_PAGE_UP;
	case HostKey::kPageDown:
		return Y_PAGE_DOWN;
	case HostKey::kLeft:
		return Y_LEFT_ARROW;
	case HostKey::kRight:
		return Y_RIGHT_ARROW;
	case HostKey::kUp:
		return Y_UP_ARROW;
	case HostKey::kDown:
		return Y_DOWN_ARROW;
	default:
		break;
	}
	// All these keys share one byte; the message's "key" field, filled by KeyCode, tells them
	// apart.
	if ((key >= HostKey::kF1 && key <= HostKey::kF12) || key == HostKey::kPrint ||
	    key == HostKey::kScrollLock || key == HostKey::kPause)
		return Y_FUNCTION_KEY;
	return 0;
}

// The platform's code of the keys it names; the host's code for the others.
int32 KeyCode(const display::InputEvent& event)
{
	HostKey key = event.key;
	if (key == HostKey::kEscape)
		return Y_ESCAPE_KEY;
	// Relies on both the host's and the platform's function key codes being consecutive: kF5 is 4
	// past kF1 and gives Y_F1_KEY + 4.
	if (key >= HostKey::kF1 && key <= HostKey::kF12)
		return Y_F1_KEY + (int32(key) - int32(HostKey::kF1));
	if (key == HostKey::kPrint)
		return Y_PRINT_KEY;
	if (key == HostKey::kScrollLock)
		return Y_SCROLL_KEY;
	if (key == HostKey::kPause)
		return Y_PAUSE_KEY;
	return event.scanCode;
}

// Keys for which MessageForKey sends the unmapped messages. The menu key belongs here although its
// state is tracked separately.
bool IsModifierKey(HostKey key)
{
	return key == HostKey::kShift || key == HostKey::kControl || key == HostKey::kAlt ||
	       key == HostKey::kMeta || key == HostKey::kCapsLock || key == HostKey::kNumLock ||
	       key == HostKey::kMenu;
}

} // namespace

// Handles modifier keys first, then keys with a fixed byte, then character keys. Any other key
// leaves the bytes empty and gives null, so callers must check the result.
YMessage* MessageForKey(const display::InputEvent& event, bool* menuKeyDown)
{
	bool down = event.kind == display::InputEvent::kKeyDown;
	// Must come before the modifiers are computed, so that the menu key's own press already
	// carries Y_MENU_KEY and its release no longer does.
	if (event.key == HostKey::kMenu)
		*menuKeyDown = down;
	uint32 modifiers = PlatformModifiers(event.modifiers, *menuKeyDown);
	if (IsModifierKey(event.key)) {
		// The host reports a modifier key's own press before counting it.
		return make_key_message(down ? Y_UNMAPPED_KEY_DOWN : Y_UNMAPPED_KEY_UP, nullptr, modifiers,
		                        0, KeyCode(event), false, event.when);
	}

	std::string bytes;
	int32 rawChar = 0;
	char special = ByteForKey(event.key);
	if (special != 0) {
		bytes.assign(1, special);
		// The cast to uint8 keeps the value in 0 to 255 where char is signed.
		rawChar = uint8(special);
	} else if (event.key == HostKey::kCharacter) {
		const std::string& plain = event.plainText;
		// A first byte below 0x20 is a control character, such as 0x01 for Ctrl+A.
		bool control = !event.text.empty() && uint8(event.text[0]) < 0x20;
		// With Command (Ctrl) the key types its own character, as a shortcut
		// expects, not the host's control character.
		if ((modifiers & Y_COMMAND_KEY) != 0 || control || event.text.empty()) {
			bytes = plain;
			// The plain text ignores Shift, so it is applied here, for a single ASCII letter only.
			// Ctrl+Shift+A with plain text "a" gives bytes "A", while raw_char stays 97, the code
			// of "a".
			if ((modifiers & Y_SHIFT_KEY) != 0 && bytes.size() == 1 && bytes[0] >= 'a' &&
			    bytes[0] <= 'z')
				bytes[0] = char(bytes[0] - 'a' + 'A');
		} else {
			bytes = event.text;
		}
		// Takes the first byte of the text without modifiers, falling back to the first of the
		// typed bytes, or 0 if there are none.
		rawChar = plain.empty() ? (bytes.empty() ? 0 : uint8(bytes[0])) : uint8(plain[0]);
	}
	if (bytes.empty())
		return nullptr;
	return make_key_message(down ? Y_KEY_DOWN : Y_KEY_UP, bytes.c_str(), modifiers, rawChar,
	                        KeyCode(event), event.repeat, event.when);
}

} // namespace interface_private
