#include "services/TitledSeparatorItem.h"

#include "interface/Menu.h"
#include "services/InterfaceUtils.h"
#include "support/String.h"

#include <algorithm>
#include <cmath>

namespace YPrivate {

namespace {

// The lines and the title's shadow, and the title itself.
constexpr float kLineTint = Y_DARKEN_1_TINT;  // 1.147
constexpr float kTitleTint = Y_DARKEN_3_TINT; // 1.407
// The title is cut to the frame's width less this room for the lines.
constexpr float kTitleMargin = 30;
// The gap in the lines opens this far before the title and after it.
constexpr float kGapLead = 5;

} // namespace

TitledSeparatorItem::TitledSeparatorItem(const char* label) : YMenuItem(label, nullptr)
{
	YMenuItem::SetEnabled(false);
}

TitledSeparatorItem::~TitledSeparatorItem() = default;

void TitledSeparatorItem::SetEnabled(bool) {}

void TitledSeparatorItem::GetContentSize(float* width, float* height)
{
	YMenuItem::GetContentSize(width, height);
}

void TitledSeparatorItem::Draw()
{
	YMenu* menu = Menu();
	if (menu == nullptr || !Frame().IsValid())
		return;
	YRect frame = Frame();
	menu_info info;
	get_menu_info(&info);
	float inset = info.separator == 0 ? 1 : 10;
	frame.left += inset;
	frame.right -= inset;

	std::unique_ptr<YString> title = TruncString(menu, Label(), frame.Width() - kTitleMargin);
	float titleWidth = menu->StringWidth(title->String());

	rgb_color background = ui_color(Y_MENU_BACKGROUND_COLOR);
	rgb_color lineColor = tint_color(background, kLineTint);

	menu->PushState();
	menu->SetDrawingMode(Y_OP_COPY);
	menu->SetHighColor(lineColor);
	// The gap, and its mirror on the right.
	float gap = std::max(0.0f, (frame.Width() - titleWidth) / 2 - kGapLead);
	float gapLeft = frame.left + gap;
	float gapRight = frame.right - gap;
	float middle = std::floor((frame.top + frame.bottom) / 2);
	int32 rows = info.separator == 2 ? 3 : 2;
	for (int32 row = 0; row < rows; row++) {
		// In the three-line style each row reaches one pixel less far out
		// on both sides than the row above.
		float in = rows == 3 ? float(row) : 0;
		float y = middle + row;
		menu->StrokeLine(YPoint(frame.left + in, y), YPoint(gapLeft, y));
		menu->StrokeLine(YPoint(gapRight, y), YPoint(frame.right - in, y));
	}

	font_height height;
	menu->GetFontHeight(&height);
	YPoint where(gapLeft + kGapLead, ContentLocation().y + std::ceil(height.ascent));
	menu->SetLowColor(background);
	menu->SetHighColor(lineColor);
	menu->DrawString(title->String(), YPoint(where.x + 1, where.y + 1));
	menu->SetHighColor(tint_color(background, kTitleTint));
	menu->DrawString(title->String(), where);
	menu->PopState();
}

} // namespace YPrivate
