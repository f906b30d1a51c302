// The Trash: entries moved into it (recording where they came from and when),
// emptying the Trash of every volume, and room on a target made before a
// copy, from the Trash when the user says so (oldest trashed entries first).
#include "fileops/FSContext.h"

#include "fileops/FSContextPrivate.h"
#include "fileops/FSNames.h"

#include "kernel/OS.h"
#include "storage/Path.h"
#include "storage/VolumeRoster.h"
#include "support/TypeConstants.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace fs {

namespace {

// When an entry was trashed; 1 (before every dated entry) without a date.
int32 trashed_date(const entry_ref& ref)
{
	YNode node(&ref);
	int32 date;
	return read_trashed_date(node, &date) ? date : 1;
}

} // namespace

// #pragma mark - Into the Trash

int32 FSContext::MoveToTrash(EntryIterator& iterator)
{
	return RunOperation([&] { MoveToTrashRun(iterator); });
}

int32 FSContext::MoveToTrashAsync(EntryIterator* iterator, bool async)
{
	if (async)
		return LaunchAsync("FS trash thread", &FSContext::MoveToTrashAsync, iterator);
	int32 result = MoveToTrash(*iterator);
	delete iterator;
	return result;
}

void FSContext::MoveToTrashRun(EntryIterator& iterator)
{
	PreparingOperation();
	OperationPusher trashing(kMovingToTrash, this);
	MaskSaver mask(this);
	BeginCountedOperation(iterator, mask);
	YDirectory trash;
	EachCountedEntry(iterator, [&](EntryRef& ref) { TrashEntry(ref, trash); });
}

void FSContext::TrashEntry(EntryRef& ref, YDirectory& trash)
{
	CheckCancel();
	YEntry entry;
	{
		OperationPusher initializing(kInitializing, this);
		if (Retry([&] { return entry.SetTo(&ref, false); }) != Y_OK)
			throw static_cast<int32>(kSkipEntry);
		node_ref folder(ref.device, ref.directory);
		bool reopened = fCurrentSourceDir.InitCheck() != Y_OK || fCurrentSourceDirRef != folder;
		SetUpSourceCache(ref);
		// The Trash of the entry's own volume, looked up again with each new
		// source folder (it may have been removed meanwhile).
		if (reopened || trash.InitCheck() != Y_OK || fTargetVolume.Device() != ref.device) {
			if (fTargetVolume.Device() != ref.device)
				SetTargetVolume(ref.device);
			if (GetSpecialDir(trash, ref.device, Y_TRASH_DIRECTORY, sTrashDirList) != Y_OK)
				trash.Unset();
		}
	}
	AboutToDeleteOrTrash(entry);
	// A volume's root is never trashed, whatever the commands allowed.
	if (entry.IsDirectory()) {
		YDirectory folder(&entry);
		if (folder.InitCheck() == Y_OK && folder.IsRootDirectory())
			throw static_cast<int32>(kSkipEntry);
	}
	if (trash.InitCheck() != Y_OK) {
		if (Interaction(kTrashFailed) == kDeleteInstead)
			DeleteInsteadOfTrash(entry);
	} else {
		MoveToTrash(ref.device, entry, trash);
	}
	fInfo.mDoneItems += 1;
	fInfo.SetDirty();
}

void FSContext::DeleteInsteadOfTrash(YEntry& entry)
{
	if (entry.Exists())
		Remove(entry, kDeleting);
}

void FSContext::MoveToTrash(device_t device, YEntry& entry, YDirectory& trash)
{
	{
		OperationPusher initializing(kInitializing, this);
		if (device != fTargetVolume.Device() || trash.InitCheck() != Y_OK) {
			if (GetSpecialDir(trash, device, Y_TRASH_DIRECTORY, sTrashDirList) != Y_OK) {
				if (Interaction(kTrashFailed) == kDeleteInstead)
					DeleteInsteadOfTrash(entry);
				return;
			}
		}
	}
	if (trash.Contains(&entry))
		return;

	bool isFolder = entry.IsDirectory();
	node_ref folderRef;
	if (isFolder) {
		YDirectory folder;
		if (Retry([&] { return folder.SetTo(&entry); }) != Y_OK ||
		    Retry([&] { return folder.GetNodeRef(&folderRef); }) != Y_OK)
			return;
		YEntry trashEntry;
		node_ref trashRef;
		trash.GetEntry(&trashEntry);
		trash.GetNodeRef(&trashRef);
		if (trashRef == folderRef || folder.Contains(&trashEntry)) {
			MaskSaver mask(this);
			mask.Forbid(kRetryEntryAllowed | kRetryAllowed);
			Refuse(kTrashSpecialFolder);
		}
	}

	char name[Y_FILE_NAME_LENGTH];
	YPath path;
	if (Retry([&] { return entry.GetName(name); }) != Y_OK ||
	    Retry([&] { return entry.GetPath(&path); }) != Y_OK)
		return;
	for (;;) {
		MakeUniqueName(trash, name, nullptr);
		status_t status = entry.MoveTo(&trash, name, false);
		if (status == Y_OK)
			break;
		if (status == Y_FILE_EXISTS)
			continue;
		if (status == Y_ENTRY_NOT_FOUND || !ErrorHandler(status))
			return;
	}

	YNode node(&entry);
	if (node.InitCheck() == Y_OK) {
		node.WriteAttr(kAttrOriginalPath, Y_STRING_TYPE, 0, path.Path(), strlen(path.Path()) + 1);
		int32 now = static_cast<int32>(real_time_clock());
		node.WriteAttr(kAttrTrashedDate, Y_TIME_TYPE, 0, &now, sizeof(now));
	}
	if (isFolder)
		DirectoryTrashed(folderRef);
}

