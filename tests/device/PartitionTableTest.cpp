/*
 * Writes partition tables, sound and damaged, into a scratch disk image and checks what
 * read_partition_table makes of them. Tables are laid out with write_mbr or write_gpt, some are
 * then spoiled in single bytes or header fields, and Read() parses the image again. These steps
 * share one 64 MiB image, so a write replaces what an earlier one left at the same place.
 * Positions are written as sectors of 512 bytes and come back as byte offsets.
 */
#include "device/PartitionTable.h"

#include "DeviceTestSupport.h"

#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace YPrivate::DeviceMap;
using namespace DeviceTest;

namespace {

constexpr uint64 kDiskSectors = 131072; // 64 MiB
constexpr const char* kLinuxGuid = "0fc63daf-8483-4772-8e79-3d69d8477de4";
constexpr const char* kEfiGuid = "c12a7328-f81f-11d2-ba4b-00a0c93ec93b";
constexpr const char* kSwapGuid = "0657fd6d-a4ab-43c4-84e5-0933c84b4f4f";
constexpr const char* kUnusedGuid = "00000000-0000-0000-0000-000000000000";

class PartitionTableTest : public testing::Test
{
protected:
	void SetUp() override
	{
		fImage = fFolder.File("disk.img");
		make_image(fImage, kDiskSectors * 512);
	}

	// Opens the image afresh, so it sees the writes made just before. The checks are EXPECT and
	// not ASSERT because a fatal assertion cannot be used in a function that returns a value.
	PartitionTable Read()
	{
		int fd = open(fImage.c_str(), O_RDONLY | O_CLOEXEC);
		EXPECT_GE(fd, 0);
		PartitionTable table;
		EXPECT_EQ(read_partition_table(fd, kDiskSectors * 512, 512, &table), Y_OK);
		close(fd);
		return table;
	}

	// Sets a 32-bit field of the GPT header at lba and seals it again.
	void PatchGptHeader(uint64 lba, size_t offset, uint32 value)
	{
		std::vector<uint8> header = read_bytes(fImage, lba * 512, 92);
		memcpy(&header[offset], &value, 4);
		// The header's checksum counts its own field as zero, so the old value is cleared before
		// the new one is computed.
		memset(&header[16], 0, 4);
		uint32 crc = crc32_of(header.data(), header.size());
		memcpy(&header[16], &crc, 4);
		write_bytes(fImage, lba * 512, header.data(), header.size());
	}

	// Last sectors are inclusive: 2048 to 4095 is 2048 sectors. The third slot is unused, so four
	// slots give three entries.
	void WriteThreeGptPartitions()
	{
		write_gpt(fImage, kDiskSectors,
		          {{kEfiGuid, 2048, 4095, "EFI"},
		           {kLinuxGuid, 4096, 65535, "root fs"},
		           {kUnusedGuid, 0, 0, ""},
		           {kSwapGuid, 65536, 98303, "swap"}});
	}

	void ExpectThreeGptPartitions(const PartitionTable& table)
	{
		ASSERT_EQ(table.kind, TableKind::kGPT);
		ASSERT_EQ(table.entries.size(), 3u);
		EXPECT_EQ(table.entries[0].number, 1);
		EXPECT_EQ(table.entries[0].typeName, "EFI System");
		EXPECT_EQ(table.entries[0].name, "EFI");
		EXPECT_EQ(table.entries[0].offset, 2048u * 512);
		EXPECT_EQ(table.entries[0].size, 2048u * 512);
		EXPECT_EQ(table.entries[1].typeName, "Linux filesystem");
		EXPECT_EQ(table.entries[1].name, "root fs");
		EXPECT_FALSE(table.entries[1].hiddenType);
		// The empty slot keeps its number: Linux calls this one sda4.
		EXPECT_EQ(table.entries[2].number, 4);
		EXPECT_EQ(table.entries[2].typeName, "Linux swap");
		EXPECT_TRUE(table.entries[2].hiddenType);
	}

