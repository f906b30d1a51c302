/*
 * Builds the tree for one disk from scanned facts: a device, one session when a medium is present,
 * and that session's partitions. Listing and iteration go through CountSessions(), which gives 0
 * once fEjected is set, while the objects themselves live on in fSessions. Mount state comes from
 * outside through _ApplyMounts(), and after a rescan a fresh Device may draw on its predecessor
 * through _TakeOver().
 */
#include "device/Device.h"

#include "device/BlockDevices.h"
#include "device/DeviceFacts.h"
#include "device/MountCalls.h"
#include "device/MountInfo.h"
#include "device/Partition.h"
#include "device/Session.h"

#include <set>

using namespace YPrivate::DeviceMap;

Device::Device(const DeviceFacts& facts)
    : fName("/dev/disk/" + facts.kernelName + "/raw"), fDisplayName(facts.displayName),
      fKernelName(facts.kernelName), fNodePath(facts.nodePath), fState(facts.state),
      fBlockDevice(facts.blockDevice), fDiskSequence(facts.diskSequence), fFloppy(facts.floppy),
      fCDROM(facts.cdrom), fRemovable(facts.removable), fLoop(facts.loop),
      fMediaPresent(facts.mediaPresent), fEjected(false)
{
	// Without a medium no session is made, so CountSessions() gives 0 and EachPartition() ends at
	// once.
	if (!fMediaPresent)
		return;
	auto session = std::make_unique<Session>(this, facts.kernelName.c_str(), 0);
	for (const PartitionFacts& partition : facts.partitions)
		session->AddPartition(std::make_unique<Partition>(session.get(), partition));
	fSessions.push_back(std::move(session));
}

Device::~Device() = default;

int32 Device::CountSessions() const
{
	// An ejected medium's sessions stay until the next scan, for whoever
	// still holds them, but are no longer listed.
	return fEjected ? 0 : static_cast<int32>(fSessions.size());
}

Session* Device::SessionAt(int32 index) const
{
	if (index < 0 || index >= CountSessions())
		return nullptr;
	return fSessions[static_cast<size_t>(index)].get();
}

Partition* Device::EachPartition(Partition* (*func)(Partition*, void*), void* data) const
{
	if (func == nullptr)
		return nullptr;
	// Counted anew each round: func may eject the device.
	for (int32 i = 0; i < CountSessions(); i++) {
		Session* session = SessionAt(i);
		for (int32 k = 0; session != nullptr && k < session->CountPartitions(); k++) {
			// The first non-null result ends the whole walk and is handed back; null means go on.
			if (Partition* result = func(session->PartitionAt(k), data))
				return result;
		}
	}
	return nullptr;
}

status_t Device::Eject()
{
	if (!fRemovable)
		return Y_NOT_ALLOWED;
	// Only a loop device is refused a second time; another drive sends its request again.
	if (fEjected && fLoop)
		return Y_DEV_NO_MEDIA;
	// Whatever is mounted from it, by us or anyone, keeps it in.
	std::set<dev_t> pieces = {fBlockDevice};
	// Walks fSessions directly, because CountSessions() gives 0 after an eject and would leave
	// these partitions out of the busy check.
	for (const auto& session : fSessions) {
		for (int32 k = 0; k < session->CountPartitions(); k++)
			pieces.insert(session->PartitionAt(k)->fBlockDevice);
	}
	// The partitions may have changed since the scan, so the current ones are added; if this read
	// fails, the known numbers are still checked.
	DeviceFacts now;
	if (read_block_device(fKernelName, false, &now)) {
		for (const PartitionFacts& partition : now.partitions)
			pieces.insert(partition.blockDevice);
	}
	// A partition without a device node has number 0, which must not match a mount.
	pieces.erase(0);
	for (const MountFacts& mount : read_block_mounts()) {
		if (pieces.count(mount.blockDevice) != 0)
			return Y_BUSY;
	}
	EjectRequest request;
	request.nodePath = fNodePath;
	request.blockDevice = fBlockDevice;
	request.loop = fLoop;
	request.cdrom = fCDROM;
	request.floppy = fFloppy;
	status_t status = eject_block_device(request);
	if (status == Y_OK)
		fEjected = true;
	return status;
}

void Device::_ApplyMounts(const std::vector<MountFacts>& mounts)
{
	for (const auto& session : fSessions) {
		for (int32 k = 0; k < session->CountPartitions(); k++) {
			Partition* partition = session->PartitionAt(k);
			partition->_ApplyMount(mount_of(mounts, partition->fBlockDevice));
		}
	}
}

void Device::_TakeOver(const Device& earlier)
{
	// Another medium, even with the same layout, is other partitions.
	if (earlier.fDiskSequence != fDiskSequence || earlier.fBlockDevice != fBlockDevice)
		return;
	// Every new partition is compared with every old one, so a changed order or number of
	// partitions does not matter.
	for (const auto& session : fSessions) {
		for (int32 k = 0; k < session->CountPartitions(); k++) {
			Partition* partition = session->PartitionAt(k);
			for (const auto& oldSession : earlier.fSessions) {
				for (int32 j = 0; j < oldSession->CountPartitions(); j++) {
					Partition* old = oldSession->PartitionAt(j);
					if (partition->_IsSame(*old))
						partition->_TakeOver(*old);
				}
			}
		}
	}
}
