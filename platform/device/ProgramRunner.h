// Internal: running the system's disk tools (losetup, mount, udisksctl, eject)
// with an argument list, never through a shell, and collecting what they say.
#pragma once

#include "support/Errors.h"
#include "support/SupportDefs.h"

#include <string>
#include <vector>

namespace YPrivate::DeviceMap {

// The full path of a system program found in the system's program folders
// (not the caller's PATH), or "" when it is not installed.
std::string find_system_program(const char* name);

struct ProgramResult
{
	int exitCode = -1;  // -1 when the program did not end by itself
	std::string output; // what it wrote on standard output and error, at most 64 KiB
};

// Runs argv (argv[0] a full path) with standard input from /dev/null and the
// C locale, so that its messages can be read. Waits at most timeout
// microseconds, then kills it: Y_TIMED_OUT. Y_OK when it ran to its end,
// whatever its exit code.
status_t run_program(const std::vector<std::string>& argv, bigtime_t timeout,
                     ProgramResult* result);

} // namespace YPrivate::DeviceMap
