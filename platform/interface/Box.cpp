// YBox: the border and the label.
#include "interface/Box.h"

#include <algorithm>
#include <cmath>

#include "interface/ControlLook.h"

using namespace interface_private;

namespace {

// The label begins this far from the left edge and keeps this gap to the
// border on each side.
const float kLabelLeft = 10;
const float kLabelGap = 3;

} // namespace

YBox::YBox(YRect frame, const char* name, uint32 resizingMode, uint32 flags, border_style border)
    : YView(frame, name, resizingMode, flags | Y_WILL_DRAW | Y_FRAME_EVENTS), fBorder(border),
      fHasLabel(false), fLabelView(nullptr)
{
	SetPanelColors(this);
}

YBox::~YBox() = default;

void YBox::SetBorder(border_style border)
{
	if (border == fBorder)
		return;
	fBorder = border;
	Invalidate();
}

border_style YBox::Border() const
{
	return fBorder;
}

// A text label and a label view exclude each other, so setting text first gets rid of the view.
// Null means no label. An empty string still counts as one: Label() returns it and InnerFrame
// keeps a line's height free, though the border stays unbroken and no text is drawn.
void YBox::SetLabel(const char* label)
{
	if (fLabelView != nullptr) {
		RemoveChild(fLabelView);
		delete fLabelView;
		fLabelView = nullptr;
	}
	fHasLabel = label != nullptr;
	fLabel = fHasLabel ? label : "";
	Invalidate();
}

// The box owns the view from here on: the next SetLabel of either kind deletes it. The text
// overload runs first to clear the old label, so that text and view are not both set.
void YBox::SetLabel(YView* labelView)
{
	SetLabel(static_cast<const char*>(nullptr));
	if (labelView == nullptr)
		return;
	fLabelView = labelView;
	if (labelView->Parent() != nullptr)
		labelView->RemoveSelf();
	labelView->MoveTo(kLabelLeft, 0);
	AddChild(labelView);
	Invalidate();
}

const char* YBox::Label() const
{
	return fHasLabel ? fLabel.c_str() : nullptr;
}

YView* YBox::LabelView() const
{
	return fLabelView;
}

float YBox::_TopLine() const
{
	if (fLabelView != nullptr)
		return std::floor(fLabelView->Frame().top + fLabelView->Frame().Height() / 2);
	if (!fHasLabel)
		return Bounds().top;
	YFont font;
	GetFont(&font);
	// The border runs through the middle of the label's line: with a line height of 15 it is drawn
	// 7 pixels below the top.
	return Bounds().top + std::floor(LineHeight(font) / 2);
}

// Left and right stay equal when nothing interrupts the border, which Draw reads as no gap. For
// text 50 wide in a box whose bounds start at 0, the span is 7 to 62: the text covers 10 to 59,
// and the border ends at 7 and resumes at 62.
void YBox::_LabelSpan(float* left, float* right) const
{
	*left = *right = 0;
	if (fLabelView != nullptr) {
		*left = fLabelView->Frame().left - kLabelGap;
		*right = fLabelView->Frame().right + kLabelGap;
	} else if (fHasLabel && !fLabel.empty()) {
		YFont font;
		GetFont(&font);
		*left = Bounds().left + kLabelLeft - kLabelGap;
		*right = Bounds().left + kLabelLeft + std::ceil(font.StringWidth(fLabel.c_str())) +
		         kLabelGap - 1;
	}
}

// The top is the lower of two limits, the border's inset and the first row below the label. With
// bounds from 0, a plain border and a line height of 15, the inset gives 1 and the label 15, so
// the top is 15.
YRect YBox::InnerFrame() const
{
	YRect inner = Bounds();
	float border = fBorder == Y_FANCY_BORDER ? 2 : (fBorder == Y_PLAIN_BORDER ? 1 : 0);
	inner.InsetBy(border, border);
	if (fLabelView != nullptr) {
		inner.top = std::max(inner.top, fLabelView->Frame().bottom + 1);
	} else if (fHasLabel) {
		YFont font;
		GetFont(&font);
		inner.top = std::max(inner.top, Bounds().top + LineHeight(font));
	}
	return inner;
}

