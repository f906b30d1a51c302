// One partition of a disk's session: a file system on a piece of the disk,
// or on all of it, and where it is mounted. The device map makes partitions
// from the disk's partition table, the file system's signature and the mount
// table; Mount and Unmount change the system's mounts.
#pragma once

#include "support/Errors.h"
#include "support/SupportDefs.h"

#include <string>
#include <sys/types.h>

class Device;
class Session;

namespace YPrivate::DeviceMap {
struct MountFacts;
struct PartitionFacts;
} // namespace YPrivate::DeviceMap

// Options of Partition::Mount.
constexpr uint32 Y_MOUNT_READ_ONLY = 0x00000001;

// Flags of a partition.
constexpr uint32 Y_PARTITION_READ_ONLY = 0x00000001; // the medium or the partition refuses writing
constexpr uint32 Y_PARTITION_BOOTABLE = 0x00000002;  // marked active in its table

class Partition
{
public:
	// A partition with nothing behind it, such as the entry a menu shows for
	// a drive without a medium: it has the given names, index 0, all sizes
	// and flags 0, and cannot be mounted. It belongs to whoever made it.
	Partition(Session* session, const char* name, const char* type, const char* fileSystemShortName,
	          const char* fileSystemLongName, const char* mountPointName, const char* volumeName);
	// A partition the device map found; its session owns it.
	Partition(Session* session, const YPrivate::DeviceMap::PartitionFacts& facts);
	~Partition();

	Partition(const Partition&) = delete;
	Partition& operator=(const Partition&) = delete;

	// Its number in the partition table (Linux numbers it so too: sda1 is 1);
	// 0 for a file system on the whole disk.
	int32 Index() const { return fIndex; }
	// Unique among the partitions of this process, never 0 or -1, and kept
	// by rescans for as long as the partition stays as it is.
	int32 UniqueID() const { return fUniqueID; }
	// "/dev/disk/<disk>/0_<index>", or the device's name for a whole-disk
	// file system: the device name the mounted volume's fs_info shows.
	const char* Name() const { return fName.c_str(); }
	// The type its table gives it ("Linux filesystem", "FAT32 (LBA)"); "" when
	// there is no table or the type is not known.
	const char* Type() const { return fType.c_str(); }
	// "ofs" for the native file systems that keep typed attributes (ext2-4,
	// XFS, Btrfs), "hfs" for HFS and HFS+, else the Linux type ("vfat",
	// "iso9660"...); "unknown" when the signature is not recognised.
	const char* FileSystemShortName() const { return fShortName.c_str(); }
	const char* FileSystemLongName() const { return fLongName.c_str(); }

	// Hidden partitions are not for users: containers of other partitions,
	// swap, package images, pieces of arrays and encrypted volumes.
	bool Hidden() const { return fHidden; }
	bool Mounted() const { return fMounted; }
	// Holds a file system the layer can mount, on a device node it can reach.
	bool Mountable() const;

	// The volume's device id while mounted (what YVolume and stat give its
	// files), else -1.
	device_t VolumeDeviceID() const { return fVolumeDevice; }
	// The file system's label; when it has none, the mount point's name while
	// mounted, else "".
	const char* VolumeName() const { return fVolumeName.c_str(); }
	void SetVolumeName(const char* name);
	// The mount point while mounted, else "".
	const char* MountedAt() const { return fMountedAt.c_str(); }
	void SetMountedAt(const char* path);
	// Marks it mounted or not, as a notice of the system said; not mounted
	// also forgets the mount point and the volume id.
	void SetMounted(bool mounted);
	// The name of the folder it is mounted at, or would be.
	const char* MountPointName() const;

	off_t Offset() const { return fOffset; } // bytes from the disk's start
	off_t Size() const { return fSize; }     // bytes
	uint32 Flags() const { return fFlags; }

	Session* GetSession() const { return fSession; }
	Device* GetDevice() const;

	// Mounts it: as root at a new folder named after the volume in
	// "/media/<user>" (or "/mnt"), else through udisks. Mounting a mounted
	// partition does nothing. Y_NOT_ALLOWED when this user may not mount it,
	// Y_DEV_FORMAT_ERROR for a file system the layer does not know,
	// Y_UNSUPPORTED when the system has no driver for it.
	status_t Mount(uint32 options = 0);
	// Unmounts it; a mount point the layer made goes with it. Y_BUSY while
	// files on it are in use; Y_BAD_VALUE when it is not mounted.
	status_t Unmount();

private:
	friend class Device;
	friend class DeviceList;

	static int32 _NextUniqueID();
	void _ApplyMount(const YPrivate::DeviceMap::MountFacts* mount);
	// Takes over what a partition of an earlier scan that is this one knew.
	void _TakeOver(const Partition& earlier);
	bool _IsSame(const Partition& other) const;
	// Forgets the mount, as after an unmount.
	void _ForgetMount();
	// The label, else the mount point's name while mounted.
	void _ResetVolumeName();
	status_t _Unmount(bool lazy);

	Session* fSession;
	int32 fIndex;
	int32 fUniqueID;
	std::string fName;
	std::string fType;
	std::string fShortName;
	std::string fLongName;
	std::string fKernelType;
	std::string fLabel;
	std::string fNodePath;
	dev_t fBlockDevice;
	std::string fMountPointName; // a stand-in's own
	mutable std::string fCurrentMountPointName;
	std::string fVolumeName;
	std::string fMountedAt;
	device_t fVolumeDevice;
	off_t fOffset;
	off_t fSize;
	uint32 fFlags;
	bool fHidden;
	bool fMounted;
	bool fFileSystemMountable;
	bool fStandIn;
};
