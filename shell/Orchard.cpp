#include "shell/Orchard.h"

#include "fileops/ClipboardRefsWatcher.h"
#include "fileops/FSClipboard.h"
#include "fileops/FSContext.h"
#include "fileops/FSStatusWindow.h"
#include "fileops/Launcher.h"
#include "fileops/WellKnowEntryList.h"
#include "poseview/PoseView.h"
#include "services/FunctionObject.h"
#include "services/IconCache.h"
#include "services/InterfaceUtils.h"
#include "services/Model.h"
#include "services/NodePreloader.h"
#include "services/OrchardSettings.h"
#include "services/ShellHooks.h"
#include "services/TaskLoop.h"
#include "services/ThreadMagic.h"
#include "shell/ContainerWindow.h"
#include "shell/DeskWindow.h"
#include "shell/NodeRefData.h"
#include "shell/WindowsToOpen.h"

#include "app/AppDefs.h"
#include "app/Message.h"
#include "app/Roster.h"
#include "interface/Alert.h"
#include "interface/InterfaceDefs.h"
#include "kernel/OS.h"
#include "storage/Directory.h"
#include "storage/FindDirectory.h"
#include "storage/Node.h"
#include "storage/NodeInfo.h"
#include "storage/NodeMonitor.h"
#include "storage/Path.h"
#include "storage/Volume.h"
#include "storage/VolumeRoster.h"
#include "support/Errors.h"
#include "support/TypeConstants.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <strings.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace YPrivate {

namespace {

// Held by the caller that makes the icon cache, so that every other caller
// waits until it exists. A lock rather than a once-only flag: the cache goes
// when the application object does, and an application object made later in
// the same process needs a new one.
std::mutex sIconCacheLock;

// What the services below ask of the shell.
class OrchardShellHooks : public ShellHooks
{
public:
	constexpr OrchardShellHooks() = default;
	bool IsShellRunning() const override { return TOrchard::IsRunning(); }
	status_t WatchNode(const node_ref* node, uint32 mask, YMessenger target) const override
	{
		return TOrchard::WatchNode(node, mask, target);
	}
	bool CloseParent(const node_ref& folder) const override
	{
		TOrchard* orchard = dynamic_cast<TOrchard*>(oz_app);
		return orchard != nullptr && orchard->CloseParentWindow(folder);
	}
	void SelectPoseAtLocationSoon(const node_ref& folder, YPoint where) const override
	{
		if (TOrchard* orchard = dynamic_cast<TOrchard*>(oz_app))
			orchard->SelectPoseAtLocationSoon(folder, where);
	}
};

constinit const OrchardShellHooks sShellHooks;

// How long a walk over the window list waits for one window's lock. A window
// that is leaving holds its lock while it waits for the list, so the walk
// must give up on it rather than wait for good.
constexpr bigtime_t kListedWindowLockWait = 1000000;

// The schedules of the tasks that follow an open.
constexpr bigtime_t kCloseParentDelay = 200000;
constexpr bigtime_t kCloseParentPeriod = 100000;
constexpr bigtime_t kSelectChildDelay = 100000;
constexpr bigtime_t kSelectChildPeriod = 200000;
constexpr bigtime_t kGiveUpAfter = 5000000;
constexpr bigtime_t kCloseParentAfterLaunch = 1000000;
constexpr bigtime_t kSelectPoseAtLocationDelay = 100000;

bool IsOrchardSignature(const char* signature)
{
	return signature != nullptr && strcasecmp(signature, kOrchardSignature) == 0;
}

// The application signature of an executable; empty when it has none.
std::string SignatureOfApplication(const entry_ref* app)
{
	YNode node(app);
	char signature[Y_MIME_TYPE_LENGTH];
	ssize_t read = node.ReadAttr(Y_APP_SIGNATURE_ATTRIBUTE, Y_MIME_STRING_TYPE, 0, signature,
	                             sizeof(signature) - 1);
	if (node.InitCheck() != Y_OK || read <= 0)
		return std::string();
	signature[read] = '\0';
	return signature;
}

// The index-th folder window of the list that shows the entry or node.
template <class Ref>
YContainerWindow* FindWindowShowing(const LockingList<YWindow>& list, const Ref* ref, int32 index)
{
	for (int32 i = 0; i < list.CountItems(); i++) {
		YContainerWindow* window = dynamic_cast<YContainerWindow*>(list.ItemAt(i));
		if (window != nullptr && window->IsShowing(ref) && index-- == 0)
			return window;
	}
	return nullptr;
}

// The watch limit the shell starts with. The tests of the whole program ask
// for a small one in the environment, to see the limit grow; only a number
// below the usual start is taken.
int32 FirstNodeMonitorLimit()
{
	const char* asked = getenv("ORCHARD_TEST_NODE_MONITOR_LIMIT");
	if (asked == nullptr)
		return kNodeMonitorLimit;
	int32 limit = 0;
	const char* end = asked + strlen(asked);
	auto [stop, error] = std::from_chars(asked, end, limit);
	if (error != std::errc() || stop != end || limit < 1 || limit > kNodeMonitorLimit)
		return kNodeMonitorLimit;
	return limit;
}

} // namespace

