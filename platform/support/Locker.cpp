// YLocker on a mutex and a condition variable: the mutex guards the owner and
// count, waiters sleep on the condition until the locker is free.
#include "support/Locker.h"

#include "support/Errors.h"

#include <chrono>
#include <unistd.h>

// The kernel kit's id of the calling thread. The support kit sits below the
// kernel kit, so the reference is weak: where the kernel kit is linked in,
// LockingThread() answers the same ids as find_thread(nullptr); elsewhere the
// Linux thread id stands in.
thread_id find_thread(const char* name) __attribute__((weak));

namespace {

thread_id CurrentThread()
{
	thread_local const thread_id sThread = find_thread != nullptr ? find_thread(nullptr) : gettid();
	return sThread;
}

} // namespace

YLocker::YLocker(const char* name)
    : fName(name), fOwner(-1), fCount(0), fInside(0), fDestroying(false)
{
}

YLocker::~YLocker()
{
	std::unique_lock<std::mutex> guard(fMutex);
	fDestroying = true;
	fCondition.notify_all();
	fCondition.wait(guard, [this] { return fInside.load() == 0; });
}

bool YLocker::Lock()
{
	return _Lock(true, Y_INFINITE_TIMEOUT) == Y_OK;
}

status_t YLocker::LockWithTimeout(bigtime_t timeout)
{
	return _Lock(timeout > 0, timeout);
}

status_t YLocker::_Lock(bool wait, bigtime_t timeout)
{
	// Counted before the mutex is taken, so that the destructor also waits for
	// a thread that is still trying to get the mutex.
	fInside.fetch_add(1);
	std::unique_lock<std::mutex> guard(fMutex);
	status_t status = _LockLocked(guard, wait, timeout);
	if (fInside.fetch_sub(1) == 1 && fDestroying)
		fCondition.notify_all(); // the destructor waits for the last one
	return status;
}

status_t YLocker::_LockLocked(std::unique_lock<std::mutex>& guard, bool wait, bigtime_t timeout)
{
	thread_id self = CurrentThread();
	if (fDestroying)
		return Y_BAD_VALUE;
	if (fOwner == self) {
		fCount++;
		return Y_OK;
	}
	if (fOwner != -1 && wait) {
		auto ready = [this] { return fOwner == -1 || fDestroying; };
		using Clock = std::chrono::steady_clock;
		Clock::time_point now = Clock::now();
		// A time-out too long for the clock is as good as none.
		if (timeout >=
		    std::chrono::duration_cast<std::chrono::microseconds>(Clock::time_point::max() - now)
		        .count()) {
			fCondition.wait(guard, ready);
		} else {
			fCondition.wait_until(guard, now + std::chrono::microseconds(timeout), ready);
		}
		if (fDestroying)
			return Y_BAD_VALUE;
	}
	if (fOwner != -1)
		return Y_TIMED_OUT;
	fOwner = self;
	fCount = 1;
	return Y_OK;
}

void YLocker::Unlock()
{
	std::lock_guard<std::mutex> guard(fMutex);
	if (fOwner != CurrentThread())
		return;
	if (--fCount == 0) {
		fOwner = -1;
		fCondition.notify_all();
	}
}

bool YLocker::IsLocked() const
{
	std::lock_guard<std::mutex> guard(fMutex);
	return fOwner == CurrentThread();
}

thread_id YLocker::LockingThread() const
{
	std::lock_guard<std::mutex> guard(fMutex);
	return fOwner;
}

int32 YLocker::CountLocks() const
{
	std::lock_guard<std::mutex> guard(fMutex);
	return fCount;
}
