// Internal: one node's typed attributes.
//
// Where they live (attribute_home decides it, for every caller). An
// attribute is the node's extended attribute "user." + name, its value the
// big-endian type code and the data; a value of another program shorter than
// a type code is raw data, read as Y_RAW_TYPE and copied as it is. What the
// node has no room for goes to the per-user attribute store
// (AttributeStore.h), and the node keeps a stub in its place: the layer's
// stub type code and a token, naming the store's row that holds the value (a
// value a program writes with that type code goes to the store too, so that
// none on a node passes for a stub). A row counts only while the node's stub
// names its token, so that nothing another program does to the node's copy
// (setfattr, removal, a copy of the file) brings back a value the store
// still holds. Names too long for an extended attribute, and every attribute
// of a node that carries none (a link, a device, the root of all volumes),
// live in the store alone, under token 0. A node with rows in the store
// carries the hidden marker attribute, set before its first row and dropped
// once neither rows nor stubs are left, so that listing a node without it is
// one listxattr call and no look-up in the store; a listing with it leaves
// out stubs whose row is gone.
//
// What makes one attribute's writes, removals and reads atomic across the
// user's threads and processes:
// - Writes, removals and renames hold the node's lock (AttributeLock.h) and
//   take their steps in an order that leaves the old or the new value at
//   every moment, whenever the process is killed. To the node: the value
//   replaces the old value or stub in one setxattr, the old rows are deleted
//   after. To the store: the marker, a row under a fresh token, then the stub
//   (the moment the new value takes over), then the old rows. Removal: the
//   node's copy, then the rows. Rows left by a killed process count for
//   nothing; the next write or removal of the attribute deletes them, and a
//   write or removal that deletes rows of the node sweeps out every other
//   row that counts for nothing.
// - Reads and listings take no lock: the node's copy tells at every moment
//   what the attribute is (a value, a stub, or nothing), and a stub's row
//   goes only after the stub is replaced, so a read that finds the row gone
//   and the same stub on the node has met a stub whose value is lost (a copy
//   made by another program), and one that finds another copy reads again; a
//   read that meets a new copy each time waits for the lock.
// - A node so full that not even a stub fits, once its other values have
//   gone to the store, refuses the write with Y_DEVICE_FULL.
#pragma once

#include "storage/StorageDefs.h"
#include "support/Errors.h"

#include <string>
#include <vector>

namespace YPrivate {

// The names the layer keeps on nodes for itself begin with this; programs
// neither see nor write them.
inline constexpr char kLayerAttrPrefix[] = "orchard-layer.";
// The prefix of the extended attributes that hold typed attributes.
inline constexpr char kUserXattrPrefix[] = "user.";

// Where a node is: its open descriptor (opened O_PATH or not), or a path.
struct NodeLocation
{
	int fd = -1;
	bool pathFd = false; // fd was opened O_PATH: no f*xattr calls on it
	std::string path;    // used when fd < 0
	bool follow = false; // whether path's final link is followed
};

// Where a node keeps its attribute of a name.
enum class AttrHome {
	kNode,  // on the node, or in the store behind a stub; the file system
	        // answers when it keeps no extended attributes
	kStore, // in the store alone: the node cannot carry it
	kNone,  // nowhere: the volume keeps no attributes (Y_UNSUPPORTED)
};
// mode is the node's kind (S_IFREG...), device its device.
AttrHome attribute_home(mode_t mode, device_t device, size_t nameLength);

// What a node's extended attribute "user." + name holds.
enum class NodeCopy {
	kValue, // the value: *type and *data
	kRaw,   // raw data of another program, shorter than a type code (Y_RAW_TYPE)
	kStub,  // the value is the store's row of *token
};
NodeCopy decode_node_copy(const char* bytes, size_t length, type_code* type,
                          std::vector<char>* data, int64* token);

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
	friend status_t copy_all_attributes(TypedAttributes& source, TypedAttributes& target,
	                                    std::vector<std::string>* copiedNames);

	// A value as the node keeps it: with its type, or raw bytes of another
	// program that carry none.
	struct Value
	{
		type_code type = 0;
		std::vector<char> data;
		bool raw = false;
	};

	// Whether the node carries extended attributes (and the marker).
	bool _CanHoldXattrs() const;
	AttrHome _Home(const std::string& name) const;
	// With locked, the caller holds the node's lock.
	status_t _Read(const std::string& name, Value* value, bool locked = false);
	status_t _ReadOnce(const std::string& name, Value* value, bool* again);
	status_t _Write(const std::string& name, const Value& value);
	// These run with the node's lock held. keep names an attribute that must
	// not be moved to the store to make room; moving says that a value goes
	// to the store to make room for another.
	status_t _WriteLocked(const std::string& name, const Value& value);
	status_t _PutBehindStub(const std::string& name, const Value& value, bool moving);
	status_t _RemoveLocked(const std::string& name);
	status_t _EnsureMarker(const std::string& keep);
	status_t _MakeRoom(const std::string& keep, bool* made);
	// Deletes the node's rows that count for nothing, and the marker with
	// the last row.
	status_t _Tidy();
	bool _IsValidRow(const std::string& name, int64 token);

	ssize_t _Get(const char* fullName, void* buffer, size_t size);
	status_t _XattrGet(const std::string& name, std::vector<char>* value);
	status_t _XattrSet(const std::string& name, const void* value, size_t size,
	                   int* error = nullptr);
	status_t _XattrRemove(const std::string& name);
	// The names in the user namespace, without "user.".
	status_t _XattrList(std::vector<std::string>* names);
	// Y_OK when the node carries the marker, Y_ENTRY_NOT_FOUND when not, or
	// the error that keeps it from saying.
	status_t _MarkerState();
	status_t _StoreKey(struct StoreKey* key);
	int64 _LockVolume() const;

	NodeLocation fLocation;
	y_stat fStat;
};

// Checks an attribute name from a program: Y_BAD_VALUE for null or empty,
// Y_NAME_TOO_LONG from Y_ATTR_NAME_LENGTH bytes on.
status_t check_attr_name(const char* name);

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
