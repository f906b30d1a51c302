// The recent lists: read, changed and written whole under a lock file.
#include "app/RecentItems.h"

#include "app/AppRecords.h"
#include "app/Message.h"
#include "app/RuntimeFolder.h"
#include "support/Errors.h"

#include <algorithm>
#include <set>
#include <strings.h>
#include <sys/stat.h>

namespace YAppPrivate {

namespace {

// Keeps the recent lists as messages nested in one flattened message, where the strings at index i
// of "path", "type" and "app" together form one entry. Adding loads the whole file under a lock,
// rebuilds one list with the new entry in front and writes everything back. Reading takes no lock
// and filters entries as it goes. A file that cannot be read or parsed counts as empty.
constexpr uint32 kRecentWhat = 'OZRI';
constexpr int32 kMaxEntries = 100;
// Indexed by RecentKind, so the order must follow that enum.
constexpr const char* kListNames[] = {"documents", "folders", "apps"};

std::string recent_path()
{
	return user_settings_folder() + "/orchard-layer/RecentItems";
}

YMessage load_recent()
{
	std::string bytes;
	YMessage all;
	if (read_file(recent_path(), &bytes, Y_MESSAGE_MAX_FLATTENED_SIZE) != Y_OK ||
	    all.Unflatten(bytes.data(), static_cast<ssize_t>(bytes.size())) != Y_OK ||
	    all.what != kRecentWhat)
		return YMessage(kRecentWhat);
	return all;
}

bool type_matches(const std::string& type, const std::vector<std::string>& wanted)
{
	if (wanted.empty())
		return true;
	for (const std::string& want : wanted) {
		if (want.empty() || strcasecmp(want.c_str(), type.c_str()) == 0)
			return true;
		// A wanted type without a slash matches as a whole supertype: "text" takes "text/plain",
		// but not "textual/plain", whose character at index 4 is not a slash.
		if (want.find('/') == std::string::npos && type.size() > want.size() &&
		    type[want.size()] == '/' && strncasecmp(want.c_str(), type.c_str(), want.size()) == 0)
			return true;
	}
	return false;
}

} // namespace

status_t add_recent_item(RecentKind kind, const std::string& path, const std::string& type,
                         const std::string& appSignature)
{
	std::string file = recent_path();
	// The lock file lives in this folder, so the folder has to exist first.
	status_t status = make_folders(file.substr(0, file.rfind('/')));
	if (status != Y_OK)
		return status;
	// Taken before loading, since two processes that both read the old list would otherwise each
	// write it back without the other's entry.
	FolderFileLock lock(file + ".lock");
	if (lock.Status() != Y_OK)
		return lock.Status();
	YMessage all = load_recent();
	YMessage list;
	all.FindMessage(kListNames[kind], &list);
	YMessage updated;
	updated.AddString("path", path.c_str());
	updated.AddString("type", type.c_str());
	updated.AddString("app", appSignature.c_str());
	// The new entry counts as the first, so at most 99 older ones are carried over.
	int32 kept = 1;
	const char* oldPath;
	for (int32 i = 0; kept < kMaxEntries && list.FindString("path", i, &oldPath) == Y_OK; i++) {
		const char* oldType = "";
		const char* oldApp = "";
		list.FindString("type", i, &oldType);
		list.FindString("app", i, &oldApp);
		if (path == oldPath && strcasecmp(appSignature.c_str(), oldApp) == 0)
			continue;
		// All three strings are added even when empty, or the indexes of later entries would no
		// longer line up.
		updated.AddString("path", oldPath);
		updated.AddString("type", oldType);
		updated.AddString("app", oldApp);
		kept++;
	}
	if (all.HasData(kListNames[kind], Y_MESSAGE_TYPE))
		all.ReplaceMessage(kListNames[kind], &updated);
	else
		all.AddMessage(kListNames[kind], &updated);
	ssize_t size = all.FlattenedSize();
	if (size < 0)
		return static_cast<status_t>(size);
	std::string bytes(static_cast<size_t>(size), '\0');
	if ((status = all.Flatten(bytes.data(), size)) != Y_OK)
		return status;
	return write_file_atomically(file, bytes);
}

std::vector<std::string> recent_items(RecentKind kind, int32 maxCount,
                                      const std::vector<std::string>& types,
                                      const std::string& appSignature)
{
	std::vector<std::string> paths;
	YMessage all = load_recent();
	YMessage list;
	if (maxCount <= 0 || all.FindMessage(kListNames[kind], &list) != Y_OK)
		return paths;
	std::set<std::string> seen;
	const char* path;
	for (int32 i = 0;
	     static_cast<int32>(paths.size()) < maxCount && list.FindString("path", i, &path) == Y_OK;
	     i++) {
		const char* type = "";
		const char* app = "";
		list.FindString("type", i, &type);
		list.FindString("app", i, &app);
		struct stat st;
		// lstat does not follow links, so a link whose target is gone still counts as existing.
		// The seen set matters because one path may be stored once per application.
		if (!type_matches(type, types) ||
		    (!appSignature.empty() && strcasecmp(appSignature.c_str(), app) != 0) ||
		    seen.count(path) != 0 || lstat(path, &st) != 0)
			continue;
		seen.insert(path);
		paths.push_back(path);
	}
	return paths;
}

} // namespace YAppPrivate
