// A looper's lock: recursive, with a time-out, and able to outlive its looper.
// Messengers and Lock() reach it through a shared pointer, so a thread waiting
// for a looper that is being deleted wakes with a failure instead of touching
// freed memory. The clipboard uses the same lock for its holders in one process.
#pragma once

#include "support/SupportDefs.h"

#include <condition_variable>
#include <mutex>

namespace YAppPrivate {

class LooperLock
{
public:
	LooperLock() = default;
	LooperLock(const LooperLock&) = delete;
	LooperLock& operator=(const LooperLock&) = delete;

	// Y_OK; Y_TIMED_OUT when another thread holds it after `timeout`
	// (Y_INFINITE_TIMEOUT waits as long as it takes); Y_BAD_VALUE once closed.
	status_t Lock(bigtime_t timeout = Y_INFINITE_TIMEOUT);
	// Undoes one Lock of the calling thread; others change nothing.
	void Unlock();
	// Lets go of every hold the calling thread has; returns how many.
	int32 UnlockAll();
	// From now on every Lock fails and waiters wake; the holder keeps it.
	void Close();

	bool IsLockedByCaller() const;
	thread_id Owner() const;
	int32 Count() const;
	bool IsClosed() const;

private:
	mutable std::mutex fMutex;
	std::condition_variable fFree;
	thread_id fOwner = -1;
	int32 fCount = 0;
	bool fClosed = false;
};

// The calling thread's id as the kernel kit gives it.
thread_id current_thread();

} // namespace YAppPrivate
