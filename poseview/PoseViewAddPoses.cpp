// Reading a folder into a pose view: the add-poses thread, which walks the
// folder with the window unlocked and hands the Models over in chunks; the
// making of poses from a chunk (sorted into the list in list mode, placed on
// the grid in icon modes); the volumes, the merged Trash; switching to
// another folder, refreshing and emptying the view.
#include "poseview/PoseView.h"

#include "poseview/Pose.h"
#include "poseview/PoseViewHost.h"
#include "poseview/PoseViewLayout.h"
#include "poseview/TitleView.h"

#include "services/EntryIterator.h"
#include "services/Model.h"
#include "services/OrchardSettings.h"
#include "services/ShellHooks.h"

#include "app/AppDefs.h"
#include "app/Message.h"
#include "interface/Window.h"
#include "storage/Directory.h"
#include "storage/Entry.h"
#include "storage/FindDirectory.h"
#include "storage/NodeMonitor.h"
#include "storage/Path.h"
#include "storage/Volume.h"
#include "storage/VolumeRoster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace YPrivate {

namespace {

// The most Models a chunk of a large folder carries: the view merges each
// chunk into its sorted list in one pass, so chunks grow with the folder.
constexpr int32 kLargestChunk = 4096;
// The entries read between two looks at the view (with the window locked).
constexpr int32 kEntriesPerLock = 32;

std::atomic<bigtime_t> sChunkInterval{300000};

// What a reading starts from; the thread deletes it.
struct AddPosesArgument
{
	YMessenger target;
	entry_ref ref;
};

uint64 NodeKey(const node_ref* node)
{
	return (uint64(uint32(node->device)) << 48) ^ uint64(node->node);
}

// The size of the next chunk: ten at first (and for small folders), then an
// eighth of what was handed over, so that a folder is merged in a number of
// passes that grows only with the logarithm of its size.
int32 NextChunkCapacity(int64 sent)
{
	return int32(std::clamp<int64>(sent / 8, AddPosesResult::kCapacity, kLargestChunk));
}

// Holds the target's window lock between Lock and Unlock, and lets go of it
// at the end.
class TargetLock
{
public:
	explicit TargetLock(const YMessenger& target) : fTarget(target), fLooper(nullptr) {}
	~TargetLock() { Unlock(); }

	bool Lock()
	{
		if (fLooper != nullptr)
			return true;
		if (!fTarget.LockTarget())
			return false;
		fTarget.Target(&fLooper);
		if (fLooper == nullptr)
			return false;
		return true;
	}
	void Unlock()
	{
		if (fLooper != nullptr) {
			YLooper* looper = fLooper;
			fLooper = nullptr;
			looper->Unlock();
		}
	}
	YPoseView* View() const
	{
		YLooper* looper = nullptr;
		return dynamic_cast<YPoseView*>(fTarget.Target(&looper));
	}

private:
	const YMessenger& fTarget;
	YLooper* fLooper;
};

} // namespace

void YPoseView::SetAddPosesChunkInterval(bigtime_t interval)
{
	sChunkInterval.store(interval, std::memory_order_relaxed);
}

// ---- Starting a reading ----

void YPoseView::AddPoses(Model* model)
{
	OrchardSettings settings;
	if (model != nullptr) {
		if (model->IsRoot()) {
			AddRootPoses(true, settings.MountSharedVolumesOntoDesktop());
			return;
		}
		if (IsDesktopView() && (settings.MountVolumesOntoDesktop() ||
		                        (IsFilePanel() && settings.DesktopFilePanelRoot())))
			AddRootPoses(true, settings.MountSharedVolumesOntoDesktop());
	}
	ShowBarberPole();

	auto* argument = new AddPosesArgument{YMessenger(this), entry_ref()};
	if (model != nullptr)
		argument->ref = *model->EntryRef();
	thread_id thread =
	    spawn_thread(&YPoseView::AddPosesTask, "add poses", Y_DISPLAY_PRIORITY, argument);
	if (thread < 0) {
		delete argument;
		return;
	}
	fAddPosesThreads.insert(thread);
	resume_thread(thread);
}

