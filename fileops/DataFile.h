// fs::DataFile: a file the engine copies data from or to, with its descriptor
// at hand for the kernel's in-kernel copy, for finding the holes of a sparse
// file and for setting times to the nanosecond. The calls on the descriptor
// live in DataFileLinux.cpp.
#pragma once

#include "storage/File.h"
#include "storage/StorageDefs.h"

#include <ctime>

namespace fs {

class DataFile : public YFile
{
public:
	using YFile::YFile;

	int Descriptor() const { return fFd; }

	// Copies up to `size` bytes from the source's position to this file's
	// position inside the kernel. The bytes copied (0 at the end of the
	// source), or a negative status; Y_UNSUPPORTED when the two files cannot
	// be copied this way (another file system, a file opened to append).
	ssize_t CopyFrom(DataFile& source, size_t size);
	// The start of the next data at or after the position, past any hole;
	// `size` when none follows.
	off_t NextData(off_t position, off_t size) const;
	// The start of the next hole at or after the position (the end of the
	// file counts as one); the position when that cannot be told.
	off_t NextHole(off_t position) const;
	// Tells the kernel the file is read from start to end (larger read-ahead).
	void AdviseSequential();
	// Whether the file holds fewer blocks than its size needs.
	bool LooksSparse() const;
	// Moves the position forward over bytes left as a hole.
	status_t SkipHole(size_t size);
	// Sets the access and modification times of the node.
	status_t SetTimes(const timespec& accessTime, const timespec& modificationTime);
	// The size, owner and group as the descriptor sees them now (without
	// the rest of the stat record, which costs more to make).
	status_t GetHostStat(off_t* size, uid_t* owner, gid_t* group) const;
};

// The same for a node of any kind (a folder, a link), opened without
// following a final link.
class DataNode : public YNode
{
public:
	using YNode::YNode;

	status_t SetTimes(const timespec& accessTime, const timespec& modificationTime);
	status_t GetHostStat(off_t* size, uid_t* owner, gid_t* group) const;
};

// The owner and group of a DataFile or DataNode (others: their stat record).
status_t get_node_owners(const YNode& node, uid_t* owner, gid_t* group);

// Sets the two times of a DataFile or DataNode (others: to the second).
status_t set_node_times(YNode& node, const timespec& accessTime, const timespec& modificationTime);

} // namespace fs
