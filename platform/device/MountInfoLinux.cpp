/*
 * Turns the storage kit's mount entries into MountFacts and drops those with no block device
 * behind them. Text given by a caller and the live mount table both pass through block_mounts_of,
 * and mount_of then searches the resulting list.
 */
#include "device/MountInfo.h"

#include "storage/MountTable.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace YPrivate::DeviceMap {

namespace {

dev_t resolve_block_source(const std::string& source)
{
	// Zero stands for "no block device" throughout. stat follows links, so a link under /dev gives
	// the number of the node it leads to.
	if (source.compare(0, 5, "/dev/") != 0)
		return 0;
	struct stat st;
	if (stat(source.c_str(), &st) != 0 || !S_ISBLK(st.st_mode))
		return 0;
	return st.st_rdev;
}

std::vector<MountFacts> block_mounts_of(const std::vector<MountEntry>& entries,
                                        dev_t (*resolveSource)(const std::string&))
{
	std::vector<MountFacts> mounts;
	for (const MountEntry& entry : entries) {
		MountFacts mount;
		mount.volume = entry.device;
		mount.root = entry.root;
		mount.mountPoint = entry.mountPoint;
		mount.fsType = entry.fsType;
		mount.source = entry.source;
		mount.readOnly = entry.readOnly;
		// Major number 0 marks a device number made up by the kernel, so the source path has to
		// lead to the real one.
		if (major(entry.hostDevice) != 0)
			mount.blockDevice = entry.hostDevice;
		else if (resolveSource != nullptr)
			mount.blockDevice = resolveSource(mount.source);
		if (mount.blockDevice == 0)
			continue; // not on a block device: proc, tmpfs, network shares...
		mounts.push_back(std::move(mount));
	}
	return mounts;
}

} // namespace

std::vector<MountFacts> parse_mount_info(std::string_view text,
                                         dev_t (*resolveSource)(const std::string&))
{
	return block_mounts_of(parse_mountinfo(std::string(text)), resolveSource);
}

std::vector<MountFacts> read_block_mounts()
{
	return block_mounts_of(current_mounts()->mounts, resolve_block_source);
}

// The result points into mounts and is good only while that vector lives unchanged. A mount of a
// subfolder is the fallback.
const MountFacts* mount_of(const std::vector<MountFacts>& mounts, dev_t blockDevice)
{
	const MountFacts* first = nullptr;
	for (const MountFacts& mount : mounts) {
		if (mount.blockDevice != blockDevice || blockDevice == 0)
			continue;
		if (mount.root == "/")
			return &mount;
		if (first == nullptr)
			first = &mount;
	}
	return first;
}

} // namespace YPrivate::DeviceMap
