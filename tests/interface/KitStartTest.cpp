// The layer's kits are started once, first thing: a class used before its kit
// was started stops the program with a message naming it, and the same use
// after the start goes through.
#include "TemporaryHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// The helper's windows and records go into a temporary home.

struct Outcome
{
	int status = -1;
	std::string errors;
};

// Runs the helper and collects what it wrote to its standard error.
Outcome RunHelper(std::vector<std::string> arguments)
{
	Outcome outcome;
	arguments.insert(arguments.begin(), KIT_START_USER);
	std::vector<char*> argv;
	for (std::string& argument : arguments)
		argv.push_back(argument.data());
	argv.push_back(nullptr);
	int fds[2];
	if (pipe(fds) != 0)
		return outcome;
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
	posix_spawn_file_actions_addclose(&actions, fds[0]);
	pid_t pid;
	int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
	posix_spawn_file_actions_destroy(&actions);
	close(fds[1]);
	char buffer[4096];
	ssize_t length;
	while (spawned == 0 && (length = read(fds[0], buffer, sizeof(buffer))) > 0)
		outcome.errors.append(buffer, static_cast<size_t>(length));
	close(fds[0]);
	if (spawned == 0)
		waitpid(pid, &outcome.status, 0);
	return outcome;
}

} // namespace

TEST(KitStartTest, UseBeforeTheStartStopsTheProgramAndNamesWhatWasUsed)
{
	setenv("QT_QPA_PLATFORM", "offscreen", 0);
	const struct
	{
		const char* use;
		const char* named;
	} cases[] = {
	    {"folder", "The folder registry used before the storage kit was started"},
	    {"mime", "YMimeType used before the storage kit was started"},
	    {"monitor", "The node monitor used before the storage kit was started"},
	    {"window", "YWindow used before the interface kit was started"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.use);
		Outcome before = RunHelper({c.use});
		ASSERT_TRUE(WIFSIGNALED(before.status)) << before.errors;
		EXPECT_EQ(WTERMSIG(before.status), SIGABRT);
		EXPECT_NE(before.errors.find(c.named), std::string::npos) << before.errors;

		Outcome after = RunHelper({"--start", c.use});
		ASSERT_TRUE(WIFEXITED(after.status)) << after.errors;
		EXPECT_EQ(WEXITSTATUS(after.status), 0) << after.errors;
	}
}
