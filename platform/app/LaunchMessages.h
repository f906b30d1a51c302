// How the roster hands a new application its launch messages: a flattened list
// in a private file of the runtime folder, named by an environment variable
// that the application reads (and clears) when it starts, so the messages are
// queued before ReadyToRun.
#pragma once

#include "app/Message.h"

#include <string>
#include <vector>

namespace YAppPrivate {

constexpr const char* kLaunchMessagesVariable = "ORCHARD_LAUNCH_MESSAGES";

// Writes the messages; `path` receives the file's path.
status_t store_launch_messages(const std::vector<const YMessage*>& messages, std::string* path);
// Reads and removes the file the environment names, if any.
void take_launch_messages(std::vector<YMessage>* messages);

} // namespace YAppPrivate
