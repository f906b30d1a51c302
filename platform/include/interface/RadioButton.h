// A radio button: one of a group of choices, the radio buttons that share a
// parent view. Turning one on (by a click, by Space or Enter while it has the
// focus, or by SetValue) turns the others off. A click invokes it.
#pragma once

#include "interface/Control.h"

class YRadioButton : public YControl
{
public:
	YRadioButton(YRect frame, const char* name, const char* label, YMessage* message,
	             uint32 resizingMode = Y_FOLLOW_LEFT | Y_FOLLOW_TOP,
	             uint32 flags = Y_WILL_DRAW | Y_NAVIGABLE);
	virtual ~YRadioButton();

	void SetValue(int32 value) override;

	void Draw(YRect update) override;
	void MouseDown(YPoint where) override;
	void MouseMoved(YPoint where, uint32 transit, const YMessage* dragMessage) override;
	void MouseUp(YPoint where) override;
	// Space and Enter turn the button on and invoke it.
	void KeyDown(const char* bytes, int32 numBytes) override;
	void GetPreferredSize(float* width, float* height) override;
};
