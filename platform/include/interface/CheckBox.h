// A check box: a box with a check mark and a label. A click (or Space or
// Enter while it has the focus) turns it on or off and invokes it.
#pragma once

#include "interface/Control.h"

class YCheckBox : public YControl
{
public:
	YCheckBox(YRect frame, const char* name, const char* label, YMessage* message,
	          uint32 resizingMode = Y_FOLLOW_LEFT | Y_FOLLOW_TOP,
	          uint32 flags = Y_WILL_DRAW | Y_NAVIGABLE);
	virtual ~YCheckBox();

	void Draw(YRect update) override;
	void MouseDown(YPoint where) override;
	void MouseMoved(YPoint where, uint32 transit, const YMessage* dragMessage) override;
	void MouseUp(YPoint where) override;
	void GetPreferredSize(float* width, float* height) override;
};
