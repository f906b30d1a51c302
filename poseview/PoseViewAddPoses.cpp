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
#include <deque>
#include <future>
#include <optional>
#include <string>
#include <vector>

namespace YPrivate {

namespace {

// The most Models a chunk of a large folder carries: the view merges each
// chunk into its sorted list in one pass, so chunks grow with the folder.
constexpr int32 kLargestChunk = 4096;
// How often the rows that chunks changed are drawn again while a folder is
// read: the first chunk at once, the later ones merged into one drawing.
constexpr bigtime_t kChunkDrawInterval = 100000;

std::atomic<bigtime_t> sChunkInterval{300000};

// Set on an add-poses thread: the folder that InitDirentIterator asks the
// thread to watch.
thread_local bool tOnAddPosesThread = false;
thread_local std::optional<node_ref> tFolderToWatch;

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

// Entries read ahead of the view, a batch at a time.
constexpr size_t kBatchSize = 128;
constexpr size_t kBatchesInFlight = 4;

// One entry as the folder listed it, and its Model once made (owned until
// taken).
struct ReadEntry
{
	node_ref folder;
	node_ref node;
	std::string name;
	std::unique_ptr<Model> model;
};
using Batch = std::vector<ReadEntry>;

// Makes the Models of batches on helper threads, watching each entry's node
// first; hands the batches back in the order they were started. Every Model
// not taken is deleted at the end.
class ModelMaker
{
public:
	ModelMaker(const YMessenger& target, uint32 mask) : fTarget(target), fMask(mask) {}
	~ModelMaker()
	{
		while (Next() != nullptr)
			;
	}
	ModelMaker(const ModelMaker&) = delete;
	ModelMaker& operator=(const ModelMaker&) = delete;

	size_t InFlight() const { return fInFlight.size(); }

	// Ends the watches of the entries of every batch still in flight, and
	// forgets them.
	void StopWatching()
	{
		while (std::unique_ptr<Batch> batch = Next())
			StopWatching(*batch, fTarget);
	}
	static void StopWatching(const Batch& batch, const YMessenger& target)
	{
		for (const ReadEntry& entry : batch) {
			if (entry.model != nullptr)
				YPoseView::WatchNewNode(&entry.node, Y_STOP_WATCHING, target);
		}
	}

	void Start(std::unique_ptr<Batch> batch)
	{
		Batch* work = batch.get();
		YMessenger target = fTarget;
		uint32 mask = fMask;
		std::future<void> done = std::async(std::launch::async, [work, target, mask] {
			for (ReadEntry& entry : *work) {
				YPoseView::WatchNewNode(&entry.node, mask, target);
				entry.model.reset(new Model(&entry.folder, &entry.node, entry.name.c_str()));
			}
		});
		fInFlight.emplace_back(std::move(batch), std::move(done));
	}

	// The oldest batch, its Models made; null when none is in flight.
	std::unique_ptr<Batch> Next()
	{
		if (fInFlight.empty())
			return nullptr;
		fInFlight.front().second.wait();
		std::unique_ptr<Batch> batch = std::move(fInFlight.front().first);
		fInFlight.pop_front();
		return batch;
	}

private:
	YMessenger fTarget;
	uint32 fMask;
	std::deque<std::pair<std::unique_ptr<Batch>, std::future<void>>> fInFlight;
};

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
	// Watching a folder reads its whole listing: an add-poses thread does it
	// once it has let go of the window, before it reads the first entry.
	if (tOnAddPosesThread)
		tFolderToWatch = *sourceModel.NodeRef();
	else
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
	tOnAddPosesThread = true;
	tFolderToWatch.reset();
	std::unique_ptr<YEntryList> list(view->InitDirentIterator(&ref));
	if (list == nullptr) {
		// Nothing to read: the view is not left waiting for this reading.
		view->HideBarberPole();
		view->fAddPosesThreads.erase(self);
		return -1;
	}
	const uint32 mask = view->WatchNewNodeMask();
	if (tFolderToWatch.has_value()) {
		lock.Unlock();
		WatchNewNode(&*tFolderToWatch, Y_WATCH_ALL, target);
	}

	// Entries are read here with the window unlocked, a batch at a time;
	// helpers make their Models (the disk work) while this thread hands the
	// batches before them to the view.
	ModelMaker maker(target, mask);
	// Aligned for the records the list writes into it.
	alignas(8) char buffer[1024];
	auto* record = reinterpret_cast<dirent*>(buffer);
	bool listEnded = false;
	bool first = true;
	auto readAhead = [&] {
		while (!listEnded && maker.InFlight() < kBatchesInFlight) {
			auto batch = std::make_unique<Batch>();
			// The first entry alone, so that it is shown at once.
			size_t wanted = first ? 1 : kBatchSize;
			while (batch->size() < wanted) {
				if (list->GetNextDirents(record, sizeof(buffer), 1) <= 0) {
					listEnded = true;
					break;
				}
				if (strcmp(record->d_name, ".") == 0 || strcmp(record->d_name, "..") == 0)
					continue;
				ReadEntry entry;
				entry.folder.device = record->d_pdev;
				entry.folder.node = record->d_pino;
				entry.node.device = record->d_dev;
				entry.node.node = record->d_ino;
				entry.name = record->d_name;
				batch->push_back(std::move(entry));
			}
			if (batch->empty())
				break;
			first = false;
			maker.Start(std::move(batch));
		}
	};

