// DesktopPoseView: the pose view of the desktop. It shows the boot volume's
// Desktop folder merged with the Desktop folders of the other volumes the
// settings integrate, the volume icons and the Disks icon as the settings
// say, and never another volume's Trash. It follows mounts and the settings
// notices 'Codc' (volume icons, the Disks icon) and 'Dint' (integration of
// the other volumes' desktops).
//
// Its two statics serve whoever lists the desktop: the merged entry list of a
// desktop and the filter that keeps other volumes' Trash folders out.
#pragma once

#include "poseview/PoseView.h"

#include "services/EntryIterator.h"

class YEntryList;

namespace YPrivate {

// The merged entry list of a desktop: one read-ahead list per Desktop
// folder, chained.
class DesktopEntryListCollection : public CachedEntryIteratorList
{
};

class DesktopPoseView : public YPoseView
{
public:
	DesktopPoseView(Model* desktop, YRect frame, uint32 viewMode,
	                uint32 resizingMode = Y_FOLLOW_ALL);

	// The merged list of the desktop folder and the Desktop folders of the
	// other integrated volumes (the caller owns it), or null. With a target,
	// each folder is watched for it.
	static YEntryList* InitDesktopDirentIterator(YPoseView* target, const entry_ref* desktop);
	// False for the Trash folder of any volume but `device`'s.
	static bool ShouldShowDesktopPose(device_t device, const Model* model, const PoseInfo* info);

	bool Represents(const node_ref* node) const override;
	bool Represents(const entry_ref* ref) const override;
	bool IsDesktopView() const override { return true; }
	bool FSNotification(const YMessage* message) override;
	void AdaptToVolumeChange(YMessage* message) override;
	void AdaptToDesktopIntegrationChange(YMessage* message) override;
	YEntryList* InitDirentIterator(const entry_ref* ref) override;
	bool ShouldShowPose(const Model* model, const PoseInfo* info) override;
	// Every reading of the view is one of its own: several folders feed it.
	bool AddPosesThreadValid(const entry_ref*) const override { return true; }
	void MessageReceived(YMessage* message) override;

	// The notices 'Codc' and 'Dint', from the view's making to its end.
	void StartSettingsWatch();
	void StopSettingsWatch();
	// Adds (with `show`) or removes the volume icons.
	void ShowVolumes(bool show, bool showShared);
	// Merges the Desktop folders of the volumes shown, or takes out what
	// came from other volumes' folders.
	void UpdateNonBootDesktopPoses(bool integrate);

	// Whether the other volumes' desktops were last merged in (true) or
	// taken out (false); one flag for the process.
	static bool NonBootDesktopPosesAdded();

private:
	// Adds the poses of the volume's Desktop folder when the volume is one
	// to integrate.
	void _AddDesktopOf(const YVolume& volume);
};

} // namespace YPrivate
