// Scroll views: the border, the bars and the target's place inside.
#include "interface/ScrollView.h"

#include <algorithm>

// The frame is worked out from the target's, so that the target keeps its size and the border and
// bars go round it.
YScrollView::YScrollView(const char* name, YView* target, uint32 resizingMode, uint32 flags,
                         bool horizontal, bool vertical, border_style border)
    : YView(_FrameFor(target, horizontal, vertical, border), name, resizingMode,
            flags | Y_WILL_DRAW | Y_FRAME_EVENTS),
      fTarget(nullptr), fHorizontal(nullptr), fVertical(nullptr), fBorder(border)
{
	SetViewColor(ui_color(Y_PANEL_BACKGROUND_COLOR));
	if (vertical) {
		// The size here is a token one and there is no target yet; _Layout places the bar and
		// SetTarget links it.
		fVertical = new YScrollBar(YRect(0, 0, Y_V_SCROLL_BAR_WIDTH - 1, 10), "_VSB_", nullptr, 0,
		                           0, Y_VERTICAL);
		AddChild(fVertical);
	}
	if (horizontal) {
		fHorizontal = new YScrollBar(YRect(0, 0, 10, Y_H_SCROLL_BAR_HEIGHT - 1), "_HSB_", nullptr,
		                             0, 0, Y_HORIZONTAL);
		AddChild(fHorizontal);
	}
	// fTarget must still be null here, or SetTarget would take the view for the present target and
	// return.
	SetTarget(target);
}

YScrollView::~YScrollView() = default;

float YScrollView::_BorderSize(border_style border)
{
	switch (border) {
	case Y_FANCY_BORDER:
		return 2;
	case Y_PLAIN_BORDER:
		return 1;
	default:
		return 0;
	}
}

// Runs before the members are set up, so it uses its arguments alone. A target at 10, 10 to 109,
// 59 with a fancy border and no bars gives 8, 8 to 111, 61.
YRect YScrollView::_FrameFor(YView* target, bool horizontal, bool vertical, border_style border)
{
	YRect frame = target != nullptr ? target->Frame() : YRect(0, 0, 100, 100);
	float inset = _BorderSize(border);
	frame.InsetBy(-inset, -inset);
	if (vertical)
		frame.right += Y_V_SCROLL_BAR_WIDTH;
	if (horizontal)
		frame.bottom += Y_H_SCROLL_BAR_HEIGHT;
	return frame;
}

YScrollBar* YScrollView::ScrollBar(orientation direction) const
{
	return direction == Y_HORIZONTAL ? fHorizontal : fVertical;
}

border_style YScrollView::Border() const
{
	return fBorder;
}

void YScrollView::SetBorder(border_style border)
{
	if (border == fBorder)
		return;
	float change = _BorderSize(border) - _BorderSize(fBorder);
	// Must be set before _Layout, which reads the border from it.
	fBorder = border;
	// The target keeps its size; the frame grows or shrinks round it.
	MoveBy(-change, -change);
	// From plain to fancy the change is 1: the frame moves by -1 and grows by 2, while _Layout
	// moves the target from 1 to 2 inside it. On the parent the target stays where it was.
	ResizeBy(2 * change, 2 * change);
	_Layout();
	Invalidate();
}

// The old target is taken out but not deleted, so it is the caller's to deal with. The new one is
// laid out before the bars are linked to it, and is told of the scroll view last, when everything
// is in place.
void YScrollView::SetTarget(YView* target)
{
	if (target == fTarget)
		return;
	if (fTarget != nullptr) {
		RemoveChild(fTarget);
		if (fHorizontal != nullptr)
			fHorizontal->SetTarget(static_cast<YView*>(nullptr));
		if (fVertical != nullptr)
			fVertical->SetTarget(static_cast<YView*>(nullptr));
	}
	fTarget = target;
	if (target == nullptr)
		return;
	// A view can have one parent, so the target leaves its old one first.
	if (target->Parent() != nullptr)
		target->RemoveSelf();
	// The target goes in before the first child, and so before the bars.
	AddChild(target, ChildAt(0));
	_Layout();
	if (fHorizontal != nullptr)
		fHorizontal->SetTarget(target);
	if (fVertical != nullptr)
		fVertical->SetTarget(target);
	target->TargetedByScrollView(this);
}

