/*
 * Reads up to 68 KiB from the start of a piece of a disk and tests that copy against known
 * superblock signatures to find a type and, where it is at hand, a label. probe_file_system runs
 * the tests in a fixed order and stops at the first that matches. A probe writes its facts just
 * before answering true, so a failed one leaves the "unknown" facts standing. The exFAT label
 * alone needs a second read from the medium. The names come from file_system_for_type, so a probed
 * type and one taken from the mount table are shown alike.
 */
#include "device/FileSystemProbe.h"

#include "device/DeviceText.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace YPrivate::DeviceMap {

namespace {

// Every signature we look for lies in the first 68 KiB (btrfs's is the
// farthest, at 64 KiB).
constexpr size_t kProbeBytes = 69632;

// Several kernel types may share a short name: "ntfs" and "ntfs3" both show as "ntfs". kernelType
// is compared exactly, so "EXT4" would miss the table and count as an unlisted, mountable type.
struct KnownType
{
	const char* kernelType;
	const char* shortName;
	const char* longName;
	bool mountable;
	bool hidden;
};

// The layer's own kind of disk, "ofs", is what Linux keeps its users' files
// on: the native file systems, which hold the typed attributes. "hfs" is the
// Macintosh file system in either form.
const KnownType kKnownTypes[] = {
    {"ext2", "ofs", "Ext2 File System", true, false},
    {"ext3", "ofs", "Ext3 File System", true, false},
    {"ext4", "ofs", "Ext4 File System", true, false},
    {"xfs", "ofs", "XFS File System", true, false},
    {"btrfs", "ofs", "Btrfs File System", true, false},
    {"vfat", "vfat", "FAT File System", true, false},
    {"exfat", "exfat", "exFAT File System", true, false},
    {"ntfs", "ntfs", "NTFS File System", true, false},
    {"ntfs3", "ntfs", "NTFS File System", true, false},
    {"fuseblk", "fuseblk", "FUSE File System", true, false},
    {"iso9660", "iso9660", "ISO 9660 File System", true, false},
    {"udf", "udf", "UDF File System", true, false},
    {"hfs", "hfs", "HFS File System", true, false},
    {"hfsplus", "hfs", "HFS+ File System", true, false},
    {"swap", "swap", "Swap Space", false, true},
    {"squashfs", "squashfs", "Squashfs Image", false, true},
    {"jbd", "jbd", "Ext3/4 External Journal", false, true},
    {"crypto_LUKS", "luks", "Encrypted Volume", false, false},
    {"LVM2_member", "lvm", "LVM Physical Volume", false, true},
    {"linux_raid_member", "raid", "RAID Member", false, true},
};

uint16 le16(const uint8* p)
{
	return static_cast<uint16>(p[0] | (p[1] << 8));
}

uint32 le32(const uint8* p)
{
	// Each byte is widened before its shift: 0x80 or more shifted left by 24 would not fit a
	// signed int.
	return static_cast<uint32>(p[0]) | (static_cast<uint32>(p[1]) << 8) |
	       (static_cast<uint32>(p[2]) << 16) | (static_cast<uint32>(p[3]) << 24);
}

// The bytes actually read; signatures beyond them are not there.
struct Window
{
	// A reference, not a copy: the vector must outlive the window and keep its size while pointers
	// or views into it are in use.
	const std::vector<uint8>& bytes;

