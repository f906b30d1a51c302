// One session of a disk: the run of partitions it is read as. Linux reads
// every disk, and a multi-session disc's last session, as one session; a
// disk with no partition table is one session with one partition.
#pragma once

#include "support/SupportDefs.h"

#include <memory>
#include <string>
#include <vector>

class Device;
class Partition;

class Session
{
public:
	// A session of a device; the device owns the sessions it lists, anyone
	// may make one of their own (an empty drive's, say).
	Session(Device* device, const char* name, int32 index = 0);
	~Session();

	Session(const Session&) = delete;
	Session& operator=(const Session&) = delete;

	int32 Index() const { return fIndex; }
	const char* Name() const { return fName.c_str(); }
	Device* GetDevice() const { return fDevice; }

	int32 CountPartitions() const { return static_cast<int32>(fPartitions.size()); }
	// Null outside 0 .. CountPartitions() - 1.
	Partition* PartitionAt(int32 index) const;
	// Takes a partition into the session, which owns it from then on.
	void AddPartition(std::unique_ptr<Partition> partition);

private:
	Device* fDevice;
	std::string fName;
	int32 fIndex;
	std::vector<std::unique_ptr<Partition>> fPartitions;
};
