// The program's entry lists, built on the platform's YEntryList: a folder
// (DirectoryEntryList), a chain of lists read one after the other
// (EntryIteratorList), a read-ahead cache over any list that hands out its
// records in inode order (CachedEntryIterator, with its ready-made forms for a
// folder and for a chain), and the adapter that makes a walker an entry list
// (TWalkerWrapper). Every list keeps the status of its last read.
#pragma once

#include "services/ObjectList.h"

#include "app/Refs.h"
#include "storage/Directory.h"
#include "storage/Entry.h"
#include "storage/EntryList.h"

#include <memory>

namespace YOrchardPrivate {
class TWalker;
}

namespace YPrivate {

// The base of the program's entry lists: the platform interface plus a status.
class EntryListBase : public YEntryList
{
public:
	EntryListBase();

	virtual status_t InitCheck() const;

	// The record that follows this one in a buffer of records: d_reclen is the
	// whole record's length.
	static dirent* Next(dirent* record);

protected:
	status_t fStatus;
};

// One folder, read through its own copy of the YDirectory.
class DirectoryEntryList : public EntryListBase
{
public:
	explicit DirectoryEntryList(const YDirectory& directory);

	status_t GetNextEntry(YEntry* entry, bool traverse = false) override;
	status_t GetNextRef(entry_ref* ref) override;
	int32 GetNextDirents(dirent* buffer, size_t length, int32 count = Y_INT32_MAX) override;
	status_t Rewind() override;
	int32 CountEntries() override;

private:
	YDirectory fDirectory;
};

// Several lists read one after the other; the chain owns them. A list is
// left for the next one when it answers Y_ENTRY_NOT_FOUND (entries and refs)
// or gives no record (records).
class EntryIteratorList : public EntryListBase
{
public:
	EntryIteratorList();
	~EntryIteratorList() override;

	// Appends a list; the chain owns it from now on.
	void AddItem(YEntryList* list);

	status_t GetNextEntry(YEntry* entry, bool traverse = false) override;
	status_t GetNextRef(entry_ref* ref) override;
	int32 GetNextDirents(dirent* buffer, size_t length, int32 count = Y_INT32_MAX) override;
	status_t Rewind() override;
	// The sum of the lists' counts, however far the chain has been read.
	int32 CountEntries() override;

private:
	YObjectList<YEntryList> fList; // owning
	int32 fCurrentIndex;
};

// A read-ahead cache over a list it does not own: reads a batch of entries,
// refs or records at a time and hands them out one by one, records sorted by
// inode within each batch so that a folder is read in the order its nodes lie
// on the disk. The three caches share one count and one index: an instance is
// read through one of the three operations only.
class CachedEntryIterator : public EntryListBase
{
public:
	CachedEntryIterator(YEntryList* iterator, int32 cacheSize, bool sortInodes = false);
	~CachedEntryIterator() override;

	status_t GetNextEntry(YEntry* entry, bool traverse = false) override;
	status_t GetNextRef(entry_ref* ref) override;
	// One record per call: 1, 0 at the end of the list, the wrapped list's
	// error, or Y_BAD_VALUE when the record does not fit in length (it is kept
	// for the next call).
	int32 GetNextDirents(dirent* buffer, size_t length, int32 count = Y_INT32_MAX) override;
	status_t Rewind() override;
	int32 CountEntries() override;

	// Wraps another list (not owned) and drops the batch.
	virtual void SetTo(YEntryList* iterator);

	// Ascending inode order.
	static int CompareInode(const dirent* first, const dirent* second);

	// The size of the record buffer, reused for every batch.
	static constexpr size_t kDirentBufferSize = 10240;

private:
	// Starts a new batch with fill when the current one is used up; false,
	// with the answer in result, when there is nothing to hand out.
	template <class Fill> bool _StartBatch(Fill fill, status_t* result);
	// Reads a batch of records, one request each, into the record buffer.
	void _FillDirents();

	YEntryList* fIterator; // borrowed
	int32 fCacheSize;
	int32 fNumEntries;
	int32 fIndex;

	std::unique_ptr<char[]> fDirentBuffer;
	dirent* fCurrentDirent; // into fDirentBuffer
	bool fSortInodes;
	std::unique_ptr<YObjectList<dirent>> fSortedList; // not owning: points into fDirentBuffer

	std::unique_ptr<entry_ref[]> fEntryRefBuffer;
	std::unique_ptr<YEntry[]> fEntryBuffer;
};

// A folder read ahead 40 records at a time in inode order: how folders are read
// for their windows.
class CachedDirectoryEntryList : public CachedEntryIterator
{
public:
	explicit CachedDirectoryEntryList(const YDirectory& directory);

private:
	YDirectory fDirectory;
};

// A chain of lists read ahead 10 records at a time in inode order.
class CachedEntryIteratorList : public CachedEntryIterator
{
public:
	CachedEntryIteratorList();

	// Appends a list; the chain owns it from now on.
	void AddItem(YEntryList* list);

private:
	EntryIteratorList fIteratorList;
};

// A walker as an entry list, so that walks can be chained with other lists.
// Its status is Y_ENTRY_NOT_FOUND once the walker has no more records.
class TWalkerWrapper : public EntryListBase
{
public:
	// Takes ownership of the walker.
	explicit TWalkerWrapper(YOrchardPrivate::TWalker* walker);
	~TWalkerWrapper() override;

	status_t GetNextEntry(YEntry* entry, bool traverse = false) override;
	status_t GetNextRef(entry_ref* ref) override;
	int32 GetNextDirents(dirent* buffer, size_t length, int32 count = Y_INT32_MAX) override;
	status_t Rewind() override;
	int32 CountEntries() override;

private:
	std::unique_ptr<YOrchardPrivate::TWalker> fWalker;
};

} // namespace YPrivate