	bool Has(size_t offset, size_t length) const
	{
		// The first test keeps the subtraction from wrapping, and no sum of offset and length is
		// formed that could overflow. With 1000 bytes read, offset 1001 fails at once and offset
		// 996 allows a length of at most 4.
		return offset <= bytes.size() && length <= bytes.size() - offset;
	}
	bool Matches(size_t offset, const char* magic, size_t length) const
	{
		return Has(offset, length) && memcmp(&bytes[offset], magic, length) == 0;
	}
	// Neither At nor Text checks its range; the caller must have passed Has or Matches over those
	// bytes first.
	const uint8* At(size_t offset) const { return &bytes[offset]; }
	std::string_view Text(size_t offset, size_t length) const
	{
		return std::string_view(reinterpret_cast<const char*>(&bytes[offset]), length);
	}
};

FileSystemFacts facts_with_label(const char* kernelType, std::string label)
{
	FileSystemFacts facts = file_system_for_type(kernelType);
	facts.label = std::move(label);
	return facts;
}

// True means that at least one byte was read, not that all were. The vector is cut to what
// arrived, so after a short read Window::Has refuses the part that is absent.
bool read_at(int fd, uint64 offset, size_t size, std::vector<uint8>* bytes)
{
	bytes->assign(size, 0);
	size_t done = 0;
	while (done < size) {
		ssize_t got =
		    pread(fd, bytes->data() + done, size - done, static_cast<off_t>(offset + done));
		if (got < 0 && errno == EINTR)
			continue;
		if (got <= 0)
			break;
		done += static_cast<size_t>(got);
	}
	bytes->resize(done);
	return done > 0;
}

bool probe_ext(const Window& w, FileSystemFacts* facts)
{
	constexpr size_t sb = 1024;
	if (!w.Has(sb, 264) || le16(w.At(sb + 56)) != 0xEF53)
		return false;
	uint32 compat = le32(w.At(sb + 92));
	uint32 incompat = le32(w.At(sb + 96));
	uint32 roCompat = le32(w.At(sb + 100));
	std::string label = clean_text(w.Text(sb + 120, 16));
	const char* type;
	// The order decides. 0x8 also lies outside the mask 0x16, so a journal tested later would come
	// out as ext4. ext4 goes before ext3 because it may carry the 0x4 bit too. For example,
	// incompat 0x42 leaves 0x40 after the mask and gives ext4, while 0x6 leaves nothing.
	if ((incompat & 0x8) != 0)
		type = "jbd";
	// Features ext2 and ext3 do not have: extents, 64-bit, flexible groups,
	// huge files, checksums and the rest.
	else if ((incompat & ~0x16u) != 0 || (roCompat & ~0x7u) != 0)
		type = "ext4";
	else if ((compat & 0x4) != 0)
		type = "ext3";
	else
		type = "ext2";
	*facts = facts_with_label(type, label);
	return true;
}

// There is no single magic string to rely on here, so the boot sector is judged by whether its
// numbers are possible and agree with each other.
bool probe_fat(const Window& w, FileSystemFacts* facts)
{
	if (!w.Has(0, 512))
		return false;
	const uint8* b = w.At(0);
	if (!(b[0] == 0xE9 || (b[0] == 0xEB && b[2] == 0x90)))
		return false;
	uint16 bytesPerSector = le16(b + 11);
	uint8 sectorsPerCluster = b[13];
	uint16 reserved = le16(b + 14);
	uint8 fats = b[16];
	uint16 rootEntries = le16(b + 17);
	// For both sizes a zero in the 16-bit field means that the 32-bit field holds the value.
	uint32 total = le16(b + 19) != 0 ? le16(b + 19) : le32(b + 32);
	uint32 fatSize = le16(b + 22) != 0 ? le16(b + 22) : le32(b + 36);
	if (bytesPerSector != 512 && bytesPerSector != 1024 && bytesPerSector != 2048 &&
	    bytesPerSector != 4096)
		return false;
	// A power of two has a single bit set: 8 & 7 is 0 and passes, 6 & 5 is 4 and fails. Refusing
	// zero also protects the division below.
	if (sectorsPerCluster == 0 || (sectorsPerCluster & (sectorsPerCluster - 1)) != 0)
		return false;
	if (reserved == 0 || fats == 0 || fats > 2 || fatSize == 0 || total == 0)
		return false;
	if (b[21] != 0xF0 && b[21] < 0xF8)
		return false; // the media descriptor
	// Rounded up to whole sectors. A floppy with 512-byte sectors and 224 root entries needs 14;
	// with 1 reserved sector and two FATs of 9, meta is 33. Of 2880 sectors at one per cluster,
	// 2847 clusters remain, which is FAT12.
	uint64 rootSectors =
	    (static_cast<uint64>(rootEntries) * 32 + bytesPerSector - 1) / bytesPerSector;
	uint64 meta = reserved + static_cast<uint64>(fats) * fatSize + rootSectors;
	// Besides refusing a volume without room for data, this keeps total - meta from wrapping.
	if (meta >= total)
		return false;
	uint64 clusters = (total - meta) / sectorsPerCluster;
	// A zero 16-bit FAT size marks the FAT32 layout, whose longer header puts the signature and
	// the label 28 bytes further on.
	bool fat32 = le16(b + 22) == 0;
	size_t signature = fat32 ? 66 : 38;
	size_t labelAt = fat32 ? 71 : 43;
	std::string label;
	if (b[signature] == 0x29 || b[signature] == 0x28) {
		label = clean_text(w.Text(labelAt, 11));
		// The placeholder for "no label". clean_text has already trimmed the blanks that pad the
		// field to 11 bytes.
		if (label == "NO NAME")
			label.clear();
	}
	*facts = facts_with_label("vfat", label);
	facts->longName = fat32 || clusters >= 65525 ? "FAT32 File System"
	                  : clusters >= 4085         ? "FAT16 File System"
	                                             : "FAT12 File System";
	return true;
}

// The exFAT label lives in the first cluster of the root folder.
std::string exfat_label(int fd, uint64 offset, uint64 size, const Window& w)
{
	uint8 sectorShift = *w.At(108);
	uint8 clusterShift = *w.At(109);
	uint32 heap = le32(w.At(88));
	uint32 rootCluster = le32(w.At(96));
	// The values come from the medium and are bounded before they are used: a cluster is at most
	// 2^25 bytes (32 MiB), and clusters are numbered from 2, so a lower root cluster would wrap in
	// the subtraction below.
	if (sectorShift < 9 || sectorShift > 12 || clusterShift > 25 - sectorShift || rootCluster < 2)
		return std::string();
	uint64 clusterBytes = uint64(1) << (sectorShift + clusterShift);
	// With sectorShift 9, clusterShift 3, heap 4096 and root cluster 5, this is 4096 * 512 + 3 *
	// 4096 = 2109440 bytes into the volume.
	uint64 rootOffset = (static_cast<uint64>(heap) << sectorShift) +
	                    (static_cast<uint64>(rootCluster - 2) << (sectorShift + clusterShift));
	if (rootOffset >= size)
		return std::string();
	// At most 64 KiB of the folder is searched, and the read stays inside this piece of the disk.
	size_t length = static_cast<size_t>(std::min<uint64>({clusterBytes, 65536, size - rootOffset}));
	std::vector<uint8> folder;
	if (!read_at(fd, offset + rootOffset, length, &folder))
		return std::string();
	for (size_t at = 0; at + 32 <= folder.size(); at += 32) {
		uint8 type = folder[at];
		if (type == 0x00)
			break;
		// Byte 1 of the entry counts UTF-16 units and the text starts at byte 2. The cap of 11
		// units, 22 bytes, keeps a bad count inside the 32-byte entry.
		if (type == 0x83)
			return utf16le_to_text(&folder[at + 2], std::min<uint8>(folder[at + 1], 11));
	}
	return std::string();
}

bool probe_iso9660(const Window& w, FileSystemFacts* facts)
{
	// Volume descriptors start at 32 KiB, one per 2 KiB, up to a terminator.
	for (size_t at = 32768; w.Has(at, 2048); at += 2048) {
		if (!w.Matches(at + 1, "CD001", 5))
			return false;
		uint8 type = *w.At(at);
		// The primary descriptor holds the volume name. Other types are stepped over until the
		// terminator or the end of the window.
		if (type == 1) {
			*facts = facts_with_label("iso9660", clean_text(w.Text(at + 40, 32)));
			return true;
		}
		if (type == 255)
			return false;
	}
	return false;
}

bool probe_hfs(const Window& w, FileSystemFacts* facts)
{
	constexpr size_t sb = 1024;
	if (w.Matches(sb, "H+", 2) || w.Matches(sb, "HX", 2)) {
		*facts = facts_with_label("hfsplus", std::string()); // the name is in the catalog
		return true;
	}
	if (!w.Matches(sb, "BD", 2) || !w.Has(sb, 128))
		return false;
	// An HFS+ volume wrapped in an HFS one. Without this test before the plain case it would be
	// shown as HFS, under the wrapper's name.
	if (w.Matches(sb + 124, "H+", 2)) {
		*facts = facts_with_label("hfsplus", std::string());
		return true;
	}
	// A length byte followed by the name. The cap of 27 ends the text at sb + 64, well within the
	// 128 bytes checked above.
	uint8 length = std::min<uint8>(*w.At(sb + 36), 27);
	*facts = facts_with_label("hfs", clean_text(w.Text(sb + 37, length)));
	return true;
}

bool probe_swap(const Window& w, FileSystemFacts* facts)
{
	// The signature ends the first page, and the page size depends on the machine that made the
	// swap area, so several are tried.
	for (size_t page : {4096, 8192, 16384, 65536}) {
		if (w.Matches(page - 10, "SWAPSPACE2", 10) || w.Matches(page - 10, "SWAP-SPACE", 10)) {
			*facts = facts_with_label("swap", std::string());
			return true;
		}
	}
	return false;
}

bool probe_members(const Window& w, FileSystemFacts* facts)
{
	if (w.Matches(0, "LUKS\xba\xbe", 6)) {
		// Only the second version has a label; its numbers are big-endian.
		bool second = w.Has(24, 48) && *w.At(6) == 0 && *w.At(7) == 2;
		std::string label = second ? clean_text(w.Text(24, 48)) : "";
		*facts = facts_with_label("crypto_LUKS", label);
		return true;
	}
	for (size_t sector = 0; sector < 4; sector++) {
		if (w.Matches(sector * 512, "LABELONE", 8) && w.Matches(sector * 512 + 24, "LVM2 001", 8)) {
			*facts = facts_with_label("LVM2_member", std::string());
			return true;
		}
	}
	for (size_t at : {0, 4096}) {
		if (w.Has(at, 4) && le32(w.At(at)) == 0xA92B4EFC) {
			*facts = facts_with_label("linux_raid_member", std::string());
			return true;
		}
	}
	if (w.Matches(0, "hsqs", 4)) {
		*facts = facts_with_label("squashfs", std::string());
		return true;
	}
	return false;
}

} // namespace