	auto chunk = std::make_unique<AddPosesResult>(1);
	int64 sent = 0;
	bigtime_t deadline = 0;
	// Chunks registered with the view, to post once the window is unlocked.
	std::vector<AddPosesResult*> toSend;
	auto handOver = [&] {
		sent += chunk->fCount;
		toSend.push_back(chunk.release());
		chunk = std::make_unique<AddPosesResult>(NextChunkCapacity(sent));
	};
	auto post = [&] {
		for (AddPosesResult* posted : toSend) {
			YMessage message(kAddNewPoses);
			message.AddPointer("currentPoses", posted);
			message.AddRef("ref", &ref);
			if (target.SendMessage(&message) == Y_OK)
				continue;
			// Never delivered: taken back, unless the view is gone (and took
			// its pending chunks with it).
			if (!lock.Lock() || (view = lock.View()) == nullptr)
				return false;
			if (view->fPendingChunks.erase(posted) != 0)
				delete posted;
			lock.Unlock();
		}
		toSend.clear();
		return true;
	};
	while (true) {
		lock.Unlock();
		if (!post())
			return -1;

		readAhead();
		std::unique_ptr<Batch> batch = maker.Next();
		readAhead();
		bool ended = batch == nullptr;

		if (!lock.Lock() || (view = lock.View()) == nullptr)
			return -1;
		if (!view->IsValidAddPosesThread(self)) {
			view->HideBarberPole();
			// What this reading watched and never handed over is watched no
			// more: the view shows another folder now.
			lock.Unlock();
			if (batch != nullptr)
				ModelMaker::StopWatching(*batch, target);
			maker.StopWatching();
			if (tFolderToWatch.has_value())
				WatchNewNode(&*tFolderToWatch, Y_STOP_WATCHING, target);
			return -1;
		}
		for (size_t i = 0; batch != nullptr && i < batch->size(); i++) {
			ReadEntry& entry = (*batch)[i];
			Model* model = entry.model.release();
			if (model->InitCheck() != Y_OK) {
				view->fZombieList.AddItem(model);
				continue;
			}
			PoseInfo info;
			view->ReadPoseInfo(model, &info);
			if (!view->ShouldShowPose(model, &info) ||
			    (model->IsSymLink() && !view->CreateSymlinkPoseTarget(model))) {
				// A hidden entry keeps no watch, so that no notices pile up
				// for it.
				WatchNewNode(&entry.node, Y_STOP_WATCHING, target);
				delete model;
				continue;
			}
			chunk->fModels[chunk->fCount] = model;
			chunk->fPoseInfos[chunk->fCount] = info;
			chunk->fCount++;
			if (chunk->fCount == chunk->Capacity())
				handOver();
		}
		bigtime_t now = system_time();
		if (chunk->fCount > 0 && (ended || now > deadline))
			handOver();
		if (!toSend.empty())
			deadline = now + sChunkInterval.load(std::memory_order_relaxed);
		for (AddPosesResult* posted : toSend)
			view->fPendingChunks.insert(posted);
		if (ended)
			break;
	}

