/*
 * Checks what the device layer makes of bytes found on a medium, using plain image files that are
 * never mounted. The fixture's tests put a real file system or a handwritten signature into an
 * image in the scratch folder, probe a byte range of it and compare the resulting facts. One test
 * carries those facts on into a Partition to see the mount folder's name. The tests after the
 * fixture's call the naming and text functions directly, without an image.
 */
#include "device/FileSystemProbe.h"
#include "device/DeviceText.h"
#include "device/Partition.h"

#include "DeviceTestSupport.h"

#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace YPrivate::DeviceMap;
using namespace DeviceTest;

namespace {

class FileSystemProbeTest : public testing::Test
{
protected:
	// offset and size are in bytes and describe the volume within the image. If the open fails,
	// the failure is recorded and the probe still runs, on a descriptor of -1.
	FileSystemFacts Probe(const std::string& image, uint64 offset, uint64 size)
	{
		int fd = open(image.c_str(), O_RDONLY | O_CLOEXEC);
		EXPECT_GE(fd, 0);
		FileSystemFacts facts = probe_file_system(fd, offset, size);
		close(fd);
		return facts;
	}

	// Using a name again empties the old file, so a loop over cases starts each round from zeros.
	std::string Image(const char* name, uint64 size)
	{
		std::string path = fFolder.File(name);
		make_image(path, size);
		return path;
	}

