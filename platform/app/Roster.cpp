// YRoster: the running applications (from their records), finding an
// application's executable, launching, and the recent lists.
#include "app/Roster.h"

#include "app/AppDefs.h"
#include "app/AppRecords.h"
#include "app/Application.h"
#include "app/Launcher.h"
#include "app/Message.h"
#include "app/Messenger.h"
#include "app/RecentItems.h"
#include "app/RefPaths.h"
#include "app/RuntimeFolder.h"
#include "support/Errors.h"

#include <climits>
#include <cstring>
#include <dirent.h>
#include <mutex>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using YAppPrivate::AppRecord;

// Answers questions about running applications from their records, and turns a launch into either
// messages to a running instance or a new process. The Launch overloads pack their input into a
// LaunchRequest; launch_signature or launch_ref then finds the executable, and launch_path decides
// between hand_over and launch_program. FindApp by signature uses the same path lookup as
// launching. Optional hooks, kept in a global under a lock, add the desktop's knowledge of types,
// trash and documents. The recent lists are filled by successful launches and the AddToRecent
// methods, and read back as refs.
static const YRoster sRoster;
const YRoster* oz_roster = &sRoster;

namespace {

// Guards sHooks, which one thread may replace while another is looking up an application.
std::mutex sHookLock;
YRosterHooks sHooks = {};

// Returns a copy so that the lock is free again before a hook is called. A hook that came back
// into the roster would otherwise wait for a mutex its own thread holds.
YRosterHooks hooks()
{
	std::lock_guard<std::mutex> guard(sHookLock);
	return sHooks;
}

void fill_info(const AppRecord& record, app_info* info)
{
	info->thread = record.thread;
	info->team = record.team;
	info->port = record.port;
	info->flags = record.flags;
	// strncpy writes no terminator when the source fills the count, so the copy stops one byte
	// short and the last byte is set by hand. A longer signature is cut.
	strncpy(info->signature, record.signature.c_str(), sizeof(info->signature) - 1);
	info->signature[sizeof(info->signature) - 1] = '\0';
	// Cleared first, so that an info the caller uses again does not keep the ref of an earlier
	// application when this path yields none.
	info->ref = entry_ref();
	YAppPrivate::ref_for_path(record.path.c_str(), &info->ref);
}

// Resolves links, "." and ".." so that two spellings of one file compare equal. A path that cannot
// be resolved, such as that of a deleted executable, comes back unchanged and is compared as plain
// text.
std::string canonical(const std::string& path)
{
	char resolved[PATH_MAX];
	return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

// A regular file counts as an application when it has a signature attribute or its owner may
// execute it: mode 0755 is enough without the attribute, mode 0644 is not. stat follows links, so
// a link to such a file counts too. On the early false return the signature is left untouched;
// otherwise a file without the attribute gives an empty one.
bool is_application_file(const std::string& path, std::string* signature)
{
	struct stat st;
	if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
		return false;
	std::string stated;
	bool hasSignature =
	    YAppPrivate::read_string_attribute(path.c_str(), Y_APP_SIGNATURE_ATTRIBUTE, &stated);
	if (signature != nullptr)
		*signature = hasSignature ? stated : std::string();
	return hasSignature || (st.st_mode & S_IXUSR) != 0;
}

// Tries the sources in turn and stops at the first that gives a path: running applications, the
// hook, registered paths, then the application folders. The path is that of the file, not yet
// checked for being in the trash; launch_path does that.
status_t app_path_for_signature(const char* signature, std::string* path)
{
	if (signature == nullptr || signature[0] == '\0')
		return Y_BAD_VALUE;
	AppRecord running;
	if (YAppPrivate::find_running_app(signature, -1, &running) == Y_OK && !running.path.empty()) {
		*path = running.path;
		return Y_OK;
	}
	// The MIME database: an application's signature, or a type's preferred
	// application.
	YRosterHooks installed = hooks();
	if (installed.find_app_for_signature != nullptr) {
		entry_ref app;
		if (installed.find_app_for_signature(signature, &app) == Y_OK &&
		    YAppPrivate::path_for_ref(app, path) == Y_OK)
			return Y_OK;
	}
	std::vector<std::string> known = YAppPrivate::known_application_paths(signature);
	if (!known.empty()) {
		*path = known.front();
		return Y_OK;
	}
	// The last source, since it has to open the folders and read the attribute of their files.
	// Subfolders are not entered, because a candidate must be a regular file.
	for (const std::string& folder : YAppPrivate::application_folders()) {
		DIR* dir = opendir(folder.c_str());
		if (dir == nullptr)
			continue;
		while (struct dirent* entry = readdir(dir)) {
			if (entry->d_name[0] == '.')
				continue;
			std::string candidate = folder + "/" + entry->d_name;
			std::string stated;
			// An executable without a signature leaves stated empty, which cannot match: an empty
			// signature was turned away at the top.
			if (is_application_file(candidate, &stated) &&
			    strcasecmp(stated.c_str(), signature) == 0) {
				*path = candidate;
				closedir(dir);
				return Y_OK;
			}
		}
		closedir(dir);
	}
	// The result tells a missing application from a type that nothing handles:
	// "application/x-edit" gives Y_LAUNCH_FAILED_APP_NOT_FOUND, "text/plain" gives
	// Y_LAUNCH_FAILED_NO_PREFERRED_APP. The 12 is the length of "application/".
	return strncasecmp(signature, "application/", 12) == 0 ? Y_LAUNCH_FAILED_APP_NOT_FOUND
	                                                       : Y_LAUNCH_FAILED_NO_PREFERRED_APP;
}

// The flags carry more than the launch mode, so the other bits are masked off before the
// comparison; an equality test on the whole value would fail as soon as one of them was set.
bool allows_one_instance(uint32 flags)
{
	uint32 launch = flags & Y_LAUNCH_MASK;
	return launch == Y_SINGLE_LAUNCH || launch == Y_EXCLUSIVE_LAUNCH;
}

// The running instance that must take this launch instead of a new process.
bool running_instance(const std::string& signature, const std::string& path, AppRecord* record)
{
	// Without this, a program that states no signature could be taken for another running one that
	// states none either.
	if (signature.empty())
		return false;
	for (const AppRecord& running : YAppPrivate::running_apps()) {
		if (strcasecmp(running.signature.c_str(), signature.c_str()) != 0 ||
		    !allows_one_instance(running.flags))
			continue;
		// Single launch holds for each executable file, exclusive launch for the signature alone.
		// With /a/Edit running, a launch of /b/Edit with the same signature starts a new process
		// in single mode but is handed over in exclusive mode. An empty path means the caller
		// named no file, so the signature decides.
		if ((running.flags & Y_LAUNCH_MASK) == Y_SINGLE_LAUNCH && !path.empty() &&
		    canonical(running.path) != canonical(path))
			continue;
		*record = running;
		return true;
	}
	return false;
}

// Hands a launch to a running instance: the messages, or the arguments as an
// argv message.
status_t hand_over(const AppRecord& running, const YAppPrivate::LaunchRequest& request,
                   team_id* team)
{
	YMessenger target(running.signature.c_str(), running.team);
	if (request.hasArguments) {
		YMessage arguments(Y_ARGV_RECEIVED);
		// The count includes the program's path, which goes in as the first "argv" string: two
		// arguments give an argc of 3.
		arguments.AddInt32("argc", static_cast<int32>(request.arguments.size() + 1));
		arguments.AddString("argv", running.path.c_str());
		for (const std::string& argument : request.arguments)
			arguments.AddString("argv", argument.c_str());
		char cwd[PATH_MAX];
		// The running instance has a working directory of its own, so relative arguments need the
		// launcher's to make sense: the one asked for, else this process's current one.
		if (request.workingDirectory != nullptr)
			arguments.AddString("cwd", request.workingDirectory);
		else if (getcwd(cwd, sizeof(cwd)) != nullptr)
			arguments.AddString("cwd", cwd);
		target.SendMessage(&arguments);
	}
	// The arguments have been sent by now, so a launch with both arguments and a document sends
	// the argv message ahead of the refs.
	for (const YMessage* message : request.messages)
		target.SendMessage(const_cast<YMessage*>(message));
	if (team != nullptr)
		*team = running.team;
	// Differs from Y_OK so that the caller can tell that no process was started, though team is
	// filled in as for a new one.
	return Y_ALREADY_RUNNING;
}

status_t launch_path(const std::string& path, YAppPrivate::LaunchRequest& request, team_id* team)
{
	YRosterHooks installed = hooks();
	entry_ref ref;
	// Comes before the search for a running instance, so on this route an application in the trash
	// is neither started nor handed messages.
	if (installed.is_in_trash != nullptr && YAppPrivate::ref_for_path(path.c_str(), &ref) == Y_OK &&
	    installed.is_in_trash(&ref))
		return Y_LAUNCH_FAILED_APP_IN_TRASH;
	std::string signature;
	// Called for the signature alone. A file without one leaves it empty, running_instance then
	// finds nothing, and a new process is started.
	is_application_file(path, &signature);
	AppRecord running;
	if (running_instance(signature, path, &running))
		return hand_over(running, request, team);
	request.path = path;
	request.signature = signature;
	status_t status = YAppPrivate::launch_program(request, team);
	// Reached for new processes alone, as a hand-over has returned above. The canonical path makes
	// a start through a link and one through its target record the same file.
	if (status == Y_OK)
		YAppPrivate::add_recent_item(YAppPrivate::kRecentApps, canonical(path), "", signature);
	return status;
}

status_t launch_signature(const char* signature, YAppPrivate::LaunchRequest& request, team_id* team)
{
	if (signature == nullptr)
		return Y_BAD_VALUE;
	AppRecord running;
	// With no path given, a running instance is found without looking for its file. launch_path
	// asks again once the file is known, which matters when the signature is a type: "text/plain"
	// matches no running application here, but its preferred application may be running under its
	// own signature.
	if (running_instance(signature, std::string(), &running))
		return hand_over(running, request, team);
	std::string path;
	status_t status = app_path_for_signature(signature, &path);
	if (status != Y_OK)
		return status;
	return launch_path(path, request, team);
}

// Launches an application file itself, or a document through the application found for it. The
// caller owns the documents message because the request stores bare pointers: it has to live until
// launch_path is done. It stays empty and unsent unless a document goes to an application.
status_t launch_ref(const YRoster& roster, const entry_ref* ref,
                    YAppPrivate::LaunchRequest& request, team_id* team, YMessage* documents)
{
	if (ref == nullptr)
		return Y_BAD_VALUE;
	std::string path;
	if (YAppPrivate::path_for_ref(*ref, &path) != Y_OK)
		return Y_LAUNCH_FAILED_APP_NOT_FOUND;
	struct stat st;
	if (stat(path.c_str(), &st) != 0)
		return Y_LAUNCH_FAILED_APP_NOT_FOUND;
	if (is_application_file(path, nullptr))
		return launch_path(path, request, team);
	// A document: its application opens it, else the desktop's program for it.
	entry_ref app;
	std::string appPath;
	status_t status = roster.FindApp(ref, &app);
	if (status == Y_OK && YAppPrivate::path_for_ref(app, &appPath) != Y_OK)
		status = Y_LAUNCH_FAILED_APP_NOT_FOUND;
	// The desktop is asked just when no application was found; other errors are returned as they
	// are.
	if (status == Y_LAUNCH_FAILED_NO_PREFERRED_APP || status == Y_LAUNCH_FAILED_APP_NOT_FOUND) {
		YRosterHooks installed = hooks();
		if (installed.launch_with_desktop_app != nullptr) {
			// The document, then the others of the messages' "refs".
			std::vector<entry_ref> opened{*ref};
			for (const YMessage* message : request.messages) {
				entry_ref other;
				for (int32 i = 0; message->FindRef("refs", i, &other) == Y_OK; i++) {
					// The launched document already leads the list, so its repeats are left out:
					// launching A with refs A, B and C opens A, B, C.
					if (!(other == *ref))
						opened.push_back(other);
				}
			}
			status_t desktop = installed.launch_with_desktop_app(
			    opened.data(), static_cast<int32>(opened.size()), team);
			// This one answer means the desktop has no program either, and the status of the first
			// search is reported below. Its other answers, failures included, are final.
			if (desktop != Y_LAUNCH_FAILED_NO_PREFERRED_APP)
				return desktop;
		}
	}
	if (status != Y_OK)
		return status;
	documents->AddRef("refs", ref);
	// Put in front so that the application gets the document before the caller's own messages.
	request.messages.insert(request.messages.begin(), documents);
	return launch_path(appPath, request, team);
}

} // namespace

// The ids start at -1, which no process has, so an info that was not filled in can be recognised.
app_info::app_info() : thread(-1), team(-1), port(-1), flags(0)
{
	signature[0] = '\0';
}

app_info::~app_info() {}

void set_roster_hooks(const YRosterHooks* installed)
{
	std::lock_guard<std::mutex> guard(sHookLock);
	// The struct is copied, so the caller need not keep it. Null puts back empty hooks, and the
	// lookups test each pointer before calling it.
	sHooks = installed != nullptr ? *installed : YRosterHooks{};
}

status_t register_known_application(const char* signature, const char* path)
{
	return YAppPrivate::add_known_application(signature, path);
}

YRoster::YRoster() {}

YRoster::~YRoster() {}

bool YRoster::IsRunning(const char* signature) const
{
	return TeamFor(signature) >= 0;
}

bool YRoster::IsRunning(const entry_ref* executable) const
{
	return TeamFor(executable) >= 0;
}

// Both TeamFor methods report failure through the returned id, and IsRunning takes a value of 0 or
// more as running. The error value must therefore stay negative.
team_id YRoster::TeamFor(const char* signature) const
{
	AppRecord record;
	if (signature == nullptr || YAppPrivate::find_running_app(signature, -1, &record) != Y_OK)
		return Y_ERROR;
	return record.team;
}

team_id YRoster::TeamFor(const entry_ref* executable) const
{
	app_info info;
	return GetAppInfo(executable, &info) == Y_OK ? info.team : Y_ERROR;
}

void YRoster::GetAppList(YList* teams) const
{
	GetAppList(nullptr, teams);
}

void YRoster::GetAppList(const char* signature, YList* teams) const
{
	if (teams == nullptr)
		return;
	for (const AppRecord& record : YAppPrivate::running_apps()) {
		// The id itself is stored in the list's pointer, so readers cast it back and have nothing
		// to free. Items are added after those the list already holds, and a null signature takes
		// in every record.
		if (signature == nullptr || strcasecmp(record.signature.c_str(), signature) == 0)
			teams->AddItem(reinterpret_cast<void*>(static_cast<intptr_t>(record.team)));
	}
}

status_t YRoster::GetAppInfo(const char* signature, app_info* info) const
{
	if (signature == nullptr || info == nullptr)
		return Y_BAD_VALUE;
	AppRecord record;
	if (YAppPrivate::find_running_app(signature, -1, &record) != Y_OK)
		return Y_ERROR;
	fill_info(record, info);
	return Y_OK;
}

status_t YRoster::GetAppInfo(const entry_ref* executable, app_info* info) const
{
	if (executable == nullptr || info == nullptr)
		return Y_BAD_VALUE;
	std::string path;
	if (YAppPrivate::path_for_ref(*executable, &path) != Y_OK)
		return Y_ERROR;
	path = canonical(path);
	// Record paths are resolved too, so an application started through a link is still found. With
	// several instances of one file, the first record wins.
	for (const AppRecord& record : YAppPrivate::running_apps()) {
		if (canonical(record.path) == path) {
			fill_info(record, info);
			return Y_OK;
		}
	}
	return Y_ERROR;
}

status_t YRoster::GetRunningAppInfo(team_id team, app_info* info) const
{
	if (info == nullptr)
		return Y_BAD_VALUE;
	AppRecord record;
	// A null signature with a team searches by id; elsewhere a signature with -1 searches by name.
	if (YAppPrivate::find_running_app(nullptr, team, &record) != Y_OK)
		return Y_BAD_TEAM_ID;
	fill_info(record, info);
	return Y_OK;
}

status_t YRoster::GetActiveAppInfo(app_info* info) const
{
	std::string folder, text;
	// Reads the id that ActivateApp wrote. More than 32 bytes makes read_file fail, which ends
	// here as Y_ERROR.
	if (YAppPrivate::runtime_folder(&folder) != Y_OK ||
	    YAppPrivate::read_file(folder + "/active", &text, 32) != Y_OK)
		return Y_ERROR;
	// Text without a number gives 0, which the next line turns away. An id whose application has
	// no record any more also ends in Y_ERROR, so a stale file names nobody.
	team_id team = static_cast<team_id>(strtol(text.c_str(), nullptr, 10));
	return team > 0 && GetRunningAppInfo(team, info) == Y_OK ? Y_OK : Y_ERROR;
}

status_t YRoster::ActivateApp(team_id team) const
{
	AppRecord record;
	// Checked before writing, so that the file is not pointed at a team without a record.
	if (YAppPrivate::find_running_app(nullptr, team, &record) != Y_OK)
		return Y_BAD_TEAM_ID;
	std::string folder;
	status_t status = YAppPrivate::runtime_folder(&folder);
	if (status != Y_OK)
		return status;
	return YAppPrivate::write_file_atomically(folder + "/active", std::to_string(team));
}

status_t YRoster::FindApp(const char* signature, entry_ref* app) const
{
	if (signature == nullptr || app == nullptr)
		return Y_BAD_VALUE;
	std::string path;
	status_t status = app_path_for_signature(signature, &path);
	if (status != Y_OK)
		return status;
	return YAppPrivate::ref_for_path(path.c_str(), app);
}

status_t YRoster::FindApp(const entry_ref* document, entry_ref* app) const
{
	if (document == nullptr || app == nullptr)
		return Y_BAD_VALUE;
	std::string path;
	if (YAppPrivate::path_for_ref(*document, &path) != Y_OK)
		return Y_ENTRY_NOT_FOUND;
	struct stat st;
	if (stat(path.c_str(), &st) != 0)
		return Y_ENTRY_NOT_FOUND;
	// An application is its own answer, so a caller may pass a ref without knowing which kind it
	// is.
	if (is_application_file(path, nullptr)) {
		*app = *document;
		return Y_OK;
	}
	YRosterHooks installed = hooks();
	if (installed.find_app_for_document != nullptr)
		return installed.find_app_for_document(document, app);
	// launch_ref counts on this value: it leads to the desktop's own program for the document when
	// no hook can name an application.
	return Y_LAUNCH_FAILED_NO_PREFERRED_APP;
}

status_t YRoster::Launch(const char* signature, YMessage* initialMessage, team_id* team) const
{
	YAppPrivate::LaunchRequest request;
	// The request keeps the pointer, not a copy, so the message has to stay alive during the call.
	if (initialMessage != nullptr)
		request.messages.push_back(initialMessage);
	return launch_signature(signature, request, team);
}

status_t YRoster::Launch(const char* signature, YList* messages, team_id* team) const
{
	YAppPrivate::LaunchRequest request;
	for (int32 i = 0; messages != nullptr && i < messages->CountItems(); i++)
		request.messages.push_back(static_cast<const YMessage*>(messages->ItemAt(i)));
	return launch_signature(signature, request, team);
}

status_t YRoster::Launch(const char* signature, int argc, const char* const* args,
                         team_id* team) const
{
	YAppPrivate::LaunchRequest request;
	// Set even when argc is 0, so a running instance still receives an argv message, holding its
	// path alone.
	request.hasArguments = true;
	// A null entry becomes an empty string: this keeps the later arguments in their places, and a
	// std::string cannot be built from null.
	for (int i = 0; args != nullptr && i < argc; i++)
		request.arguments.push_back(args[i] != nullptr ? args[i] : "");
	return launch_signature(signature, request, team);
}

status_t YRoster::Launch(const entry_ref* ref, const YMessage* initialMessage, team_id* team) const
{
	YAppPrivate::LaunchRequest request;
	if (initialMessage != nullptr)
		request.messages.push_back(initialMessage);
	YMessage documents(Y_REFS_RECEIVED);
	return launch_ref(*this, ref, request, team, &documents);
}

status_t YRoster::Launch(const entry_ref* ref, const YList* messages, team_id* team) const
{
	YAppPrivate::LaunchRequest request;
	for (int32 i = 0; messages != nullptr && i < messages->CountItems(); i++)
		request.messages.push_back(static_cast<const YMessage*>(messages->ItemAt(i)));
	YMessage documents(Y_REFS_RECEIVED);
	return launch_ref(*this, ref, request, team, &documents);
}

status_t YRoster::Launch(const entry_ref* ref, int argc, const char* const* args, team_id* team,
                         const char* workingDirectory) const
{
	YAppPrivate::LaunchRequest request;
	request.hasArguments = true;
	// May be null: hand_over then sends this process's current directory instead.
	request.workingDirectory = workingDirectory;
	for (int i = 0; args != nullptr && i < argc; i++)
		request.arguments.push_back(args[i] != nullptr ? args[i] : "");
	YMessage documents(Y_REFS_RECEIVED);
	return launch_ref(*this, ref, request, team, &documents);
}

// ---- Recent lists ------------------------------------------------------------

namespace {

void add_refs(YMessage* refs, const std::vector<std::string>& paths)
{
	for (const std::string& path : paths) {
		entry_ref ref;
		// A path that gives no ref is passed over, so the message may gain fewer refs than
		// maxCount even when the list was long enough.
		if (YAppPrivate::ref_for_path(path.c_str(), &ref) == Y_OK)
			refs->AddRef("refs", &ref);
	}
}

// The hook's answer comes first, then the type stored with the file. When neither has one the
// result is empty, and the document is still added to the list.
std::string document_type(const entry_ref* document, const std::string& path)
{
	YRosterHooks installed = hooks();
	char type[Y_MIME_TYPE_LENGTH];
	if (installed.document_type != nullptr &&
	    installed.document_type(document, type, sizeof(type)) == Y_OK)
		return type;
	std::string stored;
	YAppPrivate::read_string_attribute(path.c_str(), "OPAL:TYPE", &stored);
	return stored;
}

std::string signature_or_own(const char* signature)
{
	if (signature != nullptr)
		return signature;
	// Without an application object, as in a plain command-line program, the entry is recorded
	// with an empty signature.
	return oz_app != nullptr ? oz_app->Signature() : std::string();
}

} // namespace

void YRoster::GetRecentDocuments(YMessage* refs, int32 maxCount, const char* type,
                                 const char* openedBySignature) const
{
	const char* types[] = {type};
	// A null type is passed on as a count of 0, so the array's null entry is not even read.
	GetRecentDocuments(refs, maxCount, types, type != nullptr ? 1 : 0, openedBySignature);
}

void YRoster::GetRecentDocuments(YMessage* refs, int32 maxCount, const char* types[],
                                 int32 typeCount, const char* openedBySignature) const
{
	if (refs == nullptr)
		return;
	std::vector<std::string> wanted;
	for (int32 i = 0; types != nullptr && i < typeCount; i++) {
		if (types[i] != nullptr)
			wanted.push_back(types[i]);
	}
	add_refs(refs,
	         YAppPrivate::recent_items(YAppPrivate::kRecentDocuments, maxCount, wanted,
	                                   openedBySignature != nullptr ? openedBySignature : ""));
}

void YRoster::GetRecentFolders(YMessage* refs, int32 maxCount, const char* openedBySignature) const
{
	if (refs == nullptr)
		return;
	add_refs(refs,
	         YAppPrivate::recent_items(YAppPrivate::kRecentFolders, maxCount, {},
	                                   openedBySignature != nullptr ? openedBySignature : ""));
}

void YRoster::GetRecentApps(YMessage* refs, int32 maxCount) const
{
	if (refs == nullptr)
		return;
	add_refs(refs, YAppPrivate::recent_items(YAppPrivate::kRecentApps, maxCount, {}, ""));
}

void YRoster::AddToRecentDocuments(const entry_ref* document, const char* appSignature) const
{
	std::string path;
	if (document == nullptr || YAppPrivate::path_for_ref(*document, &path) != Y_OK)
		return;
	YAppPrivate::add_recent_item(YAppPrivate::kRecentDocuments, path, document_type(document, path),
	                             signature_or_own(appSignature));
}

void YRoster::AddToRecentFolders(const entry_ref* folder, const char* appSignature) const
{
	std::string path;
	if (folder == nullptr || YAppPrivate::path_for_ref(*folder, &path) != Y_OK)
		return;
	YAppPrivate::add_recent_item(YAppPrivate::kRecentFolders, path, "",
	                             signature_or_own(appSignature));
}