	ScratchFolder fFolder;
	std::string fImage;
};

TEST_F(PartitionTableTest, Crc32IsTheStandardOne)
{
	const char* check = "123456789";
	EXPECT_EQ(crc32_of(reinterpret_cast<const uint8*>(check), 9), 0xCBF43926u);
}

TEST_F(PartitionTableTest, MbrWithPrimaryExtendedAndLogicalPartitions)
{
	write_mbr(
	    fImage, 0,
	    {{0x83, 2048, 20480, true}, {0x0c, 22528, 20480, false}, {0x0f, 43008, 86000, false}});
	// Two logical partitions, each behind its own EBR, the second EBR linked
	// from the first relative to the extended partition's start.
	write_mbr(fImage, 43008, {{0x83, 2048, 10000, false}, {0x05, 14000, 12048, false}});
	// Sector 57008 is 43008 + 14000, the link's target. The partition in this EBR counts from the
	// EBR itself and so starts at 57008 + 2048 = 59056.
	write_mbr(fImage, 57008, {{0x07, 2048, 10000, false}});

	PartitionTable table = Read();
	ASSERT_EQ(table.kind, TableKind::kMBR);
	ASSERT_EQ(table.entries.size(), 5u);
	// Numbers jump from 3 to 5: the four primary slots keep 1 to 4, used or not, and logical
	// partitions start at 5.
	struct Expected
	{
		int32 number;
		uint64 startSector;
		uint64 sectors;
		const char* type;
		bool extended;
		bool bootable;
	} expected[] = {
	    {1, 2048, 20480, "Linux", false, true},
	    {2, 22528, 20480, "FAT32 (LBA)", false, false},
	    {3, 43008, 86000, "Extended (LBA)", true, false},
	    {5, 43008 + 2048, 10000, "Linux", false, false},
	    {6, 57008 + 2048, 10000, "HPFS/NTFS/exFAT", false, false},
	};
	for (size_t i = 0; i < 5; i++) {
		SCOPED_TRACE(i);
		const TableEntry& entry = table.entries[i];
		EXPECT_EQ(entry.number, expected[i].number);
		EXPECT_EQ(entry.offset, expected[i].startSector * 512);
		EXPECT_EQ(entry.size, expected[i].sectors * 512);
		EXPECT_EQ(entry.typeName, expected[i].type);
		EXPECT_EQ(entry.extended, expected[i].extended);
		EXPECT_EQ(entry.hiddenType, expected[i].extended);
		EXPECT_EQ(entry.bootable, expected[i].bootable);
	}
}

TEST_F(PartitionTableTest, GptWithTypesNamesAndAGap)
{
	WriteThreeGptPartitions();
	ExpectThreeGptPartitions(Read());
}

TEST_F(PartitionTableTest, DamagedPrimaryGptFallsBackToTheBackup)
{
	// The second offset is the low byte of the first entry's last sector. 0x5A turns 4095 into
	// 3930, still a believable end, so only the entry array's checksum shows the damage.
	struct Damage
	{
		const char* what;
		uint64 offset;
	} damages[] = {
	    {"primary header", 512 + 48},
	    {"primary entry array", 2 * 512 + 40},
	};
	for (const Damage& damage : damages) {
		SCOPED_TRACE(damage.what);
		WriteThreeGptPartitions();
		uint8 garbage = 0x5A;
		write_bytes(fImage, damage.offset, &garbage, 1);
		ExpectThreeGptPartitions(Read());
	}
}

TEST_F(PartitionTableTest, GptWithBothHeadersDamagedIsNoTable)
{
	WriteThreeGptPartitions();
	uint8 garbage = 0x5A;
	write_bytes(fImage, 512 + 48, &garbage, 1);
	write_bytes(fImage, (kDiskSectors - 1) * 512 + 48, &garbage, 1);
	EXPECT_EQ(Read().kind, TableKind::kNone);
}

TEST_F(PartitionTableTest, GptWithImpossibleCountsIsRefused)
{
	// Sealed headers whose counts would make us read far too much.
	struct Case
	{
		const char* what;
		size_t field;
		// A sealed header passes its checksum, so the values themselves must be bounded: an entry
		// size of 0x10000000 is 256 MiB, four times the disk.
		uint32 value;
	} cases[] = {
	    {"entry count", 80, 0xFFFFFFFF},
	    {"entry size", 84, 0x10000000},
	    {"entry array beyond the disk", 72, 0xFFFFFFF0},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		WriteThreeGptPartitions();
		// Both headers get the same value, or the reader would fall back to the sound one and find
		// the table.
		PatchGptHeader(1, c.field, c.value);
		PatchGptHeader(kDiskSectors - 1, c.field, c.value);
		EXPECT_EQ(Read().kind, TableKind::kNone);
	}
}

TEST_F(PartitionTableTest, GptEntriesOutsideTheUsableAreaAreSkipped)
{
	// The first entry alone runs forwards, inside the disk and clear of the table. The one that
	// runs past the end is dropped whole, where an MBR entry would be cut.
	write_gpt(fImage, kDiskSectors,
	          {{kLinuxGuid, 4096, 8191, "good"},
	           {kLinuxGuid, 9000, 8000, "backwards"},
	           {kLinuxGuid, 10000, kDiskSectors + 10, "past the end"},
	           {kLinuxGuid, 1, 100, "on the table"}});
	PartitionTable table = Read();
	ASSERT_EQ(table.kind, TableKind::kGPT);
	ASSERT_EQ(table.entries.size(), 1u);
	EXPECT_EQ(table.entries[0].name, "good");
}

TEST_F(PartitionTableTest, DamagedMbrsGiveWhatIsSound)
{
	struct Case
	{
		const char* what;
		std::vector<MbrSlot> slots;
		std::vector<MbrSlot> ebr;            // at sector 40000 when not empty
		// An extended partition at 40000 with 20000 sectors ends at 60000: a logical one at 40000
		// + 100 is kept, one at 40000 + 30000 = 70000 is dropped although the disk goes on.
		std::vector<uint64> expectedOffsets; // sectors
	} cases[] = {
	    {"an entry past the disk's end",
	     {{0x83, 2048, 1000, false}, {0x83, kDiskSectors + 1, 100, false}},
	     {},
	     {2048}},
	    {"an entry that runs past the end is cut to the disk",
	     {{0x83, 130000, 5000, false}},
	     {},
	     {130000}},
	    {"an entry on the table's own sector", {{0x83, 0, 20000, false}}, {}, {}},
	    {"a link past the extended partition",
	     {{0x05, 40000, 20000, false}},
	     {{0x83, 100, 1000, false}, {0x05, 0x7FFFFFFF, 1, false}},
	     {40000, 40100}},
	    {"a logical partition past the extended partition",
	     {{0x05, 40000, 20000, false}},
	     {{0x83, 30000, 1000, false}},
	     {40000}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		make_image(fImage, kDiskSectors * 512);
		write_mbr(fImage, 0, c.slots);
		if (!c.ebr.empty())
			write_mbr(fImage, 40000, c.ebr);
		PartitionTable table = Read();
		std::vector<uint64> offsets;
		for (const TableEntry& entry : table.entries) {
			offsets.push_back(entry.offset / 512);
			// 130000 + 5000 would end at 135000, so the cut entry may keep at most 1072 sectors.
			EXPECT_LE(entry.offset + entry.size, kDiskSectors * 512);
		}
		EXPECT_EQ(offsets, c.expectedOffsets);
	}
}

TEST_F(PartitionTableTest, EbrChainThatLoopsEnds)
{
	// The link 5000 counts from 40000 and leads to 45000 from either EBR. The reader must notice
	// the repeat: the extended partition and one logical partition for each EBR make three
	// entries.
	write_mbr(fImage, 0, {{0x05, 40000, 20000, false}});
	// The second EBR links to itself.
	write_mbr(fImage, 40000, {{0x83, 100, 100, false}, {0x05, 5000, 1, false}});
	write_mbr(fImage, 45000, {{0x83, 100, 100, false}, {0x05, 5000, 1, false}});
	PartitionTable table = Read();
	ASSERT_EQ(table.entries.size(), 3u);
	EXPECT_EQ(table.entries[1].number, 5);
	EXPECT_EQ(table.entries[2].number, 6);
}

TEST_F(PartitionTableTest, NoTableOnBootCodeOrAWholeDiskFileSystem)
{
	// Status bytes other than 0 and 0x80 are boot code, not a table.
	write_mbr(fImage, 0, {{0x83, 2048, 1000, false}});
	uint8 code = 0x33;
	write_bytes(fImage, 446, &code, 1);
	EXPECT_EQ(Read().kind, TableKind::kNone);

	// A protective entry with no GPT behind it.
	make_image(fImage, kDiskSectors * 512);
	write_mbr(fImage, 0, {{0xEE, 1, kDiskSectors - 1, false}});
	EXPECT_EQ(Read().kind, TableKind::kNone);

	if (!has_tool("mkfs.vfat"))
		GTEST_SKIP() << "mkfs.vfat is not installed";
	// A FAT boot sector ends in the same 55 AA signature as an MBR, so the signature alone cannot
	// tell them apart.
	make_image(fImage, kDiskSectors * 512);
	ASSERT_TRUE(run_tool("mkfs.vfat", {"-n", "WHOLE", "--", fImage}));
	EXPECT_EQ(Read().kind, TableKind::kNone);
}

TEST_F(PartitionTableTest, TinyOrUnreadableDisks)
{
	// The image holds 100 bytes, less than one sector, while the call claims 64 MiB.
	make_image(fImage, 100);
	int fd = open(fImage.c_str(), O_RDONLY | O_CLOEXEC);
	PartitionTable table;
	// The size a disk claims is not what can be read from it.
	EXPECT_NE(read_partition_table(fd, kDiskSectors * 512, 512, &table), Y_OK);
	EXPECT_EQ(table.kind, TableKind::kNone);
	close(fd);
	EXPECT_NE(read_partition_table(-1, kDiskSectors * 512, 512, &table), Y_OK);
}

} // namespace
