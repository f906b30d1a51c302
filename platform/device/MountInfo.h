// Internal: the mounts of block devices, from the process's mount table, as
// the device map needs them: which device is mounted where, and under which
// volume id.
#pragma once

#include "support/SupportDefs.h"

#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace YPrivate::DeviceMap {

struct MountFacts
{
	dev_t blockDevice = 0; // the block device the file system lives on
	device_t volume = -1;  // the layer's volume id: the st_dev of the files on it
	std::string mountPoint;
	std::string root; // the folder of the file system mounted here ("/" for all of it)
	std::string fsType;
	std::string source;
	bool readOnly = false;
};

// Parses mountinfo text (through the storage kit's reader). resolveSource gives the block device of a source
// path for file systems whose st_dev is not their block device (btrfs); it
// may be null.
std::vector<MountFacts> parse_mount_info(std::string_view text,
                                         dev_t (*resolveSource)(const std::string&));

// The mounts of block devices now, in mount order; empty when the table
// cannot be read.
std::vector<MountFacts> read_block_mounts();

// The mount through which a block device is best reached: one of the whole
// file system, the first such. Null when it is not mounted.
const MountFacts* mount_of(const std::vector<MountFacts>& mounts, dev_t blockDevice);

} // namespace YPrivate::DeviceMap
