/*
 * Holds the device list against what the kernel itself reports in /sys and through stat. The
 * helpers read /sys/block into a map of disks and flatten a DeviceList, which nests partitions in
 * sessions in devices, into one vector; the tests then compare the two, or one list before and
 * after a rescan. A list is filled with RescanDevices before it is walked. Loop devices are left
 * out wherever a comparison needs the machine to hold still. The last test needs no disk: it
 * builds a session and its partitions by hand.
 */
#include "device/DeviceList.h"

#include "DeviceTestSupport.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace DeviceTest;

namespace {

// Gives the first line without its newline, and an empty text when the file is missing. The
// callers lean on that: no "hidden" file reads as not hidden, no "partition" file as not a
// partition.
std::string sys_text(const std::string& path)
{
	std::ifstream file(path);
	std::string text;
	std::getline(file, text);
	return text;
}

struct SysDisk
{
	// Stays 0 for a removable drive with nothing in it.
	uint64 bytes = 0;
	std::map<int32, std::pair<uint64, uint64>> partitions; // number: start, size in bytes
};

// This machine's disks as /sys/block lists them, loop devices left out
// (other tests attach and detach them meanwhile), with the kinds no user
// mounts from: memory disks, firmware areas, empty fixed slots.
std::map<std::string, SysDisk> disks_of_this_machine()
{
	std::map<std::string, SysDisk> disks;
	DIR* folder = opendir("/sys/block");
	if (folder == nullptr)
		return disks;
	while (struct dirent* entry = readdir(folder)) {
		std::string name = entry->d_name;
		std::string base = "/sys/block/" + name;
		// The prefix alone is not enough for mmcblk: mmcblk0boot0 is skipped, while mmcblk0 is an
		// ordinary disk and stays.
		if (name[0] == '.' || name.compare(0, 4, "loop") == 0 || name.compare(0, 3, "ram") == 0 ||
		    name.compare(0, 4, "zram") == 0 || sys_text(base + "/hidden") == "1" ||
		    (name.compare(0, 6, "mmcblk") == 0 && name.find("boot") != std::string::npos) ||
		    name.find("rpmb") != std::string::npos)
			continue;
		SysDisk disk;
		// The kernel counts in units of 512 bytes here, whatever the disk's own sector size: 2048
		// means 1 MiB. std::stoull throws on an empty text, so the size file must be there.
		disk.bytes = std::stoull(sys_text(base + "/size")) * 512;
		char resolved[PATH_MAX];
		// Many USB disks report 0 in "removable". The entry in /sys/block is a link into the
		// device tree, so its resolved path shows whether the disk hangs on a USB bus.
		bool removable = sys_text(base + "/removable") == "1" ||
		                 (realpath(base.c_str(), resolved) != nullptr &&
		                  std::string(resolved).find("/usb") != std::string::npos);
		// A size of 0 drops a fixed disk only; optical drives, floppy drives and removable disks
		// are listed even when empty.
		if (disk.bytes == 0 && !removable && name.compare(0, 2, "sr") != 0 &&
		    name.compare(0, 2, "fd") != 0)
			continue;
		if (DIR* inner = opendir(base.c_str())) {
			while (struct dirent* part = readdir(inner)) {
				// Only a partition's subfolder has a file of this name, so other entries such as
				// "queue" give an empty text and are passed over.
				std::string number = sys_text(base + "/" + part->d_name + "/partition");
				if (part->d_name[0] == '.' || number.empty())
					continue;
				std::string p = base + "/" + part->d_name;
				// Keyed by the kernel's partition number, since readdir promises no order. A start
				// of 2048 becomes the offset 1048576.
				disk.partitions[std::stoi(number)] = {std::stoull(sys_text(p + "/start")) * 512,
				                                      std::stoull(sys_text(p + "/size")) * 512};
			}
			closedir(inner);
		}
		disks[name] = disk;
	}
	closedir(folder);
	return disks;
}

// 14 is the length of the prefix, so loop0 and loop12 both match.
bool is_loop(const Device* device)
{
	return std::string(device->Name()).compare(0, 14, "/dev/disk/loop") == 0;
}

// Collects the partitions in the order of the visits; data must point to a vector of them.
// Returning null lets the walk go on to the end.
Partition* count_visit(Partition* partition, void* data)
{
	static_cast<std::vector<Partition*>*>(data)->push_back(partition);
	return nullptr;
}

// Returning the partition ends the walk, and the walker hands it back to its caller. The count
// behind data shows how many visits there were.
Partition* stop_at_first(Partition* partition, void* data)
{
	(*static_cast<int*>(data))++;
	return partition;
}

Device* stop_at_first_device(Device* device, void* data)
{
	(*static_cast<int*>(data))++;
	return device;
}

// Goes by device, then session, then partition. The test of the walkers compares whole vectors, so
// this order is part of what it checks.
std::vector<Partition*> all_partitions(const DeviceList& list)
{
	std::vector<Partition*> partitions;
	for (int32 i = 0; i < list.CountDevices(); i++) {
		Device* device = list.DeviceAt(i);
		for (int32 s = 0; s < device->CountSessions(); s++) {
			Session* session = device->SessionAt(s);
			for (int32 k = 0; k < session->CountPartitions(); k++)
				partitions.push_back(session->PartitionAt(k));
		}
	}
	return partitions;
}

// Checks both ways: a listed device must be known to the kernel, and the sets compared at the end
// show any disk that the list left out.
TEST(DeviceListTest, ListsThisMachinesDisks)
{
	std::map<std::string, SysDisk> expected = disks_of_this_machine();
	DeviceList list;
	ASSERT_EQ(list.RescanDevices(false), Y_OK);

	std::set<std::string> listed;
	for (int32 i = 0; i < list.CountDevices(); i++) {
		Device* device = list.DeviceAt(i);
		if (is_loop(device))
			continue;
		std::string name = device->Name();
		// Both ends of the name are asserted first because the cut below counts on them.
		ASSERT_EQ(name.compare(0, 10, "/dev/disk/"), 0) << name;
		ASSERT_EQ(name.compare(name.size() - 4, 4, "/raw"), 0) << name;
		// Takes off 10 characters in front and 4 behind: "/dev/disk/sda/raw" has 17, so 3 are
		// left, "sda".
		std::string kernelName = name.substr(10, name.size() - 14);
		SCOPED_TRACE(kernelName);
		listed.insert(kernelName);
		ASSERT_EQ(expected.count(kernelName), 1u);
		const SysDisk& disk = expected[kernelName];
		EXPECT_STRNE(device->DisplayName(), "");
		// A drive without a medium has no session, so there is nothing further to compare.
		if (!device->ReportsMedia()) {
			EXPECT_EQ(device->CountSessions(), 0);
			continue;
		}
		ASSERT_EQ(device->CountSessions(), 1);
		Session* session = device->SessionAt(0);
		EXPECT_EQ(session->Index(), 0);
		EXPECT_EQ(session->GetDevice(), device);
		EXPECT_EQ(device->SessionAt(1), nullptr);
		if (disk.partitions.empty()) {
			// No table: one partition, the whole disk.
			ASSERT_EQ(session->CountPartitions(), 1);
			Partition* whole = session->PartitionAt(0);
			EXPECT_EQ(whole->Index(), 0);
			EXPECT_EQ(whole->Offset(), 0);
			EXPECT_EQ(static_cast<uint64>(whole->Size()), disk.bytes);
			EXPECT_STREQ(whole->Name(), device->Name());
			continue;
		}
		ASSERT_EQ(static_cast<size_t>(session->CountPartitions()), disk.partitions.size());
		for (int32 k = 0; k < session->CountPartitions(); k++) {
			Partition* partition = session->PartitionAt(k);
			// Must stop the test when the number is unknown, as the lookup with at() below would
			// throw.
			ASSERT_EQ(disk.partitions.count(partition->Index()), 1u);
			auto [start, size] = disk.partitions.at(partition->Index());
			EXPECT_EQ(static_cast<uint64>(partition->Offset()), start);
			EXPECT_EQ(static_cast<uint64>(partition->Size()), size);
			// The number after "0_" is the kernel's own partition number: the first partition of
			// sda is "/dev/disk/sda/0_1".
			EXPECT_EQ(std::string(partition->Name()),
			          "/dev/disk/" + kernelName + "/0_" + std::to_string(partition->Index()));
			EXPECT_EQ(partition->GetDevice(), device);
		}
	}
	std::set<std::string> wanted;
	for (const auto& [name, disk] : expected)
		wanted.insert(name);
	EXPECT_EQ(listed, wanted);
}

TEST(DeviceListTest, MountedPartitionsAreWhereTheKernelSays)
{
	DeviceList list;
	ASSERT_EQ(list.RescanDevices(false), Y_OK);
	for (Partition* partition : all_partitions(list)) {
		SCOPED_TRACE(partition->Name());
		if (!partition->Mounted()) {
			EXPECT_EQ(partition->VolumeDeviceID(), -1);
			EXPECT_STREQ(partition->MountedAt(), "");
			continue;
		}
		if (is_loop(partition->GetDevice()))
			continue; // may be going away under us
		EXPECT_EQ(partition->VolumeDeviceID(), volume_of(partition->MountedAt()));
	}

	// The root folder's disk, when it is one of the machine's disks.
	struct stat root;
	ASSERT_EQ(stat("/", &root), 0);
	std::string sys = "/sys/dev/block/" + std::to_string(major(root.st_dev)) + ":" +
	                  std::to_string(minor(root.st_dev));
	// Major number 0 marks file systems without a block device of their own, such as tmpfs or an
	// overlay in a container. The skip comes after the loop, so the other mounted partitions have
	// been checked by then.
	if (major(root.st_dev) == 0 || access(sys.c_str(), F_OK) != 0)
		GTEST_SKIP() << "the root folder is on no disk of this machine";
	Partition* rootPartition = nullptr;
	for (Partition* partition : all_partitions(list)) {
		if (partition->Mounted() && std::string(partition->MountedAt()) == "/")
			rootPartition = partition;
	}
	ASSERT_NE(rootPartition, nullptr);
	EXPECT_EQ(rootPartition->VolumeDeviceID(), volume_of("/"));
	EXPECT_TRUE(rootPartition->Mountable());
	EXPECT_STRNE(rootPartition->FileSystemShortName(), "unknown");
	EXPECT_STRNE(rootPartition->VolumeName(), "");
}

TEST(DeviceListTest, RescansKeepDevicesAndUniqueIDs)
{
	DeviceList list;
	ASSERT_EQ(list.RescanDevices(false), Y_OK);
	std::map<std::string, int32> ids;
	std::map<std::string, Device*> devices;
	std::set<int32> distinct;
	for (Partition* partition : all_partitions(list)) {
		EXPECT_GT(partition->UniqueID(), 0);
		// The insertion reports false for an id seen before. Loop partitions take part in this
		// check but are not remembered below, as they may be gone at the next rescan.
		EXPECT_TRUE(distinct.insert(partition->UniqueID()).second);
		if (!is_loop(partition->GetDevice())) {
			ids[partition->Name()] = partition->UniqueID();
			devices[partition->Name()] = partition->GetDevice();
		}
	}
	// Without a single partition the comparisons after this would pass with nothing compared.
	ASSERT_FALSE(ids.empty());

	// Unchanged devices are kept as they are; a forced rescan reads them
	// anew but their partitions keep their ids.
	ASSERT_EQ(list.RescanDevices(false), Y_OK);
	for (Partition* partition : all_partitions(list)) {
		if (ids.count(partition->Name()) != 0) {
			EXPECT_EQ(partition->GetDevice(), devices[partition->Name()]);
		}
	}
	// From here on only names and ids are compared; the device pointers kept above are not used
	// again.
	ASSERT_EQ(list.RescanDevices(true), Y_OK);
	size_t found = 0;
	for (Partition* partition : all_partitions(list)) {
		if (ids.count(partition->Name()) == 0)
			continue;
		found++;
		EXPECT_EQ(partition->UniqueID(), ids[partition->Name()]) << partition->Name();
	}
	// Catches a partition that the rescan lost, which the loop alone would pass over in silence.
	EXPECT_EQ(found, ids.size());
}

TEST(DeviceListTest, FixedDisksReportNoChangeWhileNothingChanges)
{
	// Only fixed disks: other tests attach loop devices, which count as removable.
	DeviceScanParams fixedOnly;
	// With this off the fixed disks are looked at, and the three switches below leave out the
	// rest.
	fixedOnly.checkRemovableOnly = false;
	fixedOnly.checkFloppies = false;
	fixedOnly.checkCDs = false;
	fixedOnly.checkOtherRemovables = false;

	DeviceList empty;
	// A list never scanned differs from the machine as soon as there is a disk; the second half
	// lets a machine without disks pass.
	EXPECT_TRUE(empty.CheckDevicesChanged(&fixedOnly) || disks_of_this_machine().empty());

	DeviceList list;
	ASSERT_EQ(list.RescanDevices(false), Y_OK);
	EXPECT_FALSE(list.CheckDevicesChanged(&fixedOnly));
	std::vector<Partition*> before = all_partitions(list);
	list.UpdateChangedDevices(&fixedOnly);
	EXPECT_EQ(list.UnmountDisappearedPartitions(&fixedOnly), Y_OK);
	std::vector<Partition*> after = all_partitions(list);
	for (Partition* partition : before) {
		if (!is_loop(partition->GetDevice())) {
			// Compares addresses, not names: an unchanged disk must keep the very same partition
			// objects through the update.
			EXPECT_NE(std::find(after.begin(), after.end(), partition), after.end());
		}
	}
}

TEST(DeviceListTest, WalkersVisitWhatTheyNameAndStopWhenAsked)
{
	DeviceList list;
	ASSERT_EQ(list.RescanDevices(false), Y_OK);
	std::vector<Partition*> all = all_partitions(list);
	ASSERT_FALSE(all.empty());

	std::vector<Partition*> visited;
	EXPECT_EQ(list.EachPartition(count_visit, &visited), nullptr);
	EXPECT_EQ(visited, all);

	// Pairs each filtered walker with the Partition method that states its condition, so the
	// expected visits can be worked out from the full list.
	struct Case
	{
		const char* what;
		Partition* (DeviceList::*walk)(Partition* (*)(Partition*, void*), void*) const;
		bool (Partition::*test)() const;
	} cases[] = {
	    {"mounted", &DeviceList::EachMountedPartition, &Partition::Mounted},
	    {"mountable", &DeviceList::EachMountablePartition, &Partition::Mountable},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		// The vector still holds the visits of the walk before.
		visited.clear();
		(list.*c.walk)(count_visit, &visited);
		std::vector<Partition*> expected;
		for (Partition* partition : all) {
			if ((partition->*c.test)())
				expected.push_back(partition);
		}
		EXPECT_EQ(visited, expected);
	}

	int calls = 0;
	EXPECT_EQ(list.EachPartition(stop_at_first, &calls), all.front());
	EXPECT_EQ(calls, 1);
	calls = 0;
	EXPECT_EQ(list.EachDevice(stop_at_first_device, &calls), list.DeviceAt(0));
	EXPECT_EQ(calls, 1);
	// A walk without a visitor gives null, as does an index just outside either end of the list
	// below.
	EXPECT_EQ(list.EachPartition(nullptr, nullptr), nullptr);
	EXPECT_EQ(list.DeviceAt(-1), nullptr);
	EXPECT_EQ(list.DeviceAt(list.CountDevices()), nullptr);
}

TEST(DeviceListTest, StandInForAnEmptyDrive)
{
	// Declared before the partitions that point to it, so it is destroyed after them.
	Session session(nullptr, "floppy");
	Partition partition(&session, "floppy", "unknown", "unknown", "unknown", "floppy", "");
	EXPECT_EQ(session.CountPartitions(), 0); // it belongs to whoever made it
	EXPECT_STREQ(session.Name(), "floppy");
	EXPECT_STREQ(partition.Name(), "floppy");
	EXPECT_STREQ(partition.Type(), "unknown");
	EXPECT_STREQ(partition.FileSystemShortName(), "unknown");
	EXPECT_STREQ(partition.MountPointName(), "floppy");
	EXPECT_STREQ(partition.VolumeName(), "");
	EXPECT_EQ(partition.Size(), 0);
	EXPECT_EQ(partition.Flags(), 0u);
	EXPECT_GT(partition.UniqueID(), 0);
	EXPECT_FALSE(partition.Mountable());
	// With no device behind it, mounting reports a missing medium, while unmounting what is not
	// mounted is a bad value.
	EXPECT_EQ(partition.Mount(), Y_DEV_NO_MEDIA);
	EXPECT_EQ(partition.Unmount(), Y_BAD_VALUE);
	EXPECT_EQ(partition.GetSession(), &session);

	// Null texts are accepted, and the name reads back as an empty string. The id differs although
	// the session is the same.
	Partition other(&session, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
	EXPECT_NE(other.UniqueID(), partition.UniqueID());
	EXPECT_STREQ(other.Name(), "");
}

} // namespace
