// Duplicating: a copy of each entry beside it, under its name with " copy"
// (then " copy 2" ...), without its original's icon position.
#include "fileops/FSContext.h"

#include "fileops/FSContextPrivate.h"

namespace fs {

// Runs the job inside RunOperation and returns its result. DuplicateRun counts the items, then
// walks the same iterator and hands each entry to DuplicateEntry, which finds a free name and
// calls CopyEntry. The open parent folder and fTargetDirRef carry over between entries, so
// consecutive entries from one folder share them.
int32 FSContext::Duplicate(EntryIterator& iterator)
{
	return RunOperation([&] { DuplicateRun(iterator); });
}

int32 FSContext::Duplicate(EntryIterator* iterator, bool async)
{
	if (async)
		return LaunchAsync(
		    "FS duplicate thread",
		    static_cast<int32 (FSContext::*)(EntryIterator*, bool)>(&FSContext::Duplicate),
		    iterator);
	int32 result = Duplicate(*iterator);
	// The synchronous path owns the iterator: it must come from new and is gone after the call.
	delete iterator;
	return result;
}

void FSContext::DuplicateRun(EntryIterator& iterator)
{
	PreparingOperation();
	OperationPusher duplicating(kDuplicating, this);
	FlagSaver skipPosition(fSkipPosition, true);
	fInfo.Clear();
	fInfo.mShowItemCounts = true;
	InitProgressIndicator();
	{
		OperationPusher initializing(kInitializing, this);
		AccumulateItemsAndSize(iterator, true);
	}
	MaskSaver mask(this);
	mask.Allow(kSkipEntryAllowed | kRetryEntryAllowed);
	OperationBegins();
	WalkSourceSaver selection(this, &iterator);
	YDirectory parent;
	EachEntry(
	    iterator, [&](EntryRef& ref) { DuplicateEntry(iterator, ref, parent); },
	    [this](int32) {
		    fInfo.mCurrentFileProgress = 0;
		    // An entry given up on leaves the total, so 5 items become 4.
		    fInfo.mTotalItems -= 1;
		    fInfo.DisableTotals();
	    });
}

void FSContext::DuplicateEntry(EntryIterator& iterator, EntryRef& ref, YDirectory& parent)
{
	CheckCancel();
	char name[Y_FILE_NAME_LENGTH];
	copy_name(name, ref.name);
	bool reopened;
	{
		OperationPusher initializing(kInitializing, this);
		node_ref folder(ref.device, ref.directory);
		// Must be worked out before SetUpSourceCache moves fCurrentSourceDirRef to this entry's
		// folder; afterwards a change of folder would go unnoticed.
		reopened = fCurrentSourceDir.InitCheck() != Y_OK || fCurrentSourceDirRef != folder ||
		           parent.InitCheck() != Y_OK;
		SetUpSourceCache(ref);
		fTopLevelSourceDirRef = fCurrentSourceDirRef;
	}
	if (reopened) {
		// The copy goes into the entry's own folder.
		YEntry entry;
		if (Retry([&] { return entry.SetTo(&ref, false); }) != Y_OK)
			throw static_cast<int32>(kSkipEntry);
		{
			MaskSaver mask(this);
			mask.Forbid(kRetryAllowed);
			if (Retry([&] { return entry.GetParent(&parent); }) != Y_OK)
				throw static_cast<int32>(kSkipEntry);
		}
		if (Retry([&] { return parent.InitCheck(); }) != Y_OK ||
		    Retry([&] { return parent.GetNodeRef(&fTargetDirRef); }) != Y_OK) {
			// Makes the InitCheck test above fail for the next entry, so the same folder is opened
			// again rather than reused half set up.
			parent.Unset();
			throw static_cast<int32>(kSkipEntry);
		}
		SetTargetVolume(parent);
		CheckTargetDirectory(entry, parent, entry.IsDirectory());
	}
	// Changes only the local buffer; ref keeps the original name, which CopyEntry still needs for
	// the source.
	MakeUniqueName(parent, name, " copy");
	CopyEntry(iterator, ref, parent, name, false);
}

} // namespace fs
