// What a drop on a pose view does: poses of this process moved, copied or
// linked into a folder, repositioned, or handed to an application; entries,
// negotiated drags, text and pictures from other programs copied in or made
// into clipping files. The view picks the operation, the folder and the new
// icons' places; the file engine does the work on threads of its own.
#include "poseview/DropMessage.h"
#include "poseview/Pose.h"
#include "poseview/PoseList.h"
#include "poseview/PoseView.h"
#include "poseview/PoseViewHost.h"

#include "fileops/FSContext.h"
#include "fileops/Launcher.h"
#include "fileops/TFSContext.h"

#include "services/Attributes.h"
#include "services/Model.h"

#include "app/Looper.h"
#include "app/Message.h"
#include "interface/Alert.h"
#include "interface/InterfaceDefs.h"
#include "interface/MenuItem.h"
#include "interface/PopUpMenu.h"
#include "interface/Window.h"
#include "storage/Directory.h"
#include "storage/Entry.h"
#include "storage/File.h"
#include "storage/Mime.h"
#include "storage/MimeType.h"
#include "storage/Node.h"
#include "storage/NodeInfo.h"
#include "support/TypeConstants.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace YPrivate {

namespace {

// The drop menu's answers.
constexpr uint32 kCopyHere = 'Tcsl';
constexpr uint32 kMoveHere = 'Tmsl';
constexpr uint32 kLinkHere = 'Tlnk';
constexpr uint32 kRelativeLinkHere = 'Trln';

// Entries dropped by another program on empty space are laid out this many
// to a row.
constexpr int32 kForeignDropColumns = 4;

const char kIntoDisksText[] =
    "You must drop items on one of the disk icons in the \"Disks\" window.";
const char kCopyToTrashText[] = "Sorry, you can't copy items to the Trash.";
const char kLinkInTrashText[] = "Sorry, you can't create links in the Trash.";
const char kIntoItselfText[] = "Sorry, you can't move or copy a folder into itself.";
const char kMoveFromQueryText[] =
    "Are you sure you want to move the selected item(s) to this folder?";
const char kCopyFromQueryText[] =
    "Are you sure you want to copy the selected item(s) to this folder?";

// The "_orc/_clipping_file_" marker: recognised by its size alone.
const char kClippingMarker[4] = {0, 0, 0, 0};

// Go() with no invoker waits for the answer, and the alert disposes of itself afterwards, so
// nothing here deletes it. No caller may hold another window's lock at this point, because the
// user can leave the alert open as long as they like.
void Refuse(const char* text)
{
	(new YAlert("", text, "Cancel", nullptr, nullptr, Y_WIDTH_AS_USUAL, Y_WARNING_ALERT))->Go();
}

// Whether the user goes on moving or copying entries out of a query window.
bool ConfirmFromQuery(YWindow* window, bool copy)
{
	// Repaints what is still pending before the alert goes up, as the calling thread then waits
	// for the answer. Callers without a view pass null.
	if (window != nullptr)
		window->UpdateIfNeeded();
	// The button order matters: Cancel is button 0 and Copy or Move is button 1, and both the
	// shortcut and the test on the result rely on those indexes.
	YAlert* alert = new YAlert("", copy ? kCopyFromQueryText : kMoveFromQueryText, "Cancel",
	                           copy ? "Copy" : "Move", nullptr, Y_WIDTH_AS_USUAL, Y_WARNING_ALERT);
	alert->SetShortcut(0, Y_ESCAPE);
	// Only the second button counts as consent; any other result leaves the entries alone.
	return alert->Go() == 1;
}

bool AsksForDropMenu(uint32 buttons)
{
	// Either sign is enough: the secondary button as recorded with the drop, or Control as it is
	// held at the moment of this call.
	return (buttons & Y_SECONDARY_MOUSE_BUTTON) != 0 || (modifiers() & Y_CONTROL_KEY) != 0;
}

// Copies the entry_refs out of the poses, so that the result can still be used once the lock on
// the window owning the list is gone. The order is that of the list, which FillWithDropPoints
// follows too, so entry i and point i belong together.
std::vector<entry_ref> RefsOf(const PoseList* poses)
{
	std::vector<entry_ref> refs;
	for (int32 i = 0; i < poses->CountItems(); i++)
		refs.push_back(*poses->ItemAt(i)->TargetModel()->EntryRef());
	return refs;
}

// Whether one of the entries is a folder that holds the destination, or is
// it: moving or copying it there would never end.
bool HoldsFolder(const std::vector<entry_ref>& refs, const Model& destination)
{
	// Resolves a link to the destination, so that the comparison below is made with the real
	// folder's node.
	YEntry target(destination.EntryRef(), true);
	node_ref targetNode;
	// A destination whose node cannot be read is not reported as held here; the caller tests
	// separately that the folder opens.
	if (target.GetNodeRef(&targetNode) != Y_OK)
		return false;
	for (const entry_ref& ref : refs) {
		// A link to a folder moves as a link.
		if (!YEntry(&ref).IsDirectory())
			continue;
		YDirectory folder(&ref);
		if (folder.InitCheck() != Y_OK)
			continue;
		node_ref node;
		// Two cases: the entry is the destination itself, or the destination lies somewhere below
		// it. Dragging folder a onto a/b/c is caught by Contains, dragging a onto a by the node
		// comparison.
		if ((folder.GetNodeRef(&node) == Y_OK && node == targetNode) || folder.Contains(&target))
			return true;
	}
	return false;
}

// One operation of the drop: its entries, with the places they take.
struct Batch
{
	std::vector<entry_ref> refs;
	// Either empty, which leaves the places unset, or parallel to refs, with points[i] being the
	// place of refs[i].
	std::vector<YPoint> points;
};

// Hands one batch to the engine. The batch is used up, as its points are moved out, and an empty
// one starts nothing, so a caller may pass both halves of a split without testing them.
void StartBatch(Batch& batch, YDirectory& folder, uint32 action, bool copy)
{
	if (batch.refs.empty())
		return;
	// The operation owns the context from the call on.
	auto* context = new TFSContext(batch.refs);
	// The places must be set before the operation is started, because from then on the context is
	// no longer ours to touch.
	if (!batch.points.empty())
		context->SetPoseLocations(std::move(batch.points));
	// The copy flag is tested first and so wins over the action. An action that is neither a copy
	// nor a link ends in the move at the bottom.
	if (copy || action == kCopyHere)
		context->CopyTo(folder, true);
	else if (action == kRelativeLinkHere)
		context->CreateLinkTo(folder, true, true);
	else if (action == kLinkHere)
		context->CreateLinkTo(folder, false, true);
	else
		context->MoveTo(folder, true);
}

// Starts the drop's file work: copies, links or moves into the folder (an
// explicit move, copy or link as asked); without one, each entry moves when
// it lies on the folder's device and is copied from any other, whatever the
// window it came from shows. Points, when given, go with the entries in
// order. False when nothing was started.
bool StartDropOperation(const std::vector<entry_ref>& refs, std::vector<YPoint> points,
                        const Model& destination, uint32 action, bool copy)
{
	YDirectory folder(destination.EntryRef());
	if (refs.empty() || folder.InitCheck() != Y_OK)
		return false;
	// Making a link does not descend into the entry, so a folder may be linked into itself or into
	// one of its subfolders; only moves and copies need the HoldsFolder test.
	bool link = action == kLinkHere || action == kRelativeLinkHere;
	if (!link && HoldsFolder(refs, destination)) {
		Refuse(kIntoItselfText);
		return false;
	}
	// With an explicit choice all entries go in one batch, whatever device they are on.
	if (copy || action != 0) {
		Batch batch{refs, std::move(points)};
		StartBatch(batch, folder, action, copy);
		return true;
	}
	// No choice was made, so each entry is sorted by device. With the folder on device 3, entries
	// on devices 3, 5 and 3 give a move of the first and third and a copy of the second.
	node_ref folderNode;
	folder.GetNodeRef(&folderNode);
	Batch moves, copies;
	for (size_t i = 0; i < refs.size(); i++) {
		Batch& batch = refs[i].device == folderNode.device ? moves : copies;
		batch.refs.push_back(refs[i]);
		// Each point follows its entry into the same batch; splitting only the refs would give the
		// icons one another's places. Fewer points than entries is allowed, and an empty list
		// gives none.
		if (i < points.size())
			batch.points.push_back(points[i]);
	}
	// Both may start, each with a context of its own, so a single drop can run a move and a copy
	// side by side. The empty half is ignored by StartBatch.
	StartBatch(moves, folder, kMoveHere, false);
	StartBatch(copies, folder, kCopyHere, false);
	return true;
}

// Holds the window of a drag's source pose view locked, and the view.
class SourceLock
{
public:
	// After construction View() is either null, with nothing locked, or a view whose window stays
	// locked until this object goes out of scope. Callers have to test View() before use, and must
	// not keep the pointer beyond the scope.
	explicit SourceLock(const YMessenger& source)
	{
		// Fails when the source is gone or its window has closed since the drag began; fLooper
		// stays null then, so the destructor unlocks nothing.
		if (!source.IsValid() || !source.LockTarget())
			return;
		// LockTarget has already taken the lock, and Target only tells which looper it was taken
		// on.
		fView = dynamic_cast<YPoseView*>(source.Target(&fLooper));
		if (fView == nullptr) {
			// The target is not a pose view, so the lock is given back at once. Clearing fLooper
			// keeps the destructor from unlocking a second time.
			fLooper->Unlock();
			fLooper = nullptr;
		}
	}
	~SourceLock()
	{
		if (fLooper != nullptr)
			fLooper->Unlock();
	}
	// A copy would unlock the same looper twice.
	SourceLock(const SourceLock&) = delete;
	SourceLock& operator=(const SourceLock&) = delete;

