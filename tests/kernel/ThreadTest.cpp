// Threads of the kernel kit: start gate, suspension and resumption in either
// order, cooperative kill, exit, names, information and mailboxes, on real threads.
#include "kernel/OS.h"

#include "kernel/KernelTestUtils.h"
#include "support/Locker.h"

#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

using namespace kerneltest;

namespace {

TEST(ThreadTest, SpawnedThreadRunsOnlyOnceResumedAndKeepsItsResult)
{
	std::atomic<bool> ran{false};
	thread_id thread = spawn_function("gate test", [&] {
		ran = true;
		return static_cast<status_t>(42);
	});
	ASSERT_GT(thread, 0);

	thread_info info;
	ASSERT_EQ(get_thread_info(thread, &info), Y_OK);
	EXPECT_EQ(info.state, Y_THREAD_SUSPENDED);
	EXPECT_STREQ(info.name, "gate test");
	EXPECT_EQ(info.priority, Y_NORMAL_PRIORITY);
	EXPECT_EQ(info.team, current_team());
	// A thread started after it runs and ends; this one is still held.
	ASSERT_TRUE(control_thread_ends([] { return Y_OK; }));
	EXPECT_FALSE(ran);

	ASSERT_EQ(resume_thread(thread), Y_OK);
	status_t result = 0;
	ASSERT_EQ(wait_for_thread(thread, &result), Y_OK);
	EXPECT_TRUE(ran);
	EXPECT_EQ(result, 42);

	// Gone for everything but a late waiter, who still gets the result.
	EXPECT_EQ(get_thread_info(thread, &info), Y_BAD_THREAD_ID);
	EXPECT_EQ(resume_thread(thread), Y_BAD_THREAD_ID);
	result = 0;
	EXPECT_EQ(wait_for_thread(thread, &result), Y_OK);
	EXPECT_EQ(result, 42);
}

TEST(ThreadTest, WaitingForAThreadNeverResumedStartsIt)
{
	thread_id thread = spawn_function("never resumed", [] { return static_cast<status_t>(7); });
	ASSERT_GT(thread, 0);
	status_t result = 0;
	EXPECT_EQ(wait_for_thread(thread, &result), Y_OK);
	EXPECT_EQ(result, 7);
}

TEST(ThreadTest, BadIdsAndArgumentsFail)
{
	thread_info info;
	EXPECT_EQ(spawn_thread(nullptr, "none", Y_NORMAL_PRIORITY, nullptr), Y_BAD_VALUE);
	EXPECT_EQ(get_thread_info(-5, &info), Y_BAD_THREAD_ID);
	EXPECT_EQ(get_thread_info(find_thread(nullptr), nullptr), Y_BAD_VALUE);
	EXPECT_EQ(resume_thread(Y_INT32_MAX), Y_BAD_THREAD_ID);
	EXPECT_EQ(suspend_thread(Y_INT32_MAX), Y_BAD_THREAD_ID);
	EXPECT_EQ(kill_thread(Y_INT32_MAX), Y_BAD_THREAD_ID);
	EXPECT_EQ(wait_for_thread(Y_INT32_MAX, nullptr), Y_BAD_THREAD_ID);
	EXPECT_EQ(wait_for_thread(find_thread(nullptr), nullptr), Y_BAD_THREAD_ID);
	EXPECT_EQ(rename_thread(find_thread(nullptr), nullptr), Y_BAD_VALUE);
}

// A thread has ended only once all of it is gone: its other thread-specific
// data (a library's per-thread state, made after the kit's) is destroyed while
// the thread still counts as running, and waiting for it returns after that.
// Otherwise a thread that waits for it may let the process exit under it.
TEST(ThreadTest, AThreadEndsAfterItsOtherThreadSpecificData)
{
	struct Probe
	{
		thread_id thread = -1;
		std::atomic<bool> destroyed{false};
		std::atomic<bool> runningMeanwhile{false};
	};
	// The kit's own key exists already (this thread has a record), so this
	// one comes after it, as a library's made later does.
	ASSERT_GT(find_thread(nullptr), 0);
	pthread_key_t key;
	ASSERT_EQ(pthread_key_create(&key,
	                             [](void* data) {
		                             auto* probe = static_cast<Probe*>(data);
		                             thread_info info;
		                             probe->runningMeanwhile =
		                                 get_thread_info(probe->thread, &info) == Y_OK;
		                             probe->destroyed = true;
	                             }),
	          0);
	Probe probe;
	sem_id go = create_sem(0, "probe ready");
	probe.thread = start_function("thread-specific data", [&] {
		acquire_sem(go);
		pthread_setspecific(key, &probe);
		return Y_OK;
	});
	ASSERT_GT(probe.thread, 0);
	release_sem(go);
	ASSERT_EQ(wait_for_thread(probe.thread, nullptr), Y_OK);
	EXPECT_TRUE(probe.destroyed);
	EXPECT_TRUE(probe.runningMeanwhile);
	delete_sem(go);
	pthread_key_delete(key);
}

// The resume arrives while the thread is busy elsewhere, before it suspends
// itself: the suspension must return at once instead of waiting for ever.
TEST(ThreadTest, ResumeBeforeSelfSuspensionIsKept)
{
	sem_id go = create_sem(0, "go");
	thread_id thread = start_function("early resume", [go] {
		acquire_sem(go);
		return suspend_thread(find_thread(nullptr));
	});
	ASSERT_TRUE(reaches_state(thread, Y_THREAD_WAITING));
	ASSERT_EQ(resume_thread(thread), Y_OK);
	release_sem(go);
	status_t result = -1;
	ASSERT_TRUE(finishes(thread, &result));
	EXPECT_EQ(result, Y_OK);
	delete_sem(go);
}

// Pairs of threads hand a resume to a thread that suspends itself, many times
// over and all at once. Even rounds resume at once (usually before the
// suspension), odd rounds only once the thread is seen suspended.
TEST(ThreadTest, SuspendAndResumeInEitherOrderUnderLoad)
{
	constexpr int kPairs = 8;
	constexpr int kRounds = 200;
	struct Pair
	{
		sem_id ready = -1;
		std::atomic<int> rounds{0};
		thread_id worker = -1;
		thread_id controller = -1;
	};
	std::vector<Pair> pairs(kPairs);
	for (Pair& pair : pairs) {
		pair.ready = create_sem(0, "ready");
		pair.worker = start_function("suspender", [&pair] {
			for (int round = 0; round < kRounds; round++) {
				release_sem(pair.ready);
				if (suspend_thread(find_thread(nullptr)) != Y_OK)
					return Y_ERROR;
				pair.rounds++;
			}
			return Y_OK;
		});
		pair.controller = start_function("resumer", [&pair] {
			for (int round = 0; round < kRounds; round++) {
				if (acquire_sem(pair.ready) != Y_OK)
					return Y_ERROR;
				if (round % 2 == 1 && !reaches_state(pair.worker, Y_THREAD_SUSPENDED))
					return Y_TIMED_OUT;
				resume_thread(pair.worker);
			}
			return Y_OK;
		});
	}
	for (Pair& pair : pairs) {
		status_t workerResult = -1;
		status_t controllerResult = -1;
		ASSERT_TRUE(finishes(pair.worker, &workerResult));
		ASSERT_TRUE(finishes(pair.controller, &controllerResult));
		EXPECT_EQ(workerResult, Y_OK);
		EXPECT_EQ(controllerResult, Y_OK);
		EXPECT_EQ(pair.rounds, kRounds);
		delete_sem(pair.ready);
	}
}

TEST(ThreadTest, SuspensionOfAnotherThreadHoldsItAtItsNextWait)
{
	std::atomic<int> beats{0};
	std::atomic<bool> stop{false};
	thread_id thread = start_function("beating", [&] {
		while (!stop) {
			beats++;
			snooze(500);
		}
		return Y_OK;
	});
	ASSERT_TRUE(eventually([&] { return beats > 0; }));
	ASSERT_EQ(suspend_thread(thread), Y_OK);
	ASSERT_TRUE(reaches_state(thread, Y_THREAD_SUSPENDED));
	int held = beats;
	// A thread that sleeps as the beating one does wakes and ends; the held
	// one has not beaten meanwhile.
	ASSERT_TRUE(control_thread_ends([] { return snooze(500); }));
	EXPECT_EQ(beats, held);

	ASSERT_EQ(resume_thread(thread), Y_OK);
	EXPECT_TRUE(eventually([&] { return beats > held; }));
	stop = true;
	EXPECT_TRUE(finishes(thread));
}

// A thread suspended while it waits on a semaphore is held even when the
// semaphore is released meanwhile; without Y_CAN_INTERRUPT it then goes on
// with what it was given.
TEST(ThreadTest, SuspensionHoldsAThreadInAPlainSemaphoreWait)
{
	sem_id sem = create_sem(0, "held");
	std::atomic<bool> acquired{false};
	thread_id thread = start_function("held waiter", [&] {
		status_t status = acquire_sem(sem);
		acquired = true;
		return status;
	});
	ASSERT_TRUE(reaches_state(thread, Y_THREAD_WAITING));
	ASSERT_EQ(suspend_thread(thread), Y_OK);
	ASSERT_TRUE(reaches_state(thread, Y_THREAD_SUSPENDED));
	release_sem(sem);
	ASSERT_TRUE(a_woken_waiter_runs());
	EXPECT_FALSE(acquired);

	resume_thread(thread);
	status_t result = -1;
	ASSERT_TRUE(finishes(thread, &result));
	EXPECT_EQ(result, Y_OK);
	delete_sem(sem);
}

enum class WaitKind {
	kSnooze,
	kInterruptibleAcquire,
	kKillInterruptibleAcquire,
	kReceive,
	kPlainAcquire
};

struct KillCase
{
	const char* name;
	WaitKind kind;
	thread_state waitState;
	status_t expected;
};

class KillTest : public ::testing::TestWithParam<KillCase>
{
};

TEST_P(KillTest, KillEndsTheWaitsThatAllowIt)
{
	const KillCase& test = GetParam();
	sem_id sem = create_sem(0, "kill test");
	std::atomic<bool> sawKill{false};
	thread_id thread = start_function("killed", [&] {
		status_t status = Y_ERROR;
		switch (test.kind) {
		case WaitKind::kSnooze:
			status = snooze(60'000'000);
			break;
		case WaitKind::kInterruptibleAcquire:
			status = acquire_sem_etc(sem, 1, Y_CAN_INTERRUPT, 0);
			break;
		case WaitKind::kKillInterruptibleAcquire:
			status = acquire_sem_etc(sem, 1, Y_KILL_CAN_INTERRUPT | Y_RELATIVE_TIMEOUT, 60'000'000);
			break;
		case WaitKind::kReceive:
			status = receive_data(nullptr, nullptr, 0);
			break;
		case WaitKind::kPlainAcquire:
			status = acquire_sem(sem);
			break;
		}
		sawKill = has_pending_kill();
		return status;
	});
	ASSERT_TRUE(reaches_state(thread, test.waitState));
	ASSERT_EQ(kill_thread(thread), Y_OK);
	if (test.kind == WaitKind::kPlainAcquire) {
		// A lock built on a plain acquire must not give way under a kill: a
		// thread killed after it, in a wait that allows it, has ended.
		sem_id other = create_sem(0, "kill control");
		thread_id control = start_function("kill control", [other] {
			return acquire_sem_etc(other, 1, Y_KILL_CAN_INTERRUPT, 0) == Y_INTERRUPTED ? Y_OK
			                                                                           : Y_ERROR;
		});
		ASSERT_TRUE(reaches_state(control, Y_THREAD_WAITING));
		ASSERT_EQ(kill_thread(control), Y_OK);
		status_t controlResult = Y_ERROR;
		ASSERT_TRUE(finishes(control, &controlResult));
		EXPECT_EQ(controlResult, Y_OK);
		delete_sem(other);
		EXPECT_EQ(state_of(thread), Y_THREAD_WAITING);
		release_sem(sem);
	}
	status_t result = -1;
	ASSERT_TRUE(finishes(thread, &result));
	EXPECT_EQ(result, test.expected);
	EXPECT_TRUE(sawKill);
	delete_sem(sem);
}

INSTANTIATE_TEST_SUITE_P(
    Waits, KillTest,
    ::testing::Values(KillCase{"Snooze", WaitKind::kSnooze, Y_THREAD_ASLEEP, Y_INTERRUPTED},
                      KillCase{"CanInterrupt", WaitKind::kInterruptibleAcquire, Y_THREAD_WAITING,
                               Y_INTERRUPTED},
                      KillCase{"KillCanInterrupt", WaitKind::kKillInterruptibleAcquire,
                               Y_THREAD_WAITING, Y_INTERRUPTED},
                      KillCase{"Receive", WaitKind::kReceive, Y_THREAD_RECEIVING, Y_INTERRUPTED},
                      KillCase{"PlainAcquire", WaitKind::kPlainAcquire, Y_THREAD_WAITING, Y_OK}),
    [](const auto& info) { return std::string(info.param.name); });

std::atomic<bool> sNeverRunRan{false};

int32 never_run(void*)
{
	sNeverRunRan = true;
	return Y_OK;
}

TEST(ThreadTest, KillBeforeStartEndsTheThreadWithoutRunningIt)
{
	thread_id thread = spawn_thread(never_run, "never run", Y_NORMAL_PRIORITY, nullptr);
	ASSERT_GT(thread, 0);
	ASSERT_EQ(kill_thread(thread), Y_OK);
	status_t result = Y_OK;
	EXPECT_EQ(wait_for_thread(thread, &result), Y_OK);
	EXPECT_EQ(result, Y_INTERRUPTED);
	EXPECT_FALSE(sNeverRunRan);
}

TEST(ThreadTest, KillLetsASuspendedThreadGo)
{
	thread_id thread = start_function("suspended then killed",
	                                  [] { return suspend_thread(find_thread(nullptr)); });
	ASSERT_TRUE(reaches_state(thread, Y_THREAD_SUSPENDED));
	ASSERT_EQ(kill_thread(thread), Y_OK);
	status_t result = -1;
	ASSERT_TRUE(finishes(thread, &result));
	EXPECT_EQ(result, Y_INTERRUPTED);
}

struct Unwound
{
	std::atomic<bool>* flag;
	~Unwound() { *flag = true; }
};

[[noreturn]] void leave_early(std::atomic<bool>* unwound)
{
	Unwound guard{unwound};
	exit_thread(-77);
}

TEST(ThreadTest, ExitThreadEndsTheThreadWithItsValueAndUnwinds)
{
	std::atomic<bool> unwound{false};
	std::atomic<bool> pastExit{false};
	thread_id thread = start_function("exiting", [&]() -> status_t {
		leave_early(&unwound);
		pastExit = true;
		return Y_OK;
	});
	status_t result = 0;
	ASSERT_TRUE(finishes(thread, &result));
	EXPECT_EQ(result, -77);
	EXPECT_TRUE(unwound);
	EXPECT_FALSE(pastExit);
}

TEST(ThreadTest, ThreadsTheKitDidNotSpawnGetIdsOfTheirOwn)
{
	thread_id self = find_thread(nullptr);
	ASSERT_GT(self, 0);
	EXPECT_EQ(find_thread(nullptr), self);
	EXPECT_EQ(state_of(self), Y_THREAD_RUNNING);

	std::atomic<thread_id> foreign{-1};
	sem_id release = create_sem(0, "foreign");
	std::thread other([&] {
		foreign = find_thread(nullptr);
		// A kit wait from a foreign thread works like any other.
		acquire_sem(release);
	});
	ASSERT_TRUE(eventually([&] { return foreign > 0; }));
	EXPECT_NE(foreign, self);
	EXPECT_TRUE(reaches_state(foreign, Y_THREAD_WAITING));
	release_sem(release);
	other.join();
	// A locker names its holder with the kit's own ids.
	YLocker locker("holder");
	ASSERT_TRUE(locker.Lock());
	EXPECT_EQ(locker.LockingThread(), self);
	locker.Unlock();
	// Its end is noted when the host thread ends.
	thread_info info;
	EXPECT_EQ(get_thread_info(foreign, &info), Y_BAD_THREAD_ID);
	status_t result = -1;
	EXPECT_EQ(wait_for_thread(foreign, &result), Y_OK);
	EXPECT_EQ(result, Y_OK);
	delete_sem(release);
}

TEST(ThreadTest, NamesAndPrioritiesAreRecordedAndFound)
{
	sem_id hold = create_sem(0, "hold");
	// 30 ASCII bytes and a two-byte character: cut before the character.
	const std::string longName = std::string(30, 'n') + "\xC3\xA9" + "tail";
	thread_id thread = start_function(longName.c_str(), [hold] { return acquire_sem(hold); });
	ASSERT_GT(thread, 0);

	thread_info info;
	ASSERT_EQ(get_thread_info(thread, &info), Y_OK);
	EXPECT_EQ(std::string(info.name), std::string(30, 'n'));
	EXPECT_EQ(find_thread(std::string(30, 'n').c_str()), thread);

	ASSERT_EQ(rename_thread(thread, "renamed worker"), Y_OK);
	EXPECT_EQ(find_thread("renamed worker"), thread);
	EXPECT_EQ(find_thread(std::string(30, 'n').c_str()), Y_NAME_NOT_FOUND);

	EXPECT_EQ(set_thread_priority(thread, Y_DISPLAY_PRIORITY), Y_NORMAL_PRIORITY);
	EXPECT_EQ(set_thread_priority(thread, 1000), Y_DISPLAY_PRIORITY);
	ASSERT_EQ(get_thread_info(thread, &info), Y_OK);
	EXPECT_EQ(info.priority, Y_REAL_TIME_PRIORITY);

	release_sem(hold);
	EXPECT_TRUE(finishes(thread));
	EXPECT_EQ(find_thread("renamed worker"), Y_NAME_NOT_FOUND);
	delete_sem(hold);
}

TEST(ThreadTest, InformationTellsWhatAThreadWaitsOnAndWhereItsStackIs)
{
	sem_id sem = create_sem(0, "info");
	std::atomic<const void*> local{nullptr};
	std::atomic<bool> sleep{false};
	thread_id thread = start_function("described", [&] {
		// The frame address, not a local's: AddressSanitizer may move locals to a heap stack.
		local = __builtin_frame_address(0);
		acquire_sem(sem);
		while (!sleep)
			std::this_thread::yield();
		return snooze(60'000'000);
	});
	ASSERT_TRUE(reaches_state(thread, Y_THREAD_WAITING));
	thread_info info;
	ASSERT_EQ(get_thread_info(thread, &info), Y_OK);
	EXPECT_EQ(info.sem, sem);
	auto at = static_cast<const char*>(local.load());
	EXPECT_GE(at, static_cast<const char*>(info.stack_base));
	EXPECT_LT(at, static_cast<const char*>(info.stack_end));

	// Between the two waits the thread spins outside the kit: running.
	release_sem(sem);
	ASSERT_TRUE(reaches_state(thread, Y_THREAD_RUNNING));
	sleep = true;
	ASSERT_TRUE(reaches_state(thread, Y_THREAD_ASLEEP));
	ASSERT_EQ(get_thread_info(thread, &info), Y_OK);
	EXPECT_EQ(info.sem, -1);

	bool listed = false;
	bool listedSelf = false;
	int32 cookie = 0;
	while (get_next_thread_info(0, &cookie, &info) == Y_OK) {
		listed |= info.thread == thread;
		listedSelf |= info.thread == find_thread(nullptr);
	}
	EXPECT_TRUE(listed);
	EXPECT_TRUE(listedSelf);
	cookie = 0;
	EXPECT_EQ(get_next_thread_info(current_team() + 1, &cookie, &info), Y_BAD_TEAM_ID);

	kill_thread(thread);
	EXPECT_TRUE(finishes(thread));
	delete_sem(sem);
}

// The mailbox holds one message: a second sender waits until the first is taken.
TEST(ThreadTest, MailboxDeliversInOrderAndMakesASecondSenderWait)
{
	struct Received
	{
		int32 code;
		thread_id sender;
		char text[16];
	};
	std::vector<Received> received(2);
	thread_id receiver = spawn_function("receiver", [&] {
		for (Received& message : received) {
			memset(message.text, 0, sizeof(message.text));
			message.code = receive_data(&message.sender, message.text, sizeof(message.text) - 1);
		}
		return Y_OK;
	});
	ASSERT_GT(receiver, 0);
	EXPECT_FALSE(has_data(receiver));
	ASSERT_EQ(send_data(receiver, 1, "first", 6), Y_OK);
	EXPECT_TRUE(has_data(receiver));

	std::atomic<bool> secondSent{false};
	std::atomic<thread_id> secondSender{-1};
	std::thread other([&] {
		secondSender = find_thread(nullptr);
		EXPECT_EQ(send_data(receiver, 2, "second", 7), Y_OK);
		secondSent = true;
	});
	ASSERT_TRUE(eventually([&] { return secondSender > 0; }));
	ASSERT_TRUE(reaches_state(secondSender, Y_THREAD_WAITING));
	EXPECT_FALSE(secondSent);

	resume_thread(receiver);
	ASSERT_TRUE(finishes(receiver));
	other.join();
	EXPECT_EQ(received[0].code, 1);
	EXPECT_STREQ(received[0].text, "first");
	EXPECT_EQ(received[0].sender, find_thread(nullptr));
	EXPECT_EQ(received[1].code, 2);
	EXPECT_STREQ(received[1].text, "second");
	EXPECT_EQ(received[1].sender, secondSender);
	EXPECT_EQ(send_data(receiver, 1, nullptr, 0), Y_BAD_THREAD_ID);
}

} // namespace
