// How a pose view follows the file system while it is open: entries that
// appear, go, are renamed or moved, change their stat data or attributes;
// volumes mounted and unmounted; link targets that come and go; MIME types
// whose icons or preferred applications change.
//
// Every field of a notice comes from the disk or from another process and is
// checked before use: a notice for a node the view does not show, with an odd
// name, or for a folder the view no longer shows, changes nothing.
//
// Notices are queued as they come and applied in batches, at most one batch
// per kNoticeInterval, so that a build writing thousands of files makes the
// window draw once per batch, not once per entry. A notice for a pose that
// does not exist yet is parked in the pending cache for ten seconds.
#include "poseview/PoseView.h"

#include "poseview/Pose.h"
#include "poseview/PoseViewHost.h"

#include "fileops/FSContext.h"

#include "services/EachListItem.h"
#include "services/FunctionObject.h"
#include "services/IconCache.h"
#include "services/Model.h"
#include "services/OrchardSettings.h"
#include "services/TaskLoop.h"

#include "app/AppDefs.h"
#include "app/Message.h"
#include "app/Messenger.h"
#include "interface/Window.h"
#include "kernel/OS.h"
#include "storage/Directory.h"
#include "storage/Entry.h"
#include "storage/FindDirectory.h"
#include "storage/Mime.h"
#include "storage/Node.h"
#include "storage/NodeMonitor.h"
#include "storage/Path.h"
#include "storage/Volume.h"
#include "storage/VolumeRoster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <strings.h>
#include <unordered_set>

namespace YPrivate {

namespace {

// The least time between two batches of notices: short beside the tenth of
// a second in which a change should show, long beside the drawing of a
// window.
constexpr bigtime_t kNoticeInterval = 40000;
// MIME notices of one type are gathered this long after the last one, and
// for at most the longer time.
constexpr bigtime_t kMimeChangeDelay = 200000;
constexpr bigtime_t kMimeChangeMaxAccumulating = 5000000;
// A batch this large, in a view of this many poses, looks its poses up by
// node through an index made for it.
constexpr size_t kIndexedBatch = 32;
constexpr int32 kIndexedPoses = 256;
// Links are tried again this long after a volume was mounted.
constexpr bigtime_t kBrokenLinkRetryDelay = 500000;
// A node that is busy is tried again this often, this many times; the notice
// goes back to the view in between, so that the window never waits.
constexpr bigtime_t kBusyRetryDelay = 10000;
constexpr int32 kBusyRetries = 100;
// The tries a notice for a busy node has had.
constexpr char kBusyTriesField[] = "orchard:busy tries";

// The loop of the process on which a view's delayed work runs when its
// window has no delayed task loop, and which times the batches of notices.
TaskLoop& ProcessTaskLoop()
{
	static StandAloneTaskLoop loop(false, 100000);
	return loop;
}

TaskLoop& DelayedTaskLoopOf(const YPoseView* view)
{
	if (PoseViewHost* host = view->ContainerWindow()) {
		if (TaskLoop* loop = host->DelayedTaskLoop())
			return *loop;
	}
	return ProcessTaskLoop();
}

// Runs a member function of a view with its window locked, when the view
// still exists.
class ViewTask : public FunctionObject
{
public:
	ViewTask(YPoseView* view, void (YPoseView::*function)()) : fView(view), fFunction(function) {}

	void operator()() override
	{
		if (!fView.LockTarget())
			return;
		YLooper* looper = nullptr;
		if (auto* view = dynamic_cast<YPoseView*>(fView.Target(&looper)))
			(view->*fFunction)();
		looper->Unlock();
	}

private:
	YMessenger fView;
	void (YPoseView::*fFunction)();
};

// Sends a message to a view, later.
class SendToView : public FunctionObject
{
public:
	SendToView(YPoseView* view, const YMessage& message) : fView(view), fMessage(message) {}

	void operator()() override { fView.SendMessage(&fMessage, static_cast<YHandler*>(nullptr)); }

private:
	YMessenger fView;
	YMessage fMessage;
};

// One redraw of the icons of a MIME type, which absorbs the like requests
// of the same view made while it waits.
class MetaMimeChangedAccumulator : public AccumulatingFunctionObject
{
public:
	MetaMimeChangedAccumulator(YPoseView* view, const char* type, const char* signature)
	    : fView(view), fType(type != nullptr ? type : ""),
	      fSignature(signature != nullptr ? signature : "")
	{
	}

