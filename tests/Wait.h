// Waiting in tests, for every test folder: until a condition holds (polled
// with a short back-off), or until another thread says that something has
// happened (a latch). Both give up only at a limit generous enough for a
// loaded machine, so a wait that runs out is a fault, never slowness. A check
// that something did NOT happen waits for a later event that would have come
// after it (a marker message handled, a control thread woken), never for a
// fixed time.
#pragma once

#include "support/SupportDefs.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace test_wait {

// Thirty seconds. A wait that holds takes well under a second even with the
// whole suite running at -j15 beside other work under the sanitizers; the
// limit only bounds how long a broken test takes to say so.
constexpr bigtime_t kPatience = 30'000'000;

// Polls the condition until it holds or the limit has passed; its last answer.
inline bool WaitUntil(const std::function<bool()>& condition, bigtime_t limit = kPatience)
{
	using Clock = std::chrono::steady_clock;
	const Clock::time_point end = Clock::now() + std::chrono::microseconds(limit);
	// From a tenth of a millisecond up to five: quick for what comes at once,
	// light on the machine for what takes a while.
	std::chrono::microseconds pause(100);
	while (!condition()) {
		if (Clock::now() >= end)
			return condition();
		std::this_thread::sleep_for(pause);
		pause = std::min(pause * 2, std::chrono::microseconds(5000));
	}
	return true;
}

// A count of things still to happen, for one thread to wait on what others
// do: each CountDown() says one has happened; Wait() returns true once all
// have, false at the limit.
class Latch
{
public:
	explicit Latch(int32 count = 1) : fCount(count) {}
	Latch(const Latch&) = delete;
	Latch& operator=(const Latch&) = delete;

	void CountDown(int32 count = 1)
	{
		std::lock_guard<std::mutex> hold(fLock);
		fCount = std::max<int32>(0, fCount - count);
		if (fCount == 0)
			fDone.notify_all();
	}

	bool IsDone() const
	{
		std::lock_guard<std::mutex> hold(fLock);
		return fCount == 0;
	}

	bool Wait(bigtime_t limit = kPatience)
	{
		std::unique_lock<std::mutex> hold(fLock);
		return fDone.wait_for(hold, std::chrono::microseconds(limit),
		                      [this] { return fCount == 0; });
	}

private:
	mutable std::mutex fLock;
	std::condition_variable fDone;
	int32 fCount;
};

} // namespace test_wait
