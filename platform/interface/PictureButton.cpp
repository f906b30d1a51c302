// YPictureButton: the faces and the two behaviours of the press.
#include "interface/PictureButton.h"

#include "interface/InterfaceDefs.h"
#include "interface/Picture.h"
#include "interface/Window.h"

// Only the enabled faces are given here; the disabled ones stay null until set.
YPictureButton::YPictureButton(YRect frame, const char* name, YPicture* on, YPicture* off,
                               YMessage* message, uint32 behavior, uint32 resizingMode,
                               uint32 flags)
    : YControl(frame, name, nullptr, message, resizingMode, flags), fBehavior(behavior)
{
	_SetPicture(&fEnabledOff, off);
	_SetPicture(&fEnabledOn, on);
}

YPictureButton::~YPictureButton() = default;

// The button keeps its own copy, so the caller's picture remains the caller's. Null clears the
// face.
void YPictureButton::_SetPicture(std::unique_ptr<YPicture>* slot, const YPicture* picture)
{
	*slot = picture != nullptr ? std::make_unique<YPicture>(*picture) : nullptr;
	Invalidate();
}

void YPictureButton::SetEnabledOn(YPicture* picture)
{
	_SetPicture(&fEnabledOn, picture);
}

void YPictureButton::SetEnabledOff(YPicture* picture)
{
	_SetPicture(&fEnabledOff, picture);
}

void YPictureButton::SetDisabledOn(YPicture* picture)
{
	_SetPicture(&fDisabledOn, picture);
}

void YPictureButton::SetDisabledOff(YPicture* picture)
{
	_SetPicture(&fDisabledOff, picture);
}

// Points at the button's copy, which lasts until that face is set again or the button goes away.
YPicture* YPictureButton::EnabledOn() const
{
	return fEnabledOn.get();
}

YPicture* YPictureButton::EnabledOff() const
{
	return fEnabledOff.get();
}

YPicture* YPictureButton::DisabledOn() const
{
	return fDisabledOn.get();
}

YPicture* YPictureButton::DisabledOff() const
{
	return fDisabledOff.get();
}

void YPictureButton::SetBehavior(uint32 behavior)
{
	fBehavior = behavior;
}

uint32 YPictureButton::Behavior() const
{
	return fBehavior;
}

void YPictureButton::SetEnabled(bool enabled)
{
	YControl::SetEnabled(enabled);
	// A one-state button is on only while pressed, so disabling it mid-press must not leave it on.
	if (!enabled && fBehavior == Y_ONE_STATE_BUTTON)
		SetValue(Y_CONTROL_OFF);
}

const YPicture* YPictureButton::_Face() const
{
	bool on = Value() != Y_CONTROL_OFF;
	// A two-state button held down shows the value a release would give.
	if (fBehavior == Y_TWO_STATE_BUTTON && IsPressed())
		on = !on;
	const YPicture* enabled = on ? fEnabledOn.get() : fEnabledOff.get();
	if (IsEnabled())
		return enabled;
	const YPicture* disabled = on ? fDisabledOn.get() : fDisabledOff.get();
	// Without a disabled face, the enabled one for the same value is shown.
	return disabled != nullptr ? disabled : enabled;
}

void YPictureButton::Draw(YRect)
{
	YRect bounds = Bounds();
	DrawPicture(_Face(), bounds.LeftTop());
	if (ShowsFocus()) {
		SetHighColor(keyboard_navigation_color());
		StrokeRect(bounds);
	}
}

// A two-state button keeps its value until the release; _Face shows the press meanwhile.
void YPictureButton::MouseDown(YPoint)
{
	if (BeginPress() && fBehavior == Y_ONE_STATE_BUTTON)
		SetValue(Y_CONTROL_ON);
}

// The value of a one-state button follows the pointer as the press leaves and re-enters.
void YPictureButton::MouseMoved(YPoint where, uint32, const YMessage*)
{
	if (TrackPress(where) && fBehavior == Y_ONE_STATE_BUTTON)
		SetValue(IsPressed() ? Y_CONTROL_ON : Y_CONTROL_OFF);
}

void YPictureButton::MouseUp(YPoint where)
{
	if (!IsTracking())
		return;
	// A one-state button goes off wherever the release lands, while a two-state one toggles only
	// on a click. The value is settled before Invoke, so the invocation finds the new one.
	bool clicked = EndPress(where);
	if (fBehavior == Y_ONE_STATE_BUTTON)
		SetValue(Y_CONTROL_OFF);
	else if (clicked)
		SetValue(Value() != Y_CONTROL_OFF ? Y_CONTROL_OFF : Y_CONTROL_ON);
	if (clicked)
		Invoke();
}

void YPictureButton::KeyDown(const char* bytes, int32 numBytes)
{
	bool press = numBytes == 1 && (bytes[0] == Y_SPACE || bytes[0] == Y_ENTER);
	if (!IsEnabled() || !press || fBehavior == Y_TWO_STATE_BUTTON) {
		// A two-state button toggles and invokes as any control does.
		YControl::KeyDown(bytes, numBytes);
		return;
	}
	// The press shows for the moment of the invocation.
	SetValue(Y_CONTROL_ON);
	// Draws the on face now; otherwise the value would be off again before any drawing happened.
	if (Window() != nullptr)
		Window()->UpdateIfNeeded();
	SetValue(Y_CONTROL_OFF);
	Invoke();
}

// Goes past YControl's sizing straight to the plain view's.
void YPictureButton::GetPreferredSize(float* width, float* height)
{
	YView::GetPreferredSize(width, height);
}
