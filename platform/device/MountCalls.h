// Internal: mounting, unmounting and ejecting through the system. As root
// the layer calls mount(2), umount2(2) and the drivers' eject controls
// itself; otherwise it asks udisks (udisksctl) where that is installed, and
// answers Y_NOT_ALLOWED where nothing may do it for the user.
#pragma once

#include "support/Errors.h"
#include "support/SupportDefs.h"

#include <string>
#include <sys/types.h>

namespace YPrivate::DeviceMap {

struct MountRequest
{
	std::string nodePath;   // "/dev/sdb1"
	dev_t blockDevice = 0;  // what that node must be
	std::string kernelType; // "ext4", "vfat"...
	std::string folderName; // the name wanted for the mount point
	bool readOnly = false;
};

// Mounts the request's device; the mount table then says where.
status_t mount_block_device(const MountRequest& request);

// Unmounts the file system of the device nodePath mounted at mountPoint.
// lazy detaches it even when busy (for a medium that is gone). A mount point
// this process made is removed when empty.
status_t unmount_block_device(const std::string& nodePath, dev_t blockDevice,
                              const std::string& mountPoint, bool lazy);

struct EjectRequest
{
	std::string nodePath;
	dev_t blockDevice = 0;
	bool loop = false;
	bool cdrom = false;
	bool floppy = false;
};

// Ejects the medium (opens the tray, powers the drive off), or lets a loop
// device go of its image.
status_t eject_block_device(const EjectRequest& request);

// The folder under which the layer makes mount points when mounting as root:
// "/media/<user>", or "/mnt" where there is no /media.
std::string mount_base_folder();

// Whether nodePath is blockDevice's node in /dev.
bool is_block_node(const std::string& nodePath, dev_t blockDevice);

} // namespace YPrivate::DeviceMap
