// Internal: the lock of one node's typed attributes, held by one thread of
// one process of the user at a time, while it moves a value between the node
// and the attribute store.
//
// Threads of a process meet on a mutex of the node's stripe. Processes meet
// on an open-file-description lock of one byte of the lock file beside the
// attribute store ($XDG_DATA_HOME/orchard-layer/attributes.lock), at an offset
// given by the node; the file stays empty, the offsets only name the nodes.
// The kernel lets such a lock go when the process ends, killed or not, and a
// child made by fork opens the file anew, so that it does not share its
// parent's locks. Where the lock file cannot be made (no data folder, a
// read-only one), the lock holds between the threads of the process only.
// The locks of two nodes are never held at once.
#pragma once

#include "support/SupportDefs.h"

namespace YPrivate {

class NodeAttributeLock
{
public:
	// volume and node as in the store's key (StoreKey).
	NodeAttributeLock(int64 volume, int64 node);
	~NodeAttributeLock();
	NodeAttributeLock(const NodeAttributeLock&) = delete;
	NodeAttributeLock& operator=(const NodeAttributeLock&) = delete;

private:
	uint64 fOffset;
	int fFd; // the lock file, -1 when only the threads are kept apart
};

} // namespace YPrivate
