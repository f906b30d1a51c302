// An alert: a small modal window with an icon for its type, a message and one
// to three buttons (YButtons, which code may reach and disable), the rightmost
// being the default (Enter). Go shows it and answers which button was pressed,
// waiting for it, or later through an invoker. The alert deletes itself when a
// button is pressed; a disabled button cannot be pressed.
//
// Go must not be called on the display thread, which the alert needs.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "interface/Window.h"
#include "kernel/OS.h"

class YButton;
class YInvoker;
struct AlertAnswer;

enum alert_type {
	Y_EMPTY_ALERT = 0,
	Y_INFO_ALERT = 1,
	Y_IDEA_ALERT = 2,
	Y_WARNING_ALERT = 3,
	Y_STOP_ALERT = 4,
};

enum button_spacing {
	Y_EVEN_SPACING = 0,
	// The leftmost button stands apart from the others.
	Y_OFFSET_SPACING = 1,
};

enum button_width {
	// Each as wide as its label needs, at least the usual width.
	Y_WIDTH_AS_USUAL = 0,
	// All as wide as the widest label needs.
	Y_WIDTH_FROM_WIDEST = 1,
	// Each as wide as its label needs.
	Y_WIDTH_FROM_LABEL = 2,
};

class YAlert : public YWindow
{
public:
	YAlert(const char* title, const char* text, const char* button0, const char* button1 = nullptr,
	       const char* button2 = nullptr, button_width width = Y_WIDTH_AS_USUAL,
	       alert_type type = Y_INFO_ALERT);
	YAlert(const char* title, const char* text, const char* button0, const char* button1,
	       const char* button2, button_width width, button_spacing spacing,
	       alert_type type = Y_INFO_ALERT);
	virtual ~YAlert();

	// A key (without Command) that presses the button.
	void SetShortcut(int32 index, char key);
	char Shortcut(int32 index) const;
	int32 CountButtons() const;
	// The button of that index, left to right; null out of range.
	YButton* ButtonAt(int32 index) const;
	alert_type Type() const;
	const char* Text() const;

	// Shows the alert and waits for a button: its index. A window thread that
	// waits keeps drawing its own window meanwhile. -1 when the alert could
	// not be shown.
	int32 Go();
	// Shows the alert and returns at once; the pressed button's index goes
	// out as int32 "which" in a copy of the invoker's message (with no
	// invoker, nothing is sent). The alert takes the invoker.
	status_t Go(YInvoker* invoker);

	// Where an alert of that size stands: centred across the main screen, a
	// third of the way down.
	static YPoint AlertPosition(float width, float height);

	// The buttons' shortcuts come before the views' keys.
	void DispatchMessage(YMessage* message, YHandler* handler) override;
	void MessageReceived(YMessage* message) override;

private:
	class AlertView;
	friend class AlertView;

	void _Init(const char* text, const char* buttons[3], button_width width, button_spacing spacing,
	           alert_type type);
	void _Pressed(int32 index);
	bool _ShortcutPressed(const char* bytes, int32 count);

	std::string fText;
	alert_type fAlertType;
	std::vector<YButton*> fButtons;
	std::vector<char> fShortcuts;
	AlertView* fView;
	std::unique_ptr<YInvoker> fInvoker;
	std::shared_ptr<AlertAnswer> fAnswer;
	bool fAnswered;
};
