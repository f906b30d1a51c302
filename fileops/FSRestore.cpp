// Restoring from the Trash: each entry goes back to the place its
// "_orc/original_path" records (or, inside a trashed folder, to its place
// below the folder's), the missing folders on the way made anew. The record
// comes from whatever wrote the attribute, another program or disk included:
// only a plain absolute path that stays on the entry's own volume, outside
// the Trash and reached through folders alone, is followed.
#include "fileops/FSContext.h"

#include "fileops/FSContextPrivate.h"
#include "fileops/FSNames.h"

#include "storage/Node.h"
#include "storage/Path.h"
#include "support/TypeConstants.h"

#include <cerrno>
#include <string>
#include <sys/stat.h>

namespace fs {

namespace {

// The volume an entry lies on (-1 when it cannot be told).
device_t entry_volume(const YEntry& entry)
{
	entry_ref ref;
	return entry.GetRef(&ref) == Y_OK ? ref.device : -1;
}

// The attribute's bytes, or a negative status (absent: Y_ENTRY_NOT_FOUND).
ssize_t read_original_path(const YNode& node, char* buffer, size_t size)
{
	if (node.InitCheck() != Y_OK)
		return node.InitCheck();
	return node.ReadAttr(FSContext::kAttrOriginalPath, Y_STRING_TYPE, 0, buffer, size);
}

} // namespace

// #pragma mark - The recorded place

status_t FSContext::GetOriginalPath(YNode& node, YPath& path)
{
	char buffer[kMaxOriginalPathBytes];
	ssize_t read = read_original_path(node, buffer, sizeof(buffer));
	if (read < 0)
		return static_cast<status_t>(read);
	std::string text;
	y_stat st;
	status_t status = node.GetStat(&st);
	if (status != Y_OK)
		return status;
	if (check_original_path(buffer, static_cast<size_t>(read), &text) != nullptr ||
	    CheckDestination(st.st_dev, text) != nullptr)
		return Y_BAD_VALUE;
	return path.SetTo(text.c_str());
}

status_t FSContext::GetOriginalPath(YEntry& entry, YPath& path)
{
	YNode node(&entry);
	return GetOriginalPath(node, path);
}

// #pragma mark - Operation

int32 FSContext::RestoreFromTrash(EntryIterator& iterator)
{
	return RunOperation([&] { RestoreFromTrashRun(iterator); });
}

int32 FSContext::RestoreFromTrash(EntryIterator* iterator, bool async)
{
	if (async)
		return LaunchAsync(
		    "FS restore thread",
		    static_cast<int32 (FSContext::*)(EntryIterator*, bool)>(&FSContext::RestoreFromTrash),
		    iterator);
	int32 result = RestoreFromTrash(*iterator);
	delete iterator;
	return result;
}

void FSContext::RestoreFromTrashRun(EntryIterator& iterator)
{
	PreparingOperation();
	OperationPusher restoring(kRestoringFromTrash, this);
	MaskSaver mask(this);
	BeginCountedOperation(iterator, mask);
	EachCountedEntry(iterator, [&](EntryRef& ref) {
		CheckCancel();
		YEntry entry;
		{
			OperationPusher initializing(kInitializing, this);
			if (Retry([&] { return entry.SetTo(&ref, false); }) != Y_OK)
				throw static_cast<int32>(kSkipEntry);
			if (fTargetVolume.Device() != ref.device)
				SetTargetVolume(ref.device);
		}
		RestoreFromTrash(entry);
		fInfo.mDoneItems += 1;
		fInfo.SetDirty();
	});
}

// #pragma mark - One entry

void FSContext::RestoreFromTrash(YEntry& entry)
{
	std::string destination;
	if (!RestoreDestination(entry, &destination))
		return;
	YPath path(destination.c_str());
	if (path.InitCheck() != Y_OK)
		return;
	CreateDirectory(path, false);

	for (;;) {
		status_t status = entry.Rename(path.Path(), false);
		if (status == Y_OK)
			break;
		if (status == Y_FILE_EXISTS) {
			YEntry existing(path.Path(), false);
			int32 answer;
			{
				NameClash clash(this, nullptr, nullptr, &existing);
				MaskSaver mask(this);
				mask.Allow(kIgnoreAllowed);
				answer = Interaction(kOriginalNameOccupied);
			}
			// What holds the entry itself (the Trash, say) is never
			// replaced nor trashed: the question comes again.
			if ((answer == kReplace || answer == kReplaceIfNewer || answer == kMoveTargetToTrash) &&
			    holds(existing, entry)) {
				SetInteractionAnswer(kOriginalNameOccupied, kNoAnswer);
				continue;
			}
			switch (answer) {
			case kReplace:
				RemoveAsStep(existing);
				continue;
			case kReplaceIfNewer:
				if (!RemoveIfNewer(entry, existing))
					throw static_cast<int32>(kSkipEntry);
				continue;
			case kMakeUniqueName:
				MakeUniqueName(path, nullptr);
				continue;
			case kMoveTargetToTrash: {
				YDirectory trash;
				MoveToTrash(fTargetVolume.Device(), existing, trash);
				continue;
			}
			case kRetryOperation:
				// Kept, it would try for ever without the user.
				SetInteractionAnswer(kOriginalNameOccupied, kNoAnswer);
				continue;
			default:
				// The entry stays in the Trash, with its record.
				return;
			}
		}
		if (status == Y_ENTRY_NOT_FOUND && !entry.Exists())
			return; // gone meanwhile
		if (!ErrorHandler(status))
			return; // it stays, with its record
	}

	YNode node(&entry);
	if (node.InitCheck() == Y_OK)
		node.RemoveAttr(kAttrOriginalPath);
}

bool FSContext::RestoreDestination(YEntry& entry, std::string* destination)
{
	char buffer[kMaxOriginalPathBytes];
	{
		YNode node(&entry);
		ssize_t read = read_original_path(node, buffer, sizeof(buffer));
		if (read >= 0) {
			const char* problem =
			    check_original_path(buffer, static_cast<size_t>(read), destination);
			if (problem == nullptr)
				problem = CheckDestination(entry_volume(entry), *destination);
			if (problem != nullptr) {
				ReportRefusal(Y_BAD_VALUE, problem);
				return false;
			}
			return true;
		}
	}

	// Without a record of its own, the entry may lie inside a trashed folder:
	// it goes to its place below that folder's recorded one.
	YDirectory trash;
	YEntry trashEntry;
	if (GetSpecialDir(trash, fTargetVolume.Device(), Y_TRASH_DIRECTORY, sTrashDirList) != Y_OK ||
	    trash.GetEntry(&trashEntry) != Y_OK || !trash.Contains(&entry))
		return false;
	MaskSaver mask(this);
	mask.Forbid(kRetryAllowed);
	std::string below = entry.Name() != nullptr ? entry.Name() : "";
	YEntry folder;
	if (Retry([&] { return entry.GetParent(&folder); }) != Y_OK)
		return false;
	for (;;) {
		if (folder == trashEntry)
			return false; // no trashed folder above it has a record
		YNode node(&folder);
		ssize_t read = read_original_path(node, buffer, sizeof(buffer));
		if (read >= 0) {
			std::string place;
			const char* problem = check_original_path(buffer, static_cast<size_t>(read), &place);
			if (problem == nullptr) {
				*destination = place + "/" + below;
				problem = CheckDestination(entry_volume(entry), *destination);
			}
			if (problem != nullptr) {
				ReportRefusal(Y_BAD_VALUE, problem);
				return false;
			}
			return true;
		}
		below = std::string(folder.Name() != nullptr ? folder.Name() : "") + "/" + below;
		YEntry parent;
		if (Retry([&] { return folder.GetParent(&parent); }) != Y_OK)
			return false;
		folder = parent;
	}
}

const char* FSContext::CheckDestination(device_t volume, const std::string& destination)
{
	// The folders on the way that exist, from the root down: each a folder
	// (never a link to elsewhere), the last one on the entry's volume.
	struct stat st;
	if (lstat("/", &st) != 0)
		return "The root folder cannot be looked at.";
	dev_t device = st.st_dev;
	std::string deepest = "/";
	for (size_t slash = destination.find('/', 1); slash != std::string::npos;
	     slash = destination.find('/', slash + 1)) {
		std::string folder = destination.substr(0, slash);
		if (lstat(folder.c_str(), &st) != 0) {
			if (errno == ENOENT)
				break;
			return "A folder on the way to the recorded original place cannot be looked at.";
		}
		if (S_ISLNK(st.st_mode))
			return "The way to the recorded original place goes through a link.";
		if (!S_ISDIR(st.st_mode))
			return "The way to the recorded original place goes through a file.";
		device = st.st_dev;
		deepest = folder;
	}
	if (static_cast<device_t>(device) != volume)
		return "The recorded original place lies on another volume.";
	node_ref trashRef;
	YEntry trashEntry;
	YEntry deepestEntry(deepest.c_str());
	if (FindSpecialDir(trashRef, volume, Y_TRASH_DIRECTORY, sTrashDirList) != Y_OK)
		return nullptr;
	YDirectory trash(&trashRef);
	if (trash.GetEntry(&trashEntry) == Y_OK &&
	    (deepestEntry == trashEntry || trash.Contains(&deepestEntry)))
		return "The recorded original place lies inside the Trash.";
	return nullptr;
}

void FSContext::ReportRefusal(status_t status, const char* detail)
{
	struct DetailSaver
	{
		FSContext* context;
		const char* detail;
		~DetailSaver() { context->fErrorDetail = detail; }
	} saver{this, fErrorDetail};
	fErrorDetail = detail;
	// Trying again reads the same record: only going on is offered.
	MaskSaver mask(this);
	mask.Forbid(kRetryAllowed);
	ErrorHandler(status);
}

} // namespace fs
