// YRadioButton: the round mark and the group of its siblings.
#include "interface/RadioButton.h"

#include "interface/ControlLook.h"

using namespace interface_private;

YRadioButton::YRadioButton(YRect frame, const char* name, const char* label, YMessage* message,
                           uint32 resizingMode, uint32 flags)
    : YControl(frame, name, label, message, resizingMode, flags)
{
}

YRadioButton::~YRadioButton() = default;

void YRadioButton::SetValue(int32 value)
{
	if (value != Y_CONTROL_OFF)
		value = Y_CONTROL_ON;
	// The early return also bounds the recursion below: a sibling that is already off stops here,
	// and one that was on stops right after storing its new value.
	if (value == Value())
		return;
	YControl::SetValue(value);
	if (value == Y_CONTROL_OFF || Parent() == nullptr)
		return;
	// The group is the direct children of one parent, so radio buttons in another container are
	// left alone. The loop ends at the first null child.
	for (int32 i = 0; YView* sibling = Parent()->ChildAt(i); i++) {
		YRadioButton* other = dynamic_cast<YRadioButton*>(sibling);
		if (other != nullptr && other != this)
			other->SetValue(Y_CONTROL_OFF);
	}
}

void YRadioButton::Draw(YRect)
{
	FillTransparentBackground(this, Bounds());
	bool enabled = IsEnabled();
	YRect mark = MarkFrame(Bounds());
	SetHighColor(FaceColor(IsPressed(), enabled));
	FillEllipse(mark);
	SetHighColor(FrameColor(enabled));
	StrokeEllipse(mark);
	if (Value() != Y_CONTROL_OFF) {
		SetHighColor(enabled ? ui_color(Y_CONTROL_TEXT_COLOR) : FrameColor(false));
		FillEllipse(mark.InsetByCopy(3, 3));
	}
	DrawMarkLabel(this, Label(), enabled, ShowsFocus());
}

void YRadioButton::MouseDown(YPoint)
{
	BeginPress();
}

void YRadioButton::MouseMoved(YPoint where, uint32, const YMessage*)
{
	TrackPress(where);
}

void YRadioButton::MouseUp(YPoint where)
{
	if (!EndPress(where))
		return;
	// Pressing a button that is already on changes no value, since SetValue returns early, but
	// Invoke still runs.
	SetValue(Y_CONTROL_ON);
	Invoke();
}

void YRadioButton::KeyDown(const char* bytes, int32 numBytes)
{
	// Other keys, and these two while the control is disabled, go to YView's handling below.
	if (IsEnabled() && numBytes == 1 && (bytes[0] == Y_SPACE || bytes[0] == Y_ENTER)) {
		SetValue(Y_CONTROL_ON);
		Invoke();
		return;
	}
	YView::KeyDown(bytes, numBytes);
}

void YRadioButton::GetPreferredSize(float* width, float* height)
{
	GetMarkPreferredSize(this, Label(), width, height);
}
