#include "shell/DesktopPoseView.h"

#include "fileops/FSContext.h"
#include "poseview/Pose.h"
#include "services/FunctionObject.h"
#include "services/Model.h"
#include "services/OrchardSettings.h"
#include "services/TaskLoop.h"
#include "shell/Orchard.h"

#include "app/Application.h"
#include "app/Message.h"
#include "interface/Window.h"
#include "storage/Directory.h"
#include "storage/Entry.h"
#include "storage/NodeMonitor.h"
#include "storage/Volume.h"
#include "storage/VolumeRoster.h"
#include "support/Errors.h"

#include <atomic>

namespace YPrivate {

namespace {

// The settings notices the desktop follows: the volume icons and the Disks
// icon ('Codc'), the other volumes' desktops ('Dint').
constexpr uint32 kVolumesOnDesktopChanged = 'Codc';
constexpr uint32 kDesktopIntegrationChanged = 'Dint';
const uint32 kDesktopNotices[] = {kVolumesOnDesktopChanged, kDesktopIntegrationChanged};

// Whether the other volumes' desktops were last merged (true) or taken out.
std::atomic<bool> sNonBootDesktopPosesAdded{false};

// A bool of a notice, or what the settings hold now when the notice does not
// say: a missing field changes nothing.
bool NoticeBool(const YMessage* message, const char* name, bool stored)
{
	bool value;
	return message != nullptr && message->FindBool(name, &value) == Y_OK ? value : stored;
}

// The Desktop folder of the device, from the engine's cache (made when
// missing and the volume allows it).
bool DesktopFolderOf(device_t device, YDirectory* folder, entry_ref* ref)
{
	YEntry entry;
	return fs::FSContext::GetSpecialDir(*folder, device, Y_DESKTOP_DIRECTORY,
	                                    fs::FSContext::sDesktopDirList) == Y_OK &&
	       folder->GetEntry(&entry) == Y_OK && entry.GetRef(ref) == Y_OK;
}

} // namespace

DesktopPoseView::DesktopPoseView(Model* desktop, YRect frame, uint32 viewMode, uint32 resizingMode)
    : YPoseView(desktop, frame, viewMode, resizingMode)
{
}

bool DesktopPoseView::NonBootDesktopPosesAdded()
{
	return sNonBootDesktopPosesAdded.load();
}

// ---- The merged list ----

YEntryList* DesktopPoseView::InitDesktopDirentIterator(YPoseView* target, const entry_ref* desktop)
{
	if (desktop == nullptr)
		return nullptr;
	Model model(desktop, false, true);
	if (model.InitCheck() != Y_OK)
		return nullptr;
	YDirectory folder(desktop);
	if (folder.InitCheck() != Y_OK)
		return nullptr;
	auto* collection = new DesktopEntryListCollection;
	collection->AddItem(new CachedDirectoryEntryList(folder));
	YMessenger messenger;
	if (target != nullptr) {
		messenger = YMessenger(target);
		TOrchard::WatchNode(model.NodeRef(), Y_WATCH_ALL, messenger);
	}

	YVolumeRoster roster;
	YVolume volume;
	while (roster.GetNextVolume(&volume) == Y_OK) {
		if (volume.Device() == desktop->device || !volume.IsPersistent() ||
		    !ShouldIntegrateVolume(&volume))
			continue;
		YDirectory root;
		if (volume.GetRootDirectory(&root) != Y_OK)
			continue;
		YDirectory other;
		entry_ref otherRef;
		if (!DesktopFolderOf(volume.Device(), &other, &otherRef))
			continue;
		collection->AddItem(new CachedDirectoryEntryList(other));
		if (target != nullptr) {
			node_ref node;
			if (other.GetNodeRef(&node) == Y_OK)
				TOrchard::WatchNode(&node, Y_WATCH_ALL, messenger);
		}
	}

	if (collection->Rewind() != Y_OK) {
		delete collection;
		if (target != nullptr)
			target->HideBarberPole();
		return nullptr;
	}
	return collection;
}

YEntryList* DesktopPoseView::InitDirentIterator(const entry_ref* ref)
{
	return InitDesktopDirentIterator(this, ref);
}

bool DesktopPoseView::ShouldShowDesktopPose(device_t device, const Model* model, const PoseInfo*)
{
	// Only a folder can be a Trash folder: a volume's icon or a file of
	// another volume is not looked up, which would make that volume's Trash.
	if (model == nullptr || model->NodeRef()->device == device || !model->IsDirectory())
		return true;
	node_ref trash;
	return fs::FSContext::GetSpecialDir(trash, model->NodeRef()->device, Y_TRASH_DIRECTORY,
	                                    fs::FSContext::sTrashDirList) != Y_OK ||
	       trash != *model->NodeRef();
}

bool DesktopPoseView::ShouldShowPose(const Model* model, const PoseInfo* info)
{
	if (ViewMode() == kNoIconsMode)
		return false;
	if (!ShouldShowDesktopPose(TargetModel()->NodeRef()->device, model, info))
		return false;
	return YPoseView::ShouldShowPose(model, info);
}

bool DesktopPoseView::Represents(const node_ref* node) const
{
	if (node != nullptr && OrchardSettings().IntegrateNonBootOpalDesktops())
		return fs::FSContext::IsSpecialDir(*node, Y_DESKTOP_DIRECTORY,
		                                   fs::FSContext::sDesktopDirList);
	return YPoseView::Represents(node);
}

bool DesktopPoseView::Represents(const entry_ref* ref) const
{
	if (ref == nullptr)
		return false;
	node_ref node;
	if (YEntry(ref).GetNodeRef(&node) != Y_OK)
		return false;
	return Represents(&node);
}

// ---- Mounts ----

void DesktopPoseView::_AddDesktopOf(const YVolume& volume)
{
	YVolume boot;
	if (YVolumeRoster().GetBootVolume(&boot) == Y_OK && boot.Device() == volume.Device())
		return;
	if (!ShouldIntegrateVolume(&volume))
		return;
	YDirectory folder;
	entry_ref ref;
	if (!DesktopFolderOf(volume.Device(), &folder, &ref))
		return;
	Model model(&ref);
	if (model.InitCheck() == Y_OK)
		AddPoses(&model);
}

bool DesktopPoseView::FSNotification(const YMessage* message)
{
	int32 opcode;
	int32 device;
	int64 node;
	// The Disks icon shows only while the setting says so: a notice for it
	// still queued when the setting went off comes too late.
	if (message->FindInt32("opcode", &opcode) == Y_OK && opcode == Y_ENTRY_CREATED &&
	    message->FindInt32("device", &device) == Y_OK && device == Y_VOLUMES_ROOT_DEVICE &&
	    message->FindInt64("node", &node) == Y_OK && node == Y_VOLUMES_ROOT_NODE &&
	    !OrchardSettings().ShowDisksIcon())
		return true;
	if (message->FindInt32("opcode", &opcode) == Y_OK && opcode == Y_DEVICE_MOUNTED &&
	    message->FindInt32("new device", &device) == Y_OK) {
		OrchardSettings settings;
		YVolume volume(device);
		if (settings.MountVolumesOntoDesktop() && volume.InitCheck() == Y_OK &&
		    (!volume.IsShared() || settings.MountSharedVolumesOntoDesktop()))
			CreateVolumePose(&volume, true);
		if (settings.IntegrateNonBootOpalDesktops() && volume.InitCheck() == Y_OK)
			_AddDesktopOf(volume);
	}
	return YPoseView::FSNotification(message);
}

// ---- The settings notices ----

void DesktopPoseView::StartSettingsWatch()
{
	WatchApplicationNotices(this, kDesktopNotices, std::size(kDesktopNotices), true);
}

void DesktopPoseView::StopSettingsWatch()
{
	WatchApplicationNotices(this, kDesktopNotices, std::size(kDesktopNotices), false);
}

void DesktopPoseView::AdaptToVolumeChange(YMessage* message)
{
	TOrchard* orchard = dynamic_cast<TOrchard*>(oz_app);
	if (orchard == nullptr)
		return;
	OrchardSettings settings;
	bool showDisks = NoticeBool(message, "ShowDisksIcon", settings.ShowDisksIcon());
	bool mountVolumes =
	    NoticeBool(message, "MountVolumesOntoDesktop", settings.MountVolumesOntoDesktop());
	bool mountShared = NoticeBool(message, "MountSharedVolumesOntoDesktop",
	                              settings.MountSharedVolumesOntoDesktop());

	const node_ref disks(Y_VOLUMES_ROOT_DEVICE, Y_VOLUMES_ROOT_NODE);
	if (!showDisks && orchard->TaskLoop() != nullptr) {
		// The Disks window closes from the application's task loop, which
		// takes the window list and then no window's lock: this thread holds
		// the desk window's lock, and taking the list here would invert the
		// program's lock order.
		orchard->TaskLoop()->RunLater(NewFunctionObject(orchard, &TOrchard::CloseParent, disks), 0);
	}
	// A removal notice of an entry that still exists is taken for a stale
	// one, and the root of all volumes always does: the icon goes directly.
	if (showDisks)
		PostDisksIconNotice();
	else
		DeletePose(&disks, nullptr, 0);
	ShowVolumes(mountVolumes, mountShared);
}

void DesktopPoseView::AdaptToDesktopIntegrationChange(YMessage* message)
{
	OrchardSettings settings;
	bool mountVolumes =
	    NoticeBool(message, "MountVolumesOntoDesktop", settings.MountVolumesOntoDesktop());
	bool mountShared = NoticeBool(message, "MountSharedVolumesOntoDesktop",
	                              settings.MountSharedVolumesOntoDesktop());
	bool integrate = NoticeBool(message, "IntegrateNonBootOpalDesktops",
	                            settings.IntegrateNonBootOpalDesktops());
	if (LockLooper()) {
		RemoveRootPoses();
		UnlockLooper();
	}
	ShowVolumes(mountVolumes, mountShared);
	UpdateNonBootDesktopPoses(integrate);
}

void DesktopPoseView::ShowVolumes(bool show, bool showShared)
{
	if (!LockLooper())
		return;
	if (show)
		AddRootPoses(true, showShared);
	else
		RemoveRootPoses();
	UnlockLooper();
}

void DesktopPoseView::UpdateNonBootDesktopPoses(bool integrate)
{
	YVolume boot;
	if (YVolumeRoster().GetBootVolume(&boot) != Y_OK)
		return;
	PoseList* poses = CurrentPoseList();
	if (!integrate) {
		// Volumes and the Disks icon stay: they are not entries of another
		// volume's desktop, whatever device "/" lies on.
		for (int32 index = poses->CountItems() - 1; index >= 0; index--) {
			Model* model = poses->ItemAt(index)->TargetModel();
			if (model->IsVolume() || model->IsRoot() || model->NodeRef()->device == boot.Device())
				continue;
			node_ref node = *model->NodeRef();
			DeletePose(&node, nullptr, 0);
		}
		sNonBootDesktopPosesAdded = false;
		return;
	}
	if (sNonBootDesktopPosesAdded)
		return;
	std::vector<device_t> volumes;
	for (int32 index = 0; index < poses->CountItems(); index++) {
		Model* model = poses->ItemAt(index)->TargetModel();
		if (model->IsVolume())
			volumes.push_back(model->NodeRef()->device);
	}
	// AddPoses may add poses: the devices were taken first.
	for (device_t device : volumes) {
		YVolume volume(device);
		if (volume.InitCheck() == Y_OK)
			_AddDesktopOf(volume);
	}
	sNonBootDesktopPosesAdded = true;
}

void DesktopPoseView::MessageReceived(YMessage* message)
{
	// A colour dropped on the desktop is the desk window's to take.
	if (message->WasDropped() && message->HasData("RGBColor", 'RGBC') && Window() != nullptr) {
		Window()->MessageReceived(message);
		return;
	}
	YPoseView::MessageReceived(message);
}

} // namespace YPrivate
