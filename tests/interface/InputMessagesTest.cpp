// The host's keys and clicks in the platform's terms, as the display posts
// them to windows.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/AppDefs.h"
#include "app/Message.h"
#include "display/DisplayTypes.h"
#include "interface/InputMessages.h"
#include "interface/InterfaceDefs.h"

using display::HostKey;
using display::InputEvent;

namespace {

// Builds a key press; for a release the caller changes `kind` afterwards. `text` is what the host
// typed with modifiers applied, `plain` what the key types without them.
InputEvent Key(HostKey key, const char* text, const char* plain, uint32 hostModifiers = 0)
{
	InputEvent event;
	event.kind = InputEvent::kKeyDown;
	event.key = key;
	event.text = text;
	event.plainText = plain;
	event.modifiers = hostModifiers;
	// This fixed code comes back as "key" in most rows; Escape and F5 are expected to report their
	// own key codes instead.
	event.scanCode = 42;
	return event;
}

} // namespace

TEST(InputMessages, KeysBecomeThePlatformsBytesAndModifiers)
{
	struct Row
	{
		InputEvent event;
		uint32 what;
		std::string bytes;
		// One number even for a character of several bytes: the C3 A9 row expects only the first,
		// as 195 and not as a negative value.
		int32 rawChar;
		uint32 modifiers;
		int32 key;
	};
	// With Ctrl held the bytes come from the plain text, not the control code: \x17 with plain "w"
	// gives "w", or "W" when Shift is held too, while raw_char stays 'w'.
	const Row rows[] = {
	    {Key(HostKey::kCharacter, "a", "a"), Y_KEY_DOWN, "a", 'a', 0, 42},
	    // Ctrl is Command, and types the key's own character.
	    {Key(HostKey::kCharacter, "\x17", "w", display::kHostControl), Y_KEY_DOWN, "w", 'w',
	     Y_COMMAND_KEY, 42},
	    {Key(HostKey::kCharacter, "\x17", "w", display::kHostControl | display::kHostShift),
	     Y_KEY_DOWN, "W", 'w', Y_COMMAND_KEY | Y_SHIFT_KEY, 42},
	    {Key(HostKey::kCharacter, "x", "x", display::kHostAlt), Y_KEY_DOWN, "x", 'x', Y_OPTION_KEY,
	     42},
	    {Key(HostKey::kCharacter, "A", "a", display::kHostCapsLock), Y_KEY_DOWN, "A", 'a',
	     Y_CAPS_LOCK, 42},
	    {Key(HostKey::kCharacter, "\xC3\xA9", "\xC3\xA9"), Y_KEY_DOWN, "\xC3\xA9", 0xC3, 0, 42},
	    {Key(HostKey::kLeft, "", ""), Y_KEY_DOWN, "\x1c", Y_LEFT_ARROW, 0, 42},
	    {Key(HostKey::kEnter, "\r", ""), Y_KEY_DOWN, "\n", Y_ENTER, 0, 42},
	    {Key(HostKey::kDelete, "\x7f", ""), Y_KEY_DOWN, "\x7f", Y_DELETE, 0, 42},
	    {Key(HostKey::kPageDown, "", ""), Y_KEY_DOWN, "\x0c", Y_PAGE_DOWN, 0, 42},
	    {Key(HostKey::kEscape, "\x1b", ""), Y_KEY_DOWN, "\x1b", Y_ESCAPE, 0, Y_ESCAPE_KEY},
	    {Key(HostKey::kF5, "", ""), Y_KEY_DOWN, "\x10", Y_FUNCTION_KEY, 0, Y_F5_KEY},
	    {Key(HostKey::kShift, "", "", display::kHostShift), Y_UNMAPPED_KEY_DOWN, "", 0, Y_SHIFT_KEY,
	     42},
	};
	for (const Row& row : rows) {
		// Starts afresh for each row, so no row inherits a held menu key.
		bool menu = false;
		// The returned message belongs to the caller.
		std::unique_ptr<YMessage> message(interface_private::MessageForKey(row.event, &menu));
		ASSERT_NE(message, nullptr) << row.bytes;
		EXPECT_EQ(message->what, row.what) << row.bytes;
		// Stays empty if the message has no such field, which suits the Shift row, where no bytes
		// are expected.
		const char* bytes = "";
		message->FindString("bytes", &bytes);
		EXPECT_EQ(std::string(bytes), row.bytes);
		int32 rawChar = 0, held = 0, key = 0;
		message->FindInt32("raw_char", &rawChar);
		message->FindInt32("modifiers", &held);
		message->FindInt32("key", &key);
		EXPECT_EQ(rawChar, row.rawChar) << row.bytes;
		EXPECT_EQ(uint32(held), row.modifiers) << row.bytes;
		EXPECT_EQ(key, row.key) << row.bytes;
		int8 byte;
		// The same bytes are also stored one by one under "byte", as signed values: C3 A9 reads
		// back as -61 and then -87.
		for (size_t i = 0; i < row.bytes.size(); i++) {
			ASSERT_EQ(message->FindInt8("byte", int32(i), &byte), Y_OK);
			EXPECT_EQ(byte, int8(row.bytes[i]));
		}
		// The entry after the last must be absent, so the count is exact; for the Shift row even
		// index 0 must fail.
		EXPECT_NE(message->FindInt8("byte", int32(row.bytes.size()), &byte), Y_OK);
	}

	// The menu key counts as a modifier from its press to its release.
	bool menu = false;
	// The flag carries the state between calls, so these three must share one variable and run in
	// this order: the press sets it, the typed key reads it, the release clears it.
	std::unique_ptr<YMessage> down(
	    interface_private::MessageForKey(Key(HostKey::kMenu, "", ""), &menu));
	EXPECT_TRUE(menu);
	std::unique_ptr<YMessage> typed(
	    interface_private::MessageForKey(Key(HostKey::kCharacter, "m", "m"), &menu));
	int32 held = 0;
	typed->FindInt32("modifiers", &held);
	// The event for "m" has no host modifiers, so this bit can come only from the flag.
	EXPECT_EQ(uint32(held), uint32(Y_MENU_KEY));
	InputEvent up = Key(HostKey::kMenu, "", "");
	up.kind = InputEvent::kKeyUp;
	std::unique_ptr<YMessage> released(interface_private::MessageForKey(up, &menu));
	EXPECT_FALSE(menu);
	EXPECT_EQ(released->what, Y_UNMAPPED_KEY_UP);
}

