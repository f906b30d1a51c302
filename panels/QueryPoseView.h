// YQueryPoseView: the pose view of a query window, which shows a query's
// results, always as a list.
//
// FIXME: only what the pose view's own code relies on exists yet; running
// the query and following its live results, its columns and saved state
// come with the query window.
#pragma once

#include "poseview/PoseView.h"

namespace YPrivate {

class YQueryPoseView : public YPoseView
{
public:
	// Takes the Model of the query file.
	YQueryPoseView(Model* model, YRect frame, uint32 resizeMask = Y_FOLLOW_ALL);

	// A query window shows a list, whatever it is asked.
	void SetViewMode(uint32 mode) override;
	// Results are watched for every change a column can show: their names
	// too.
	uint32 WatchNewNodeMask() override;
};

} // namespace YPrivate
