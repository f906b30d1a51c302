// YStatusBar: the texts, the value and the bar.
#include "interface/StatusBar.h"

#include <algorithm>
#include <cmath>

#include "interface/ControlLook.h"
#include "support/String.h"

using namespace interface_private;

namespace {

// Used until SetBarHeight is called.
const float kDefaultBarHeight = 16;
const float kDefaultMaxValue = 100;
// Between the line of text and the bar, and the least gap between the texts
// at the left and at the right.
const float kTextGap = 3;
const float kMinTextSpacing = 10;

} // namespace

YStatusBar::YStatusBar(YRect frame, const char* name, const char* label, const char* trailingLabel)
    : YView(frame, name, Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW | Y_FRAME_EVENTS),
      fLabel(label != nullptr ? label : ""),
      fTrailingLabel(trailingLabel != nullptr ? trailingLabel : ""),
      fBarColor(make_color(50, 150, 255)), fBarHeight(kDefaultBarHeight), fMax(kDefaultMaxValue),
      fValue(0)
{
	SetPanelColors(this);
	SetHighColor(ui_color(Y_PANEL_TEXT_COLOR));
}

YStatusBar::~YStatusBar() = default;

// The colour affects the bar alone, so the texts are not redrawn.
void YStatusBar::SetBarColor(rgb_color color)
{
	fBarColor = color;
	Invalidate(_BarFrame());
}

rgb_color YStatusBar::BarColor() const
{
	return fBarColor;
}

void YStatusBar::SetBarHeight(float height)
{
	// The outline takes one row above and one below, so 3 is the least height that leaves a row to
	// fill.
	fBarHeight = std::max(height, 3.0f);
	Invalidate();
}

float YStatusBar::BarHeight() const
{
	return fBarHeight;
}

// A value above the new maximum is pulled down: 80 becomes 50 when the maximum becomes 50. fMax
// itself is kept as given, so the upper bound is raised to 0 to keep the clamp's bounds in order.
void YStatusBar::SetMaxValue(float max)
{
	fMax = max;
	fValue = std::clamp(fValue, 0.0f, std::max(fMax, 0.0f));
	Invalidate(_BarFrame());
}

float YStatusBar::MaxValue() const
{
	return fMax;
}

void YStatusBar::SetText(const char* text)
{
	std::string value = text != nullptr ? text : "";
	if (value != fText) {
		fText = value;
		Invalidate();
	}
}

void YStatusBar::SetTrailingText(const char* text)
{
	std::string value = text != nullptr ? text : "";
	if (value != fTrailingText) {
		fTrailingText = value;
		Invalidate();
	}
}

const char* YStatusBar::Text() const
{
	return fText.c_str();
}

const char* YStatusBar::TrailingText() const
{
	return fTrailingText.c_str();
}

const char* YStatusBar::Label() const
{
	return fLabel.c_str();
}

const char* YStatusBar::TrailingLabel() const
{
	return fTrailingLabel.c_str();
}

// Null leaves a text as it is, unlike in SetText and SetTrailingText, where it clears the text.
// The value is kept between 0 and the maximum.
void YStatusBar::SetTo(float value, const char* text, const char* trailingText)
{
	if (text != nullptr)
		SetText(text);
	if (trailingText != nullptr)
		SetTrailingText(trailingText);
	float clamped = std::clamp(value, 0.0f, std::max(fMax, 0.0f));
	if (clamped != fValue) {
		fValue = clamped;
		Invalidate(_BarFrame());
	}
}

// Counts from the clamped value, so what went over the end is lost: at 95 of 100, adding 10 gives
// 100, and taking 10 away then gives 90.
void YStatusBar::Update(float delta, const char* text, const char* trailingText)
{
	SetTo(fValue + delta, text, trailingText);
}

float YStatusBar::CurrentValue() const
{
	return fValue;
}

// Null clears a label here. The maximum, the colour and the height of the bar are kept.
void YStatusBar::Reset(const char* label, const char* trailingLabel)
{
	fLabel = label != nullptr ? label : "";
	fTrailingLabel = trailingLabel != nullptr ? trailingLabel : "";
	fText.clear();
	fTrailingText.clear();
	fValue = 0;
	Invalidate();
}