	// gtest builds a new fixture for each test, so no two tests share a folder.
	ScratchFolder fFolder;
};

TEST_F(FileSystemProbeTest, FileSystemsMadeByTheSystemsTools)
{
	struct Case
	{
		const char* tool;
		std::vector<std::string> arguments;
		uint64 size;
		const char* kernelType;
		const char* shortName;
		const char* longName;
		// Empty where the tool was given no name. mkfs.vfat then writes the placeholder "NO NAME",
		// which must not come out as a label.
		const char* label;
	} cases[] = {
	    {"mkfs.ext4",
	     {"-q", "-L", "Home Disk"},
	     16 << 20,
	     "ext4",
	     "ofs",
	     "Ext4 File System",
	     "Home Disk"},
	    {"mke2fs",
	     {"-q", "-t", "ext3", "-L", "old"},
	     16 << 20,
	     "ext3",
	     "ofs",
	     "Ext3 File System",
	     "old"},
	    {"mke2fs", {"-q", "-t", "ext2"}, 16 << 20, "ext2", "ofs", "Ext2 File System", ""},
	    {"mkfs.vfat", {"-n", "FLOPPY"}, 1440 << 10, "vfat", "vfat", "FAT12 File System", "FLOPPY"},
	    {"mkfs.vfat", {"-n", "STICK"}, 16 << 20, "vfat", "vfat", "FAT16 File System", "STICK"},
	    {"mkfs.vfat",
	     {"-F", "32", "-n", "BIG DISK"},
	     40 << 20,
	     "vfat",
	     "vfat",
	     "FAT32 File System",
	     "BIG DISK"},
	    {"mkfs.vfat", {}, 16 << 20, "vfat", "vfat", "FAT16 File System", ""},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(std::string(c.tool) + " " + c.longName);
		// A missing tool fails the test instead of skipping it, but the loop goes on so that the
		// remaining cases are still checked.
		if (!has_tool(c.tool)) {
			ADD_FAILURE() << c.tool << " is not installed";
			continue;
		}
		std::string image = Image("fs.img", c.size);
		std::vector<std::string> arguments = c.arguments;
		// The image path goes after the options, so it is added to a copy of the case's arguments.
		arguments.push_back(image);
		ASSERT_TRUE(run_tool(c.tool, arguments));
		FileSystemFacts facts = Probe(image, 0, c.size);
		EXPECT_EQ(facts.kernelType, c.kernelType);
		EXPECT_EQ(facts.shortName, c.shortName);
		EXPECT_EQ(facts.longName, c.longName);
		EXPECT_EQ(facts.label, c.label);
		EXPECT_TRUE(facts.mountable);
		EXPECT_FALSE(facts.hidden);
	}
}

TEST_F(FileSystemProbeTest, FileSystemInsideADiskIsFoundAtItsOffset)
{
	if (!has_tool("mkfs.ext4"))
		GTEST_SKIP() << "mkfs.ext4 is not installed";
	// The file system takes 16 MiB from 1 MiB on, leaving room on both sides in the 24 MiB image.
	constexpr uint64 kOffset = 1 << 20;
	std::string image = Image("disk.img", 24 << 20);
	ASSERT_TRUE(run_tool("mkfs.ext4", {"-q", "-L", "inner", "-E",
	                                   "offset=" + std::to_string(kOffset), image, "16M"}));
	EXPECT_EQ(Probe(image, kOffset, 16 << 20).label, "inner");
	// Signatures are looked for relative to the offset given. Seen from byte 0, the places where
	// they would be hold zeros.
	EXPECT_EQ(Probe(image, 0, 24 << 20).kernelType, "");
}

// One signature, written by hand where no tool to make it is installed.
struct Signature
{
	const char* what;
	// Pairs of a byte offset in the image and what to write there.
	std::vector<std::pair<uint64, std::string>> bytes;
	const char* kernelType;
	const char* label;
	bool mountable;
	// Not the opposite of mountable: swap is hidden and cannot be mounted, while LUKS2 cannot be
	// mounted either but still has to be shown.
	bool hidden;
};

TEST_F(FileSystemProbeTest, SignaturesWrittenByHand)
{
	std::string iso(2048, '\0');
	// Type 1 marks the primary volume descriptor, the one that holds the label: 32 characters at
	// offset 40, padded with blanks that must be trimmed.
	iso[0] = 1;
	memcpy(&iso[1], "CD001", 5);
	memcpy(&iso[40], "MY_DISC                         ", 32);
	// The type byte stays 0, a boot record. The probe has to go on to the next 2048-byte sector to
	// find the label.
	std::string bootRecord(2048, '\0');
	memcpy(&bootRecord[1], "CD001", 5);
	// The volume name is a Pascal string at offset 2 + 34 = 36: a length byte of 6, then "Mac HD".
	std::string hfs = std::string("BD") + std::string(34, '\0') + std::string("\x06Mac HD", 7);

	// Some literals need care. The LUKS magic has a zero byte, so its length is given. "ab\x01"
	// and "c\xe9" are separate because c is a hex digit and would be read as part of the first
	// escape. The ten bytes of the swap signature end at 4086 + 10 = 4096, the end of a 4 KiB
	// page.
	const Signature cases[] = {
	    {"XFS", {{0, "XFSB"}, {108, "xfs label"}}, "xfs", "xfs label", true, false},
	    {"Btrfs", {{65536 + 64, "_BHRfS_M"}, {65536 + 299, "pool"}}, "btrfs", "pool", true, false},
	    {"ISO 9660", {{32768, iso}}, "iso9660", "MY_DISC", true, false},
	    {"ISO 9660 behind a boot record",
	     {{32768, bootRecord}, {32768 + 2048, iso}},
	     "iso9660",
	     "MY_DISC",
	     true,
	     false},
	    {"HFS", {{1024, hfs}}, "hfs", "Mac HD", true, false},
	    {"HFS+", {{1024, "H+"}}, "hfsplus", "", true, false},
	    {"NTFS", {{3, "NTFS    "}}, "ntfs", "", true, false},
	    {"swap", {{4086, "SWAPSPACE2"}}, "swap", "", false, true},
	    {"squashfs", {{0, "hsqs"}}, "squashfs", "", false, true},
	    {"LVM member", {{512, "LABELONE"}, {512 + 24, "LVM2 001"}}, "LVM2_member", "", false, true},
	    {"LUKS2",
	     {{0, std::string("LUKS\xba\xbe\x00\x02", 8)}, {24, "secret"}},
	     "crypto_LUKS",
	     "secret",
	     false,
	     false},
	    {"a label with control bytes and Latin-1",
	     {{0, "XFSB"},
	      {108, "ab\x01"
	            "c\xe9"}},
	     "xfs",
	     "abc\xc3\xa9",
	     true,
	     false},
	    {"nothing", {}, "", "", false, false},
	};
	for (const Signature& c : cases) {
		SCOPED_TRACE(c.what);
		// 128 KiB reaches past the furthest bytes written, the Btrfs label at 65536 + 299 = 65835.
		std::string image = Image("sig.img", 128 << 10);
		for (const auto& [offset, data] : c.bytes)
			write_bytes(image, offset, data.data(), data.size());
		FileSystemFacts facts = Probe(image, 0, 128 << 10);
		EXPECT_EQ(facts.kernelType, c.kernelType);
		EXPECT_EQ(facts.label, c.label);
		EXPECT_EQ(facts.mountable, c.mountable);
		EXPECT_EQ(facts.hidden, c.hidden);
		// An unrecognised medium has an empty kernel type, yet its names must still be fit to
		// show.
		if (c.kernelType[0] == '\0') {
			EXPECT_EQ(facts.shortName, "unknown");
			EXPECT_EQ(facts.longName, "unknown");
		}
	}
}

TEST_F(FileSystemProbeTest, ExFatLabelFromTheRootFolder)
{
	std::string image = Image("exfat.img", 128 << 10);
	uint8 boot[512] = {};
	memcpy(boot + 3, "EXFAT   ", 8);
	uint32 heap = 128;      // sectors
	uint32 rootCluster = 4; // the third cluster of the heap
	memcpy(boot + 88, &heap, 4);
	memcpy(boot + 96, &rootCluster, 4);
	// Both sizes are stored as powers of two: 2^9 = 512 bytes to a sector, 2^3 = 8 sectors to a
	// cluster.
	boot[108] = 9; // 512-byte sectors
	boot[109] = 3; // 4 KiB clusters
	write_bytes(image, 0, boot, sizeof(boot));
	// 0x83 is the volume label entry, 5 its length in characters; the UTF-16 text starts at byte
	// 2.
	uint8 entry[32] = {0x83, 5};
	const char* name = "Stick";
	for (int i = 0; i < 5; i++)
		entry[2 + 2 * i] = static_cast<uint8>(name[i]);
	// Cluster numbers start at 2, so cluster 4 lies two clusters into the heap: 128 * 512 + 2 *
	// 4096 = 73728.
	write_bytes(image, 128 * 512 + 2 * 4096, entry, sizeof(entry));

	FileSystemFacts facts = Probe(image, 0, 128 << 10);
	EXPECT_EQ(facts.kernelType, "exfat");
	EXPECT_EQ(facts.label, "Stick");

	// A root folder said to lie beyond the volume gives no label, no crash.
	rootCluster = 0x7FFFFFFF;
	// Patches just the root cluster. At 4 KiB each, that many clusters point about 8 TiB into a
	// 128 KiB image; the type must survive although the label cannot be read.
	write_bytes(image, 96, &rootCluster, 4);
	facts = Probe(image, 0, 128 << 10);
	EXPECT_EQ(facts.kernelType, "exfat");
	EXPECT_EQ(facts.label, "");
}

TEST_F(FileSystemProbeTest, ShortOrUnreadableMedia)
{
	// 600 bytes hold one full sector and part of a second, so reads further in come back short or
	// empty.
	std::string image = Image("short.img", 600);
	write_bytes(image, 3, "NTFS    ", 8);
	// Claimed larger than it is: only what is there counts.
	EXPECT_EQ(Probe(image, 0, 64 << 20).kernelType, "ntfs");
	EXPECT_EQ(Probe(image, 1 << 20, 64 << 20).kernelType, "");
	EXPECT_EQ(probe_file_system(-1, 0, 1 << 20).shortName, "unknown");
}

// A label read from a medium, and the mount folder named after it, keep no
// control character of any kind.
TEST_F(FileSystemProbeTest, ControlCharactersReachNeitherTheLabelNorTheMountFolder)
{
	struct Case
	{
		const char* what;
		std::pair<uint64, std::string> signature;
		uint64 labelAt;
		// Measured with strlen below, so it cannot contain a zero byte.
		const char* written;
		const char* label;
		const char* folder; // may not start with a dot, as the label may
	} cases[] = {
	    {"XFS, a terminal command", {0, "XFSB"}, 108, "ab\xc2\x9b[2J", "ab[2J", "ab[2J"},
	    {"XFS, a line break", {0, "XFSB"}, 108, "one\xc2\x85two", "onetwo", "onetwo"},
	    {"Btrfs, a dot behind controls",
	     {65536 + 64, "_BHRfS_M"},
	     65536 + 299,
	     "\xc2\x9b.hidden\x1b",
	     ".hidden",
	     "hidden"},
	};
	// C2 9B is U+009B, the one-character form of the escape that opens a terminal command. Both
	// its bytes must go, which leaves the harmless text "[2J".
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		std::string image = Image("label.img", 128 << 10);
		write_bytes(image, c.signature.first, c.signature.second.data(), c.signature.second.size());
		write_bytes(image, c.labelAt, c.written, strlen(c.written));
		PartitionFacts facts;
		// A path at which no device is expected; the partition's name has to come from the facts
		// alone.
		facts.nodePath = "/dev/orchard-no-such-disk";
		facts.fileSystem = Probe(image, 0, 128 << 10);
		EXPECT_EQ(facts.fileSystem.label, c.label);
		Partition partition(nullptr, facts);
		EXPECT_STREQ(partition.MountPointName(), c.folder);
	}
}

