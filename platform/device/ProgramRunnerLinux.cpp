/*
 * Finds system tools and runs them with a time limit. run_program starts the child with its output
 * on a pipe, drains the pipe until it ends or the deadline passes, then reaps the child and
 * reports its exit code.
 */
#include "device/ProgramRunner.h"

#include "kernel/OS.h"
#include "kernel/Spawn.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace YPrivate::DeviceMap {

namespace {

constexpr size_t kMaxOutput = 65536;

const char* const kProgramFolders[] = {"/usr/sbin", "/usr/bin", "/sbin", "/bin"};

} // namespace

std::string find_system_program(const char* name)
{
	// A name with a slash is refused, so the search cannot leave the listed folders.
	if (name == nullptr || name[0] == '\0' || strchr(name, '/') != nullptr)
		return std::string();
	for (const char* folder : kProgramFolders) {
		std::string path = std::string(folder) + "/" + name;
		struct stat st;
		if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0)
			return path;
	}
	return std::string();
}

status_t run_program(const std::vector<std::string>& argv, bigtime_t timeout, ProgramResult* result)
{
	if (argv.empty() || argv[0].empty() || argv[0][0] != '/' || result == nullptr)
		return Y_BAD_VALUE;
	*result = ProgramResult();

	int pipeFds[2];
	// Close-on-exec keeps programs started by other threads from inheriting the write end and
	// holding the pipe open.
	if (pipe2(pipeFds, O_CLOEXEC) != 0)
		return status_from_errno(errno);

	SpawnRequest spawn;
	spawn.arguments = argv;
	// The C locale, so that what the tools say can be read.
	spawn.dropped = {"LC_*", "LANG", "LANGUAGE"};
	spawn.added = {"LC_ALL=C"};
	spawn.nullInput = true;
	spawn.output = pipeFds[1];
	team_id pid = -1;
	status_t status = spawn_program(spawn, &pid);
	// While this copy stays open, read would never see the end of the output.
	close(pipeFds[1]);
	if (status != Y_OK) {
		close(pipeFds[0]);
		return status;
	}

	bigtime_t deadline = system_time() + timeout;
	bool timedOut = false;
	char buffer[4096];
	for (;;) {
		bigtime_t left = deadline - system_time();
		if (left <= 0) {
			timedOut = true;
			break;
		}
		struct pollfd poller = {pipeFds[0], POLLIN, 0};
		// Rounding up makes 500 microseconds wait 1 ms instead of spinning on 0; the cap keeps the
		// value within int.
		int ready = poll(&poller, 1, static_cast<int>(std::min<bigtime_t>(left / 1000 + 1, 60000)));
		if (ready < 0 && errno == EINTR)
			continue;
		if (ready < 0)
			break;
		if (ready == 0)
			continue;
		ssize_t got = read(pipeFds[0], buffer, sizeof(buffer));
		if (got < 0 && errno == EINTR)
			continue;
		if (got <= 0)
			break; // the end: the program closed its output
		// Output past the limit is read but dropped, or the child would block on a full pipe.
		if (result->output.size() < kMaxOutput)
			result->output.append(
			    buffer, std::min(static_cast<size_t>(got), kMaxOutput - result->output.size()));
	}
	close(pipeFds[0]);
	// Killed before the wait, which could otherwise last as long as the program.
	if (timedOut)
		kill(pid, SIGKILL);
	int waitStatus = 0;
	bool ended = wait_for_child(pid, &waitStatus);
	if (timedOut)
		return Y_TIMED_OUT;
	result->exitCode = ended && WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
	return Y_OK;
}

} // namespace YPrivate::DeviceMap
