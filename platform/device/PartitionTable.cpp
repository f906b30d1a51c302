/*
 * Turns the raw sectors of a disk into a PartitionTable. read_partition_table reads sector 0, and
 * a 0xEE entry there sends it to read_gpt_at, first at sector 1 and then at the last sector;
 * otherwise read_mbr takes the four slots and follows extended ones through
 * read_logical_partitions. Entries gather in a local vector and reach the caller's table only on
 * success, so a failed try leaves it empty. Type names come from two fixed tables, which
 * type_name_from_text also searches for text forms.
 */
#include "device/PartitionTable.h"

#include "device/DeviceText.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <strings.h>
#include <unistd.h>

namespace YPrivate::DeviceMap {

namespace {

// A table larger than this is not a table we trust.
constexpr uint32 kMaxGptEntries = 1024;
// Together with the entry limit this caps the array read_gpt_at allocates at 1024 * 1024 bytes, 1
// MiB, whatever the header claims.
constexpr uint32 kMaxGptEntrySize = 1024;
// Logical partitions of one extended partition.
constexpr int32 kMaxLogicalPartitions = 128;

struct GptType
{
	const char* guid;
	const char* name;
	bool hidden;
};

// GUIDs stand here in the text form guid_text prints, not in on-disk byte order, since the lookup
// compares strings.
const GptType kGptTypes[] = {
    {"c12a7328-f81f-11d2-ba4b-00a0c93ec93b", "EFI System", false},
    {"21686148-6449-6e6f-744e-656564454649", "BIOS boot", true},
    {"e3c9e316-0b5c-4db8-817d-f92df00215ae", "Microsoft reserved", true},
    {"ebd0a0a2-b9e5-4433-87c0-68b6b72699c7", "Microsoft basic data", false},
    {"de94bba4-06d1-4d40-a16a-bfd50179d6ac", "Windows recovery environment", false},
    {"0fc63daf-8483-4772-8e79-3d69d8477de4", "Linux filesystem", false},
    {"4f68bce3-e8cd-4db1-96e7-fbcaf984b709", "Linux root (x86-64)", false},
    {"b921b045-1df0-41c3-af44-4c6f280d3fae", "Linux root (ARM64)", false},
    {"933ac7e1-2eb4-4f13-b844-0e14e2aef915", "Linux home", false},
    {"bc13c2ff-59e6-4262-a352-b275fd6f7172", "Linux extended boot", false},
    {"0657fd6d-a4ab-43c4-84e5-0933c84b4f4f", "Linux swap", true},
    {"e6d6d379-f507-44c2-a23c-238f2a3df928", "Linux LVM", true},
    {"a19d880f-05fc-4d3b-a006-743f0f84911e", "Linux RAID", true},
    {"48465300-0000-11aa-aa11-00306543ecac", "Apple HFS/HFS+", false},
    {"7c3457ef-0000-11aa-aa11-00306543ecac", "Apple APFS", false},
};

struct MbrType
{
	uint8 type;
	const char* name;
	bool hidden;
};

const MbrType kMbrTypes[] = {
    {0x01, "FAT12", false},       {0x04, "FAT16 <32M", false},      {0x05, "Extended", true},
    {0x06, "FAT16", false},       {0x07, "HPFS/NTFS/exFAT", false}, {0x0b, "FAT32", false},
    {0x0c, "FAT32 (LBA)", false}, {0x0e, "FAT16 (LBA)", false},     {0x0f, "Extended (LBA)", true},
    {0x82, "Linux swap", true},   {0x83, "Linux", false},           {0x85, "Linux extended", true},
    {0x8e, "Linux LVM", true},    {0xaf, "HFS/HFS+", false},        {0xee, "GPT protective", true},
    {0xef, "EFI System", false},  {0xfd, "Linux RAID", true},
};

// These three types hold a chain of further tables; read_mbr descends into them, and the second
// entry of a chain link must have one to lead on.
bool is_extended_type(uint8 type)
{
	return type == 0x05 || type == 0x0f || type == 0x85;
}

uint16 le16(const uint8* p)
{
	return static_cast<uint16>(p[0] | (p[1] << 8));
}

// Each byte is widened before its shift: a plain uint8 becomes a signed int, and a top byte of
// 0x80 or more would not fit after << 24.
uint32 le32(const uint8* p)
{
	return static_cast<uint32>(p[0]) | (static_cast<uint32>(p[1]) << 8) |
	       (static_cast<uint32>(p[2]) << 16) | (static_cast<uint32>(p[3]) << 24);
}

uint64 le64(const uint8* p)
{
	return static_cast<uint64>(le32(p)) | (static_cast<uint64>(le32(p + 4)) << 32);
}

// The first three GUID fields are little-endian on disk and the last eight bytes are in reading
// order: 28 73 2a c1 1f f8 d2 11 ba 4b gives c12a7328-f81f-11d2-ba4b. The text is 36 characters
// plus the terminator, within the 40.
std::string guid_text(const uint8 g[16])
{
	char text[40];
	snprintf(text, sizeof(text), "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", le32(g),
	         le16(g + 4), le16(g + 6), g[8], g[9], g[10], g[11], g[12], g[13], g[14], g[15]);
	return text;
}

// Reads exactly size bytes at offset; false on a short read or an error.
bool read_exactly(int fd, void* buffer, size_t size, uint64 offset)
{
	uint8* bytes = static_cast<uint8*>(buffer);
	size_t done = 0;
	while (done < size) {
		ssize_t got = pread(fd, bytes + done, size - done, static_cast<off_t>(offset + done));
		// An interrupted read is tried again with done unchanged; a result of 0 is the end of the
		// device or file and does not set errno.
		if (got < 0 && errno == EINTR)
			continue;
		if (got <= 0)
			return false;
		done += static_cast<size_t>(got);
	}
	return true;
}

// The size test also covers the callers' fixed offsets, as the four 16-byte slots lie at 446 to
// 509, just before the signature.
bool has_boot_signature(const std::vector<uint8>& sector)
{
	return sector.size() >= 512 && sector[510] == 0x55 && sector[511] == 0xAA;
}

TableEntry mbr_entry(uint8 type, int32 number, uint64 startSector, uint64 sectors,
                     uint32 sectorSize, bool bootable)
{
	TableEntry entry;
	TypeName name = mbr_type_name(type);
	entry.number = number;
	// Sectors become bytes in 64 bits: start sector 2048 with 512-byte sectors gives 1048576.
	entry.offset = startSector * sectorSize;
	entry.size = sectors * sectorSize;
	entry.typeName = name.name;
	entry.mbrType = type;
	entry.extended = is_extended_type(type);
	entry.bootable = bootable;
	entry.hiddenType = name.hidden;
	return entry;
}

// The logical partitions of the extended partition at [extStart, extEnd)
// sectors, appended to entries.
void read_logical_partitions(int fd, uint64 extStart, uint64 extEnd, uint32 sectorSize,
                             std::vector<TableEntry>* entries)
{
	std::vector<uint8> sector(sectorSize);
	// Remembers each link's sector, so a chain that points back to an earlier link ends instead of
	// listing the same partitions again.
	std::set<uint64> visited;
	uint64 ebr = extStart;
	int32 number = 5;
	while (number < 5 + kMaxLogicalPartitions) {
		if (ebr < extStart || ebr >= extEnd || !visited.insert(ebr).second)
			return;
		if (!read_exactly(fd, sector.data(), sectorSize, ebr * sectorSize) ||
		    !has_boot_signature(sector))
			return;
		const uint8* first = &sector[446];
		const uint8* second = &sector[462];
		uint8 type = first[4];
		// The two entries of a link count from different places: the partition from this link, the
		// next link from the start of the whole extended partition. With extStart 10000 and a link
		// at 15000, a partition value of 2048 means sector 17048, while a next value of 8000 means
		// 18000.
		uint64 start = ebr + le32(first + 8);
		uint64 count = le32(first + 12);
		if (type != 0 && count != 0 && le32(first + 8) != 0 && start < extEnd) {
			// A partition that runs past the extended one is cut at its end; start < extEnd keeps
			// the subtraction from wrapping.
			count = std::min(count, extEnd - start);
			entries->push_back(mbr_entry(type, number, start, count, sectorSize, first[0] == 0x80));
		}
		// Linux numbers logical partitions by their place in the chain, empty
		// links included.
		number++;
		if (!is_extended_type(second[4]) || le32(second + 8) == 0)
			return;
		ebr = extStart + le32(second + 8);
	}
}

bool read_mbr(int fd, const std::vector<uint8>& sector, uint64 diskSectors, uint32 sectorSize,
              PartitionTable* table)
{
	std::vector<TableEntry> entries;
	// All four status bytes are checked before any slot is used, so one bad byte rejects the whole
	// table.
	for (int32 slot = 0; slot < 4; slot++) {
		const uint8* raw = &sector[446 + 16 * slot];
		// Any other status byte means these bytes are boot code (a whole-disk
		// FAT boot sector, for one), not a table.
		if (raw[0] != 0x00 && raw[0] != 0x80)
			return false;
	}
	for (int32 slot = 0; slot < 4; slot++) {
		const uint8* raw = &sector[446 + 16 * slot];
		uint8 type = raw[4];
		uint64 start = le32(raw + 8);
		uint64 count = le32(raw + 12);
		// An entry that starts at sector 0 describes the table's own sector: a
		// fake table in front of a whole-disk file system.
		if (type == 0 || count == 0 || start == 0 || start >= diskSectors)
			continue;
		count = std::min(count, diskSectors - start);
		// The container itself is listed too, directly followed by its logical partitions: with
		// slot 2 extended, the numbers can run 1, 2, 5, 6, 3.
		entries.push_back(mbr_entry(type, slot + 1, start, count, sectorSize, raw[0] == 0x80));
		if (is_extended_type(type))
			read_logical_partitions(fd, start, start + count, sectorSize, &entries);
	}
	if (entries.empty())
		return false;
	table->kind = TableKind::kMBR;
	table->entries = std::move(entries);
	return true;
}

// The GPT whose header lies at headerLBA; false when it is not valid.
bool read_gpt_at(int fd, uint64 headerLBA, uint64 diskSectors, uint32 sectorSize,
                 PartitionTable* table)
{
	std::vector<uint8> header(sectorSize);
	if (!read_exactly(fd, header.data(), sectorSize, headerLBA * sectorSize))
		return false;
	if (memcmp(header.data(), "EFI PART", 8) != 0)
		return false;
	uint32 headerSize = le32(&header[12]);
	// 92 bytes reach just past the last field read below, the entries CRC at 88; the upper limit
	// keeps the copy within the one sector read.
	if (headerSize < 92 || headerSize > sectorSize)
		return false;
	uint32 storedCrc = le32(&header[16]);
	// The header's CRC is computed with its own field as zero, so that field is cleared in a copy
	// first.
	std::vector<uint8> copy(header.begin(), header.begin() + headerSize);
	memset(&copy[16], 0, 4);
	if (crc32_of(copy.data(), copy.size()) != storedCrc)
		return false;
	// A header names its own sector. A primary header copied to the last sector still says 1 and
	// is refused there.
	if (le64(&header[24]) != headerLBA)
		return false;
	uint64 firstUsable = le64(&header[40]);
	uint64 lastUsable = le64(&header[48]);
	uint64 entriesLBA = le64(&header[72]);
	uint32 count = le32(&header[80]);
	uint32 entrySize = le32(&header[84]);
	uint32 entriesCrc = le32(&header[88]);
	if (firstUsable > lastUsable || lastUsable >= diskSectors)
		return false;
	// The 128-byte minimum holds the fields read from an entry: the name starts at 56 and takes 36
	// units of two bytes, ending at 128.
	if (count == 0 || count > kMaxGptEntries || entrySize < 128 || entrySize > kMaxGptEntrySize ||
	    entrySize % 8 != 0)
		return false;
	uint64 arrayBytes = static_cast<uint64>(count) * entrySize;
	// Rounds up to whole sectors: 128 entries of 128 bytes are 16384 bytes, 32 sectors of 512.
	// Comparing with diskSectors - entriesLBA avoids a sum that a huge entriesLBA could wrap.
	uint64 arraySectors = (arrayBytes + sectorSize - 1) / sectorSize;
	if (entriesLBA < 1 || entriesLBA >= diskSectors || arraySectors > diskSectors - entriesLBA)
		return false;
	std::vector<uint8> array(arrayBytes);
	if (!read_exactly(fd, array.data(), arrayBytes, entriesLBA * sectorSize))
		return false;
	if (crc32_of(array.data(), array.size()) != entriesCrc)
		return false;

	std::vector<TableEntry> entries;
	static const uint8 kUnused[16] = {};
	// Skipped slots still count: with only slots 0 and 2 in use, the numbers are 1 and 3.
	for (uint32 i = 0; i < count; i++) {
		const uint8* raw = &array[static_cast<size_t>(i) * entrySize];
		if (memcmp(raw, kUnused, 16) == 0)
			continue;
		uint64 first = le64(raw + 32);
		uint64 last = le64(raw + 40);
		if (first > last || first < firstUsable || last > lastUsable)
			continue;
		TypeName name = gpt_type_name(raw);
		TableEntry entry;
		entry.number = static_cast<int32>(i + 1);
		entry.offset = first * sectorSize;
		// The last sector is inclusive: 2048 to 4095 is 2048 sectors, 1 MiB at 512 bytes each.
		entry.size = (last - first + 1) * sectorSize;
		entry.typeName = name.name;
		entry.hiddenType = name.hidden;
		entry.bootable = (le64(raw + 48) & 0x4) != 0; // legacy BIOS bootable
		entry.name = utf16le_to_text(raw + 56, 36);
		entries.push_back(std::move(entry));
	}
	table->kind = TableKind::kGPT;
	table->entries = std::move(entries);
	return true;
}

} // namespace

uint32 crc32_of(const uint8* data, size_t length, uint32 crc)
{
	static uint32 sTable[256];
	// The initializer of a local static runs once, even with several threads calling, so the table
	// is filled before the first lookup.
	static const bool sReady = [] {
		for (uint32 n = 0; n < 256; n++) {
			uint32 c = n;
			for (int k = 0; k < 8; k++)
				c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
			sTable[n] = c;
		}
		return true;
	}();
	Y_UNUSED(sReady);
	// Inverting on entry and on return lets a caller pass an earlier result as crc and continue
	// over the next piece of data.
	crc = ~crc;
	for (size_t i = 0; i < length; i++)
		crc = sTable[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
	return ~crc;
}

TypeName gpt_type_name(const uint8 guid[16])
{
	return type_name_from_text(guid_text(guid));
}

// An unknown type gives an empty string, not null, so the result can be assigned to a std::string,
// and it is not hidden.
TypeName mbr_type_name(uint8 type)
{
	for (const MbrType& known : kMbrTypes) {
		if (known.type == type)
			return {known.name, known.hidden};
	}
	return {"", false};
}

TypeName type_name_from_text(const std::string& text)
{
	// A GUID is recognised by its length alone, and its case does not matter.
	if (text.size() == 36) {
		for (const GptType& known : kGptTypes) {
			if (strcasecmp(known.guid, text.c_str()) == 0)
				return {known.name, known.hidden};
		}
		return {"", false};
	}
	// Admits one or two digits after the prefix: "0x83" parses as 0x83 and gives "Linux", while
	// "0x" alone or "0x083" gives no name.
	if (text.size() > 2 && text.size() <= 4 && text[0] == '0' &&
	    (text[1] == 'x' || text[1] == 'X')) {
		char* end = nullptr;
		unsigned long value = strtoul(text.c_str() + 2, &end, 16);
		if (end != nullptr && *end == '\0' && value <= 0xFF)
			return mbr_type_name(static_cast<uint8>(value));
	}
	return {"", false};
}

status_t read_partition_table(int fd, uint64 diskSize, uint32 sectorSize, PartitionTable* table)
{
	if (table == nullptr)
		return Y_BAD_VALUE;
	*table = PartitionTable();
	// A size that is not a power of two in range falls back to 512. The mask test passes 1024
	// (1024 & 1023 is 0) but not 1000.
	if (sectorSize < 512 || sectorSize > 65536 || (sectorSize & (sectorSize - 1)) != 0)
		sectorSize = 512;
	uint64 diskSectors = diskSize / sectorSize;
	// One sector leaves no room for anything behind the table.
	if (diskSectors < 2)
		return Y_OK;
	std::vector<uint8> sector(sectorSize);
	// Cleared so that a disk ending early reports Y_IO_ERROR rather than an error left from some
	// earlier call.
	errno = 0;
	if (!read_exactly(fd, sector.data(), sectorSize, 0))
		return errno != 0 ? status_from_errno(errno) : Y_IO_ERROR;
	if (!has_boot_signature(sector))
		return Y_OK;

	// The 0xEE entry counts in any slot, not just the first.
	bool protective = false;
	for (int32 slot = 0; slot < 4; slot++) {
		if (sector[446 + 16 * slot + 4] == 0xEE)
			protective = true;
	}
	if (protective) {
		// The backup header at the disk's end stands in for a damaged primary.
		// A protective entry with neither behind it guards nothing: no table.
		if (!read_gpt_at(fd, 1, diskSectors, sectorSize, table))
			read_gpt_at(fd, diskSectors - 1, diskSectors, sectorSize, table);
		return Y_OK;
	}
	read_mbr(fd, sector, diskSectors, sectorSize, table);
	return Y_OK;
}

} // namespace YPrivate::DeviceMap
