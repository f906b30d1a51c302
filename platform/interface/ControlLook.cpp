// The shared look of the controls.
#include "interface/ControlLook.h"

#include <algorithm>
#include <cmath>

#include "interface/Font.h"
#include "interface/InterfaceDefs.h"
#include "interface/View.h"

namespace interface_private {

// Measures fonts, picks colours and draws the parts that controls share, on a view passed in by
// the caller. Nothing is kept between calls: colours are asked of ui_color and tinted each time,
// and text sizes come from the font given or the view's own. The drawing functions leave the
// view's high colour changed, so a caller sets its own before drawing more. The mark functions
// share one set of offsets, so the mark's frame, the label and the preferred size agree.
float LineHeight(const YFont& font)
{
	font_height height;
	font.GetHeight(&height);
	return std::ceil(height.ascent + height.descent + height.leading);
}

float CenteredBaseline(const YFont& font, float top, float bottom)
{
	font_height height;
	font.GetHeight(&height);
	// Bounds include their last pixel, hence the + 1. With top 0, bottom 19, ascent 11 and descent
	// 3 this gives 28 / 2 = 14: the text reaches from 3 to 17, with three pixels free on either
	// side. Leading is left out.
	return std::floor((top + bottom + 1 + height.ascent - height.descent) / 2);
}

void SetPanelColors(YView* view)
{
	view->SetViewColor(ui_color(Y_PANEL_BACKGROUND_COLOR));
	view->SetLowColor(ui_color(Y_PANEL_BACKGROUND_COLOR));
}

void AdoptParentColors(YView* view)
{
	rgb_color panel = ui_color(Y_PANEL_BACKGROUND_COLOR);
	YView* parent = view->Parent();
	rgb_color color = parent != nullptr ? parent->ViewColor() : panel;
	// A transparent parent paints its background in its low colour, so that is the colour to
	// match.
	if (color == Y_TRANSPARENT_COLOR)
		color = parent->LowColor();
	// Still having the panel colour counts as not having been given another. The two colours are
	// tested apart, so one set by hand stays while the other follows the parent.
	if (view->ViewColor() == panel)
		view->SetViewColor(color);
	if (view->LowColor() == panel)
		view->SetLowColor(color);
}

void FillTransparentBackground(YView* view, YRect rect)
{
	if (view->ViewColor() != Y_TRANSPARENT_COLOR)
		return;
	view->SetHighColor(view->LowColor());
	view->FillRect(rect);
}

rgb_color LabelColor(bool enabled)
{
	rgb_color text = ui_color(Y_CONTROL_TEXT_COLOR);
	return enabled ? text : tint_color(ui_color(Y_PANEL_BACKGROUND_COLOR), Y_DISABLED_LABEL_TINT);
}

rgb_color FaceColor(bool pressed, bool enabled)
{
	rgb_color panel = ui_color(Y_PANEL_BACKGROUND_COLOR);
	// Tints below 1 lighten, the more so the further they are from 1: 0.85 stays nearer the panel
	// than the 0.7 of an enabled face.
	if (!enabled)
		return tint_color(panel, 0.85f);
	return pressed ? tint_color(panel, Y_DARKEN_2_TINT) : tint_color(panel, 0.7f);
}

rgb_color FrameColor(bool enabled)
{
	rgb_color panel = ui_color(Y_PANEL_BACKGROUND_COLOR);
	return tint_color(panel, enabled ? Y_DARKEN_4_TINT : Y_DARKEN_2_TINT);
}

void DrawFace(YView* view, YRect frame, float radius, bool pressed, bool enabled)
{
	view->SetHighColor(FaceColor(pressed, enabled));
	if (radius > 0)
		view->FillRoundRect(frame, radius, radius);
	else
		view->FillRect(frame);
	// A lighter line along the top and left edges, inside the frame.
	if (enabled && !pressed) {
		YRect inner = frame.InsetByCopy(1, 1);
		// The light lines stop short of the round corners: with a radius of 4 they start and end 3
		// pixels in.
		float r = radius > 0 ? radius - 1 : 0;
		view->SetHighColor(255, 255, 255);
		view->StrokeLine(YPoint(inner.left + r, inner.top), YPoint(inner.right - r, inner.top));
		view->StrokeLine(YPoint(inner.left, inner.top + r), YPoint(inner.left, inner.bottom - r));
	}
	view->SetHighColor(FrameColor(enabled));
	if (radius > 0)
		view->StrokeRoundRect(frame, radius, radius);
	else
		view->StrokeRect(frame);
}

void DrawFocusLine(YView* view, float left, float right, float y)
{
	view->SetHighColor(keyboard_navigation_color());
	view->StrokeLine(YPoint(left, y), YPoint(right, y));
}

namespace {

const float kMarkSize = 10;
const float kMarkLeft = 2;
const float kMarkLabelLeft = 18;

} // namespace

YRect MarkFrame(YRect bounds)
{
	// For bounds from 0 to 19 the middle is 10 and the mark runs from 5 to 15, both included,
	// which makes 11 pixels. Rounding down keeps it on whole pixels.
	float middle = std::floor((bounds.top + bounds.bottom + 1) / 2);
	float top = middle - kMarkSize / 2;
	return YRect(bounds.left + kMarkLeft, top, bounds.left + kMarkLeft + kMarkSize,
	             top + kMarkSize);
}

void DrawMarkLabel(YView* view, const char* label, bool enabled, bool focus)
{
	if (label == nullptr || label[0] == '\0')
		return;
	YRect bounds = view->Bounds();
	YFont font;
	view->GetFont(&font);
	float x = bounds.left + kMarkLabelLeft;
	float baseline = CenteredBaseline(font, bounds.top, bounds.bottom);
	view->SetHighColor(LabelColor(enabled));
	view->DrawString(label, YPoint(x, baseline));
	// The line goes two pixels below the baseline, or on the last row of a view too low for that.
	if (focus)
		DrawFocusLine(view, x, x + font.StringWidth(label) - 1,
		              std::min(baseline + 2, bounds.bottom));
}

void GetMarkPreferredSize(const YView* view, const char* label, float* width, float* height)
{
	// Either result pointer may be null. A line height of 14 gives a height of 17; a very small
	// font still gets 13, room for the mark.
	YFont font;
	view->GetFont(&font);
	if (width != nullptr) {
		float text = label != nullptr ? std::ceil(font.StringWidth(label)) : 0;
		*width = kMarkLabelLeft + text + 2;
	}
	if (height != nullptr)
		*height = std::max(LineHeight(font), kMarkSize) + 3;
}

} // namespace interface_private