void InitIconPreloader()
{
	// The icons of well-known folders need the list, in any process.
	WellKnowEntryList::Install();
	std::lock_guard<std::mutex> lock(sIconCacheLock);
	if (IconCache::sIconCache != nullptr)
		return;
	IconCache::sIconCache = new IconCache;
}

// ---- Making and starting ----

TOrchard::TOrchard() : YApplication(kOrchardSignature), fWindowList(20, false)
{
	// The services and file operations below reach the shell only through
	// what it installs here.
	ShellHooks::Install(&sShellHooks);
	WellKnowEntryList::Install();

	YPath home;
	if (find_directory(Y_USER_DIRECTORY, &home) == Y_OK && chdir(home.Path()) != 0) {
		// Stays where it was started.
	}
	struct rlimit files;
	if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < rlim_t(kOpenFilesLimit)) {
		files.rlim_cur = std::min<rlim_t>(kOpenFilesLimit, files.rlim_max);
		setrlimit(RLIMIT_NOFILE, &files);
	}
	fNodeMonitorLimit = FirstNodeMonitorLimit();
	set_node_monitor_limit(fNodeMonitorLimit);
	InitIconPreloader();
	// FIXME: the global tool-tip window comes with the tool tips.
	SetPulseRate(1000000);
	WatchNode(nullptr, Y_WATCH_MOUNT, YMessenger(this));
}

TOrchard::~TOrchard()
{
	// Run has quit every window by now, so no thread draws with the cache any
	// more; Models that go later find no cache and skip it.
	// The node preloader went at Quit, before the cache.
	WatchNode(nullptr, Y_STOP_WATCHING, YMessenger(this));
	fTaskLoop.reset();
	std::lock_guard<std::mutex> lock(sIconCacheLock);
	IconCache* cache = IconCache::sIconCache;
	IconCache::sIconCache = nullptr;
	delete cache;
}

