// TOrchard: the application object of the shell, the one application of the
// process ("application/x-vnd.Oz-ORCH"). It keeps the list of the shell's
// windows, routes every open request (from the command line, pose views and
// other applications) to a folder window or a launch, runs the application's
// task loop, and on quitting records the open folder windows so that the
// next start reopens them.
//
// It carries out the commands that windows, menus and other programs address
// to the shell as a whole (OrchardCommands.cpp), passes notices on to the
// windows that watch it, and answers its scripting suite
// "suite/x-vnd.Oz-ORCH" (OrchardScripting.cpp).
//
// It also makes the process's icon cache, watches nodes on behalf of every
// window and thread of the program, raising the process's watch limit when it
// runs out, and installs what the subsystems below ask of the shell
// (ShellHooks) and the list of well-known folders (WellKnowEntryList). It
// watches mounts so that the icons of a volume that goes leave the icon cache
// with it.
//
// Lock order: the window list, then one window at a time.
#pragma once

#include "services/LockingList.h"
#include "services/ShellHooks.h"

#include "app/Application.h"
#include "app/Messenger.h"
#include "interface/Point.h"
#include "storage/Entry.h"
#include "support/SupportDefs.h"

#include <memory>
#include <mutex>
#include <string>

class YLooper;
class YWindow;

namespace YPrivate {

class Model;
class StandAloneTaskLoop;
class YContainerWindow;
class YClipboardRefsWatcher;

// The process's watch limit at start, and by how much it grows when the
// watches run out. The tests of the whole program start it lower with the
// environment variable ORCHARD_TEST_NODE_MONITOR_LIMIT.
constexpr int32 kNodeMonitorLimit = 4096;
constexpr int32 kNodeMonitorLimitIncrement = 512;
// The least limit of open files the shell runs with.
constexpr int32 kOpenFilesLimit = 512;

class TOrchard : public YApplication
{
public:
	// How an open request opens its entries.
	enum OpenSelector : int32 {
		kOpen = 0,
		kOpenWith = 1,         // with the application named by "handler"
		kRunOpenWithWindow = 2 // through the open-with window
	};

	TOrchard();
	// Deletes the icon cache once every window has gone (Run has returned).
	~TOrchard() override;

	// ---- The platform's hooks ----

	void ReadyToRun() override;
	void ArgvReceived(int32 argc, char** argv) override;
	void RefsReceived(YMessage* message) override;
	void MessageReceived(YMessage* message) override;
	bool QuitRequested() override;
	void Quit() override;
	// Sends the volume-space notices while the setting asks for them.
	void Pulse() override;
	// The scripting suite (OrchardScripting.cpp).
	YHandler* ResolveSpecifier(YMessage* message, int32 index, YMessage* specifier, int32 form,
	                           const char* property) override;
	status_t GetSupportedSuites(YMessage* data) override;

	// ---- Open routing ----

	// Opens one entry: a folder window for a container, a launch for
	// anything else. Returns the error that stopped it.
	status_t OpenRef(const entry_ref* ref, const node_ref* nodeToClose = nullptr,
	                 const node_ref* nodeToSelect = nullptr, OpenSelector selector = kOpen,
	                 const YMessage* messageToBundle = nullptr);
	// Brings forward the windows on the Model's node, or builds one; takes
	// the Model.
	void OpenContainerWindow(Model* model, YMessage* refsList = nullptr,
	                         OpenSelector selector = kOpen, uint32 containerWindowFlags = 0,
	                         bool checkAlreadyOpen = true, const YMessage* stateMessage = nullptr);

	// ---- Window look-ups (the caller holds the list's lock) ----

	// The index-th folder window (from 0, in list order) that shows the
	// entry or node; null when there is none.
	YContainerWindow* FindContainerWindow(const entry_ref* ref, int32 index = 0) const;
	YContainerWindow* FindContainerWindow(const node_ref* node, int32 index = 0) const;
	YContainerWindow* FindParentContainerWindow(const entry_ref* ref) const;
	// The desk window; null while there is none.
	YContainerWindow* GetDeskWindow() const;
	// Takes the list's lock itself.
	bool EntryHasWindowOpen(const entry_ref* ref);

	LockingList<YWindow>* WindowList() { return &fWindowList; }
	StandAloneTaskLoop* TaskLoop() const { return fTaskLoop.get(); }

