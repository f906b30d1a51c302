// OverrideAlert: buttons enabled by the modifier keys held, and the alert's
// place over its caller's window.
#include "fileops/OverrideAlert.h"

#include <cmath>

#include "app/AppDefs.h"
#include "app/Looper.h"
#include "app/Message.h"
#include "interface/Button.h"
#include "interface/InterfaceDefs.h"
#include "interface/Screen.h"
#include "kernel/OS.h"

namespace YPrivate {

OverrideAlert::OverrideAlert(const char* title, const char* text, const char* button0Label,
                             uint32 button0Modifiers, const char* button1Label,
                             uint32 button1Modifiers, const char* button2Label,
                             uint32 button2Modifiers, button_width width, alert_type type)
    : YAlert(title, text, button0Label, button1Label, button2Label, width, type)
{
	_Init(button0Modifiers, button1Modifiers, button2Modifiers);
}

OverrideAlert::OverrideAlert(const char* title, const char* text, const char* button0Label,
                             uint32 button0Modifiers, const char* button1Label,
                             uint32 button1Modifiers, const char* button2Label,
                             uint32 button2Modifiers, button_width width, button_spacing spacing,
                             alert_type type)
    : YAlert(title, text, button0Label, button1Label, button2Label, width, spacing, type)
{
	_Init(button0Modifiers, button1Modifiers, button2Modifiers);
}

// Needs the finished YAlert, since it looks up the buttons and reads the frame; the constructors
// therefore call it from their bodies.
void OverrideAlert::_Init(uint32 button0Modifiers, uint32 button1Modifiers, uint32 button2Modifiers)
{
	fModifiers = 0;
	fButtonModifiers[0] = button0Modifiers;
	fButtonModifiers[1] = button1Modifiers;
	fButtonModifiers[2] = button2Modifiers;
	// Forced, because with no key held the modifiers equal the 0 just stored, and an unforced call
	// would return before disabling the buttons that need a key.
	UpdateButtons(modifiers(), true);
	YRect frame = Frame();
	MoveTo(OverPosition(frame.Width(), frame.Height()));
}

void OverrideAlert::UpdateButtons(uint32 modifiers, bool force)
{
	if (modifiers == fModifiers && !force)
		return;
	fModifiers = modifiers;
	for (int32 i = 0; i < 3; i++) {
		// With a mask of 0x3 and 0x1 held, the result 0x1 differs from the mask and the button is
		// disabled; further keys held do no harm.
		if (YButton* button = ButtonAt(i))
			button->SetEnabled((fButtonModifiers[i] & modifiers) == fButtonModifiers[i]);
	}
}

void OverrideAlert::DispatchMessage(YMessage* message, YHandler* handler)
{
	switch (message->what) {
	case Y_KEY_DOWN:
	case Y_KEY_UP:
	case Y_UNMAPPED_KEY_DOWN:
	case Y_UNMAPPED_KEY_UP: {
		int32 held = 0;
		if (message->FindInt32("modifiers", &held) == Y_OK)
			UpdateButtons(uint32(held), false);
		break;
	}
	default:
		break;
	}
	// Passed on after the update, so that the key handling in YAlert meets buttons that already
	// match the message's modifiers.
	YAlert::DispatchMessage(message, handler);
}

YPoint OverrideAlert::OverPosition(float width, float height)
{
	YRect frame;
	// The cast gives null both for a thread without a looper and for a looper that is no window.
	YWindow* window = dynamic_cast<YWindow*>(YLooper::LooperForThread(find_thread(nullptr)));
	if (window != nullptr)
		frame = window->Frame();
	else
		frame = YScreen().Frame();
	// A window from 100 to 500 both ways and an alert of 300 by 90 give x = 300 - 150 = 150 and y
	// = 200 - 30 = 170.
	return YPoint((frame.left + frame.right) / 2 - std::ceil(width / 2),
	              (3 * frame.top + frame.bottom) / 4 - std::ceil(height / 3));
}

} // namespace YPrivate