YEntryList* YPoseView::InitDirentIterator(const entry_ref* ref)
{
	if (ref == nullptr || ref->name == nullptr)
		return nullptr;
	Model sourceModel(ref, false, true);
	if (sourceModel.InitCheck() != Y_OK)
		return nullptr;
	YDirectory directory(ref);
	if (directory.InitCheck() != Y_OK)
		return nullptr;
	auto* list = new CachedDirectoryEntryList(directory);
	if (list->Rewind() != Y_OK) {
		delete list;
		HideBarberPole();
		return nullptr;
	}
	WatchNewNode(sourceModel.NodeRef(), Y_WATCH_ALL, YMessenger(this));
	return list;
}

// ---- The add-poses thread ----

int32 YPoseView::AddPosesTask(void* raw)
{
	YMessenger target;
	entry_ref ref;
	{
		std::unique_ptr<AddPosesArgument> argument(static_cast<AddPosesArgument*>(raw));
		target = argument->target;
		ref = argument->ref;
	}
	const thread_id self = find_thread(nullptr);

	TargetLock lock(target);
	if (!lock.Lock())
		return -1;
	YPoseView* view = lock.View();
	if (view == nullptr || !view->IsValidAddPosesThread(self))
		return -1;
	std::unique_ptr<YEntryList> list(view->InitDirentIterator(&ref));
	if (list == nullptr) {
		view->HideBarberPole();
		return -1;
	}
	const uint32 mask = view->WatchNewNodeMask();

	// Aligned for the records the list writes into it.
	alignas(8) char buffer[1024];
	auto* record = reinterpret_cast<dirent*>(buffer);
	auto chunk = std::make_unique<AddPosesResult>(1);
	int64 sent = 0;
	bigtime_t deadline = 0;
	// Read with the window unlocked, judged with it locked.
	struct Read
	{
		Model* model;
		node_ref node;
	};
	std::vector<Read> read;
	read.reserve(kEntriesPerLock);
	bool ended = false;

	try {
		while (!ended) {
			lock.Unlock();
			read.clear();
			int32 room = chunk->Capacity() - chunk->fCount;
			while (int32(read.size()) < std::min(room, kEntriesPerLock)) {
				if (list->GetNextDirents(record, sizeof(buffer), 1) <= 0) {
					ended = true;
					break;
				}
				if (strcmp(record->d_name, ".") == 0 || strcmp(record->d_name, "..") == 0)
					continue;
				node_ref node;
				node.device = record->d_dev;
				node.node = record->d_ino;
				node_ref folder;
				folder.device = record->d_pdev;
				folder.node = record->d_pino;
				WatchNewNode(&node, mask, target);
				read.push_back({new Model(&folder, &node, record->d_name), node});
			}

			if (!lock.Lock() || (view = lock.View()) == nullptr)
				throw failToLock();
			if (!view->IsValidAddPosesThread(self)) {
				view->HideBarberPole();
				throw failToLock();
			}
			for (size_t i = 0; i < read.size(); i++) {
				Model* model = read[i].model;
				read[i].model = nullptr;
				if (model->InitCheck() != Y_OK) {
					view->fZombieList.AddItem(model);
					continue;
				}
				PoseInfo info;
				view->ReadPoseInfo(model, &info);
				if (!view->ShouldShowPose(model, &info) ||
				    (model->IsSymLink() && !view->CreateSymlinkPoseTarget(model))) {
					// A hidden entry keeps no watch, so that no notices pile
					// up for it.
					WatchNewNode(&read[i].node, Y_STOP_WATCHING, target);
					delete model;
					continue;
				}
				chunk->fModels[chunk->fCount] = model;
				chunk->fPoseInfos[chunk->fCount] = info;
				chunk->fCount++;
			}
			read.clear();

			bigtime_t now = system_time();
			if (chunk->fCount == 0 ||
			    (!ended && chunk->fCount < chunk->Capacity() && now <= deadline))
				continue;
			AddPosesResult* posted = chunk.release();
			sent += posted->fCount;
			view->fPendingChunks.insert(posted);
			lock.Unlock();
			YMessage message(kAddNewPoses);
			message.AddPointer("currentPoses", posted);
			message.AddRef("ref", &ref);
			if (target.SendMessage(&message) != Y_OK) {
				// Never delivered: taken back, unless the view is gone (and
				// took its pending chunks with it).
				if (!lock.Lock() || (view = lock.View()) == nullptr)
					throw failToLock();
				if (view->fPendingChunks.erase(posted) != 0)
					delete posted;
			}
			deadline = now + sChunkInterval.load(std::memory_order_relaxed);
			chunk = std::make_unique<AddPosesResult>(NextChunkCapacity(sent));
		}
	} catch (const failToLock&) {
		for (Read& entry : read)
			delete entry.model;
		return -1;
	}

	// The last chunk is empty here; it goes with the list.
	if (lock.Lock() && (view = lock.View()) != nullptr && view->IsValidAddPosesThread(self)) {
		view->AddPosesCompleted();
		view->fAddPosesThreads.erase(self);
	}
	return 0;
}

