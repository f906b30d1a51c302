/*
 * Answers questions about one mounted file system, known by its device number. SetTo accepts a
 * number only if the current mount table has it, and leaves the outcome in fStatus, which the
 * queries test before anything else. Only the number and the status are kept here: sizes, flags,
 * name and root folder are asked for again at each call.
 */
#include "storage/Volume.h"

#include "storage/Directory.h"
#include "storage/FsInfo.h"
#include "storage/FsInfoPrivate.h"
#include "storage/MountTable.h"

#include <cstring>

YVolume::YVolume() : fDevice(-1), fStatus(Y_NO_INIT) {}

YVolume::YVolume(device_t device) : YVolume()
{
	SetTo(device);
}

YVolume::~YVolume() = default;

status_t YVolume::SetTo(device_t device)
{
	// The old device is dropped first, so a failed SetTo never leaves the object on its earlier
	// volume.
	Unset();
	if (device < 0 || device == Y_VOLUMES_ROOT_DEVICE)
		return fStatus = Y_BAD_VALUE;
	if (YPrivate::current_mounts()->ForDevice(device) == nullptr)
		return fStatus = Y_DEV_BAD_DRIVE_NUM;
	fDevice = device;
	return fStatus = Y_OK;
}

void YVolume::Unset()
{
	fDevice = -1;
	fStatus = Y_NO_INIT;
}

status_t YVolume::GetRootDirectory(YDirectory* folder) const
{
	if (folder == nullptr)
		return Y_BAD_VALUE;
	if (fStatus != Y_OK)
		return fStatus;
	fs_info info;
	status_t status = YPrivate::stat_device(fDevice, &info, false);
	if (status != Y_OK)
		return status;
	return folder->SetTo(info.mount_point);
}

off_t YVolume::Capacity() const
{
	// Zero stands for failure too, so a caller who must tell it from an empty size has to check
	// the volume first. As an example, 1000 blocks of 4096 bytes give 4096000.
	fs_info info;
	if (fStatus != Y_OK || YPrivate::stat_device(fDevice, &info, false) != Y_OK)
		return 0;
	return info.total_blocks * info.block_size;
}

off_t YVolume::FreeBytes() const
{
	fs_info info;
	if (fStatus != Y_OK || YPrivate::stat_device(fDevice, &info, false) != Y_OK)
		return 0;
	return info.free_blocks * info.block_size;
}

status_t YVolume::GetName(char* name) const
{
	if (name == nullptr)
		return Y_BAD_VALUE;
	if (fStatus != Y_OK)
		return fStatus;
	fs_info info;
	status_t status = fs_stat_dev(fDevice, &info);
	if (status == Y_OK)
		strcpy(name, info.volume_name); // both Y_FILE_NAME_LENGTH bytes
	return status;
}

status_t YVolume::SetName(const char* name)
{
	if (name == nullptr)
		return Y_BAD_VALUE;
	if (fStatus != Y_OK)
		return fStatus;
	return Y_NOT_ALLOWED;
}

status_t YVolume::GetIcon(YBitmap* icon, int32 size) const
{
	Y_UNUSED(icon);
	Y_UNUSED(size);
	if (fStatus != Y_OK)
		return fStatus;
	return Y_UNSUPPORTED;
}

// An unset volume or a failed lookup gives false, just as a clear flag does, so false from
// IsReadOnly does not prove that the volume can be written.
bool YVolume::_HasFlag(uint32 flag) const
{
	fs_info info;
	return fStatus == Y_OK && YPrivate::stat_device(fDevice, &info, false) == Y_OK &&
	       (info.flags & flag) != 0;
}

bool YVolume::IsReadOnly() const
{
	return _HasFlag(Y_FS_IS_READONLY);
}

bool YVolume::IsPersistent() const
{
	return _HasFlag(Y_FS_IS_PERSISTENT);
}

bool YVolume::IsShared() const
{
	return _HasFlag(Y_FS_IS_SHARED);
}

bool YVolume::KnowsMime() const
{
	return _HasFlag(Y_FS_HAS_MIME);
}

bool YVolume::KnowsAttr() const
{
	return _HasFlag(Y_FS_HAS_ATTR);
}

bool YVolume::KnowsQuery() const
{
	return _HasFlag(Y_FS_HAS_QUERY);
}

bool YVolume::operator==(const YVolume& other) const
{
	// Two volumes that are not set are equal whatever their error codes; a set one never equals an
	// unset one.
	if (fStatus != Y_OK || other.fStatus != Y_OK)
		return fStatus != Y_OK && other.fStatus != Y_OK;
	return fDevice == other.fDevice;
}
