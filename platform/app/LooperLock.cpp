// The looper lock: a mutex and a condition over (owner, count, closed).
#include "app/LooperLock.h"

#include "kernel/OS.h"
#include "support/Errors.h"

#include <chrono>

namespace YAppPrivate {

// Gives one thread at a time the hold, kept as an owner id and a count that fMutex guards, while
// waiters sleep on fFree until the count is zero or the lock is closed. Ownership is judged by
// current_thread(), which caches the kernel's id per thread, so a hold must be undone on the
// thread that took it.
thread_id current_thread()
{
	static thread_local thread_id sId = -1;
	if (sId < 0)
		sId = find_thread(nullptr);
	return sId;
}

status_t LooperLock::Lock(bigtime_t timeout)
{
	thread_id self = current_thread();
	std::unique_lock<std::mutex> guard(fMutex);
	// The holder passes before fClosed is looked at, so its nested Lock calls still succeed after
	// Close.
	if (fOwner == self && fCount > 0) {
		fCount++;
		return Y_OK;
	}
	auto available = [this] { return fClosed || fCount == 0; };
	if (timeout == Y_INFINITE_TIMEOUT) {
		fFree.wait(guard, available);
	} else if (!fFree.wait_for(guard, std::chrono::microseconds(timeout < 0 ? 0 : timeout),
	                           available)) {
		return Y_TIMED_OUT;
	}
	if (fClosed)
		return Y_BAD_VALUE;
	fOwner = self;
	fCount = 1;
	return Y_OK;
}

void LooperLock::Unlock()
{
	std::lock_guard<std::mutex> guard(fMutex);
	if (fOwner != current_thread() || fCount == 0)
		return;
	if (--fCount == 0) {
		fOwner = -1;
		// One wake-up is enough, since only one waiter can take the hold; Close wakes them all
		// because each must fail.
		fFree.notify_one();
	}
}

int32 LooperLock::UnlockAll()
{
	std::lock_guard<std::mutex> guard(fMutex);
	if (fOwner != current_thread() || fCount == 0)
		return 0;
	int32 released = fCount;
	fCount = 0;
	fOwner = -1;
	fFree.notify_one();
	return released;
}

void LooperLock::Close()
{
	std::lock_guard<std::mutex> guard(fMutex);
	fClosed = true;
	fFree.notify_all();
}

bool LooperLock::IsLockedByCaller() const
{
	std::lock_guard<std::mutex> guard(fMutex);
	return fCount > 0 && fOwner == current_thread();
}

thread_id LooperLock::Owner() const
{
	std::lock_guard<std::mutex> guard(fMutex);
	return fCount > 0 ? fOwner : -1;
}

int32 LooperLock::Count() const
{
	std::lock_guard<std::mutex> guard(fMutex);
	return fCount;
}

bool LooperLock::IsClosed() const
{
	std::lock_guard<std::mutex> guard(fMutex);
	return fClosed;
}

} // namespace YAppPrivate
