/*
 * Tests YLocker, a lock its holder may take repeatedly, and YAutolock, which holds a lock for a
 * scope. Contention tests take the lock on the test thread, start a second thread that waits for
 * it, and release or delete the lock only once the kernel reports that thread asleep. This order
 * makes the waiting path run without relying on fixed delays. YAutolock is also run on a counting
 * fake, to show that its unlocks match its successful locks.
 */
#include "support/Locker.h"
#include "support/Autolock.h"
#include "support/Errors.h"

#include "Wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Runs `body` on another thread and waits for its result.
template <typename F> auto OnOtherThread(F body)
{
	// The async policy forces a new thread. A deferred call would run on the caller's thread,
	// which may already hold the lock and would get it again.
	return std::async(std::launch::async, body).get();
}

// Whether a thread of this process sleeps in the kernel (a waiting lock).
bool IsSleeping(pid_t thread)
{
	std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
	std::string line;
	std::getline(stat, line);
	size_t end = line.rfind(')'); // the name may hold spaces
	// The line reads "id (name) S ...", so the state letter is two places after the last
	// parenthesis. The length check also covers an empty line, as when the thread has ended.
	return end != std::string::npos && line.size() > end + 2 && line[end + 2] == 'S';
}

// Waits, generously, until the thread is asleep.
void WaitUntilSleeping(const std::atomic<pid_t>& thread)
{
	// The id is 0 until the waiter has stored its own.
	ASSERT_TRUE(test_wait::WaitUntil([&] { return thread != 0 && IsSleeping(thread); }));
}

TEST(LockerTest, IsRecursiveForItsHolder)
{
	YLocker locker("test lock");
	EXPECT_STREQ(locker.Name(), "test lock");
	EXPECT_FALSE(locker.IsLocked());
	EXPECT_EQ(locker.LockingThread(), -1);
	EXPECT_EQ(locker.CountLocks(), 0);

	ASSERT_TRUE(locker.Lock());
	ASSERT_TRUE(locker.Lock());
	EXPECT_EQ(locker.LockWithTimeout(0), Y_OK);
	EXPECT_TRUE(locker.IsLocked());
	EXPECT_EQ(locker.LockingThread(), gettid());
	EXPECT_EQ(locker.CountLocks(), 3);

	// Three locks were taken, so the lock is free only after the third Unlock.
	locker.Unlock();
	locker.Unlock();
	EXPECT_TRUE(locker.IsLocked());
	locker.Unlock();
	EXPECT_FALSE(locker.IsLocked());
	EXPECT_EQ(locker.LockingThread(), -1);
	EXPECT_EQ(locker.CountLocks(), 0);
	locker.Unlock(); // one too many changes nothing
	EXPECT_EQ(locker.CountLocks(), 0);
}

TEST(LockerTest, OtherThreadsWaitAndTimeOut)
{
	YLocker locker("held");
	ASSERT_TRUE(locker.Lock());
	pid_t holder = gettid();

	OnOtherThread([&] {
		// IsLocked asks about the calling thread, whereas LockingThread names the holder whoever
		// asks.
		EXPECT_FALSE(locker.IsLocked());
		EXPECT_EQ(locker.LockingThread(), holder);
		EXPECT_EQ(locker.LockWithTimeout(0), Y_TIMED_OUT);
		auto start = std::chrono::steady_clock::now();
		// Timeouts are in microseconds: 30000 is the 30ms checked below.
		EXPECT_EQ(locker.LockWithTimeout(30000), Y_TIMED_OUT);
		EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);
		locker.Unlock(); // not the holder: no effect
		return 0;
	});
	EXPECT_EQ(locker.CountLocks(), 1);
	EXPECT_TRUE(locker.IsLocked());

	// A waiter gets the lock once it is given back.
	std::atomic<pid_t> waiter = 0;
	auto result = std::async(std::launch::async, [&] {
		waiter = gettid();
		status_t status = locker.LockWithTimeout(Y_INFINITE_TIMEOUT);
		// Must be read before Unlock, after which it would be false.
		bool mine = locker.IsLocked();
		locker.Unlock();
		return status == Y_OK && mine;
	});
	WaitUntilSleeping(waiter);
	locker.Unlock();
	// Waiting for the result first ensures that the waiter has unlocked before the holder is
	// checked.
	EXPECT_TRUE(result.get());
	EXPECT_EQ(locker.LockingThread(), -1);
}

TEST(LockerTest, TimedLockSucceedsWhenFreedInTime)
{
	YLocker locker;
	ASSERT_TRUE(locker.Lock());
	std::atomic<pid_t> waiter = 0;
	auto result = std::async(std::launch::async, [&] {
		waiter = gettid();
		// A minute, so that a slow machine does not turn the expected success into a timeout.
		status_t status = locker.LockWithTimeout(60 * 1000 * 1000);
		locker.Unlock();
		return status;
	});
	WaitUntilSleeping(waiter);
	locker.Unlock();
	EXPECT_EQ(result.get(), Y_OK);
}

TEST(LockerTest, DestructionWakesWaiters)
{
	auto* locker = new YLocker("doomed");
	ASSERT_TRUE(locker->Lock());
	std::atomic<pid_t> waiter = 0;
	auto result = std::async(std::launch::async, [&] {
		waiter = gettid();
		return locker->Lock();
	});
	WaitUntilSleeping(waiter);
	// Deleting before the waiter sleeps could let it call Lock on an object that is already gone.
	delete locker; // by its holder, as a looper deletes itself
	EXPECT_FALSE(result.get());
}

// Has no base class: YAutolock needs just a Lock that returns bool and an Unlock. Refused attempts
// are counted in locks as well.
struct FakeLock
{
	bool Lock()
	{
		locks++;
		return grant;
	}
	void Unlock() { unlocks++; }
	bool grant = true;
	int locks = 0;
	int unlocks = 0;
};

TEST(AutolockTest, HoldsALockerForItsScope)
{
	YLocker locker;
	{
		YAutolock lock(locker);
		EXPECT_TRUE(lock.IsLocked());
		EXPECT_TRUE(locker.IsLocked());
		{
			YAutolock again(&locker);
			EXPECT_TRUE(again.IsLocked());
			EXPECT_EQ(locker.CountLocks(), 2);
		}
		EXPECT_EQ(locker.CountLocks(), 1);
	}
	EXPECT_FALSE(locker.IsLocked());

	YLocker* none = nullptr;
	// A null pointer gives an autolock that holds nothing, and its destructor has to accept that
	// too.
	YAutolock nothing(none);
	EXPECT_FALSE(nothing.IsLocked());
}

TEST(AutolockTest, WorksOnAnyLockableAndUnlocksOnlyWhatItLocked)
{
	FakeLock granted;
	{
		YAutolock lock(granted);
		EXPECT_TRUE(lock.IsLocked());
		lock.Unlock(); // early
		EXPECT_FALSE(lock.IsLocked());
		EXPECT_EQ(granted.unlocks, 1);
	}
	EXPECT_EQ(granted.locks, 1);
	// Still 1: after the early Unlock the destructor must not unlock again.
	EXPECT_EQ(granted.unlocks, 1);

	FakeLock refused;
	refused.grant = false;
	{
		YAutolock lock(&refused);
		EXPECT_FALSE(lock.IsLocked());
	}
	EXPECT_EQ(refused.locks, 1);
	// A refused Lock gave nothing to release, so the destructor leaves it alone.
	EXPECT_EQ(refused.unlocks, 0);
}

} // namespace