TEST(FileSystemTypeTest, NamesForTypesTheKernelReports)
{
	// Several kernel types share a short name: ext4 and btrfs are both "ofs", and hfsplus becomes
	// "hfs". A type without a name of its own, such as f2fs, keeps the kernel's.
	struct Case
	{
		const char* type;
		const char* shortName;
		bool mountable;
	} cases[] = {
	    {"ext4", "ofs", true},  {"btrfs", "ofs", true}, {"hfsplus", "hfs", true},
	    {"vfat", "vfat", true}, {"f2fs", "f2fs", true}, // mounted by the kernel, so it can be
	    {"", "unknown", false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.type);
		FileSystemFacts facts = file_system_for_type(c.type);
		EXPECT_EQ(facts.shortName, c.shortName);
		EXPECT_EQ(facts.mountable, c.mountable);
	}
}

TEST(DeviceTextTest, TextFromMedia)
{
	struct Case
	{
		std::string bytes;
		// Counts bytes, not characters. A limit of 3 on two 2-byte characters keeps one, since the
		// third byte would be half a character.
		size_t maxBytes;
		// For the surrogate ED A0 80, ED becomes C3 AD, A0 becomes C2 A0 and 80 is dropped as a
		// control. That non-breaking space is kept, although plain blanks at the ends are trimmed.
		const char* expected;
	} cases[] = {
	    {"  Label  ", 255, "Label"},
	    {std::string("NAME\0\0\0", 7), 255, "NAME"},
	    {"tab\there\x7f", 255, "tabhere"},
	    {"caf\xc3\xa9", 255, "caf\xc3\xa9"}, // UTF-8 kept
	    {"caf\xe9", 255, "caf\xc3\xa9"},     // Latin-1 made UTF-8
	    // An encoded surrogate is not UTF-8: its bytes are Latin-1, the C1
	    // control among them dropped.
	    {"\xed\xa0\x80x", 255, "\xc3\xad\xc2\xa0x"},
	    {"\xc3\xa9\xc3\xa9", 3, "\xc3\xa9"}, // cut on a character boundary
	    // C1 controls, in UTF-8 as in Latin-1, go as C0 ones do; the first
	    // character past them stays.
	    {"a\xc2\x9b[31mb", 255, "a[31mb"},
	    {"line\xc2\x85next", 255, "linenext"},
	    {"\xc2\x80\xc2\x9f\xc2\xa0kept", 255, "\xc2\xa0kept"},
	    {"x\x85y\x9b", 255, "xy"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.bytes);
		EXPECT_EQ(clean_text(c.bytes, c.maxBytes), c.expected);
	}

	// The second argument of utf16le_to_text counts 16-bit units, 7 for these 14 bytes. D83D and
	// DE00 combine to U+1F600, DC00 has no partner, and the 'C' after the NUL must not show.
	const uint8 utf16[] = {'A', 0, 0x3D, 0xD8, 0x00, 0xDE, 0x00, 0xDC, 'B', 0, 0, 0, 'C', 0};
	// A pair is one character, a lone low surrogate a '?', a NUL the end.
	EXPECT_EQ(utf16le_to_text(utf16, 7), "A\xf0\x9f\x98\x80?B");

	// As single units the C1 controls are dropped, not turned into '?'.
	const uint8 c1[] = {'N', 0, 0x85, 0, 0x9B, 0, 'L', 0};
	EXPECT_EQ(utf16le_to_text(c1, 4), "NL");

	EXPECT_EQ(folder_name_for("a/b"), "a_b");
	EXPECT_EQ(folder_name_for("Disk\xc2\x85"), "Disk");
	// Controls have to go before leading dots are looked for; otherwise the dots behind U+009B
	// would survive and the name would begin with "..".
	EXPECT_EQ(folder_name_for("\xc2\x9b../x"), "_x");
	EXPECT_EQ(folder_name_for("\xc3\xa9\xc3\xa9", 3), "\xc3\xa9");
	EXPECT_EQ(folder_name_for("../up"), "_up");
	EXPECT_EQ(folder_name_for(".hidden"), "hidden");
	// Nothing may be left of a name, so callers must be ready for an empty result.
	EXPECT_EQ(folder_name_for("..."), "");
	// 255 bytes is the longest file name Linux allows.
	EXPECT_EQ(folder_name_for(std::string(300, 'x')).size(), 255u);
}

} // namespace
