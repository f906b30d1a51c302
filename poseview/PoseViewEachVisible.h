// The walk over the poses shown between the view's top and bottom, for the
// pose view's own files: list rows in order with their index, or the icon
// poses in vertical order (index -1) from the first whose icon may reach
// into the bounds.
#pragma once

#include "poseview/Pose.h"
#include "poseview/PoseView.h"

#include <algorithm>

namespace YPrivate {

template <typename F> void YPoseView::_EachVisiblePose(F&& each)
{
	YRect bounds = Bounds();
	if (ViewMode() == kListMode) {
		int32 count = fPoseList->CountItems();
		for (int32 row = std::max(0, int32(bounds.top / fListElemHeight)); row < count; row++) {
			if (row * fListElemHeight > bounds.bottom)
				break;
			each(fPoseList->ItemAt(row), row);
		}
		return;
	}
	// The vertically sorted list, from the first pose whose icon may reach
	// into the bounds.
	YPose** items = fVSPoseList->Items();
	int32 count = fVSPoseList->CountItems();
	float top = bounds.top - fIconPoseHeight;
	YPose** first = std::lower_bound(items, items + count, top, [](const YPose* pose, float y) {
		return pose->Location().y < y;
	});
	for (YPose** at = first; at != items + count; at++) {
		if ((*at)->Location().y > bounds.bottom)
			break;
		each(*at, int32(-1));
	}
}

} // namespace YPrivate
