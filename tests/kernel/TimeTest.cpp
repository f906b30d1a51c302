// Clocks and sleeps of the kernel kit: the monotonic and wall clocks, snooze and
// the ways a sleep is cut short, and the idle time.
#include "kernel/OS.h"

#include "kernel/KernelTestUtils.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <gtest/gtest.h>
#include <string>
#include <thread>

using namespace kerneltest;

namespace {

TEST(TimeTest, SystemTimeCountsMicrosecondsOfAMonotonicClock)
{
	bigtime_t before = system_time();
	auto hostBefore = std::chrono::steady_clock::now();
	std::this_thread::sleep_for(std::chrono::milliseconds(20));
	bigtime_t elapsed = system_time() - before;
	auto hostElapsed = std::chrono::duration_cast<std::chrono::microseconds>(
	                       std::chrono::steady_clock::now() - hostBefore)
	                       .count();
	EXPECT_GE(elapsed, 20'000);
	// Read in the same order, the kit's interval lies within the host's.
	EXPECT_LE(elapsed, hostElapsed + 1000);
}

TEST(TimeTest, RealTimeClockFollowsTheWallClock)
{
	time_t now = time(nullptr);
	EXPECT_LE(std::abs(static_cast<int64>(real_time_clock()) - now), 1);
	EXPECT_LE(std::abs(real_time_clock_usecs() / 1'000'000 - now), 1);
}

TEST(TimeTest, SnoozeSleepsAtLeastTheTimeAsked)
{
	bigtime_t start = system_time();
	EXPECT_EQ(snooze(20'000), Y_OK);
	EXPECT_GE(system_time() - start, 20'000);

	start = system_time();
	EXPECT_EQ(snooze_until(start + 20'000, Y_SYSTEM_TIMEBASE), Y_OK);
	EXPECT_GE(system_time() - start, 20'000);

	EXPECT_EQ(snooze(-5), Y_OK);
	EXPECT_EQ(snooze_until(start, Y_SYSTEM_TIMEBASE), Y_OK);
	EXPECT_EQ(snooze_until(system_time() + 20'000, 1), Y_BAD_VALUE);
}

// How long the waker leaves between suspend_thread and resume_thread; the task
// loop's wake-up waits 1000 µs, and a resume may come before the sleeper has
// even seen the suspension.
struct CutShortCase
{
	const char* name;
	bigtime_t gap;
	bool waitUntilSuspended;
};

class SnoozeCutShortTest : public ::testing::TestWithParam<CutShortCase>
{
};

TEST_P(SnoozeCutShortTest, SuspendAndResumeEndTheSleep)
{
	const CutShortCase& test = GetParam();
	std::atomic<bigtime_t> slept{-1};
	thread_id sleeper = start_function("sleeper", [&] {
		bigtime_t start = system_time();
		status_t status = snooze(3600'000'000LL);
		slept = system_time() - start;
		return status;
	});
	ASSERT_TRUE(reaches_state(sleeper, Y_THREAD_ASLEEP));
	ASSERT_EQ(suspend_thread(sleeper), Y_OK);
	if (test.waitUntilSuspended) {
		EXPECT_TRUE(reaches_state(sleeper, Y_THREAD_SUSPENDED));
	}
	if (test.gap > 0)
		std::this_thread::sleep_for(std::chrono::microseconds(test.gap));
	ASSERT_EQ(resume_thread(sleeper), Y_OK);

	status_t result = Y_OK;
	ASSERT_TRUE(finishes(sleeper, &result));
	EXPECT_EQ(result, Y_INTERRUPTED);
	EXPECT_LT(slept, kPatience);
}

INSTANTIATE_TEST_SUITE_P(Gaps, SnoozeCutShortTest,
                         ::testing::Values(CutShortCase{"ResumeAtOnce", 0, false},
                                           CutShortCase{"TaskLoopWakeUp", 1000, false},
                                           CutShortCase{"ResumeOnceSuspended", 0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A sleep that only began after a suspend and resume had come and gone is a
// sleep like any other.
TEST(TimeTest, AnEarlierSuspensionDoesNotCutALaterSleep)
{
	std::atomic<bool> resumed{false};
	thread_id sleeper = start_function("later sleeper", [&] {
		while (!resumed)
			std::this_thread::yield();
		bigtime_t start = system_time();
		status_t status = snooze(30'000);
		return status == Y_OK && system_time() - start >= 30'000 ? Y_OK : Y_ERROR;
	});
	ASSERT_TRUE(reaches_state(sleeper, Y_THREAD_RUNNING));
	suspend_thread(sleeper);
	resume_thread(sleeper);
	resumed = true;
	status_t result = Y_ERROR;
	ASSERT_TRUE(finishes(sleeper, &result));
	EXPECT_EQ(result, Y_OK);
}

TEST(TimeTest, IdleTimeCountsFromTheLastInput)
{
	set_last_input_time(system_time() - 5'000'000);
	bigtime_t idle = idle_time();
	EXPECT_GE(idle, 5'000'000);
	EXPECT_LT(idle, 5'000'000 + kPatience);

	set_last_input_time(system_time());
	EXPECT_LT(idle_time(), 5'000'000);

	set_last_input_time(system_time() + 5'000'000);
	EXPECT_EQ(idle_time(), 0);
}

} // namespace
