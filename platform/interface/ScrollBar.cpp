// Scroll bars: drawing, the mouse on arrows, track and thumb, and keeping the
// target in step.
#include "interface/ScrollBar.h"

#include <algorithm>
#include <cmath>

#include "app/AppDefs.h"
#include "app/Message.h"
#include "app/MessageRunner.h"
#include "interface/Window.h"

namespace {

// While an arrow or the track is held, the bar steps again every interval,
// after a first pause.
const uint32 kRepeatMessage = 'SBrp';
// The runner ticks at this interval from the press on, and MessageReceived drops the ticks that
// come before kRepeatPause has passed. With 50000 and 300000, about the sixth tick is the first to
// step.
const bigtime_t kRepeatInterval = 50000;
const bigtime_t kRepeatPause = 300000;
// It is also the least track that gets a thumb, which keeps the bounds of the clamp in _ThumbFrame
// in order.
const float kMinThumb = 10;

} // namespace

// The ends of the range may come in either order. The value starts at the lower end without a call
// to ValueChanged, so the target is not scrolled by making the bar.
YScrollBar::YScrollBar(YRect frame, const char* name, YView* target, float min, float max,
                       orientation direction)
    : YView(frame, name,
            direction == Y_VERTICAL ? Y_FOLLOW_TOP_BOTTOM | Y_FOLLOW_RIGHT
                                    : Y_FOLLOW_LEFT_RIGHT | Y_FOLLOW_BOTTOM,
            Y_WILL_DRAW | Y_FRAME_EVENTS),
      fTarget(nullptr), fOrientation(direction), fMin(std::min(min, max)), fMax(std::max(min, max)),
      fValue(std::min(min, max)), fProportion(0), fSmallStep(1), fBigStep(10), fPressed(kNothing),
      fGrabOffset(0), fPressedAt(0)
{
	// Draw fills the whole bounds itself, so no background has to be painted before it.
	SetViewColor(Y_TRANSPARENT_COLOR);
	SetTarget(target);
}

YScrollBar::~YScrollBar()
{
	// The runner goes first, then the target's pointer back to this bar is cleared, so that the
	// target is not left pointing at a deleted bar.
	_StopRepeating();
	SetTarget(static_cast<YView*>(nullptr));
}

// Links both sides: the bar points at the target, and the target's slot for this orientation
// points at the bar. A slot holds one bar, so a bar that was there before loses its target. The
// bar's own former target is not released here; SetTarget does that first.
void YScrollBar::_Attach(YView* target)
{
	fTarget = target;
	if (target == nullptr)
		return;
	if (YScrollBar* other = target->fScrollBars[fOrientation]; other != nullptr && other != this)
		other->fTarget = nullptr;
	target->fScrollBars[fOrientation] = this;
}

void YScrollBar::SetTarget(YView* target)
{
	if (fTarget != nullptr && fTarget->fScrollBars[fOrientation] == this)
		fTarget->fScrollBars[fOrientation] = nullptr;
	// A name set earlier is forgotten, or AttachedToWindow could look it up later. For the same
	// reason the overload that takes a name stores it after calling this one.
	fTargetName.clear();
	_Attach(target);
}

void YScrollBar::SetTarget(const char* targetName)
{
	SetTarget(static_cast<YView*>(nullptr));
	fTargetName = targetName != nullptr ? targetName : "";
	// Without a window the name just waits for AttachedToWindow.
	if (YWindow* window = Window())
		_Attach(window->FindView(fTargetName.c_str()));
}

YView* YScrollBar::Target() const
{
	return fTarget;
}

orientation YScrollBar::Orientation() const
{
	return fOrientation;
}

void YScrollBar::AttachedToWindow()
{
	// A target named before the bar had a window is found now.
	if (fTarget == nullptr && !fTargetName.empty())
		_Attach(Window()->FindView(fTargetName.c_str()));
}

// Scrolls the target along the bar's own axis and keeps its other coordinate. Callers here store
// fValue first, so a report of the same position through _TargetScrolled finds nothing changed and
// the exchange ends.
void YScrollBar::ValueChanged(float newValue)
{
	if (fTarget == nullptr)
		return;
	YPoint scroll = fTarget->LeftTop();
	if (fOrientation == Y_HORIZONTAL)
		scroll.x = newValue;
	else
		scroll.y = newValue;
	fTarget->ScrollTo(scroll);
}

