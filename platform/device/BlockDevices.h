// Internal: what Linux says about its block devices, read from /sys/block,
// the devices' own first sectors, udev's records and /dev/disk/by-label, as
// DeviceFacts the portable classes build on.
#pragma once

#include "device/DeviceFacts.h"

#include <map>
#include <string>
#include <vector>

namespace YPrivate::DeviceMap {

// The kernel names of the block devices that may hold disks a user would
// mount, RAM disks and firmware areas left out; false when the system's list
// of block devices cannot be read.
bool list_block_devices(std::vector<std::string>* names);

// Reads a device. Quick reading gives its kind, its state (what tells a
// change: number, medium, size, partitions) and the bare partitions the
// kernel made; full reading adds its display name and all its partitions
// with their types and file systems. False when there is no such
// device, or it is not one the map lists.
bool read_block_device(const std::string& kernelName, bool full, DeviceFacts* facts);

// The properties of a udev database record ("E:KEY=value" lines).
std::map<std::string, std::string> read_udev_properties(const std::string& path);

// udev's escaped text ("My\x20Disk") as plain text.
std::string decode_udev_text(const std::string& text);

} // namespace YPrivate::DeviceMap