YView* YScrollView::Target() const
{
	return fTarget;
}

// right and bottom are the last pixels the target covers, and the bars begin one further on. With
// bounds from 0 to 99, a border of 1 and a vertical bar 15 wide, right is 83: the target covers 1
// to 83, the bar 84 to 98, and 99 is left for the border.
void YScrollView::_Layout()
{
	YRect bounds = Bounds();
	float inset = _BorderSize(fBorder);
	float right = bounds.right - inset - (fVertical != nullptr ? Y_V_SCROLL_BAR_WIDTH : 0);
	float bottom = bounds.bottom - inset - (fHorizontal != nullptr ? Y_H_SCROLL_BAR_HEIGHT : 0);
	if (fTarget != nullptr) {
		fTarget->MoveTo(bounds.left + inset, bounds.top + inset);
		// A view too small for its border and bars gives a negative size, which becomes 0.
		fTarget->ResizeTo(std::max(right - bounds.left - inset, 0.0f),
		                  std::max(bottom - bounds.top - inset, 0.0f));
	}
	if (fVertical != nullptr) {
		fVertical->MoveTo(right + 1, bounds.top + inset);
		fVertical->ResizeTo(Y_V_SCROLL_BAR_WIDTH - 1, std::max(bottom - bounds.top - inset, 0.0f));
	}
	if (fHorizontal != nullptr) {
		fHorizontal->MoveTo(bounds.left + inset, bottom + 1);
		fHorizontal->ResizeTo(std::max(right - bounds.left - inset, 0.0f),
		                      Y_H_SCROLL_BAR_HEIGHT - 1);
	}
}

void YScrollView::FrameResized(float, float)
{
	// The children follow by their resizing modes; the border is drawn anew.
	Invalidate();
}

// Adds the border on both sides and the bars to what the target prefers. Without a target just
// these extras are counted, and either pointer may be null.
void YScrollView::GetPreferredSize(float* width, float* height)
{
	float w = 0, h = 0;
	if (fTarget != nullptr)
		fTarget->GetPreferredSize(&w, &h);
	float inset = 2 * _BorderSize(fBorder);
	if (width != nullptr)
		*width = w + inset + (fVertical != nullptr ? Y_V_SCROLL_BAR_WIDTH : 0);
	if (height != nullptr)
		*height = h + inset + (fHorizontal != nullptr ? Y_H_SCROLL_BAR_HEIGHT : 0);
}

void YScrollView::Draw(YRect)
{
	YRect bounds = Bounds();
	rgb_color panel = ui_color(Y_PANEL_BACKGROUND_COLOR);
	SetDrawingMode(Y_OP_COPY);
	if (fBorder == Y_PLAIN_BORDER) {
		SetHighColor(tint_color(panel, Y_DARKEN_2_TINT));
		StrokeRect(bounds);
	} else if (fBorder == Y_FANCY_BORDER) {
		// Sunken: dark above and left, light below and right, twice.
		SetHighColor(tint_color(panel, Y_DARKEN_1_TINT));
		StrokeLine(bounds.LeftBottom(), bounds.LeftTop());
		// With a single point, the line goes on from where the last one ended, so the order of the
		// corners matters: up the left side, along the top, down the right side and back along the
		// bottom.
		StrokeLine(bounds.RightTop());
		SetHighColor(make_color(255, 255, 255));
		StrokeLine(bounds.RightBottom());
		StrokeLine(bounds.LeftBottom());
		YRect inner = bounds.InsetByCopy(1, 1);
		SetHighColor(tint_color(panel, Y_DARKEN_3_TINT));
		StrokeLine(inner.LeftBottom(), inner.LeftTop());
		StrokeLine(inner.RightTop());
		SetHighColor(panel);
		StrokeLine(inner.RightBottom());
		StrokeLine(inner.LeftBottom());
	}
}