void TOrchard::ReadyToRun()
{
	// FIXME: installing the missing MIME types, templates and indices, hiding
	// the system's var folder, the trash watcher, the clipboard-refs watcher
	// and the automounter come with their own parts.
	fTaskLoop = std::make_unique<StandAloneTaskLoop>(true, 400000);
	// Follows the entries on the file clipboard for every pose view of the
	// process; and, some seconds on, the applications' icons are preloaded.
	fClipboardRefsWatcher = new YClipboardRefsWatcher;
	fClipboardRefsWatcher->Run();
	if (gPreloader == nullptr)
		gPreloader = NodePreloader::InstallNodePreloader("NodePreloader", this);
	// The desktop, on the boot volume's Desktop folder.
	YDirectory desktopFolder;
	YEntry desktopEntry;
	if (fs::FSContext::GetBootDesktopDir(desktopFolder) == Y_OK &&
	    desktopFolder.GetEntry(&desktopEntry) == Y_OK && fWindowList.Lock()) {
		auto* desktop = new Model(&desktopEntry);
		if (desktop->InitCheck() == Y_OK) {
			YDeskWindow* window = new YDeskWindow(&fWindowList);
			if (window->Lock()) {
				window->CreatePoseView(desktop);
				window->Init();
				window->Unlock();
			} else {
				delete desktop;
			}
		} else {
			delete desktop;
		}
		fWindowList.Unlock();
	}
	if (!BootedInSafeMode())
		ReopenWindows();
	// The Disks icon shows on the desktop as the settings say, whatever
	// else the desktop shows.
	YContainerWindow* desk = nullptr;
	if (fWindowList.Lock()) {
		desk = GetDeskWindow();
		fWindowList.Unlock();
	}
	if (desk != nullptr && OrchardSettings().ShowDisksIcon() && desk->Lock()) {
		desk->PoseView()->PostDisksIconNotice();
		desk->Unlock();
	}
	// Without a desktop, a start that opened no window shows the home folder,
	// so that there is always a window to work from (and the last one to
	// close ends the program).
	bool none = false;
	if (fWindowList.Lock()) {
		none = fWindowList.IsEmpty();
		fWindowList.Unlock();
	}
	if (none && GetDeskWindow() == nullptr) {
		YPath home;
		entry_ref ref;
		if (find_directory(Y_USER_DIRECTORY, &home) == Y_OK &&
		    get_ref_for_path(home.Path(), &ref) == Y_OK)
			OpenRef(&ref);
	}
	// FIXME: the MIME type list and the cleaner of temporary queries come
	// with the panels.
}

void TOrchard::ReopenWindows()
{
	YDirectory desktop;
	if (fs::FSContext::GetBootDesktopDir(desktop) != Y_OK)
		return;
	WindowsToOpen record;
	if (ReadWindowsToOpen(desktop, &record) != Y_OK)
		return;
	YPath desktopPath;
	YEntry desktopEntry;
	if (desktop.GetEntry(&desktopEntry) == Y_OK)
		desktopEntry.GetPath(&desktopPath);
	for (WindowToOpen& window : record.windows) {
		// The desk window shows the Desktop folder already.
		if (GetDeskWindow() != nullptr && desktopPath.InitCheck() == Y_OK &&
		    window.path == desktopPath.Path())
			continue;
		YEntry entry(window.path.c_str(), true);
		if (entry.InitCheck() != Y_OK)
			continue;
		Model* model = new Model(&entry);
		if (model->InitCheck() != Y_OK || !model->IsContainer()) {
			delete model;
			continue;
		}
		uint32 flags = kRestoreWorkspace | (window.minimized ? uint32(kIsHidden) : 0u);
		if (window.state != nullptr)
			OpenContainerWindow(model, nullptr, kOpen, flags, false, window.state.get());
		else
			OpenContainerWindow(model, nullptr, kOpen, flags, true, nullptr);
	}
	if (record.openRootDirectory) {
		YVolume boot;
		YDirectory root;
		YEntry rootEntry;
		if (YVolumeRoster().GetBootVolume(&boot) == Y_OK && boot.GetRootDirectory(&root) == Y_OK &&
		    root.GetEntry(&rootEntry) == Y_OK) {
			Model* model = new Model(&rootEntry);
			if (model->InitCheck() == Y_OK)
				OpenContainerWindow(model, nullptr, kOpen, kRestoreWorkspace, true, nullptr);
			else
				delete model;
		}
	}
	// FIXME: "open_disks_window" opens the Disks window once the desk window
	// exists, which it needs.
}

// ---- Messages ----

void TOrchard::MessageReceived(YMessage* message)
{
	int32 opcode;
	int32 device;
	if (message->what == Y_NODE_MONITOR && message->FindInt32("opcode", &opcode) == Y_OK &&
	    opcode == Y_DEVICE_UNMOUNTED && message->FindInt32("device", &device) == Y_OK) {
		std::lock_guard<std::mutex> lock(sIconCacheLock);
		if (IconCache::sIconCache != nullptr)
			IconCache::sIconCache->VolumeUnmounted(device);
		return;
	}
	if ((message->what == kStartClipboardWatch || message->what == kStopClipboardWatch) &&
	    fClipboardRefsWatcher != nullptr) {
		fClipboardRefsWatcher->HandleWatchRequest(message);
		return;
	}
	if (HandleScriptingMessage(message) || HandleCommand(message))
		return;
	YApplication::MessageReceived(message);
}

