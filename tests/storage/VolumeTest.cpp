/*
 * Checks volumes from three sides: the roster's iteration, the properties of single volumes, and
 * the raw walk over device numbers. Paths are turned into device numbers through their stat data,
 * and these numbers tie the three views together. The roster must leave out /proc and /dev/shm,
 * while the raw walk must give both.
 */
#include "StorageTestSupport.h"

#include "storage/Directory.h"
#include "storage/Entry.h"
#include "storage/FsInfo.h"
#include "storage/Path.h"
#include "storage/Volume.h"
#include "storage/VolumeRoster.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace {

device_t device_of(const char* path)
{
	y_stat st;
	// A fatal assertion needs a void function, so a failed stat is only recorded here, with its
	// path.
	EXPECT_EQ(YEntry(path).GetStat(&st), Y_OK) << path;
	return st.st_dev;
}

std::string without_last(const std::string& path)
{
	// "/dev/disk/a/b" gives "/dev/disk/a"; a path without a slash comes back whole.
	return path.substr(0, path.rfind('/'));
}

TEST(VolumeTest, TheRosterListsTheVolumesOfUsersFiles)
{
	YVolumeRoster roster;
	YVolume boot;
	ASSERT_EQ(roster.GetBootVolume(&boot), Y_OK);
	EXPECT_EQ(boot.Device(), device_of(storage_test::home().c_str()));

	std::set<device_t> listed;
	YVolume volume;
	while (roster.GetNextVolume(&volume) == Y_OK) {
		// The insert reports false for a device already in the set, which is how a repeated volume
		// shows.
		EXPECT_TRUE(listed.insert(volume.Device()).second) << "listed twice";
		YDirectory root;
		ASSERT_EQ(volume.GetRootDirectory(&root), Y_OK);
		EXPECT_TRUE(root.IsRootDirectory());
	}
	// A finished roster must keep answering the end until it is rewound.
	EXPECT_EQ(roster.GetNextVolume(&volume), Y_ENTRY_NOT_FOUND);
	EXPECT_EQ(listed.count(boot.Device()), 1u);
	EXPECT_EQ(listed.count(device_of("/proc")), 0u);
	EXPECT_EQ(listed.count(device_of("/dev/shm")), 0u);
	roster.Rewind();
	EXPECT_EQ(roster.GetNextVolume(&volume), Y_OK);
}

TEST(VolumeTest, WhatEachVolumeIs)
{
	// The test home's volume (a disk here) and /dev/shm (memory).
	YVolume disk(device_of(storage_test::home().c_str()));
	YVolume memory(device_of("/dev/shm"));
	ASSERT_EQ(disk.InitCheck(), Y_OK);
	ASSERT_EQ(memory.InitCheck(), Y_OK); // not in the roster, but a volume all the same
	EXPECT_TRUE(memory.KnowsAttr());
	EXPECT_FALSE(memory.IsPersistent());
	EXPECT_FALSE(memory.IsShared());
	EXPECT_FALSE(memory.IsReadOnly());
	EXPECT_TRUE(disk.KnowsAttr());
	EXPECT_TRUE(disk.KnowsQuery());

	struct statvfs space;
	ASSERT_EQ(statvfs("/dev/shm", &space), 0);
	// statvfs counts blocks in units of f_frsize, so 1000 blocks of 4096 bytes make a capacity of
	// 4096000.
	EXPECT_EQ(memory.Capacity(), static_cast<off_t>(space.f_blocks * space.f_frsize));
	EXPECT_GT(memory.FreeBytes(), 0);
	EXPECT_LE(memory.FreeBytes(), memory.Capacity());

	fs_info info;
	ASSERT_EQ(fs_stat_dev(memory.Device(), &info), Y_OK);
	EXPECT_STREQ(info.fsh_name, "tmpfs");
	EXPECT_STREQ(info.volume_name, "shm");
	EXPECT_STREQ(info.mount_point, "/dev/shm");
	EXPECT_EQ(info.flags & Y_FS_IS_PERSISTENT, 0u);
	EXPECT_NE(info.flags & Y_FS_HAS_ATTR, 0u);
	fs_info diskInfo;
	ASSERT_EQ(fs_stat_dev(disk.Device(), &diskInfo), Y_OK);
	EXPECT_NE(diskInfo.flags & Y_FS_IS_PERSISTENT, 0u);
	// The last component names the partition, the rest the disk: two volumes
	// on different disks never look like one.
	EXPECT_EQ(strncmp(diskInfo.device_name, "/dev/disk/", 10), 0) << diskInfo.device_name;
	// Only the part before the last slash is compared, so differing partition names alone would
	// not satisfy this.
	EXPECT_NE(without_last(diskInfo.device_name), without_last(info.device_name));
	char name[Y_FILE_NAME_LENGTH];
	ASSERT_EQ(memory.GetName(name), Y_OK);
	EXPECT_STREQ(name, "shm");
	EXPECT_EQ(memory.SetName("other"), Y_NOT_ALLOWED);

	EXPECT_EQ(YVolume(0x7FFFFF00).InitCheck(), Y_DEV_BAD_DRIVE_NUM);
	EXPECT_EQ(fs_stat_dev(0x7FFFFF00, &info), Y_DEV_BAD_DRIVE_NUM);
	EXPECT_EQ(YVolume(Y_VOLUMES_ROOT_DEVICE).InitCheck(), Y_BAD_VALUE);
	EXPECT_TRUE(disk == YVolume(disk.Device()));
	EXPECT_TRUE(disk != memory);
}

TEST(VolumeTest, NextDevWalksEveryMountedDevice)
{
	std::set<device_t> devices;
	int32 cookie = 0;
	device_t device;
	// A negative result ends the walk and is itself the error code, so it is kept for the check
	// after the loop.
	while ((device = next_dev(&cookie)) >= 0)
		EXPECT_TRUE(devices.insert(device).second);
	EXPECT_EQ(device, Y_ENTRY_NOT_FOUND);
	EXPECT_EQ(devices.count(device_of("/proc")), 1u);
	EXPECT_EQ(devices.count(device_of("/dev/shm")), 1u);
	EXPECT_EQ(unmount(nullptr), Y_BAD_VALUE);
}

} // namespace
