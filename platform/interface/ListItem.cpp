// YListItem and YStringItem.
#include "interface/ListItem.h"

#include <cmath>

#include "interface/ControlLook.h"
#include "interface/Font.h"
#include "interface/View.h"

using namespace interface_private;

namespace {

// Room around a text row's line, and before its text.
const float kTextRowPadding = 2;
// Counted twice in a row's width, so the same room is left after the text.
const float kTextLeft = 4;

} // namespace

// Width and height stay 0 until Update or a setter gives them values; a list lays out a row of
// height 0 as 1 high.
YListItem::YListItem(uint32 outlineLevel, bool expanded)
    : fWidth(0), fHeight(0), fLevel(outlineLevel), fSelected(false), fEnabled(true),
      fExpanded(expanded), fHasSubitems(false)
{
}

YListItem::~YListItem() = default;

// Takes the width from the owner and the height from the font. A null argument leaves the matching
// size as it was.
void YListItem::Update(YView* owner, const YFont* font)
{
	if (owner != nullptr)
		fWidth = owner->Bounds().Width();
	if (font != nullptr)
		fHeight = LineHeight(*font);
}

YStringItem::YStringItem(const char* text, uint32 outlineLevel, bool expanded)
    : YListItem(outlineLevel, expanded), fText(text != nullptr ? text : ""), fBaselineOffset(0)
{
}

YStringItem::~YStringItem() = default;

// Changes the text only. The width keeps its last measured value until the next Update.
void YStringItem::SetText(const char* text)
{
	fText = text != nullptr ? text : "";
}

void YStringItem::DrawItem(YView* owner, YRect frame, bool complete)
{
	rgb_color background = owner->ViewColor();
	// A transparent view colour can be neither filled with nor tinted, so the document background
	// stands in for it.
	if (background == Y_TRANSPARENT_COLOR)
		background = ui_color(Y_DOCUMENT_BACKGROUND_COLOR);
	// An unselected row is filled only when complete is set; otherwise it draws its text over
	// whatever background is already there.
	if (IsSelected() || complete) {
		owner->SetHighColor(IsSelected() ? tint_color(background, Y_HIGHLIGHT_BACKGROUND_TINT)
		                                 : background);
		owner->FillRect(frame);
	}
	owner->SetHighColor(IsEnabled() ? ui_color(Y_DOCUMENT_TEXT_COLOR)
	                                : tint_color(background, Y_DISABLED_LABEL_TINT));
	YFont font;
	owner->GetFont(&font);
	// The offset is 0 until Update has run with a font; until then the baseline is worked out from
	// the frame on each draw.
	float baseline = fBaselineOffset > 0 ? frame.top + fBaselineOffset
	                                     : CenteredBaseline(font, frame.top, frame.bottom);
	owner->DrawString(fText.c_str(), YPoint(frame.left + kTextLeft, baseline));
}

// Replaces the sizes set by the base class with ones measured from the text. With a line height of
// 14 and text 50.3 wide, the row becomes 14 + 4 = 18 high and 51 + 8 = 59 wide. Without a font
// only the base class's width applies.
void YStringItem::Update(YView* owner, const YFont* font)
{
	YListItem::Update(owner, font);
	if (font == nullptr)
		return;
	SetHeight(LineHeight(*font) + 2 * kTextRowPadding);
	SetWidth(std::ceil(font->StringWidth(fText.c_str())) + 2 * kTextLeft);
	// The row spans 0 to Height() - 1 because rectangles include their last pixel. DrawItem adds
	// the offset to the frame's top.
	fBaselineOffset = CenteredBaseline(*font, 0, Height() - 1);
}
