// The records of running applications in the runtime folder, one file per
// process ("app-<pid>.rec", a flattened message), and the per-user list of
// known applications. A record whose process has ended (or whose process id
// now belongs to a later process) is ignored and removed.
#pragma once

#include "support/SupportDefs.h"

#include <string>
#include <vector>

namespace YAppPrivate {

struct AppRecord
{
	std::string signature;
	std::string path; // the executable
	team_id team = -1;
	uint64 instance = 0;
	uint64 startTime = 0; // the process's start in clock ticks since boot
	thread_id thread = -1;
	int32 port = -1; // the application looper's token
	uint32 flags = 0;
};

status_t write_app_record(const AppRecord& record);
void remove_app_record(team_id team);
// The records of running processes, oldest registration first.
std::vector<AppRecord> running_apps();
// The running application of a signature (case-insensitive; null for any) and
// team (-1 for any): Y_BAD_TEAM_ID when none, Y_MISMATCHED_VALUES when the
// team runs another signature.
status_t find_running_app(const char* signature, team_id team, AppRecord* record);
// The process's start time, 0 when it does not exist.
uint64 process_start_time(team_id team);

// Held while an application checks for another instance and registers, so
// that two starting at once cannot both miss each other.
std::string registration_lock_path();

// Typed attributes of a file as the layer stores them: "user." + name, the
// value a 4-byte type code and the data.
bool read_string_attribute(const char* path, const char* name, std::string* value);
bool read_uint32_attribute(const char* path, const char* name, type_code type, uint32* value);

// The known-applications list ($XDG_DATA_HOME/orchard-layer/known_applications,
// lines of signature, tab, path).
status_t add_known_application(const char* signature, const char* path);
std::vector<std::string> known_application_paths(const char* signature);
// The layer's application folders, searched by the files' signature attribute.
std::vector<std::string> application_folders();
// The user's data folder ($XDG_DATA_HOME, else ~/.local/share) and settings
// folder ($XDG_CONFIG_HOME, else ~/.config).
std::string user_data_folder();
std::string user_settings_folder();
// Makes a folder and its parents (mode 0700 for those it makes).
status_t make_folders(const std::string& path);

} // namespace YAppPrivate
