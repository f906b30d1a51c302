// Walkers: entry lists that go through more than one folder. TNodeWalker walks
// a folder tree depth first without following links, TVolWalker walks the
// trees of the mounted volumes one after the other, and TQueryWalker runs one
// query on every volume that knows queries. TWalkerWrapper (EntryIterator.h)
// puts a walker into the program's chains of entry lists.
#pragma once

#include "services/ObjectList.h"

#include "app/Refs.h"
#include "storage/Directory.h"
#include "storage/Entry.h"
#include "storage/EntryList.h"
#include "storage/Query.h"
#include "storage/Volume.h"
#include "storage/VolumeRoster.h"

#include <memory>
#include <string>

namespace YOrchardPrivate {

// The base of the walkers: the platform's entry-list interface.
class TWalker : public YEntryList
{
public:
	~TWalker() override;

	status_t GetNextEntry(YEntry* entry, bool traverse = false) override = 0;
	status_t GetNextRef(entry_ref* ref) override = 0;
	int32 GetNextDirents(dirent* buffer, size_t length, int32 count = Y_INT32_MAX) override = 0;
	status_t Rewind() override = 0;
	int32 CountEntries() override = 0;
};

// Walks a folder tree depth first, each folder's own entry before its
// contents; links are handed out, never entered. Made on something that is
// not a folder, it hands out that one entry.
class TNodeWalker : public TWalker
{
public:
	explicit TNodeWalker(bool includeTopDirectory = false);
	explicit TNodeWalker(const char* path, bool includeTopDirectory = false);
	explicit TNodeWalker(const entry_ref* ref, bool includeTopDirectory = false);
	explicit TNodeWalker(const YDirectory* directory, bool includeTopDirectory = false);
	~TNodeWalker() override;

	status_t GetNextEntry(YEntry* entry, bool traverse = false) override;
	status_t GetNextRef(entry_ref* ref) override;
	// The records of the folder being read, as many as fit and count allows,
	// or one record for the top folder's own entry or the single file; 0 at
	// the end of the walk. A folder that fails to be read is left after its
	// error has been answered, except for Y_BAD_VALUE (the buffer has no room
	// for the next record, which is kept).
	int32 GetNextDirents(dirent* buffer, size_t length, int32 count = Y_INT32_MAX) override;
	status_t Rewind() override;
	// A walk's length is not known beforehand: -1.
	int32 CountEntries() override;

protected:
	// Pushes a folder (taking ownership); it becomes the one being read.
	void PushDirectory(YDirectory* directory);
	// Leaves the folder being read; false when no folder is left.
	bool PopDirectory();
	void PopAll();

	// With this set, the walk does not enter folders of another volume that
	// are mounted in the tree.
	bool fStayOnVolume;
	YDirectory* fTopDir; // the folder being read, the top of fDirs; null when none
	bool fIncludeTopDir;
	bool fOriginalIncludeTopDir;

private:
	void _InitFrom(const YEntry& start);
	// Enters the folder name of parent when it is a folder of its own (not a
	// link to one) that the walk may go into.
	void _EnterIfFolder(const YDirectory* parent, const char* name);
	status_t _PushStartDirectory();

	YPrivate::YObjectList<YDirectory> fDirs; // owning: the stack, top last
	int32 fTopIndex;
	YEntry* fJustFile; // pending single file: fOriginalJustFile or null
	YDirectory fOriginalDirCopy;
	std::unique_ptr<YEntry> fOriginalJustFile;
};

// Walks the tree of each mounted volume in the roster's order, optionally only
// those that know attributes or that can be written.
class TVolWalker : public TNodeWalker
{
public:
	TVolWalker(bool knowsAttributes = false, bool writable = false,
	           bool includeTopDirectory = false);
	~TVolWalker() override;

	status_t GetNextEntry(YEntry* entry, bool traverse = false) override;
	status_t GetNextRef(entry_ref* ref) override;
	int32 GetNextDirents(dirent* buffer, size_t length, int32 count = Y_INT32_MAX) override;
	status_t Rewind() override;

	// Starts on the next qualifying volume: the result of getting its root
	// folder, or the roster's failure when there is none.
	virtual status_t NextVolume();

private:
	YVolumeRoster fVolumeRoster;
	YVolume fVolume;
	bool fKnowsAttr;
	bool fWritable;
};

// Runs one query predicate on every volume that knows queries, one volume
// after the other.
class TQueryWalker : public TWalker
{
public:
	explicit TQueryWalker(const char* predicate);
	~TQueryWalker() override;

	status_t GetNextEntry(YEntry* entry, bool traverse = false) override;
	status_t GetNextRef(entry_ref* ref) override;
	int32 GetNextDirents(dirent* buffer, size_t length, int32 count = Y_INT32_MAX) override;
	status_t Rewind() override;
	int32 CountEntries() override;

	// Runs the query on the next volume that knows queries: the fetch result,
	// or the roster's failure when there is none.
	virtual status_t NextVolume();

private:
	YQuery fQuery;
	YVolumeRoster fVolumeRoster;
	YVolume fVolume;
	std::string fPredicate;
};

// Builds the record of one entry: the entry's own node, its folder, and its
// name. 1; 0 for a count below 1; Y_BAD_VALUE when length has no room for the
// record; the error when the entry has no node.
int32 build_dirent(const YEntry* entry, dirent* buffer, size_t length, int32 count);

} // namespace YOrchardPrivate