	// The last chunks go before the view hears that the reading is over.
	lock.Unlock();
	if (!post())
		return -1;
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
	bigtime_t now = system_time();
	// A chunk that comes after its reading ended is drawn at once: nothing
	// would draw it later.
	fDeferRowDrawing = IsReading() && now - fLastChunkDrawn < kChunkDrawInterval;
	CreatePoses(chunk->fModels.data(), chunk->fPoseInfos.data(), count, nullptr, true, nullptr,
	            nullptr, true);
	if (!fDeferRowDrawing)
		fLastChunkDrawn = now;
	fDeferRowDrawing = false;
	chunk->ReleaseModels();
	if (!IsReading() && fPendingChunks.empty())
		CheckAutoPlacedPoses();
}

void YPoseView::AddPosesCompleted()
{
	if (PoseViewHost* host = ContainerWindow())
		host->AddMimeTypesToMenu();
	// Once every chunk is in: when some are still queued, the last of them
	// checks (_AddPosesChunk).
	if (fPendingChunks.empty())
		CheckAutoPlacedPoses();
	HideBarberPole();
	_DrawUndrawnRows(Bounds());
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

void YPoseView::_AddToNodeIndex(std::vector<uint64>& keys)
{
	if (keys.empty())
		return;
	size_t middle = fNodeIndex.size();
	fNodeIndex.insert(fNodeIndex.end(), keys.begin(), keys.end());
	std::sort(fNodeIndex.begin() + ptrdiff_t(middle), fNodeIndex.end());
	std::inplace_merge(fNodeIndex.begin(), fNodeIndex.begin() + ptrdiff_t(middle),
	                   fNodeIndex.end());
	keys.clear();
}

bool YPoseView::_HasPoseOf(const node_ref* node)
{
	int32 count = fPoseList->CountItems();
	if (count != fIndexedCount) {
		fNodeIndex.clear();
		std::vector<uint64> keys;
		keys.reserve(size_t(count));
		for (int32 i = 0; i < count; i++)
			keys.push_back(NodeKey(fPoseList->ItemAt(i)->TargetModel()->NodeRef()));
		_AddToNodeIndex(keys);
		fIndexedCount = count;
	}
	if (!std::binary_search(fNodeIndex.begin(), fNodeIndex.end(), NodeKey(node)))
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
	// From the last new pose to the first: each goes before the old poses it
	// equals, found by halving the old ones not yet passed; the old ones
	// after it move up as one block.
	std::vector<YPose*> added(items + oldCount, items + oldCount + count);
	int32 oldEnd = oldCount;
	int32 slot = oldCount + count;
	for (int32 next = count - 1; next >= 0; next--) {
		YPose* pose = added[size_t(next)];
		int32 low = 0;
		int32 high = oldEnd;
		while (low < high) {
			int32 middle = low + (high - low) / 2;
			if (Compare(pose, items[middle]) > 0)
				low = middle + 1;
			else
				high = middle;
		}
		int32 moved = oldEnd - low;
		slot -= moved;
		std::memmove(items + slot, items + low, size_t(moved) * sizeof(YPose*));
		items[--slot] = pose;
		oldEnd = low;
	}
	return oldEnd;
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
	// The frames of the new icons in sight, drawn once for the call.
	YRect shown;
	// The nodes of the new poses, for the index once the call is done.
	std::vector<uint64> newKeys;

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
			if (fIndexedCount == fPoseList->CountItems() - 1) {
				newKeys.push_back(NodeKey(model->NodeRef()));
				fIndexedCount++;
			}
			fMimeTypeListIsDirty = true;
			// A stored place off the view (the desktop of a larger screen)
			// comes back into sight.
			if (fKeepPosesVisible)
				_MoveInside(pose, viewBounds, false);
			YRect frame = pose->CalcRect(this);
			if (forceDraw && frame.Intersects(viewBounds))
				shown = shown.IsValid() ? shown | frame : frame;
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
				newKeys.push_back(NodeKey(pose->TargetModel()->NodeRef()));
			fIndexedCount = fPoseList->CountItems();
		}
		insertIndex = fPoseList->IndexOf(made.back());
		// The rows from the first that changed move down: those in sight are
		// drawn again, once for the chunk (or for several chunks).
		if (fUndrawnRow < 0 || firstChanged < fUndrawnRow)
			fUndrawnRow = firstChanged;
		if (!fDeferRowDrawing)
			_DrawUndrawnRows(viewBounds);
	}
	_AddToNodeIndex(newKeys);
	if (shown.IsValid())
		Invalidate(shown);
	if (lastIndex != nullptr)
		*lastIndex = insertIndex;
}

void YPoseView::_DrawUndrawnRows(YRect viewBounds)
{
	if (fUndrawnRow < 0)
		return;
	YRect rows(viewBounds.left, fUndrawnRow * fListElemHeight, viewBounds.right,
	           std::max(fPoseList->CountItems() * fListElemHeight, viewBounds.bottom));
	fUndrawnRow = -1;
	rows = rows & viewBounds;
	if (rows.IsValid())
		Invalidate(rows);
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
		PostDisksIconNotice();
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

bool YPoseView::PostDisksIconNotice()
{
	// The root of all volumes, the folder that is its own parent; Linux "/"
	// is a volume inside it.
	YLooper* looper = Looper();
	if (looper == nullptr)
		return false;
	YMessage notice(Y_NODE_MONITOR);
	notice.AddInt32("opcode", Y_ENTRY_CREATED);
	notice.AddInt32("device", Y_VOLUMES_ROOT_DEVICE);
	notice.AddInt64("node", Y_VOLUMES_ROOT_NODE);
	notice.AddInt64("directory", Y_VOLUMES_ROOT_NODE);
	notice.AddString("name", Y_VOLUMES_ROOT_NAME);
	return looper->PostMessage(&notice, this) == Y_OK;
}

void YPoseView::RemoveRootPoses()
{
	for (int32 index = fPoseList->CountItems() - 1; index >= 0; index--) {
		YPose* pose = fPoseList->ItemAt(index);
		if (pose->TargetModel()->IsVolume()) {
			node_ref node = *pose->TargetModel()->NodeRef();
			DeletePose(&node, pose, index);
		}
	}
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
	fUndrawnRow = -1;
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
