// Semaphores of the kernel kit: time-outs, release by another thread, deletion
// under waiters, order of service and mutual exclusion, on real threads.
#include "kernel/OS.h"

#include "kernel/KernelTestUtils.h"

#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

using namespace kerneltest;

namespace {

// What a second thread does once the test's thread waits on the semaphore.
enum class Action { kNone, kRelease, kReleaseInTwoSteps, kDelete };

// One row of the table: how the semaphore starts, the acquire the test's thread makes, what the
// second thread does meanwhile, and the outcome. With neither time-out flag set, the timeout of 0
// does not end the wait: ReleasedByAnotherThread waits until it is served.
struct AcquireCase
{
	const char* name;
	int32 initialCount;
	int32 acquireCount;
	uint32 flags;
	bigtime_t timeout; // relative to now, also for Y_ABSOLUTE_TIMEOUT
	Action action;
	status_t expected;
	// A lower bound only. No upper bound is checked, so a slow machine cannot fail a case, and 0
	// asks nothing of the time.
	bigtime_t minimumWait;
};

class AcquireTest : public ::testing::TestWithParam<AcquireCase>
{
};

// The acquire runs on the test's own thread, which may block, so the release or deletion has to
// come from a second one. That one acts only after it has seen the wait begin; otherwise the
// acquire could find the count already raised and never wait at all.
TEST_P(AcquireTest, AcquireEndsAsExpected)
{
	const AcquireCase& test = GetParam();
	sem_id sem = create_sem(test.initialCount, test.name);
	ASSERT_GT(sem, 0);
	// Looked up here because the same call inside the lambda would name the second thread.
	thread_id self = find_thread(nullptr);

	std::thread other;
	if (test.action != Action::kNone) {
		other = std::thread([&] {
			auto waiting = [&] {
				thread_info info;
				// The semaphore is compared as well as the state, so a wait on something else does
				// not count.
				return get_thread_info(self, &info) == Y_OK && info.state == Y_THREAD_WAITING &&
				       info.sem == sem;
			};
			if (!eventually(waiting)) {
				ADD_FAILURE() << "the test's thread never waited";
				// Several cases wait without a time-out; without this deletion the acquire might
				// never return and the join below would not be reached.
				delete_sem(sem); // lets it go
				return;
			}
			switch (test.action) {
			case Action::kRelease:
				EXPECT_EQ(release_sem_etc(sem, test.acquireCount, 0), Y_OK);
				break;
			case Action::kReleaseInTwoSteps: {
				EXPECT_EQ(release_sem(sem), Y_OK);
				// One short of the two asked for: the waiter waits on.
				int32 count = 0;
				EXPECT_EQ(get_sem_count(sem, &count), Y_OK);
				// The waiting request for two took the count from 0 to -2, and the first release
				// brings it to -1. The second release completes the request.
				EXPECT_EQ(count, -1);
				EXPECT_TRUE(waiting());
				EXPECT_EQ(release_sem(sem), Y_OK);
				break;
			}
			case Action::kDelete:
				EXPECT_EQ(delete_sem(sem), Y_OK);
				break;
			case Action::kNone:
				break;
			}
		});
	}

	// The absolute deadline and the measured wait share this starting point, so a wait that runs
	// to its deadline measures at least the timeout.
	bigtime_t start = system_time();
	bigtime_t timeout = test.timeout;
	if ((test.flags & Y_ABSOLUTE_TIMEOUT) != 0)
		timeout += start;
	status_t status = acquire_sem_etc(sem, test.acquireCount, test.flags, timeout);
	bigtime_t waited = system_time() - start;
	// Joined before the checks, so the second thread is done with the semaphore before it is
	// counted and deleted. Destroying a std::thread that is still joinable would end the process.
	if (other.joinable())
		other.join();

	EXPECT_EQ(status, test.expected);
	EXPECT_GE(waited, test.minimumWait);
	if (test.action == Action::kDelete) {
		EXPECT_EQ(delete_sem(sem), Y_BAD_SEM_ID);
	} else {
		// What was taken is gone from the count; a failed wait took nothing.
		int32 released = test.action == Action::kNone ? 0 : test.acquireCount;
		int32 count = -1;
		EXPECT_EQ(get_sem_count(sem, &count), Y_OK);
		// CountOfTwoWaitsForTwo gives 0 + 2 - 2 = 0; TooFewForTheCountTimesOut gives 1 + 0 - 0 =
		// 1, so the one unit present was not taken in part.
		EXPECT_EQ(count, test.initialCount + released - (status == Y_OK ? test.acquireCount : 0));
		EXPECT_EQ(delete_sem(sem), Y_OK);
	}
}

constexpr bigtime_t kShort = 30'000;
// Sixty seconds, in microseconds: used where the wait should end early, so that a lost wake-up
// shows as a wrong status instead of a hang.
constexpr bigtime_t kLong = 60'000'000;

INSTANTIATE_TEST_SUITE_P(
    Cases, AcquireTest,
    ::testing::Values(
        AcquireCase{"TakesWhatIsThere", 2, 2, 0, 0, Action::kNone, Y_OK, 0},
        AcquireCase{"TryFailsAtOnce", 0, 1, Y_RELATIVE_TIMEOUT, 0, Action::kNone, Y_WOULD_BLOCK, 0},
        AcquireCase{"TrySucceeds", 1, 1, Y_RELATIVE_TIMEOUT, 0, Action::kNone, Y_OK, 0},
        AcquireCase{"TimeOutPasses", 0, 1, Y_RELATIVE_TIMEOUT, kShort, Action::kNone, Y_TIMED_OUT,
                    kShort},
        AcquireCase{"AbsoluteTimeOutPasses", 0, 1, Y_ABSOLUTE_TIMEOUT, kShort, Action::kNone,
                    Y_TIMED_OUT, kShort},
        AcquireCase{"TooFewForTheCountTimesOut", 1, 2, Y_RELATIVE_TIMEOUT, kShort, Action::kNone,
                    Y_TIMED_OUT, kShort},
        AcquireCase{"ReleasedByAnotherThread", 0, 1, 0, 0, Action::kRelease, Y_OK, 0},
        AcquireCase{"ReleasedWithinTheTimeOut", 0, 1, Y_RELATIVE_TIMEOUT, kLong, Action::kRelease,
                    Y_OK, 0},
        AcquireCase{"CountOfTwoWaitsForTwo", 0, 2, 0, 0, Action::kReleaseInTwoSteps, Y_OK, 0},
        AcquireCase{"DeletedWhileWaitedOn", 0, 1, 0, 0, Action::kDelete, Y_BAD_SEM_ID, 0},
        AcquireCase{"DeletedWhileWaitedOnWithTimeOut", 0, 1, Y_RELATIVE_TIMEOUT | Y_CAN_INTERRUPT,
                    kLong, Action::kDelete, Y_BAD_SEM_ID, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SemaphoreTest, DeletionWakesEveryWaiterAndLeavesTheIdDead)
{
	constexpr int kWaiters = 4;
	sem_id sem = create_sem(0, "doomed");
	std::vector<thread_id> waiters;
	for (int index = 0; index < kWaiters; index++)
		waiters.push_back(start_function("doomed waiter", [sem] { return acquire_sem(sem); }));
	// Each waiter asks for one, so -4 means all four are queued. A thread arriving after the
	// deletion would also get Y_BAD_SEM_ID, and the test would pass without having woken it.
	ASSERT_TRUE(eventually([&] {
		int32 count = 0;
		return get_sem_count(sem, &count) == Y_OK && count == -kWaiters;
	}));

	ASSERT_EQ(delete_sem(sem), Y_OK);
	for (thread_id waiter : waiters) {
		status_t result = Y_OK;
		ASSERT_TRUE(finishes(waiter, &result));
		EXPECT_EQ(result, Y_BAD_SEM_ID);
	}
	int32 count;
	sem_info info;
	EXPECT_EQ(delete_sem(sem), Y_BAD_SEM_ID);
	EXPECT_EQ(acquire_sem(sem), Y_BAD_SEM_ID);
	EXPECT_EQ(release_sem(sem), Y_BAD_SEM_ID);
	EXPECT_EQ(get_sem_count(sem, &count), Y_BAD_SEM_ID);
	EXPECT_EQ(get_sem_info(sem, &info), Y_BAD_SEM_ID);
	// A new semaphore never takes the dead one's id.
	sem_id next = create_sem(0, "next");
	EXPECT_NE(next, sem);
	delete_sem(next);
}

// A light lock: taken on one thread, given back on another.
TEST(SemaphoreTest, ReleasedByAThreadThatNeverTookIt)
{
	sem_id lock = create_sem(1, "Light Lock");
	ASSERT_EQ(acquire_sem(lock), Y_OK);
	// The lock is not recursive: even the thread that holds it is refused.
	EXPECT_EQ(acquire_sem_etc(lock, 1, Y_RELATIVE_TIMEOUT, 0), Y_WOULD_BLOCK);
	thread_id releaser = start_function("releaser", [lock] { return release_sem(lock); });
	status_t result = -1;
	ASSERT_TRUE(finishes(releaser, &result));
	EXPECT_EQ(result, Y_OK);
	EXPECT_EQ(acquire_sem_etc(lock, 1, Y_RELATIVE_TIMEOUT, kLong), Y_OK);

	sem_info info;
	ASSERT_EQ(get_sem_info(lock, &info), Y_OK);
	EXPECT_STREQ(info.name, "Light Lock");
	EXPECT_EQ(info.count, 0);
	// This thread took it last; the releaser's call did not make it the holder.
	EXPECT_EQ(info.latest_holder, find_thread(nullptr));
	delete_sem(lock);
}

// Waiters are served in the order they came; a large request at the head holds
// back smaller ones until it gives up, and then they are served.
TEST(SemaphoreTest, WaitersAreServedInOrder)
{
	sem_id sem = create_sem(0, "queue");
	// A negative count is what the waiters ask for beyond what is there. Waiting for -3, -4 and -5
	// before each next step fixes the order in which the threads queue.
	auto waiting = [&](int32 expected) {
		return eventually([&] {
			int32 count = 0;
			return get_sem_count(sem, &count) == Y_OK && count == expected;
		});
	};
	// Y_CAN_INTERRUPT is what lets the kill below end this wait; a plain acquire stays put under a
	// kill.
	thread_id large =
	    start_function("large", [sem] { return acquire_sem_etc(sem, 3, Y_CAN_INTERRUPT, 0); });
	ASSERT_TRUE(waiting(-3));
	thread_id second = start_function("second", [sem] { return acquire_sem(sem); });
	ASSERT_TRUE(waiting(-4));
	thread_id third = start_function("third", [sem] { return acquire_sem(sem); });
	ASSERT_TRUE(waiting(-5));

	// One is not enough for the head, and nobody behind it may pass.
	ASSERT_EQ(release_sem(sem), Y_OK);
	ASSERT_TRUE(a_woken_waiter_runs());
	EXPECT_EQ(state_of(second), Y_THREAD_WAITING);
	EXPECT_TRUE(waiting(-4));
	// A newcomer may not pass the queue either, although one unit has been released.
	EXPECT_EQ(acquire_sem_etc(sem, 1, Y_RELATIVE_TIMEOUT, 0), Y_WOULD_BLOCK);

	// Once the head gives up, the next in line gets what is there.
	ASSERT_EQ(kill_thread(large), Y_OK);
	status_t result = Y_OK;
	ASSERT_TRUE(finishes(large, &result));
	EXPECT_EQ(result, Y_INTERRUPTED);
	ASSERT_TRUE(finishes(second, &result));
	EXPECT_EQ(result, Y_OK);
	EXPECT_EQ(state_of(third), Y_THREAD_WAITING);
	ASSERT_EQ(release_sem(sem), Y_OK);
	ASSERT_TRUE(finishes(third, &result));
	EXPECT_EQ(result, Y_OK);
	delete_sem(sem);
}

TEST(SemaphoreTest, GuardsACounterUnderContention)
{
	constexpr int kThreads = 8;
	constexpr int kRounds = 2000;
	sem_id lock = create_sem(1, "contended");
	int64 counter = 0; // deliberately not atomic: the semaphore guards it
	std::vector<thread_id> threads;
	for (int index = 0; index < kThreads; index++) {
		threads.push_back(start_function("contender", [&, index] {
			for (int round = 0; round < kRounds; round++) {
				// Even threads wait without limit and odd ones with a time-out, so both kinds of
				// wait compete for the same lock.
				status_t status = index % 2 == 0
				                      ? acquire_sem(lock)
				                      : acquire_sem_etc(lock, 1, Y_RELATIVE_TIMEOUT, kLong);
				if (status != Y_OK)
					return status;
				counter++;
				release_sem(lock);
			}
			return Y_OK;
		}));
	}
	for (thread_id thread : threads) {
		status_t result = -1;
		ASSERT_TRUE(finishes(thread, &result));
		EXPECT_EQ(result, Y_OK);
	}
	// 8 threads of 2000 rounds make 16000; two increments overlapping could lose one and leave
	// less.
	EXPECT_EQ(counter, static_cast<int64>(kThreads) * kRounds);
	int32 count = 0;
	EXPECT_EQ(get_sem_count(lock, &count), Y_OK);
	EXPECT_EQ(count, 1);
	delete_sem(lock);
}

TEST(SemaphoreTest, BadArgumentsFail)
{
	EXPECT_EQ(create_sem(-1, "negative"), Y_BAD_VALUE);
	// Leaves room for exactly one more unit. Releasing two is refused whole, which the later
	// release of one shows by still fitting and ending at Y_INT32_MAX.
	sem_id sem = create_sem(Y_INT32_MAX - 1, nullptr);
	ASSERT_GT(sem, 0);
	EXPECT_EQ(acquire_sem_etc(sem, 0, 0, 0), Y_BAD_VALUE);
	EXPECT_EQ(release_sem_etc(sem, 0, 0), Y_BAD_VALUE);
	EXPECT_EQ(release_sem_etc(sem, 2, 0), Y_BAD_VALUE);
	EXPECT_EQ(release_sem_etc(sem, 1, Y_DO_NOT_RESCHEDULE), Y_OK);
	EXPECT_EQ(get_sem_count(sem, nullptr), Y_BAD_VALUE);
	sem_info info;
	ASSERT_EQ(get_sem_info(sem, &info), Y_OK);
	EXPECT_STREQ(info.name, "");
	EXPECT_EQ(info.count, Y_INT32_MAX);
	EXPECT_EQ(delete_sem(sem), Y_OK);
	EXPECT_EQ(acquire_sem(0), Y_BAD_SEM_ID);
	EXPECT_EQ(acquire_sem(-3), Y_BAD_SEM_ID);
}

} // namespace
