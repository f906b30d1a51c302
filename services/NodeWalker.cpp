#include "services/NodeWalker.h"

#include "services/EntryIterator.h"

#include <cstddef>
#include <cstring>

namespace YOrchardPrivate {

using YPrivate::EntryListBase;

// #pragma mark - TWalker

TWalker::~TWalker() = default;

// #pragma mark - TNodeWalker

TNodeWalker::TNodeWalker(bool includeTopDirectory)
    : fStayOnVolume(false), fTopDir(nullptr), fIncludeTopDir(includeTopDirectory),
      fOriginalIncludeTopDir(includeTopDirectory), fDirs(20, true), fTopIndex(-1),
      fJustFile(nullptr)
{
}

TNodeWalker::TNodeWalker(const char* path, bool includeTopDirectory)
    : TNodeWalker(includeTopDirectory)
{
	YEntry start(path);
	_InitFrom(start);
}

TNodeWalker::TNodeWalker(const entry_ref* ref, bool includeTopDirectory)
    : TNodeWalker(includeTopDirectory)
{
	YEntry start(ref);
	_InitFrom(start);
}

TNodeWalker::TNodeWalker(const YDirectory* directory, bool includeTopDirectory)
    : TNodeWalker(includeTopDirectory)
{
	if (directory != nullptr) {
		fOriginalDirCopy = *directory;
		_PushStartDirectory();
	}
}

TNodeWalker::~TNodeWalker() = default;

void TNodeWalker::_InitFrom(const YEntry& start)
{
	// A folder, or a link to one, is walked; anything else is the one entry
	// handed out.
	entry_ref ref;
	if (start.GetRef(&ref) == Y_OK && fOriginalDirCopy.SetTo(&ref) == Y_OK) {
		_PushStartDirectory();
		return;
	}
	fOriginalDirCopy.Unset();
	if (start.InitCheck() == Y_OK) {
		fOriginalJustFile = std::make_unique<YEntry>(start);
		fJustFile = fOriginalJustFile.get();
	}
}

status_t TNodeWalker::_PushStartDirectory()
{
	if (fOriginalDirCopy.InitCheck() != Y_OK)
		return fOriginalDirCopy.InitCheck();
	YDirectory* copy = new YDirectory(fOriginalDirCopy);
	PushDirectory(copy);
	return copy->Rewind();
}

void TNodeWalker::PushDirectory(YDirectory* directory)
{
	fDirs.AddItem(directory);
	fTopIndex = fDirs.CountItems() - 1;
	fTopDir = directory;
}

bool TNodeWalker::PopDirectory()
{
	if (fTopIndex < 0)
		return false;
	delete fDirs.RemoveItemAt(fTopIndex);
	fTopIndex--;
	fTopDir = fTopIndex >= 0 ? fDirs.ItemAt(fTopIndex) : nullptr;
	return fTopDir != nullptr;
}

void TNodeWalker::PopAll()
{
	while (PopDirectory()) {
	}
}

void TNodeWalker::_EnterIfFolder(const YDirectory* parent, const char* name)
{
	// Contains does not follow a link, so a link to a folder is never entered
	// and a link back up the tree cannot make the walk go round.
	if (!parent->Contains(name, Y_DIRECTORY_NODE))
		return;
	auto folder = std::make_unique<YDirectory>(parent, name);
	if (folder->InitCheck() != Y_OK)
		return;
	if (fStayOnVolume) {
		node_ref parentNode, folderNode;
		if (parent->GetNodeRef(&parentNode) != Y_OK || folder->GetNodeRef(&folderNode) != Y_OK ||
		    parentNode.device != folderNode.device)
			return;
	}
	PushDirectory(folder.release());
}

status_t TNodeWalker::GetNextEntry(YEntry* entry, bool traverse)
{
	if (entry == nullptr)
		return Y_BAD_VALUE;
	if (fJustFile != nullptr) {
		*entry = *fJustFile;
		fJustFile = nullptr;
		return Y_OK;
	}
	if (fTopDir == nullptr)
		return Y_ENTRY_NOT_FOUND;
	if (fIncludeTopDir) {
		fIncludeTopDir = false;
		return fTopDir->GetEntry(entry);
	}
	while (true) {
		// Read as a ref, so that whether to enter it is decided on the entry
		// the folder holds, not on where a link to it leads.
		YDirectory* folder = fTopDir;
		entry_ref ref;
		if (folder->GetNextRef(&ref) == Y_OK) {
			status_t status = entry->SetTo(&ref, traverse);
			_EnterIfFolder(folder, ref.name);
			return status;
		}
		// The end of the folder, or it cannot be read any further: on with
		// its parent.
		if (!PopDirectory()) {
			entry->Unset();
			return Y_ENTRY_NOT_FOUND;
		}
	}
}

status_t TNodeWalker::GetNextRef(entry_ref* ref)
{
	if (ref == nullptr)
		return Y_BAD_VALUE;
	if (fJustFile != nullptr) {
		status_t status = fJustFile->GetRef(ref);
		fJustFile = nullptr;
		return status;
	}
	if (fTopDir == nullptr)
		return Y_ENTRY_NOT_FOUND;
	if (fIncludeTopDir) {
		fIncludeTopDir = false;
		YEntry entry;
		status_t status = fTopDir->GetEntry(&entry);
		return status == Y_OK ? entry.GetRef(ref) : status;
	}
	while (true) {
		YDirectory* folder = fTopDir;
		if (folder->GetNextRef(ref) == Y_OK) {
			_EnterIfFolder(folder, ref->name);
			return Y_OK;
		}
		if (!PopDirectory())
			return Y_ENTRY_NOT_FOUND;
	}
}

int32 TNodeWalker::GetNextDirents(dirent* buffer, size_t length, int32 count)
{
	if (count < 1)
		return 0;
	if (fJustFile != nullptr) {
		int32 result = build_dirent(fJustFile, buffer, length, count);
		if (result != Y_BAD_VALUE)
			fJustFile = nullptr;
		return result;
	}
	if (fTopDir == nullptr)
		return 0;
	if (fIncludeTopDir) {
		YEntry entry;
		status_t status = fTopDir->GetEntry(&entry);
		int32 result = status == Y_OK ? build_dirent(&entry, buffer, length, count) : status;
		if (result != Y_BAD_VALUE)
			fIncludeTopDir = false;
		return result;
	}
	while (true) {
		YDirectory* folder = fTopDir;
		int32 result = folder->GetNextDirents(buffer, length, count);
		if (result > 0) {
			// Each folder pushed is read next, so the last one of the batch
			// comes first.
			dirent* record = buffer;
			for (int32 index = 0; index < result; index++) {
				_EnterIfFolder(folder, record->d_name);
				record = EntryListBase::Next(record);
			}
			return result;
		}
		if (result < 0) {
			// Y_BAD_VALUE: no room for the next record, which the folder
			// keeps. Any other error leaves the folder, as the end does.
			if (result != Y_BAD_VALUE)
				PopDirectory();
			return result;
		}
		if (!PopDirectory())
			return 0;
	}
}

status_t TNodeWalker::Rewind()
{
	if (fOriginalJustFile) {
		fJustFile = fOriginalJustFile.get();
		return Y_OK;
	}
	PopAll();
	fIncludeTopDir = fOriginalIncludeTopDir;
	return _PushStartDirectory();
}

int32 TNodeWalker::CountEntries()
{
	return -1;
}

// #pragma mark - TVolWalker

TVolWalker::TVolWalker(bool knowsAttributes, bool writable, bool includeTopDirectory)
    : TNodeWalker(includeTopDirectory), fKnowsAttr(knowsAttributes), fWritable(writable)
{
	// Linux mounts every volume somewhere in one tree: a volume's walk stays
	// on that volume, which comes in its own turn.
	fStayOnVolume = true;
	NextVolume();
}

TVolWalker::~TVolWalker() = default;

status_t TVolWalker::NextVolume()
{
	PopAll();
	status_t status;
	while ((status = fVolumeRoster.GetNextVolume(&fVolume)) == Y_OK) {
		if (fKnowsAttr && !fVolume.KnowsAttr())
			continue;
		if (fWritable && fVolume.IsReadOnly())
			continue;
		break;
	}
	if (status != Y_OK)
		return status;
	YDirectory* root = new YDirectory;
	status = fVolume.GetRootDirectory(root);
	PushDirectory(root);
	fIncludeTopDir = fOriginalIncludeTopDir;
	return status;
}

status_t TVolWalker::GetNextEntry(YEntry* entry, bool traverse)
{
	status_t status = Y_ENTRY_NOT_FOUND;
	while (fTopDir != nullptr) {
		status = TNodeWalker::GetNextEntry(entry, traverse);
		if (status == Y_OK)
			return status;
		status = NextVolume();
	}
	return status;
}

status_t TVolWalker::GetNextRef(entry_ref* ref)
{
	status_t status = Y_ENTRY_NOT_FOUND;
	while (fTopDir != nullptr) {
		status = TNodeWalker::GetNextRef(ref);
		if (status == Y_OK)
			return status;
		status = NextVolume();
	}
	return status;
}

int32 TVolWalker::GetNextDirents(dirent* buffer, size_t length, int32 count)
{
	if (count < 1)
		return 0;
	while (fTopDir != nullptr) {
		int32 result = TNodeWalker::GetNextDirents(buffer, length, count);
		if (result != 0) {
			// An error that left the volume's last folder: the next call goes
			// on with the next volume.
			if (result < 0 && fTopDir == nullptr)
				NextVolume();
			return result;
		}
		NextVolume();
	}
	return 0;
}

status_t TVolWalker::Rewind()
{
	PopAll();
	fVolumeRoster.Rewind();
	return NextVolume();
}

// #pragma mark - TQueryWalker

TQueryWalker::TQueryWalker(const char* predicate)
    : fPredicate(predicate != nullptr ? predicate : "")
{
	NextVolume();
}

TQueryWalker::~TQueryWalker() = default;

status_t TQueryWalker::NextVolume()
{
	status_t status;
	while ((status = fVolumeRoster.GetNextVolume(&fVolume)) == Y_OK) {
		if (fVolume.KnowsQuery())
			break;
	}
	if (status != Y_OK) {
		// No volume left: the walk is over.
		fVolume.Unset();
		fQuery.Clear();
		return status;
	}
	fQuery.Clear();
	fQuery.SetVolume(&fVolume);
	fQuery.SetPredicate(fPredicate.c_str());
	return fQuery.Fetch();
}

status_t TQueryWalker::GetNextEntry(YEntry* entry, bool traverse)
{
	while (fVolume.InitCheck() == Y_OK) {
		status_t status = fQuery.GetNextEntry(entry, traverse);
		if (status != Y_ENTRY_NOT_FOUND)
			return status;
		NextVolume();
	}
	return Y_ENTRY_NOT_FOUND;
}

status_t TQueryWalker::GetNextRef(entry_ref* ref)
{
	status_t status = Y_ENTRY_NOT_FOUND;
	while (fVolume.InitCheck() == Y_OK) {
		status = fQuery.GetNextRef(ref);
		if (status != Y_ENTRY_NOT_FOUND)
			return status;
		status = NextVolume();
	}
	return status;
}

int32 TQueryWalker::GetNextDirents(dirent* buffer, size_t length, int32 count)
{
	while (fVolume.InitCheck() == Y_OK) {
		int32 result = fQuery.GetNextDirents(buffer, length, count);
		if (result != 0)
			return result;
		NextVolume();
	}
	return 0;
}

status_t TQueryWalker::Rewind()
{
	fVolumeRoster.Rewind();
	return NextVolume();
}

int32 TQueryWalker::CountEntries()
{
	return -1;
}

// #pragma mark - build_dirent

int32 build_dirent(const YEntry* entry, dirent* buffer, size_t length, int32 count)
{
	if (count < 1)
		return 0;
	if (entry == nullptr || buffer == nullptr)
		return Y_BAD_VALUE;
	const char* name = entry->Name();
	if (name == nullptr)
		return entry->InitCheck() != Y_OK ? entry->InitCheck() : Y_BAD_VALUE;
	size_t nameLength = strlen(name);
	// The layer's record form: the whole length, padded to 8.
	size_t recordLength = (offsetof(dirent, d_name) + nameLength + 1 + 7) & ~static_cast<size_t>(7);
	if (length < recordLength)
		return Y_BAD_VALUE;

	entry_ref ref;
	status_t status = entry->GetRef(&ref);
	if (status != Y_OK)
		return status;
	y_stat st;
	status = entry->GetStat(&st);
	if (status != Y_OK)
		return status;

	dirent record;
	record.d_dev = st.st_dev;
	record.d_pdev = ref.device;
	record.d_ino = st.st_ino;
	record.d_pino = ref.directory;
	record.d_reclen = static_cast<uint16>(recordLength);
	char* out = reinterpret_cast<char*>(buffer);
	memset(out, 0, recordLength);
	memcpy(out, &record, offsetof(dirent, d_name));
	memcpy(out + offsetof(dirent, d_name), name, nameLength + 1);
	return 1;
}

} // namespace YOrchardPrivate
