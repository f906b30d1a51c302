/*
 * Checks how the text of a mount table becomes a list of MountFacts and how one of them is looked
 * up by device. The first test feeds parse_mount_info fixed text and a resolver of its own, so no
 * real disk is needed. The second reads the running process's table and compares the root folder's
 * entry with what stat() reports.
 */
#include "device/MountInfo.h"

#include "DeviceTestSupport.h"
#include "storage/HostFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

using namespace YPrivate::DeviceMap;

namespace {

// Stands in for stat() of a btrfs volume's source.
dev_t resolve_for_test(const std::string& source)
{
	return source == "/dev/sdb2" ? makedev(8, 18) : 0;
}

TEST(MountInfoTest, BlockDeviceMountsFromTheTable)
{
	// Four of the eight lines survive: the proc line resolves to device 0, and the last three lack
	// fields or have a device that is no number.
	const char* text =
	    "26 32 0:24 / /proc rw,relatime - proc proc rw\n"
	    "32 2 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw,discard\n"
	    "40 32 8:17 / /media/me/My\\040Stick ro,nosuid master:3 - vfat /dev/sdb1 ro\n"
	    "41 32 0:45 /@home /home rw - btrfs /dev/sdb2 rw,space_cache\n"
	    "42 32 8:17 /sub /srv rw - vfat /dev/sdb1 rw\n"
	    "broken line\n"
	    "43 32 x:y / /bad rw - ext4 /dev/sdc rw\n"
	    "44 32 8:33 / /short rw -\n";
	std::vector<MountFacts> mounts = parse_mount_info(text, resolve_for_test);
	ASSERT_EQ(mounts.size(), 4u);

	EXPECT_EQ(mounts[0].mountPoint, "/");
	EXPECT_EQ(mounts[0].blockDevice, makedev(254, 0));
	EXPECT_EQ(mounts[0].volume, YPrivate::device_from_host(makedev(254, 0)));
	EXPECT_EQ(mounts[0].fsType, "ext4");

	EXPECT_EQ(mounts[1].mountPoint, "/media/me/My Stick");
	EXPECT_TRUE(mounts[1].readOnly);
	EXPECT_EQ(mounts[1].source, "/dev/sdb1");

	// A btrfs volume's files carry an anonymous device; its block device is
	// found from the source.
	EXPECT_EQ(mounts[2].blockDevice, makedev(8, 18));
	EXPECT_EQ(mounts[2].volume, YPrivate::device_from_host(makedev(0, 45)));
	EXPECT_EQ(mounts[2].root, "/@home");
	EXPECT_FALSE(mounts[2].readOnly);

	// Of two mounts of one device, the one of its whole file system counts.
	const MountFacts* stick = mount_of(mounts, makedev(8, 17));
	ASSERT_NE(stick, nullptr);
	EXPECT_EQ(stick->mountPoint, "/media/me/My Stick");
	EXPECT_EQ(mount_of(mounts, makedev(8, 99)), nullptr);
	// Device 0 is the resolver's answer for an unknown source, so it must not match a mount.
	EXPECT_EQ(mount_of(mounts, 0), nullptr);
}

TEST(MountInfoTest, TheRootFolderIsFoundInThisProcesssTable)
{
	struct stat root;
	ASSERT_EQ(stat("/", &root), 0);
	// Major 0 marks an anonymous device, as btrfs or overlayfs gives its files; mount_of looks for
	// a block device and would not find it.
	if (major(root.st_dev) == 0)
		GTEST_SKIP() << "the root folder is on no block device here";
	std::vector<MountFacts> mounts = read_block_mounts();
	const MountFacts* mount = mount_of(mounts, root.st_dev);
	ASSERT_NE(mount, nullptr);
	EXPECT_EQ(mount->volume, DeviceTest::volume_of("/"));
}

} // namespace
