// Starting programs: the argument list reaches the program as given, the
// working folder, environment, standard descriptors and signals the child
// starts with, the failures, and children reaped in the background.
#include "KernelTestUtils.h"

#include "kernel/Spawn.h"
#include "support/Errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using YPrivate::SpawnRequest;

namespace {

struct Ran
{
	status_t status = Y_ERROR;
	int waitStatus = -1;
	std::string output;
};

// Starts the request with its output to a pipe, reads everything it writes
// and waits for it.
Ran run(SpawnRequest request)
{
	Ran result;
	int pipeFds[2];
	if (pipe2(pipeFds, O_CLOEXEC) != 0)
		return result;
	request.output = pipeFds[1];
	team_id child = -1;
	result.status = YPrivate::spawn_program(request, &child);
	close(pipeFds[1]);
	if (result.status == Y_OK) {
		char buffer[4096];
		ssize_t got;
		while ((got = read(pipeFds[0], buffer, sizeof(buffer))) > 0)
			result.output.append(buffer, size_t(got));
		EXPECT_TRUE(YPrivate::wait_for_child(child, &result.waitStatus));
	}
	close(pipeFds[0]);
	return result;
}

SpawnRequest request(std::vector<std::string> arguments)
{
	SpawnRequest spawn;
	spawn.arguments = std::move(arguments);
	return spawn;
}

// The value of a "Name:\tvalue" line of /proc/<pid>/status, as a mask.
unsigned long long status_mask(const std::string& status, const char* name)
{
	std::istringstream lines(status);
	for (std::string line; std::getline(lines, line);) {
		if (line.compare(0, strlen(name), name) == 0 && line[strlen(name)] == ':')
			return std::stoull(line.substr(strlen(name) + 1), nullptr, 16);
	}
	ADD_FAILURE() << "no " << name << " in the child's status";
	return ~0ull;
}

TEST(SpawnTest, TheArgumentListReachesTheProgramAsGiven)
{
	struct Case
	{
		std::vector<std::string> arguments;
		bool searchPath;
		const char* output;
	};
	const Case cases[] = {
	    // What a shell would take apart or expand is only text here.
	    {{"/usr/bin/printf", "%s|", "a b", "$HOME", "`x`;", "*", "-rf", ""},
	     false,
	     "a b|$HOME|`x`;|*|-rf||"},
	    // A name without '/' is looked up in PATH when asked.
	    {{"printf", "%s|", "found"}, true, "found|"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.output);
		SpawnRequest spawn = request(c.arguments);
		spawn.searchPath = c.searchPath;
		Ran result = run(spawn);
		ASSERT_EQ(result.status, Y_OK);
		EXPECT_EQ(result.output, c.output);
		EXPECT_TRUE(WIFEXITED(result.waitStatus) && WEXITSTATUS(result.waitStatus) == 0);
	}
}

TEST(SpawnTest, FailuresSayWhatWasWrong)
{
	struct Case
	{
		const char* what;
		std::vector<std::string> arguments;
		const char* workingDirectory;
		status_t expected;
	};
	const Case cases[] = {
	    {"nothing to run", {}, "", Y_BAD_VALUE},
	    {"no such program", {"/nonexistent/program"}, "", Y_LAUNCH_FAILED_APP_NOT_FOUND},
	    {"a name, not searched", {"printf", "x"}, "", Y_LAUNCH_FAILED_APP_NOT_FOUND},
	    {"not executable", {"/etc/passwd"}, "", Y_LAUNCH_FAILED_EXECUTABLE},
	    {"a folder", {"/usr"}, "", Y_LAUNCH_FAILED_EXECUTABLE},
	    // A bad working folder is no missing program.
	    {"no such folder", {"/usr/bin/true"}, "/nonexistent/folder", Y_ENTRY_NOT_FOUND},
	    {"a file for a folder", {"/usr/bin/true"}, "/etc/passwd", Y_NOT_A_DIRECTORY},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		SpawnRequest spawn = request(c.arguments);
		spawn.workingDirectory = c.workingDirectory;
		team_id child = -1;
		EXPECT_EQ(YPrivate::spawn_program(spawn, &child), c.expected);
	}
}

TEST(SpawnTest, TheChildsFolderEnvironmentAndInput)
{
	SpawnRequest inFolder = request({"/usr/bin/pwd"});
	inFolder.workingDirectory = "/usr";
	EXPECT_EQ(run(inFolder).output, "/usr\n");

	SpawnRequest noInput = request({"/usr/bin/readlink", "/proc/self/fd/0"});
	noInput.nullInput = true;
	EXPECT_EQ(run(noInput).output, "/dev/null\n");

	setenv("ORCHARD_SPAWN_A1", "dropped by prefix", 1);
	setenv("ORCHARD_SPAWN_B", "dropped by name", 1);
	setenv("ORCHARD_SPAWN_BB", "kept", 1);
	setenv("ORCHARD_SPAWN_C", "replaced", 1);
	SpawnRequest environment = request({"/usr/bin/env"});
	environment.dropped = {"ORCHARD_SPAWN_A*", "ORCHARD_SPAWN_B"};
	environment.added = {"ORCHARD_SPAWN_C=added", "ORCHARD_SPAWN_D=added too"};
	std::string variables = run(environment).output;
	for (const char* name : {"A1", "B", "BB", "C", "D"})
		unsetenv((std::string("ORCHARD_SPAWN_") + name).c_str());
	std::vector<std::string> ours;
	std::istringstream lines(variables);
	for (std::string line; std::getline(lines, line);) {
		if (line.compare(0, 14, "ORCHARD_SPAWN_") == 0)
			ours.push_back(line);
	}
	std::sort(ours.begin(), ours.end());
	EXPECT_EQ(ours, (std::vector<std::string>{"ORCHARD_SPAWN_BB=kept", "ORCHARD_SPAWN_C=added",
	                                          "ORCHARD_SPAWN_D=added too"}));
	// The rest of the caller's environment is passed on.
	EXPECT_NE(variables.find("PATH="), std::string::npos);
}

TEST(SpawnTest, TheChildStartsWithNoSignalBlockedOrIgnored)
{
	// As a caller might have them: SIGPIPE ignored, SIGTERM blocked on the
	// calling thread.
	struct sigaction ignore = {}, previous = {};
	ignore.sa_handler = SIG_IGN;
	sigaction(SIGPIPE, &ignore, &previous);
	sigset_t blocked, before;
	sigemptyset(&blocked);
	sigaddset(&blocked, SIGTERM);
	pthread_sigmask(SIG_BLOCK, &blocked, &before);
	Ran result = run(request({"/usr/bin/cat", "/proc/self/status"}));
	pthread_sigmask(SIG_SETMASK, &before, nullptr);
	sigaction(SIGPIPE, &previous, nullptr);

	ASSERT_EQ(result.status, Y_OK);
	EXPECT_EQ(status_mask(result.output, "SigBlk"), 0u);
	EXPECT_EQ(status_mask(result.output, "SigIgn") & (1ull << (SIGPIPE - 1)), 0u);
}

TEST(SpawnTest, ChildrenReapedInTheBackgroundTellHowTheyEnded)
{
	struct Case
	{
		const char* program;
		int exitCode;
	};
	for (const Case& c : {Case{"/usr/bin/true", 0}, Case{"/usr/bin/false", 1}}) {
		SCOPED_TRACE(c.program);
		team_id child = -1;
		ASSERT_EQ(YPrivate::spawn_program(request({c.program}), &child), Y_OK);
		YPrivate::reap_in_background(child);
		int waitStatus = -1;
		ASSERT_TRUE(
		    kerneltest::eventually([&] { return YPrivate::child_ended(child, &waitStatus); }));
		EXPECT_TRUE(WIFEXITED(waitStatus));
		EXPECT_EQ(WEXITSTATUS(waitStatus), c.exitCode);
		// Reaped: nothing is left to wait for.
		EXPECT_FALSE(YPrivate::wait_for_child(child, &waitStatus));
	}
	EXPECT_FALSE(YPrivate::child_ended(getpid(), nullptr));
}

} // namespace