void YBox::AttachedToWindow()
{
	AdoptParentColors(this);
}

void YBox::Draw(YRect)
{
	FillTransparentBackground(this, Bounds());
	YRect frame = Bounds();
	frame.top = _TopLine();
	float gapLeft, gapRight;
	_LabelSpan(&gapLeft, &gapRight);
	bool gap = gapRight > gapLeft;
	rgb_color panel =
	    ViewColor() == Y_TRANSPARENT_COLOR ? ui_color(Y_PANEL_BACKGROUND_COLOR) : ViewColor();
	// The top edge is drawn in two pieces, leaving room for the label.
	auto topEdge = [&](float y, float left, float right) {
		if (!gap) {
			StrokeLine(YPoint(left, y), YPoint(right, y));
			return;
		}
		if (gapLeft > left)
			StrokeLine(YPoint(left, y), YPoint(gapLeft, y));
		if (gapRight < right)
			StrokeLine(YPoint(gapRight, y), YPoint(right, y));
	};

	if (fBorder == Y_FANCY_BORDER) {
		// Etched: a dark line with a light one inside it, the dark outline
		// one pixel in from the light one on the right and bottom.
		YRect dark(frame.left, frame.top, frame.right - 1, frame.bottom - 1);
		// For a frame of 0 to 99 across, dark spans 0 to 98 and light 1 to 99.
		YRect light(frame.left + 1, frame.top + 1, frame.right, frame.bottom);
		SetHighColor(tint_color(panel, Y_DARKEN_2_TINT));
		topEdge(dark.top, dark.left, dark.right);
		StrokeLine(dark.LeftTop(), dark.LeftBottom());
		StrokeLine(dark.RightTop(), dark.RightBottom());
		StrokeLine(dark.LeftBottom(), dark.RightBottom());
		SetHighColor(tint_color(panel, Y_LIGHTEN_MAX_TINT));
		topEdge(light.top, light.left, light.right - 1);
		StrokeLine(YPoint(light.left, light.top), YPoint(light.left, light.bottom - 1));
		StrokeLine(light.RightTop(), light.RightBottom());
		StrokeLine(light.LeftBottom(), light.RightBottom());
	} else if (fBorder == Y_PLAIN_BORDER) {
		SetHighColor(tint_color(panel, Y_DARKEN_3_TINT));
		topEdge(frame.top, frame.left, frame.right);
		StrokeLine(frame.LeftTop(), frame.LeftBottom());
		StrokeLine(frame.RightTop(), frame.RightBottom());
		StrokeLine(frame.LeftBottom(), frame.RightBottom());
	}

	// The text is centred in the same line height that _TopLine halves, so the border meets it at
	// mid-height.
	if (fHasLabel && !fLabel.empty()) {
		YFont font;
		GetFont(&font);
		SetHighColor(ui_color(Y_PANEL_TEXT_COLOR));
		DrawString(fLabel.c_str(), YPoint(Bounds().left + kLabelLeft,
		                                  CenteredBaseline(font, Bounds().top,
		                                                   Bounds().top + LineHeight(font) - 1)));
	}
}

void YBox::FrameResized(float, float)
{
	// The border moves with the edges.
	Invalidate();
}

// The current size is the least that is returned, so the answer does not shrink the box. A label
// 80 wide asks for at least 100, the left offset on both sides. Either pointer may be null.
void YBox::GetPreferredSize(float* width, float* height)
{
	float labelWidth = 0, labelHeight = 0;
	if (fLabelView != nullptr) {
		fLabelView->GetPreferredSize(&labelWidth, &labelHeight);
	} else if (fHasLabel) {
		YFont font;
		GetFont(&font);
		labelWidth = std::ceil(font.StringWidth(fLabel.c_str()));
		labelHeight = LineHeight(font);
	}
	if (width != nullptr)
		*width = std::max(Frame().Width(), labelWidth + 2 * kLabelLeft);
	if (height != nullptr)
		*height = std::max(Frame().Height(), labelHeight + 4);
}