	YPoseView* View() const { return fView; }

private:
	YLooper* fLooper = nullptr;
	YPoseView* fView = nullptr;
};

// Writes the whole data at the start of the file and cuts it there.
bool WriteWhole(YFile& file, const std::string& data)
{
	// A short write counts as a failure just like an error. The size is set last, so that a longer
	// earlier content leaves no tail behind the new data. Empty data passes and gives an empty
	// file.
	return file.WriteAt(0, data.data(), data.size()) == ssize_t(data.size()) &&
	       file.SetSize(off_t(data.size())) == Y_OK;
}

// What a clipping file of a drop is made of.
struct Clipping
{
	const char* defaultName;
	const char* type;
	// A reference into the DropMessage, as styles is a pointer into it: a Clipping must not
	// outlive the drop it was made from.
	const std::string& data;
	// Null for a picture, which has no styles; FillClipping skips both null and empty.
	const std::string* styles;
	bool tooLarge;
};

// Fills a clipping file just created: its data, then, once that is all
// there, its attributes and type. A file that cannot take its data is
// removed.
bool FillClipping(YFile& file, YDirectory& folder, const char* name, const std::string& data,
                  const std::string* styles, const char* type)
{
	// The file is closed before its entry is removed. The attributes come after this test, so a
	// file with incomplete data is never marked as a clipping.
	if (!WriteWhole(file, data)) {
		file.Unset();
		YEntry entry(&folder, name);
		entry.Remove();
		return false;
	}
	if (styles != nullptr && !styles->empty())
		file.WriteAttr(kClippingStylesAttr, Y_RAW_TYPE, 0, styles->data(), styles->size());
	file.WriteAttr(kClippingMarkerAttr, Y_RAW_TYPE, 0, kClippingMarker, sizeof(kClippingMarker));
	YNodeInfo(&file).SetType(type);
	return true;
}

// The Model a dropped-on pose stands for: a link's target when it has one.
std::unique_ptr<Model> DropTargetOf(YPose* pose)
{
	// The caller gets a Model of its own in every case, so the target does not depend on the pose
	// staying in the list while the drop is handled.
	Model* model = pose->TargetModel();
	if (!model->IsSymLink())
		return std::make_unique<Model>(*model);
	// The true asks for the link to be followed. When that fails, as with a broken link, the model
	// of the link itself is used.
	auto target = std::make_unique<Model>(model->EntryRef(), true);
	if (target->InitCheck() != Y_OK)
		return std::make_unique<Model>(*model);
	return target;
}

} // namespace

