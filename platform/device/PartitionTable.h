// Internal: reading a disk's partition table (MBR with its extended chain, or
// GPT with its backup) from the raw bytes. Tables come from media anyone can
// write, so every offset, count and size is checked against the disk and every
// chain is bounded: a damaged table gives fewer entries, never a crash.
#pragma once

#include "support/Errors.h"
#include "support/SupportDefs.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace YPrivate::DeviceMap {

enum class TableKind { kNone, kMBR, kGPT };

struct TableEntry
{
	int32 number = 0;  // 1-4 primary, 5 on logical (MBR); the entry's slot + 1 (GPT)
	uint64 offset = 0; // bytes
	uint64 size = 0;   // bytes
	std::string typeName;
	std::string name; // GPT only
	uint8 mbrType = 0;
	bool extended = false; // an MBR container of logical partitions
	bool bootable = false;
	bool hiddenType = false; // swap, LVM, RAID, BIOS boot, reserved: nothing to mount
};

struct PartitionTable
{
	TableKind kind = TableKind::kNone;
	std::vector<TableEntry> entries; // in table order
};

// Reads the table of a disk of diskSize bytes with logical sectors of
// sectorSize bytes from fd. No table is kind kNone and Y_OK; the status is an
// error only when the first sector cannot be read.
status_t read_partition_table(int fd, uint64 diskSize, uint32 sectorSize, PartitionTable* table);

// The names of partition types as the tables give them: a GPT type GUID in
// its on-disk byte order, an MBR type byte. Empty for types we do not know.
struct TypeName
{
	const char* name;
	bool hidden;
};
TypeName gpt_type_name(const uint8 guid[16]);
TypeName mbr_type_name(uint8 type);
// The same for the text forms udev reports ("0x83", "0fc63daf-8483-...").
TypeName type_name_from_text(const std::string& text);

// CRC-32 as GPT uses it (the zlib polynomial).
uint32 crc32_of(const uint8* data, size_t length, uint32 crc = 0);

} // namespace YPrivate::DeviceMap
