// A push button: a labelled bevelled face that invokes when clicked, or when
// Space or Enter is pressed while it has the focus. Its value is
// Y_CONTROL_ON while it is held down. The window's default button also takes
// Enter from anywhere in the window and shows a ring around its face.
#pragma once

#include "interface/Control.h"

class YButton : public YControl
{
public:
	YButton(YRect frame, const char* name, const char* label, YMessage* message,
	        uint32 resizingMode = Y_FOLLOW_LEFT | Y_FOLLOW_TOP,
	        uint32 flags = Y_WILL_DRAW | Y_NAVIGABLE);
	virtual ~YButton();

	// Makes the button its window's default button (the one before stops
	// being it), or stops it being the default. Before the button is in a
	// window, it becomes the default of the window it is added to; a default
	// button taken out of its window stays marked, for the next.
	virtual void MakeDefault(bool isDefault);
	bool IsDefault() const;

	// A button disabled while held lets go.
	void SetEnabled(bool enabled) override;

	void AttachedToWindow() override;
	void Draw(YRect update) override;
	void MouseDown(YPoint where) override;
	void MouseMoved(YPoint where, uint32 transit, const YMessage* dragMessage) override;
	void MouseUp(YPoint where) override;
	void KeyDown(const char* bytes, int32 numBytes) override;
	void GetPreferredSize(float* width, float* height) override;

private:
	bool fDefault;
};