void TOrchard::ShowError(const std::string& text)
{
	(new YAlert("", text.c_str(), "OK", nullptr, nullptr, Y_WIDTH_AS_USUAL, Y_WARNING_ALERT))
	    ->Go(nullptr);
}

bool TOrchard::CheckFolderToOpen(const char* path, std::string* error)
{
	std::string quoted = std::string("\"") + (path != nullptr ? path : "") + "\"";
	struct stat st;
	if (path == nullptr || path[0] == '\0' || stat(path, &st) != 0) {
		int cause = path == nullptr || path[0] == '\0' ? ENOENT : errno;
		*error = "Orchard cannot open " + quoted +
		         (cause == EACCES ? ": permission denied." : ": there is no such folder.");
		return false;
	}
	if (S_ISDIR(st.st_mode)) {
		if (access(path, R_OK | X_OK) != 0) {
			*error = "Orchard cannot open " + quoted + ": the folder cannot be read.";
			return false;
		}
		return true;
	}
	// A query file opens in a window too.
	YEntry entry(path, true);
	Model model(&entry);
	if (model.InitCheck() == Y_OK && model.IsContainer())
		return true;
	*error = "Orchard cannot open " + quoted + ": it is not a folder.";
	return false;
}

void TOrchard::ArgvReceived(int32 argc, char** argv)
{
	YMessage* message = CurrentMessage();
	const char* cwd = nullptr;
	if (message == nullptr || message->FindString("cwd", &cwd) != Y_OK)
		return;
	for (int32 i = 1; i < argc; i++) {
		std::string path = argv[i];
		if (path.empty())
			continue;
		if (path[0] != '/')
			path = std::string(cwd) + "/" + path;
		std::string error;
		if (!CheckFolderToOpen(path.c_str(), &error)) {
			ShowError(error);
			continue;
		}
		entry_ref ref;
		if (get_ref_for_path(path.c_str(), &ref) == Y_OK)
			OpenRef(&ref);
	}
}

void TOrchard::RefsReceived(YMessage* message)
{
	OpenSelector selector = kOpen;
	int32 ignored;
	if (message->FindInt32("launchUsingSelector", &ignored) == Y_OK)
		selector = kRunOpenWithWindow;
	entry_ref handler;
	if (message->FindRef("handler", &handler) == Y_OK) {
		selector = kOpenWith;
		message->RemoveName("handler");
		if (!IsOrchardSignature(SignatureOfApplication(&handler).c_str())) {
			OrchardLaunch(&handler, message, true, true);
			return;
		}
	}
	if (selector == kRunOpenWithWindow) {
		// One open-with window for all the refs.
		OpenContainerWindow(nullptr, message, kRunOpenWithWindow, 0, true, nullptr);
		return;
	}
	std::unique_ptr<YMessage> bundle;
	YMessenger token;
	if (message->FindMessenger("OrchardViewToken", &token) == Y_OK) {
		bundle = std::make_unique<YMessage>();
		bundle->AddMessenger("OrchardViewToken", token);
	}
	entry_ref ref;
	for (int32 i = 0; message->FindRef("refs", i, &ref) == Y_OK; i++) {
		node_ref toClose;
		node_ref toSelect;
		bool close = FindNodeRefData(message, "nodeRefsToClose", i, &toClose);
		bool select = FindNodeRefData(message, "nodeRefToSelect", i, &toSelect);
		OpenRef(&ref, close ? &toClose : nullptr, select ? &toSelect : nullptr, selector,
		        bundle.get());
	}
}

// ---- Opening ----

