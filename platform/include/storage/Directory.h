// A folder, held open, whose entries are read one by one (as entries, refs
// or packed dirent records) and in which entries are made. Reading fills the
// folder registry. The root of all volumes is a YDirectory too: reading it
// lists the root folder of every volume of the volume roster.
#pragma once

#include "storage/EntryList.h"
#include "storage/Node.h"

#include <memory>
#include <vector>

struct node_ref;
class YFile;
class YSymLink;

namespace YPrivate {
class FolderReader;
}

class YDirectory : public YNode, public YEntryList
{
public:
	YDirectory();
	YDirectory(const entry_ref* ref);
	YDirectory(const node_ref* ref);
	YDirectory(const YEntry* entry);
	YDirectory(const char* path);
	YDirectory(const YDirectory* folder, const char* path);
	// A copy reads on its own, from the start.
	YDirectory(const YDirectory& other);
	~YDirectory() override;

	// Y_ENTRY_NOT_FOUND for a folder that does not exist, Y_BAD_VALUE for
	// something that is not a folder.
	status_t SetTo(const entry_ref* ref);
	status_t SetTo(const node_ref* ref);
	status_t SetTo(const YEntry* entry);
	status_t SetTo(const char* path);
	status_t SetTo(const YDirectory* folder, const char* path);
	void Unset();

	status_t GetEntry(YEntry* entry) const;
	// The entry at a path relative to the folder; Y_ENTRY_NOT_FOUND (and the
	// entry unset) when there is none.
	status_t FindEntry(const char* path, YEntry* entry, bool traverse = false) const;
	// Whether the folder is the root folder of its volume.
	bool IsRootDirectory() const;
	// Whether the root of all volumes.
	bool IsVolumesRoot() const { return InitCheck() == Y_OK && fVolumesRoot; }

	status_t GetNextEntry(YEntry* entry, bool traverse = false) override;
	status_t GetNextRef(entry_ref* ref) override;
	int32 GetNextDirents(dirent* buffer, size_t length, int32 count = Y_INT32_MAX) override;
	status_t Rewind() override;
	// Counts without disturbing the reading.
	int32 CountEntries() override;

	// Whether a path (relative to the folder, or absolute) names an entry
	// inside it of one of the kinds in nodeFlags, or an entry lies anywhere
	// below it.
	bool Contains(const char* path, int32 nodeFlags = Y_ANY_NODE) const;
	bool Contains(const YEntry* entry, int32 nodeFlags = Y_ANY_NODE) const;

	// Makes entries in the folder. Y_FILE_EXISTS when the name is taken
	// (CreateFile: only with failIfExists; else the file is opened and
	// erased).
	status_t CreateFile(const char* path, YFile* file, bool failIfExists = false);
	status_t CreateDirectory(const char* path, YDirectory* folder);
	status_t CreateSymLink(const char* path, const char* contents, YSymLink* link);

	YDirectory& operator=(const YDirectory& other);

private:
	friend class YEntry;

	// `resolved`: the entry was made just now from a path or ref (see YNode::_Open).
	status_t _SetToEntry(const YEntry& entry, bool resolved);
	status_t _OpenFolder(const YEntry& entry, bool resolved);
	status_t _OpenVolumesRoot();
	status_t _Next(std::string* name, device_t* device, inode_t* node, device_t* folderDevice,
	               inode_t* folderNode);
	void _PutBack();
	void _FindMountPoints();

	std::unique_ptr<YPrivate::FolderReader> fReader;
	// Entries of this folder that are mount points: their names, whose
	// dirent inode is that of the folder under the mount.
	std::vector<std::string> fMountPoints;
	// The root of all volumes: the volume roots it lists, and the next one.
	struct VolumeRoot
	{
		std::string path;
		device_t device;
		inode_t node;
		device_t folderDevice;
		inode_t folderNode;
	};
	std::vector<VolumeRoot> fVolumeRoots;
	size_t fNextVolumeRoot;
};
