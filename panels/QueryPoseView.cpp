/*
 * Holds a pose view to list mode: the constructor passes kListMode and SetViewMode ignores
 * whatever is asked later.
 */
#include "panels/QueryPoseView.h"

#include "storage/NodeMonitor.h"

namespace YPrivate {

YQueryPoseView::YQueryPoseView(Model* model, YRect frame, uint32 resizeMask)
    : YPoseView(model, frame, kListMode, resizeMask)
{
}

void YQueryPoseView::SetViewMode(uint32) {}

uint32 YQueryPoseView::WatchNewNodeMask()
{
	return Y_WATCH_NAME | Y_WATCH_STAT | Y_WATCH_ATTR;
}

} // namespace YPrivate