status_t TOrchard::OpenRef(const entry_ref* ref, const node_ref* nodeToClose,
                           const node_ref* nodeToSelect, OpenSelector selector,
                           const YMessage* messageToBundle)
{
	std::unique_ptr<Model> model;
	std::string brokenLinkApp;
	YEntry entry(ref, true);
	if (entry.InitCheck() == Y_OK) {
		model = std::make_unique<Model>(&entry);
	} else {
		// A link whose target is gone opens with the link's own preferred
		// application, when it names one other than this program.
		model = std::make_unique<Model>(ref, false);
		if (model->InitCheck() == Y_OK && model->IsSymLink() && model->LinkTo() == nullptr) {
			YString signature;
			model->GetPreferredAppForBrokenSymLink(signature);
			if (signature.Length() > 0 && !IsOrchardSignature(signature.String()))
				brokenLinkApp = signature.String();
		}
		if (brokenLinkApp.empty()) {
			(new YAlert("", "There was an error resolving the link.", "Cancel", nullptr, nullptr,
			            Y_WIDTH_AS_USUAL, Y_STOP_ALERT))
			    ->Go(nullptr);
			return entry.InitCheck();
		}
	}
	if (model->InitCheck() != Y_OK)
		return model->InitCheck();

	bool container = model->IsContainer();
	if (container && selector != kOpenWith) {
		// A folder with another preferred application is that application's
		// document, unless the request named this program.
		YNode node(model->EntryRef());
		YNodeInfo info(&node);
		char preferred[Y_MIME_TYPE_LENGTH];
		if (node.InitCheck() == Y_OK && info.InitCheck() == Y_OK &&
		    info.GetPreferredApp(preferred) == Y_OK && preferred[0] != '\0' &&
		    !IsOrchardSignature(preferred))
			container = false;
	}

	if (container || selector == kRunOpenWithWindow) {
		OpenContainerWindow(model.release(), nullptr, selector, 0, true, nullptr);
		if (nodeToClose != nullptr)
			CloseParentWaitingForChildSoon(*ref, *nodeToClose);
	} else if (model->IsQueryTemplate()) {
		// FIXME: a query template opens a find window on it, with the find
		// window.
		if (nodeToClose != nullptr)
			CloseParentWaitingForChildSoon(*ref, *nodeToClose);
	} else {
		model.reset();
		if (nodeToClose == nullptr) {
			YMessage refs(Y_REFS_RECEIVED);
			if (messageToBundle != nullptr) {
				refs = *messageToBundle;
				refs.what = Y_REFS_RECEIVED;
			}
			refs.AddRef("refs", ref);
			if (!brokenLinkApp.empty())
				LaunchBrokenLink(brokenLinkApp.c_str(), &refs);
			else
				OrchardLaunch(&refs, true, true);
		} else {
			// A thread of its own, so that a slow launch does not hold up
			// the application.
			LaunchInNewThread(nullptr, 10, this, &TOrchard::_LaunchAndCloseParent, *ref,
			                  *nodeToClose,
			                  messageToBundle != nullptr ? *messageToBundle : YMessage());
		}
	}
	if (nodeToSelect != nullptr)
		SelectChildInParentSoon(*ref, *nodeToSelect);
	return Y_OK;
}

void TOrchard::OpenContainerWindow(Model* model, YMessage* refsList, OpenSelector selector,
                                   uint32 containerWindowFlags, bool checkAlreadyOpen,
                                   const YMessage* stateMessage)
{
	Y_UNUSED(refsList);
	if (model == nullptr) {
		// FIXME: the open-with window for a list of refs comes with the
		// open-with window.
		return;
	}
	if (!fWindowList.Lock()) {
		delete model;
		return;
	}
	if (checkAlreadyOpen && selector != kRunOpenWithWindow) {
		YContainerWindow* window = FindContainerWindow(model->NodeRef());
		// Shift always opens another window.
		if (window != nullptr && window != GetDeskWindow() && (modifiers() & Y_SHIFT_KEY) == 0) {
			bool someActivated = false;
			uint32 here = uint32(1) << current_workspace();
			for (int32 i = 0; (window = FindContainerWindow(model->NodeRef(), i)) != nullptr; i++) {
				if (!LockListedWindow(window))
					continue;
				if ((window->Workspaces() & here) != 0) {
					if (window->IsMinimized())
						window->Minimize(false);
					window->Activate();
					someActivated = true;
				}
				window->Unlock();
			}
			if (someActivated) {
				fWindowList.Unlock();
				delete model;
				return;
			}
		}
	}
	// FIXME: the Disks root opens in the Disks window, a query in a query
	// window and the open-with selector in the open-with window, each with
	// its own part; until then each opens as a folder window.
	YContainerWindow* window = new YContainerWindow(&fWindowList, containerWindowFlags);
	if (window->Lock()) {
		window->CreatePoseView(model);
		window->Unlock();
	} else {
		delete model;
	}
	YMessage restore(kRestoreState);
	if (stateMessage != nullptr)
		restore.AddMessage("state", stateMessage);
	window->PostMessage(&restore);
	fWindowList.Unlock();
}

