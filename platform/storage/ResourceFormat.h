// Internal: the layer's resource file format, shared by YResources, which
// reads it, and the resource packer, which writes it. All numbers are
// little-endian.
//
//   header   8 bytes "ORCHRSRC", uint32 version (1), uint32 count
//   entries  count x 24 bytes: uint32 type, int32 id, uint32 name offset,
//            uint32 name length (no NUL), uint32 data offset, uint32 data
//            length; offsets count from the header's first byte
//   then the names and the data
//
// The block is a file of its own, or lies at the end of a program's
// executable, followed by a 16-byte trailer: uint64 the block's length and
// 8 bytes "ORCHREND".
#pragma once

#include "support/Errors.h"
#include "support/SupportDefs.h"

#include <string>
#include <vector>

namespace YPrivate {

inline constexpr char kResourceMagic[8] = {'O', 'R', 'C', 'H', 'R', 'S', 'R', 'C'};
inline constexpr char kResourceTrailerMagic[8] = {'O', 'R', 'C', 'H', 'R', 'E', 'N', 'D'};
constexpr uint32 kResourceVersion = 1;
constexpr size_t kResourceHeaderSize = 16;
constexpr size_t kResourceEntrySize = 24;
constexpr size_t kResourceTrailerSize = 16;
// Bounds a reader holds a file to.
constexpr uint32 kMaxResources = 65536;
constexpr uint64 kMaxResourceBlock = 256 * 1024 * 1024;

struct ResourceItem
{
	type_code type;
	int32 id;
	std::string name;
	std::vector<char> data;
};

// The block of a set of resources. Y_BAD_VALUE for two of the same type and
// id, or a block past the bounds.
status_t build_resource_block(const std::vector<ResourceItem>& items, std::vector<char>* block);
// The trailer that follows a block appended to an executable.
std::vector<char> resource_trailer(uint64 blockLength);
// Checks and reads a block. Y_BAD_DATA for anything out of shape.
status_t parse_resource_block(const char* data, size_t length, std::vector<ResourceItem>* items);

} // namespace YPrivate