void YPoseView::_AddPosesChunk(YMessage* message)
{
	// Only a chunk that one of the view's own threads posted is touched: a
	// pointer from anywhere else is never read.
	void* pointer = nullptr;
	if (message->IsSourceRemote() || message->FindPointer("currentPoses", &pointer) != Y_OK)
		return;
	auto* found = static_cast<AddPosesResult*>(pointer);
	if (fPendingChunks.erase(found) == 0)
		return;
	std::unique_ptr<AddPosesResult> chunk(found);
	// A chunk of a cancelled reading was taken out of the pending ones when
	// the reading was cancelled; one of a reading that ended is still good.
	entry_ref ref;
	if (message->FindRef("ref", &ref) != Y_OK || !AddPosesThreadValid(&ref))
		return;
	int32 count = std::clamp(chunk->fCount, int32(0), chunk->Capacity());
	chunk->fCount = 0;
	CreatePoses(chunk->fModels.data(), chunk->fPoseInfos.data(), count, nullptr, true, nullptr,
	            nullptr, true);
	chunk->ReleaseModels();
}

void YPoseView::AddPosesCompleted()
{
	if (PoseViewHost* host = ContainerWindow())
		host->AddMimeTypesToMenu();
	// FIXME: auto-placed poses make way for those with stored places
	// (CheckAutoPlacedPoses) once placing follows occupied slots.
	HideBarberPole();
	if (ViewMode() == kListMode) {
		// A list that shrank does not stay scrolled past its end.
		float lastTop = fListElemHeight * (fPoseList->CountItems() - 1);
		if (lastTop < Bounds().top)
			ScrollTo(Bounds().left, std::max(lastTop, 0.0f));
	}
}

// ---- Making poses ----

bool YPoseView::ShouldShowPose(const Model* model, const PoseInfo* info)
{
	if (ViewMode() == kNoIconsMode)
		return false;
	if (info != nullptr && info->fInvisible != 0 && IsFilePanel() &&
	    OrchardSettings().DesktopFilePanelRoot() && strcmp(model->Name(), "Desktop") == 0)
		return false;
	// FIXME: a file panel's filter of entries comes with the file panel.
	return true;
}

void YPoseView::_IndexPose(const YPose* pose)
{
	fNodeIndex.insert(NodeKey(pose->TargetModel()->NodeRef()));
}

