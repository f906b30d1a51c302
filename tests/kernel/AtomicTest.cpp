// Atomic operations of the kernel kit: the values they return, and their
// exactness when many threads change one value at once.
#include "kernel/OS.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

TEST(AtomicTest, EachReturnsTheValueBeforeTheChange)
{
	vint32 value = 5;
	EXPECT_EQ(atomic_add(&value, 3), 5);
	EXPECT_EQ(atomic_or(&value, 0x30), 8);
	EXPECT_EQ(atomic_and(&value, 0x0F), 0x38);
	EXPECT_EQ(atomic_set(&value, -2), 8);
	EXPECT_EQ(atomic_get(&value), -2);
	// Swaps only when the value is the one tested against.
	EXPECT_EQ(atomic_test_and_set(&value, 9, 4), -2);
	EXPECT_EQ(value, -2);
	EXPECT_EQ(atomic_test_and_set(&value, 9, -2), -2);
	EXPECT_EQ(value, 9);

	vint64 wide = 1LL << 40;
	EXPECT_EQ(atomic_add64(&wide, 1), 1LL << 40);
	EXPECT_EQ(atomic_set64(&wide, -1), (1LL << 40) + 1);
	EXPECT_EQ(atomic_get64(&wide), -1);
}

TEST(AtomicTest, ConcurrentChangesAreNeverLost)
{
	constexpr int kThreads = 8;
	constexpr int kRounds = 20000;
	vint32 counter = 0;
	vint64 wideCounter = 0;
	vint32 bits = 0;
	vint32 mask = -1;
	std::vector<std::thread> threads;
	for (int index = 0; index < kThreads; index++) {
		threads.emplace_back([&, index] {
			for (int round = 0; round < kRounds; round++) {
				atomic_add(&counter, 1);
				atomic_add64(&wideCounter, 2);
			}
			atomic_or(&bits, 1 << index);
			atomic_and(&mask, ~(1 << index));
		});
	}
	for (std::thread& thread : threads)
		thread.join();
	EXPECT_EQ(counter, kThreads * kRounds);
	EXPECT_EQ(wideCounter, 2LL * kThreads * kRounds);
	EXPECT_EQ(bits, (1 << kThreads) - 1);
	EXPECT_EQ(mask, ~((1 << kThreads) - 1));
}

} // namespace
