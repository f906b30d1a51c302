// Application records, process start times from /proc, typed attributes
// through the user xattr namespace, and the known-applications list.
#include "app/AppRecords.h"

#include "app/Message.h"
#include "app/RuntimeFolder.h"
#include "support/Errors.h"
#include "support/TypeConstants.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <strings.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace YAppPrivate {

namespace {

constexpr uint32 kRecordWhat = 'OZAR';
constexpr size_t kMaxRecordSize = 64 * 1024;
constexpr size_t kMaxKnownListSize = 1024 * 1024;

// Team 42 gives app-42.rec. running_apps looks for this same prefix and ending, so the two have to
// change together.
std::string record_path(const std::string& folder, team_id team)
{
	return folder + "/app-" + std::to_string(team) + ".rec";
}

// Needs each field that write_app_record stores, under the same name and type; one missing field
// rejects the file. A failure may leave *record partly filled, so the caller must drop it then.
bool read_record(const std::string& path, AppRecord* record)
{
	std::string bytes;
	if (read_file(path, &bytes, kMaxRecordSize) != Y_OK)
		return false;
	YMessage message;
	if (message.Unflatten(bytes.data(), static_cast<ssize_t>(bytes.size())) != Y_OK ||
	    message.what != kRecordWhat)
		return false;
	const char* signature;
	const char* executable;
	int64 instance, startTime;
	if (message.FindString("signature", &signature) != Y_OK ||
	    message.FindString("path", &executable) != Y_OK ||
	    message.FindInt32("team", &record->team) != Y_OK ||
	    message.FindInt64("instance", &instance) != Y_OK ||
	    message.FindInt64("start", &startTime) != Y_OK ||
	    message.FindInt32("thread", &record->thread) != Y_OK ||
	    message.FindInt32("port", &record->port) != Y_OK ||
	    message.FindUInt32("flags", &record->flags) != Y_OK)
		return false;
	record->signature = signature;
	record->path = executable;
	record->instance = static_cast<uint64>(instance);
	record->startTime = static_cast<uint64>(startTime);
	return record->team > 0;
}

// A process id can be reused, so the start time must match too: a record of team 812 started at
// tick 5000 is dead once 812 belongs to a process started at 9000. Zero is refused first because
// process_start_time also gives 0 for a missing process, and 0 == 0 would pass for alive.
bool is_alive(const AppRecord& record)
{
	return record.startTime != 0 && process_start_time(record.team) == record.startTime;
}

std::string known_list_path()
{
	return user_data_folder() + "/orchard-layer/known_applications";
}

bool is_executable_file(const std::string& path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

} // namespace

// The last closing parenthesis ends the name: in "77 (x) y) S 1 ..." the first field read after it
// is S, counted as 3, and nineteen more reads reach 22. A line that ends sooner gives 0, like a
// missing process.
uint64 process_start_time(team_id team)
{
	if (team <= 0)
		return 0;
	std::ifstream stat("/proc/" + std::to_string(team) + "/stat");
	std::string line;
	if (!std::getline(stat, line))
		return 0;
	// The name in parentheses may hold blanks and parentheses itself.
	size_t close = line.rfind(')');
	if (close == std::string::npos)
		return 0;
	std::istringstream fields(line.substr(close + 1));
	std::string field;
	// Fields after the name start with the state (3rd); the start time is 22nd.
	for (int index = 3; index <= 22 && fields >> field; index++) {
		if (index == 22)
			return strtoull(field.c_str(), nullptr, 10);
	}
	return 0;
}

status_t write_app_record(const AppRecord& record)
{
	std::string folder;
	status_t status = runtime_folder(&folder);
	if (status != Y_OK)
		return status;
	YMessage message(kRecordWhat);
	message.AddString("signature", record.signature.c_str());
	message.AddString("path", record.path.c_str());
	message.AddInt32("team", record.team);
	message.AddInt64("instance", static_cast<int64>(record.instance));
	message.AddInt64("start", static_cast<int64>(record.startTime));
	message.AddInt32("thread", record.thread);
	message.AddInt32("port", record.port);
	message.AddUInt32("flags", record.flags);
	std::string bytes(static_cast<size_t>(message.FlattenedSize()), '\0');
	status = message.Flatten(bytes.data(), static_cast<ssize_t>(bytes.size()));
	if (status != Y_OK)
		return status;
	return write_file_atomically(record_path(folder, record.team), bytes);
}

void remove_app_record(team_id team)
{
	std::string folder;
	if (runtime_folder(&folder) == Y_OK)
		unlink(record_path(folder, team).c_str());
}

// Cleans up as it reads: records of ended processes are deleted, while files that cannot be read
// as a record are passed over and left in place. Without a runtime folder the list is empty.
std::vector<AppRecord> running_apps()
{
	std::vector<AppRecord> records;
	std::string folder;
	if (runtime_folder(&folder) != Y_OK)
		return records;
	DIR* dir = opendir(folder.c_str());
	if (dir == nullptr)
		return records;
	while (struct dirent* entry = readdir(dir)) {
		const char* name = entry->d_name;
		size_t length = strlen(name);
		// Prefix and ending take 8 characters, so 9 asks for at least one between them: app-7.rec
		// passes, app-.rec does not.
		if (strncmp(name, "app-", 4) != 0 || length < 9 || strcmp(name + length - 4, ".rec") != 0)
			continue;
		std::string path = folder + "/" + name;
		AppRecord record;
		if (!read_record(path, &record))
			continue;
		if (!is_alive(record)) {
			// Gone: its record and socket are left-overs.
			unlink(path.c_str());
			unlink((folder + "/app-" + std::to_string(record.team) + ".sock").c_str());
			continue;
		}
		records.push_back(record);
	}
	closedir(dir);
	std::sort(records.begin(), records.end(),
	          [](const AppRecord& a, const AppRecord& b) { return a.startTime < b.startTime; });
	return records;
}

// With a team given, its record settles the matter, so another signature there ends the search;
// without one the search goes on. *record is written only on success.
status_t find_running_app(const char* signature, team_id team, AppRecord* record)
{
	for (const AppRecord& running : running_apps()) {
		if (team >= 0 && running.team != team)
			continue;
		if (signature != nullptr && strcasecmp(running.signature.c_str(), signature) != 0) {
			if (team >= 0)
				return Y_MISMATCHED_VALUES;
			continue;
		}
		*record = running;
		return Y_OK;
	}
	return Y_BAD_TEAM_ID;
}

std::string registration_lock_path()
{
	std::string folder;
	if (runtime_folder(&folder) != Y_OK)
		return std::string();
	return folder + "/register.lock";
}

bool read_string_attribute(const char* path, const char* name, std::string* value)
{
	std::string attribute = std::string("user.") + name;
	char buffer[4 + Y_PATH_NAME_LENGTH];
	// A value longer than the buffer makes getxattr fail with -1 and is refused like a missing
	// one. Exactly 4 bytes, a type without data, gives an empty string and true.
	ssize_t size = getxattr(path, attribute.c_str(), buffer, sizeof(buffer));
	if (size < 4)
		return false;
	// Only text: a value the storage kit keeps in its store leaves a stub of
	// its own type on the node.
	uint32 type = static_cast<uint32>(static_cast<uint8>(buffer[0])) << 24 |
	              static_cast<uint32>(static_cast<uint8>(buffer[1])) << 16 |
	              static_cast<uint32>(static_cast<uint8>(buffer[2])) << 8 |
	              static_cast<uint8>(buffer[3]);
	if (type != Y_MIME_STRING_TYPE && type != Y_STRING_TYPE)
		return false;
	std::string text(buffer + 4, static_cast<size_t>(size) - 4);
	// Closing NULs are dropped, so abc stored with its terminator reads as abc. A NUL left inside
	// would cut the text short wherever it is used as a C string, so such a value is refused.
	while (!text.empty() && text.back() == '\0')
		text.pop_back();
	if (text.find('\0') != std::string::npos)
		return false;
	*value = text;
	return true;
}

// Leaves *value alone on failure, which lets a caller put its default there first, as
// YApplication::_Init does with the launch flags.
bool read_uint32_attribute(const char* path, const char* name, type_code type, uint32* value)
{
	std::string attribute = std::string("user.") + name;
	uint8 buffer[8];
	if (getxattr(path, attribute.c_str(), buffer, sizeof(buffer)) != 8)
		return false;
	// The type code is stored high byte first, the number low byte first: data bytes 2, 1, 0, 0
	// give 2 + 256 = 258 on any machine.
	uint32 storedType = static_cast<uint32>(buffer[0]) << 24 |
	                    static_cast<uint32>(buffer[1]) << 16 | static_cast<uint32>(buffer[2]) << 8 |
	                    buffer[3];
	if (storedType != type)
		return false;
	*value = static_cast<uint32>(buffer[4]) | static_cast<uint32>(buffer[5]) << 8 |
	         static_cast<uint32>(buffer[6]) << 16 | static_cast<uint32>(buffer[7]) << 24;
	return true;
}

std::string user_data_folder()
{
	const char* data = getenv("XDG_DATA_HOME");
	if (data != nullptr && data[0] == '/')
		return data;
	const char* home = getenv("HOME");
	return std::string(home != nullptr ? home : "") + "/.local/share";
}

std::string user_settings_folder()
{
	const char* config = getenv("XDG_CONFIG_HOME");
	if (config != nullptr && config[0] == '/')
		return config;
	const char* home = getenv("HOME");
	return std::string(home != nullptr ? home : "") + "/.config";
}

status_t make_folders(const std::string& path)
{
	if (path.empty() || path[0] != '/')
		return Y_BAD_VALUE;
	// For /a/b the first round makes /a and the second, with no slash left, the whole path. The
	// break has to come before the next search, since npos + 1 wraps to 0 and would start over.
	for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
		std::string part = path.substr(0, slash);
		if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
			return status_from_errno(errno);
		if (slash == std::string::npos)
			break;
	}
	return Y_OK;
}

