/*
 * Lists the devices whose mounts may hold the user's files, and steps a caller through them as
 * volumes. The mount table is filtered by file system type and by mount point, and the result is
 * kept from the first GetNextVolume until Rewind, so one pass works on a fixed list.
 */
#include "storage/VolumeRoster.h"

#include "storage/HostFiles.h"
#include "storage/MountTable.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace YPrivate {

namespace {

// The kernel's own file systems, which hold no files of the user's.
const char* const kPseudoTypes[] = {
    "proc",        "sysfs",          "cgroup",   "cgroup2",    "devpts",   "mqueue",   "debugfs",
    "tracefs",     "securityfs",     "pstore",   "bpf",        "configfs", "fusectl",  "hugetlbfs",
    "autofs",      "binfmt_misc",    "efivarfs", "rpc_pipefs", "nsfs",     "devtmpfs", "selinuxfs",
    "fuse.portal", "fuse.gvfsd-fuse"};
const char* const kSystemFolders[] = {"/proc", "/sys", "/dev", "/run", "/snap"};

bool holds_users_files(const MountEntry& mount)
{
	for (const char* type : kPseudoTypes) {
		if (mount.fsType == type)
			return false;
	}
	for (const char* folder : kSystemFolders) {
		// The character after the prefix must end the path or be a slash: "/dev" matches "/dev"
		// and "/dev/shm" but not "/devices".
		size_t length = strlen(folder);
		if (mount.mountPoint.compare(0, length, folder) == 0 &&
		    (mount.mountPoint.size() == length || mount.mountPoint[length] == '/'))
			return false;
	}
	return true;
}

} // namespace

std::vector<device_t> roster_devices()
{
	std::vector<device_t> devices;
	for (const MountEntry& mount : current_mounts()->mounts) {
		// A device mounted in several places is listed once, at its first accepted mount.
		if (holds_users_files(mount) &&
		    std::find(devices.begin(), devices.end(), mount.device) == devices.end())
			devices.push_back(mount.device);
	}
	return devices;
}

} // namespace YPrivate

YVolumeRoster::YVolumeRoster() : fNext(0), fRead(false) {}

YVolumeRoster::~YVolumeRoster() = default;

status_t YVolumeRoster::GetNextVolume(YVolume* volume)
{
	if (volume == nullptr)
		return Y_BAD_VALUE;
	// A separate flag marks the list as read, since an empty list is a valid result and must not
	// cause another read.
	if (!fRead) {
		fDevices = YPrivate::roster_devices();
		fRead = true;
	}
	while (fNext < fDevices.size()) {
		// A volume unmounted since the list was read is skipped.
		if (volume->SetTo(fDevices[fNext++]) == Y_OK)
			return Y_OK;
	}
	volume->Unset();
	return Y_ENTRY_NOT_FOUND;
}

void YVolumeRoster::Rewind()
{
	fNext = 0;
	// Clearing the flag makes the next pass read the mounts anew.
	fRead = false;
}

status_t YVolumeRoster::GetBootVolume(YVolume* volume)
{
	if (volume == nullptr)
		return Y_BAD_VALUE;
	// The boot volume is taken to be the one holding the home folder, or the root folder when no
	// home is known.
	std::string home = YPrivate::home_folder();
	struct stat st;
	if (stat(home.empty() ? "/" : home.c_str(), &st) != 0)
		return status_from_errno(errno);
	return volume->SetTo(YPrivate::device_from_host(st.st_dev));
}