bool YPoseView::_HasPoseOf(const node_ref* node)
{
	int32 count = fPoseList->CountItems();
	if (count != fIndexedCount) {
		fNodeIndex.clear();
		for (int32 i = 0; i < count; i++)
			_IndexPose(fPoseList->ItemAt(i));
		fIndexedCount = count;
	}
	if (fNodeIndex.count(NodeKey(node)) == 0)
		return false;
	return fPoseList->FindPose(node) != nullptr;
}

YPose* YPoseView::CreatePose(Model* model, PoseInfo* info, bool insertionSort, int32* index,
                             YRect* bounds, bool forceDraw)
{
	YPose* result = nullptr;
	CreatePoses(&model, info, 1, &result, insertionSort, index, bounds, forceDraw);
	return result;
}

int32 YPoseView::_MergeIntoList(YPose** poses, int32 count, bool insertionSort)
{
	int32 oldCount = fPoseList->CountItems();
	for (int32 i = 0; i < count; i++)
		fPoseList->AddItem(poses[i]);
	if (!insertionSort)
		return oldCount;
	YPose** items = fPoseList->Items();
	auto before = [this](YPose* a, YPose* b) { return Compare(a, b) < 0; };
	// The new poses in order among themselves, then merged in one pass from
	// the end; a new pose goes before the poses it equals.
	std::stable_sort(items + oldCount, items + oldCount + count, before);
	if (oldCount == 0)
		return 0;
	std::vector<YPose*> added(items + oldCount, items + oldCount + count);
	int32 old = oldCount - 1;
	int32 next = count - 1;
	int32 slot = oldCount + count - 1;
	while (next >= 0) {
		if (old >= 0 && Compare(added[next], items[old]) <= 0)
			items[slot--] = items[old--];
		else
			items[slot--] = added[next--];
	}
	return old + 1;
}

void YPoseView::CreatePoses(Model** models, PoseInfo* infos, int32 count, YPose** results,
                            bool insertionSort, int32* lastIndex, YRect* bounds, bool forceDraw)
{
	YRect viewBounds = bounds != nullptr ? *bounds : Bounds();
	const bool listMode = ViewMode() == kListMode;
	const bool iconMode = ViewMode() == kIconMode || ViewMode() == kMiniIconMode;
	std::vector<YPose*> made;
	made.reserve(size_t(std::max(count, int32(0))));
	int32 insertIndex = 0;

	for (int32 i = 0; i < count; i++) {
		Model* model = models[i];
		if (results != nullptr)
			results[i] = nullptr;
		if (model == nullptr)
			continue;
		if (_HasPoseOf(model->NodeRef()) || FindZombie(model->NodeRef()) != nullptr) {
			// The node keeps the one watch the shown pose (or zombie) relies
			// on: watches are per node and target, not counted.
			delete model;
			continue;
		}
		if (!listMode && !iconMode) {
			delete model;
			continue;
		}
		YPose* pose = new YPose(model, this, false);
		if (results != nullptr)
			results[i] = pose;
		AddMimeType(model->MimeType());

		if (infos != nullptr && infos[i].fInitedDirectory != -1) {
			YPoint location = infos[i].fLocation;
			PinPointToValidRange(location);
			location.Set(std::floor(location.x), std::floor(location.y));
			pose->SetLocation(location);
			_AddToVSList(pose);
		}

		if (listMode) {
			made.push_back(pose);
		} else {
			if (!pose->HasLocation() || fAlwaysAutoPlace) {
				if (pose->HasLocation())
					_RemoveFromVSList(pose);
				PlacePose(pose, viewBounds);
				if (!fAlwaysAutoPlace)
					pose->SetAutoPlaced(true);
				_AddToVSList(pose);
			}
			fPoseList->AddItem(pose);
			fMimeTypeListIsDirty = true;
			YRect frame = pose->CalcRect(this);
			// FIXME: the desktop keeps new poses inside the visible area
			// once it shows its poses.
			if (forceDraw && frame.Intersects(viewBounds))
				Invalidate(frame);
			fExtent = fPoseList->CountItems() == 1 ? frame : fExtent | frame;
		}
		// No file stays open per pose.
		if (model->LinkTo() != nullptr)
			model->LinkTo()->CloseNode();
		model->CloseNode();
	}

	if (listMode && !made.empty()) {
		bool wasIndexed = fIndexedCount == fPoseList->CountItems();
		int32 firstChanged = _MergeIntoList(made.data(), int32(made.size()), insertionSort);
		fMimeTypeListIsDirty = true;
		if (wasIndexed) {
			for (YPose* pose : made)
				_IndexPose(pose);
			fIndexedCount = fPoseList->CountItems();
		}
		insertIndex = fPoseList->IndexOf(made.back());
		// The rows from the first that changed move down: those in sight are
		// drawn again, once for the chunk.
		YRect rows(viewBounds.left, firstChanged * fListElemHeight, viewBounds.right,
		           fPoseList->CountItems() * fListElemHeight - 1);
		rows = rows & viewBounds;
		if (rows.IsValid())
			Invalidate(rows);
	}
	(void)forceDraw;
	if (lastIndex != nullptr)
		*lastIndex = insertIndex;
}

