// A disk drive as the device map sees it: what kind of drive it is, the
// sessions and partitions of the medium in it, and ejecting that medium.
// Its device list owns it; it owns its sessions.
#pragma once

#include "support/Errors.h"
#include "support/SupportDefs.h"

#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

class Partition;
class Session;

namespace YPrivate::DeviceMap {
struct DeviceFacts;
struct MountFacts;
} // namespace YPrivate::DeviceMap

class Device
{
public:
	explicit Device(const YPrivate::DeviceMap::DeviceFacts& facts);
	~Device();

	Device(const Device&) = delete;
	Device& operator=(const Device&) = delete;

	// "/dev/disk/<disk>/raw", <disk> being Linux's name for it ("sda",
	// "nvme0n1", "sr0"): the name the volumes on it report as their device.
	const char* Name() const { return fName.c_str(); }
	// What to call it: its model, its image file, its volume group...
	const char* DisplayName() const { return fDisplayName.c_str(); }
	bool IsFloppy() const { return fFloppy; }
	bool IsCDROM() const { return fCDROM; }
	// Its medium can be taken out (removable media, USB, disk images).
	bool IsRemovable() const { return fRemovable; }
	// A medium is in it.
	bool ReportsMedia() const { return fMediaPresent && !fEjected; }

	// Ejects the medium, or lets a disk image go. Y_BUSY while a partition of
	// it is mounted, Y_NOT_ALLOWED for a fixed disk or a user who may not.
	// The sessions are gone from then on.
	status_t Eject();

	int32 CountSessions() const;
	// Null outside 0 .. CountSessions() - 1.
	Session* SessionAt(int32 index) const;
	// Calls func for each partition of each session until it returns
	// non-null, and returns that.
	Partition* EachPartition(Partition* (*func)(Partition*, void*), void* data) const;

private:
	friend class DeviceList;

	void _ApplyMounts(const std::vector<YPrivate::DeviceMap::MountFacts>& mounts);
	void _TakeOver(const Device& earlier);

	std::string fName;
	std::string fDisplayName;
	std::string fKernelName;
	std::string fNodePath;
	std::string fState; // what the scan saw; a change tells a new medium or table
	dev_t fBlockDevice;
	uint64 fDiskSequence;
	bool fFloppy;
	bool fCDROM;
	bool fRemovable;
	bool fLoop;
	bool fMediaPresent;
	bool fEjected;
	std::vector<std::unique_ptr<Session>> fSessions;
};
