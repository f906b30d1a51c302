// The volumes that hold the user's files, in the order of the mount table:
// real disks, network file systems and memory file systems mounted for
// files, not the kernel's own (proc, sysfs, cgroup...) nor what is mounted
// under /proc, /sys, /dev or /run. Each volume appears once, however many
// times it is mounted.
#pragma once

#include "storage/Volume.h"

#include <vector>

class YVolumeRoster
{
public:
	YVolumeRoster();
	~YVolumeRoster();

	// Y_ENTRY_NOT_FOUND after the last.
	status_t GetNextVolume(YVolume* volume);
	void Rewind();
	// The volume that holds the user's home folder.
	status_t GetBootVolume(YVolume* volume);

private:
	std::vector<device_t> fDevices;
	size_t fNext;
	bool fRead;
};

namespace YPrivate {
// The devices of the roster's volumes, now.
std::vector<device_t> roster_devices();
} // namespace YPrivate
