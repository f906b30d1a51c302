/*
 * Turns a list of resources into one flat block of bytes and back. The builder lays out a header
 * and a table of fixed-size entries first and appends names and data after them, so the offsets in
 * the table are known before the payload is complete. The parser walks the same table, checking
 * each range before it copies from it. Both go through the 32-bit helpers, which keep the format
 * independent of the machine's byte order, and both write their result only on success.
 */
#include "storage/ResourceFormat.h"

#include <cstring>
#include <endian.h>
#include <set>

namespace YPrivate {

namespace {

void put32(std::vector<char>* out, uint32 value)
{
	uint32 little = htole32(value);
	const char* bytes = reinterpret_cast<const char*>(&little);
	out->insert(out->end(), bytes, bytes + 4);
}

uint32 get32(const char* data)
{
	// Copied rather than read through a cast pointer, since data may not be aligned for a uint32.
	uint32 little;
	memcpy(&little, data, 4);
	return le32toh(little);
}

} // namespace

status_t build_resource_block(const std::vector<ResourceItem>& items, std::vector<char>* block)
{
	if (items.size() > kMaxResources)
		return Y_BAD_VALUE;
	std::set<std::pair<type_code, int32>> seen;
	// Payload begins right after the table: two items give 16 + 2 * 24 = 64. If the first has a
	// 4-byte name, its name offset is 64 and its data offset 68.
	uint64 offset = kResourceHeaderSize + kResourceEntrySize * items.size();
	std::vector<char> header;
	header.insert(header.end(), kResourceMagic, kResourceMagic + 8);
	put32(&header, kResourceVersion);
	put32(&header, static_cast<uint32>(items.size()));
	std::vector<char> payload;
	for (const ResourceItem& item : items) {
		if (!seen.insert({item.type, item.id}).second || item.name.size() >= Y_FILE_NAME_LENGTH)
			return Y_BAD_VALUE;
		put32(&header, item.type);
		put32(&header, static_cast<uint32>(item.id));
		put32(&header, static_cast<uint32>(offset + payload.size()));
		put32(&header, static_cast<uint32>(item.name.size()));
		payload.insert(payload.end(), item.name.begin(), item.name.end());
		put32(&header, static_cast<uint32>(offset + payload.size()));
		put32(&header, static_cast<uint32>(item.data.size()));
		payload.insert(payload.end(), item.data.begin(), item.data.end());
		if (offset + payload.size() > kMaxResourceBlock)
			return Y_BAD_VALUE;
	}
	*block = std::move(header);
	block->insert(block->end(), payload.begin(), payload.end());
	return Y_OK;
}

std::vector<char> resource_trailer(uint64 blockLength)
{
	std::vector<char> trailer(kResourceTrailerSize);
	uint64 little = htole64(blockLength);
	memcpy(trailer.data(), &little, 8);
	memcpy(trailer.data() + 8, kResourceTrailerMagic, 8);
	return trailer;
}

status_t parse_resource_block(const char* data, size_t length, std::vector<ResourceItem>* items)
{
	if (length < kResourceHeaderSize || memcmp(data, kResourceMagic, 8) != 0 ||
	    get32(data + 8) != kResourceVersion)
		return Y_BAD_DATA;
	uint32 count = get32(data + 12);
	// Dividing the remaining length keeps the test free of overflow and bounds the allocation
	// below: 100 bytes leave 84, room for 3 entries.
	if (count > kMaxResources || (length - kResourceHeaderSize) / kResourceEntrySize < count)
		return Y_BAD_DATA;
	std::vector<ResourceItem> parsed(count);
	for (uint32 i = 0; i < count; i++) {
		const char* entry = data + kResourceHeaderSize + i * kResourceEntrySize;
		// Held in 64 bits so that the sum of two 32-bit values below can't wrap past the length
		// check.
		uint64 nameOffset = get32(entry + 8);
		uint64 nameLength = get32(entry + 12);
		uint64 dataOffset = get32(entry + 16);
		uint64 dataLength = get32(entry + 20);
		if (nameOffset + nameLength > length || dataOffset + dataLength > length ||
		    nameLength >= Y_FILE_NAME_LENGTH)
			return Y_BAD_DATA;
		parsed[i].type = get32(entry);
		parsed[i].id = static_cast<int32>(get32(entry + 4));
		parsed[i].name.assign(data + nameOffset, nameLength);
		if (parsed[i].name.find('\0') != std::string::npos)
			return Y_BAD_DATA;
		parsed[i].data.assign(data + dataOffset, data + dataOffset + dataLength);
	}
	*items = std::move(parsed);
	return Y_OK;
}

} // namespace YPrivate
