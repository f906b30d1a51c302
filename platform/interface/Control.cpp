// YControl: label, value, enabled state, invocation and press tracking.
#include "interface/Control.h"

#include <cmath>

#include "app/Message.h"
#include "interface/ControlLook.h"
#include "interface/Window.h"
#include "kernel/OS.h"

// Keeps a control's label, value and enabled state, and gives subclasses the shared steps of a
// press and of sending the message. A subclass calls BeginPress, TrackPress and EndPress from its
// mouse hooks, and acts when EndPress returns true. SetValue only stores and redraws; telling the
// target takes a separate Invoke, made after the value is set.
YControl::YControl(YRect frame, const char* name, const char* label, YMessage* message,
                   uint32 resizingMode, uint32 flags)
    : YView(frame, name, resizingMode, flags), YInvoker(message, nullptr),
      fLabel(label != nullptr ? label : ""), fHasLabel(label != nullptr), fValue(Y_CONTROL_OFF),
      fEnabled(true), fNavigable((flags & Y_NAVIGABLE) != 0), fTracking(false), fPressed(false),
      fTargetsWindow(false)
{
	interface_private::SetPanelColors(this);
}

YControl::~YControl() = default;

void YControl::SetLabel(const char* label)
{
	bool hasLabel = label != nullptr;
	std::string text = hasLabel ? label : "";
	// Both are compared because a null and an empty label store the same text, yet Label() returns
	// null only for the first.
	if (hasLabel == fHasLabel && text == fLabel)
		return;
	fHasLabel = hasLabel;
	fLabel = text;
	Invalidate();
}

const char* YControl::Label() const
{
	return fHasLabel ? fLabel.c_str() : nullptr;
}

void YControl::SetValue(int32 value)
{
	if (value == fValue)
		return;
	fValue = value;
	Invalidate();
}

void YControl::SetValueNoUpdate(int32 value)
{
	fValue = value;
}

int32 YControl::Value() const
{
	return fValue;
}

void YControl::SetEnabled(bool enabled)
{
	if (enabled == fEnabled)
		return;
	fEnabled = enabled;
	// Only a control constructed with Y_NAVIGABLE has the flag switched, so enabling never makes
	// another one navigable.
	if (fNavigable)
		SetFlags(enabled ? Flags() | Y_NAVIGABLE : Flags() & ~uint32(Y_NAVIGABLE));
	if (!enabled) {
		if (IsFocus())
			MakeFocus(false);
		// Ends a press in progress, so that a later EndPress returns false.
		fTracking = fPressed = false;
	}
	Invalidate();
}

bool YControl::IsEnabled() const
{
	return fEnabled;
}

status_t YControl::Invoke(YMessage* message)
{
	YMessage* model = message != nullptr ? message : Message();
	if (model == nullptr)
		return Y_BAD_VALUE;
	// The model stays unchanged for the next call. The names are removed first, so that the copy
	// carries only this call's time, sender and value.
	YMessage copy(*model);
	copy.RemoveName("when");
	copy.RemoveName("source");
	copy.RemoveName("oz:value");
	copy.AddInt64("when", system_time());
	copy.AddPointer("source", this);
	copy.AddInt32("oz:value", fValue);
	return YInvoker::Invoke(&copy);
}

void YControl::AttachedToWindow()
{
	interface_private::AdoptParentColors(this);
	// A target set before attaching is kept. The flag marks one chosen here, so that
	// DetachedFromWindow clears that one alone.
	if (!Messenger().IsValid()) {
		SetTarget(Window());
		fTargetsWindow = true;
	}
}

void YControl::DetachedFromWindow()
{
	// The window chosen for want of a target is not kept for another window.
	if (fTargetsWindow) {
		SetTarget(YMessenger());
		fTargetsWindow = false;
	}
	fTracking = fPressed = false;
}

void YControl::KeyDown(const char* bytes, int32 numBytes)
{
	if (fEnabled && numBytes == 1 && (bytes[0] == Y_SPACE || bytes[0] == Y_ENTER)) {
		SetValue(fValue != Y_CONTROL_OFF ? Y_CONTROL_OFF : Y_CONTROL_ON);
		Invoke();
		return;
	}
	YView::KeyDown(bytes, numBytes);
}

void YControl::MakeFocus(bool focus)
{
	// The view that loses the focus hears of it after the new one has it.
	YView::MakeFocus(focus);
	Invalidate();
}

void YControl::WindowActivated(bool active)
{
	YView::WindowActivated(active);
	if (IsFocus())
		Invalidate();
}

void YControl::GetPreferredSize(float* width, float* height)
{
	YFont font;
	GetFont(&font);
	if (width != nullptr)
		*width = fHasLabel ? std::ceil(font.StringWidth(fLabel.c_str())) : 0;
	if (height != nullptr)
		*height = interface_private::LineHeight(font);
}

bool YControl::BeginPress()
{
	if (!fEnabled)
		return false;
	fTracking = true;
	fPressed = true;
	// Asks for pointer events beyond the view's bounds too, so that a drag leaving the control
	// still reaches TrackPress and EndPress.
	SetMouseEventMask(Y_POINTER_EVENTS);
	Invalidate();
	return true;
}

bool YControl::TrackPress(YPoint where)
{
	if (!fTracking)
		return false;
	bool inside = Bounds().Contains(where);
	// Redraws, and returns true, only when the pointer crosses the edge; leaving the bounds
	// releases the look but keeps tracking, so coming back presses it again.
	if (inside == fPressed)
		return false;
	fPressed = inside;
	Invalidate();
	return true;
}

bool YControl::EndPress(YPoint where)
{
	if (!fTracking)
		return false;
	fTracking = false;
	fPressed = false;
	Invalidate();
	// The press is over either way, but only a release inside an enabled control counts as a
	// click.
	return fEnabled && Bounds().Contains(where);
}

bool YControl::ShowsFocus() const
{
	YWindow* window = Window();
	return fEnabled && IsFocus() && window != nullptr && window->IsActive();
}