// ---- Look-ups ----

YContainerWindow* TOrchard::FindContainerWindow(const entry_ref* ref, int32 index) const
{
	return FindWindowShowing(fWindowList, ref, index);
}

YContainerWindow* TOrchard::FindContainerWindow(const node_ref* node, int32 index) const
{
	return FindWindowShowing(fWindowList, node, index);
}

YContainerWindow* TOrchard::FindParentContainerWindow(const entry_ref* ref) const
{
	YEntry entry(ref);
	YEntry parent;
	entry_ref parentRef;
	if (entry.GetParent(&parent) != Y_OK || parent.GetRef(&parentRef) != Y_OK)
		return nullptr;
	return FindContainerWindow(&parentRef);
}

YContainerWindow* TOrchard::GetDeskWindow() const
{
	for (int32 i = 0; i < fWindowList.CountItems(); i++) {
		if (auto* desk = dynamic_cast<YDeskWindow*>(fWindowList.ItemAt(i)))
			return desk;
	}
	return nullptr;
}

bool TOrchard::EntryHasWindowOpen(const entry_ref* ref)
{
	if (!fWindowList.Lock())
		return false;
	bool open = FindContainerWindow(ref) != nullptr;
	fWindowList.Unlock();
	return open;
}

bool TOrchard::LockListedWindow(YWindow* window)
{
	return window->LockWithTimeout(kListedWindowLockWait) == Y_OK;
}

// ---- Tasks that follow an open ----

bool TOrchard::LaunchAndCloseParentIfOK(const entry_ref* launchThis, const node_ref* closeThis,
                                        const YMessage* messageToBundle)
{
	YMessage refs(Y_REFS_RECEIVED);
	if (messageToBundle != nullptr) {
		refs = *messageToBundle;
		refs.what = Y_REFS_RECEIVED;
	}
	refs.AddRef("refs", launchThis);
	// The parent closes only when the launch worked: the launcher has told the
	// user about a failure, and the window stays for another try.
	if (OrchardLaunch(&refs, false, true) != Y_OK)
		return false;
	if (fTaskLoop != nullptr)
		fTaskLoop->RunLater(NewFunctionObject(this, &TOrchard::CloseParent, *closeThis),
		                    kCloseParentAfterLaunch);
	return true;
}

void TOrchard::_LaunchAndCloseParent(entry_ref launchThis, node_ref closeThis, YMessage bundle)
{
	LaunchAndCloseParentIfOK(&launchThis, &closeThis, bundle.IsEmpty() ? nullptr : &bundle);
}

bool TOrchard::CloseParentWindowCommon(YContainerWindow* window)
{
	if (window == GetDeskWindow())
		return false;
	window->PostMessage(kCloseWindowAndChildren);
	return true;
}

bool TOrchard::CloseParentWindow(const node_ref& parent)
{
	if (!fWindowList.Lock())
		return false;
	bool asked = false;
	if (YContainerWindow* window = FindContainerWindow(&parent))
		asked = CloseParentWindowCommon(window);
	fWindowList.Unlock();
	return asked;
}

void TOrchard::CloseParent(node_ref parent)
{
	CloseParentWindow(parent);
}

