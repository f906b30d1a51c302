// The kit's readings of /proc: thread states and times, processor and memory use.
#include "kernel/ProcFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/sysinfo.h>
#include <unistd.h>

namespace YPrivate {

namespace {

// The files read here are small; anything longer than this is not what we expect.
constexpr size_t kMaxProcFileSize = 1 << 20;

bool read_small_file(const char* path, std::string* text)
{
	int fd = open(path, O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return false;
	text->clear();
	char buffer[4096];
	for (;;) {
		ssize_t count = read(fd, buffer, sizeof(buffer));
		if (count < 0 && errno == EINTR)
			continue;
		if (count <= 0) {
			close(fd);
			return count == 0;
		}
		text->append(buffer, static_cast<size_t>(count));
		if (text->size() > kMaxProcFileSize) {
			close(fd);
			return false;
		}
	}
}

bigtime_t ticks_to_usecs(unsigned long long ticks)
{
	static const long sTicksPerSecond = sysconf(_SC_CLK_TCK);
	if (sTicksPerSecond <= 0)
		return 0;
	return static_cast<bigtime_t>(ticks / sTicksPerSecond * 1000000ULL +
	                              ticks % sTicksPerSecond * 1000000ULL / sTicksPerSecond);
}

// Reads the unsigned decimal number at *cursor and moves past it and the blanks after.
bool next_number(const char** cursor, unsigned long long* value)
{
	const char* start = *cursor;
	char* end = nullptr;
	errno = 0;
	*value = strtoull(start, &end, 10);
	if (end == start || errno != 0)
		return false;
	while (*end == ' ')
		end++;
	*cursor = end;
	return true;
}

} // namespace

bool read_task_times(pid_t tid, TaskTimes* times)
{
	char path[64];
	snprintf(path, sizeof(path), "/proc/self/task/%d/stat", static_cast<int>(tid));
	std::string text;
	if (!read_small_file(path, &text))
		return false;
	// "tid (name) state ppid ...": the name may hold spaces and parentheses,
	// so the fields start after the last ')'.
	size_t close = text.rfind(')');
	if (close == std::string::npos || close + 3 >= text.size())
		return false;
	const char* cursor = text.c_str() + close + 2;
	char state = *cursor;
	cursor += 1;
	while (*cursor == ' ')
		cursor++;
	// After the state: ppid pgrp session tty tpgid flags minflt cminflt majflt
	// cmajflt, then utime and stime.
	unsigned long long value = 0;
	for (int field = 0; field < 10; field++) {
		if (!next_number(&cursor, &value))
			return false;
	}
	unsigned long long user = 0;
	unsigned long long system = 0;
	if (!next_number(&cursor, &user) || !next_number(&cursor, &system))
		return false;
	times->running = state == 'R';
	times->user_time = ticks_to_usecs(user);
	times->kernel_time = ticks_to_usecs(system);
	return true;
}

bool read_cpu_active_times(std::vector<bigtime_t>* times)
{
	std::string text;
	if (!read_small_file("/proc/stat", &text))
		return false;
	times->clear();
	size_t lineStart = 0;
	while (lineStart < text.size()) {
		size_t lineEnd = text.find('\n', lineStart);
		if (lineEnd == std::string::npos)
			lineEnd = text.size();
		std::string line = text.substr(lineStart, lineEnd - lineStart);
		lineStart = lineEnd + 1;
		// "cpuN user nice system idle iowait irq softirq steal ..."; the
		// first line, "cpu ", is the sum of all.
		if (line.compare(0, 3, "cpu") != 0 || line.size() < 4 || line[3] < '0' || line[3] > '9')
			continue;
		const char* cursor = line.c_str() + 3;
		unsigned long long number = 0;
		if (!next_number(&cursor, &number))
			return false;
		unsigned long long fields[8] = {};
		int count = 0;
		while (count < 8 && next_number(&cursor, &fields[count]))
			count++;
		if (count < 4)
			return false;
		unsigned long long busy = fields[0] + fields[1] + fields[2];
		for (int index = 5; index < count; index++)
			busy += fields[index];
		times->push_back(ticks_to_usecs(busy));
	}
	return !times->empty();
}

bool read_memory_use(MemoryUse* use)
{
	std::string text;
	if (!read_small_file("/proc/meminfo", &text))
		return false;
	auto field = [&text](const char* name, int64* bytes) {
		size_t at = text.find(name);
		if (at == std::string::npos || (at > 0 && text[at - 1] != '\n'))
			return false;
		const char* cursor = text.c_str() + at + strlen(name);
		while (*cursor == ' ')
			cursor++;
		unsigned long long kib = 0;
		if (!next_number(&cursor, &kib))
			return false;
		*bytes = static_cast<int64>(kib) * 1024;
		return true;
	};
	if (!field("MemTotal:", &use->total_bytes))
		return false;
	if (!field("MemAvailable:", &use->available_bytes)) {
		// Kernels before 3.14 do not tell; what is free is the closest figure.
		struct sysinfo info;
		if (sysinfo(&info) != 0)
			return false;
		use->available_bytes = static_cast<int64>(info.freeram) * info.mem_unit;
	}
	return true;
}

bool read_thread_counts(int32* maxThreads, int32* usedThreads)
{
	std::string text;
	struct sysinfo info;
	if (!read_small_file("/proc/sys/kernel/threads-max", &text) || sysinfo(&info) != 0)
		return false;
	long long limit = strtoll(text.c_str(), nullptr, 10);
	*maxThreads = static_cast<int32>(limit > Y_INT32_MAX ? Y_INT32_MAX : limit);
	*usedThreads = info.procs;
	return true;
}

} // namespace YPrivate
