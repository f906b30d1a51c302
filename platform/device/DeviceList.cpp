/*
 * Keeps a list of Device objects in step with the block devices the system reports. _Update()
 * builds the next list beside the old one, moving unchanged devices over and constructing new
 * objects for changed ones, then swaps it in and refreshes the mounts. CheckDevicesChanged() makes
 * a similar comparison without altering the list. UnmountDisappearedPartitions() compares the old
 * objects with the present state, so it has to run before an update discards them.
 */
#include "device/DeviceList.h"

#include "device/BlockDevices.h"
#include "device/DeviceFacts.h"
#include "device/MountInfo.h"

#include <algorithm>
#include <set>
#include <string>

using namespace YPrivate::DeviceMap;

namespace {

// Whether a scan with these parameters looks at a device of this kind.
bool is_checked(bool floppy, bool cdrom, bool removable, const DeviceScanParams* params)
{
	// No parameters means every kind is looked at, which is how RescanDevices() covers all
	// devices.
	if (params == nullptr)
		return true;
	// The order decides for devices with several flags: a CD drive that is also removable follows
	// checkCDs, not checkOtherRemovables.
	if (floppy)
		return params->checkFloppies;
	if (cdrom)
		return params->checkCDs;
	if (removable)
		return params->checkOtherRemovables;
	return !params->checkRemovableOnly;
}

bool is_checked(const DeviceFacts& facts, const DeviceScanParams* params)
{
	return is_checked(facts.floppy, facts.cdrom, facts.removable, params);
}

bool is_checked(const Device& device, const DeviceScanParams* params)
{
	return is_checked(device.IsFloppy(), device.IsCDROM(), device.IsRemovable(), params);
}

// Carries the caller's function, its data and a test through the single data pointer of
// EachPartition(). It can live on the stack, since the walk ends before the calling method
// returns.
struct Filter
{
	Partition* (*func)(Partition*, void*);
	void* data;
	bool (*accepts)(const Partition*);
};

Partition* filtered(Partition* partition, void* data)
{
	Filter* filter = static_cast<Filter*>(data);
	// Null for a rejected partition reads as "go on" to the walk, so the caller's function never
	// sees it.
	if (!filter->accepts(partition))
		return nullptr;
	return filter->func(partition, filter->data);
}

} // namespace

DeviceList::DeviceList() = default;

DeviceList::~DeviceList() = default;

status_t DeviceList::RescanDevices(bool force)
{
	return _Update(nullptr, force);
}

void DeviceList::UpdateMountingInfo()
{
	std::vector<MountFacts> mounts = read_block_mounts();
	for (const auto& device : fDevices)
		device->_ApplyMounts(mounts);
}

bool DeviceList::CheckDevicesChanged(const DeviceScanParams* params)
{
	std::set<std::string> seen;
	std::vector<std::string> names;
	list_block_devices(&names);
	for (const std::string& name : names) {
		DeviceFacts now;
		if (!read_block_device(name, false, &now) || !is_checked(now, params))
			continue;
		seen.insert(name);
		Device* known = _Find(name.c_str());
		if (known == nullptr || known->fState != now.state)
			return true;
	}
	// The loop above finds new and changed devices; this one finds those that have vanished, which
	// no listed name would reveal.
	for (const auto& device : fDevices) {
		if (is_checked(*device, params) && seen.count(device->fKernelName) == 0)
			return true;
	}
	return false;
}

status_t DeviceList::UnmountDisappearedPartitions(const DeviceScanParams* params)
{
	status_t result = Y_OK;
	for (const auto& device : fDevices) {
		if (!is_checked(*device, params))
			continue;
		DeviceFacts now;
		bool present = read_block_device(device->fKernelName, false, &now);
		// Any one of these is enough. A kernel name can be reused, so a device that still answers
		// to it may have another number, another medium or none.
		bool mediumGone = !present || now.blockDevice != device->fBlockDevice ||
		                  now.diskSequence != device->fDiskSequence || !now.mediaPresent;
		for (const auto& session : device->fSessions) {
			for (int32 k = 0; k < session->CountPartitions(); k++) {
				Partition* partition = session->PartitionAt(k);
				if (!partition->Mounted())
					continue;
				// A partition that shares the disk's own number skips the next check and is gone
				// only when the medium is.
				bool gone = mediumGone;
				// A partition the kernel made must still be there as it was.
				if (!gone && partition->fBlockDevice != device->fBlockDevice) {
					// Number, offset and size must all agree: if the disk was repartitioned and
					// the same number now belongs to a larger partition, the old one counts as
					// gone.
					gone = std::none_of(now.partitions.begin(), now.partitions.end(),
					                    [partition](const PartitionFacts& piece) {
						                    return piece.blockDevice == partition->fBlockDevice &&
						                           piece.offset == partition->Offset() &&
						                           piece.size == partition->Size();
					                    });
				}
				if (!gone)
					continue;
				status_t status = partition->_Unmount(true);
				// The first failure is kept for the caller, but the loop goes on, so one partition
				// that fails does not hold up the others.
				if (status != Y_OK && result == Y_OK)
					result = status;
			}
		}
	}
	return result;
}

