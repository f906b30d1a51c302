// Launching on Linux: the program is started by the kernel kit's spawner with
// the argument list and an environment naming the launch messages; it is
// reaped in the background, so the launcher can tell a child that died before
// registering (for want of a library, say).
#include "app/Launcher.h"

#include "app/AppRecords.h"
#include "app/LaunchMessages.h"
#include "app/RefPaths.h"
#include "kernel/OS.h"
#include "kernel/Spawn.h"
#include "support/Errors.h"

#include <sys/wait.h>
#include <unistd.h>

namespace YAppPrivate {

namespace {

// How long a new application may take to register before the launch answers
// anyway (its launch messages wait for it in their file).
constexpr bigtime_t kRegistrationWait = 10000000;
// The exit status of a program the dynamic loader could not start.
constexpr int kLoaderFailureStatus = 127;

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
	YPrivate::SpawnRequest spawn;
	spawn.arguments.push_back(request.path);
	spawn.arguments.insert(spawn.arguments.end(), request.arguments.begin(),
	                       request.arguments.end());
	if (request.workingDirectory != nullptr)
		spawn.workingDirectory = request.workingDirectory;
	std::string messagesFile;
	if (request.signature.empty()) {
		add_ref_arguments(request, &spawn.arguments);
	} else if (!request.messages.empty()) {
		status_t status = store_launch_messages(request.messages, &messagesFile);
		if (status != Y_OK)
			return status;
	}
	// Launch messages are only ever the child's own.
	spawn.dropped.push_back(kLaunchMessagesVariable);
	if (!messagesFile.empty())
		spawn.added.push_back(std::string(kLaunchMessagesVariable) + "=" + messagesFile);

	pid_t child;
	status_t status = YPrivate::spawn_program(spawn, &child);
	if (status != Y_OK) {
		if (!messagesFile.empty())
			unlink(messagesFile.c_str());
		return status;
	}
	YPrivate::reap_in_background(child);

	if (!request.signature.empty()) {
		bigtime_t deadline = system_time() + kRegistrationWait;
		while (system_time() < deadline) {
			AppRecord record;
			if (find_running_app(nullptr, child, &record) == Y_OK)
				break;
			int status;
			if (YPrivate::child_ended(child, &status)) {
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
