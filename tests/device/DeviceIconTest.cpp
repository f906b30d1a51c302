#include "device/DeviceIcon.h"
#include "device/DeviceList.h"

#include "DeviceTestSupport.h"

#include "interface/Bitmap.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace DeviceTest;

namespace {

std::vector<uint8> pixels_of(const YBitmap& icon, int32 size)
{
	std::vector<uint8> pixels;
	const uint8* bits = static_cast<const uint8*>(icon.Bits());
	for (int32 row = 0; row < size; row++)
		pixels.insert(pixels.end(), bits + row * icon.BytesPerRow(),
		              bits + row * icon.BytesPerRow() + size);
	return pixels;
}

// The icon of a device at a size, or empty when there is none.
std::vector<uint8> icon_of(const char* name, int32 size)
{
	YBitmap icon(YRect(0, 0, size - 1, size - 1), Y_CMAP8);
	if (get_device_icon(name, &icon, size) != Y_OK)
		return {};
	return pixels_of(icon, size);
}

// The first partition not on a loop device: other tests attach and detach
// those meanwhile.
Partition* first_steady_partition(Partition* partition, void*)
{
	return std::string(partition->GetDevice()->Name()).compare(0, 14, "/dev/disk/loop") != 0
	           ? partition
	           : nullptr;
}

TEST(DeviceIconTest, IconsOfThisMachinesDisks)
{
	DeviceList list;
	ASSERT_EQ(list.RescanDevices(false), Y_OK);
	Partition* partition = list.EachPartition(first_steady_partition, nullptr);
	if (partition == nullptr)
		GTEST_SKIP() << "this machine shows no disk";
	for (int32 size : {16, 32}) {
		SCOPED_TRACE(size);
		std::vector<uint8> icon = icon_of(partition->GetDevice()->Name(), size);
		ASSERT_EQ(icon.size(), static_cast<size_t>(size * size));
		size_t opaque = 0;
		for (uint8 index : icon)
			opaque += index != Y_TRANSPARENT_MAGIC_CMAP8;
		// A picture with its corners left clear, not a filled square.
		EXPECT_GT(opaque, icon.size() / 4);
		EXPECT_LT(opaque, icon.size());
		EXPECT_EQ(icon[0], Y_TRANSPARENT_MAGIC_CMAP8);
		// A partition gives its disk's icon.
		EXPECT_EQ(icon_of(partition->Name(), size), icon);
	}
}

TEST(DeviceIconTest, RemovableDisksLookOtherThanFixedOnes)
{
	std::string why = loop_devices_unavailable();
	if (!why.empty())
		GTEST_SKIP() << why;
	ScratchFolder folder;
	make_image(folder.File("disk.img"), 1 << 20);
	LoopDevice loop(folder.File("disk.img"));
	ASSERT_TRUE(loop.IsValid());
	DeviceList list;
	ASSERT_EQ(list.RescanDevices(false), Y_OK);
	const Device* fixed = nullptr;
	for (int32 i = 0; i < list.CountDevices(); i++) {
		if (!list.DeviceAt(i)->IsRemovable())
			fixed = list.DeviceAt(i);
	}
	if (fixed == nullptr)
		GTEST_SKIP() << "this machine has no fixed disk";
	std::vector<uint8> removable = icon_of(loop.MapName().c_str(), 32);
	ASSERT_FALSE(removable.empty());
	EXPECT_NE(removable, icon_of(fixed->Name(), 32));
}

TEST(DeviceIconTest, WrongBitmapsAndNamesAreRefused)
{
	YBitmap small(YRect(0, 0, 15, 15), Y_CMAP8);
	YBitmap deep(YRect(0, 0, 31, 31), Y_RGB32);
	YBitmap odd(YRect(0, 0, 23, 23), Y_CMAP8);
	EXPECT_EQ(get_device_icon("/dev/disk/x/raw", &small, 32), Y_BAD_VALUE);
	EXPECT_EQ(get_device_icon("/dev/disk/x/raw", &deep, 32), Y_BAD_VALUE);
	EXPECT_EQ(get_device_icon("/dev/disk/x/raw", &odd, 24), Y_BAD_VALUE);
	EXPECT_EQ(get_device_icon(nullptr, &small, 16), Y_BAD_VALUE);
	EXPECT_EQ(get_device_icon("/dev/disk/x/raw", nullptr, 16), Y_BAD_VALUE);
	// A network volume's device name, and names that are no disk.
	for (const char* name : {"/dev/disk/nfs/0_45/raw", "/dev/disk/../sda/raw", "/dev/sda", "",
	                         "/dev/disk/", "/dev/disk/ram0/raw"}) {
		SCOPED_TRACE(name);
		EXPECT_EQ(get_device_icon(name, &small, 16), Y_ENTRY_NOT_FOUND);
	}
}

} // namespace
