// Knows the running applications of the user and starts new ones. Each
// application of the layer registers a small record in the user's runtime
// folder (signature, process, executable, flags); records of processes that are
// gone are ignored and removed. The roster launches programs directly with an
// argument list (posix_spawn, never a shell), hands a launch message to the
// new application, and keeps the user's lists of recent documents, folders and
// applications in the user's settings folder.
#pragma once

#include "app/Refs.h"
#include "support/List.h"
#include "support/SupportDefs.h"

class YMessage;
class YMessenger;

// Application flags, read from the executable's attribute "OPAL:APP_FLAGS"
// (type 'APFL', a uint32): how many instances may run, and what kind of
// application it is. Lists of applications for the user to choose from leave
// out argv-only and background applications.
enum {
	Y_SINGLE_LAUNCH = 0x0,    // one instance of the same executable
	Y_MULTIPLE_LAUNCH = 0x1,  // any number (the default without the attribute)
	Y_EXCLUSIVE_LAUNCH = 0x2, // one instance of the signature
	Y_LAUNCH_MASK = 0x3,
	Y_ARGV_ONLY = 0x4,      // takes command-line arguments only, no messages
	Y_BACKGROUND_APP = 0x8, // runs without windows of its own
};

#define Y_APP_SIGNATURE_ATTRIBUTE "OPAL:APP_SIG"
#define Y_APP_FLAGS_ATTRIBUTE "OPAL:APP_FLAGS"
constexpr type_code Y_APP_FLAGS_TYPE = 'APFL';

struct app_info
{
	app_info();
	~app_info();
	app_info(const app_info&) = default;
	app_info& operator=(const app_info&) = default;

	thread_id thread; // the application's looper thread
	team_id team;     // the process id
	port_id port;     // the application looper's token
	uint32 flags;
	entry_ref ref; // the executable
	char signature[Y_MIME_TYPE_LENGTH];
};

// What the storage kit adds to the roster: finding an application by
// signature, and the preferred application of a document, in the MIME database;
// whether an entry lies in a Trash folder; a document's type; and opening
// documents that no application of the layer takes in the program the user's
// desktop chooses for them. Any may be null.
struct YRosterHooks
{
	status_t (*find_app_for_signature)(const char* signature, entry_ref* app);
	status_t (*find_app_for_document)(const entry_ref* document, entry_ref* app);
	bool (*is_in_trash)(const entry_ref* ref);
	status_t (*document_type)(const entry_ref* document, char* type, size_t size);
	status_t (*launch_with_desktop_app)(const entry_ref* documents, int32 count, team_id* team);
};
void set_roster_hooks(const YRosterHooks* hooks);

// Adds a program to the user's list of known applications, which launching by
// signature searches besides the running applications, the storage kit's hook
// and the layer's application folders. Installers (and every application when
// it starts) call it.
status_t register_known_application(const char* signature, const char* path);

class YRoster
{
public:
	YRoster();
	~YRoster();

	// ---- Running applications ----

	bool IsRunning(const char* signature) const;
	bool IsRunning(const entry_ref* executable) const;
	// The process of a running application, or Y_ERROR.
	team_id TeamFor(const char* signature) const;
	team_id TeamFor(const entry_ref* executable) const;
	// Adds the team id (as a pointer-sized integer) of every running
	// application, or of those with the signature.
	void GetAppList(YList* teams) const;
	void GetAppList(const char* signature, YList* teams) const;
	// Y_ERROR when none runs.
	status_t GetAppInfo(const char* signature, app_info* info) const;
	status_t GetAppInfo(const entry_ref* executable, app_info* info) const;
	status_t GetRunningAppInfo(team_id team, app_info* info) const;
	// The application that was activated last (ActivateApp).
	status_t GetActiveAppInfo(app_info* info) const;
	// Records that the team's windows came to the front; the display kit calls
	// it for its own team.
	status_t ActivateApp(team_id team) const;

	// ---- Finding applications ----

	// The executable of the application of a signature; for a type that is no
	// application signature, its preferred application (through the storage
	// kit). Y_LAUNCH_FAILED_APP_NOT_FOUND when none is known.
	status_t FindApp(const char* signature, entry_ref* app) const;
	// The application that opens a document: the document itself when it is an
	// application, else its preferred application.
	status_t FindApp(const entry_ref* document, entry_ref* app) const;

	// ---- Launching ----
	//
	// Every form answers Y_ALREADY_RUNNING (with `team` set) when a single- or
	// exclusive-launch application already runs: the message or arguments
	// went to it. Other failures: Y_LAUNCH_FAILED_APP_NOT_FOUND,
	// Y_LAUNCH_FAILED_APP_IN_TRASH, Y_LAUNCH_FAILED_EXECUTABLE (the file cannot
	// be run), Y_MISSING_LIBRARY (it died for want of a library before
	// registering), Y_LAUNCH_FAILED_NO_PREFERRED_APP, or the error of starting
	// the process. A message, when given, reaches the new application before
	// ReadyToRun; its "refs" become the program's arguments (as paths) for a
	// program that is no application of the layer.

	status_t Launch(const char* signature, YMessage* initialMessage = nullptr,
	                team_id* team = nullptr) const;
	status_t Launch(const char* signature, YList* messages, team_id* team = nullptr) const;
	status_t Launch(const char* signature, int argc, const char* const* args,
	                team_id* team = nullptr) const;
	// `ref` is an application, or a document opened with its application; a
	// document that has none, or whose application is not found, opens in the
	// desktop's program for it, with the other documents of the messages'
	// "refs" (without the messages or arguments).
	status_t Launch(const entry_ref* ref, const YMessage* initialMessage = nullptr,
	                team_id* team = nullptr) const;
	status_t Launch(const entry_ref* ref, const YList* messages, team_id* team = nullptr) const;
	// Starts the program with these arguments (argv[1] on) in
	// `workingDirectory` (null: the caller's).
	status_t Launch(const entry_ref* ref, int argc, const char* const* args,
	                team_id* team = nullptr, const char* workingDirectory = nullptr) const;

	// ---- Recent documents, folders and applications ----
	//
	// Each answer adds entry_refs "refs", most recent first, at most
	// `maxCount`, only entries that still exist. A null or empty type or
	// signature matches any; a type without a '/' matches its subtypes.

	void GetRecentDocuments(YMessage* refs, int32 maxCount, const char* type = nullptr,
	                        const char* openedBySignature = nullptr) const;
	void GetRecentDocuments(YMessage* refs, int32 maxCount, const char* types[], int32 typeCount,
	                        const char* openedBySignature = nullptr) const;
	void GetRecentFolders(YMessage* refs, int32 maxCount,
	                      const char* openedBySignature = nullptr) const;
	void GetRecentApps(YMessage* refs, int32 maxCount) const;
	// The application that opened it defaults to the calling application.
	void AddToRecentDocuments(const entry_ref* document, const char* appSignature = nullptr) const;
	void AddToRecentFolders(const entry_ref* folder, const char* appSignature = nullptr) const;
};

// The process's roster.
extern const YRoster* oz_roster;
