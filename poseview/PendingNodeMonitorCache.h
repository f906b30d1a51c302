// PendingNodeMonitorCache: the notices a pose view got before it had the
// pose they are about (the add-poses thread had not reached the entry yet).
// Each is kept for ten seconds and replayed when a pose of its node appears
// through a move or a rename.
#pragma once

#include "services/ObjectList.h"

#include "app/Message.h"
#include "app/Refs.h"
#include "support/SupportDefs.h"

namespace YPrivate {

class YPose;
class YPoseView;

class PendingNodeMonitorEntry
{
public:
	// How long a notice is kept.
	static constexpr bigtime_t kLifetime = 10000000;

	PendingNodeMonitorEntry(const node_ref& node, const YMessage* notice, bigtime_t now);

	bool TooOld(bigtime_t now) const { return now > fExpiresAfter; }
	bool Match(const node_ref* node) const { return *node == fNode; }
	const YMessage* NodeMonitor() const { return &fNotice; }

private:
	bigtime_t fExpiresAfter;
	YMessage fNotice;
	node_ref fNode;
};

class PendingNodeMonitorCache
{
public:
	PendingNodeMonitorCache();

	// Keeps a copy of a notice that names its node (int32 "device", int64
	// "node"); otherwise the look-up's status and nothing is kept. Expired
	// notices go first, so that the cache holds no more than ten seconds'
	// worth.
	status_t Add(const YMessage* notice);
	// Replays, in the order they came, the notices kept for the pose's node
	// through the view's FSNotification, and forgets them (and every expired
	// one).
	void PoseCreatedOrMoved(YPoseView* view, const YPose* pose);
	void RemoveOldEntries();
	void RemoveEntries(const node_ref* node);
	int32 CountEntries() const { return fList.CountItems(); }

private:
	void _RemoveOldEntries(bigtime_t now);

	YObjectList<PendingNodeMonitorEntry> fList;
};

} // namespace YPrivate