// ---- The drop ----

void YPoseView::_ClearDropTarget()
{
	// A dragged pose stays selected.
	HiliteDropTarget(false);
	// The highlight is taken off first, while fDropTarget still tells which pose has it.
	fDropTarget = nullptr;
}

// Entry point for a drop on this view. It finds the pose under the drop point and passes its
// target on; a null target stands for empty space. False means the drop was not taken.
bool YPoseView::HandleMessageDropped(YMessage* message)
{
	if (!fDropEnabled || ContainerWindow() == nullptr || Window() == nullptr)
		return false;

	if (fIsDesktopWindow && message->HasData("RGBColor", 'RGBC')) {
		// The desktop window makes it its colour. Handed over here: this is
		// the window's own thread, which could not answer a message sent to
		// it, and a dropped message posted to it would come back here.
		Window()->MessageReceived(message);
		return true;
	}

	_ClearDropTarget();

	// The message carries screen coordinates, while FindPose and the code that places icons work
	// in the view's own.
	YPoint dropPoint = ConvertFromScreen(message->DropPoint<YPoint>());
	int32 index = -1;
	YPose* pose = FindPose(dropPoint, &index);
	std::unique_ptr<Model> target;
	if (pose != nullptr)
		target = DropTargetOf(pose);
	// The target is only lent: the unique_ptr frees it after the call, so nothing further down may
	// keep the pointer.
	return HandleDropCommon(message, target.get(), pose, this, dropPoint);
}

bool YPoseView::HandleDropCommon(YMessage* message, Model* target, YPose* targetPose, YView* view,
                                 YPoint dropPoint)
{
	if (message == nullptr)
		return false;
	// Null when the drop fell on some other kind of view, or on none. Both handlers test for it
	// and then do without menus, grid and icon places.
	auto* poseView = dynamic_cast<YPoseView*>(view);
	DropMessage drop = ReadDropMessage(*message);
	// A valid source means the drag comes from a pose view of this process, whose selection can be
	// read directly. Any other drag is known only by what its message holds.
	YMessenger source = LocalDragSource(*message);
	if (source.IsValid())
		return _HandleLocalDrop(message, drop, source, target, targetPose, poseView, dropPoint);
	return _HandleForeignDrop(message, drop, target, targetPose, poseView, dropPoint);
}

