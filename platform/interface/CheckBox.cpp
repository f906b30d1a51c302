// YCheckBox: the box, its mark and the toggle.
#include "interface/CheckBox.h"

#include "interface/ControlLook.h"

using namespace interface_private;

// Draws a box with an optional tick and a label, and flips the value between on and off when a
// press ends inside the view. The mouse hooks hand the press to YControl, which keeps the tracking
// state; only MouseUp goes on to change the value.
YCheckBox::YCheckBox(YRect frame, const char* name, const char* label, YMessage* message,
                     uint32 resizingMode, uint32 flags)
    : YControl(frame, name, label, message, resizingMode, flags)
{
}

YCheckBox::~YCheckBox() = default;

void YCheckBox::Draw(YRect)
{
	FillTransparentBackground(this, Bounds());
	bool enabled = IsEnabled();
	YRect box = MarkFrame(Bounds());
	DrawFace(this, box, 0, IsPressed(), enabled);
	if (Value() != Y_CONTROL_OFF) {
		// A tick from the lower left to the upper right, two pixels thick.
		SetHighColor(enabled ? ui_color(Y_CONTROL_TEXT_COLOR) : FrameColor(false));
		YPoint a(box.left + 2, box.top + 5), b(box.left + 4, box.bottom - 2),
		    c(box.right - 2, box.top + 2);
		for (float dy : {0.0f, 1.0f}) {
			StrokeLine(a + YPoint(0, dy), b + YPoint(0, dy));
			StrokeLine(b + YPoint(0, dy), c + YPoint(0, dy));
		}
	}
	DrawMarkLabel(this, Label(), enabled, ShowsFocus());
}

void YCheckBox::MouseDown(YPoint)
{
	BeginPress();
}

void YCheckBox::MouseMoved(YPoint where, uint32, const YMessage*)
{
	TrackPress(where);
}

void YCheckBox::MouseUp(YPoint where)
{
	if (!EndPress(where))
		return;
	// The value is set before Invoke, which copies the current value into its message. Any value
	// other than off counts as on and turns to off.
	SetValue(Value() != Y_CONTROL_OFF ? Y_CONTROL_OFF : Y_CONTROL_ON);
	Invoke();
}

void YCheckBox::GetPreferredSize(float* width, float* height)
{
	GetMarkPreferredSize(this, Label(), width, height);
}
