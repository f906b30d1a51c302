// What a mounted file system is: fs_stat_dev's record, the walk over all
// mounted devices, and unmounting.
#pragma once

#include "support/Errors.h"
#include "support/SupportDefs.h"

#include <sys/types.h>

// Flags of fs_info.
constexpr uint32 Y_FS_IS_READONLY = 0x00000001;
constexpr uint32 Y_FS_IS_REMOVABLE = 0x00000002;
constexpr uint32 Y_FS_IS_PERSISTENT = 0x00000004; // kept on a medium, not in memory
constexpr uint32 Y_FS_IS_SHARED = 0x00000008;     // a network file system
constexpr uint32 Y_FS_HAS_MIME = 0x00010000;
constexpr uint32 Y_FS_HAS_ATTR = 0x00020000;
constexpr uint32 Y_FS_HAS_QUERY = 0x00040000;

struct fs_info
{
	device_t dev;
	inode_t root; // the inode of its root folder
	uint32 flags;
	off_t block_size;
	off_t io_size;
	off_t total_blocks;
	off_t free_blocks; // for the user: what a program without privileges may use
	off_t total_nodes;
	off_t free_nodes;
	// "/dev/disk/<disk>/raw" for a whole disk, "/dev/disk/<disk>/0_<n>" for its
	// partition n: the partitions of one disk share all but the last
	// component. A file system on no block device is a disk of its own,
	// "/dev/disk/<type>/<major>_<minor>/raw".
	char device_name[128];
	char volume_name[Y_FILE_NAME_LENGTH];
	char fsh_name[Y_OS_NAME_LENGTH]; // the Linux type: "ext4", "vfat", "tmpfs"...
	char mount_point[Y_PATH_NAME_LENGTH];
};

// Y_DEV_BAD_DRIVE_NUM when no file system of that device is mounted.
status_t fs_stat_dev(device_t device, fs_info* info);
// The mounted devices one by one: set *cookie to 0 first; Y_ENTRY_NOT_FOUND
// after the last.
device_t next_dev(int32* cookie);
// Unmounts the file system mounted at a path (which takes the privilege to).
status_t unmount(const char* path);