// Tries the forms of a foreign drag in a fixed order: the originator's own trashing, a negotiated
// file, entries, then text or picture. The first form that fits decides. True means the drop was
// consumed, not that file work was started; cancelling the drop menu for entries, for one, also
// returns true.
bool YPoseView::_HandleForeignDrop(YMessage* message, const DropMessage& drop, Model* target,
                                   YPose* targetPose, YPoseView* view, YPoint dropPoint)
{
	// Empty space stands for the folder the view shows; without a view there is no such folder.
	if (target == nullptr) {
		if (view == nullptr)
			return false;
		target = view->TargetModel();
	}
	if (target->IsRoot())
		return false;
	PoseViewHost* host = view != nullptr ? view->ContainerWindow() : nullptr;
	// On empty space the new file's icon belongs at the drop point. Dropped on a pose, the file
	// goes into that pose's folder, where the point means nothing.
	bool setLocation = targetPose == nullptr;

	// A negotiated drag: the originator writes the file once told where.
	if (drop.offersTrash && CanTrashForeignDrag(target)) {
		// No file is touched here: the reply leaves the trashing to the originator, which knows
		// what was dragged.
		message->SendReply(kDragActionTrash);
		return true;
	}
	if ((drop.offersCopy || drop.offersMove) && CanCopyOrMoveForeignDrag(target, drop)) {
		YDirectory folder(target->EntryRef());
		if (folder.InitCheck() != Y_OK)
			return false;
		// -1 means that no menu was shown. The menu runs only when a copy is offered, and at most
		// one of the two indexes gets set, as actions go before types.
		int32 typeIndex = -1, actionIndex = -1;
		if (drop.offersCopy && AsksForDropMenu(drop.buttons) && view != nullptr) {
			YPoint screen = view->ConvertToScreen(dropPoint);
			if (!drop.actionSpecifiers.empty()) {
				actionIndex = view->RunMimeTypeDestinationMenu(nullptr, &drop.actionSpecifiers,
				                                               nullptr, screen);
				if (actionIndex < 0)
					return false;
			} else if (!drop.fileTypes.empty()) {
				typeIndex = view->RunMimeTypeDestinationMenu("Create %s clipping", &drop.fileTypes,
				                                             &drop.typeDescriptions, screen);
				if (typeIndex < 0)
					return false;
			}
		}
		YFile file;
		char name[Y_FILE_NAME_LENGTH];
		// The empty file is created before the reply goes out, so the name told to the originator
		// is already taken on disk. A menu cancelled above leaves no file behind.
		if (CreateClippingFile(view, file, name, &folder, drop, "Untitled clipping", setLocation,
		                       dropPoint) != Y_OK)
			return false;
		// Copy is preferred when both are offered.
		YMessage reply(drop.offersCopy ? kDragActionCopy : kDragActionMove);
		reply.AddString("oz:types", Y_FILE_MIME_TYPE);
		if (typeIndex >= 0) {
			// The type picked in the menu goes in ahead of the full list, so the originator finds
			// it as the first entry.
			reply.AddString("oz:filetypes", drop.fileTypes[size_t(typeIndex)].c_str());
			if (!drop.typeDescriptions[size_t(typeIndex)].empty())
				reply.AddString("oz:type_descriptions",
				                drop.typeDescriptions[size_t(typeIndex)].c_str());
		}
		for (const std::string& type : drop.fileTypes)
			reply.AddString("oz:filetypes", type.c_str());
		if (actionIndex >= 0)
			reply.AddString("oz:actionspecifier",
			                drop.actionSpecifiers[size_t(actionIndex)].c_str());
		// The folder is sent as a resolved ref, so a drop on a link to a folder names the real
		// one.
		entry_ref folderRef;
		YEntry(target->EntryRef(), true).GetRef(&folderRef);
		reply.AddRef("directory", &folderRef);
		reply.AddString("name", name);
		if (drop.originatorData != nullptr)
			reply.AddMessage("oz:originator-data", drop.originatorData.get());
		message->SendReply(&reply);
		return true;
	}

	if (!drop.refs.empty()) {
		if (!target->IsContainer())
			return false;
		// 0 means undecided. What the drag offers settles it first, copy before move before link.
		// Only a drag offering none of these falls to the default copy or to the menu, and that
		// takes a host window.
		uint32 action = 0;
		if (drop.offersCopy)
			action = kCopyHere;
		else if (drop.offersMove)
			action = kMoveHere;
		else if (drop.offersLink)
			action = kLinkHere;
		else if (host != nullptr) {
			// Without a menu, plain entries from another program are copied, so the originals stay
			// where they are.
			action = kCopyHere;
			if (AsksForDropMenu(drop.buttons)) {
				action = host->ShowDropContextMenu(dropPoint);
				if (action != kCopyHere && action != kMoveHere && action != kLinkHere &&
				    action != kRelativeLinkHere)
					return true;
			}
		}
		if (YDirectory(target->EntryRef()).InitCheck() != Y_OK)
			return false;
		if (action == 0)
			return true;
		// Laid out from the drop point, four to a row, where no pose was hit.
		std::vector<YPoint> points;
		// Points are made only for icons on empty space. With refs 0 to 5, entry 5 lands one grid
		// step right (5 % 4) and one down (5 / 4) from the drop point, then snaps to the grid.
		if (view != nullptr && targetPose == nullptr && view->ViewMode() != kListMode) {
			for (size_t n = 0; n < drop.refs.size(); n++) {
				YPoint point = dropPoint + YPoint(view->fGrid.x * float(n % kForeignDropColumns),
				                                  view->fGrid.y * float(n / kForeignDropColumns));
				points.push_back(view->PinToGrid(point, view->fGrid, view->fOffset));
			}
		}
		StartDropOperation(drop.refs, std::move(points), *target, action, false);
		return true;
	}

	if ((drop.hasText || drop.hasBitmap) && target->IsContainer()) {
		// A text first, else a picture.
		const Clipping clipping = drop.hasText
		                              ? Clipping{"Untitled clipping", kPlainTextType, drop.text,
		                                         &drop.styles, drop.textTooLarge}
		                              : Clipping{"Untitled bitmap", kBitmapClippingType,
		                                         drop.bitmap, nullptr, drop.bitmapTooLarge};
		// Too much to keep: refused before anything is made.
		if (clipping.tooLarge)
			return false;
		YDirectory folder(target->EntryRef());
		YFile file;
		char name[Y_FILE_NAME_LENGTH];
		if (folder.InitCheck() != Y_OK ||
		    CreateClippingFile(view, file, name, &folder, drop, clipping.defaultName, setLocation,
		                       dropPoint) != Y_OK)
			return false;
		// CreateClippingFile has made the file and perhaps placed its icon; the content comes
		// second. FillClipping removes the file again when its data does not fit.
		FillClipping(file, folder, name, clipping.data, clipping.styles, clipping.type);
		return true;
	}
	return false;
}

