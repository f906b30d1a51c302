// A mounted file system, by its device id, with what it is and can do.
#pragma once

#include "storage/StorageDefs.h"
#include "support/Errors.h"

class YBitmap;
class YDirectory;

class YVolume
{
public:
	YVolume();
	explicit YVolume(device_t device);
	YVolume(const YVolume& other) = default;
	~YVolume();

	// Y_DEV_BAD_DRIVE_NUM when no file system of that device is mounted.
	status_t SetTo(device_t device);
	void Unset();
	status_t InitCheck() const { return fStatus; }

	device_t Device() const { return fDevice; }
	status_t GetRootDirectory(YDirectory* folder) const;

	off_t Capacity() const;
	off_t FreeBytes() const;

	// name holds Y_FILE_NAME_LENGTH bytes: the file system's label, else the
	// mount point's last component.
	status_t GetName(char* name) const;
	// A label can be changed only with the privilege to write the device:
	// Y_NOT_ALLOWED.
	status_t SetName(const char* name);
	// FIXME: no icons until the interface kit has YBitmap; Y_UNSUPPORTED.
	status_t GetIcon(YBitmap* icon, int32 size) const;

	bool IsReadOnly() const;
	bool IsPersistent() const;
	bool IsShared() const;
	bool KnowsMime() const;
	bool KnowsAttr() const;
	bool KnowsQuery() const;

	bool operator==(const YVolume& other) const;
	bool operator!=(const YVolume& other) const { return !(*this == other); }
	YVolume& operator=(const YVolume& other) = default;

private:
	bool _HasFlag(uint32 flag) const;

	device_t fDevice;
	status_t fStatus;
};
