// The machine's processors and memory as the kernel kit reports them.
#include "kernel/OS.h"

#include <ctime>
#include <gtest/gtest.h>
#include <unistd.h>
#include <vector>

namespace {

bigtime_t thread_cpu_time()
{
	timespec now;
	clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
	return static_cast<bigtime_t>(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
}

bigtime_t total_active_time(int32 count)
{
	std::vector<cpu_info> cpus(count);
	if (get_cpu_info(0, count, cpus.data()) != Y_OK)
		return -1;
	bigtime_t total = 0;
	for (const cpu_info& cpu : cpus)
		total += cpu.active_time;
	return total;
}

TEST(SystemInfoTest, DescribesTheProcessorsAndMemory)
{
	system_info info;
	ASSERT_EQ(get_system_info(&info), Y_OK);
	EXPECT_EQ(info.cpu_count, sysconf(_SC_NPROCESSORS_ONLN));
	EXPECT_GT(info.boot_time, 0);
	EXPECT_LT(info.boot_time, real_time_clock_usecs());
	EXPECT_GT(info.max_pages, 0);
	EXPECT_GT(info.used_pages, 0);
	EXPECT_LE(info.used_pages, info.max_pages);
	EXPECT_GT(info.max_threads, 0);
	EXPECT_GT(info.used_threads, 0);
	EXPECT_EQ(get_system_info(nullptr), Y_BAD_VALUE);
}

TEST(SystemInfoTest, ProcessorTimeGrowsWhileAProcessorWorks)
{
	system_info info;
	ASSERT_EQ(get_system_info(&info), Y_OK);
	bigtime_t before = total_active_time(info.cpu_count);
	ASSERT_GE(before, 0);
	// Keep a processor busy for 100 ms of this thread's own time.
	bigtime_t start = thread_cpu_time();
	volatile uint64 spin = 0;
	while (thread_cpu_time() - start < 100'000)
		spin = spin + 1;
	// The host counts in ticks of 10 ms; what this thread used must show.
	EXPECT_GE(total_active_time(info.cpu_count) - before, 50'000);

	cpu_info one;
	EXPECT_EQ(get_cpu_info(info.cpu_count, 1, &one), Y_BAD_VALUE);
	EXPECT_EQ(get_cpu_info(0, info.cpu_count + 1, &one), Y_BAD_VALUE);
	EXPECT_EQ(get_cpu_info(0, 0, &one), Y_BAD_VALUE);
}

} // namespace