bool TOrchard::CloseParentWaitingForChild(const entry_ref& child, const node_ref& parent)
{
	if (!fWindowList.Lock())
		return true;
	bool done = false;
	YContainerWindow* parentWindow = FindContainerWindow(&parent);
	if (parentWindow == nullptr) {
		done = true;
	} else {
		entry_ref resolved = child;
		YEntry entry(&child, true);
		if (entry.InitCheck() != Y_OK || entry.GetRef(&resolved) != Y_OK)
			resolved = child;
		YContainerWindow* childWindow = FindContainerWindow(&resolved);
		if (childWindow != nullptr && LockListedWindow(childWindow)) {
			bool shown = !childWindow->IsHidden();
			childWindow->Unlock();
			if (shown)
				done = CloseParentWindowCommon(parentWindow);
		}
	}
	fWindowList.Unlock();
	return done;
}

bool TOrchard::SelectChildInParent(const entry_ref& parent, const node_ref& child)
{
	if (!fWindowList.Lock())
		return true;
	bool done = false;
	YContainerWindow* window = FindContainerWindow(&parent);
	if (window != nullptr && LockListedWindow(window)) {
		YPoseView* view = window->PoseView();
		int32 index;
		YPose* pose = view != nullptr ? view->CurrentPoseList()->FindPose(&child, &index) : nullptr;
		if (pose != nullptr) {
			// FIXME: the pose is scrolled into view with the view's selection
			// commands.
			view->ClearSelection();
			view->AddPoseToSelection(pose, index);
			done = true;
		}
		window->Unlock();
	}
	fWindowList.Unlock();
	return done;
}

void TOrchard::SelectPoseAtLocationInParent(node_ref parent, YPoint where)
{
	if (!fWindowList.Lock())
		return;
	YContainerWindow* window = FindContainerWindow(&parent);
	if (window != nullptr && LockListedWindow(window)) {
		if (YPoseView* view = window->PoseView()) {
			int32 index;
			// FIXME: selecting at the point comes with the view's selection
			// commands; the pose under it is selected here.
			if (YPose* pose = view->FindPose(where, &index)) {
				view->ClearSelection();
				view->AddPoseToSelection(pose, index);
			}
		}
		window->Unlock();
	}
	fWindowList.Unlock();
}

void TOrchard::CloseParentWaitingForChildSoon(const entry_ref& child, const node_ref& parent)
{
	if (fTaskLoop != nullptr)
		fTaskLoop->RunLater(
		    NewFunctionObject(this, &TOrchard::CloseParentWaitingForChild, child, parent),
		    kCloseParentDelay, kCloseParentPeriod, kGiveUpAfter);
}

void TOrchard::SelectChildInParentSoon(const entry_ref& parent, const node_ref& child)
{
	if (fTaskLoop != nullptr)
		fTaskLoop->RunLater(NewFunctionObject(this, &TOrchard::SelectChildInParent, parent, child),
		                    kSelectChildDelay, kSelectChildPeriod, kGiveUpAfter);
}

void TOrchard::SelectPoseAtLocationSoon(node_ref parent, YPoint where)
{
	if (fTaskLoop != nullptr)
		fTaskLoop->RunLater(
		    NewFunctionObject(this, &TOrchard::SelectPoseAtLocationInParent, parent, where),
		    kSelectPoseAtLocationDelay);
}

// ---- Quitting ----

