// Opening what the user chose in a pose view: the selection, the folder
// above, info windows, the default printer, queries to edit, a fresh type
// identification and the unmounting of volumes. Each hands a request on;
// the receivers open.
#include "poseview/PoseView.h"

#include "poseview/Pose.h"

#include "services/Model.h"
#include "services/OrchardSettings.h"
#include "services/ShellHooks.h"

#include "app/AppDefs.h"
#include "app/Application.h"
#include "app/Message.h"
#include "app/Messenger.h"
#include "interface/Alert.h"
#include "interface/InterfaceDefs.h"
#include "interface/Window.h"
#include "kernel/OS.h"
#include "storage/Entry.h"
#include "storage/Mime.h"
#include "storage/Path.h"
#include "storage/Volume.h"
#include "storage/VolumeRoster.h"
#include "support/Errors.h"

namespace YPrivate {

namespace {

// How long the running program may take to queue a message before the view
// gives up on it: a program that stops reading never holds up the window.
constexpr bigtime_t kDeliveryTimeout = 5000000;
// Seven outlines, 10 ms apart.
constexpr int32 kAnimationSteps = 7;
constexpr bigtime_t kAnimationPause = 10000;

// A folder, a volume or the root of all volumes: what a window switches to
// in place.
bool ShowsInPlace(const Model* model)
{
	return model != nullptr && (model->IsDirectory() || model->IsVolume() || model->IsRoot());
}

bool OptionHeld()
{
	return (modifiers() & Y_OPTION_KEY) != 0;
}

void AddNodeRef(YMessage& message, const char* name, const node_ref* node)
{
	message.AddData(name, Y_RAW_TYPE, node, sizeof(node_ref));
}

} // namespace

void YPoseView::OpenSelection(YPose* pose, int32* index)
{
	const bool singleWindow = OrchardSettings().SingleWindowBrowse();
	YPose* target = pose;
	if (singleWindow && target == nullptr && fSelectionList->CountItems() == 1 && !IsFilePanel())
		target = fSelectionList->ItemAt(0);
	if (singleWindow && !fIsDesktopWindow && !IsFilePanel() && !OptionHeld() &&
	    ShowsInPlace(fModel.get()) && target != nullptr) {
		Model* model = target->TargetModel();
		if (model->IsSymLink() && model->LinkTo() != nullptr)
			model = model->LinkTo();
		if (ShowsInPlace(model)) {
			YMessage message(kSwitchDirectory);
			message.AddRef("refs", model->EntryRef());
			Window()->PostMessage(&message, Window());
			return;
		}
	}
	OpenSelectionCommon(pose, index, false);
}

void YPoseView::OpenSelectionUsing(YPose* pose, int32* index)
{
	OpenSelectionCommon(pose, index, true);
}

void YPoseView::OpenSelectionCommon(YPose* pose, int32* index, bool openWith)
{
	const int32 count = fSelectionList->CountItems();
	if (count == 0)
		return;
	// Option opens the entries and closes this window, unless single-window
	// browsing gives Option its own meaning (a new window).
	const bool closeThis = ShellHooks::Current().IsShellRunning() && OptionHeld() &&
	                       !IsFilePanel() && !fIsDesktopWindow &&
	                       !OrchardSettings().SingleWindowBrowse();
	YMessage message(Y_REFS_RECEIVED);
	for (int32 i = 0; i < count; i++) {
		message.AddRef("refs", fSelectionList->ItemAt(i)->TargetModel()->EntryRef());
		if (closeThis)
			AddNodeRef(message, "nodeRefsToClose", fModel->NodeRef());
	}
	if (openWith)
		message.AddInt32("launchUsingSelector", 0);
	message.AddMessenger("OrchardViewToken", YMessenger(this));
	if (fSelectionHandler != nullptr)
		YMessenger(fSelectionHandler).SendMessage(&message);

	if (pose == nullptr)
		return;
	if (ViewMode() == kListMode) {
		int32 row = index != nullptr ? *index : IndexOfPose(pose);
		DrawOpenAnimation(CalcPoseRect(pose, row, true));
	} else {
		DrawOpenAnimation(pose->CalcRect(this));
	}
}

void YPoseView::DrawOpenAnimation(YRect rect)
{
	SetDrawingMode(Y_OP_INVERT);
	YRect box = rect;
	box.InsetBy(rect.Width() / 2 - 2, rect.Height() / 2 - 2);
	for (int32 step = 0; step < kAnimationSteps; step++) {
		YRect next = box;
		next.InsetBy(-2, -2);
		StrokeRect(box, Y_MIXED_COLORS);
		Flush();
		StrokeRect(next, Y_MIXED_COLORS);
		Flush();
		snooze(kAnimationPause);
		// Inverted twice, both outlines are gone.
		StrokeRect(box, Y_MIXED_COLORS);
		StrokeRect(next, Y_MIXED_COLORS);
		Flush();
		box = next;
	}
	SetDrawingMode(Y_OP_OVER);
}

void YPoseView::OpenParent()
{
	if (fModel == nullptr || fModel->IsRoot())
		return;
	YEntry entry(fModel->EntryRef());
	YEntry parent;
	entry_ref parentRef;
	if (entry.InitCheck() != Y_OK || entry.GetParent(&parent) != Y_OK ||
	    parent.GetRef(&parentRef) != Y_OK)
		return;
	// Above the file system's root lies the root of all volumes, which is
	// opened only when the Disks icon is shown, or with Control.
	Model parentModel(&parentRef);
	if (parentModel.InitCheck() == Y_OK && parentModel.IsRoot() &&
	    !OrchardSettings().ShowDisksIcon() && (modifiers() & Y_CONTROL_KEY) == 0)
		return;
	if (!ShellHooks::Current().IsShellRunning() || oz_app == nullptr)
		return;
	YMessage message(Y_REFS_RECEIVED);
	message.AddRef("refs", &parentRef);
	AddNodeRef(message, "nodeRefToSelect", fModel->NodeRef());
	if (OptionHeld() && !IsFilePanel() && !fIsDesktopWindow)
		AddNodeRef(message, "nodeRefsToClose", fModel->NodeRef());
	oz_app->PostMessage(&message);
}

void YPoseView::SendSelectionAsRefs(uint32 what, bool onlyQueries)
{
	const int32 count = fSelectionList->CountItems();
	if (count == 0)
		return;
	YMessage message(what);
	bool added = false;
	for (int32 i = 0; i < count; i++) {
		const entry_ref* ref = fSelectionList->ItemAt(i)->TargetModel()->EntryRef();
		if (onlyQueries) {
			// A link to a query is sent as the link.
			YEntry entry(ref, true);
			if (entry.InitCheck() != Y_OK)
				continue;
			Model model(&entry);
			if (model.InitCheck() != Y_OK || !(model.IsQuery() || model.IsQueryTemplate()))
				continue;
		}
		message.AddRef("refs", ref);
		added = true;
	}
	if (!added)
		return;
	if (onlyQueries)
		message.AddBool("editQueryOnPose", true);
	YMessenger(kOrchardSignature)
	    .SendMessage(&message, static_cast<YHandler*>(nullptr), kDeliveryTimeout);
}

void YPoseView::OpenInfoWindows()
{
	if (!YMessenger(kOrchardSignature).IsValid()) {
		(new YAlert("", "The Orchard must be running to see Info windows.", "Cancel", nullptr,
		            nullptr, Y_WIDTH_AS_USUAL, Y_WARNING_ALERT))
		    ->Go();
		return;
	}
	SendSelectionAsRefs(kGetInfo);
}

void YPoseView::SetDefaultPrinter()
{
	if (!YMessenger(kOrchardSignature).IsValid()) {
		(new YAlert("", "The Orchard must be running to see set the default printer.", "Cancel",
		            nullptr, nullptr, Y_WIDTH_AS_USUAL, Y_WARNING_ALERT))
		    ->Go();
		return;
	}
	SendSelectionAsRefs(kMakeActivePrinter);
}

void YPoseView::EditQueries()
{
	SendSelectionAsRefs(kEditQuery, true);
}

void YPoseView::IdentifySelection()
{
	const int force =
	    OptionHeld() ? Y_UPDATE_MIME_INFO_FORCE_UPDATE_ALL : Y_UPDATE_MIME_INFO_FORCE_KEEP_TYPE;
	for (int32 i = 0; i < fSelectionList->CountItems(); i++) {
		YEntry entry(fSelectionList->ItemAt(i)->TargetModel()->EntryRef());
		YPath path;
		if (entry.InitCheck() == Y_OK && entry.GetPath(&path) == Y_OK)
			update_mime_info(path.Path(), 1, 0, force);
	}
}

void YPoseView::UnmountSelectedVolumes()
{
	// The application saves every window's icon positions before it unmounts
	// (on its own thread, which takes the window list's lock first).
	if (oz_app == nullptr)
		return;
	YVolume boot;
	YVolumeRoster().GetBootVolume(&boot);
	for (int32 i = 0; i < fSelectionList->CountItems(); i++) {
		Model* model = fSelectionList->ItemAt(i)->TargetModel();
		if (!model->IsVolume())
			continue;
		YVolume volume(model->NodeRef()->device);
		if (volume.InitCheck() != Y_OK || volume == boot)
			continue;
		YMessage message(kUnmountVolume);
		message.AddInt32("device_id", volume.Device());
		oz_app->PostMessage(&message);
	}
}

} // namespace YPrivate
