// Starting programs on Linux: posix_spawn (posix_spawnp to search PATH) with
// the argument list, file actions for the working folder and the standard
// descriptors, and an environment made from the caller's.
#include "kernel/Spawn.h"

#include "support/Errors.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Starts child processes and keeps a short memory of how they ended. spawn_program turns a request
// into owned argument and environment strings, describes the child's descriptors and signals to
// posix_spawn, and hands back the process id. The caller then either waits in wait_for_child, or
// calls reap_in_background, whose detached thread waits and notes the wait status for child_ended
// to find. A child can be reaped only once, so only one of the two should wait for it. The notes
// are shared between threads and guarded by sExitLock.
extern char** environ;

namespace YPrivate {

namespace {

// How many ended children are remembered for child_ended, the oldest
// forgotten first.
constexpr size_t kRememberedExits = 256;

// Never destroyed: a reaping thread may note a child's end while the process
// exits.
std::mutex& sExitLock = *new std::mutex;
// Raw wait statuses by process id. Holds the same ids as sExitOrder, so both must change together
// under sExitLock.
std::map<pid_t, int>& sExits = *new std::map<pid_t, int>;
std::deque<pid_t>& sExitOrder = *new std::deque<pid_t>;

// The name of "NAME=value".
std::string variable_name(const char* variable)
{
	// The first '=' ends the name, so "A=b=c" gives "A". An entry without one is all name.
	const char* equals = strchr(variable, '=');
	return equals != nullptr ? std::string(variable, equals) : std::string(variable);
}

bool name_matches(const std::string& name, const std::string& pattern)
{
	// A closing '*' makes the rest a prefix: "LC_*" compares three characters and matches
	// "LC_ALL", and "*" alone matches every name.
	if (!pattern.empty() && pattern.back() == '*')
		return name.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0;
	return name == pattern;
}

// Inherited variables come first, less those dropped or replaced, then the added ones. The drop
// patterns are not applied to the added ones, so a request can drop "LC_*" and still set "LC_ALL".
std::vector<std::string> child_environment(const SpawnRequest& request)
{
	std::vector<std::string> replaced;
	for (const std::string& variable : request.added)
		replaced.push_back(variable_name(variable.c_str()));
	std::vector<std::string> variables;
	for (char** entry = environ; entry != nullptr && *entry != nullptr; entry++) {
		std::string name = variable_name(*entry);
		bool keep = true;
		for (const std::string& pattern : request.dropped)
			keep = keep && !name_matches(name, pattern);
		// Without this the child would get two entries of the same name.
		for (const std::string& other : replaced)
			keep = keep && name != other;
		if (keep)
			variables.emplace_back(*entry);
	}
	variables.insert(variables.end(), request.added.begin(), request.added.end());
	return variables;
}

// The pointers borrow the strings' storage: the vector passed in must outlive the result and stay
// unchanged. The closing null marks the end of the array for exec.
std::vector<char*> pointers_to(std::vector<std::string>& strings)
{
	std::vector<char*> pointers;
	for (std::string& string : strings)
		pointers.push_back(string.data());
	pointers.push_back(nullptr);
	return pointers;
}

// What a failed posix_spawn means for the program it was to start.
status_t spawn_failure(int error)
{
	switch (error) {
	case ENOENT:
	case ENOTDIR:
		return Y_LAUNCH_FAILED_APP_NOT_FOUND;
	// The file was found but cannot be run, which callers can tell from a missing one.
	case ENOEXEC:
	case EACCES:
	case EISDIR:
		return Y_LAUNCH_FAILED_EXECUTABLE;
	default:
		return status_from_errno(error);
	}
}

// Call with sExitLock held. The id must leave the queue too: a leftover entry reaching the front
// would erase the status of a newer child with the same id.
void forget_exit(pid_t child)
{
	if (sExits.erase(child) == 0)
		return;
	for (auto at = sExitOrder.begin(); at != sExitOrder.end(); ++at) {
		if (*at == child) {
			sExitOrder.erase(at);
			break;
		}
	}
}

} // namespace

status_t spawn_program(const SpawnRequest& request, team_id* child)
{
	if (request.arguments.empty() || request.arguments[0].empty() || child == nullptr)
		return Y_BAD_VALUE;
	// Checked first: posix_spawn would report a missing folder as a missing
	// program.
	if (!request.workingDirectory.empty()) {
		struct stat folder;
		if (stat(request.workingDirectory.c_str(), &folder) != 0)
			return status_from_errno(errno);
		if (!S_ISDIR(folder.st_mode))
			return Y_NOT_A_DIRECTORY;
	}
	// Copied because argv needs writable char pointers and the request is const.
	std::vector<std::string> arguments = request.arguments;
	std::vector<char*> argv = pointers_to(arguments);
	std::vector<std::string> environment = child_environment(request);
	std::vector<char*> envp = pointers_to(environment);

	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	// The child carries out the actions in the order they were added, before it runs the program.
	if (!request.workingDirectory.empty())
		posix_spawn_file_actions_addchdir_np(&actions, request.workingDirectory.c_str());
	if (request.nullInput)
		posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
	if (request.output >= 0) {
		// Output and errors go to one open file and so share its position; neither overwrites the
		// other.
		posix_spawn_file_actions_adddup2(&actions, request.output, STDOUT_FILENO);
		posix_spawn_file_actions_adddup2(&actions, request.output, STDERR_FILENO);
	}
	posix_spawnattr_t attributes;
	posix_spawnattr_init(&attributes);
	sigset_t none, defaults;
	// The signal mask and ignored signals survive exec. The child therefore starts with nothing
	// blocked and these four back at their default action, whatever this process has set.
	sigemptyset(&none);
	sigemptyset(&defaults);
	for (int signal : {SIGPIPE, SIGCHLD, SIGINT, SIGTERM})
		sigaddset(&defaults, signal);
	posix_spawnattr_setsigmask(&attributes, &none);
	posix_spawnattr_setsigdefault(&attributes, &defaults);
	posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

	pid_t pid = -1;
	// Both calls return the error number themselves rather than through errno.
	int error = request.searchPath
	                ? posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data())
	                : posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
	posix_spawn_file_actions_destroy(&actions);
	posix_spawnattr_destroy(&attributes);
	if (error != 0)
		return spawn_failure(error);
	*child = pid;
	return Y_OK;
}

