// The pose view's side of the file clipboard: the cut and copied marks of its
// poses, which follow the clipboard's notices, and cutting or copying the
// selection.
#include "poseview/Pose.h"
#include "poseview/PoseList.h"
#include "poseview/PoseView.h"

#include "fileops/FSClipboard.h"

#include "services/Model.h"

#include "app/Message.h"

#include <vector>

namespace YPrivate {

// Keeps the clipboard marks of the poses in step with the file clipboard, in both directions.
// Clipping passes the models of the given poses to FSClipboardAddModels, which fills one flag per
// model in the same order, and only flagged poses take the mode; a null list counts as empty. A
// notice works the other way: if it names the shown folder, each pose looks its mode up again, and
// if it names another folder and says the clipboard was cleared, the marks are dropped without a
// lookup. Mode 0 stands for no mark.
int32 FSClipboardAddPoses(const node_ref* folder, PoseList* poses, uint32 mode, bool clear)
{
	std::vector<Model*> models;
	int32 count = poses != nullptr ? poses->CountItems() : 0;
	for (int32 i = 0; i < count; i++)
		models.push_back(poses->ItemAt(i)->TargetModel());
	std::vector<bool> clipped;
	int32 result = FSClipboardAddModels(folder, models, mode, clear, &clipped);
	for (int32 i = 0; i < count; i++) {
		if (clipped[size_t(i)])
			poses->ItemAt(i)->SetClipboardMode(mode);
	}
	return result;
}

void YPoseView::SetPosesClipboardMode(uint32 mode)
{
	for (int32 i = 0; i < fPoseList->CountItems(); i++) {
		YPose* pose = fPoseList->ItemAt(i);
		// Poses already in this mode are passed over, so only those whose mark changes are
		// redrawn.
		if (pose->ClipboardMode() == mode)
			continue;
		pose->SetClipboardMode(mode);
		_InvalidatePose(pose, i);
	}
}

void YPoseView::UpdatePosesClipboardModeFromClipboard()
{
	CommitActivePose(true);
	fSelectionPivotPose = fRealPivotPose = nullptr;
	bool any = false;
	for (int32 i = 0; i < fPoseList->CountItems(); i++) {
		YPose* pose = fPoseList->ItemAt(i);
		uint32 mode = FSClipboardFindNodeMode(pose->TargetModel(), true);
		if (mode != pose->ClipboardMode() || pose->IsSelected()) {
			pose->SetClipboardMode(mode);
			// Cut poses are drawn faded over an erased background: redrawn
			// whole.
			_InvalidatePose(pose, i);
		}
		// One marked pose is enough: ClipboardChanged tests this flag before it clears the marks
		// on another folder's notice.
		any = any || mode != 0;
	}
	SetHasPosesInClipboard(any);
}

void YPoseView::ClipboardChanged(const YMessage* message)
{
	int32 device = -1;
	int64 directory = -1;
	bool clear = false;
	message->FindInt32("device", &device);
	message->FindInt64("directory", &directory);
	message->FindBool("clearClipboard", &clear);
	node_ref folder(device, directory);
	if (Represents(&folder)) {
		UpdatePosesClipboardModeFromClipboard();
	} else if (clear && HasPosesInClipboard()) {
		SetHasPosesInClipboard(false);
		SetPosesClipboardMode(0);
	}
}

int32 YPoseView::ClipSelection(uint32 mode, bool clear)
{
	return FSClipboardAddPoses(TargetModel()->NodeRef(), fSelectionList.get(), mode, clear);
}

} // namespace YPrivate