// Handles a drag from a pose view of this process. A folder target takes the selection, an
// application opens it, and whatever is left over goes to MoveSelectionTo, which moves the icons
// or brings the entries into the view's folder.
bool YPoseView::_HandleLocalDrop(const YMessage* message, const DropMessage& drop,
                                 const YMessenger& source, Model* target, YPose* targetPose,
                                 YPoseView* view, YPoint dropPoint)
{
	(void)message;
	PoseViewHost* host = view != nullptr ? view->ContainerWindow() : nullptr;
	YMessenger self = view != nullptr ? YMessenger(view) : YMessenger();
	// The drag began in this very view. An invalid messenger for a missing view is ruled out
	// first, so it cannot match by chance.
	if (view != nullptr && source == self) {
		YWindow* window = view->Window();
		window->Activate();
		window->UpdateIfNeeded();
		view->fHintLocation =
		    view->PinToGrid(view->LeftTop() + view->fOffset, view->fGrid, view->fOffset);
		// Dropped on one of the dragged poses: they move within the view.
		if (targetPose != nullptr && targetPose->IsSelected())
			target = nullptr;
	}
	bool done = false;
	if (target != nullptr && target->IsContainer()) {
		// The view goes along only when it has a container window, since MoveSelectionInto uses it
		// for the menu and the alert.
		MoveSelectionInto(target, source, host != nullptr ? view : nullptr, drop.buttons, dropPoint,
		                  false, false, false);
		done = true;
	} else if (target != nullptr) {
		// Control lifts the type check: the application is then tested without regard to types and
		// gets every entry it takes, instead of only the documents it supports.
		bool control = (modifiers() & Y_CONTROL_KEY) != 0;
		if (CanHandleDragSelection(target, message, control)) {
			LaunchAppWithSelection(target, message, !control);
			done = true;
		}
	}
	// Reached for empty space, for a drop on one of the dragged poses, and for a target that is
	// neither a folder nor willing to open the selection.
	if (!done && view != nullptr)
		view->MoveSelectionTo(dropPoint, drop.clickPoint, source);
	// The desktop keeps its poses inside its visible area.
	if (view != nullptr && view->IsDesktopView())
		view->CheckPoseVisibility();
	return true;
}

// ---- Acceptance ----

bool YPoseView::CanCopyOrMoveForeignDrag(const Model* target, const DropMessage& drop)
{
	// The originator must be able to write a file, and there must be a folder to put it in.
	return target != nullptr && target->IsContainer() && drop.offersFile;
}

bool YPoseView::CanTrashForeignDrag(const Model* target)
{
	return target != nullptr && fs::FSContext::IsTrashDir(*target->EntryRef());
}