void DeviceList::UpdateChangedDevices(const DeviceScanParams* params)
{
	_Update(params, false);
}

Device* DeviceList::DeviceAt(int32 index) const
{
	if (index < 0 || index >= CountDevices())
		return nullptr;
	return fDevices[static_cast<size_t>(index)].get();
}

Device* DeviceList::EachDevice(Device* (*func)(Device*, void*), void* data) const
{
	if (func == nullptr)
		return nullptr;
	for (const auto& device : fDevices) {
		if (Device* result = func(device.get(), data))
			return result;
	}
	return nullptr;
}

Partition* DeviceList::EachPartition(Partition* (*func)(Partition*, void*), void* data) const
{
	if (func == nullptr)
		return nullptr;
	for (const auto& device : fDevices) {
		if (Partition* result = device->EachPartition(func, data))
			return result;
	}
	return nullptr;
}

Partition* DeviceList::EachMountedPartition(Partition* (*func)(Partition*, void*), void* data) const
{
	if (func == nullptr)
		return nullptr;
	// The lambda captures nothing, which lets it convert to the plain function pointer in Filter.
	Filter filter = {func, data, [](const Partition* partition) { return partition->Mounted(); }};
	return EachPartition(filtered, &filter);
}

Partition* DeviceList::EachMountablePartition(Partition* (*func)(Partition*, void*),
                                              void* data) const
{
	if (func == nullptr)
		return nullptr;
	Filter filter = {func, data, [](const Partition* partition) { return partition->Mountable(); }};
	return EachPartition(filtered, &filter);
}

status_t DeviceList::_Update(const DeviceScanParams* params, bool force)
{
	std::vector<std::string> names;
	// Leaving here keeps the old list whole, as nothing has been moved out of it yet.
	if (!list_block_devices(&names))
		return Y_ENTRY_NOT_FOUND;
	std::vector<MountFacts> mounts = read_block_mounts();
	std::vector<std::unique_ptr<Device>> next;
	for (const std::string& name : names) {
		DeviceFacts now;
		// A known device that cannot be read stays in the old list, where the loop further down
		// decides whether it is kept.
		if (!read_block_device(name, false, &now))
			continue;
		auto known = std::find_if(fDevices.begin(), fDevices.end(),
		                          [&name](const std::unique_ptr<Device>& device) {
			                          // Entries already moved to the next list are null here,
			                          // hence the test before the name is read.
			                          return device != nullptr && device->fKernelName == name;
		                          });
		bool isKnown = known != fDevices.end();
		if (!is_checked(now, params)) {
			// Not looked at: a known device stays as it is, a new one waits.
			if (isKnown)
				next.push_back(std::move(*known));
			continue;
		}
		// An ejected medium stays ejected until the drive shows a change (a
		// loop device may be let go only once its last user closes it).
		if (isKnown && (*known)->fState == now.state && (!force || (*known)->fEjected)) {
			// Moving the pointer keeps the same Device object, so pointers the callers hold to it
			// and its partitions stay valid.
			next.push_back(std::move(*known));
			continue;
		}
		DeviceFacts facts;
		// The fuller read is made only for devices to be rebuilt. It can fail even after the first
		// one succeeded, if the device goes away in between.
		if (!read_block_device(name, true, &facts))
			continue;
		auto device = std::make_unique<Device>(facts);
		device->_ApplyMounts(mounts);
		if (isKnown)
			device->_TakeOver(**known);
		next.push_back(std::move(device));
	}
	// A device gone from the system stays only when this scan did not look
	// at its kind; the replaced and the gone ones are deleted with the old list.
	for (auto& device : fDevices) {
		if (device != nullptr && !is_checked(*device, params))
			next.push_back(std::move(device));
	}
	// Only live pointers were moved into the next list, so the comparison may dereference them.
	// Names sort as text: "loop10" comes before "loop2".
	std::sort(next.begin(), next.end(),
	          [](const std::unique_ptr<Device>& a, const std::unique_ptr<Device>& b) {
		          return a->fKernelName < b->fKernelName;
	          });
	// Deletes the Devices left in the old list, together with their sessions and partitions;
	// pointers to them are invalid from here on.
	fDevices = std::move(next);
	// Devices that were moved over still carry the mounts of an earlier reading, so the new table
	// is applied to the entire list.
	for (const auto& device : fDevices)
		device->_ApplyMounts(mounts);
	return Y_OK;
}

// The name must not be null. During _Update() the list can hold null entries, so this is for use
// outside it.
Device* DeviceList::_Find(const char* kernelName) const
{
	for (const auto& device : fDevices) {
		if (device->fKernelName == kernelName)
			return device.get();
	}
	return nullptr;
}