void YScrollBar::SetValue(float value)
{
	// Rounding comes before clamping, so that the result stays in range even if a limit is
	// fractional: with a maximum of 10.5, 10.7 rounds to 11 and is clamped to 10.5.
	value = std::clamp(std::round(value), fMin, fMax);
	if (value == fValue)
		return;
	fValue = value;
	Invalidate();
	ValueChanged(value);
}

float YScrollBar::Value() const
{
	return fValue;
}

// Takes over the target's position as it is, without the rounding and clamping of SetValue.
void YScrollBar::_TargetScrolled(YPoint scroll)
{
	float value = fOrientation == Y_HORIZONTAL ? scroll.x : scroll.y;
	if (value == fValue)
		return;
	fValue = value;
	Invalidate();
	ValueChanged(value);
}

void YScrollBar::SetProportion(float proportion)
{
	proportion = std::clamp(proportion, 0.0f, 1.0f);
	if (proportion == fProportion)
		return;
	fProportion = proportion;
	Invalidate();
}

float YScrollBar::Proportion() const
{
	return fProportion;
}

// Accepts the ends in either order and pulls the value into the new range. A value of 80 becomes
// 50 when the range becomes 0 to 50, and ValueChanged is called just when the value had to move.
void YScrollBar::SetRange(float min, float max)
{
	fMin = std::min(min, max);
	fMax = std::max(min, max);
	Invalidate();
	float value = std::clamp(fValue, fMin, fMax);
	if (value != fValue) {
		fValue = value;
		ValueChanged(value);
	}
}

void YScrollBar::GetRange(float* min, float* max) const
{
	if (min != nullptr)
		*min = fMin;
	if (max != nullptr)
		*max = fMax;
}

void YScrollBar::SetSteps(float smallStep, float bigStep)
{
	// A negative step would make an arrow go the wrong way, so it becomes 0.
	fSmallStep = std::max(smallStep, 0.0f);
	fBigStep = std::max(bigStep, 0.0f);
}

void YScrollBar::GetSteps(float* smallStep, float* bigStep) const
{
	if (smallStep != nullptr)
		*smallStep = fSmallStep;
	if (bigStep != nullptr)
		*bigStep = fBigStep;
}

float YScrollBar::_Length() const
{
	// A rectangle includes both its edges, so one from 0 to 99 has a width of 99 but covers 100
	// pixels.
	return fOrientation == Y_HORIZONTAL ? Bounds().Width() + 1 : Bounds().Height() + 1;
}

float YScrollBar::_Thickness() const
{
	return fOrientation == Y_HORIZONTAL ? Bounds().Height() + 1 : Bounds().Width() + 1;
}

// Gives an invalid rectangle if there is nothing to scroll or no room, which callers must test
// for. Example: a vertical bar 15 wide and 200 long has arrows of 15 and a track of 170. A
// proportion of 0.25 makes the thumb 42.5 long, and value 50 in 0 to 100 starts it at 15 + 0.5 *
// 127.5 = 78.75.
YRect YScrollBar::_ThumbFrame() const
{
	// On a short bar the arrows share the length: at 20 long and 15 thick each gets 10, and no
	// track is left.
	float arrow = std::min(_Thickness(), _Length() / 2);
	float track = _Length() - 2 * arrow;
	// This also guards the division by the range below.
	if (fMax <= fMin || track <= kMinThumb)
		return YRect();
	float thumb = std::clamp(fProportion * track, kMinThumb, track);
	float start = arrow + (fValue - fMin) / (fMax - fMin) * (track - thumb);
	YRect bounds = Bounds();
	if (fOrientation == Y_HORIZONTAL)
		return YRect(bounds.left + start, bounds.top, bounds.left + start + thumb - 1,
		             bounds.bottom);
	return YRect(bounds.left, bounds.top + start, bounds.right, bounds.top + start + thumb - 1);
}

