// The interface of everything that hands out entries one at a time: a
// folder, a query, and the program's own lists built on them. The order of
// the virtual operations, with the eight reserved ones after them, is kept.
#pragma once

#include "storage/StorageDefs.h"
#include "support/Errors.h"

struct entry_ref;
class YEntry;

class YEntryList
{
public:
	YEntryList() = default;
	virtual ~YEntryList();

	// Y_OK, or Y_ENTRY_NOT_FOUND once the list is exhausted, or an error.
	virtual status_t GetNextEntry(YEntry* entry, bool traverse = false) = 0;
	virtual status_t GetNextRef(entry_ref* ref) = 0;
	// Fills the buffer with up to count records (as many as fit): their
	// number, 0 once the list is exhausted, or an error (Y_BAD_VALUE when not
	// even the next record fits; it is kept for the next call).
	virtual int32 GetNextDirents(dirent* buffer, size_t length, int32 count = Y_INT32_MAX) = 0;
	virtual status_t Rewind() = 0;
	virtual int32 CountEntries() = 0;

private:
	virtual void _ReservedEntryList1();
	virtual void _ReservedEntryList2();
	virtual void _ReservedEntryList3();
	virtual void _ReservedEntryList4();
	virtual void _ReservedEntryList5();
	virtual void _ReservedEntryList6();
	virtual void _ReservedEntryList7();
	virtual void _ReservedEntryList8();
};
