// Qt's keys, buttons and modifiers turned into the display's own values.
#include "display/HostInput.h"

namespace display {

// Translates Qt's mouse buttons, modifiers and key events into the values an InputEvent carries.
// It keeps no state, so each event is judged by itself. For keys, TranslateKey first classifies
// the key through KeyFor and takes the modifier bits from HostModifiers; its later steps read
// those results back to derive the plain text and guess the lock keys, so the order matters.
uint32 HostButtons(Qt::MouseButtons buttons)
{
	// The bits add up: left and middle together give 5. Other buttons are dropped.
	uint32 result = 0;
	if (buttons & Qt::LeftButton)
		result |= 1;
	if (buttons & Qt::RightButton)
		result |= 2;
	if (buttons & Qt::MiddleButton)
		result |= 4;
	return result;
}

uint32 HostModifiers(Qt::KeyboardModifiers modifiers)
{
	uint32 result = 0;
	if (modifiers & Qt::ShiftModifier)
		result |= kHostShift;
	if (modifiers & Qt::ControlModifier)
		result |= kHostControl;
	if (modifiers & Qt::AltModifier)
		result |= kHostAlt;
	if (modifiers & Qt::MetaModifier)
		result |= kHostMeta;
	if (modifiers & Qt::KeypadModifier)
		result |= kHostKeypad;
	return result;
}

namespace {

// Keys that are not listed here fall through to kCharacter, which lets TranslateKey look for plain
// text.
HostKey KeyFor(int qtKey)
{
	switch (qtKey) {
	case Qt::Key_Escape:
		return HostKey::kEscape;
	case Qt::Key_Tab:
		return HostKey::kTab;
	case Qt::Key_Backtab:
		return HostKey::kBacktab;
	case Qt::Key_Backspace:
		return HostKey::kBackspace;
	case Qt::Key_Return:
	case Qt::Key_Enter:
		return HostKey::kEnter;
	case Qt::Key_Insert:
		return HostKey::kInsert;
	case Qt::Key_Delete:
		return HostKey::kDelete;
	case Qt::Key_Home:
		return HostKey::kHome;
	case Qt::Key_End:
		return HostKey::kEnd;
	case Qt::Key_PageUp:
		return HostKey::kPageUp;
	case Qt::Key_PageDown:
		return HostKey::kPageDown;
	case Qt::Key_Left:
		return HostKey::kLeft;
	case Qt::Key_Right:
		return HostKey::kRight;
	case Qt::Key_Up:
		return HostKey::kUp;
	case Qt::Key_Down:
		return HostKey::kDown;
	case Qt::Key_Print:
		return HostKey::kPrint;
	case Qt::Key_ScrollLock:
		return HostKey::kScrollLock;
	case Qt::Key_Pause:
		return HostKey::kPause;
	case Qt::Key_Shift:
		return HostKey::kShift;
	case Qt::Key_Control:
		return HostKey::kControl;
	case Qt::Key_Alt:
	case Qt::Key_AltGr:
		return HostKey::kAlt;
	case Qt::Key_Meta:
	case Qt::Key_Super_L:
	case Qt::Key_Super_R:
		return HostKey::kMeta;
	case Qt::Key_CapsLock:
		return HostKey::kCapsLock;
	case Qt::Key_NumLock:
		return HostKey::kNumLock;
	case Qt::Key_Menu:
		return HostKey::kMenu;
	default:
		break;
	}
	// Relies on kF1 to kF12 standing in the same unbroken order as Qt's codes: F3 is kF1 + 2. Keep
	// new values out of that run.
	if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12)
		return HostKey(int32(HostKey::kF1) + (qtKey - Qt::Key_F1));
	// These have no value of their own; kUnknown keeps them from being treated as characters.
	if (qtKey >= Qt::Key_F13 && qtKey <= Qt::Key_F35)
		return HostKey::kUnknown;
	return HostKey::kCharacter;
}

} // namespace

void TranslateKey(const QKeyEvent* event, InputEvent* input)
{
	int qtKey = event->key();
	input->key = KeyFor(qtKey);
	input->scanCode = int32(event->nativeScanCode());
	input->repeat = event->isAutoRepeat();
	input->modifiers = HostModifiers(event->modifiers());
	input->text = event->text().toStdString();

	// What the key types with no modifier. Qt names a letter key by its
	// capital; other printable keys by what they type.
	if (input->key == HostKey::kCharacter) {
		// Works from the key code, not the text, because Control+A types the control character 1
		// while the plain text must be "a". Printable ASCII codes equal their characters. Other
		// keys, such as accented letters, fall back to the typed text; the uint8 cast keeps UTF-8
		// lead bytes from comparing as negative, and control characters leave the plain text
		// empty.
		if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
			input->plainText = std::string(1, char('a' + (qtKey - Qt::Key_A)));
		else if (qtKey >= 0x20 && qtKey < 0x7f)
			input->plainText = std::string(1, char(qtKey));
		else if (!input->text.empty() && uint8(input->text[0]) >= 0x20)
			input->plainText = input->text;
	}

	// Qt tells nothing of the lock keys; a capital typed without Shift shows
	// Caps Lock, a keypad digit Num Lock.
	if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z && input->text.size() == 1) {
		bool capital = input->text[0] >= 'A' && input->text[0] <= 'Z';
		bool shifted = (input->modifiers & kHostShift) != 0;
		// Shift and Caps Lock cancel out, so a mismatch reveals the lock: "A" without Shift or "a"
		// with it sets the bit, "A" with Shift does not.
		if (capital != shifted)
			input->modifiers |= kHostCapsLock;
	}
	// The digits above the letters share these key codes, so the keypad bit must be set too.
	if ((input->modifiers & kHostKeypad) != 0 && qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
		input->modifiers |= kHostNumLock;
}

} // namespace display