// #pragma mark - Emptying

void FSContext::EmptyTrashRun()
{
	PreparingOperation();
	OperationPusher emptying(kEmptyingTrash, this);
	if (sEmptyTrashRunning.fetch_or(1) != 0)
		return; // another run is going on
	// Cleared only by the run that set it, however it ends.
	struct Guard
	{
		~Guard() { sEmptyTrashRunning = 0; }
	} guard;

	fInfo.Clear();
	InitProgressIndicator();
	std::vector<std::unique_ptr<DirEntryIterator>> trashes;
	YVolumeRoster roster;
	YVolume volume;
	while (roster.GetNextVolume(&volume) == Y_OK) {
		if (volume.IsReadOnly() || !volume.IsPersistent())
			continue;
		// A Trash that is not there has nothing in it: none is made.
		node_ref trashRef;
		if (FindSpecialDir(trashRef, volume.Device(), Y_TRASH_DIRECTORY, sTrashDirList) != Y_OK)
			continue;
		YDirectory trash(&trashRef);
		auto contents = std::make_unique<DirEntryIterator>();
		if (Retry([&] { return contents->SetTo(trash); }) != Y_OK)
			continue;
		{
			OperationPusher initializing(kInitializing, this);
			AccumulateItemsAndSize(*contents, true);
		}
		trashes.push_back(std::move(contents));
	}

	OperationPusher deleting(kDeleting, this);
	MaskSaver mask(this);
	mask.Allow(kSkipEntryAllowed | kRetryEntryAllowed);
	OperationBegins();
	for (auto& contents : trashes)
		RemoveRecursive(*contents, true, true);
}

// #pragma mark - Free space

void FSContext::CheckFreeSpaceOnTarget(int64 bytes, int32 interaction)
{
	if (fTargetVolume.InitCheck() != Y_OK)
		return;
	OperationPusher checking(kCheckingFreeSpace, this);
	MaskSaver mask(this);
	mask.Allow(kRetryAllowed);
	while (fTargetReadOnly) {
		if (Interaction(kReadOnlyTarget) != kRetryOperation)
			break;
		fTargetReadOnly = fTargetVolume.IsReadOnly();
	}
	for (bool fresh = false;; fresh = true) {
		off_t free = TargetFreeBytes(bytes, fresh);
		if (bytes < free)
			break;
		int32 answer;
		{
			MaskSaver ignore(this);
			ignore.Allow(kIgnoreAllowed);
			answer = Interaction(interaction);
		}
		if (answer == kIgnore)
			break;
		if (answer == kFreeSpaceFromTrash)
			MakeSpaceFromTrash(bytes);
		// An answer that made no room would come back for ever if kept:
		// the user is asked again instead.
		if (TargetFreeBytes(bytes, true) <= free && fInteractionAnswers[interaction] == answer)
			fInteractionAnswers[interaction] = kNoAnswer;
	}
}

off_t FSContext::TargetFreeBytes(int64 needed, bool fresh)
{
	bigtime_t now = system_time();
	if (fresh || fTargetFreeTime == 0 || now - fTargetFreeTime > 1000000 ||
	    needed >= (fTargetFreeBytes - fWrittenSinceFree) / 2) {
		fTargetFreeBytes = fTargetVolume.FreeBytes();
		fTargetFreeTime = now;
		fWrittenSinceFree = 0;
	}
	return fTargetFreeBytes - fWrittenSinceFree;
}

void FSContext::MakeSpaceFromTrash(int64 bytes)
{
	YDirectory trash;
	if (Retry([&] {
		    return GetSpecialDir(trash, fTargetVolume.Device(), Y_TRASH_DIRECTORY, sTrashDirList);
	    }) != Y_OK)
		return;

	struct Trashed
	{
		entry_ref ref;
		int32 date;
	};
	std::vector<Trashed> entries;
	int32 count = trash.CountEntries();
	trash.Rewind();
	entry_ref ref;
	while (static_cast<int32>(entries.size()) < count && trash.GetNextRef(&ref) == Y_OK)
		entries.push_back({ref, trashed_date(ref)});
	// Undated entries first (as date 1), then the oldest.
	std::stable_sort(entries.begin(), entries.end(),
	                 [](const Trashed& a, const Trashed& b) { return a.date < b.date; });

	const double goal = static_cast<double>(bytes) * 1.3;
	for (Trashed& trashed : entries) {
		YEntry entry;
		if (Retry([&] { return entry.SetTo(&trashed.ref, false); }) != Y_OK)
			continue;
		RemoveAsStep(entry);
		if (static_cast<double>(fTargetVolume.FreeBytes()) > goal)
			break;
	}
}

} // namespace fs
