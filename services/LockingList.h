// LockingList: a YObjectList with a lock of its own, for lists that several
// threads reach (the application's list of windows). The list never locks
// itself: whoever walks or changes it holds the lock around the whole walk or
// change.
#pragma once

#include "services/ObjectList.h"
#include "support/Locker.h"

namespace YPrivate {

template <class T> class LockingList : public YObjectList<T>
{
public:
	explicit LockingList(int32 itemsPerBlock = 20, bool owning = false)
	    : YObjectList<T>(itemsPerBlock, owning)
	{
	}
	// Waits for the walk in progress to end; the locker goes first, so that
	// threads still waiting for it fail instead of touching a dead list.
	~LockingList() override { fLock.Lock(); }

	// Recursive for the thread that holds it; false once the list is going away.
	bool Lock() { return fLock.Lock(); }
	void Unlock() { fLock.Unlock(); }
	bool IsLocked() const { return fLock.IsLocked(); }

private:
	YLocker fLock;
};

} // namespace YPrivate
