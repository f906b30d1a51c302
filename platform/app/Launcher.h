// Starting a program: directly with an argument list (posix_spawn, never a
// shell), handing an application of the layer its launch messages, and waiting
// until it has registered so that it can be reached at once.
#pragma once

#include "app/Message.h"

#include <string>
#include <vector>

namespace YAppPrivate {

struct LaunchRequest
{
	std::vector<const YMessage*> messages;
	std::vector<std::string> arguments; // argv[1] on
	bool hasArguments = false;
	const char* workingDirectory = nullptr;
	std::string path;      // the executable
	std::string signature; // empty for a program that is no application of the layer
};

status_t launch_program(const LaunchRequest& request, team_id* team);

} // namespace YAppPrivate