void YPoseView::FinishPendingScroll(float& scrollBy, YRect bounds)
{
	if (scrollBy == 0)
		return;
	float by = scrollBy;
	scrollBy = 0;
	CopyBits(YRect(bounds.left, bounds.top, bounds.right, bounds.bottom - by),
	         YRect(bounds.left, bounds.top + by, bounds.right, bounds.bottom));
	// The band uncovered at the top, from the amount before it was reset.
	SynchronousUpdate(YRect(bounds.left, bounds.top, bounds.right, bounds.top + by), false);
}

// ---- Volumes and the Trash ----

void YPoseView::AddRootPoses(bool, bool mountShared)
{
	OrchardSettings settings;
	if (settings.ShowDisksIcon() && !fModel->IsRoot()) {
		// The Disks icon comes through the created-entry path, as any new
		// entry does.
		YEntry root("/");
		entry_ref ref;
		node_ref node;
		if (root.GetRef(&ref) == Y_OK && root.GetNodeRef(&node) == Y_OK) {
			YMessage notice(Y_NODE_MONITOR);
			notice.AddInt32("opcode", Y_ENTRY_CREATED);
			notice.AddInt32("device", node.device);
			notice.AddInt64("node", node.node);
			notice.AddInt64("directory", ref.directory);
			notice.AddString("name", ref.name);
			if (YLooper* looper = Looper())
				looper->PostMessage(&notice, this);
		}
		return;
	}
	YVolumeRoster roster;
	YVolume volume;
	while (roster.GetNextVolume(&volume) == Y_OK) {
		if (!volume.IsPersistent() || (volume.IsShared() && !mountShared))
			continue;
		YDirectory root;
		YEntry entry;
		if (volume.GetRootDirectory(&root) != Y_OK || root.GetEntry(&entry) != Y_OK)
			continue;
		auto* model = new Model(&entry);
		if (model->InitCheck() != Y_OK) {
			delete model;
			continue;
		}
		PoseInfo info{};
		info.fInitedDirectory = -1;
		// FIXME: each volume's pose watches its volume and mount point
		// with the live updates of volumes.
		CreatePose(model, &info, false, nullptr, nullptr, false);
	}
	SortPoses();
	Invalidate();
}

void YPoseView::AddTrashPoses()
{
	YVolumeRoster roster;
	YVolume volume;
	bool any = false;
	while (roster.GetNextVolume(&volume) == Y_OK) {
		if (!volume.IsPersistent())
			continue;
		YPath path;
		if (find_directory(Y_TRASH_DIRECTORY, &path, false, &volume) != Y_OK)
			continue;
		YEntry entry(path.Path());
		entry_ref ref;
		if (!entry.Exists() || entry.GetRef(&ref) != Y_OK)
			continue;
		Model trash(&ref, true);
		if (trash.InitCheck() != Y_OK)
			continue;
		AddPoses(&trash);
		any = true;
	}
	if (!any)
		AddPoses(fModel.get());
}

