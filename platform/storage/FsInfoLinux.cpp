/*
 * Describes mounted volumes by joining the mount table with statvfs, sysfs and the udev label
 * links. stat_device does the work in two stages: flags, sizes and mount point for every caller,
 * then the device name and label, whose look-ups cost more, on request. Failing to reach statvfs,
 * sysfs or a label is no error; only a null info or a device missing from the mount table is.
 * next_dev walks the same table, and unmount goes straight to the kernel.
 */
#include "storage/FsInfo.h"

#include "storage/FsInfoPrivate.h"
#include "storage/HostFiles.h"
#include "storage/MountTable.h"
#include "storage/TypedAttributes.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace YPrivate {

namespace {

const char* const kMemoryTypes[] = {"tmpfs", "ramfs", "devtmpfs"};
const char* const kNetworkTypes[] = {
    "nfs",       "nfs4", "cifs",       "smb3",       "smbfs", "9p",          "ceph",
    "glusterfs", "afs",  "fuse.sshfs", "fuse.davfs", "davfs", "fuse.rclone", "fuse.glusterfs"};

template <size_t N> bool is_one_of(const std::string& type, const char* const (&types)[N])
{
	for (const char* candidate : types) {
		if (type == candidate)
			return true;
	}
	return false;
}

// Reads at most 255 bytes, enough for one-value sysfs files, and drops the trailing newline so
// that callers can compare with "1". A missing file and an empty one both give "".
std::string read_small_file(const std::string& path)
{
	UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
	if (!fd.IsValid())
		return std::string();
	char buffer[256];
	ssize_t length = read(fd.Get(), buffer, sizeof(buffer) - 1);
	if (length <= 0)
		return std::string();
	std::string text(buffer, length);
	while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
		text.pop_back();
	return text;
}

std::string leaf_of(const std::string& path)
{
	size_t slash = path.rfind('/');
	return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Widening goes through uint32 because a negative device_t would otherwise fill the upper half of
// dev_t with ones.
dev_t host_device(device_t device)
{
	return static_cast<dev_t>(static_cast<uint32>(device));
}

// The block device's sysfs folder, or "" when the file system has none.
std::string sysfs_block_path(device_t device)
{
	dev_t host = host_device(device);
	std::string link =
	    "/sys/dev/block/" + std::to_string(major(host)) + ":" + std::to_string(minor(host));
	std::vector<char> target(PATH_MAX);
	// The target is read only to learn whether the link exists; the link itself is returned, since
	// files such as "partition" can be opened through it.
	ssize_t length = readlink(link.c_str(), target.data(), target.size() - 1);
	if (length <= 0)
		return std::string();
	return link;
}

// udev writes unsafe characters of a label as \xNN.
std::string decode_label(const std::string& name)
{
	std::string label;
	for (size_t i = 0; i < name.size(); i++) {
		// A whole \xNN is needed, else the backslash is kept as it is: "My\x20Disk" becomes "My
		// Disk", and the loop's own step passes the last digit.
		unsigned value;
		if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' &&
		    sscanf(name.c_str() + i + 2, "%2x", &value) == 1) {
			label += static_cast<char>(value);
			i += 3;
		} else {
			label += name[i];
		}
	}
	return label;
}

std::string label_of(device_t device)
{
	UniqueFd folder(open("/dev/disk/by-label", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
	if (!folder.IsValid())
		return std::string();
	FolderReader reader(folder.Get());
	const char* name;
	inode_t inode;
	unsigned char type;
	while (reader.Next(&name, &inode, &type) == Y_OK) {
		struct stat st;
		// Flags of 0 follow the link to the block device node, whose st_rdev is the device it
		// stands for; st_dev would be that of the file system holding the node.
		if (fstatat(folder.Get(), name, &st, 0) == 0 && S_ISBLK(st.st_mode) &&
		    device_from_host(st.st_rdev) == device)
			return decode_label(name);
	}
	return std::string();
}

void copy_text(char* out, size_t size, const std::string& text)
{
	snprintf(out, size, "%s", text.c_str());
}

} // namespace

status_t stat_device(device_t device, fs_info* info, bool withNames)
{
	if (info == nullptr)
		return Y_BAD_VALUE;
	// Cleared before the look-up, so a caller that gets Y_DEV_BAD_DRIVE_NUM sees zeros, and so do
	// the size fields when statvfs fails.
	memset(info, 0, sizeof(*info));
	std::shared_ptr<const MountSnapshot> mounts = current_mounts();
	const MountEntry* mount = mounts->ForDevice(device);
	if (mount == nullptr)
		return Y_DEV_BAD_DRIVE_NUM;

	info->dev = device;
	struct statvfs space;
	if (statvfs(mount->mountPoint.c_str(), &space) == 0) {
		info->block_size = static_cast<off_t>(space.f_frsize);
		info->io_size = static_cast<off_t>(space.f_bsize);
		info->total_blocks = static_cast<off_t>(space.f_blocks);
		// Blocks open to unprivileged users, which can be fewer than all free ones.
		info->free_blocks = static_cast<off_t>(space.f_bavail);
		info->total_nodes = static_cast<off_t>(space.f_files);
		info->free_nodes = static_cast<off_t>(space.f_favail);
		if ((space.f_flag & ST_RDONLY) != 0)
			info->flags |= Y_FS_IS_READONLY;
	}
	struct stat root;
	if (stat(mount->mountPoint.c_str(), &root) == 0)
		info->root = static_cast<inode_t>(root.st_ino);
	// Either source is enough: a mount may be read-only while statvfs could not be asked.
	if (mount->readOnly)
		info->flags |= Y_FS_IS_READONLY;
	if (!is_one_of(mount->fsType, kMemoryTypes))
		info->flags |= Y_FS_IS_PERSISTENT;
	bool shared = is_one_of(mount->fsType, kNetworkTypes);
	if (shared)
		info->flags |= Y_FS_IS_SHARED;
	// Y_FS_HAS_QUERY also decides whether the fs_*_index calls accept the volume.
	if (device_knows_attributes(device)) {
		info->flags |= Y_FS_HAS_ATTR | Y_FS_HAS_MIME;
		if (!shared)
			info->flags |= Y_FS_HAS_QUERY; // queries walk the volume: not over a network
	}

	std::string block = sysfs_block_path(device);
	std::string disk;
	std::string partition;
	if (!block.empty()) {
		std::vector<char> target(PATH_MAX);
		ssize_t length = readlink(block.c_str(), target.data(), target.size() - 1);
		// readlink adds no NUL, so the length bounds the string; a failure gives "".
		std::string resolved(target.data(), length > 0 ? length : 0);
		partition = read_small_file(block + "/partition");
		std::string own = leaf_of(resolved);
		// Only a partition has this file, and its folder lies inside its disk's. For a target
		// ending in "block/sda/sda1" the partition reads "1" and the folder above gives the disk
		// "sda", later named "/dev/disk/sda/0_1".
		if (!partition.empty()) {
			std::string above = resolved.substr(0, resolved.rfind('/'));
			disk = leaf_of(above);
		} else {
			disk = own;
		}
		std::string diskFolder = "/sys/block/" + disk;
		// The removable file belongs to the whole disk, hence the step up from a partition. USB
		// disks may report 0 there, so a "/usb" in the resolved path counts too.
		if (read_small_file(diskFolder + "/removable") == "1" ||
		    resolved.find("/usb") != std::string::npos)
			info->flags |= Y_FS_IS_REMOVABLE;
	}
	copy_text(info->fsh_name, sizeof(info->fsh_name), mount->fsType);
	copy_text(info->mount_point, sizeof(info->mount_point), mount->mountPoint);

	if (!withNames)
		return Y_OK;
	std::string deviceName;
	if (disk.empty()) {
		dev_t host = host_device(device);
		deviceName = "/dev/disk/" + leaf_of(mount->fsType) + "/" + std::to_string(major(host)) +
		             "_" + std::to_string(minor(host)) + "/raw";
	} else if (partition.empty()) {
		deviceName = "/dev/disk/" + disk + "/raw";
	} else {
		deviceName = "/dev/disk/" + disk + "/0_" + partition;
	}
	copy_text(info->device_name, sizeof(info->device_name), deviceName);

	std::string name = block.empty() ? std::string() : label_of(device);
	// Without a label the mount point's last part serves, "/media/backup" giving "backup"; "/" has
	// no such part and becomes "Root".
	if (name.empty())
		name = mount->mountPoint == "/" ? "Root" : leaf_of(mount->mountPoint);
	copy_text(info->volume_name, sizeof(info->volume_name), name);
	return Y_OK;
}

} // namespace YPrivate

status_t fs_stat_dev(device_t device, fs_info* info)
{
	return YPrivate::stat_device(device, info, true);
}

device_t next_dev(int32* cookie)
{
	if (cookie == nullptr || *cookie < 0)
		return Y_BAD_VALUE;
	std::shared_ptr<const YPrivate::MountSnapshot> mounts = YPrivate::current_mounts();
	std::set<device_t> seen;
	int32 index = 0;
	for (const YPrivate::MountEntry& mount : mounts->mounts) {
		// The cookie counts distinct devices, so further mounts of one are skipped without a
		// number. With mounts of devices 5, 7, 5, 9 and a cookie of 2, the second 5 is passed
		// over, 9 is returned and the cookie becomes 3.
		if (!seen.insert(mount.device).second)
			continue;
		if (index++ == *cookie) {
			(*cookie)++;
			return mount.device;
		}
	}
	return Y_ENTRY_NOT_FOUND;
}

status_t unmount(const char* path)
{
	if (path == nullptr || path[0] == '\0')
		return Y_BAD_VALUE;
	// UMOUNT_NOFOLLOW keeps a symbolic link at the end of the path from redirecting the call to
	// another mount.
	if (umount2(path, UMOUNT_NOFOLLOW) != 0)
		return status_from_errno(errno);
	return Y_OK;
}
