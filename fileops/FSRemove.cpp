// Deleting entries and all inside them: the delete operation over a
// selection, and the steps that replacing a target, freeing space and
// emptying the Trash take. A delete never goes below
// another mount point, and never takes a volume's root.
#include "fileops/FSContext.h"

#include "fileops/FSContextPrivate.h"

#include "storage/Path.h"

namespace fs {

// #pragma mark - Operation

int32 FSContext::Remove(EntryIterator& iterator, bool askFirst)
{
	return RunOperation([&] { RemoveRun(iterator, askFirst); });
}

// Takes over the iterator, which must come from new: the synchronous path deletes it after the
// run, and the asynchronous one passes it on to this same overload in the thread. The cast picks
// that overload among the several named Remove.
int32 FSContext::Remove(EntryIterator* iterator, bool askFirst, bool async)
{
	if (async)
		return LaunchAsync(
		    "FS delete thread",
		    static_cast<int32 (FSContext::*)(EntryIterator*, bool, bool)>(&FSContext::Remove),
		    iterator, askFirst);
	int32 result = Remove(*iterator, askFirst);
	delete iterator;
	return result;
}

void FSContext::RemoveRun(EntryIterator& iterator, bool askFirst)
{
	PreparingOperation();
	// Kept outside the block so that the answer outlives the kDeleting pusher: that operation has
	// to be off the stack before MoveToTrashRun starts its own. An answer other than these two
	// leaves the entries alone.
	int32 answer = kDelete;
	{
		OperationPusher deleting(kDeleting, this);
		if (askFirst) {
			MaskSaver mask(this);
			mask.Forbid(kRetryEntryAllowed | kRetryAllowed);
			answer = Interaction(kConfirmDelete);
		}
		if (answer == kDelete) {
			fInfo.Clear();
			InitProgressIndicator();
			{
				OperationPusher initializing(kInitializing, this);
				AccumulateItemsAndSize(iterator, true);
			}
			MaskSaver mask(this);
			mask.Allow(kSkipEntryAllowed | kRetryEntryAllowed);
			OperationBegins();
			RemoveRecursive(iterator, true, true);
			return;
		}
	}
	// The same entries go to the Trash instead, as an operation of its own.
	if (answer == kMoveToTrash)
		MoveToTrashRun(iterator);
}

// #pragma mark - Steps

void FSContext::Remove(YEntry& entry, int32 operation)
{
	// Runs as a step of a larger operation, so it passes false for countDone: the progress totals
	// belong to the operation around it and must not move.
	OperationPusher pusher(operation, this);
	entry_ref ref;
	if (Retry([&] { return entry.GetRef(&ref); }) != Y_OK)
		return;
	SingleEntryIterator iterator(ref);
	MaskSaver mask(this);
	mask.Allow(kSkipEntryAllowed | kRetryEntryAllowed);
	RemoveRecursive(iterator, false, true);
}

void FSContext::Remove(YDirectory& folder, const char* name)
{
	if (Retry([&] { return folder.InitCheck(); }) != Y_OK)
		return;
	YEntry entry;
	// A name that is not there is no error here, since the aim is that it be gone.
	if (RetryUnlessNotFound([&] { return entry.SetTo(&folder, name, false); }) != Y_OK)
		return;
	if (entry.Exists())
		Remove(entry, kDeleting);
}

void FSContext::Remove(YPath& path)
{
	YEntry entry;
	if (RetryUnlessNotFound([&] { return entry.SetTo(path.Path(), false); }) != Y_OK)
		return;
	if (entry.Exists())
		Remove(entry, kDeleting);
}

void FSContext::RemoveRecursive(EntryIterator& iterator, bool countDone, bool notify)
{
	EachEntry(
	    iterator, [&](EntryRef& ref) { RemoveEntry(ref, countDone, notify); },
	    [&](int32) {
		    // An entry that ends up here lowers the total instead of raising the done count: 3 of
		    // 10 becomes 3 of 9.
		    if (countDone) {
			    fInfo.mCurrentFileProgress = 0;
			    fInfo.mTotalItems -= 1;
			    fInfo.SetDirty();
		    }
	    });
}

void FSContext::RemoveEntry(const EntryRef& ref, bool countDone, bool notify)
{
	CheckCancel();
	YEntry entry;
	y_stat st;
	{
		OperationPusher initializing(kInitializing, this);
		if (Retry([&] { return entry.SetTo(&ref, false); }) != Y_OK)
			return;
		if (RetryUnlessNotFound([&] { return entry.GetStat(&st); }) != Y_OK)
			return; // gone already
		SetCurrentEntryType(st.st_mode);
	}
	// Only the entries a caller names are announced; the recursion below passes false for what
	// lies inside them.
	if (notify)
		AboutToDeleteOrTrash(entry);
	// Another volume mounted here is not part of this folder, and a volume's
	// root is never deleted.
	if (st.st_dev != ref.device)
		return;
	if (is_directory_mode(st.st_mode)) {
		YDirectory folder(&entry);
		if (folder.InitCheck() == Y_OK && folder.IsRootDirectory())
			return;
	}
	for (;;) {
		// Removal is tried before looking inside, so files and empty folders need just this call.
		// Only Y_DIRECTORY_NOT_EMPTY leads to the contents, and an entry that vanished meanwhile
		// counts as removed.
		status_t status = entry.Remove();
		if (status == Y_OK || status == Y_ENTRY_NOT_FOUND)
			break;
		if (status == Y_DIRECTORY_NOT_EMPTY) {
			YDirectory folder;
			DirEntryIterator contents;
			if (Retry([&] { return folder.SetTo(&entry); }) == Y_OK &&
			    Retry([&] { return contents.SetTo(folder); }) == Y_OK) {
				// Let go before the recursion, so that a deep tree does not keep this folder
				// object open at each level as well as the iterator.
				folder.Unset();
				RemoveRecursive(contents, countDone, false);
			}
			// The recursion reports nothing back, so this second try is what shows whether
			// something is still inside, be it skipped, on another volume or newly made. If
			// ErrorHandler then answers true, the loop starts over and walks the remaining
			// contents again.
			status = entry.Remove();
			if (status == Y_OK || status == Y_ENTRY_NOT_FOUND)
				break;
		}
		if (!ErrorHandler(status))
			break;
	}
	if (countDone) {
		fInfo.mDoneItems += 1;
		fInfo.SetDirty();
	}
}

bool FSContext::RemoveIfNewer(YEntry& source, YEntry& other)
{
	time_t sourceTime;
	time_t otherTime;
	if (Retry([&] { return source.GetModificationTime(&sourceTime); }) != Y_OK ||
	    Retry([&] { return other.GetModificationTime(&otherTime); }) != Y_OK)
		return false;
	// Equal times keep the other entry: with both at 100 the answer is false, and the source needs
	// at least 101 to replace it.
	if (otherTime >= sourceTime)
		return false;
	RemoveAsStep(other);
	// True means that the removal was due and has been run, not that the entry is gone, because
	// RemoveAsStep swallows a skip. RestoreFromTrash finds out by trying its rename again.
	return true;
}

void FSContext::RemoveAsStep(YEntry& entry)
{
	OperationPusher deleting(kDeleting, this);
	MaskSaver mask(this);
	mask.AllowSkipOperation();
	try {
		Remove(entry, kDeleting);
	} catch (int32 command) {
		// Skipping ends this deletion alone and the caller carries on; any other command, such as
		// one that ends the whole operation, travels on to the outer handlers.
		if (command != kSkipOperation)
			throw;
	}
}

// False covers both a missing entry and one that is as new or newer, so a caller that must tell
// them apart has to look for itself.
bool FSContext::RemoveIfNewer(YEntry& source, YDirectory& folder, const char* name)
{
	YEntry other;
	if (RetryUnlessNotFound([&] { return other.SetTo(&folder, name, false); }) != Y_OK ||
	    !other.Exists())
		return false;
	return RemoveIfNewer(source, other);
}

} // namespace fs