// ---- Switching, refreshing, emptying ----

void YPoseView::ClearPoses()
{
	CommitActivePose(true);
	SavePoseLocations(nullptr);
	fSelectionList->MakeEmpty();
	fVSPoseList->MakeEmpty();
	fPoseList->MakeEmpty();
	fNodeIndex.clear();
	fIndexedCount = 0;
	fMimeTypeListIsDirty = true;
	fZombieList.MakeEmpty();
	fSelectionPivotPose = fRealPivotPose = nullptr;
	fLastClickedPose = nullptr;
	fDropTarget = nullptr;
	fDragMimeTypes.MakeEmpty();
	ResetOrigin();
	ResetPosePlacementHint();
	fExtent = kEmptyExtent;
	if (fSelectionChangedHook) {
		if (PoseViewHost* host = ContainerWindow())
			host->SelectionChanged();
	}
}

void YPoseView::ResetOrigin()
{
	ScrollTo(0, 0);
	UpdateScrollRange();
	SetScrollBarsTo(YPoint(0, 0));
}

void YPoseView::SwitchDir(const entry_ref* ref, AttributeStreamNode* stateNode)
{
	if (ref == nullptr || *ref == *fModel->EntryRef())
		return;
	auto model = std::make_unique<Model>(ref, true);
	if (model->InitCheck() != Y_OK ||
	    (!model->IsDirectory() && !model->IsVolume() && !model->IsRoot()))
		return;
	CommitActivePose(true);
	// Every reading of the old folder stops at its next look at the view;
	// what it already posted is dropped.
	fAddPosesThreads.clear();
	for (AddPosesResult* chunk : fPendingChunks)
		delete chunk;
	fPendingChunks.clear();
	fModel = std::move(model);
	StopWatching();
	ClearPoses();
	if (stateNode != nullptr) {
		uint32 oldMode = ViewMode();
		RestoreState(stateNode);
		uint32 newMode = ViewMode();
		if (oldMode != kListMode && newMode == kListMode)
			_ShowTitleView();
		else if (oldMode == kListMode && newMode != kListMode && fTitleView != nullptr &&
		         fTitleView->Window() != nullptr) {
			fTitleView->RemoveSelf();
			MoveBy(0, -kTitleViewOffset);
			ResizeBy(0, kTitleViewOffset);
		} else if (fTitleView != nullptr && fTitleView->Window() != nullptr) {
			fTitleView->Invalidate();
		}
		YPoint origin = newMode == kListMode ? fViewState->ListOrigin() : fViewState->IconOrigin();
		PinPointToValidRange(origin);
		SetIconPoseHeight();
		GetLayoutInfo(newMode, &fGrid, &fOffset);
		ResetPosePlacementHint();
		ScrollTo(origin);
		UpdateScrollRange();
		SetScrollBarsTo(origin);
	}
	// FIXME: the window's background image follows the folder once windows
	// show one.
	StartWatching();
	PoseViewHost* host = ContainerWindow();
	if (host != nullptr && host->IsTrash())
		AddTrashPoses();
	else
		AddPoses(fModel.get());
	fModel->CloseNode();
	Invalidate();
	ResetOrigin();
	ResetPosePlacementHint();
}

void YPoseView::Refresh()
{
	ModelNodeLazyOpener opener(fModel.get());
	if (opener.OpenNode() != Y_OK)
		return;
	StopWatching();
	ClearPoses();
	StartWatching();
	AddPoses(fModel.get());
	Invalidate();
	ResetOrigin();
	ResetPosePlacementHint();
}

} // namespace YPrivate