// Tells whether the target would take the drag, without starting anything. A local drag is judged
// by the types of the source's selection, a foreign one by what its message offers, using the same
// tests as the drop itself.
bool YPoseView::CanHandleDragSelection(const Model* target, const YMessage* drag, bool ignoreTypes)
{
	if (target == nullptr || drag == nullptr)
		return false;
	if (ignoreTypes)
		return target->IsDropTarget(nullptr);

	YMessenger source = LocalDragSource(*drag);
	if (source.IsValid()) {
		// The cached type list belongs to the source view, so the lock has to last until
		// IsDropTargetForList has read it.
		SourceLock lock(source);
		YPoseView* view = lock.View();
		if (view == nullptr)
			return false;
		// Read once per drag: the list stays until the selection changes.
		if (view->fDragMimeTypes.IsEmpty()) {
			PoseList* selection = view->SelectionList();
			for (int32 i = 0; i < selection->CountItems(); i++) {
				// Links are followed, so a link counts with the type of the file it leads to. An
				// entry that cannot be opened or has no type is left out.
				YEntry entry(selection->ItemAt(i)->TargetModel()->EntryRef(), true);
				YFile file(&entry, Y_READ_ONLY);
				char type[Y_MIME_TYPE_LENGTH];
				if (file.InitCheck() != Y_OK || YNodeInfo(&file).GetType(type) != Y_OK)
					continue;
				// Each type is stored once: ten text files and a picture make a list of two.
				bool known = false;
				for (int32 j = 0; !known && j < view->fDragMimeTypes.CountItems(); j++)
					known = strcmp(view->fDragMimeTypes.ItemAt(j)->String(), type) == 0;
				if (!known)
					view->fDragMimeTypes.AddItem(new YString(type));
			}
		}
		return target->IsDropTargetForList(&view->fDragMimeTypes);
	}

	DropMessage drop = ReadDropMessage(*drag);
	if (drop.offersTrash && CanTrashForeignDrag(target))
		return true;
	if ((drop.offersCopy || drop.offersMove) && CanCopyOrMoveForeignDrag(target, drop))
		return true;
	return target->IsContainer() && (!drop.refs.empty() || drop.hasText || drop.hasBitmap);
}

// ---- Moving the selection ----

void YPoseView::MoveSelectionInto(Model* destFolder, YPoseView* source, bool forceCopy,
                                  bool createLink, bool relativeLink)
{
	YPoint where;
	uint32 buttons = 0;
	// The false reads the mouse as it is now, without looking through queued mouse messages first.
	GetMouse(&where, &buttons, false);
	MoveSelectionInto(destFolder, YMessenger(source), this, buttons, where, forceCopy, createLink,
	                  relativeLink);
}

// Brings the source's selection into destFolder. The order is: read the source under lock, ask by
// menu, refuse what cannot be, confirm a query, start. Nothing is changed on disk before the last
// step, so each return on the way leaves everything as it was.
void YPoseView::MoveSelectionInto(Model* destFolder, const YMessenger& source, YPoseView* dest,
                                  uint32 buttons, YPoint where, bool forceCopy, bool createLink,
                                  bool relativeLink)
{
	if (destFolder == nullptr)
		return;
	// What is needed of the source is read with its window locked; no menu
	// or alert is shown while another window is held.
	node_ref sourceFolder;
	bool fromQuery = false;
	std::vector<entry_ref> refs;
	{
		SourceLock lock(source);
		YPoseView* view = lock.View();
		if (view == nullptr)
			return;
		sourceFolder = *view->TargetModel()->NodeRef();
		fromQuery = view->TargetModel()->IsQuery();
		// Refs, not poses, leave the block: the selection may change as soon as the lock is
		// released.
		refs = RefsOf(view->SelectionList());
	}
	// Bringing items into the folder they are already shown from has no effect. Links are let
	// through, since a link beside its original is a new entry.
	if (!createLink && sourceFolder == *destFolder->NodeRef())
		return;

	// 0 leaves the choice between move and copy to the devices in StartDropOperation. A menu
	// answer replaces whatever is set here.
	uint32 action = createLink ? (relativeLink ? kRelativeLinkHere : kLinkHere) : 0;
	PoseViewHost* host = dest != nullptr ? dest->ContainerWindow() : nullptr;
	if (AsksForDropMenu(buttons) && host != nullptr) {
		action = host->ShowDropContextMenu(where);
		if (action == kLinkHere || action == kRelativeLinkHere)
			createLink = true;
		else if (action != kCopyHere && action != kMoveHere)
			return;
	}
	bool toTrash = fs::FSContext::IsTrashDir(*destFolder->EntryRef());
	// Option is read after the menu has closed, so it counts if held at that moment.
	bool copy = forceCopy || (modifiers() & Y_OPTION_KEY) != 0;

	if (destFolder->IsRoot()) {
		Refuse(kIntoDisksText);
		return;
	}
	// These refusals stand ahead of the query confirmation, so the user is not asked to confirm
	// something that is then turned down.
	if (toTrash && (copy || action == kCopyHere)) {
		Refuse(kCopyToTrashText);
		return;
	}
	if (toTrash && createLink) {
		Refuse(kLinkInTrashText);
		return;
	}
	// A query shows entries from many folders, and a move takes them out of places the window does
	// not show, hence the question. An Option copy goes ahead without it.
	if (fromQuery && !copy && !toTrash && !createLink &&
	    !ConfirmFromQuery(dest != nullptr ? dest->Window() : nullptr, action == kCopyHere))
		return;

	if (refs.empty())
		return;
	// The Trash has its own operation and takes no folder, so it branches off before
	// StartDropOperation and its device test.
	if (toTrash) {
		(new TFSContext(refs))->MoveToTrash(true);
		return;
	}
	StartDropOperation(refs, {}, *destFolder, action, copy);
}

