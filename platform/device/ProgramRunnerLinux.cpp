#include "device/ProgramRunner.h"

#include "kernel/OS.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace YPrivate::DeviceMap {

namespace {

constexpr size_t kMaxOutput = 65536;

const char* const kProgramFolders[] = {"/usr/sbin", "/usr/bin", "/sbin", "/bin"};

// The caller's environment with the locale forced to C.
std::vector<std::string> child_environment()
{
	std::vector<std::string> variables;
	for (char** entry = environ; entry != nullptr && *entry != nullptr; entry++) {
		if (strncmp(*entry, "LC_", 3) == 0 || strncmp(*entry, "LANG=", 5) == 0 ||
		    strncmp(*entry, "LANGUAGE=", 9) == 0)
			continue;
		variables.emplace_back(*entry);
	}
	variables.emplace_back("LC_ALL=C");
	return variables;
}

int wait_for_child(pid_t pid)
{
	int status = 0;
	while (waitpid(pid, &status, 0) < 0) {
		if (errno != EINTR)
			return -1;
	}
	return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

std::string find_system_program(const char* name)
{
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
	if (pipe2(pipeFds, O_CLOEXEC) != 0)
		return status_from_errno(errno);

	std::vector<char*> args;
	for (const std::string& arg : argv)
		args.push_back(const_cast<char*>(arg.c_str()));
	args.push_back(nullptr);
	std::vector<std::string> environment = child_environment();
	std::vector<char*> envp;
	for (std::string& variable : environment)
		envp.push_back(variable.data());
	envp.push_back(nullptr);

	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
	posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
	posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
	posix_spawnattr_t attributes;
	posix_spawnattr_init(&attributes);
	sigset_t none, defaults;
	sigemptyset(&none);
	sigemptyset(&defaults);
	sigaddset(&defaults, SIGPIPE);
	sigaddset(&defaults, SIGCHLD);
	sigaddset(&defaults, SIGINT);
	sigaddset(&defaults, SIGTERM);
	posix_spawnattr_setsigmask(&attributes, &none);
	posix_spawnattr_setsigdefault(&attributes, &defaults);
	posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

	pid_t pid = -1;
	int error = posix_spawn(&pid, args[0], &actions, &attributes, args.data(), envp.data());
	posix_spawn_file_actions_destroy(&actions);
	posix_spawnattr_destroy(&attributes);
	close(pipeFds[1]);
	if (error != 0) {
		close(pipeFds[0]);
		return status_from_errno(error);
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
		if (result->output.size() < kMaxOutput)
			result->output.append(
			    buffer, std::min(static_cast<size_t>(got), kMaxOutput - result->output.size()));
	}
	close(pipeFds[0]);
	if (timedOut)
		kill(pid, SIGKILL);
	int code = wait_for_child(pid);
	if (timedOut)
		return Y_TIMED_OUT;
	result->exitCode = code;
	return Y_OK;
}

} // namespace YPrivate::DeviceMap
