// Moving: entries renamed into the target within a volume, name clashes in
// the target answered as the copy answers them (folders merged on the user's
// word), and entries on another volume copied and then removed, each source
// entry only once its own copy is complete.
#include "fileops/FSContext.h"

#include "fileops/FSContextPrivate.h"

#include "storage/Path.h"
#include "storage/SymLink.h"

#include <cstring>

namespace fs {

// #pragma mark - Operation

int32 FSContext::MoveTo(EntryIterator& iterator, YDirectory& target)
{
	if (target.InitCheck() == Y_OK && IsSpecialDir(target, Y_TRASH_DIRECTORY, sTrashDirList))
		return MoveToTrash(iterator);
	return RunOperation([&] {
		PreparingOperation();
		OperationPusher moving(kMoving, this);
		status_t status = Retry([&] { return target.InitCheck(); });
		if (status == Y_OK)
			status = Retry([&] { return target.GetNodeRef(&fTargetDirRef); });
		if (status != Y_OK)
			throw status;
		{
			OperationPusher initializing(kInitializing, this);
			SetTargetVolume(target);
		}
		MaskSaver mask(this);
		BeginCountedOperation(iterator, mask);
		WalkSourceSaver selection(this, &iterator);
		MoveToRecursive(iterator, target, true);
	});
}

int32 FSContext::MoveTo(EntryIterator* iterator, YDirectory target, bool async)
{
	if (async)
		return LaunchAsync(
		    "FS move thread",
		    static_cast<int32 (FSContext::*)(EntryIterator*, YDirectory, bool)>(&FSContext::MoveTo),
		    iterator, target);
	int32 result = MoveTo(*iterator, target);
	delete iterator;
	return result;
}

// #pragma mark - The walk

void FSContext::MoveToRecursive(EntryIterator& iterator, YDirectory& target, bool topLevel)
{
	WalkSourceSaver sourceFolder(this);
	EachCountedEntry(iterator, [&](EntryRef& ref) { MoveEntry(iterator, ref, target, topLevel); });
}

void FSContext::MoveEntry(EntryIterator& iterator, EntryRef& ref, YDirectory& target, bool topLevel)
{
	CheckCancel();
	{
		OperationPusher initializing(kInitializing, this);
		SetUpSourceCache(ref);
		if (topLevel)
			fTopLevelSourceDirRef = fCurrentSourceDirRef;
	}
	YEntry entry;
	char name[Y_FILE_NAME_LENGTH];
	if (Retry([&] { return entry.SetTo(&ref, false); }) != Y_OK ||
	    Retry([&] { return entry.GetName(name); }) != Y_OK)
		throw static_cast<int32>(kSkipEntry);

	y_stat st;
	{
		OperationPusher inspecting(kInspecting, this);
		if (RetryUnlessNotFound([&] { return entry.GetStat(&st); }) != Y_OK)
			throw static_cast<int32>(kSkipEntry); // gone, or the user went on
		SetCurrentEntryType(st.st_mode);
	}
	if (topLevel)
		CheckTargetDirectory(entry, target, is_directory_mode(st.st_mode));

	const bool sameVolume = ref.device == fTargetVolume.Device();
	bool counted = true;
	if (is_link_mode(st.st_mode)) {
		YSymLink link(&entry);
		// An absolute link points to the same place from anywhere on the
		// volume; a relative one is made anew for its new folder.
		if (!sameVolume || link.InitCheck() != Y_OK || !link.IsAbsolute() ||
		    !RenameInto(entry, target, name, &counted)) {
			link.Unset();
			counted = CopyLink(iterator, entry, target, name);
			if (entry.InitCheck() != Y_OK)
				entry.SetTo(&ref, false);
			// Removed only once its copy is there.
			YEntry copy(&target, name, false);
			if (copy.Exists()) {
				OperationPusher deleting(kDeleting, this);
				MaskSaver mask(this);
				mask.AllowSkipOperation();
				try {
					RetryUnlessNotFound([&] { return entry.Remove(); });
				} catch (int32 command) {
					if (command != kSkipOperation)
						throw;
				}
			}
		}
	} else if (!sameVolume || !RenameInto(entry, target, name, &counted)) {
		MoveAcrossVolumes(iterator, ref, entry, target);
		counted = false; // the copy counts its own entries
	}
	if (counted) {
		fInfo.mDoneItems += 1;
		fInfo.SetDirty();
	}
}

// #pragma mark - Within a volume

bool FSContext::RenameInto(YEntry& entry, YDirectory& target, char* name, bool* counted)
{
	for (;;) {
		status_t status = entry.MoveTo(&target, name, false);
		if (status == Y_OK)
			break;
		if (status == Y_CROSS_DEVICE_LINK)
			return false; // another mount of the same volume: copied instead
		if (status == Y_FILE_EXISTS) {
			YEntry existing(&target, name, false);
			if (existing == entry) {
				// Already where it is to go: nothing to do.
				return true;
			}
			int32 interaction =
			    existing.IsDirectory() && entry.IsDirectory() ? kDirectoryExists : kEntryExists;
			char asked[Y_FILE_NAME_LENGTH];
			copy_name(asked, name);
			int32 answer = AnswerNameClash(interaction, entry, target, name, existing);
			if (answer == kEnterBoth && existing.IsDirectory() && entry.IsDirectory()) {
				MergeInto(entry, existing);
				*counted = false;
				return true;
			}
			// A kept answer that leaves the same name in the way would ask
			// itself for ever: the user is asked again.
			if (answer == kRenameSource && strcmp(asked, name) == 0)
				SetInteractionAnswer(interaction, kNoAnswer);
			continue;
		}
		if (status == Y_ENTRY_NOT_FOUND && !entry.Exists())
			throw static_cast<int32>(kSkipEntry); // gone meanwhile
		if (!ErrorHandler(status)) {
			fIgnoredFailures++;
			*counted = false;
			return true; // given up on: it stays where it is
		}
	}
	NextEntryCreated(target, name, &target);
	return true;
}

void FSContext::MergeInto(YEntry& source, YEntry& existing)
{
	YDirectory sourceFolder;
	YDirectory existingFolder;
	DirEntryIterator contents;
	if (Retry([&] { return sourceFolder.SetTo(&source); }) != Y_OK ||
	    Retry([&] { return contents.SetTo(sourceFolder); }) != Y_OK ||
	    Retry([&] { return existingFolder.SetTo(&existing); }) != Y_OK)
		throw static_cast<int32>(kSkipEntry);
	sourceFolder.Unset();
	{
		OperationPusher initializing(kInitializing, this);
		AccumulateItemsAndSize(contents, false);
		fInfo.mTotalItems -= 1;
		fInfo.mCurrentFileProgress = 0;
		fInfo.SetDirty();
	}
	MoveToRecursive(contents, existingFolder, false);
	// Left behind only when something in it was not moved.
	status_t status = source.Remove();
	if (status != Y_OK && status != Y_DIRECTORY_NOT_EMPTY && status != Y_ENTRY_NOT_FOUND)
		RetryUnlessNotFound([&] { return source.Remove(); });
}

// #pragma mark - Across volumes

void FSContext::MoveAcrossVolumes(EntryIterator& iterator, EntryRef& ref, YEntry& entry,
                                  YDirectory& target)
{
	int32 answer = Interaction(kCannotMoveAcrossVolumes);
	OperationPusher copying(kCopying, this);
	{
		OperationPusher initializing(kInitializing, this);
		SetUpSourceCache(ref);
		fInfo.mShowItemCounts = true;
		AccumulateItemsAndSize(entry, true);
		fInfo.mTotalItems -= 1; // the entry itself was counted already
		fInfo.mCurrentFileProgress = 0;
		fInfo.SetDirty();
	}
	bool copied;
	{
		// Each source entry goes as soon as its copy is complete; what was
		// skipped or failed stays, and the folders that hold it.
		FlagSaver removing(fRemoveCopiedSources, answer == kCopyInsteadAndDelete);
		fMoveSourceDevice = ref.device;
		copied = CopyEntry(iterator, ref, target, nullptr, false);
	}
	if (!copied) {
		fInfo.DisableTotals();
		return;
	}
	if (answer == kCopyInsteadAndTrash) {
		YEntry source;
		YDirectory trash;
		if (RetryUnlessNotFound([&] { return source.SetTo(&ref, false); }) == Y_OK &&
		    source.Exists())
			MoveToTrash(ref.device, source, trash);
	}
}

void FSContext::RemoveCopiedSource(YEntry& source, const y_stat& copied, YDirectory& target,
                                   const char* name, bool complete)
{
	y_stat now;
	if (source.GetStat(&now) != Y_OK)
		return; // gone already
	if (now.st_dev != fMoveSourceDevice)
		return; // on a volume mounted inside what is moved
	if (!is_directory_mode(copied.st_mode)) {
		// Only what was copied whole, and not changed since.
		YEntry copy(&target, name, false);
		y_stat copyStat;
		if (!complete || copy.GetStat(&copyStat) != Y_OK)
			return;
		if (is_file_mode(copied.st_mode) &&
		    (now.st_size != copied.st_size || now.st_mtim.tv_sec != copied.st_mtim.tv_sec ||
		     now.st_mtim.tv_nsec != copied.st_mtim.tv_nsec || !is_file_mode(copyStat.st_mode) ||
		     copyStat.st_size != now.st_size))
			return;
	}
	OperationPusher deleting(kDeleting, this);
	MaskSaver mask(this);
	mask.AllowSkipOperation();
	try {
		RetryUnlessNotFound([&]() -> status_t {
			status_t status = source.Remove();
			// A folder that still holds what was not copied stays.
			return status == Y_DIRECTORY_NOT_EMPTY && is_directory_mode(copied.st_mode) ? Y_OK
			                                                                            : status;
		});
	} catch (int32 command) {
		if (command != kSkipOperation && command != kSkipEntry)
			throw;
	}
}

} // namespace fs