// Places the bar below one line of text, so it depends on the current font. With bounds from 0, a
// line of 14, the gap of 3 and a height of 16, it covers rows 17 to 32.
YRect YStatusBar::_BarFrame() const
{
	YFont font;
	GetFont(&font);
	YRect bounds = Bounds();
	float top = bounds.top + LineHeight(font) + kTextGap;
	return YRect(bounds.left, top, bounds.right, top + fBarHeight - 1);
}

void YStatusBar::AttachedToWindow()
{
	AdoptParentColors(this);
}

void YStatusBar::Draw(YRect)
{
	YRect bounds = Bounds();
	FillTransparentBackground(this, bounds);
	YFont font;
	GetFont(&font);
	float baseline = CenteredBaseline(font, bounds.top, bounds.top + LineHeight(font) - 1);

	// The right side wins room; the left side is shortened to what is left.
	std::string right = fTrailingText + fTrailingLabel;
	// Measured first, because the left text's room depends on it.
	float rightWidth = font.StringWidth(right.c_str());
	if (!right.empty())
		DrawString(right.c_str(), YPoint(bounds.right + 1 - rightWidth, baseline));
	YString left((fLabel + fText).c_str());
	// In 200 pixels, a right text of 50 leaves 200 - (50 + 10) = 140. Without a right text the
	// left one has the full width and no spacing is taken off.
	float room = bounds.Width() + 1 - (right.empty() ? 0 : rightWidth + kMinTextSpacing);
	font.TruncateString(&left, Y_TRUNCATE_END, room);
	if (left.Length() > 0)
		DrawString(left.String(), YPoint(bounds.left, baseline));

	YRect bar = _BarFrame();
	rgb_color panel = ui_color(Y_PANEL_BACKGROUND_COLOR);
	SetHighColor(tint_color(panel, Y_DARKEN_3_TINT));
	StrokeRect(bar);
	YRect inside = bar.InsetByCopy(1, 1);
	if (!inside.IsValid())
		return;
	// A maximum of 0 or less shows an empty bar and avoids the division.
	float fraction = fMax > 0 ? fValue / fMax : 0;
	// The last filled column, in whole pixels. For an inside from 1 to 100 a quarter gives 1 + 25
	// - 1 = 25; a value of 0 gives 0, left of the inside, so the fill is skipped.
	float filledRight = inside.left + std::floor((inside.Width() + 1) * fraction) - 1;
	if (filledRight >= inside.left) {
		SetHighColor(fBarColor);
		FillRect(YRect(inside.left, inside.top, filledRight, inside.bottom));
		SetHighColor(tint_color(fBarColor, Y_LIGHTEN_2_TINT));
		StrokeLine(inside.LeftTop(), YPoint(filledRight, inside.top));
	}
	// The rest begins one column after the fill, and is left out when the bar is full.
	if (filledRight < inside.right) {
		SetHighColor(tint_color(panel, Y_LIGHTEN_2_TINT));
		FillRect(
		    YRect(std::max(filledRight + 1, inside.left), inside.top, inside.right, inside.bottom));
	}
}

void YStatusBar::FrameResized(float, float)
{
	// The shortened left text, the place of the right text and the fill depend on the width, so
	// everything is redrawn.
	Invalidate();
}

// The width is what both texts need with the spacing between them, but not less than the present
// width. The height reaches to the last row of the bar, as in _BarFrame: 14 + 3 + 16 - 1 = 32.
void YStatusBar::GetPreferredSize(float* width, float* height)
{
	YFont font;
	GetFont(&font);
	if (width != nullptr) {
		float text = font.StringWidth((fLabel + fText).c_str()) +
		             font.StringWidth((fTrailingText + fTrailingLabel).c_str()) + kMinTextSpacing;
		*width = std::max(Frame().Width(), std::ceil(text));
	}
	if (height != nullptr)
		*height = LineHeight(font) + kTextGap + fBarHeight - 1;
}
