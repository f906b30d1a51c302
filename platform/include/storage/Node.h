// A node: the file, folder, link or other object an entry names, held open,
// with its typed attributes. Attributes are kept in the node's extended
// attributes, and in the user's attribute store for what the file system has
// no room for, so that each attribute up to Y_MAX_ATTR_SIZE bytes is kept.
// Every attribute written or removed here is announced to the node monitor
// with its name. A node is opened without following a final link (YFile
// follows one); a regular file or folder that cannot be read is still opened
// for its stat record.
#pragma once

#include "storage/Statable.h"
#include "support/Errors.h"

#include <string>
#include <vector>

struct entry_ref;
class YDirectory;
class YEntry;

namespace YPrivate {
class TypedAttributes;
}

class YNode : public YStatable
{
public:
	YNode();
	YNode(const entry_ref* ref);
	YNode(const YEntry* entry);
	YNode(const char* path);
	YNode(const YDirectory* folder, const char* path);
	YNode(const YNode& other);
	~YNode() override;

	status_t InitCheck() const { return fStatus; }
	status_t GetStat(y_stat* st) const override;

	status_t SetTo(const entry_ref* ref);
	status_t SetTo(const YEntry* entry);
	status_t SetTo(const char* path);
	status_t SetTo(const YDirectory* folder, const char* path);
	void Unset();

	// Writing at offset 0 replaces the whole value; at a later offset the
	// bytes before (zeros where there were none) and after are kept. Gives
	// the bytes written. Y_BAD_VALUE for a null buffer, a negative offset or
	// a value past Y_MAX_ATTR_SIZE; an error where the file system keeps no
	// attributes; Y_DEVICE_FULL where the node has no room left even for the
	// stub of a value kept in the store (TypedAttributes.h).
	ssize_t WriteAttr(const char* name, type_code type, off_t offset, const void* buffer,
	                  size_t length);
	// Gives the bytes read from offset on (0 past the end), whatever the
	// type asked; Y_ENTRY_NOT_FOUND when there is no such attribute.
	ssize_t ReadAttr(const char* name, type_code type, off_t offset, void* buffer,
	                 size_t length) const;
	status_t RemoveAttr(const char* name);
	// Y_FILE_EXISTS when newName is taken.
	status_t RenameAttr(const char* oldName, const char* newName);
	status_t GetAttrInfo(const char* name, attr_info* info) const;
	// The names one by one into a buffer of Y_ATTR_NAME_LENGTH bytes;
	// Y_ENTRY_NOT_FOUND after the last.
	status_t GetNextAttrName(char* buffer);
	status_t RewindAttrs();

	// Nodes are equal when they are the same node (both unset counts).
	bool operator==(const YNode& other) const;
	bool operator!=(const YNode& other) const { return !(*this == other); }
	YNode& operator=(const YNode& other);

protected:
	friend status_t copy_attributes(const YNode& source, YNode& target);

	// Opens the node an entry names. Regular files and folders are opened
	// with openFlags (O_RDONLY, O_RDWR...), others with O_PATH. With
	// traverse, a final link is followed. `resolved` says the entry was made
	// just now from a path or ref (its folder checked, its links followed when
	// traverse asks), so that neither is done again.
	status_t _Open(const YEntry& entry, int openFlags, bool traverse, bool resolved = false);
	// Opens the node of a name in a folder (or of a path, with AT_FDCWD).
	// `before`, when given, is the name's stat (not following a link) just
	// taken, so that it is not taken again.
	status_t _OpenAt(int dirFd, const char* name, const std::string& path, const YEntry& entry,
	                 int openFlags, const y_stat* before = nullptr);
	// Takes a descriptor this node now owns (an O_PATH one of a regular file
	// or folder is opened again with openFlags).
	status_t _Adopt(int fd, bool pathFd, const std::string& path, const YEntry& entry,
	                int openFlags);
	// Keeps an open descriptor and the node's stat record.
	void _Keep(int fd, bool pathFd, const y_stat& st, const std::string& path, const YEntry& entry,
	           int openFlags);
	status_t OpenStatTarget(YPrivate::StatTarget* target) const override;
	status_t _SetTo(const YEntry& entry, bool resolved);
	void StatChanged() override;
	YPrivate::TypedAttributes _Attributes() const;
	void _AttributeChanged(const char* name) const;

	int fFd;
	bool fPathFd;      // fFd was opened O_PATH
	bool fVolumesRoot; // the root of all volumes, which has no descriptor
	std::string fPath; // where the node was when opened
	y_stat fStat;      // as at opening (the kind and identity do not change)
	int fOpenFlags;    // what fFd was opened with
	std::vector<std::string> fAttrNames;
	size_t fNextAttr;
	bool fAttrsListed;
	status_t fStatus;
};

// Copies every attribute of one node to another (replacing the target's of
// the same names), the ones in the attribute store too. The first failure is
// returned; the other attributes are still copied.
status_t copy_attributes(const YNode& source, YNode& target);
