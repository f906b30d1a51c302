// An entry: a name in a folder, which may or may not exist (an abstract
// entry), as opposed to the node it names. An entry knows its folder by path
// and node_ref; an operation that acts on it checks that the folder is still
// the same node and finds it again when it moved. Entries made from a path,
// a ref or a folder fill the folder registry as they go.
#pragma once

#include "storage/Statable.h"
#include "support/Errors.h"

#include <string>

struct entry_ref;
struct node_ref;
class YDirectory;
class YPath;

class YEntry : public YStatable
{
public:
	YEntry();
	// With traverse, a link (and a chain of links) is followed to the entry it
	// names; a broken link gives that abstract entry.
	YEntry(const YDirectory* folder, const char* path, bool traverse = false);
	YEntry(const entry_ref* ref, bool traverse = false);
	YEntry(const char* path, bool traverse = false);
	YEntry(const YEntry& other);
	~YEntry() override;

	// Y_ENTRY_NOT_FOUND when the folder does not exist (the entry itself
	// need not); Y_BAD_VALUE for an unusable path or name.
	status_t InitCheck() const { return fStatus; }
	bool Exists() const;

	status_t GetStat(y_stat* st) const override;

	status_t SetTo(const YDirectory* folder, const char* path, bool traverse = false);
	status_t SetTo(const entry_ref* ref, bool traverse = false);
	status_t SetTo(const char* path, bool traverse = false);
	void Unset();

	status_t GetRef(entry_ref* ref) const;
	// Y_ENTRY_NOT_FOUND for the root of all volumes, which has no path.
	status_t GetPath(YPath* path) const;
	// Y_ENTRY_NOT_FOUND for the root of all volumes; the parent of "/" is it.
	status_t GetParent(YEntry* parent) const;
	status_t GetParent(YDirectory* parent) const;
	// name holds Y_FILE_NAME_LENGTH bytes.
	status_t GetName(char* name) const;
	// The entry's name (without a folder), or null when not initialised.
	const char* Name() const;

	// A new name in the same folder, or a relative or absolute path. Without
	// clobber an existing entry there gives Y_FILE_EXISTS; across volumes
	// Y_CROSS_DEVICE_LINK.
	status_t Rename(const char* path, bool clobber = false);
	// Into another folder of the same volume, under the old name or a new one.
	status_t MoveTo(YDirectory* folder, const char* path = nullptr, bool clobber = false);
	// Removes the entry (a folder only when empty: else Y_DIRECTORY_NOT_EMPTY).
	status_t Remove();

	// Entries are equal when they name the same place (both unset counts).
	bool operator==(const YEntry& other) const;
	bool operator!=(const YEntry& other) const { return !(*this == other); }
	YEntry& operator=(const YEntry& other);

	// Whether this is the root of all volumes.
	bool IsVolumesRoot() const { return fStatus == Y_OK && fVolumesRoot; }

protected:
	status_t OpenStatTarget(YPrivate::StatTarget* target) const override;

private:
	friend class YDirectory;
	friend class YFile;
	friend class YNode;

	void _SetVolumesRoot();
	void _SetLinuxRoot();
	status_t _SetInFolder(const std::string& folder, device_t folderDevice, inode_t folderNode,
	                      const std::string& name, bool traverse);
	status_t _SetToPath(const std::string& cleanPath, bool traverse, int linksLeft);
	status_t _Traverse(int linksLeft);
	void _SetFailed(status_t status);
	// Finds the folder again when its path no longer holds it.
	status_t _CheckFolder() const;
	// The entry's full path ("" for the root of all volumes).
	std::string _FullPath() const;
	// Opens the folder (O_PATH), checking it is still the same node.
	status_t _OpenFolder(int* fd) const;
	status_t _Rename(int targetFolder, const std::string& targetFolderPath, device_t targetDevice,
	                 inode_t targetNode, const std::string& name, bool clobber);

	// The folder's path ("" when the folder is the root of all volumes) and node.
	mutable std::string fFolderPath;
	device_t fFolderDevice;
	inode_t fFolderNode;
	std::string fName;
	bool fVolumesRoot;
	status_t fStatus;
};

// The ref of the entry at a path (links are not followed).
status_t get_ref_for_path(const char* path, entry_ref* ref);
// Makes a folder and the folders above it that are missing.
status_t create_directory(const char* path, mode_t mode);
