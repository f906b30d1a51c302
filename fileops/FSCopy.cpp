// Copying: the copy operation over a selection, the walk through folders, one
// entry, one folder and one file, the name clashes in the target, and the
// checks that refuse impossible targets.
#include "fileops/FSContext.h"

#include "fileops/DataFile.h"
#include "fileops/FSContextPrivate.h"

#include "storage/FsInfo.h"
#include "storage/Path.h"

#include <algorithm>
#include <cstring>

namespace fs {

// #pragma mark - Operations

int32 FSContext::CopyTo(EntryIterator& iterator, YDirectory& target)
{
	return RunOperation([&] {
		PreparingOperation();
		// Pushed before anything can throw, so that the pop that ends the
		// operation always comes.
		OperationPusher copying(kCopying, this);
		status_t status = Retry([&] { return target.InitCheck(); });
		if (status == Y_OK)
			status = Retry([&] { return target.GetNodeRef(&fTargetDirRef); });
		if (status != Y_OK)
			throw status; // nothing can be copied into a folder that is not there

		fInfo.Clear();
		fInfo.mShowItemCounts = true;
		InitProgressIndicator();
		{
			OperationPusher initializing(kInitializing, this);
			SetTargetVolume(target);
			AccumulateItemsAndSize(iterator, true);
		}
		MaskSaver mask(this);
		mask.Allow(kSkipEntryAllowed | kRetryEntryAllowed);
		CheckFreeSpaceOnTarget(fInfo.mTotalSize, kNoSpace);
		OperationBegins();
		fTopLevelIterator = &iterator;
		CopyRecursive(iterator, target, true);
		fTopLevelIterator = nullptr;
	});
}

int32 FSContext::CopyFileTo(const entry_ref& sourceRef, YDirectory& target, char* name)
{
	return RunOperation([&] {
		OperationPusher copying(kCopying, this);
		EntryRef ref(sourceRef);
		CurrentEntrySaver saver(this);
		SetCurrentEntry(&ref);
		PreparingOperation();
		if (Retry([&] { return target.InitCheck(); }) != Y_OK ||
		    Retry([&] { return target.GetNodeRef(&fTargetDirRef); }) != Y_OK)
			throw target.InitCheck() != Y_OK ? target.InitCheck() : Y_ENTRY_NOT_FOUND;
		SourceCacheSaver cache(this);
		YEntry source;
		{
			OperationPusher initializing(kInitializing, this);
			SetUpSourceCache(ref);
			SetTargetVolume(target);
			y_stat st;
			if (Retry([&] { return source.SetTo(&ref, false); }) != Y_OK ||
			    Retry([&] { return source.GetStat(&st); }) != Y_OK)
				throw source.InitCheck() != Y_OK ? source.InitCheck() : Y_ENTRY_NOT_FOUND;
			SetCurrentEntryType(st.st_mode);
			CheckFreeSpaceOnTarget(st.st_size, kNoSpace);
		}
		OperationBegins();
		char buffer[Y_FILE_NAME_LENGTH];
		copy_name(buffer, name != nullptr ? name : ref.name);
		CopyFile(source, target, buffer);
		if (name != nullptr)
			copy_name(name, buffer);
	});
}

// #pragma mark - The walk

void FSContext::SetUpSourceCache(const EntryRef& ref)
{
	node_ref folder(ref.device, ref.directory);
	if (fCurrentSourceDir.InitCheck() != Y_OK || fCurrentSourceDirRef != folder) {
		fCurrentSourceDirRef = folder;
		Retry([&] { return fCurrentSourceDir.SetTo(&folder); });
	}
	if (ref.device != fSourceDevice) {
		fSourceDevice = ref.device;
		fSameDevice = IsTargetOnSameDevice();
	}
}

status_t FSContext::FolderRef(YDirectory& folder, node_ref* ref)
{
	if (&folder == fWalkTarget) {
		*ref = fWalkTargetRef;
		return Y_OK;
	}
	return folder.GetNodeRef(ref);
}

void FSContext::CopyRecursive(EntryIterator& iterator, YDirectory& target, bool topLevel)
{
	// The folder copied into, for every entry of this walk.
	struct WalkTargetSaver
	{
		FSContext* context;
		YDirectory* target;
		node_ref ref;
		~WalkTargetSaver()
		{
			context->fWalkTarget = target;
			context->fWalkTargetRef = ref;
		}
	} walkTarget{this, fWalkTarget, fWalkTargetRef};
	if (target.GetNodeRef(&fWalkTargetRef) == Y_OK)
		fWalkTarget = &target;
	else
		fWalkTarget = nullptr;

	// Left closed at the end, however the walk ends.
	WalkSourceSaver sourceFolder(this);

	EachEntry(
	    iterator,
	    [&](EntryRef& ref) {
		    {
			    OperationPusher initializing(kInitializing, this);
			    SetUpSourceCache(ref);
			    if (topLevel)
				    fTopLevelSourceDirRef = fCurrentSourceDirRef;
		    }
		    CopyEntry(iterator, ref, target, nullptr, topLevel);
	    },
	    [this](int32) {
		    fInfo.mCurrentFileProgress = 0;
		    fInfo.mTotalItems -= 1;
		    fInfo.DisableTotals();
	    });
}

bool FSContext::CopyEntry(EntryIterator& iterator, EntryRef& ref, YDirectory& target,
                          const char* name, bool topLevel)
{
	char nameBuffer[Y_FILE_NAME_LENGTH];
	copy_name(nameBuffer, name != nullptr ? name : ref.name);

	YEntry entry;
	y_stat st = {};
	bool known = false;
	const int32 ignoredBefore = fIgnoredFailures;
	try {
		node_ref targetRef;
		if (name == nullptr && FolderRef(target, &targetRef) == Y_OK &&
		    targetRef == fCurrentSourceDirRef)
			Refuse(kSameFolder);
		{
			OperationPusher inspecting(kInspecting, this);
			if (Retry([&] { return entry.SetTo(&fCurrentSourceDir, ref.name, false); }) != Y_OK ||
			    Retry([&] { return entry.GetStat(&st); }) != Y_OK)
				throw static_cast<int32>(kSkipEntry); // the user went on without it
			known = true;
			SetCurrentEntryType(st.st_mode);
		}
		CheckCancel();
		if (topLevel)
			CheckTargetDirectory(entry, target, is_directory_mode(st.st_mode));

		bool counted = true;
		if (is_directory_mode(st.st_mode)) {
			CopyDirectory(iterator, entry, target, nameBuffer);
			fInfo.mDoneDirectories += 1;
		} else if (is_link_mode(st.st_mode)) {
			counted = CopyLink(iterator, entry, target, nameBuffer);
			if (counted)
				fInfo.mDoneLinks += 1;
		} else if (is_file_mode(st.st_mode)) {
			CopyFile(entry, target, nameBuffer, &st);
			fInfo.mDoneFiles += 1;
		} else {
			Interaction(kIrregularFile);
			counted = false;
		}
		if (counted)
			fInfo.mDoneItems += 1;
		fInfo.SetDirty();
	} catch (int32 command) {
		if (command != kSkipEntry)
			throw;
		if (known && is_file_mode(st.st_mode)) {
			fInfo.mTotalFiles -= 1;
			fInfo.mTotalItems -= 1;
			fInfo.mTotalSize -= st.st_size;
		} else if (known && is_link_mode(st.st_mode)) {
			fInfo.mTotalLinks -= 1;
			fInfo.mTotalItems -= 1;
		} else if (known && is_directory_mode(st.st_mode)) {
			fInfo.mTotalDirectories -= 1;
			fInfo.mTotalItems -= 1;
			fInfo.DisableTotals(); // its contents stay in the totals
		}
		fInfo.mCurrentFileProgress = 0;
		fInfo.SetDirty();
		return false;
	}
	if (fRemoveCopiedSources) {
		// A link whose target was copied in its place has let go of it.
		if (entry.InitCheck() != Y_OK)
			entry.SetTo(&ref, false);
		RemoveCopiedSource(entry, st, target, nameBuffer, fIgnoredFailures == ignoredBefore);
	}
	return true;
}

// #pragma mark - Name clashes

int32 FSContext::AnswerNameClash(int32 interaction, YEntry& source, YDirectory& target, char* name,
                                 YEntry& existing)
{
	char original[Y_FILE_NAME_LENGTH];
	copy_name(original, name);
	char proposed[Y_FILE_NAME_LENGTH];
	copy_name(proposed, name);

	int32 answer;
	{
		NameClash clash(this, name, proposed, &existing);
		answer = Interaction(interaction);
	}
	// The answers that would take the source with the existing entry are
	// not carried out; the question comes again.
	bool guardsSource = (answer == kReplace || answer == kReplaceIfNewer ||
	                     answer == kMoveTargetToTrash || answer == kRenameTarget) &&
	                    holds(existing, source);
	if (guardsSource) {
		SetInteractionAnswer(interaction, kNoAnswer);
		return answer;
	}

	switch (answer) {
	case kReplace: {
		// A rename within the volume needs no room.
		if (fOperationStack.Top() != kMoving && source.IsFile() && existing.IsFile()) {
			// Room for the new file, counting what the old one frees, before
			// the old one goes.
			off_t sourceSize = 0;
			off_t existingSize = 0;
			source.GetSize(&sourceSize);
			existing.GetSize(&existingSize);
			CheckFreeSpaceOnTarget(std::max<off_t>(0, sourceSize - existingSize), kNoSpaceForFile);
		}
		RemoveAsStep(existing);
		break;
	}
	case kReplaceIfNewer:
		if (!RemoveIfNewer(source, existing))
			throw static_cast<int32>(kSkipEntry);
		break;
	case kMakeUniqueName:
		MakeUniqueName(target, name, nullptr);
		break;
	case kMoveTargetToTrash: {
		YDirectory trash;
		MoveToTrash(fTargetVolume.Device(), existing, trash);
		break;
	}
	case kRenameTarget: {
		if (!IsValidNewName(proposed) || strcmp(proposed, name) == 0)
			break; // ask again
		OperationPusher renaming(kRenaming, this);
		MaskSaver mask(this);
		mask.Allow(kIgnoreAllowed);
		if ((fAllowedCommands & kSkipOperationAllowed) != 0)
			mask.AllowSkipOperation();
		Retry([&] { return existing.Rename(proposed); });
		break;
	}
	case kRenameSource:
		// The dialog wrote the user's name into the buffer; one that is not
		// a plain entry name is not taken.
		if (!IsValidNewName(name))
			copy_name(name, original);
		break;
	case kEnterBoth:
	case kAppend:
	case kContinue:
		break;
	default:
		// Nothing changes: a kept answer would ask itself for ever.
		if (fInteractionAnswers[interaction] == answer)
			fInteractionAnswers[interaction] = kNoAnswer;
		break;
	}
	return answer;
}

// #pragma mark - Folders

void FSContext::CopyDirectory(EntryIterator&, YEntry& source, YDirectory& target, char* name)
{
	FlagSaver created(fTargetDirCreated, false);
	MaskSaver mask(this);
	mask.Allow(kSkipDirectoryAllowed);

	YDirectory newFolder;
	for (;;) {
		status_t status = newFolder.SetTo(&target, name);
		if (status == Y_OK) {
			YEntry existing(&target, name);
			if (AnswerNameClash(kDirectoryExists, source, target, name, existing) == kEnterBoth)
				break;
			continue;
		}
		if (status == Y_BAD_VALUE) {
			YEntry existing(&target, name);
			if (existing.Exists()) {
				AnswerNameClash(kEntryExists, source, target, name, existing);
				continue;
			}
		}
		if (status == Y_ENTRY_NOT_FOUND) {
			OperationPusher creating(kCreatingDirectory, this);
			status = Retry([&] { return target.CreateDirectory(name, &newFolder); });
			if (status != Y_OK)
				throw static_cast<int32>(kSkipEntry); // nowhere to copy into
			fTargetDirCreated = true;
			break;
		}
		if (!ErrorHandler(status))
			throw static_cast<int32>(kSkipEntry);
	}

	try {
		YDirectory sourceFolder;
		y_stat sourceStat;
		if (Retry([&] { return sourceFolder.SetTo(&source); }) != Y_OK ||
		    Retry([&] { return sourceFolder.GetStat(&sourceStat); }) != Y_OK)
			throw static_cast<int32>(kSkipEntry);
		CopyAdditionals(sourceFolder, newFolder, &sourceStat, kAttributesPart);
		node_ref targetRef;
		if (FolderRef(target, &targetRef) == Y_OK)
			NextEntryCreated(targetRef, newFolder);

		DirEntryIterator folderIterator;
		Retry([&] { return folderIterator.SetTo(sourceFolder); });
		CopyRecursive(folderIterator, newFolder, false);
		// The times, owner and permissions once the contents are in: new
		// entries would change the times, and a read-only folder could take
		// none.
		YEntry newEntry;
		DataNode newNode;
		if (Retry([&] { return newFolder.GetEntry(&newEntry); }) == Y_OK &&
		    Retry([&] { return newNode.SetTo(&newEntry); }) == Y_OK)
			CopyAdditionals(sourceFolder, newNode, &sourceStat, kStatPart);
	} catch (int32 command) {
		// In a move, what the folder holds was moved there already: it
		// stays, and what was not copied stays at its source.
		if (fTargetDirCreated && newFolder.InitCheck() == Y_OK && !fRemoveCopiedSources) {
			OperationPusher cleaning(kCleaningUp, this);
			MaskSaver cleanMask(this);
			cleanMask.Forbid(kSkipEntryAllowed | kRetryEntryAllowed | kRetryAllowed |
			                 kSkipDirectoryAllowed);
			if (Interaction(kDirectoryIncomplete) == kDelete) {
				YEntry incomplete;
				if (newFolder.GetEntry(&incomplete) == Y_OK) {
					newFolder.Unset();
					Remove(incomplete, kRemovingSkippedDirectory);
				}
			}
		}
		if (command == kSkipDirectory)
			throw static_cast<int32>(kSkipEntry);
		throw;
	}
}

// #pragma mark - Files

void FSContext::CopyFile(YEntry& source, YDirectory& target, char* name, const y_stat* known)
{
	DataFile sourceFile;
	y_stat before;
	if (Retry([&] { return sourceFile.SetTo(&source, Y_READ_ONLY); }) != Y_OK)
		throw static_cast<int32>(kSkipEntry);
	if (known != nullptr) {
		// The times and mode as found before any reading; the size as the
		// open file has it.
		before = *known;
		off_t openSize;
		if (Retry([&] { return sourceFile.GetHostStat(&openSize, nullptr, nullptr); }) != Y_OK)
			throw static_cast<int32>(kSkipEntry);
		before.st_size = openSize;
	} else if (Retry([&] { return sourceFile.GetStat(&before); }) != Y_OK) {
		throw static_cast<int32>(kSkipEntry);
	}
	off_t size = before.st_size;

	FlagSaver created(fTargetFileCreated, false);
	bool appending = false;
	off_t originalSize = 0;
	DataFile targetFile;
	CheckCancel();
	for (;;) {
		// Made only where nothing is: an entry that appears meanwhile is
		// never erased, it is a name clash like any other.
		YEntry existing(&target, name, false);
		status_t status =
		    targetFile.SetTo(&existing, Y_WRITE_ONLY | Y_CREATE_FILE | Y_FAIL_IF_EXISTS);
		if (status == Y_OK) {
			fTargetFileCreated = true;
			// Nobody else reads what is still on its way: the permissions of
			// the source come last.
			if (ShouldCopy(kCopyPermissions))
				targetFile.SetPermissions(0600);
			break;
		}
		if (status != Y_FILE_EXISTS || !existing.Exists()) {
			if (!ErrorHandler(status))
				throw static_cast<int32>(kSkipEntry);
			continue;
		}
		int32 interaction = existing.IsFile() ? kFileExists : kEntryExists;
		int32 answer = AnswerNameClash(interaction, source, target, name, existing);
		if ((answer == kAppend || answer == kContinue) && existing.IsFile()) {
			if (Retry([&] { return targetFile.SetTo(&existing, Y_WRITE_ONLY); }) != Y_OK)
				throw static_cast<int32>(kSkipEntry);
			targetFile.GetSize(&originalSize);
			targetFile.Seek(originalSize, SEEK_SET);
			appending = true;
			if (answer == kContinue) {
				// The bytes already there are taken as copied.
				sourceFile.Seek(std::min(originalSize, size), SEEK_SET);
				fInfo.mTotalSize -= std::min(originalSize, size);
			}
			break;
		}
	}

	try {
		node_ref targetRef;
		if (!appending && FolderRef(target, &targetRef) == Y_OK)
			NextEntryCreated(targetRef, targetFile);
		CheckFreeSpaceOnTarget(size - (appending ? sourceFile.Position() : 0), kNoSpaceForFile);

		fInfo.mCurrentFileSize = size;
		fInfo.mCurrentFileProgress = 0;
		fInfo.SetDirty();
		EffectiveCopyBegins();
		if (size > kTwoDeviceThreshold)
			sourceFile.AdviseSequential();
		if (fSameDevice || size <= kTwoDeviceThreshold) {
			CopyFileInnerLoop(sourceFile, targetFile,
			                  appending ? size - sourceFile.Position() : size);
		} else {
			SetBufferSize(0);
			CopyFileInnerLoopTwoDevices(sourceFile, targetFile, sourceFile.LooksSparse());
		}
		EffectiveCopyEnds();
		fWrittenSinceFree += size;
		fInfo.mCurrentFileSize = 0;
		CopyAdditionals(sourceFile, targetFile, &before);
	} catch (int32 command) {
		fInfo.mCurrentFileSize = 0;
		FinishPartialFile(command, target, name, appending, originalSize);
		if (fDeferredCommand != kNoAnswer) {
			int32 deferred = fDeferredCommand;
			fDeferredCommand = kNoAnswer;
			throw deferred;
		}
		throw;
	}
	if (fDeferredCommand != kNoAnswer) {
		int32 deferred = fDeferredCommand;
		fDeferredCommand = kNoAnswer;
		throw deferred;
	}
}

void FSContext::FinishPartialFile(int32, YDirectory& target, const char* name, bool appending,
                                  off_t originalSize)
{
	OperationPusher cleaning(kCleaningUp, this);
	MaskSaver mask(this);
	mask.Forbid(kSkipEntryAllowed | kRetryEntryAllowed | kRetryAllowed | kSkipDirectoryAllowed);
	if (!appending) {
		// A file this copy made: never left looking complete without the
		// user's word.
		YEntry partial(&target, name, false);
		if (partial.Exists() && Interaction(kFileIncomplete) == kDelete)
			RetryUnlessNotFound([&] { return partial.Remove(); });
	} else {
		// The user's own file, appended to: only its size is offered back.
		if (Interaction(kAppendIncomplete) == kResetSize) {
			OperationPusher setting(kSettingFileSize, this);
			DataFile file;
			YEntry entry(&target, name, false);
			if (Retry([&] { return file.SetTo(&entry, Y_WRITE_ONLY); }) == Y_OK)
				Retry([&] { return file.SetSize(originalSize); });
		}
	}
}

// #pragma mark - Created entries

void FSContext::NextEntryCreated(YDirectory& directory, const char* name, YDirectory* parent)
{
	YNode node;
	if (Retry([&] { return node.SetTo(&directory, name); }) != Y_OK)
		return;
	node_ref folder;
	if ((parent != nullptr ? parent : &directory)->GetNodeRef(&folder) == Y_OK)
		NextEntryCreated(folder, node);
}

// #pragma mark - Target checks

void FSContext::CheckTargetDirectory(YEntry& source, YDirectory& target, bool sourceIsFolder)
{
	YEntry targetEntry;
	if (Retry([&] { return target.GetEntry(&targetEntry); }) != Y_OK)
		return;

	node_ref targetRef;
	node_ref trashRef;
	if (target.GetNodeRef(&targetRef) == Y_OK &&
	    FindSpecialDir(trashRef, targetRef.device, Y_TRASH_DIRECTORY, sTrashDirList) == Y_OK) {
		YDirectory trash(&trashRef);
		if (trashRef == targetRef || (trash.InitCheck() == Y_OK && trash.Contains(&targetEntry))) {
			MaskSaver mask(this);
			mask.Forbid(kRetryEntryAllowed | kRetryAllowed);
			Refuse(kIntoTrash);
		}
	}

	YPath path;
	if (targetEntry.GetPath(&path) == Y_OK && strcmp(path.Path(), "/") == 0)
		Refuse(kIntoRoot);

	if (sourceIsFolder && fCurrentSourceDir.InitCheck() == Y_OK &&
	    fCurrentSourceDir.Contains(&targetEntry)) {
		YDirectory sourceFolder;
		if (Retry([&] { return sourceFolder.SetTo(&source); }) != Y_OK)
			return;
		node_ref sourceRef;
		sourceFolder.GetNodeRef(&sourceRef);
		if (sourceRef == targetRef || sourceFolder.Contains(&targetEntry))
			Refuse(kIntoItself);
	}
}

void FSContext::Refuse(int32 interaction)
{
	for (;;) {
		int32 answer = Interaction(interaction);
		// An answer that returns changes nothing: ask again, and never from
		// a kept answer, which would ask itself for ever.
		if (fInteractionAnswers[interaction] == answer)
			fInteractionAnswers[interaction] = kNoAnswer;
	}
}

// #pragma mark - Devices

bool FSContext::IsTargetOnSameDevice()
{
	device_t target = fTargetVolume.Device();
	if (fTargetVolume.InitCheck() != Y_OK || fSourceDevice < 0)
		return false;
	if (target == fSourceDevice)
		return true;
	// Two partitions of one disk: their names differ only in the last part.
	fs_info targetInfo;
	fs_info sourceInfo;
	if (fs_stat_dev(target, &targetInfo) != Y_OK || fs_stat_dev(fSourceDevice, &sourceInfo) != Y_OK)
		return false;
	char* targetSlash = strrchr(targetInfo.device_name, '/');
	char* sourceSlash = strrchr(sourceInfo.device_name, '/');
	if (targetSlash == nullptr || sourceSlash == nullptr)
		return false;
	*targetSlash = '\0';
	*sourceSlash = '\0';
	return targetInfo.device_name[0] != '\0' &&
	       strcmp(targetInfo.device_name, sourceInfo.device_name) == 0;
}

status_t FSContext::SetTargetVolume(YDirectory& target)
{
	node_ref ref;
	status_t status = target.GetNodeRef(&ref);
	if (status != Y_OK)
		return status;
	return SetTargetVolume(ref.device);
}

status_t FSContext::SetTargetVolume(device_t device)
{
	status_t status = fTargetVolume.SetTo(device);
	fTargetReadOnly = status == Y_OK && fTargetVolume.IsReadOnly();
	fTargetKnowsAttr = status != Y_OK || fTargetVolume.KnowsAttr();
	fTargetFreeTime = 0;
	if (status == Y_OK && fSourceDevice >= 0)
		fSameDevice = IsTargetOnSameDevice();
	return status;
}

} // namespace fs
