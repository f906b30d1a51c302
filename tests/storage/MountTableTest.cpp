/*
 * Checks how the text of a mountinfo table becomes mount entries: first on a fixed sample with
 * octal escapes, a covered mount and a malformed line, then on the running system's own table,
 * looked up by device.
 */
#include "storage/MountTable.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

TEST(MountTableTest, ParsesEscapesAndHidesCoveredMounts)
{
	const std::string text =
	    "26 32 0:24 / /proc rw,relatime - proc proc rw\n"
	    "30 28 0:27 / /dev/shm rw,relatime - tmpfs tmpfs rw\n"
	    "32 2 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw\n"
	    "35 30 0:31 / /dev/shm rw,relatime - tmpfs tmpfs rw\n"
	    "40 32 8:17 /sub /media/My\\040Disk\\134x ro,nosuid - vfat /dev/sdb1 ro\n"
	    "garbage line\n";
	std::vector<YPrivate::MountEntry> mounts = YPrivate::parse_mountinfo(text);
	// Six lines give four entries in the order of the text: the garbage line is dropped and so is
	// the covered first /dev/shm. Asserted, as the indexes below rely on it.
	ASSERT_EQ(mounts.size(), 4u);
	EXPECT_EQ(mounts[0].mountPoint, "/proc");
	EXPECT_EQ(mounts[1].mountPoint, "/");
	EXPECT_EQ(mounts[1].device, static_cast<device_t>(makedev(254, 0)));
	EXPECT_EQ(mounts[1].fsType, "ext4");
	EXPECT_FALSE(mounts[1].readOnly);
	// The later /dev/shm covers the earlier one.
	EXPECT_EQ(mounts[2].device, static_cast<device_t>(makedev(0, 31)));
	// In the text \040 is an octal space and \134 a backslash.
	EXPECT_EQ(mounts[3].mountPoint, "/media/My Disk\\x");
	EXPECT_EQ(mounts[3].root, "/sub");
	EXPECT_EQ(mounts[3].source, "/dev/sdb1");
	EXPECT_TRUE(mounts[3].readOnly);
}

TEST(MountTableTest, TheCurrentTableHoldsTheRoot)
{
	auto mounts = YPrivate::current_mounts();
	struct stat root;
	ASSERT_EQ(stat("/", &root), 0);
	const YPrivate::MountEntry* entry =
	    mounts->ForDevice(static_cast<device_t>(static_cast<uint32>(root.st_dev)));
	ASSERT_NE(entry, nullptr);
	EXPECT_EQ(entry->mountPoint, "/");
	// Unchanged, the table is not read again.
	EXPECT_EQ(YPrivate::current_mounts()->generation, mounts->generation);
}

} // namespace
