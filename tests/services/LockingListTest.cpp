/*
 * Four threads append to one shared list under its lock, then the test thread joins them and
 * checks the total and the lock state.
 */
#include "services/LockingList.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using YPrivate::LockingList;

// Threads that add under the list's lock lose nothing; the lock is recursive.
TEST(LockingListTest, ConcurrentAddsUnderTheLockAreAllKept)
{
	LockingList<int> list(20, true);
	std::vector<std::thread> threads;
	for (int thread = 0; thread < 4; thread++) {
		threads.emplace_back([&list]() {
			for (int index = 0; index < 500; index++) {
				ASSERT_TRUE(list.Lock());
				// Each Lock needs its own Unlock before another thread can enter.
				ASSERT_TRUE(list.Lock());
				list.AddItem(new int(index));
				list.Unlock();
				list.Unlock();
			}
		});
	}
	for (auto& thread : threads)
		thread.join();
	ASSERT_TRUE(list.Lock());
	// Four threads times 500 items.
	EXPECT_EQ(list.CountItems(), 2000);
	EXPECT_TRUE(list.IsLocked());
	list.Unlock();
	EXPECT_FALSE(list.IsLocked());
}