status_t add_known_application(const char* signature, const char* path)
{
	// Tab and newline separate the fields and lines of the list, so neither may occur inside an
	// entry.
	if (signature == nullptr || path == nullptr || path[0] != '/' || strchr(signature, '\t') ||
	    strchr(signature, '\n') || strchr(path, '\t') || strchr(path, '\n'))
		return Y_BAD_VALUE;
	std::string list = known_list_path();
	status_t status = make_folders(list.substr(0, list.rfind('/')));
	if (status != Y_OK)
		return status;
	// Held from the read to the write, so that two applications adding themselves at once do not
	// drop each other's line.
	FolderFileLock lock(list + ".lock");
	if (lock.Status() != Y_OK)
		return lock.Status();
	std::string old;
	read_file(list, &old, kMaxKnownListSize);
	std::string entry = std::string(signature) + "\t" + path;
	// The new entry goes first and its older copy is left out: adding B to A, B gives B, A. Other
	// paths of the same signature stay. When the entry already leads the list, nothing changes and
	// no write is made.
	std::string kept = entry + "\n";
	std::istringstream lines(old);
	std::string line;
	while (std::getline(lines, line)) {
		if (!line.empty() && line != entry)
			kept += line + "\n";
	}
	if (kept == old)
		return Y_OK;
	return write_file_atomically(list, kept);
}

std::vector<std::string> known_application_paths(const char* signature)
{
	std::vector<std::string> paths;
	std::string old;
	if (signature == nullptr || read_file(known_list_path(), &old, kMaxKnownListSize) != Y_OK)
		return paths;
	std::istringstream lines(old);
	std::string line;
	while (std::getline(lines, line)) {
		size_t tab = line.find('\t');
		if (tab == std::string::npos || strcasecmp(line.substr(0, tab).c_str(), signature) != 0)
			continue;
		std::string path = line.substr(tab + 1);
		// A file that now says it is another application no longer counts.
		std::string stated;
		// A file without a readable signature attribute still counts. The paths keep the list's
		// order, so the one added last comes first.
		if (!is_executable_file(path) ||
		    (read_string_attribute(path.c_str(), "OPAL:APP_SIG", &stated) &&
		     strcasecmp(stated.c_str(), signature) != 0))
			continue;
		paths.push_back(path);
	}
	return paths;
}

std::vector<std::string> application_folders()
{
	return {user_data_folder() + "/orchard-layer/apps"};
}

} // namespace YAppPrivate
