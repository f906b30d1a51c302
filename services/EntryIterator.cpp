/*
 * Gives folders, chains of lists and walkers one reading interface, and adds a cache that reads
 * ahead from such a list. The folder and walker lists pass each call to the object they wrap,
 * while the chain keeps an index that moves on when the current list runs out. The cache sends its
 * reads through _StartBatch: items left in the batch are handed out, otherwise a fill step loads
 * new ones. An error met during a fill is held back until the items read before it are gone.
 */
#include "services/EntryIterator.h"

#include "services/NodeWalker.h"

#include <cstddef>
#include <cstring>

namespace YPrivate {

namespace {

// The longest record a list can give: the fixed part and a name of
// Y_FILE_NAME_LENGTH bytes with its NUL, padded to 8. A batch stops filling
// the record buffer once less than this is left, so that every request it
// makes has room for any record and a refusal is a real error.
constexpr size_t kMaxDirentLength =
    (offsetof(dirent, d_name) + Y_FILE_NAME_LENGTH + 7) & ~static_cast<size_t>(7);

} // namespace

// #pragma mark - EntryListBase

EntryListBase::EntryListBase() : fStatus(Y_OK) {}

status_t EntryListBase::InitCheck() const
{
	return fStatus;
}

dirent* EntryListBase::Next(dirent* record)
{
	return reinterpret_cast<dirent*>(reinterpret_cast<char*>(record) + record->d_reclen);
}

// #pragma mark - DirectoryEntryList

DirectoryEntryList::DirectoryEntryList(const YDirectory& directory) : fDirectory(directory)
{
	fStatus = fDirectory.InitCheck();
}

status_t DirectoryEntryList::GetNextEntry(YEntry* entry, bool traverse)
{
	return fStatus = fDirectory.GetNextEntry(entry, traverse);
}

status_t DirectoryEntryList::GetNextRef(entry_ref* ref)
{
	return fStatus = fDirectory.GetNextRef(ref);
}

int32 DirectoryEntryList::GetNextDirents(dirent* buffer, size_t length, int32 count)
{
	return fStatus = fDirectory.GetNextDirents(buffer, length, count);
}

status_t DirectoryEntryList::Rewind()
{
	return fStatus = fDirectory.Rewind();
}

int32 DirectoryEntryList::CountEntries()
{
	return fDirectory.CountEntries();
}

// #pragma mark - EntryIteratorList

EntryIteratorList::EntryIteratorList() : fList(5, true), fCurrentIndex(0) {}

EntryIteratorList::~EntryIteratorList()
{
	for (int32 index = fList.CountItems() - 1; index >= 0; index--)
		delete fList.RemoveItemAt(index);
}

void EntryIteratorList::AddItem(YEntryList* list)
{
	// A list added after the chain ran out is still read: fCurrentIndex then equals the old count,
	// which is the new list's index.
	fList.AddItem(list);
}

status_t EntryIteratorList::GetNextEntry(YEntry* entry, bool traverse)
{
	for (; fCurrentIndex < fList.CountItems(); fCurrentIndex++) {
		status_t status = fList.ItemAt(fCurrentIndex)->GetNextEntry(entry, traverse);
		// Only the end of a list moves the chain on. An error is returned with the index
		// unchanged, so the next call asks the same list again.
		if (status != Y_ENTRY_NOT_FOUND)
			return fStatus = status;
	}
	return fStatus = Y_ENTRY_NOT_FOUND;
}

status_t EntryIteratorList::GetNextRef(entry_ref* ref)
{
	for (; fCurrentIndex < fList.CountItems(); fCurrentIndex++) {
		status_t status = fList.ItemAt(fCurrentIndex)->GetNextRef(ref);
		if (status != Y_ENTRY_NOT_FOUND)
			return fStatus = status;
	}
	return fStatus = Y_ENTRY_NOT_FOUND;
}

int32 EntryIteratorList::GetNextDirents(dirent* buffer, size_t length, int32 count)
{
	// Stays 0 when no list is asked, as in an empty chain or one already read to its end.
	int32 result = 0;
	for (; fCurrentIndex < fList.CountItems(); fCurrentIndex++) {
		result = fList.ItemAt(fCurrentIndex)->GetNextDirents(buffer, length, count);
		if (result > 0) {
			fStatus = Y_OK;
			return result;
		}
	}
	fStatus = Y_ENTRY_NOT_FOUND;
	return result;
}

status_t EntryIteratorList::Rewind()
{
	fCurrentIndex = 0;
	fStatus = Y_OK;
	// Every list is rewound, not just the current one, because those already passed stand at their
	// ends.
	for (int32 index = 0; index < fList.CountItems(); index++)
		fStatus = fList.ItemAt(index)->Rewind();
	return fStatus;
}

int32 EntryIteratorList::CountEntries()
{
	int32 count = 0;
	for (int32 index = 0; index < fList.CountItems(); index++)
		count += fList.ItemAt(index)->CountEntries();
	return count;
}

// #pragma mark - CachedEntryIterator

CachedEntryIterator::CachedEntryIterator(YEntryList* iterator, int32 cacheSize, bool sortInodes)
    : fIterator(iterator),
      // A batch of no items would hand out nothing and still report success.
      fCacheSize(cacheSize > 0 ? cacheSize : 1), fNumEntries(0), fIndex(0), fCurrentDirent(nullptr),
      fSortInodes(sortInodes)
{
}

CachedEntryIterator::~CachedEntryIterator() = default;

void CachedEntryIterator::SetTo(YEntryList* iterator)
{
	fIndex = 0;
	fNumEntries = 0;
	fStatus = Y_OK;
	fIterator = iterator;
}

// The fill step must add to fNumEntries for each item it stores and leave the reason it stopped in
// fStatus. With a cache of 40 over 25 refs, the first call stores 25 and notes Y_ENTRY_NOT_FOUND;
// calls 1 to 25 hand out refs, call 26 answers the noted status without touching the wrapped list,
// and call 27 asks that list again.
template <class Fill> bool CachedEntryIterator::_StartBatch(Fill fill, status_t* result)
{
	if (fIndex < fNumEntries)
		return true;
	if (fNumEntries > 0 && fStatus != Y_OK) {
		// The last batch ended on the end of the list or an error: that is
		// answered before the wrapped list is asked again.
		fNumEntries = 0;
		// With both counters at 0 the noted status is answered once; the next call goes on to a
		// new fill.
		fIndex = 0;
		*result = fStatus;
		return false;
	}
	fNumEntries = 0;
	fIndex = 0;
	fStatus = Y_OK;
	fill();
	if (fNumEntries == 0) {
		// The end of the list (0 for records) or its error; the next call
		// asks the wrapped list again.
		*result = fStatus;
		return false;
	}
	return true;
}

void CachedEntryIterator::_FillDirents()
{
	char* start = fDirentBuffer.get();
	fCurrentDirent = reinterpret_cast<dirent*>(start);
	size_t freeSpace = kDirentBufferSize;
	while (fNumEntries < fCacheSize) {
		// Records vary in length, so they are requested one at a time: the d_reclen of each tells
		// where the next one goes and how much space is left.
		int32 result = fIterator->GetNextDirents(fCurrentDirent, freeSpace, 1);
		if (result < 1) {
			fStatus = result; // 0 at the end of the list, else its error
			break;
		}
		fNumEntries++;
		freeSpace -= fCurrentDirent->d_reclen;
		// Stopping for lack of space leaves fStatus at Y_OK, so the next batch simply carries on
		// from here.
		if (freeSpace < kMaxDirentLength)
			break;
		fCurrentDirent = Next(fCurrentDirent);
	}

	if (fSortInodes) {
		if (fSortedList)
			fSortedList->MakeEmpty();
		else
			fSortedList = std::make_unique<YObjectList<dirent>>(fCacheSize, false);
		// The list holds pointers, so sorting leaves the records where they lie in the buffer.
		// Each batch is sorted by itself: 90 records read as 40, 40 and 10 give three ascending
		// runs, not one.
		dirent* record = reinterpret_cast<dirent*>(start);
		for (int32 index = 0; index < fNumEntries; index++, record = Next(record))
			fSortedList->AddItem(record);
		fSortedList->SortItems(&CompareInode);
	}
	// Back to the first record: unsorted reading walks the buffer from here with Next.
	fCurrentDirent = reinterpret_cast<dirent*>(start);
}

status_t CachedEntryIterator::GetNextEntry(YEntry* entry, bool traverse)
{
	if (fIterator == nullptr)
		return Y_NO_INIT;
	if (entry == nullptr)
		return Y_BAD_VALUE;
	if (!fEntryBuffer)
		fEntryBuffer = std::make_unique<YEntry[]>(fCacheSize);
	status_t result;
	// The whole batch is read with the traverse value of the call that starts it; a different
	// value in a later call takes effect at the next fill.
	auto fill = [this, traverse] {
		for (; fNumEntries < fCacheSize; fNumEntries++) {
			// A failed read leaves the loop before the count goes up, so its slot is never handed
			// out.
			fStatus = fIterator->GetNextEntry(&fEntryBuffer[fNumEntries], traverse);
			if (fStatus != Y_OK)
				break;
		}
	};
	if (!_StartBatch(fill, &result)) {
		entry->Unset();
		return result;
	}
	*entry = fEntryBuffer[fIndex++];
	return Y_OK;
}

status_t CachedEntryIterator::GetNextRef(entry_ref* ref)
{
	if (fIterator == nullptr)
		return Y_NO_INIT;
	if (ref == nullptr)
		return Y_BAD_VALUE;
	if (!fEntryRefBuffer)
		fEntryRefBuffer = std::make_unique<entry_ref[]>(fCacheSize);
	status_t result;
	auto fill = [this] {
		for (; fNumEntries < fCacheSize; fNumEntries++) {
			fStatus = fIterator->GetNextRef(&fEntryRefBuffer[fNumEntries]);
			if (fStatus != Y_OK)
				break;
		}
	};
	if (!_StartBatch(fill, &result))
		return result;
	*ref = fEntryRefBuffer[fIndex++];
	return Y_OK;
}

int32 CachedEntryIterator::GetNextDirents(dirent* buffer, size_t length, int32 count)
{
	if (fIterator == nullptr)
		return Y_NO_INIT;
	if (count < 1)
		return 0;
	if (buffer == nullptr)
		return Y_BAD_VALUE;
	if (!fDirentBuffer)
		fDirentBuffer = std::make_unique<char[]>(kDirentBufferSize);
	status_t result;
	if (!_StartBatch([this] { _FillDirents(); }, &result))
		return result;

	// Sorted records are found by fIndex through the list; unsorted ones by fCurrentDirent, which
	// has to advance in step with fIndex.
	dirent* record = fSortInodes ? fSortedList->ItemAt(fIndex) : fCurrentDirent;
	if (length < record->d_reclen)
		return Y_BAD_VALUE; // kept for a call with room for it
	memcpy(buffer, record, record->d_reclen);
	fIndex++;
	if (!fSortInodes)
		fCurrentDirent = Next(fCurrentDirent);
	return 1;
}

status_t CachedEntryIterator::Rewind()
{
	// Dropping the batch makes the next read fill again from the start of the wrapped list; the
	// buffers themselves are kept for reuse.
	fIndex = 0;
	fNumEntries = 0;
	fCurrentDirent = nullptr;
	fStatus = Y_OK;
	fSortedList.reset();
	if (fIterator == nullptr)
		return Y_NO_INIT;
	return fIterator->Rewind();
}

int32 CachedEntryIterator::CountEntries()
{
	if (fIterator == nullptr)
		return Y_NO_INIT;
	return fIterator->CountEntries();
}

int CachedEntryIterator::CompareInode(const dirent* first, const dirent* second)
{
	inode_t a = first->d_ino;
	inode_t b = second->d_ino;
	// Compared rather than subtracted, since the difference of two inode numbers need not fit in
	// an int.
	return a < b ? -1 : (a > b ? 1 : 0);
}

// #pragma mark - CachedDirectoryEntryList

CachedDirectoryEntryList::CachedDirectoryEntryList(const YDirectory& directory)
    : CachedEntryIterator(nullptr, 40, true), fDirectory(directory)
{
	// The base is constructed before fDirectory exists, so it starts with null and is given the
	// list here.
	SetTo(&fDirectory);
	// This has to follow SetTo, which resets fStatus to Y_OK and would hide a folder that failed
	// to open.
	fStatus = fDirectory.InitCheck();
}

// #pragma mark - CachedEntryIteratorList

CachedEntryIteratorList::CachedEntryIteratorList() : CachedEntryIterator(nullptr, 10, true)
{
	// As with the folder form, the chain member does not exist until the base is built, so it is
	// connected afterwards.
	SetTo(&fIteratorList);
}

void CachedEntryIteratorList::AddItem(YEntryList* list)
{
	fIteratorList.AddItem(list);
}

// #pragma mark - TWalkerWrapper

TWalkerWrapper::TWalkerWrapper(YOrchardPrivate::TWalker* walker) : fWalker(walker) {}

// Defined here because unique_ptr needs the complete TWalker to delete it, and the header only
// declares that class.
TWalkerWrapper::~TWalkerWrapper() = default;

status_t TWalkerWrapper::GetNextEntry(YEntry* entry, bool traverse)
{
	return fStatus = fWalker->GetNextEntry(entry, traverse);
}

status_t TWalkerWrapper::GetNextRef(entry_ref* ref)
{
	return fStatus = fWalker->GetNextRef(ref);
}

int32 TWalkerWrapper::GetNextDirents(dirent* buffer, size_t length, int32 count)
{
	int32 result = fWalker->GetNextDirents(buffer, length, count);
	// A count of 0 is the walker's end and becomes Y_ENTRY_NOT_FOUND in the status, while the
	// caller still receives the plain 0.
	if (result < 0)
		fStatus = result;
	else
		fStatus = result > 0 ? Y_OK : Y_ENTRY_NOT_FOUND;
	return result;
}

status_t TWalkerWrapper::Rewind()
{
	return fWalker->Rewind();
}

int32 TWalkerWrapper::CountEntries()
{
	return fWalker->CountEntries();
}

} // namespace YPrivate