// Looks at the position along the bar alone, so a pointer that has slipped off sideways still
// counts as on the same part. Arrows are tested first; a track without a thumb is kNothing.
YScrollBar::Part YScrollBar::_PartAt(YPoint where) const
{
	YRect bounds = Bounds();
	float along = fOrientation == Y_HORIZONTAL ? where.x - bounds.left : where.y - bounds.top;
	float arrow = std::min(_Thickness(), _Length() / 2);
	if (along < arrow)
		return kBackArrow;
	if (along >= _Length() - arrow)
		return kForwardArrow;
	YRect thumb = _ThumbFrame();
	if (!thumb.IsValid())
		return kNothing;
	float thumbStart = fOrientation == Y_HORIZONTAL ? thumb.left : thumb.top;
	float thumbEnd = fOrientation == Y_HORIZONTAL ? thumb.right : thumb.bottom;
	float at = fOrientation == Y_HORIZONTAL ? where.x : where.y;
	if (at < thumbStart)
		return kPageBack;
	if (at > thumbEnd)
		return kPageForward;
	return kThumb;
}

void YScrollBar::Draw(YRect)
{
	YRect bounds = Bounds();
	rgb_color panel = ui_color(Y_PANEL_BACKGROUND_COLOR);
	rgb_color dark = tint_color(panel, Y_DARKEN_4_TINT);
	bool enabled = fMax > fMin;

	SetDrawingMode(Y_OP_COPY);
	SetHighColor(tint_color(panel, Y_DARKEN_1_TINT));
	FillRect(bounds);
	SetHighColor(tint_color(panel, Y_DARKEN_2_TINT));
	StrokeRect(bounds);

	// The arrows: raised squares with a triangle pointing outwards.
	float arrow = std::min(_Thickness(), _Length() / 2);
	// End 0 is the back arrow at the left or top, end 1 the forward arrow at the right or bottom.
	for (int end = 0; end < 2; end++) {
		YRect box = bounds;
		if (fOrientation == Y_HORIZONTAL) {
			box.right = box.left + arrow - 1;
			if (end == 1)
				box.OffsetTo(bounds.right - arrow + 1, bounds.top);
		} else {
			box.bottom = box.top + arrow - 1;
			if (end == 1)
				box.OffsetTo(bounds.left, bounds.bottom - arrow + 1);
		}
		bool pressed =
		    (end == 0 && fPressed == kBackArrow) || (end == 1 && fPressed == kForwardArrow);
		SetHighColor(pressed ? tint_color(panel, Y_DARKEN_2_TINT) : panel);
		FillRect(box.InsetByCopy(1, 1));
		SetHighColor(dark);
		StrokeRect(box);
		SetHighColor(enabled ? make_color(0, 0, 0) : tint_color(panel, Y_DISABLED_LABEL_TINT));
		float cx = std::floor((box.left + box.right) / 2),
		      cy = std::floor((box.top + box.bottom) / 2);
		// For an arrow of 15 in a box from 0 to 14, the centre is 7 and s is 3: the back arrow's
		// tip is at 4 and its base at 10.
		float s = std::floor(arrow / 4);
		if (fOrientation == Y_HORIZONTAL) {
			float tip = end == 0 ? cx - s : cx + s;
			float base = end == 0 ? cx + s : cx - s;
			FillTriangle(YPoint(tip, cy), YPoint(base, cy - s), YPoint(base, cy + s));
		} else {
			float tip = end == 0 ? cy - s : cy + s;
			float base = end == 0 ? cy + s : cy - s;
			FillTriangle(YPoint(cx, tip), YPoint(cx - s, base), YPoint(cx + s, base));
		}
	}

	YRect thumb = _ThumbFrame();
	if (!thumb.IsValid())
		return;
	SetHighColor(panel);
	FillRect(thumb.InsetByCopy(1, 1));
	SetHighColor(dark);
	StrokeRect(thumb);
	// White lines just inside the top and left edges make the thumb look raised.
	SetHighColor(make_color(255, 255, 255));
	StrokeLine(thumb.LeftTop() + YPoint(1, 1), YPoint(thumb.right - 1, thumb.top + 1));
	StrokeLine(thumb.LeftTop() + YPoint(1, 1), YPoint(thumb.left + 1, thumb.bottom - 1));
}

