// YStringView: text, alignment and drawing.
#include "interface/StringView.h"

#include <cmath>

#include "interface/ControlLook.h"

using namespace interface_private;

// A null text is kept apart from an empty one: fText is empty for both, and fHasText lets Text()
// give null back.
YStringView::YStringView(YRect frame, const char* name, const char* text, uint32 resizingMode,
                         uint32 flags)
    : YView(frame, name, resizingMode, flags | Y_WILL_DRAW), fText(text != nullptr ? text : ""),
      fHasText(text != nullptr), fAlignment(Y_ALIGN_LEFT)
{
	SetPanelColors(this);
	SetHighColor(ui_color(Y_PANEL_TEXT_COLOR));
}

YStringView::~YStringView() = default;

void YStringView::SetText(const char* text)
{
	bool hasText = text != nullptr;
	// Both the flag and the text must match, because going from null to "" changes what Text()
	// returns although fText stays the same.
	if (hasText == fHasText && fText == (hasText ? text : ""))
		return;
	fHasText = hasText;
	fText = hasText ? text : "";
	Invalidate();
}

const char* YStringView::Text() const
{
	return fHasText ? fText.c_str() : nullptr;
}

void YStringView::SetAlignment(alignment flag)
{
	if (flag == fAlignment)
		return;
	fAlignment = flag;
	Invalidate();
}

alignment YStringView::Alignment() const
{
	return fAlignment;
}

void YStringView::AttachedToWindow()
{
	AdoptParentColors(this);
}

void YStringView::Draw(YRect)
{
	FillTransparentBackground(this, Bounds());
	if (fText.empty())
		return;
	// The right edge is inclusive, hence the + 1 below: with bounds 0 to 99, a text 40 wide starts
	// at 60 when aligned right and at 30 when centred.
	YRect bounds = Bounds();
	YFont font;
	GetFont(&font);
	float width = font.StringWidth(fText.c_str());
	float x = bounds.left;
	if (fAlignment == Y_ALIGN_RIGHT)
		x = bounds.right + 1 - width;
	else if (fAlignment == Y_ALIGN_CENTER)
		x = std::floor((bounds.left + bounds.right + 1 - width) / 2);
	DrawString(fText.c_str(), YPoint(x, CenteredBaseline(font, bounds.top, bounds.bottom)));
}

void YStringView::GetPreferredSize(float* width, float* height)
{
	YFont font;
	GetFont(&font);
	// Rounded up so that a fraction of a pixel is not lost: 40.2 asks for 41.
	if (width != nullptr)
		*width = std::ceil(font.StringWidth(fText.c_str()));
	if (height != nullptr)
		*height = LineHeight(font);
}