FileSystemFacts file_system_for_type(const std::string& kernelType)
{
	FileSystemFacts facts;
	if (kernelType.empty()) {
		facts.shortName = "unknown";
		facts.longName = "unknown";
		return facts;
	}
	// Kept as given, because it is later handed to mount; just the names for show are cleaned.
	facts.kernelType = kernelType;
	for (const KnownType& known : kKnownTypes) {
		if (kernelType == known.kernelType) {
			facts.shortName = known.shortName;
			facts.longName = known.longName;
			facts.mountable = known.mountable;
			facts.hidden = known.hidden;
			return facts;
		}
	}
	// A type the kernel mounted that we have no name for.
	facts.shortName = clean_text(kernelType, 31);
	facts.longName = facts.shortName + " File System";
	facts.mountable = true;
	return facts;
}

FileSystemFacts probe_file_system(int fd, uint64 offset, uint64 size)
{
	FileSystemFacts facts = file_system_for_type(std::string());
	std::vector<uint8> bytes;
	if (size == 0 ||
	    !read_at(fd, offset, static_cast<size_t>(std::min<uint64>(size, kProbeBytes)), &bytes))
		return facts;
	Window w{bytes};
	// Going first, a container's signature wins over a file system signature elsewhere in the
	// window, such as one left from earlier use.
	if (probe_members(w, &facts))
		return facts;
	if (w.Matches(0, "XFSB", 4) && w.Has(108, 12)) {
		facts = facts_with_label("xfs", clean_text(w.Text(108, 12)));
		return facts;
	}
	if (w.Matches(65536 + 64, "_BHRfS_M", 8) && w.Has(65536 + 299, 256)) {
		facts = facts_with_label("btrfs", clean_text(w.Text(65536 + 299, 256)));
		return facts;
	}
	// HFS goes before ISO 9660, so a disc that carries both is shown as HFS.
	if (probe_ext(w, &facts) || probe_hfs(w, &facts) || probe_iso9660(w, &facts))
		return facts;
	if (w.Matches(3, "NTFS    ", 8)) {
		// The label is kept in a file of the volume; udev's name stands in.
		facts = facts_with_label("ntfs", std::string());
		return facts;
	}
	if (w.Matches(3, "EXFAT   ", 8) && w.Has(0, 512)) {
		facts = facts_with_label("exfat", exfat_label(fd, offset, size, w));
		return facts;
	}
	// FAT is recognised by plausible numbers alone, so it waits until the boot sectors that name
	// themselves, NTFS and exFAT, have been ruled out.
	if (probe_fat(w, &facts) || probe_swap(w, &facts))
		return facts;
	return facts;
}

} // namespace YPrivate::DeviceMap
