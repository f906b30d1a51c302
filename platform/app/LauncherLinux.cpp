// Launching on Linux: posix_spawn with the argument list and an environment
// naming the launch messages; a thread per child reaps it, so the launcher can
// tell a child that died before registering (for want of a library, say).
#include "app/Launcher.h"

#include "app/AppRecords.h"
#include "app/LaunchMessages.h"
#include "app/RefPaths.h"
#include "kernel/OS.h"
#include "support/Errors.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace YAppPrivate {

namespace {

// How long a new application may take to register before the launch answers
// anyway (its launch messages wait for it in their file).
constexpr bigtime_t kRegistrationWait = 10000000;
// The exit status of a program the dynamic loader could not start.
constexpr int kLoaderFailureStatus = 127;

std::mutex sExitLock;
std::map<pid_t, int> sExits; // children that ended, with their wait status

void reap(pid_t child)
{
	int status = 0;
	while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
	}
	std::lock_guard<std::mutex> guard(sExitLock);
	if (sExits.size() > 256)
		sExits.clear();
	sExits[child] = status;
}

bool exited(pid_t child, int* status)
{
	std::lock_guard<std::mutex> guard(sExitLock);
	auto found = sExits.find(child);
	if (found == sExits.end())
		return false;
	*status = found->second;
	return true;
}

status_t spawn_status(int error)
{
	switch (error) {
	case ENOENT:
	case ENOTDIR:
		return Y_LAUNCH_FAILED_APP_NOT_FOUND;
	case ENOEXEC:
	case EACCES:
	case EISDIR:
		return Y_LAUNCH_FAILED_EXECUTABLE;
	default:
		return status_from_errno(error);
	}
}

// The paths of the messages' "refs", the arguments of a program that takes
// no messages.
void add_ref_arguments(const LaunchRequest& request, std::vector<std::string>* arguments)
{
	for (const YMessage* message : request.messages) {
		entry_ref ref;
		for (int32 i = 0; message->FindRef("refs", i, &ref) == Y_OK; i++) {
			std::string path;
			if (path_for_ref(ref, &path) == Y_OK)
				arguments->push_back(path);
		}
	}
}

} // namespace

status_t launch_program(const LaunchRequest& request, team_id* team)
{
	// A missing folder would otherwise pass for a missing program.
	struct stat folder;
	if (request.workingDirectory != nullptr) {
		if (stat(request.workingDirectory, &folder) != 0)
			return status_from_errno(errno);
		if (!S_ISDIR(folder.st_mode))
			return Y_NOT_A_DIRECTORY;
	}
	std::vector<std::string> arguments = request.arguments;
	std::string messagesFile;
	if (request.signature.empty()) {
		add_ref_arguments(request, &arguments);
	} else if (!request.messages.empty()) {
		status_t status = store_launch_messages(request.messages, &messagesFile);
		if (status != Y_OK)
			return status;
	}

	std::vector<char*> argv;
	argv.push_back(const_cast<char*>(request.path.c_str()));
	for (std::string& argument : arguments)
		argv.push_back(argument.data());
	argv.push_back(nullptr);

	std::string variable = std::string(kLaunchMessagesVariable) + "=" + messagesFile;
	std::vector<char*> environment;
	for (char** entry = environ; entry != nullptr && *entry != nullptr; entry++) {
		if (strncmp(*entry, kLaunchMessagesVariable, strlen(kLaunchMessagesVariable)) != 0)
			environment.push_back(*entry);
	}
	if (!messagesFile.empty())
		environment.push_back(variable.data());
	environment.push_back(nullptr);

	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	if (request.workingDirectory != nullptr)
		posix_spawn_file_actions_addchdir_np(&actions, request.workingDirectory);
	pid_t child;
	int error = posix_spawn(&child, request.path.c_str(), &actions, nullptr, argv.data(),
	                        environment.data());
	posix_spawn_file_actions_destroy(&actions);
	if (error != 0) {
		if (!messagesFile.empty())
			unlink(messagesFile.c_str());
		return spawn_status(error);
	}
	std::thread([child] { reap(child); }).detach();

	if (!request.signature.empty()) {
		bigtime_t deadline = system_time() + kRegistrationWait;
		while (system_time() < deadline) {
			AppRecord record;
			if (find_running_app(nullptr, child, &record) == Y_OK)
				break;
			int status;
			if (exited(child, &status)) {
				if (!messagesFile.empty())
					unlink(messagesFile.c_str());
				if (WIFEXITED(status) && WEXITSTATUS(status) == kLoaderFailureStatus)
					return Y_MISSING_LIBRARY;
				// A single-launch instance that handed over to one already running.
				if (WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
				    find_running_app(request.signature.c_str(), -1, &record) == Y_OK) {
					if (team != nullptr)
						*team = record.team;
					return Y_ALREADY_RUNNING;
				}
				return Y_LAUNCH_FAILED;
			}
			snooze(2000);
		}
	}
	if (team != nullptr)
		*team = child;
	return Y_OK;
}

} // namespace YAppPrivate
