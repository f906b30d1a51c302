// OverrideAlert: the alert that asks before a folder the system depends on is
// changed. Each of its buttons may need a set of modifier keys, all held, to
// be enabled ("Do it" needs Shift for the operating system's own folders);
// the buttons follow the keys for as long as the alert is open. The alert
// stands over the window of the thread that opens it.
#pragma once

#include "interface/Alert.h"

namespace YPrivate {

class OverrideAlert : public YAlert
{
public:
	// A null label means no such button; a mask of 0, a button always
	// enabled. The buttons start from the modifier keys held now.
	OverrideAlert(const char* title, const char* text, const char* button0Label,
	              uint32 button0Modifiers, const char* button1Label, uint32 button1Modifiers,
	              const char* button2Label, uint32 button2Modifiers,
	              button_width width = Y_WIDTH_AS_USUAL, alert_type type = Y_INFO_ALERT);
	OverrideAlert(const char* title, const char* text, const char* button0Label,
	              uint32 button0Modifiers, const char* button1Label, uint32 button1Modifiers,
	              const char* button2Label, uint32 button2Modifiers, button_width width,
	              button_spacing spacing, alert_type type);

	// Enables each button exactly when every key of its mask is among the
	// modifiers; nothing when they are the ones last seen, unless forced.
	void UpdateButtons(uint32 modifiers, bool force = false);

	// Key messages tell the buttons which modifiers are held.
	void DispatchMessage(YMessage* message, YHandler* handler) override;

	// The left top of an alert of that size: centred across the window of the
	// looper that runs the calling thread (else the screen), a quarter of the
	// way down it, raised by a third of the alert's height.
	static YPoint OverPosition(float width, float height);

private:
	void _Init(uint32 button0Modifiers, uint32 button1Modifiers, uint32 button2Modifiers);

	uint32 fModifiers;
	uint32 fButtonModifiers[3];
};

} // namespace YPrivate
