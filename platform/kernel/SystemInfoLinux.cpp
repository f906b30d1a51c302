// The machine's processors, memory and threads, as the idle test and the copy
// engine's buffer sizing read them.
#include "kernel/OS.h"

#include "kernel/ProcFiles.h"

#include <cstring>
#include <ctime>
#include <unistd.h>
#include <vector>

namespace {

// The page size the program reckons memory in, whatever the host's.
constexpr int64 kPageSize = 4096;

} // namespace

status_t get_system_info(system_info* info)
{
	if (info == nullptr)
		return Y_BAD_VALUE;
	memset(info, 0, sizeof(*info));
	long processors = sysconf(_SC_NPROCESSORS_ONLN);
	// sysconf gives -1 when it cannot tell, so at least one processor is reported.
	info->cpu_count = processors > 0 ? static_cast<int32>(processors) : 1;

	timespec sinceBoot;
	if (clock_gettime(CLOCK_BOOTTIME, &sinceBoot) == 0) {
		// The present time less the time since boot, in microseconds: 12 s and 345678 ns count as
		// 12000345.
		info->boot_time =
		    real_time_clock_usecs() -
		    (static_cast<bigtime_t>(sinceBoot.tv_sec) * 1000000 + sinceBoot.tv_nsec / 1000);
	}

	YPrivate::MemoryUse memory;
	if (YPrivate::read_memory_use(&memory)) {
		info->max_pages = memory.total_bytes / kPageSize;
		info->used_pages = (memory.total_bytes - memory.available_bytes) / kPageSize;
	} else {
		// Host pages are converted to 4096-byte ones: 1000 pages of 16384 bytes become 4000.
		// Multiplying first keeps the division exact for smaller host pages too.
		int64 pageSize = sysconf(_SC_PAGESIZE);
		info->max_pages = sysconf(_SC_PHYS_PAGES) * pageSize / kPageSize;
		info->used_pages = info->max_pages - sysconf(_SC_AVPHYS_PAGES) * pageSize / kPageSize;
	}

	YPrivate::read_thread_counts(&info->max_threads, &info->used_threads);
	return Y_OK;
}

status_t get_cpu_info(uint32 firstCPU, uint32 cpuCount, cpu_info* info)
{
	if (info == nullptr || cpuCount == 0)
		return Y_BAD_VALUE;
	std::vector<bigtime_t> activeTimes;
	if (!YPrivate::read_cpu_active_times(&activeTimes))
		return Y_IO_ERROR;
	// Subtracting avoids the wrap that firstCPU + cpuCount could suffer. With 8 processors, first
	// 6 and count 3 is refused because 3 > 8 - 6.
	if (firstCPU >= activeTimes.size() || cpuCount > activeTimes.size() - firstCPU)
		return Y_BAD_VALUE;
	for (uint32 index = 0; index < cpuCount; index++)
		info[index].active_time = activeTimes[firstCPU + index];
	return Y_OK;
}