	// ---- Tasks scheduled after an open ----

	bool LaunchAndCloseParentIfOK(const entry_ref* launchThis, const node_ref* closeThis,
	                              const YMessage* messageToBundle);
	void CloseParent(node_ref parent);
	// Asks the first folder window on the node to close (never the desk
	// window); whether one was asked. Any thread.
	bool CloseParentWindow(const node_ref& parent);
	bool CloseParentWaitingForChild(const entry_ref& child, const node_ref& parent);
	bool SelectChildInParent(const entry_ref& parent, const node_ref& child);
	void SelectPoseAtLocationInParent(node_ref parent, YPoint where);
	void CloseParentWaitingForChildSoon(const entry_ref& child, const node_ref& parent);
	void SelectChildInParentSoon(const entry_ref& parent, const node_ref& child);
	void SelectPoseAtLocationSoon(node_ref parent, YPoint where);

	// ---- For the whole program ----

	// Starts watching a node for the target (a null node with the mount flag
	// watches mounts), or with a mask of 0 stops. When the process's watches
	// run out and the running application is the shell, the limit is raised
	// and the watch tried once more. The platform's status.
	static status_t WatchNode(const node_ref* node, uint32 mask, YMessenger target);

	// Whether the running application is the shell's own.
	static bool IsRunning();
	// Raises the process's watch limit by one step; the platform's status.
	status_t NeedMoreNodeMonitors();
	// Whether the entry lies in the Trash of its volume.
	static bool InTrashNode(const entry_ref* ref);
	// The file-system flags of the volume the Model lives on (a volume's
	// Model: the volume of that name); Y_FS_HAS_ATTR when it cannot be told.
	static uint32 GetVolumeFlags(Model* model);
	// Every folder window saves its poses' locations (the desk window its
	// desktop's).
	void SaveAllPoseLocations();
	// The automounter, which unmounts and mounts volumes for the
	// application's commands; null while there is none.
	// FIXME: made and run at start with the automounter.
	YLooper* AutoMounterLoop() const { return fAutoMounter; }
	// FIXME: IsTrashNode and TrashFull come with the trash watcher, and
	// QueryActiveForDevice and CloseActiveQueryWindows with the query
	// windows, which answer them.

	// Whether the path names a folder (a volume's root, a query) that can be
	// opened in a window; when not, *error says why, for the user.
	static bool CheckFolderToOpen(const char* path, std::string* error);

private:
	// ---- The application's commands (OrchardCommands.cpp) ----

	// Carries out one of the application's commands; false for a code that
	// is none.
	bool HandleCommand(YMessage* message);
	void MoveRefsToTrash(const YMessage* message);
	void CloseWindowAndChildren(const node_ref& node);
	void CloseAllWindows();
	void SetDefaultPrinter(const YMessage* message);

	// ---- Scripting (OrchardScripting.cpp) ----

	bool HandleScriptingMessage(YMessage* message);
	bool CreateProperty(YMessage* message, YMessage* specifier, int32 form, const char* property,
	                    YMessage* reply);
	bool DeleteProperty(YMessage* message, YMessage* specifier, int32 form, const char* property,
	                    YMessage* reply);

	void _LaunchAndCloseParent(entry_ref launchThis, node_ref closeThis, YMessage bundle);
	bool CloseParentWindowCommon(YContainerWindow* window);
	// Locks a listed window while the list is locked; gives up when the
	// window is busy leaving the list (its Quit waits for the list).
	static bool LockListedWindow(YWindow* window);
	void ReopenWindows();
	void ShowError(const std::string& text);

	LockingList<YWindow> fWindowList;
	std::unique_ptr<StandAloneTaskLoop> fTaskLoop;
	// Runs from ReadyToRun to Quit.
	YClipboardRefsWatcher* fClipboardRefsWatcher = nullptr;
	YLooper* fAutoMounter = nullptr;
	// The watch limit the process believes it has; raised from any thread.
	std::mutex fNodeMonitorLimitLock;
	int32 fNodeMonitorLimit = kNodeMonitorLimit;
};

// Makes the process's icon cache (IconCache::sIconCache) unless it exists,
// and installs the list of well-known folders for its icons. Every caller, on
// any thread, returns only once the cache exists; the first makes it while
// the others wait. The application object calls it, and so do other
// processes that load the program's code.
void InitIconPreloader();

} // namespace YPrivate
