#include "device/Partition.h"

#include "device/Device.h"
#include "device/DeviceFacts.h"
#include "device/DeviceText.h"
#include "device/FileSystemProbe.h"
#include "device/MountCalls.h"
#include "device/MountInfo.h"
#include "device/Session.h"

#include <atomic>

using namespace YPrivate::DeviceMap;

namespace {

std::string leaf_of(const std::string& path)
{
	size_t slash = path.rfind('/');
	return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string text_or_empty(const char* text)
{
	return text != nullptr ? clean_text(text) : std::string();
}

} // namespace

int32 Partition::_NextUniqueID()
{
	// Shared by every device list of the process; -1 and 0 are never given
	// (-1 names the empty floppy drive in menus).
	static std::atomic<int32> sNext{1};
	// Past the largest int32 the atomic wraps to negative numbers; the loop skips these and 0.
	int32 id = sNext.fetch_add(1);
	while (id <= 0)
		id = sNext.fetch_add(1);
	return id;
}

Partition::Partition(Session* session, const char* name, const char* type,
                     const char* fileSystemShortName, const char* fileSystemLongName,
                     const char* mountPointName, const char* volumeName)
    : fSession(session), fIndex(0), fUniqueID(_NextUniqueID()), fName(text_or_empty(name)),
      fType(text_or_empty(type)), fShortName(text_or_empty(fileSystemShortName)),
      fLongName(text_or_empty(fileSystemLongName)), fBlockDevice(0),
      fMountPointName(folder_name_for(text_or_empty(mountPointName))),
      fVolumeName(text_or_empty(volumeName)), fVolumeDevice(-1), fOffset(0), fSize(0), fFlags(0),
      fHidden(false), fMounted(false), fFileSystemMountable(false), fStandIn(true)
{
}

Partition::Partition(Session* session, const PartitionFacts& facts)
    : fSession(session), fIndex(facts.index), fUniqueID(_NextUniqueID()), fType(facts.typeName),
      fShortName(facts.fileSystem.shortName), fLongName(facts.fileSystem.longName),
      fKernelType(facts.fileSystem.kernelType), fLabel(facts.fileSystem.label),
      fNodePath(facts.nodePath), fBlockDevice(facts.blockDevice), fVolumeDevice(-1),
      fOffset(facts.offset), fSize(facts.size), fFlags(facts.flags), fHidden(facts.hidden),
      fMounted(false), fFileSystemMountable(facts.fileSystem.mountable), fStandIn(false)
{
	std::string device = GetDevice() != nullptr ? GetDevice()->Name() : "";
	const std::string raw = "/raw";
	// A device name ending in "/raw" loses that part: "/dev/disk/x/raw" with index 2 gives
	// "/dev/disk/x/0_2". Index 0 keeps the device's own name. The length test keeps the
	// subtraction below from wrapping.
	if (fIndex == 0 || device.size() < raw.size()) {
		fName = device;
	} else {
		// The partitions of one disk share its name but for the last part.
		fName = device.substr(0, device.size() - raw.size()) + "/0_" + std::to_string(fIndex);
	}
	// Nothing is mounted yet; the call is made for its last step, which sets the volume name from
	// the label.
	_ForgetMount();
}

Partition::~Partition() = default;

Device* Partition::GetDevice() const
{
	return fSession != nullptr ? fSession->GetDevice() : nullptr;
}

bool Partition::Mountable() const
{
	Device* device = GetDevice();
	return !fStandIn && fFileSystemMountable && !fHidden && !fNodePath.empty() &&
	       (device == nullptr || device->ReportsMedia());
}

void Partition::SetVolumeName(const char* name)
{
	fVolumeName = text_or_empty(name);
}

void Partition::SetMountedAt(const char* path)
{
	fMountedAt = path != nullptr ? path : "";
}

void Partition::SetMounted(bool mounted)
{
	// Setting the flag leaves path and volume id as they are, while clearing it drops both and
	// resets the volume name.
	if (mounted)
		fMounted = true;
	else
		_ForgetMount();
}

const char* Partition::MountPointName() const
{
	if (fMounted && !fMountedAt.empty()) {
		fCurrentMountPointName = leaf_of(fMountedAt);
		return fCurrentMountPointName.c_str();
	}
	if (fStandIn)
		return fMountPointName.c_str();
	// A name that cannot serve as a folder name comes back empty and the next choice is tried:
	// volume name or label, then the node's last part ("sdb1" for "/dev/sdb1"), then "disk".
	fCurrentMountPointName = folder_name_for(fVolumeName.empty() ? fLabel : fVolumeName);
	if (fCurrentMountPointName.empty())
		fCurrentMountPointName = folder_name_for(leaf_of(fNodePath));
	if (fCurrentMountPointName.empty())
		fCurrentMountPointName = "disk";
	return fCurrentMountPointName.c_str();
}

status_t Partition::Mount(uint32 options)
{
	Device* device = GetDevice();
	if (fStandIn || (device != nullptr && !device->ReportsMedia()))
		return Y_DEV_NO_MEDIA;
	// Tested before the hidden and file system checks, so a partition already mounted answers Y_OK
	// whatever those would say.
	if (fMounted)
		return Y_OK;
	if (fHidden)
		return Y_NOT_ALLOWED;
	if (!fFileSystemMountable)
		return Y_DEV_FORMAT_ERROR;
	if (fNodePath.empty())
		return Y_DEV_NOT_READY;

	// Someone else may have mounted it since the last scan.
	std::vector<MountFacts> mounts = read_block_mounts();
	if (const MountFacts* mount = mount_of(mounts, fBlockDevice)) {
		_ApplyMount(mount);
		return Y_OK;
	}
	MountRequest request;
	request.nodePath = fNodePath;
	request.blockDevice = fBlockDevice;
	request.kernelType = fKernelType;
	request.folderName = MountPointName();
	request.readOnly = (options & Y_MOUNT_READ_ONLY) != 0 || (fFlags & Y_PARTITION_READ_ONLY) != 0;
	status_t status = mount_block_device(request);
	if (status != Y_OK)
		return status;
	// mount_block_device does not report the place, and it may differ from the folder name asked
	// for, so the table is read again.
	mounts = read_block_mounts();
	const MountFacts* mount = mount_of(mounts, fBlockDevice);
	if (mount == nullptr)
		return Y_ERROR; // the system said yes, but nothing is mounted
	_ApplyMount(mount);
	return Y_OK;
}

status_t Partition::Unmount()
{
	if (!fMounted)
		return Y_BAD_VALUE;
	return _Unmount(false);
}

status_t Partition::_Unmount(bool lazy)
{
	// The mount table, not what we last saw, says where it is.
	std::vector<MountFacts> mounts = read_block_mounts();
	const MountFacts* mount = mount_of(mounts, fBlockDevice);
	// Someone else has already unmounted it. That is what the caller wanted, so it counts as
	// success.
	if (mount == nullptr) {
		_ForgetMount();
		return Y_OK;
	}
	status_t status = unmount_block_device(fNodePath, fBlockDevice, mount->mountPoint, lazy);
	if (status != Y_OK)
		return status;
	// Mounted at more than one place, it stays mounted at the others.
	mounts = read_block_mounts();
	// The earlier pointer went into the replaced vector, so the mount is looked up anew. If one is
	// left, the partition stays mounted under that path; a null result clears the mount state.
	_ApplyMount(mount_of(mounts, fBlockDevice));
	return Y_OK;
}

void Partition::_ApplyMount(const MountFacts* mount)
{
	if (mount == nullptr) {
		if (fMounted)
			_ForgetMount();
		return;
	}
	// The volume name is reset just on a new mount or a changed path, so a name set through
	// SetVolumeName outlasts a rescan that finds the same mount.
	bool moved = !fMounted || fMountedAt != mount->mountPoint;
	fMounted = true;
	fVolumeDevice = mount->volume;
	if (moved) {
		fMountedAt = mount->mountPoint;
		_ResetVolumeName();
	}
	// What is learned here stays after unmounting, so a partition the probe did not recognise can
	// be mounted again by its type.
	if (fKernelType.empty()) {
		// A file system we could not read ourselves: the kernel knows it.
		FileSystemFacts facts = file_system_for_type(mount->fsType);
		fKernelType = facts.kernelType;
		fShortName = facts.shortName;
		fLongName = facts.longName;
		fFileSystemMountable = facts.mountable;
	}
}

void Partition::_ForgetMount()
{
	fMounted = false;
	fMountedAt.clear();
	fVolumeDevice = -1;
	_ResetVolumeName();
}

void Partition::_ResetVolumeName()
{
	if (fStandIn)
		return;
	// The label wins over the folder. Without one, a mount at "/media/USB" gives "USB"; "/" has no
	// last part, hence the fixed name. Unmounted and without a label, the name is empty.
	if (!fLabel.empty())
		fVolumeName = fLabel;
	else if (fMounted)
		fVolumeName = fMountedAt == "/" ? "Root" : clean_text(leaf_of(fMountedAt));
	else
		fVolumeName.clear();
}

// Label, volume name and mount state are left out, so a partition that was renamed or mounted in
// between still counts as the same.
bool Partition::_IsSame(const Partition& other) const
{
	return fIndex == other.fIndex && fOffset == other.fOffset && fSize == other.fSize &&
	       fBlockDevice == other.fBlockDevice && fKernelType == other.fKernelType;
}

// Carries the id over, so that holders of the old id still find the partition. The mount must
// already have been applied to this object, or the earlier volume name is not taken.
void Partition::_TakeOver(const Partition& earlier)
{
	fUniqueID = earlier.fUniqueID;
	if (fMounted && earlier.fMounted && fMountedAt == earlier.fMountedAt)
		fVolumeName = earlier.fVolumeName; // a name given while it stayed mounted
}
