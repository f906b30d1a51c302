// Running a system tool or a test program from a test, without a shell: the
// arguments reach it as given.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace test_process {

namespace detail {

inline std::vector<char*> Arguments(const std::vector<std::string>& argv)
{
	std::vector<char*> args;
	for (const std::string& arg : argv)
		args.push_back(const_cast<char*>(arg.c_str()));
	args.push_back(nullptr);
	return args;
}

inline int ExitStatus(pid_t pid)
{
	int status;
	if (waitpid(pid, &status, 0) != pid)
		return -1;
	return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace detail

// Runs the program (looked up in PATH when the name has no slash), its output
// thrown away: its exit status, or -1 when it could not be started.
inline int run(const std::vector<std::string>& argv)
{
	std::vector<char*> args = detail::Arguments(argv);
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
	posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
	pid_t pid;
	int result = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
	posix_spawn_file_actions_destroy(&actions);
	return result == 0 ? detail::ExitStatus(pid) : -1;
}

// Runs the program and answers what it wrote to its standard output; its
// errors are thrown away. The exit status (-1 when it could not be started)
// goes to *exitStatus when asked for.
inline std::string capture(const std::vector<std::string>& argv, int* exitStatus = nullptr)
{
	if (exitStatus != nullptr)
		*exitStatus = -1;
	int pipeFds[2];
	if (pipe(pipeFds) != 0)
		return std::string();
	std::vector<char*> args = detail::Arguments(argv);
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
	posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
	posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
	pid_t pid;
	int result = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
	posix_spawn_file_actions_destroy(&actions);
	close(pipeFds[1]);
	std::string output;
	char buffer[65536];
	ssize_t length;
	while (result == 0 && (length = read(pipeFds[0], buffer, sizeof(buffer))) > 0)
		output.append(buffer, static_cast<size_t>(length));
	close(pipeFds[0]);
	if (result == 0) {
		int status = detail::ExitStatus(pid);
		if (exitStatus != nullptr)
			*exitStatus = status;
	}
	return output;
}

} // namespace test_process
