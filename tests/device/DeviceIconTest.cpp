#include "device/DeviceIcon.h"
#include "device/DeviceList.h"

#include "DeviceTestSupport.h"

#include "interface/Bitmap.h"
#include "interface/Screen.h"

#include <gtest/gtest.h>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using namespace DeviceTest;

namespace {

// The icon of a device at a size, or empty when there is none.
std::vector<uint8> icon_of(const char* name, int32 size)
{
	std::vector<uint8> icon(size_t(size * size));
	if (get_device_icon(name, icon.data(), size) != Y_OK)
		return {};
	return icon;
}

// The colours the screen shows for an icon's opaque pixels.
std::set<std::tuple<int, int, int>> colors_of(const std::vector<uint8>& icon)
{
	YScreen screen;
	std::set<std::tuple<int, int, int>> colors;
	for (uint8 index : icon) {
		if (index == Y_TRANSPARENT_MAGIC_CMAP8)
			continue;
		rgb_color color = screen.ColorForIndex(index);
		colors.emplace(color.red, color.green, color.blue);
	}
	return colors;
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
		// The icon fills an 8-bit bitmap of its size.
		YBitmap bitmap(YRect(0, 0, size - 1, size - 1), Y_CMAP8);
		ASSERT_EQ(bitmap.BitsLength(), size * size);
		ASSERT_EQ(get_device_icon(partition->GetDevice()->Name(), bitmap.Bits(), size), Y_OK);
		EXPECT_EQ(std::vector<uint8>(static_cast<uint8*>(bitmap.Bits()),
		                             static_cast<uint8*>(bitmap.Bits()) + size * size),
		          icon);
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
	std::vector<uint8> fixedIcon = icon_of(fixed->Name(), 32);
	ASSERT_FALSE(removable.empty());
	EXPECT_NE(removable, fixedIcon);
	// On the screen: the fixed disk's green light, the removable disk's blue
	// case with its white label.
	std::set<std::tuple<int, int, int>> fixedColors = colors_of(fixedIcon);
	std::set<std::tuple<int, int, int>> removableColors = colors_of(removable);
	EXPECT_EQ(fixedColors.count({0, 204, 51}), 1u);
	EXPECT_EQ(removableColors.count({51, 102, 204}), 1u);
	EXPECT_EQ(removableColors.count({255, 255, 255}), 1u);
	EXPECT_EQ(fixedColors.count({51, 102, 204}), 0u);
}

TEST(DeviceIconTest, WrongSizesAndNamesAreRefused)
{
	std::vector<uint8> icon(32 * 32, 7);
	EXPECT_EQ(get_device_icon("/dev/disk/x/raw", icon.data(), 24), Y_BAD_VALUE);
	EXPECT_EQ(get_device_icon("/dev/disk/x/raw", icon.data(), 0), Y_BAD_VALUE);
	EXPECT_EQ(get_device_icon(nullptr, icon.data(), 16), Y_BAD_VALUE);
	EXPECT_EQ(get_device_icon("/dev/disk/x/raw", nullptr, 16), Y_BAD_VALUE);
	// A network volume's device name, and names that are no disk.
	for (const char* name : {"/dev/disk/nfs/0_45/raw", "/dev/disk/../sda/raw", "/dev/sda", "",
	                         "/dev/disk/", "/dev/disk/ram0/raw"}) {
		SCOPED_TRACE(name);
		EXPECT_EQ(get_device_icon(name, icon.data(), 16), Y_ENTRY_NOT_FOUND);
	}
	// Nothing was drawn.
	EXPECT_EQ(icon, std::vector<uint8>(32 * 32, 7));
}

} // namespace