TEST(InputMessages, ClicksCountWithinTheClickSpeedAndDistance)
{
	ASSERT_EQ(set_click_speed(300000), Y_OK);
	bigtime_t speed = 0;
	get_click_speed(&speed);
	EXPECT_EQ(speed, 300000);
	using interface_private::CountClick;
	const bigtime_t t = 1000000000;
	// CountClick remembers the click before, so the order of these calls matters. Time is measured
	// from the previous click, not the first: the third comes 400000 after the first but 200000
	// after the second, and still counts 3. The fourth comes 400000 after the third, over the
	// 300000 limit.
	EXPECT_EQ(CountClick(YPoint(10, 10), 1, t), 1);
	// A shift of 2 across and 1 down is still the same spot.
	EXPECT_EQ(CountClick(YPoint(12, 11), 1, t + 200000), 2);
	EXPECT_EQ(CountClick(YPoint(12, 11), 1, t + 400000), 3);
	// Too late, too far, another button: a first click again.
	EXPECT_EQ(CountClick(YPoint(12, 11), 1, t + 800000), 1);
	// Only 100000 later, but 18 away from the previous click.
	EXPECT_EQ(CountClick(YPoint(30, 11), 1, t + 900000), 1);
	// Same spot and soon enough; the button alone starts the count again.
	EXPECT_EQ(CountClick(YPoint(30, 11), 2, t + 1000000), 1);
	// A speed of zero is refused with an error.
	EXPECT_EQ(set_click_speed(0), Y_BAD_VALUE);
}
