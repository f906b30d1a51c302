// TPoseViewFilter: the desktop's pose view filter. An archived object
// ('ARCV') dropped on the desktop would otherwise go to the desktop's shelf
// as a replicant; the filter offers it to the pose view's drop handling
// first, and lets it through when that does not take it.
#pragma once

#include "app/MessageFilter.h"

namespace YPrivate {

class YPoseView;

class TPoseViewFilter : public YMessageFilter
{
public:
	explicit TPoseViewFilter(YPoseView* view);

	filter_result Filter(YMessage* message, YHandler** target) override;

private:
	// The view the filter was added to; it owns the filter.
	YPoseView* fPoseView;
};

} // namespace YPrivate
