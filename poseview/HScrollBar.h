// YHScrollBar: the horizontal scroll bar of a pose view, which scrolls the
// view's column titles along with its list.
#pragma once

#include "interface/ScrollBar.h"

namespace YPrivate {

class YTitleView;

class YHScrollBar : public YScrollBar
{
public:
	YHScrollBar(YRect frame, const char* name, YView* target);

	// The titles to scroll along; none until the pose view gives them.
	void SetTitleView(YTitleView* titleView) { fTitleView = titleView; }

	void ValueChanged(float value) override;

private:
	YTitleView* fTitleView = nullptr;
};

} // namespace YPrivate
