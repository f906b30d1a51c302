// The base of the controls: a view with a label, an int32 value and an enabled
// state, that sends its model message to its target when invoked (YInvoker).
// Invoke adds int64 "when", pointer "source" (the control) and int32
// "oz:value" (the value) to a copy of the message. A control without a target
// of its own sends to its window. Changing the label, value or state redraws.
#pragma once

#include <string>

#include "app/Invoker.h"
#include "interface/View.h"

enum {
	Y_CONTROL_OFF = 0,
	Y_CONTROL_ON = 1,
};

class YControl : public YView, public YInvoker
{
public:
	// The control takes the message (which may be null).
	YControl(YRect frame, const char* name, const char* label, YMessage* message,
	         uint32 resizingMode, uint32 flags);
	virtual ~YControl();

	virtual void SetLabel(const char* label);
	// The label, or null for none.
	const char* Label() const;

	virtual void SetValue(int32 value);
	// Changes the value without drawing it.
	void SetValueNoUpdate(int32 value);
	int32 Value() const;

	// A disabled control ignores the mouse and the keyboard and leaves the
	// keyboard navigation.
	virtual void SetEnabled(bool enabled);
	bool IsEnabled() const;

	status_t Invoke(YMessage* message = nullptr) override;

	void AttachedToWindow() override;
	void DetachedFromWindow() override;
	// Space and Enter toggle the value and invoke; other keys go to the view.
	void KeyDown(const char* bytes, int32 numBytes) override;
	void MakeFocus(bool focus = true) override;
	void WindowActivated(bool active) override;
	// As wide as the label and a line of the font high.
	void GetPreferredSize(float* width, float* height) override;

protected:
	// Whether the control follows the pointer while a button is held.
	bool IsTracking() const { return fTracking; }
	void SetTracking(bool tracking) { fTracking = tracking; }

	// A press of the push-type controls: BeginPress (from MouseDown) follows
	// the pointer, TrackPress (from MouseMoved) notes whether it is still on
	// the control, EndPress (from MouseUp) answers whether it was released
	// there. IsPressed is what the control shows meanwhile.
	bool BeginPress();
	bool TrackPress(YPoint where);
	bool EndPress(YPoint where);
	bool IsPressed() const { return fPressed; }

	// Whether the focus mark shows: the control has the focus of an active
	// window.
	bool ShowsFocus() const;

private:
	std::string fLabel;
	bool fHasLabel;
	int32 fValue;
	bool fEnabled;
	// The control was made navigable; SetEnabled takes it in and out of the
	// navigation.
	bool fNavigable;
	bool fTracking;
	bool fPressed;
	// The window was made the target at attach, for want of another.
	bool fTargetsWindow;
};
