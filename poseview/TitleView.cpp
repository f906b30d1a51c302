#include "poseview/TitleView.h"

#include "poseview/PoseView.h"
#include "poseview/ViewState.h"

#include "interface/Font.h"

namespace YPrivate {

namespace {

constexpr rgb_color kTitleBackground = {220, 220, 220, 255};
constexpr rgb_color kLightGray = {150, 150, 150, 255};
constexpr rgb_color kGray = {100, 100, 100, 255};
constexpr rgb_color kWhite = {255, 255, 255, 255};
constexpr rgb_color kBlack = {0, 0, 0, 255};

} // namespace

YTitleView::YTitleView(YRect frame, YPoseView* view)
    : YView(frame, "TitleView", Y_FOLLOW_LEFT_RIGHT | Y_FOLLOW_TOP, Y_WILL_DRAW), fPoseView(view)
{
	SetHighColor(kTitleBackground);
	SetLowColor(kTitleBackground);
	SetViewColor(kTitleBackground);
	YFont font(*oz_plain_font);
	font.SetSize(9);
	SetFont(&font);
	Reset();
}

YTitleView::~YTitleView()
{
	if (fPoseView != nullptr && fPoseView->fTitleView == this)
		fPoseView->fTitleView = nullptr;
}

void YTitleView::Reset()
{
	Invalidate();
}

void YTitleView::Draw(YRect)
{
	YRect bounds = Bounds();
	SetHighColor(kGray);
	StrokeLine(bounds.LeftTop(), bounds.RightTop());
	StrokeLine(bounds.LeftBottom(), bounds.RightBottom());
	SetHighColor(kLightGray);
	StrokeLine(YPoint(bounds.left, bounds.bottom - 1), YPoint(bounds.right, bounds.bottom - 1));
	SetHighColor(kWhite);
	StrokeLine(YPoint(bounds.left, bounds.top + 1), YPoint(bounds.right, bounds.top + 1));

	font_height height;
	GetFontHeight(&height);
	if (fPoseView == nullptr)
		return;
	for (int32 i = 0; i < fPoseView->CountColumns(); i++) {
		YColumn* column = fPoseView->ColumnAt(i);
		// A title runs from 10 pixels left of its column to 5 right of it.
		YRect title(column->Offset() - 10, 0, column->Offset() + column->Width() + 5,
		            kTitleViewHeight);
		SetHighColor(kBlack);
		DrawString(column->Title(), YPoint(column->Offset(), title.bottom - 2 - height.descent));
		SetHighColor(kGray);
		StrokeLine(YPoint(title.right, title.top + 2), YPoint(title.right, title.bottom - 2));
	}
}

} // namespace YPrivate