// Handles a drop on the view's own space. Within one view it repositions or duplicates the
// selection; from another view it brings the entries into this view's folder, at places that keep
// their arrangement.
void YPoseView::MoveSelectionTo(YPoint dropPoint, YPoint clickPoint, const YMessenger& source)
{
	PoseViewHost* host = ContainerWindow();
	if (host == nullptr)
		return;
	bool sameView = source == YMessenger(this);
	if (!sameView && !TargetModel()->IsDropTarget(nullptr))
		return;

	// Taken from the message the window is handling now. Without one the buttons stay 0, and only
	// Control can bring up the menu.
	int32 buttons = 0;
	if (YMessage* current = Window()->CurrentMessage())
		current->FindInt32("buttons", &buttons);
	bool pinToGrid = (modifiers() & Y_COMMAND_KEY) != 0;
	uint32 action = 0;
	if (AsksForDropMenu(uint32(buttons))) {
		action = host->ShowDropContextMenu(dropPoint);
		// A copy within the view is a duplication. It gets both points, click and drop, from which
		// the offset of the copies can be found.
		if (action == kCopyHere && sameView) {
			DuplicateSelection(&clickPoint, &dropPoint);
			return;
		}
		if (action != kLinkHere && action != kRelativeLinkHere && action != kMoveHere &&
		    action != kCopyHere)
			return;
	}

	// Nothing on disk is moved here, only the icons. In list mode rows have no free place, so the
	// drop does nothing. Links fall through to the file work below.
	if (sameView && (action == 0 || action == kMoveHere)) {
		if (ViewMode() != kListMode)
			_RepositionSelection(dropPoint - clickPoint, pinToGrid);
		return;
	}

	std::vector<entry_ref> refs;
	std::vector<YPoint> points;
	bool fromQuery = false;
	{
		SourceLock lock(source);
		YPoseView* view = lock.View();
		if (view == nullptr)
			return;
		refs = RefsOf(view->SelectionList());
		// Has to run inside the lock, as it reads the locations of the source's own poses. It
		// walks the same list as RefsOf, which keeps points and refs in step.
		FillWithDropPoints(points, dropPoint, clickPoint, *view->SelectionList(),
		                   view->ViewMode() == kListMode, pinToGrid);
		fromQuery = view->TargetModel()->IsQuery();
	}
	bool copy = (modifiers() & Y_OPTION_KEY) != 0;
	bool link = action == kLinkHere || action == kRelativeLinkHere;
	if (YDirectory(TargetModel()->EntryRef()).InitCheck() != Y_OK)
		return;
	if (fromQuery && !copy && !link && !fs::FSContext::IsTrashDir(*TargetModel()->EntryRef()) &&
	    !ConfirmFromQuery(Window(), action == kCopyHere))
		return;
	StartDropOperation(refs, std::move(points), *TargetModel(), action, copy);
}

// Shifts each selected pose by the same delta. The visible-pose walk searches the vertical list by
// binary search, so the list must stay sorted by y at every step.
void YPoseView::_RepositionSelection(YPoint delta, bool pinToGrid)
{
	for (int32 i = 0; i < fSelectionList->CountItems(); i++) {
		YPose* pose = fSelectionList->ItemAt(i);
		// Taken before the move, since afterwards the old frame could no longer be computed for
		// RemoveFromExtent.
		YRect oldFrame = pose->CalcRect(this);
		// The pose leaves the list while its location still matches its place there, and goes back
		// in only after MoveTo. Changing y while it is listed would break the sorting.
		_RemoveFromVSList(pose);
		YPoint location = pose->Location() + delta;
		if (pinToGrid)
			location = PinToGrid(location, fGrid, fOffset);
		PinPointToValidRange(location);
		pose->MoveTo(location, this);
		RemoveFromExtent(oldFrame);
		fExtent = fExtent | pose->CalcRect(this);
		_AddToVSList(pose);
	}
}

// Adds one point per pose, in list order, or none when this view is a list. An empty result tells
// StartBatch to set no places.
void YPoseView::FillWithDropPoints(std::vector<YPoint>& points, YPoint dropPoint, YPoint clickPoint,
                                   const PoseList& poses, bool sourceIsList, bool pinToGrid) const
{
	if (ViewMode() == kListMode)
		return;
	for (int32 i = 0; i < poses.CountItems(); i++) {
		// Icons keep their offset from the click: clicked at (100, 100) and dropped at (300, 200),
		// a pose at (90, 80) lands at (290, 180). List rows have no useful locations, so they are
		// stacked downwards from the drop point; with an icon height of 40 the steps are 0, 43 and
		// 86.
		YPoint point = sourceIsList ? dropPoint + YPoint(0, (fIconPoseHeight + 3) * float(i))
		                            : dropPoint + (poses.ItemAt(i)->Location() - clickPoint);
		if (pinToGrid)
			point = PinToGrid(point, fGrid, fOffset);
		PinPointToValidRange(point);
		points.push_back(point);
	}
}

// ---- Applications ----

