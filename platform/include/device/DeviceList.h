// The device map: every disk drive of the machine with the sessions and
// partitions of its medium, and whether and where each partition is mounted.
// It is read from the system when asked (rescans, change checks) and not
// kept current in between. It owns its devices.
//
// A device list is not locked: one thread at a time uses it and everything
// reached from it, the way its owner arranges (the automounter's lock).
// Pointers to its devices, sessions and partitions stay valid until the next
// rescan or update of changed devices.
#pragma once

#include "device/Device.h"
#include "device/DeviceScanParams.h"
#include "device/Partition.h"
#include "device/Session.h"
#include "support/Errors.h"

#include <memory>
#include <vector>

class DeviceList
{
public:
	DeviceList();
	~DeviceList();

	DeviceList(const DeviceList&) = delete;
	DeviceList& operator=(const DeviceList&) = delete;

	// Reads every device. Without force, a device that is as the last scan
	// saw it is kept as it is; with force every one is read again. Partitions
	// that are still there keep their unique ids either way. Y_ENTRY_NOT_FOUND
	// when the system's device folder cannot be read.
	status_t RescanDevices(bool force);
	// Reads the mount table again for every partition.
	void UpdateMountingInfo();
	// Whether a device the parameters look at (all when null) appeared, went,
	// or changed its medium or partitions since it was last read.
	bool CheckDevicesChanged(const DeviceScanParams* params);
	// Unmounts, detaching them, the mounted partitions of the devices the
	// parameters look at whose medium or partition is gone. The first
	// failure's status, else Y_OK.
	status_t UnmountDisappearedPartitions(const DeviceScanParams* params);
	// Reads again the devices the parameters look at that changed, adds new
	// ones and drops those that went; the others stay as they are.
	void UpdateChangedDevices(const DeviceScanParams* params);

	int32 CountDevices() const { return static_cast<int32>(fDevices.size()); }
	// Null outside 0 .. CountDevices() - 1.
	Device* DeviceAt(int32 index) const;

	// The walkers call func for each item in order until it returns
	// non-null, and return that (null when none did). func may mount,
	// unmount and eject, but must not rescan.
	Device* EachDevice(Device* (*func)(Device*, void*), void* data) const;
	Partition* EachPartition(Partition* (*func)(Partition*, void*), void* data) const;
	Partition* EachMountedPartition(Partition* (*func)(Partition*, void*), void* data) const;
	Partition* EachMountablePartition(Partition* (*func)(Partition*, void*), void* data) const;

private:
	// Reads the devices params looks at (all when null); force reads unchanged
	// ones too.
	status_t _Update(const DeviceScanParams* params, bool force);
	Device* _Find(const char* kernelName) const;

	std::vector<std::unique_ptr<Device>> fDevices;
};
