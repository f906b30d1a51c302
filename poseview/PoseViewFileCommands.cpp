// The pose view's file commands: trash, delete, restore, duplicate, new
// folder and new file from a template. The view builds the entries and picks
// the operation; the file engine does the work on a thread of its own, and
// the poses follow the node-monitor notices, but for a new folder, whose pose
// is made at once so that the user names it straight away.
#include "poseview/DropMessage.h"
#include "poseview/Pose.h"
#include "poseview/PoseList.h"
#include "poseview/PoseView.h"
#include "poseview/PoseViewHost.h"

#include "fileops/FSContext.h"
#include "fileops/TFSContext.h"

#include "services/Attributes.h"
#include "services/Model.h"
#include "services/OrchardSettings.h"
#include "services/PositionPassingMenuItem.h"
#include "services/ShellHooks.h"
#include "services/ThreadMagic.h"
#include "services/Utilities.h"

#include "app/Message.h"
#include "interface/InterfaceDefs.h"
#include "interface/Window.h"
#include "storage/Directory.h"
#include "storage/Entry.h"
#include "storage/Node.h"

#include <cstring>
#include <vector>

namespace YPrivate {

namespace {

enum class FileCommand { kTrash, kDelete, kDeleteAsking, kRestore };

// The body of a "Some tasklist" thread: the operation, synchronously, then,
// when asked, the selection of what moved into the emptied row.
void RunFileCommand(FileCommand command, std::vector<entry_ref> refs, bool selectNext,
                    node_ref folder, YPoint where)
{
	// The context deletes itself when its operation ends.
	auto* context = new TFSContext(refs);
	switch (command) {
	case FileCommand::kTrash:
		context->MoveToTrash(false);
		break;
	case FileCommand::kDelete:
	case FileCommand::kDeleteAsking:
		context->Remove(command == FileCommand::kDeleteAsking, false);
		break;
	case FileCommand::kRestore:
		context->RestoreFromTrash(false);
		break;
	}
	if (selectNext)
		ShellHooks::Current().SelectPoseAtLocationSoon(folder, where);
}

void StartFileCommand(FileCommand command, std::vector<entry_ref> refs, bool selectNext,
                      node_ref folder, YPoint where)
{
	try {
		LaunchInNewThread("Some tasklist", 10, &RunFileCommand, command, std::move(refs),
		                  selectNext, folder, where);
	} catch (const ThreadException&) {
		// Nothing was started: the entries stay as they are.
	}
}

std::vector<entry_ref> RefsOf(const PoseList* poses)
{
	std::vector<entry_ref> refs;
	for (int32 i = 0; i < poses->CountItems(); i++)
		refs.push_back(*poses->ItemAt(i)->TargetModel()->EntryRef());
	return refs;
}

} // namespace

// ---- Trash and delete ----

void YPoseView::MoveSelectionToTrash(bool selectNext)
{
	_TrashOrDeleteSelectionOrEntry(nullptr, selectNext, false, false);
}

void YPoseView::MoveEntryToTrash(const entry_ref* ref, bool selectNext)
{
	_TrashOrDeleteSelectionOrEntry(ref, selectNext, false, false);
}

void YPoseView::DeleteSelection(bool selectNext, bool askUser)
{
	_TrashOrDeleteSelectionOrEntry(nullptr, selectNext, true, askUser);
}

void YPoseView::Delete(const entry_ref& ref, bool selectNext, bool askUser)
{
	_TrashOrDeleteSelectionOrEntry(&ref, selectNext, true, askUser);
}

YPoint YPoseView::SelectNextPoint() const
{
	int32 index = fSelectionList->IsEmpty() ? 0 : IndexOfPose(fSelectionList->FirstItem());
	return YPoint(25, 5 + fListElemHeight * float(index < 0 ? 0 : index));
}

void YPoseView::_TrashOrDeleteSelectionOrEntry(const entry_ref* ref, bool selectNext, bool deleteIt,
                                               bool askUser)
{
	std::vector<entry_ref> refs;
	if (ref != nullptr)
		refs.push_back(*ref);
	else
		refs = RefsOf(fSelectionList.get());
	if (refs.empty())
		return;
	FileCommand command = FileCommand::kTrash;
	// With the setting on, trashing deletes without a question of its own.
	if (deleteIt || OrchardSettings().DontMoveFilesToTrash())
		command = askUser ? FileCommand::kDeleteAsking : FileCommand::kDelete;
	selectNext = selectNext && ViewMode() == kListMode;
	StartFileCommand(command, std::move(refs), selectNext, *TargetModel()->NodeRef(),
	                 selectNext ? SelectNextPoint() : YPoint());
}

// ---- Restore and duplicate ----

void YPoseView::RestoreSelectionFromTrash(bool selectNext)
{
	std::vector<entry_ref> refs = RefsOf(fSelectionList.get());
	if (refs.empty())
		return;
	selectNext = selectNext && ViewMode() == kListMode;
	StartFileCommand(FileCommand::kRestore, std::move(refs), selectNext, *TargetModel()->NodeRef(),
	                 selectNext ? SelectNextPoint() : YPoint());
}

void YPoseView::_DeselectPose(YPose* pose)
{
	fSelectionList->RemoveItem(pose);
	if (fSelectionPivotPose == pose)
		fSelectionPivotPose = nullptr;
	if (fRealPivotPose == pose)
		fRealPivotPose = nullptr;
	if (!pose->IsSelected())
		return;
	// The flag goes with the list: a pose is selected exactly when it is in
	// the selection list.
	pose->Select(false);
	_InvalidatePose(pose, IndexOfPose(pose));
}

void YPoseView::DuplicateSelection(YPoint* dropStart, YPoint* dropEnd)
{
	for (int32 i = fSelectionList->CountItems() - 1; i >= 0; i--) {
		YPose* pose = fSelectionList->ItemAt(i);
		Model* model = pose->TargetModel();
		if (model->IsVolume() || fs::FSContext::IsTrashDir(*model->EntryRef()))
			_DeselectPose(pose);
	}
	std::vector<entry_ref> refs = RefsOf(fSelectionList.get());
	if (refs.empty())
		return;
	// The engine runs it on a thread of its own; the context deletes itself.
	auto* context = new TFSContext(refs);
	if (dropStart != nullptr && dropEnd != nullptr) {
		// Each copy lies where its original does, shifted by the drag.
		std::vector<YPoint> points;
		FillWithDropPoints(points, *dropEnd, *dropStart, *fSelectionList, ViewMode() == kListMode,
		                   (modifiers() & Y_COMMAND_KEY) != 0);
		context->SetPoseLocations(std::move(points));
	}
	context->Duplicate(true);
}

// ---- New folder and new file ----

void YPoseView::PlaceFolder(const entry_ref* ref, const YMessage* message)
{
	YPoint where;
	bool place = false;
	if (message != nullptr && message->FindPoint(kInvokeOrigin, &where) == Y_OK) {
		ConvertFromScreen(&where);
		place = true;
	} else if (ViewMode() != kListMode && Window() != nullptr) {
		uint32 buttons;
		GetMouse(&where, &buttons, false);
		YPoint inWindow = ConvertToParent(where);
		if (Parent() != nullptr)
			inWindow = Parent()->ConvertToScreen(inWindow);
		else
			inWindow = Window()->ConvertToScreen(inWindow);
		place = Window()->Frame().Contains(inWindow);
	}
	if (!place)
		return;
	// The entry's place is written before its pose exists, so that the pose
	// is shown there.
	PinPointToValidRange(where);
	YNode node(ref);
	if (node.InitCheck() == Y_OK)
		TFSContext::SetPoseLocation(int64(TargetModel()->NodeRef()->node), node, where);
}

void YPoseView::_ShowNewFolder(const node_ref& node, const char* name)
{
	// The creation notice that follows finds the pose already there.
	int32 index = 0;
	YPose* pose = EntryCreated(TargetModel()->NodeRef(), &node, name, &index);
	if (pose == nullptr)
		return;
	// Where PlaceFolder put it, in icon modes.
	PoseInfo stored;
	YNode placed(pose->TargetModel()->EntryRef());
	if (ViewMode() != kListMode &&
	    placed.ReadAttr(kAttrPoseInfo, Y_RAW_TYPE, 0, &stored, sizeof(stored)) ==
	        ssize_t(sizeof(stored)) &&
	    stored.fInitedDirectory == int64(TargetModel()->NodeRef()->node)) {
		YPoint location = stored.fLocation;
		PinPointToValidRange(location);
		pose->MoveTo(location, this);
	}
	UpdateScrollRange();
	CommitActivePose(true);
	ClearSelection();
	AddPoseToSelection(pose, index);
	pose->EditFirstWidget(YPoint(0, fListElemHeight * float(index)), this);
}

void YPoseView::NewFolder(const YMessage* message)
{
	entry_ref ref;
	node_ref node;
	if (fs::FSContext::CreateNewFolder(*TargetModel()->NodeRef(), nullptr, &ref, &node) != Y_OK)
		return;
	PlaceFolder(&ref, message);
	_ShowNewFolder(node, ref.name);
}

void YPoseView::NewFileFromTemplate(const YMessage* message)
{
	YDirectory folder(TargetModel()->EntryRef());
	if (folder.InitCheck() != Y_OK || message == nullptr)
		return;
	entry_ref templateRef;
	const char* templateName = nullptr;
	if (message->FindRef("refs_template", &templateRef) != Y_OK ||
	    message->FindString("name", &templateName) != Y_OK)
		return;
	// The name comes with the message, from any program: it stays one plain
	// name in this folder, a long one cut at a character.
	std::string suggested = std::string("New ") + templateName;
	std::string plain = PlainFileName(suggested.c_str(), suggested.size());
	char name[Y_FILE_NAME_LENGTH];
	snprintf(name, sizeof(name), "%s", plain.c_str());
	fs::FSContext::MakeUniqueName(folder, name, nullptr);

	YEntry templateEntry(&templateRef);
	if (templateEntry.IsDirectory()) {
		// A folder template gives an empty folder: its contents are not
		// copied.
		entry_ref ref;
		node_ref node;
		if (fs::FSContext::CreateNewFolder(*TargetModel()->NodeRef(), name, &ref, &node) != Y_OK)
			return;
		PlaceFolder(&ref, message);
		_ShowNewFolder(node, ref.name);
		return;
	}
	// The copy gets fresh creation and modification times. The context
	// deletes itself when the copy ends.
	auto* context = new TFSContext();
	context->SetCopyFlags(fs::FSContext::kCopyAll & ~uint32(fs::FSContext::kCopyCreationTime |
	                                                        fs::FSContext::kCopyModificationTime));
	if (context->CopyFileTo(templateRef, folder, name) != 0)
		return;
	entry_ref ref;
	YEntry created(&folder, name);
	if (created.GetRef(&ref) != Y_OK)
		return;
	PlaceFolder(&ref, message);
	if (fSelectionHandler == nullptr)
		return;
	YMessage open(Y_REFS_RECEIVED);
	open.AddRef("refs", &ref);
	open.AddMessenger("OrchardViewToken", YMessenger(this));
	YMessenger(fSelectionHandler).SendMessage(&open);
}

} // namespace YPrivate
