// Internal: what the device map learns about a disk, its partitions and their
// file systems, gathered by the host-specific scanner and turned into Devices,
// Sessions and Partitions by the portable classes.
#pragma once

#include "support/SupportDefs.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace YPrivate::DeviceMap {

// What a file system signature says. An empty kernelType means nothing was
// recognised.
struct FileSystemFacts
{
	std::string kernelType; // the type mount(2) knows it by: "ext4", "vfat", "iso9660"...
	std::string shortName;  // "ofs", "hfs", "vfat"..., "unknown"
	std::string longName;   // "Ext4 File System"
	std::string label;      // the volume label, cleaned; may be empty
	bool mountable = false; // a file system the layer mounts
	bool hidden = false;    // swap, package images, members of arrays or encrypted volumes
};

struct PartitionFacts
{
	int32 index = 0;        // the number in the partition table; 0 for a whole-disk file system
	std::string kernelName; // "sda1"; empty when the kernel made no device for it
	std::string nodePath;   // "/dev/sda1"; empty when there is no device node
	dev_t blockDevice = 0;  // the device number of that node; 0 when none
	off_t offset = 0;       // bytes from the start of the disk
	off_t size = 0;         // bytes
	std::string typeName;   // the table's type: "Linux filesystem", "FAT32 (LBA)"...
	std::string tableName;  // the name a GPT entry carries
	uint32 flags = 0;       // Y_PARTITION_* flags
	bool hidden = false;    // a container or a piece used by another device
	FileSystemFacts fileSystem;
};

struct DeviceFacts
{
	std::string kernelName; // "sda", "loop3", "sr0"
	std::string nodePath;   // "/dev/sda"; empty when no node was found
	dev_t blockDevice = 0;
	std::string displayName;
	std::string state; // what CheckDevicesChanged compares: number, medium, size, partitions
	uint64 diskSequence = 0;
	off_t size = 0; // bytes; 0 without a medium
	uint32 blockSize = 512;
	bool removable = false;
	bool floppy = false;
	bool cdrom = false;
	bool loop = false;
	bool readOnly = false;
	bool mediaPresent = false;
	// The partitions of the one session a disk with a medium has.
	std::vector<PartitionFacts> partitions;
};

} // namespace YPrivate::DeviceMap
