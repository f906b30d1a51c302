/*
 * Passes a new scroll value to the column titles first, keeping their vertical position, and then
 * to the base scroll bar.
 */
#include "poseview/HScrollBar.h"

#include "poseview/TitleView.h"

namespace YPrivate {

YHScrollBar::YHScrollBar(YRect frame, const char* name, YView* target)
    : YScrollBar(frame, name, target, 0, 1, Y_HORIZONTAL)
{
}

void YHScrollBar::ValueChanged(float value)
{
	if (fTitleView != nullptr)
		fTitleView->ScrollTo(value, fTitleView->Bounds().top);
	YScrollBar::ValueChanged(value);
}

} // namespace YPrivate
