/*
 * Keeps a session's partitions in the order they were added and lends them out by index; a bad
 * index gives null, and a null partition is not added.
 */
#include "device/Session.h"

#include "device/DeviceText.h"
#include "device/Partition.h"

Session::Session(Device* device, const char* name, int32 index)
    : fDevice(device),
      fName(name != nullptr ? YPrivate::DeviceMap::clean_text(name) : std::string()), fIndex(index)
{
}

// Defined here, where Partition.h is included, because destroying the owned partitions needs the
// complete type.
Session::~Session() = default;

Partition* Session::PartitionAt(int32 index) const
{
	if (index < 0 || index >= CountPartitions())
		return nullptr;
	return fPartitions[static_cast<size_t>(index)].get();
}

void Session::AddPartition(std::unique_ptr<Partition> partition)
{
	if (partition != nullptr)
		fPartitions.push_back(std::move(partition));
}
