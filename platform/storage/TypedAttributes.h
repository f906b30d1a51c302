// Internal: one node's typed attributes. They live in the node's extended
// attributes ("user." + name, the value a big-endian type code and the data);
// what the file system has no room for, and every attribute of a node that
// cannot carry extended attributes (a symbolic link, a device file, the root
// of all volumes), goes to the per-user attribute store. A node whose
// attributes partly lie in the store carries the hidden marker attribute, so
// that a node without it never costs a look-up in the store.
#pragma once

#include "storage/StorageDefs.h"
#include "support/Errors.h"

#include <string>
#include <vector>

namespace YPrivate {

// The names the layer keeps on nodes for itself begin with this; programs
// neither see nor write them.
inline constexpr char kLayerAttrPrefix[] = "orchard-layer.";
// The creation time set through the layer (int64 nanoseconds since 1970).
inline constexpr char kCreationTimeAttr[] = "orchard-layer.crtime";

// Where a node is: its open descriptor (opened O_PATH or not), or a path.
struct NodeLocation
{
	int fd = -1;
	bool pathFd = false; // fd was opened O_PATH: no f*xattr calls on it
	std::string path;    // used when fd < 0
	bool follow = false; // whether path's final link is followed
};

class TypedAttributes
{
public:
	TypedAttributes(const NodeLocation& location, const y_stat& st);

	// The calls of YNode, with its checks of names, offsets and sizes.
	ssize_t Read(const char* name, off_t offset, void* buffer, size_t size);
	ssize_t Write(const char* name, type_code type, off_t offset, const void* buffer, size_t size);
	status_t Remove(const char* name);
	status_t Rename(const char* oldName, const char* newName);
	status_t GetInfo(const char* name, attr_info* info);
	// The program's attribute names, unordered.
	status_t ListNames(std::vector<std::string>* names);

	// A whole value, internal names allowed.
	status_t ReadValue(const std::string& name, type_code* type, std::vector<char>* data);
	status_t WriteValue(const std::string& name, type_code type, const void* data, size_t size);

private:
	bool _CanHoldXattrs() const;
	status_t _XattrGet(const std::string& name, std::vector<char>* value);
	status_t _XattrSet(const std::string& name, const void* value, size_t size,
	                   int* error = nullptr);
	status_t _XattrRemove(const std::string& name);
	status_t _XattrList(std::vector<std::string>* names);
	// Y_OK when the node carries the marker, Y_ENTRY_NOT_FOUND when not, or
	// the error that keeps it from saying.
	status_t _MarkerState();
	bool _HasMarker();
	status_t _EnsureMarker();
	status_t _DropMarkerIfUnused();
	status_t _StoreKey(struct StoreKey* key);

	NodeLocation fLocation;
	y_stat fStat;
	int fMarker; // -1 not known yet, else 0 or 1
	status_t fMarkerStatus;
};

// Checks an attribute name from a program: Y_BAD_VALUE for null or empty,
// Y_NAME_TOO_LONG from Y_ATTR_NAME_LENGTH bytes on.
status_t check_attr_name(const char* name);

// The creation time a node was given through the layer, if any: st is the
// node's stat record from statx at (dirFd, name), as stat_at takes them.
bool read_creation_time(int dirFd, const char* name, bool follow, const y_stat& st,
                        timespec* created);

// Copies every attribute of one node to another, replacing the target's of
// the same names; the first failure is returned, the others are still copied.
status_t copy_all_attributes(TypedAttributes& source, TypedAttributes& target,
                             std::vector<std::string>* copiedNames);

// Whether the file system of a device keeps extended attributes (probed once
// per mount on its root folder).
bool device_knows_attributes(device_t device);

// Forgets the store's rows of a node that the layer removed.
void forget_stored_attributes(device_t device, inode_t node);

} // namespace YPrivate