void YPoseView::LaunchAppWithSelection(Model* app, const YMessage* drag, bool onlySupported)
{
	if (app == nullptr || drag == nullptr)
		return;
	YMessage open(Y_REFS_RECEIVED);
	YMessenger source = LocalDragSource(*drag);
	// Lets the application reach the pose view the documents came from; a foreign drag has none to
	// pass on.
	if (source.IsValid())
		open.AddMessenger("OrchardViewToken", source);
	DropMessage drop = ReadDropMessage(*drag);
	int32 added = 0;
	for (const entry_ref& ref : drop.refs) {
		Model document(&ref);
		if (document.InitCheck() != Y_OK)
			continue;
		// A null document asks whether the application takes drops at all, regardless of type.
		if (app->IsDropTarget(onlySupported ? &document : nullptr, true)) {
			open.AddRef("refs", &ref);
			added++;
		}
	}
	if (added > 0)
		OrchardLaunch(app->EntryRef(), &open, true, true);
}

// ---- Clipping files ----

status_t YPoseView::CreateClippingFile(YPoseView* view, YFile& file, char* name,
                                       YDirectory* directory, const DropMessage& drop,
                                       const char* defaultName, bool setLocation, YPoint point)
{
	// The name buffer must hold Y_FILE_NAME_LENGTH bytes. On success it contains the name actually
	// used, and the file is open and empty for the caller to fill.
	if (directory == nullptr || directory->InitCheck() != Y_OK)
		return Y_BAD_VALUE;
	// A longer name is cut to fit the buffer and still ends in a zero byte. The drag's own clip
	// name goes before the default.
	snprintf(name, Y_FILE_NAME_LENGTH, "%s",
	         drop.clipName.empty() ? defaultName : drop.clipName.c_str());
	fs::FSContext::MakeUniqueName(*directory, name, nullptr);
	// The true makes creation fail if the name exists, so a file that turned up after the unique
	// name was chosen is not overwritten.
	status_t status = directory->CreateFile(name, &file, true);
	if (status != Y_OK)
		return status;
	if (setLocation && view != nullptr)
		view->TrySettingPoseLocation(&file, point);
	return Y_OK;
}

void YPoseView::TrySettingPoseLocation(YNode* node, YPoint point)
{
	// A list keeps no icon places, so nothing is written to the node.
	if (node == nullptr || ViewMode() == kListMode)
		return;
	if (modifiers() & Y_COMMAND_KEY)
		point = PinToGrid(point, fGrid, fOffset);
	PinPointToValidRange(point);
	// The place is stored together with the node number of this view's folder. The foreign form of
	// the attribute is dropped only once the new one is written, so a failed write does not lose
	// it.
	if (TFSContext::SetPoseLocation(int64(TargetModel()->NodeRef()->node), *node, point) == Y_OK)
		node->RemoveAttr(kAttrPoseInfoForeign);
}

// ---- The choice of a type ----

int32 YPoseView::RunMimeTypeDestinationMenu(const char* format,
                                            const std::vector<std::string>* types,
                                            const std::vector<std::string>* descriptions,
                                            YPoint screenPoint)
{
	// The types set the number of items when given, otherwise the descriptions do; the index
	// returned refers to that list.
	const std::vector<std::string>* counted = types != nullptr ? types : descriptions;
	if (counted == nullptr || counted->empty())
		return -1;
	YPopUpMenu menu("create clipping", false, false);
	menu.SetFont(oz_plain_font);
	for (size_t i = 0; i < counted->size(); i++) {
		std::string shortDesc;
		if (types != nullptr) {
			YMimeType type((*types)[i].c_str());
			char text[Y_MIME_TYPE_LENGTH];
			if (type.GetShortDescription(text) == Y_OK)
				shortDesc = text;
		}
		std::string label;
		// The descriptions may be shorter than the types; a missing one counts as empty, and the
		// type's short description stands alone.
		std::string described =
		    descriptions != nullptr && i < descriptions->size() ? (*descriptions)[i] : "";
		if (!described.empty())
			label = shortDesc.empty() ? described : described + " (" + shortDesc + ")";
		else
			label = shortDesc;
		if (format != nullptr) {
			std::string text(format);
			size_t at = text.find("%s");
			if (text.size() >= 1023)
				label = "label too long";
			else if (at != std::string::npos) {
				// The result is kept to 1023 characters. "Create %s clipping" has 18, of which 16
				// remain beside the placeholder, so a label may take up to 1007.
				size_t room = 1023 - (text.size() - 2);
				if (label.size() > room)
					label.resize(room);
				label = text.replace(at, 2, label);
			}
		}
		menu.AddItem(new YMenuItem(label.c_str(), nullptr));
	}
	menu.AddSeparatorItem();
	menu.AddItem(new YMenuItem("Cancel", nullptr));
	// The false makes Go wait, so the chosen item comes back directly and can be looked up while
	// the menu still exists.
	YMenuItem* chosen = menu.Go(screenPoint, false, true);
	int32 index = chosen != nullptr ? menu.IndexOf(chosen) : -1;
	// The items come first in the menu, so their index is also the index in the list. With three
	// types the separator is 3 and Cancel is 4; both fall outside the range and give -1, as does
	// closing the menu without a choice.
	return index >= 0 && index < int32(counted->size()) ? index : -1;
}

} // namespace YPrivate
