// What the kit reads from the host's process and system tables: a thread's run
// state and processor times, the processors' busy times and the memory in use.
// The host's own formats stay in ProcFilesLinux.cpp.
#pragma once

#include "kernel/OS.h"

#include <sys/types.h>
#include <vector>

namespace YPrivate {

struct TaskTimes
{
	bool running = false; // on a processor or waiting for one
	bigtime_t user_time = 0;
	bigtime_t kernel_time = 0;
};

// The state and times of a thread of this process, by its host thread id.
bool read_task_times(pid_t tid, TaskTimes* times);

// Each online processor's busy time since boot, in the host's order.
bool read_cpu_active_times(std::vector<bigtime_t>* times);

struct MemoryUse
{
	int64 total_bytes = 0;
	int64 available_bytes = 0;
};

bool read_memory_use(MemoryUse* use);

// The host's limit on the number of threads, and the number there are now.
bool read_thread_counts(int32* maxThreads, int32* usedThreads);

} // namespace YPrivate