// Moves once for the part held down. SetValue keeps the result in range, and for the thumb or no
// part nothing happens.
void YScrollBar::_Step()
{
	switch (fPressed) {
	case kBackArrow:
		SetValue(fValue - fSmallStep);
		break;
	case kForwardArrow:
		SetValue(fValue + fSmallStep);
		break;
	case kPageBack:
		SetValue(fValue - fBigStep);
		break;
	case kPageForward:
		SetValue(fValue + fBigStep);
		break;
	default:
		break;
	}
}

void YScrollBar::_StopRepeating()
{
	fRepeater.reset();
}

void YScrollBar::MouseDown(YPoint where)
{
	if (fMax <= fMin)
		return;
	fPressed = _PartAt(where);
	if (fPressed == kNothing)
		return;
	// Asks for pointer events beyond the bar's frame too, so that a drag or a release outside is
	// still seen.
	SetMouseEventMask(Y_POINTER_EVENTS, Y_LOCK_WINDOW_FOCUS);
	if (fPressed == kThumb) {
		YRect thumb = _ThumbFrame();
		// Where in the thumb it was taken; MouseMoved subtracts this so that the thumb does not
		// jump to the pointer.
		fGrabOffset = fOrientation == Y_HORIZONTAL ? where.x - thumb.left : where.y - thumb.top;
		return;
	}
	// The first step is made at once; the runner only supplies the later ones.
	_Step();
	Invalidate();
	fPressedAt = system_time();
	YMessage repeat(kRepeatMessage);
	fRepeater = std::make_unique<YMessageRunner>(YMessenger(this), &repeat, kRepeatInterval);
}

void YScrollBar::MouseMoved(YPoint where, uint32, const YMessage*)
{
	if (fPressed != kThumb)
		return;
	// These sizes must match those of _ThumbFrame, because the position is turned back into a
	// value with them. In a range of 0 to 100 with 127.5 of room, 51 along gives 40. Positions
	// beyond the ends are clamped by SetValue.
	float arrow = std::min(_Thickness(), _Length() / 2);
	float track = _Length() - 2 * arrow;
	float thumb = std::clamp(fProportion * track, kMinThumb, track);
	float room = track - thumb;
	// A proportion of 1 makes the thumb fill the track, and there is no room to divide by.
	if (room <= 0)
		return;
	float along =
	    (fOrientation == Y_HORIZONTAL ? where.x - Bounds().left : where.y - Bounds().top) -
	    fGrabOffset - arrow;
	SetValue(fMin + along / room * (fMax - fMin));
}

void YScrollBar::MouseUp(YPoint)
{
	_StopRepeating();
	if (fPressed != kNothing)
		Invalidate();
	fPressed = kNothing;
}

void YScrollBar::MessageReceived(YMessage* message)
{
	switch (message->what) {
	case kRepeatMessage:
		// A tick may still arrive after the button was released.
		if (fPressed == kNothing) {
			_StopRepeating();
		} else if (system_time() - fPressedAt >= kRepeatPause) {
			// The track repeats only while the pointer is still beyond the thumb.
			YPoint where;
			uint32 buttons;
			GetMouse(&where, &buttons, false);
			// No button is down although the part still counts as pressed, so the press is ended
			// here as MouseUp would.
			if (buttons == 0) {
				MouseUp(where);
			} else if (fPressed == kBackArrow || fPressed == kForwardArrow ||
			           _PartAt(where) == fPressed) {
				// An arrow goes on wherever the pointer is. Paging merely skips ticks once the
				// thumb has reached the pointer, since _PartAt then gives another part.
				_Step();
			}
		}
		break;
	case Y_MOUSE_WHEEL_CHANGED: {
		float dx = 0, dy = 0;
		message->FindFloat("oz:wheel_delta_x", &dx);
		message->FindFloat("oz:wheel_delta_y", &dy);
		// A horizontal bar falls back on the vertical wheel when there is no sideways movement.
		float delta = fOrientation == Y_HORIZONTAL && dx != 0 ? dx : dy;
		// One unit of the wheel is three small steps: with a step of 1, a delta of -2 moves the
		// value by -6.
		SetValue(fValue + delta * fSmallStep * 3);
		break;
	}
	default:
		YView::MessageReceived(message);
		break;
	}
}
