// A recursive lock with a name: the thread that holds it may lock it again and
// must unlock it as often. Loopers, caches and shared tables are guarded by it.
// Destroying a locker wakes the threads that wait for it, whose Lock() then
// fails, and waits until they have left; a thread must not use the locker
// after such a failure, nor start to lock one that is being destroyed.
#pragma once

#include "support/String.h"
#include "support/SupportDefs.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

class YLocker
{
public:
	explicit YLocker(const char* name = nullptr);
	~YLocker();
	YLocker(const YLocker&) = delete;
	YLocker& operator=(const YLocker&) = delete;

	// Waits as long as it takes; false only when the locker is being destroyed.
	bool Lock();
	// Y_OK, Y_TIMED_OUT when another thread still holds it after `timeout`
	// microseconds (0 only tries; Y_INFINITE_TIMEOUT waits as Lock does), or
	// Y_BAD_VALUE when the locker is being destroyed.
	status_t LockWithTimeout(bigtime_t timeout);
	// Undoes one Lock; a thread that does not hold the locker changes nothing.
	void Unlock();

	// Whether the calling thread holds it.
	bool IsLocked() const;
	// The holder's thread id (the Linux thread id, as the kernel kit's threads
	// have), or -1.
	thread_id LockingThread() const;
	// How many times the holder has locked it (0 when free).
	int32 CountLocks() const;
	const char* Name() const { return fName.String(); }

private:
	status_t _Lock(bool wait, bigtime_t timeout);
	status_t _LockLocked(std::unique_lock<std::mutex>& guard, bool wait, bigtime_t timeout);

	YString fName;
	mutable std::mutex fMutex;
	std::condition_variable fCondition;
	thread_id fOwner;
	int32 fCount;               // recursion depth of the owner
	std::atomic<int32> fInside; // threads inside Lock or LockWithTimeout
	bool fDestroying;
};
