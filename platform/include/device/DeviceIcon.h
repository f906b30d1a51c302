// The icon of a disk drive, found by the name of the device or of one of its
// partitions (Device::Name(), Partition::Name(), or a mounted volume's
// fs_info device name), for the menus that list disks.
#pragma once

#include "support/Errors.h"
#include "support/SupportDefs.h"

// Draws the icon of the device's kind (fixed disk, removable disk, CD drive,
// floppy drive) into icon: size x size pixels of the system's 8-bit colour
// map, row after row with no padding (the bits of an 8-bit colour-mapped
// bitmap of that size), size 16 or 32. Y_BAD_VALUE for another size,
// Y_ENTRY_NOT_FOUND for a name that is no disk of this machine (a network
// volume's, say).
status_t get_device_icon(const char* device, void* icon, int32 size);