	bool CanAccumulate(const AccumulatingFunctionObject* other) const override
	{
		auto* like = dynamic_cast<const MetaMimeChangedAccumulator*>(other);
		return like != nullptr && like->fView == fView && like->fType == fType &&
		       like->fSignature == fSignature;
	}

	void Accumulate(AccumulatingFunctionObject*) override {}

	void operator()() override
	{
		if (!fView.LockTarget())
			return;
		YLooper* looper = nullptr;
		if (auto* view = dynamic_cast<YPoseView*>(fView.Target(&looper)))
			view->MetaMimeChanged(fType.c_str(), fSignature.c_str());
		looper->Unlock();
	}

private:
	YMessenger fView;
	std::string fType;
	std::string fSignature;
};

// The node a notice names by the int32 "device" and the int64 field.
bool FindNode(const YMessage* message, const char* field, node_ref* node)
{
	int32 device;
	int64 inode;
	if (message->FindInt32("device", &device) != Y_OK || message->FindInt64(field, &inode) != Y_OK)
		return false;
	*node = node_ref(device, inode);
	return true;
}

// Whether a notice's name can be an entry's: not empty, no path, at most
// 255 bytes. Any other bytes are a file name's own.
bool IsEntryName(const char* name)
{
	if (name == nullptr || name[0] == '\0' || strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
		return false;
	size_t length = strnlen(name, Y_FILE_NAME_LENGTH);
	return length < Y_FILE_NAME_LENGTH && memchr(name, '/', length) == nullptr;
}

// Whether the entry holds the node now. A notice that says a node was
// renamed, moved or removed is taken only when the disk agrees, so that no
// program can rename or remove a pose by telling so.
bool Holds(const entry_ref* entry, const node_ref& node)
{
	node_ref now;
	return YEntry(entry).GetNodeRef(&now) == Y_OK && now == node;
}

bool Holds(const node_ref& dir, const char* name, const node_ref& node)
{
	entry_ref entry(dir.device, dir.node, name);
	return Holds(&entry, node);
}

PoseInfo NoStoredPosition()
{
	// FIXME: the stored icon position is read (ReadPoseInfo) with the saving
	// and restoring of views.
	PoseInfo info{};
	info.fInitedDirectory = -1;
	return info;
}

} // namespace

// ---- Notices as they come ----

void YPoseView::_QueueNotice(const YMessage* message)
{
	node_ref shown = fModel != nullptr ? *fModel->NodeRef() : node_ref();
	fQueuedNotices.emplace_back(shown, std::make_unique<YMessage>(*message));
	if (fNoticeBatchDue)
		return;
	fNoticeBatchDue = true;
	bigtime_t wait = fLastNoticeBatch + kNoticeInterval - system_time();
	if (wait > 0) {
		ProcessTaskLoop().RunLater(new SendToView(this, YMessage(kApplyNotices)), wait);
		return;
	}
	// Behind what is queued already, so that a burst waiting in the queue is
	// one batch. A full queue takes nothing: the batch is applied at once.
	YLooper* looper = Looper();
	if (looper == nullptr || looper->PostMessage(kApplyNotices, this) != Y_OK)
		_ApplyNotices();
}

void YPoseView::_ApplyNotices()
{
	fNoticeBatchDue = false;
	fLastNoticeBatch = system_time();
	std::vector<std::pair<node_ref, std::unique_ptr<YMessage>>> batch;
	batch.swap(fQueuedNotices);
	node_ref shown = fModel != nullptr ? *fModel->NodeRef() : node_ref();

	fApplyingNotices = true;
	if (batch.size() >= kIndexedBatch && fPoseList->CountItems() >= kIndexedPoses) {
		fBatchIndex.reserve(size_t(fPoseList->CountItems()) * 2);
		for (int32 i = 0; i < fPoseList->CountItems(); i++)
			_IndexPose(fPoseList->ItemAt(i));
		fBatchIndexed = true;
	}
	for (auto& [folder, notice] : batch) {
		// A notice that came while the view showed another folder is not
		// about this one: its reading lists what is there now.
		if (folder != shown)
			continue;
		if (!FSNotification(notice.get()))
			fPendingNodeMonitorCache.Add(notice.get());
		if (fFolderLost)
			break;
	}
	fApplyingNotices = false;
	fBatchIndexed = false;
	fBatchIndex.clear();

	std::vector<node_ref> resort;
	resort.swap(fResortAfterBatch);
	if (resort.empty() || ViewMode() != kListMode)
		return;
	// One walk finds the changed poses that now sort out of their place;
	// only those move.
	std::unordered_set<node_ref, NodeRefHash> changed(resort.begin(), resort.end());
	std::vector<YPose*> misplaced;
	int32 count = fPoseList->CountItems();
	for (int32 i = 0; i < count; i++) {
		YPose* pose = fPoseList->ItemAt(i);
		if (changed.count(*pose->TargetModel()->NodeRef()) == 0)
			continue;
		if ((i > 0 && Compare(fPoseList->ItemAt(i - 1), pose) > 0) ||
		    (i + 1 < count && Compare(pose, fPoseList->ItemAt(i + 1)) > 0))
			misplaced.push_back(pose);
	}
	for (YPose* pose : misplaced) {
		int32 index = fPoseList->IndexOf(pose);
		if (index >= 0)
			CheckPoseSortOrder(pose, index);
	}
}

void YPoseView::_CheckSortOrderSoon(YPose* pose, int32 index)
{
	if (ViewMode() != kListMode)
		return;
	// Re-sorting draws what is pending first: within a batch it waits for
	// the end, and each pose is sorted once.
	if (fApplyingNotices)
		fResortAfterBatch.push_back(*pose->TargetModel()->NodeRef());
	else
		CheckPoseSortOrder(pose, index);
}

YPose* YPoseView::_FindPoseOfNode(const node_ref* node, int32* index, bool deep) const
{
	if (!fBatchIndexed)
		return deep ? fPoseList->DeepFindPose(node, index) : fPoseList->FindPose(node, index);
	auto found = fBatchIndex.find(*node);
	if (found == fBatchIndex.end())
		return nullptr;
	YPose* pose = found->second;
	if (!deep && *pose->TargetModel()->NodeRef() != *node)
		return nullptr;
	if (index != nullptr)
		*index = fPoseList->IndexOf(pose);
	return pose;
}

void YPoseView::_IndexPose(YPose* pose)
{
	Model* model = pose->TargetModel();
	// A pose of its own comes before a link to it.
	fBatchIndex[*model->NodeRef()] = pose;
	if (model->IsSymLink() && model->LinkTo() != nullptr)
		fBatchIndex.emplace(*model->LinkTo()->NodeRef(), pose);
}

void YPoseView::_UnindexPose(YPose* pose)
{
	Model* model = pose->TargetModel();
	for (const Model* of :
	     {static_cast<const Model*>(model), static_cast<const Model*>(model->LinkTo())}) {
		if (of == nullptr)
			continue;
		auto found = fBatchIndex.find(*of->NodeRef());
		if (found != fBatchIndex.end() && found->second == pose)
			fBatchIndex.erase(found);
	}
}

bool YPoseView::_IsTrashWindow() const
{
	PoseViewHost* host = ContainerWindow();
	return host != nullptr && host->IsTrash();
}

bool YPoseView::_IsViewFolder(const node_ref* node) const
{
	if (fModel == nullptr)
		return false;
	if (*node == *fModel->NodeRef())
		return true;
	// The Trash window shows the Trash folder of every volume.
	return _IsTrashWindow() &&
	       fs::FSContext::IsSpecialDir(*node, Y_TRASH_DIRECTORY, fs::FSContext::sTrashDirList);
}

void YPoseView::_QuitForLostFolder()
{
	fSavePoseLocations = false;
	YLooper* looper = Looper();
	if (looper == nullptr || fFolderLost)
		return;
	fFolderLost = true;
	if (looper->Thread() == find_thread(nullptr))
		looper->Quit();
	else
		looper->PostMessage(Y_QUIT_REQUESTED);
}

// ---- One notice ----

bool YPoseView::FSNotification(const YMessage* message)
{
	int32 opcode;
	if (message->FindInt32("opcode", &opcode) != Y_OK)
		return true;
	switch (opcode) {
	case Y_ENTRY_CREATED: {
		node_ref dir, node;
		const char* name = nullptr;
		if (!FindNode(message, "directory", &dir) || !FindNode(message, "node", &node) ||
		    message->FindString("name", &name) != Y_OK)
			return true;
		OrchardSettings settings;
		bool taken = _IsViewFolder(&dir) ||
		             (fModel != nullptr && (fModel->IsQuery() || fModel->IsRoot())) ||
		             (IsDesktopView() &&
		              (settings.IntegrateNonBootOpalDesktops() || settings.ShowDisksIcon()));
		if (taken) {
			// What came for the node before its pose did applies now.
			if (YPose* pose = EntryCreated(&dir, &node, name))
				fPendingNodeMonitorCache.PoseCreatedOrMoved(this, pose);
		}
		return true;
	}
	case Y_ENTRY_REMOVED: {
		node_ref node;
		if (!FindNode(message, "node", &node))
			return true;
		if (message->what == Y_NODE_MONITOR && fModel != nullptr && node == *fModel->NodeRef()) {
			if (!fModel->IsRoot() && !Holds(fModel->EntryRef(), node))
				_QuitForLostFolder();
			return true;
		}
		int32 index = 0;
		YPose* pose = _FindPoseOfNode(&node, &index, false);
		if (pose == nullptr) {
			// Every link that pointed at the node is broken now.
			bool wasTarget = false;
			while (YPose* link = fPoseList->DeepFindPose(&node, &index)) {
				Model* target = link->TargetModel()->LinkTo();
				if (target == nullptr || Holds(target->EntryRef(), node))
					return true;
				DeleteSymLinkPoseTarget(&node, link, index);
				wasTarget = true;
			}
			if (wasTarget)
				return true;
		} else if (message->what == Y_NODE_MONITOR &&
		           Holds(pose->TargetModel()->EntryRef(), node)) {
			return true;
		}
		return DeletePose(&node, pose, index);
	}
	case Y_ENTRY_MOVED:
		return EntryMoved(message);
	case Y_STAT_CHANGED:
	case Y_ATTR_CHANGED:
		return AttributeChanged(message);
	case Y_DEVICE_MOUNTED: {
		int32 device;
		if (message->FindInt32("new device", &device) != Y_OK)
			return true;
		bool disks = fModel != nullptr && fModel->IsRoot();
		if (!disks && _IsTrashWindow()) {
			YDirectory trash;
			YEntry entry;
			entry_ref ref;
			if (fs::FSContext::GetSpecialDir(trash, device, Y_TRASH_DIRECTORY,
			                                 fs::FSContext::sTrashDirList) == Y_OK &&
			    trash.GetEntry(&entry) == Y_OK && entry.GetRef(&ref) == Y_OK) {
				Model folder(&ref);
				if (folder.InitCheck() == Y_OK) {
					// Poses come that the index does not know.
					fBatchIndexed = false;
					fBatchIndex.clear();
					AddPoses(&folder);
				}
			}
		}
		if (disks) {
			YVolume volume(device);
			if (volume.InitCheck() == Y_OK)
				CreateVolumePose(&volume, false);
		}
		DelayedTaskLoopOf(this).RunLater(new ViewTask(this, &YPoseView::TryUpdatingBrokenLinks),
		                                 kBrokenLinkRetryDelay);
		return true;
	}
	case Y_DEVICE_UNMOUNTED: {
		int32 device;
		if (message->FindInt32("device", &device) != Y_OK || fModel == nullptr)
			return true;
		// Only a volume that is gone.
		if (YVolume(device).InitCheck() == Y_OK)
			return true;
		if (device == fModel->NodeRef()->device) {
			_QuitForLostFolder();
			return true;
		}
		EachPoseAndModel(fPoseList.get(), &YPoseView::PoseHandleDeviceUnmounted, this,
		                 device_t(device));
		return true;
	}
	default:
		return true;
	}
}

YPose* YPoseView::EntryCreated(const node_ref* dir, const node_ref* node, const char* name,
                               int32* index)
{
	// "/" names one entry, the file system's root, in the root of all
	// volumes.
	node_ref root;
	bool slash = name != nullptr && strcmp(name, "/") == 0 && dir->node == Y_VOLUMES_ROOT_NODE &&
	             YEntry("/").GetNodeRef(&root) == Y_OK && root == *node;
	if (!slash && !IsEntryName(name))
		return nullptr;
	if (_FindPoseOfNode(node, nullptr, false) != nullptr || FindZombie(node) != nullptr)
		return nullptr;

	YMessenger self(this);
	WatchNewNode(node, WatchNewNodeMask(), self);
	auto* model = new Model(dir, node, name, true);
	if (model->InitCheck() != Y_OK) {
		// Kept, and made a pose when a later notice finds it readable.
		fZombieList.AddItem(model);
		return nullptr;
	}
	if (*model->NodeRef() != *node) {
		// The name holds another node by now (the entry was replaced); the
		// notices of that one follow.
		WatchNewNode(node, Y_STOP_WATCHING, self);
		delete model;
		return nullptr;
	}
	PoseInfo info = NoStoredPosition();
	if (ShouldShowPose(model, &info) && (!model->IsSymLink() || CreateSymlinkPoseTarget(model))) {
		YPose* pose = nullptr;
		CreatePoses(&model, &info, 1, &pose, true, index, nullptr, true);
		if (pose != nullptr && fBatchIndexed)
			_IndexPose(pose);
		return pose;
	}
	WatchNewNode(node, Y_STOP_WATCHING, self);
	delete model;
	return nullptr;
}

bool YPoseView::EntryMoved(const YMessage* message)
{
	node_ref node, to, from;
	const char* name = nullptr;
	if (!FindNode(message, "node", &node) || !FindNode(message, "to directory", &to) ||
	    !FindNode(message, "from directory", &from) || message->FindString("name", &name) != Y_OK)
		return true;
	if (!IsEntryName(name))
		return true;

	// A volume's mount point renamed: the notice is about the volume's root.
	node_ref slash;
	if (YEntry("/").GetNodeRef(&slash) == Y_OK && to == slash) {
		node_ref mounted;
		if (YEntry((std::string("/") + name).c_str()).GetNodeRef(&mounted) == Y_OK)
			node = mounted;
	}

	// Only a move the disk shows; a move out is seen in the pose's entry.
	bool query = fModel != nullptr && fModel->IsQuery();
	bool movedOut = !query && from != to && _IsViewFolder(&from);
	if (!movedOut && !Holds(to, name, node))
		return true;
	if (fModel != nullptr && node == *fModel->NodeRef()) {
		fModel->UpdateEntryRef(&to, name);
		if (PoseViewHost* host = ContainerWindow())
			host->UpdateTitle();
		// The view never shows its own folder as a pose.
		if (!query)
			return true;
	}

	if (from == to || query) {
		int32 index = 0;
		YPose* pose = _FindPoseOfNode(&node, &index, false);
		if (pose == nullptr) {
			Model* zombie = FindZombie(&node);
			if (zombie == nullptr)
				return false;
			zombie->UpdateEntryRef(&to, name);
			pose = ConvertZombieToPose(zombie, 0);
		} else {
			Model* model = pose->TargetModel();
			model->UpdateEntryRef(&to, name);
			if (query) {
				PoseInfo info = NoStoredPosition();
				if (!ShouldShowPose(model, &info))
					return DeletePose(&node, pose, index);
			}
			if (model->OpenNode() == Y_OK) {
				pose->UpdateAllWidgets(index, YPoint(0, index * fListElemHeight), this);
				model->CloseNode();
				_CheckSortOrderSoon(pose, index);
			}
		}
		if (pose != nullptr)
			fPendingNodeMonitorCache.PoseCreatedOrMoved(this, pose);
		return true;
	}

	if (movedOut) {
		int32 index = 0;
		YPose* pose = _FindPoseOfNode(&node, &index, false);
		if (pose != nullptr && Holds(pose->TargetModel()->EntryRef(), node))
			return true;
		return DeletePose(&node, pose, index);
	}
	if (_IsViewFolder(&to)) {
		if (YPose* pose = EntryCreated(&to, &node, name))
			fPendingNodeMonitorCache.PoseCreatedOrMoved(this, pose);
		return true;
	}
	if (IsDesktopView() && OrchardSettings().IntegrateNonBootOpalDesktops()) {
		if (fs::FSContext::IsSpecialDir(from, Y_DESKTOP_DIRECTORY, fs::FSContext::sDesktopDirList))
			return DeletePose(&node, nullptr, 0);
		if (fs::FSContext::IsSpecialDir(to, Y_DESKTOP_DIRECTORY, fs::FSContext::sDesktopDirList))
			EntryCreated(&to, &node, name);
	}
	return true;
}

bool YPoseView::AttributeChanged(const YMessage* message)
{
	node_ref node;
	if (!FindNode(message, "node", &node))
		return true;
	const char* attr = nullptr;
	if (message->FindString("attr", &attr) != Y_OK || attr[0] == '\0')
		attr = nullptr;
	int32 opcode = Y_STAT_CHANGED;
	message->FindInt32("opcode", &opcode);

	// Icon modes draw a pose at its location: its place in the list is
	// wanted in list mode only.
	int32 index = 0;
	YPose* pose = _FindPoseOfNode(&node, ViewMode() == kListMode ? &index : nullptr, true);
	if (pose == nullptr) {
		if (Model* zombie = FindZombie(&node)) {
			ConvertZombieToPose(zombie, 0);
			return true;
		}
		return false;
	}
	Model* model = pose->TargetModel();
	if (*model->NodeRef() != node && model->LinkTo() != nullptr)
		model = model->LinkTo();

	// The node is open for the updates only.
	uint32 type = 0;
	{
		ModelNodeLazyOpener opener(model, false, true);
		status_t status = opener.OpenNode();
		if (status == Y_BUSY) {
			// Tried again later through the queue, so that the window goes on.
			int32 tries = 0;
			message->FindInt32(kBusyTriesField, &tries);
			if (tries >= kBusyRetries)
				return false;
			YMessage again(*message);
			again.RemoveName(kBusyTriesField);
			again.AddInt32(kBusyTriesField, tries + 1);
			ProcessTaskLoop().RunLater(new SendToView(this, again), kBusyRetryDelay);
			return true;
		}
		if (status != Y_OK)
			return false;

		YPoint loc(0, index * fListElemHeight);
		if (attr != nullptr) {
			attr_info info;
			if (model->Node() != nullptr && model->Node()->GetAttrInfo(attr, &info) == Y_OK)
				type = info.type;
			pose->UpdateWidgetAndModel(model, attr, type, index, loc, this);
		} else if (opcode == Y_ATTR_CHANGED) {
			// Another program's write (or a touch): which attribute changed is
			// not told, so the type it has, the icon it may have and every
			// attribute column are read again.
			YNode* node = model->Node();
			attr_info info;
			bool typeChanged = false;
			if (node != nullptr && node->GetAttrInfo(Y_TYPE_ATTRIBUTE, &info) == Y_OK) {
				std::string oldType = model->MimeType();
				model->AttrChanged(Y_TYPE_ATTRIBUTE);
				typeChanged = oldType != model->MimeType();
				fMimeTypeListIsDirty |= typeChanged;
			}
			if (typeChanged || model->IconFrom() == kIconFromNode ||
			    (node != nullptr && (node->GetAttrInfo(Y_LARGE_ICON_ATTRIBUTE, &info) == Y_OK ||
			                         node->GetAttrInfo(Y_MINI_ICON_ATTRIBUTE, &info) == Y_OK)))
				pose->UpdateIcon(loc, this);
			for (int32 i = 0; i < CountColumns(); i++) {
				YColumn* column = ColumnAt(i);
				if (!column->StatField())
					pose->UpdateWidgetAndModel(model, column->AttrName(), column->AttrType(), index,
					                           loc, this);
			}
		} else {
			pose->UpdateWidgetAndModel(model, nullptr, 0, index, loc, this);
		}
	}

	if (attr != nullptr) {
		// Rebuilt when next asked for, once however many types changed.
		if (strcmp(attr, Y_TYPE_ATTRIBUTE) == 0)
			fMimeTypeListIsDirty = true;
		uint32 hash = AttrHashString(attr, type);
		if (hash != fViewState->PrimarySort() && hash != fViewState->SecondarySort())
			return true;
	}
	_CheckSortOrderSoon(pose, index);
	return true;
}

// ---- Poses that go ----

bool YPoseView::DeletePose(const node_ref* nodeToDelete, YPose* pose, int32 index)
{
	// A copy: the node may lie in the Model deleted below.
	const node_ref node = *nodeToDelete;
	YMessenger self(this);
	WatchNewNode(&node, Y_STOP_WATCHING, self);

	if (pose == nullptr || fPoseList->ItemAt(index) != pose) {
		if (pose == nullptr)
			pose = _FindPoseOfNode(&node, &index, false);
		else
			index = fPoseList->IndexOf(pose);
	}
	if (pose == nullptr || index < 0) {
		int32 zombieIndex;
		if (Model* zombie = FindZombie(&node, &zombieIndex)) {
			fZombieList.RemoveItemAt(zombieIndex);
			delete zombie;
			return true;
		}
		return false;
	}

	Model* model = pose->TargetModel();
	if (model->IsSymLink() && model->LinkTo() != nullptr)
		WatchNewNode(model->LinkTo()->NodeRef(), Y_STOP_WATCHING, self);
	if (fBatchIndexed)
		_UnindexPose(pose);

	if (pose == fDropTarget)
		fDropTarget = nullptr;
	if (pose == fActivePose)
		CommitActivePose(true);

	// The copies of the list's rows carry the pending invalid areas with
	// them, so nothing is drawn first; above all not within a batch, which
	// draws once.
	bool wasSelected = fSelectionList->RemoveItem(pose, false);
	if (pose == fSelectionPivotPose)
		fSelectionPivotPose = nullptr;
	if (pose == fRealPivotPose)
		fRealPivotPose = nullptr;
	if (pose == fLastClickedPose)
		fLastClickedPose = nullptr;
	if (wasSelected && fSelectionChangedHook) {
		if (PoseViewHost* host = ContainerWindow())
			host->SelectionChanged();
	}

	if (ViewMode() == kListMode) {
		YRect row = CalcPoseRect(pose, index);
		row.left = Bounds().left;
		row.right = Bounds().right;
		fPoseList->RemoveItemAt(index);
		if (pose->HasLocation())
			_RemoveFromVSList(pose);
		// The rows below move up by copying their pixels; the row freed at
		// the end is drawn again.
		CloseGapInList(&row);
		Invalidate(row);
	} else {
		YRect frame = pose->CalcRect(this);
		fPoseList->RemoveItemAt(index);
		if (pose->HasLocation())
			_RemoveFromVSList(pose);
		RemoveFromExtent(frame);
		Invalidate(frame);
	}
	fMimeTypeListIsDirty = true;
	// The count view shows the new count at the next pulse, once for a
	// whole burst.
	UpdateScrollRange();
	ResetPosePlacementHint();

	if (ViewMode() == kListMode) {
		YRect bounds = Bounds();
		int32 lastRow = int32(std::floor(bounds.bottom / fListElemHeight));
		if (fPoseList->ItemAt(lastRow) == nullptr && bounds.top > 0)
			ScrollBy(0, -std::min(fListElemHeight, bounds.top));
	}
	delete pose;
	return true;
}

void YPoseView::DeleteSymLinkPoseTarget(const node_ref* targetNode, YPose* pose, int32 index)
{
	const node_ref node = *targetNode;
	WatchNewNode(&node, Y_STOP_WATCHING, YMessenger(this));
	if (fBatchIndexed) {
		auto found = fBatchIndex.find(node);
		if (found != fBatchIndex.end() && found->second == pose)
			fBatchIndex.erase(found);
	}
	pose->TargetModel()->SetLinkTo(nullptr);
	pose->UpdateBrokenSymLink(YPoint(0, index * fListElemHeight), this);
}

void YPoseView::PoseHandleDeviceUnmounted(YPose* pose, Model* model, int32 index, YPoseView* view,
                                          device_t device)
{
	if (model->NodeRef()->device == device) {
		view->DeletePose(model->NodeRef(), pose, index);
		return;
	}
	Model* target = model->LinkTo();
	if (model->IsSymLink() && target != nullptr && target->NodeRef()->device == device)
		view->DeleteSymLinkPoseTarget(target->NodeRef(), pose, index);
}

void YPoseView::RemoveNonBootDesktopModels(YPose* pose, Model* model, int32 index, YPoseView* view,
                                           int32)
{
	// The entries of another volume's desktop folder.
	const entry_ref* ref = model->EntryRef();
	YVolume boot;
	if (YVolumeRoster().GetBootVolume(&boot) != Y_OK || ref->device == boot.Device())
		return;
	if (fs::FSContext::IsSpecialDir(node_ref(ref->device, ref->directory), Y_DESKTOP_DIRECTORY,
	                                fs::FSContext::sDesktopDirList))
		view->DeletePose(model->NodeRef(), pose, index);
}

// ---- Entries that could not be read, links and volumes ----

YPose* YPoseView::ConvertZombieToPose(Model* zombie, int32)
{
	if (zombie->UpdateStatAndOpenNode() != Y_OK)
		return nullptr;
	fZombieList.RemoveItem(zombie, false);
	PoseInfo info = NoStoredPosition();
	if (ShouldShowPose(zombie, &info) &&
	    (!zombie->IsSymLink() || CreateSymlinkPoseTarget(zombie))) {
		YPose* pose = nullptr;
		CreatePoses(&zombie, &info, 1, &pose, true, nullptr, nullptr, true);
		if (pose != nullptr && fBatchIndexed)
			_IndexPose(pose);
		return pose;
	}
	// A hidden entry keeps no watch.
	WatchNewNode(zombie->NodeRef(), Y_STOP_WATCHING, YMessenger(this));
	delete zombie;
	return nullptr;
}

void YPoseView::TryUpdatingBrokenLinks()
{
	for (int32 index = fPoseList->CountItems() - 1; index >= 0; index--)
		fPoseList->ItemAt(index)->UpdateWasBrokenSymlink(YPoint(0, index * fListElemHeight), this);
}

YPose* YPoseView::CreateVolumePose(YVolume* volume, bool watchIndividually)
{
	YDirectory root;
	YEntry entry;
	entry_ref ref;
	node_ref node;
	if (volume->GetRootDirectory(&root) != Y_OK || root.GetNodeRef(&node) != Y_OK ||
	    root.GetEntry(&entry) != Y_OK || entry.GetRef(&ref) != Y_OK)
		return nullptr;
	node_ref dir(ref.device, ref.directory);
	YPose* pose = EntryCreated(&dir, &node, ref.name);
	if (pose != nullptr && watchIndividually)
		pose->TargetModel()->WatchVolumeAndMountPoint(Y_WATCH_NAME | Y_WATCH_STAT | Y_WATCH_ATTR,
		                                              this);
	return pose;
}

void YPoseView::UpdateVolumeIcon(device_t device, bool force)
{
	int32 index;
	YPose* pose = fPoseList->FindVolumePose(device, &index);
	if (pose == nullptr)
		return;
	if (pose->UpdateVolumeSpaceBar(OrchardSettings().ShowVolumeSpaceBar()) || force)
		pose->UpdateIcon(YPoint(0, index * fListElemHeight), this);
}

void YPoseView::UpdateVolumeIcons()
{
	YVolumeRoster roster;
	YVolume volume;
	while (roster.GetNextVolume(&volume) == Y_OK)
		UpdateVolumeIcon(volume.Device(), false);
}

// ---- MIME types ----

bool YPoseView::NoticeMetaMimeChanged(const YMessage* message)
{
	int32 which;
	if (message->FindInt32("oz:which", &which) != Y_OK)
		return true;
	const char* type = nullptr;
	const char* signature = nullptr;
	if ((which & (Y_ICON_CHANGED | Y_PREFERRED_APP_CHANGED | Y_APP_HINT_CHANGED)) != 0) {
		if (message->FindString("oz:type", &type) != Y_OK)
			return true;
	} else if ((which & Y_ICON_FOR_TYPE_CHANGED) != 0) {
		if (message->FindString("oz:extra_type", &type) != Y_OK)
			return true;
		message->FindString("oz:type", &signature);
	} else {
		return true;
	}
	DelayedTaskLoopOf(this).AccumulatedRunLater(
	    new MetaMimeChangedAccumulator(this, type, signature), kMimeChangeDelay,
	    kMimeChangeMaxAccumulating);
	return true;
}

void YPoseView::MetaMimeChanged(const char* type, const char* signature)
{
	if (IconCache::sIconCache != nullptr)
		IconCache::sIconCache->IconChanged(type, signature);
	// The requests were gathered for a while already: the database has its
	// new state, and the window does not wait here.
	for (int32 index = fPoseList->CountItems() - 1; index >= 0; index--) {
		YPose* pose = fPoseList->ItemAt(index);
		Model* model = pose->ResolvedModel();
		IconSource source = model->IconFrom();
		if (source == kIconFromUnknown || source == kIconFromNotNode || source == kIconFromNode)
			continue;
		if (strcasecmp(model->MimeType(), type) == 0)
			pose->UpdateIcon(YPoint(0, index * fListElemHeight), this);
	}
}

} // namespace YPrivate
