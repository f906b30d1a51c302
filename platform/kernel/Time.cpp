// The kit's clocks and sleeps: the monotonic system time, the wall clock,
// snooze() (a wait of the thread's own, which suspension and kill_thread() cut
// short) and the time since the user's last input.
#include "kernel/OS.h"

#include "kernel/ThreadTable.h"

#include <atomic>
#include <ctime>

namespace {

bigtime_t clock_usecs(clockid_t clock)
{
	timespec now;
	clock_gettime(clock, &now);
	return static_cast<bigtime_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// Until the display reports input, the user counts as idle since the process began.
std::atomic<bigtime_t> sLastInputTime{clock_usecs(CLOCK_MONOTONIC)};

} // namespace

bigtime_t system_time()
{
	return clock_usecs(CLOCK_MONOTONIC);
}

uint32 real_time_clock()
{
	return static_cast<uint32>(clock_usecs(CLOCK_REALTIME) / 1000000);
}

bigtime_t real_time_clock_usecs()
{
	return clock_usecs(CLOCK_REALTIME);
}

status_t snooze(bigtime_t microseconds)
{
	return snooze_until(YPrivate::deadline_after(microseconds), Y_SYSTEM_TIMEBASE);
}

status_t snooze_until(bigtime_t time, int timeBase)
{
	if (timeBase != Y_SYSTEM_TIMEBASE)
		return Y_BAD_VALUE;
	YPrivate::ThreadRecord& self = YPrivate::ThreadTable::Default().Current();
	// Nothing wakes this waiter: only the deadline, a suspension or a kill end the sleep.
	YPrivate::Waiter never(&self);
	status_t status = self.Block(never, time, Y_CAN_INTERRUPT, Y_THREAD_ASLEEP);
	return status == Y_TIMED_OUT ? Y_OK : status;
}

bigtime_t idle_time()
{
	bigtime_t idle = system_time() - sLastInputTime.load(std::memory_order_relaxed);
	return idle > 0 ? idle : 0;
}

void set_last_input_time(bigtime_t when)
{
	sLastInputTime.store(when, std::memory_order_relaxed);
}
