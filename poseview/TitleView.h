// YTitleView: the strip of column titles above a pose view in list mode,
// created by the pose view and scrolled with it.
//
// FIXME: it draws the titles only; marking the sort columns, the resize
// cursor and the column gestures (resizing, moving, removing, sorting, the
// attributes menu) come with the title view's own behaviour.
#pragma once

#include "interface/View.h"

namespace YPrivate {

class YPoseView;

// The height of the strip (its frame runs from top to top + 16).
constexpr float kTitleViewHeight = 16;

class YTitleView : public YView
{
public:
	YTitleView(YRect frame, YPoseView* view);
	~YTitleView() override;

	// The pose view goes first: the titles stay, without columns.
	void Orphan() { fPoseView = nullptr; }

	// Takes the titles anew from the pose view's columns.
	void Reset();
	void Draw(YRect update) override;

private:
	YPoseView* fPoseView;
};

} // namespace YPrivate