bool TOrchard::QuitRequested()
{
	// A quit asked by the keyboard shortcut is refused.
	YMessage* current = CurrentMessage();
	bool shortcut = false;
	if (current != nullptr && current->FindBool("shortcut", &shortcut) == Y_OK && shortcut)
		return false;

	// The record of the windows to reopen. A folder's second window keeps
	// its own state in the record and saves none of it at its quit, which
	// would write over the first window's state in the folder's attributes.
	WindowsToOpenWriter record;
	std::vector<YContainerWindow*> notSaving;
	bool windowsLeft = true;
	if (fWindowList.Lock()) {
		windowsLeft = !fWindowList.IsEmpty();
		for (int32 i = 0; i < fWindowList.CountItems(); i++) {
			YContainerWindow* window = dynamic_cast<YContainerWindow*>(fWindowList.ItemAt(i));
			if (window == nullptr || window == GetDeskWindow() || !LockListedWindow(window))
				continue;
			Model* model = window->TargetModel();
			if (model == nullptr) {
				window->Unlock();
				continue;
			}
			if (model->IsRoot()) {
				record.AddDisksWindow();
			} else if (model->IsVolume()) {
				record.AddRootDirectory();
			} else {
				YPath path(model->EntryRef());
				if (path.InitCheck() == Y_OK) {
					YMessage state;
					bool second = record.NeedsState(path.Path());
					if (second) {
						window->SaveState(state);
						if (window->SaveStateIsEnabled()) {
							window->SetSaveStateEnabled(false);
							notSaving.push_back(window);
						}
					}
					record.AddWindow(path.Path(), window->IsMinimized(), second ? &state : nullptr);
				}
			}
			window->Unlock();
		}
		fWindowList.Unlock();
	}

	// With no folder window left (the last one asks for the quit as it
	// goes) there is nothing to ask; the other windows end with the
	// application. Asking them would wait for the last folder window, which
	// is still going on its own thread.
	bool quitting = !windowsLeft || YApplication::QuitRequested();
	if (!quitting) {
		// Refused: the windows that stay save their state again.
		if (fWindowList.Lock()) {
			for (YContainerWindow* window : notSaving) {
				if (fWindowList.IndexOf(window) >= 0 && LockListedWindow(window)) {
					window->SetSaveStateEnabled(true);
					window->Unlock();
				}
			}
			fWindowList.Unlock();
		}
		return false;
	}
	// Every running file operation is cancelled, paused ones resumed so that
	// they end; the quit does not wait for them. Only once the quit is
	// certain: a refused quit leaves them running.
	FSStatusWindow::AttemptToQuit();
	YDirectory desktop;
	if (!BootedInSafeMode() && !record.IsEmpty() &&
	    fs::FSContext::GetBootDesktopDir(desktop) == Y_OK)
		WriteWindowsToOpen(desktop, record.Message());
	return true;
}

void TOrchard::Quit()
{
	OrchardSettings().SaveSettings(false);
	// FIXME: the automounter and the trash watcher quit here once they exist.
	// Its thread is waited for: ending, it stops watching the application's
	// clipboard, which goes with the application.
	if (fClipboardRefsWatcher != nullptr && fClipboardRefsWatcher->Lock()) {
		thread_id watcher = fClipboardRefsWatcher->Thread();
		fClipboardRefsWatcher->Quit();
		status_t ignored;
		wait_for_thread(watcher, &ignored);
	}
	fClipboardRefsWatcher = nullptr;
	WellKnowEntryList::Quit();
	// The preloader goes with the application locked, before the icon cache.
	delete gPreloader;
	gPreloader = nullptr;
	fTaskLoop.reset();
	YApplication::Quit();
}

// ---- For the whole program ----

status_t TOrchard::WatchNode(const node_ref* node, uint32 mask, YMessenger target)
{
	status_t result = watch_node(node, mask, target);
	if (result != Y_NO_MEMORY)
		return result;
	// Out of watches: a folder window with many entries, say. Allow more.
	TOrchard* orchard = dynamic_cast<TOrchard*>(oz_app);
	if (orchard != nullptr && orchard->NeedMoreNodeMonitors() == Y_OK)
		result = watch_node(node, mask, target);
	return result;
}

status_t TOrchard::NeedMoreNodeMonitors()
{
	// Every thread that ran out raises the limit by a step of its own, so
	// that each has room for its one more try.
	std::lock_guard<std::mutex> lock(fNodeMonitorLimitLock);
	int32 limit = node_monitor_limit() + kNodeMonitorLimitIncrement;
	status_t status = set_node_monitor_limit(limit);
	if (status == Y_OK)
		fNodeMonitorLimit = limit;
	return status;
}

bool TOrchard::IsRunning()
{
	return dynamic_cast<TOrchard*>(oz_app) != nullptr;
}

} // namespace YPrivate
