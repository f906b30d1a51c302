// Starting a program: posix_spawn with an argument list, never a shell. The
// launcher, the desktop applications and the device map's tool runner all
// start their programs here; what each adds (launch messages, the system's
// program folders, "--" before paths) stays with it. The host's own calls stay
// in SpawnLinux.cpp.
#pragma once

#include "support/SupportDefs.h"

#include <string>
#include <vector>

namespace YPrivate {

struct SpawnRequest
{
	// The program's argv: the first is the program, a path (or, with
	// searchPath, a name without '/' looked up in PATH).
	std::vector<std::string> arguments;
	bool searchPath = false;
	// The child's working folder; empty for the caller's.
	std::string workingDirectory;
	// The child's environment is the caller's less the variables named here
	// ("NAME", or "PREFIX*" for every name that starts so) and less those
	// that `added` sets, then with `added` ("NAME=value").
	std::vector<std::string> dropped;
	std::vector<std::string> added;
	// Standard input from /dev/null rather than the caller's.
	bool nullInput = false;
	// Standard output and error go to this descriptor; -1 keeps the caller's.
	int output = -1;
};

// Starts the program with no signal blocked and SIGPIPE, SIGCHLD, SIGINT and
// SIGTERM at their defaults, whatever the caller's threads do with them; its
// process in *child. Y_LAUNCH_FAILED_APP_NOT_FOUND when there is no such
// program, Y_LAUNCH_FAILED_EXECUTABLE when it is one the host cannot run (not
// executable, a folder, no format it knows); a working folder that is missing
// or no folder fails as the host says (Y_ENTRY_NOT_FOUND, Y_NOT_A_DIRECTORY);
// Y_BAD_VALUE for no arguments.
status_t spawn_program(const SpawnRequest& request, team_id* child);

// Reaps the child on a thread of its own, keeping how it ended for
// child_ended, so that no child of the process stays a zombie.
void reap_in_background(team_id child);
// Whether a child given to reap_in_background has ended, with its wait status
// (as waitpid gives it).
bool child_ended(team_id child, int* waitStatus);
// Waits for a child that is not reaped in the background; false when it is
// no child of this process.
bool wait_for_child(team_id child, int* waitStatus);

} // namespace YPrivate
