// The application's commands: what windows, menus, add-ons and other
// programs ask of the shell as a whole, the notices it passes on to the
// windows that watch it, and the window-list walks those commands need.
//
// Every field is read through OrchardCommandFields, since any program may
// send these. Walks over the window list keep its order: the list's lock,
// then one window's at a time, each taken with a time limit.
#include "shell/Orchard.h"

#include "fileops/FSContext.h"
#include "fileops/FSStatusWindow.h"
#include "fileops/TFSContext.h"
#include "poseview/PoseView.h"
#include "services/Model.h"
#include "services/OrchardSettings.h"
#include "shell/ContainerWindow.h"
#include "shell/DeskWindow.h"
#include "shell/OrchardCommandFields.h"

#include "app/Looper.h"
#include "app/Message.h"
#include "app/Messenger.h"
#include "app/Roster.h"
#include "storage/Directory.h"
#include "storage/Entry.h"
#include "storage/FsInfo.h"
#include "storage/Volume.h"
#include "storage/VolumeRoster.h"
#include "support/Errors.h"

#include <cstring>
#include <vector>

namespace YPrivate {

namespace {

// The commands, by their codes, beside those the pose view sends (PoseView.h).
constexpr uint32 kFavoritesChanged = 'Fvcx';
constexpr uint32 kShowSplash = 'Spls';
constexpr uint32 kAddPrinter = 'Tadp';
constexpr uint32 kBackgroundChanged = 'Tbgr';
constexpr uint32 kFindButton = 'Tfnd';
constexpr uint32 kRunAutomounterSettings = 'Tram';
constexpr uint32 kShowSettingsWindow = 'Tstw';
constexpr uint32 kMoveToTrash = 'Ttrs';
constexpr uint32 kMountVolume = 'mntv';
constexpr uint32 kMountAllNow = 'mntn';
// The notice of every second, for the volumes' space bars.
constexpr uint32 kUpdateVolumeSpaceBar = 'UpSB';

// The print server, and its request to make a printer the default one.
constexpr char kPrintServerSignature[] = "application/x-vnd.Oz-KSPL";
constexpr uint32 kMakeActivePrinterRequest = 'pmaq';

constexpr bigtime_t kListedWindowLockWait = 1000000;

bool LockListed(YWindow* window)
{
	return window->LockWithTimeout(kListedWindowLockWait) == Y_OK;
}

} // namespace

bool TOrchard::HandleCommand(YMessage* message)
{
	switch (message->what) {
	case kFavoritesChanged:
		// Passed on as it came: the watchers read their own fields.
		SendNotices(kFavoritesChanged, message);
		return true;

	case kEditQuery:
		// FIXME: a find window on each query of "refs" that exists (links
		// followed), editing its template when bool "editQueryOnPose" says
		// so, comes with the find window.
		return true;

	case kShowSplash:
		// FIXME: the operating system's About box is the platform's, which
		// has none yet.
		return true;

	case kAddPrinter:
		// FIXME: the platform's add-printer panel does not exist yet.
		return true;

	case kCloseAllWindows:
		CloseAllWindows();
		return true;

	case kBackgroundChanged: {
		if (!fWindowList.Lock())
			return true;
		if (auto* desk = dynamic_cast<YDeskWindow*>(GetDeskWindow());
		    desk != nullptr && LockListed(desk)) {
			desk->UpdateDesktopBackgroundImages();
			desk->Unlock();
		}
		fWindowList.Unlock();
		return true;
	}

	case TFSContext::kCloseWindowsOfNode: {
		node_ref folder;
		if (ReadTrashedFolder(message, &folder))
			CloseWindowAndChildren(folder);
		return true;
	}

	case kFindButton:
		// FIXME: a find window on the default query comes with the find
		// window.
		return true;

	case kGetInfo:
		// FIXME: an info window on each entry of "refs" (links not
		// followed), or the one showing it brought forward, comes with the
		// info window.
		return true;

	case kMakeActivePrinter:
		SetDefaultPrinter(message);
		return true;

	case kRunAutomounterSettings:
		// FIXME: the automount settings dialog comes with the automounter.
		return true;

	case kShowSettingsWindow:
		// FIXME: the settings window, made the first time and kept, shown
		// or brought forward after, comes with the settings window.
		return true;

	case kMoveToTrash:
		MoveRefsToTrash(message);
		return true;

	case TFSContext::kUnmountVolume: {
		device_t device;
		if (!ReadDeviceToUnmount(message, &device))
			return true;
		// The poses keep their places on the volume that goes; the
		// automounter unmounts it.
		SaveAllPoseLocations();
		if (YLooper* automounter = AutoMounterLoop())
			automounter->PostMessage(message);
		return true;
	}

	case kMountVolume:
	case kMountAllNow:
		// The automounter reads their fields itself.
		if (YLooper* automounter = AutoMounterLoop())
			automounter->PostMessage(message);
		return true;

	default:
		return false;
	}
}

void TOrchard::Pulse()
{
	if (!OrchardSettings().ShowVolumeSpaceBar())
		return;
	// Runs on the application's thread, the looper locked.
	YVolumeRoster roster;
	YVolume volume;
	while (roster.GetNextVolume(&volume) == Y_OK) {
		YMessage notice(kUpdateVolumeSpaceBar);
		notice.AddInt32("device", volume.Device());
		SendNotices(kUpdateVolumeSpaceBar, &notice);
	}
}

// ---- Commands ----

void TOrchard::MoveRefsToTrash(const YMessage* message)
{
	std::vector<entry_ref> refs = ReadCommandRefs(message);
	if (refs.empty())
		return;
	// What a window shows goes through that window, which then selects the
	// next pose; the rest in one operation of its own.
	std::vector<entry_ref> others;
	for (const entry_ref& ref : refs) {
		bool moved = false;
		if (fWindowList.Lock()) {
			YContainerWindow* window = FindParentContainerWindow(&ref);
			if (window != nullptr && LockListed(window)) {
				if (YPoseView* view = window->PoseView()) {
					view->MoveEntryToTrash(&ref, true);
					moved = true;
				}
				window->Unlock();
			}
			fWindowList.Unlock();
		}
		if (!moved)
			others.push_back(ref);
	}
	if (!others.empty())
		(new TFSContext(others))->MoveToTrash(true);
}

void TOrchard::CloseWindowAndChildren(const node_ref& node)
{
	YDirectory folder(&node);
	if (folder.InitCheck() != Y_OK)
		return;
	std::vector<YContainerWindow*> closing;
	if (!fWindowList.Lock())
		return;
	for (int32 i = fWindowList.CountItems() - 1; i >= 0; i--) {
		YContainerWindow* window = dynamic_cast<YContainerWindow*>(fWindowList.ItemAt(i));
		if (window == nullptr || !LockListed(window))
			continue;
		bool inside = false;
		if (Model* model = window->TargetModel()) {
			YEntry entry(model->EntryRef());
			inside =
			    *model->NodeRef() == node || (entry.InitCheck() == Y_OK && folder.Contains(&entry));
		}
		window->Unlock();
		if (inside) {
			fWindowList.RemoveItemAt(i);
			closing.push_back(window);
		}
	}
	fWindowList.Unlock();
	for (YContainerWindow* window : closing)
		window->PostMessage(kCloseWindowAndChildren);
}

void TOrchard::CloseAllWindows()
{
	if (!fWindowList.Lock())
		return;
	YWindow* desk = GetDeskWindow();
	auto stays = [desk](YWindow* window) {
		return window == desk || dynamic_cast<FSStatusWindow*>(window) != nullptr;
	};
	for (int32 i = 0; i < CountWindows(); i++) {
		YWindow* window = dynamic_cast<YWindow*>(WindowAt(i));
		if (window != nullptr && !stays(window))
			window->PostMessage(kCloseWindowAndChildren);
	}
	for (int32 i = fWindowList.CountItems() - 1; i >= 0; i--) {
		if (!stays(fWindowList.ItemAt(i)))
			fWindowList.RemoveItemAt(i);
	}
	fWindowList.Unlock();
}

void TOrchard::SaveAllPoseLocations()
{
	// Under the list's lock, so that no window goes while it is walked.
	if (!fWindowList.Lock())
		return;
	YContainerWindow* deskWindow = GetDeskWindow();
	for (int32 i = 0; i < fWindowList.CountItems(); i++) {
		YContainerWindow* window = dynamic_cast<YContainerWindow*>(fWindowList.ItemAt(i));
		if (window == nullptr || !LockListed(window))
			continue;
		if (window == deskWindow) {
			if (auto* desk = dynamic_cast<YDeskWindow*>(window))
				desk->SaveDesktopPoseLocations();
		} else if (YPoseView* view = window->PoseView()) {
			view->SavePoseLocations();
		}
		window->Unlock();
	}
	fWindowList.Unlock();
}

void TOrchard::SetDefaultPrinter(const YMessage* message)
{
	std::string printer;
	if (!ReadPrinterName(message, &printer) || !oz_roster->IsRunning(kPrintServerSignature))
		return;
	YMessenger server(kPrintServerSignature);
	if (!server.IsValid())
		return;
	YMessage request(kMakeActivePrinterRequest);
	request.AddString("printer", printer.c_str());
	// The server's answer says nothing the shell needs.
	YMessage reply;
	server.SendMessage(&request, &reply);
}

// ---- For the whole program ----

bool TOrchard::InTrashNode(const entry_ref* ref)
{
	return ref != nullptr && fs::FSContext::IsInTrash(*ref);
}

uint32 TOrchard::GetVolumeFlags(Model* model)
{
	device_t device = model->NodeRef()->device;
	if (model->IsVolume()) {
		// The volume of that name.
		device = -1;
		const char* name = model->Name();
		YVolumeRoster roster;
		YVolume volume;
		char volumeName[Y_FILE_NAME_LENGTH];
		while (name != nullptr && device < 0 && roster.GetNextVolume(&volume) == Y_OK) {
			if (volume.GetName(volumeName) == Y_OK && strcmp(volumeName, name) == 0)
				device = volume.Device();
		}
	}
	fs_info info;
	if (device < 0 || fs_stat_dev(device, &info) != Y_OK)
		return Y_FS_HAS_ATTR;
	return info.flags;
}

} // namespace YPrivate
