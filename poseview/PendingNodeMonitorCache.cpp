/*
 * Holds copies of node notices until the pose they concern turns up, then feeds them back to the
 * view. Add() stamps a notice with its expiry time after dropping stale ones, and
 * PoseCreatedOrMoved() takes the matching entries out and replays them. The list owns its entries;
 * one that is removed is deleted or passed to a unique_ptr.
 */
#include "poseview/PendingNodeMonitorCache.h"

#include "poseview/Pose.h"
#include "poseview/PoseView.h"

#include "services/Model.h"

#include "kernel/OS.h"

#include <memory>
#include <vector>

namespace YPrivate {

PendingNodeMonitorEntry::PendingNodeMonitorEntry(const node_ref& node, const YMessage* notice,
                                                 bigtime_t now)
    : fExpiresAfter(now + kLifetime), fNotice(*notice), fNode(node)
{
}

PendingNodeMonitorCache::PendingNodeMonitorCache() : fList(10, true) {}

status_t PendingNodeMonitorCache::Add(const YMessage* notice)
{
	int32 device;
	int64 inode;
	status_t status = notice->FindInt32("device", &device);
	if (status == Y_OK)
		status = notice->FindInt64("node", &inode);
	if (status != Y_OK)
		return status;
	node_ref node(device, inode);
	bigtime_t now = system_time();
	_RemoveOldEntries(now);
	fList.AddItem(new PendingNodeMonitorEntry(node, notice, now));
	return Y_OK;
}

void PendingNodeMonitorCache::PoseCreatedOrMoved(YPoseView* view, const YPose* pose)
{
	// Taken out before any is replayed: a replay may move a pose again and
	// come back here.
	const node_ref* node = pose->TargetModel()->NodeRef();
	bigtime_t now = system_time();
	std::vector<std::unique_ptr<PendingNodeMonitorEntry>> due;
	// The index advances only when nothing was removed, since a removal moves the next entry into
	// slot i.
	for (int32 i = 0; i < fList.CountItems();) {
		PendingNodeMonitorEntry* entry = fList.ItemAt(i);
		if (entry->TooOld(now)) {
			delete fList.RemoveItemAt(i);
		} else if (entry->Match(node)) {
			due.emplace_back(fList.RemoveItemAt(i));
		} else {
			i++;
		}
	}
	// The vector keeps the notices alive during the calls and frees them on return.
	for (const auto& entry : due)
		view->FSNotification(entry->NodeMonitor());
}

void PendingNodeMonitorCache::RemoveOldEntries()
{
	_RemoveOldEntries(system_time());
}

void PendingNodeMonitorCache::_RemoveOldEntries(bigtime_t now)
{
	// Runs backwards, so that a removal shifts only entries already checked.
	for (int32 i = fList.CountItems() - 1; i >= 0; i--) {
		if (fList.ItemAt(i)->TooOld(now))
			delete fList.RemoveItemAt(i);
	}
}

void PendingNodeMonitorCache::RemoveEntries(const node_ref* node)
{
	for (int32 i = fList.CountItems() - 1; i >= 0; i--) {
		if (fList.ItemAt(i)->Match(node))
			delete fList.RemoveItemAt(i);
	}
}

} // namespace YPrivate