void reap_in_background(team_id child)
{
	{
		// An earlier process of the same id ended long ago.
		std::lock_guard<std::mutex> guard(sExitLock);
		forget_exit(child);
	}
	// Captures the id by value, since the thread outlives this call.
	std::thread([child] {
		int status = 0;
		// When the wait fails, as when the child was already reaped elsewhere, nothing is noted
		// and child_ended stays false.
		if (!wait_for_child(child, &status))
			return;
		std::lock_guard<std::mutex> guard(sExitLock);
		sExits[child] = status;
		sExitOrder.push_back(child);
		while (sExitOrder.size() > kRememberedExits) {
			sExits.erase(sExitOrder.front());
			sExitOrder.pop_front();
		}
	}).detach();
}

// False means only that no end is on record: the child may still run, may not have been given to
// reap_in_background, or may have been forgotten.
bool child_ended(team_id child, int* waitStatus)
{
	std::lock_guard<std::mutex> guard(sExitLock);
	auto found = sExits.find(child);
	if (found == sExits.end())
		return false;
	if (waitStatus != nullptr)
		*waitStatus = found->second;
	return true;
}

// Blocks until the child ends. A signal that interrupts the wait restarts it; any other error
// returns false and leaves *waitStatus untouched. The status is raw, to be read with WIFEXITED and
// its kin.
bool wait_for_child(team_id child, int* waitStatus)
{
	int status = 0;
	while (waitpid(child, &status, 0) < 0) {
		if (errno != EINTR)
			return false;
	}
	if (waitStatus != nullptr)
		*waitStatus = status;
	return true;
}

} // namespace YPrivate
