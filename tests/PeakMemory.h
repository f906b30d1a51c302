// How much memory a piece of work takes at its peak: the work runs in a child
// process of its own, whose peak resident size is read before and after it.
#pragma once

#include <cstdint>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace test_memory {

// The growth of the peak resident size over the work, in bytes; -1 when the
// child could not be started or ended abnormally.
inline int64_t peak_growth(const std::function<void()>& work)
{
	int pipeFds[2];
	if (pipe(pipeFds) != 0)
		return -1;
	pid_t child = fork();
	if (child < 0) {
		close(pipeFds[0]);
		close(pipeFds[1]);
		return -1;
	}
	if (child == 0) {
		close(pipeFds[0]);
		rusage before, after;
		getrusage(RUSAGE_SELF, &before);
		work();
		getrusage(RUSAGE_SELF, &after);
		int64_t growth = int64_t(after.ru_maxrss - before.ru_maxrss) * 1024;
		ssize_t written = write(pipeFds[1], &growth, sizeof(growth));
		_exit(written == sizeof(growth) ? 0 : 1);
	}
	close(pipeFds[1]);
	int64_t growth = -1;
	if (read(pipeFds[0], &growth, sizeof(growth)) != sizeof(growth))
		growth = -1;
	close(pipeFds[0]);
	int status = 0;
	if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
		return -1;
	return growth;
}

} // namespace test_memory
