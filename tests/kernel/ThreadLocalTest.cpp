// Thread-local storage slots of the kernel kit.
#include "kernel/OS.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

TEST(ThreadLocalTest, EachThreadHasItsOwnValueOfASlot)
{
	int32 first = tls_allocate();
	int32 second = tls_allocate();
	ASSERT_GE(first, 0);
	ASSERT_GE(second, 0);
	ASSERT_NE(first, second);

	int mine = 0;
	int theirs = 0;
	EXPECT_EQ(tls_get(first), nullptr);
	tls_set(first, &mine);
	EXPECT_EQ(tls_get(first), &mine);
	EXPECT_EQ(tls_get(second), nullptr);
	// The address is that of the calling thread's own value, so the other thread can write through
	// it below without touching this one's.
	EXPECT_EQ(*tls_address(first), &mine);

	std::thread other([&] {
		EXPECT_EQ(tls_get(first), nullptr);
		*tls_address(first) = &theirs;
		EXPECT_EQ(tls_get(first), &theirs);
	});
	other.join();
	EXPECT_EQ(tls_get(first), &mine);
}

TEST(ThreadLocalTest, SlotsNeverGivenAreNotKept)
{
	int value = 0;
	// Counts on slots being handed out in rising order, with no other allocation before the loop.
	int32 notGiven = tls_allocate() + 1;
	for (int32 index : {-1, notGiven, Y_TLS_MAX_SLOTS}) {
		// tls_set gives no result to check here, so the reads that follow show that nothing was
		// stored.
		tls_set(index, &value);
		EXPECT_EQ(tls_get(index), nullptr) << index;
		EXPECT_EQ(tls_address(index), nullptr) << index;
	}
}

} // namespace
