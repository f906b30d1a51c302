// Internal: recognising the file system on a piece of a disk from its
// signature (superblock magic), with its label, and the names the device map
// shows for each file system type.
#pragma once

#include "device/DeviceFacts.h"

#include <string>

namespace YPrivate::DeviceMap {

// The file system on [offset, offset + size) of fd. Nothing recognised, or
// nothing readable, gives empty facts with shortName "unknown".
FileSystemFacts probe_file_system(int fd, uint64 offset, uint64 size);

// The facts for a type known only by name (from the mount table or udev):
// "ext4", "vfat", "fuseblk"...; an empty type is "unknown". The label is
// left empty.
FileSystemFacts file_system_for_type(const std::string& kernelType);

} // namespace YPrivate::DeviceMap
