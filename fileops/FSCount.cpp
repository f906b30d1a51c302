// Counting in advance: the entries and bytes an operation will go through, so
// that its progress can be shown against totals.
#include "fileops/FSContext.h"

#include "fileops/FSContextPrivate.h"

namespace fs {

// Counts into fInfo and then rewinds, so the caller can go through the same entries again for the
// work itself. Commands arrive here as thrown int32 values.
void FSContext::AccumulateItemsAndSize(EntryIterator& iterator, bool recursive)
{
	if (fInfo.mTotalsDisabled)
		return;
	try {
		OperationPusher calculating(kCalculatingTotalSize, this);
		MaskSaver mask(this);
		// Lets the skip answer be given while counting; the catch below takes it as giving up the
		// totals, not the work.
		mask.AllowSkipOperation();
		CalculateItemsAndSizeRecursive(iterator, fInfo, recursive);
		iterator.Rewind();
	} catch (int32 command) {
		// The walk may have stopped midway, so the entries go back to the start first.
		iterator.Rewind();
		fInfo.DisableTotals();
		// Without totals the work goes on; anything else ends it.
		if (command != kSkipOperation)
			throw;
	}
}

void FSContext::AccumulateItemsAndSize(YEntry& entry, bool recursive)
{
	entry_ref ref;
	if (Retry([&] { return entry.GetRef(&ref); }) != Y_OK)
		return;
	SingleEntryIterator iterator(ref);
	AccumulateItemsAndSize(iterator, recursive);
}

// Counts as an operation of its own, into the caller's info and with subfolders included.
int32 FSContext::CalculateItemsAndSize(EntryIterator& iterator, ProgressInfo& info)
{
	return RunOperation([&] {
		PreparingOperation();
		OperationPusher calculating(kCalculatingTotalSize, this);
		OperationBegins();
		CalculateItemsAndSizeRecursive(iterator, info, true);
		iterator.Rewind();
	});
}

// Goes depth first and adds as it finds: a folder with files of 100 and 50 bytes adds one folder,
// two files, three items and 150 bytes. Other kinds of entry add nothing.
void FSContext::CalculateItemsAndSizeRecursive(EntryIterator& iterator, ProgressInfo& info,
                                               bool recursive)
{
	EntryRef ref;
	while (iterator.GetNext(ref)) {
		CheckCancel();
		CurrentEntrySaver saver(this);
		SetCurrentEntry(&ref);
		SetCurrentEntryType(0);
		YEntry entry;
		y_stat st;
		{
			OperationPusher inspecting(kInspecting, this);
			if (Retry([&] { return entry.SetTo(&ref, false); }) != Y_OK)
				continue;
			if (Retry([&] { return entry.GetStat(&st); }) != Y_OK)
				continue;
		}
		if (is_directory_mode(st.st_mode)) {
			// Counted before it is opened, so a folder that can't be read is still an item.
			info.mTotalDirectories += 1;
			info.mTotalItems += 1;
			info.SetDirty();
			if (recursive) {
				DirEntryIterator folder;
				YDirectory directory;
				if (Retry([&] { return directory.SetTo(&entry); }) != Y_OK)
					continue;
				if (Retry([&] { return folder.SetTo(directory); }) != Y_OK)
					continue;
				CalculateItemsAndSizeRecursive(folder, info, true);
			}
		} else if (is_file_mode(st.st_mode)) {
			info.mTotalFiles += 1;
			info.mTotalItems += 1;
			info.mTotalSize += st.st_size;
			info.SetDirty();
		} else if (is_link_mode(st.st_mode)) {
			info.mTotalLinks += 1;
			info.mTotalItems += 1;
			info.SetDirty();
		}
	}
}

} // namespace fs
