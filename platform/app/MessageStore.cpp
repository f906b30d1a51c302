// Where YMessage keeps its fields' bytes: a small room inside the message,
// then chunks taken from the heap, each filled from its start. A field's bytes
// stay where they are until that field changes. A field grows in its own room,
// or at the top of its chunk; past that it moves, with room to double, so that
// fields growing in turns are copied a bounded number of times. A field of
// variable-size items leaves its old bytes in place when it moves, so that the
// items found before stay readable until the message is emptied; any other
// field's old bytes are given back, and a chunk whose bytes are all given back
// is freed. A copy packs the fields of its original into one block, in order.
#include "app/Message.h"

#include "app/MessagePrivate.h"

#include <algorithm>
#include <cstring>

namespace {

// Chunks grow with the bytes asked for, up to a size past which each big
// field gets a chunk of its own size.
constexpr uint32 kFirstChunk = 256;
constexpr uint32 kLargestSharedChunk = 256 * 1024;

void write_u32(char* at, uint32 value)
{
	memcpy(at, &value, 4);
}

uint32 read_u32(const char* at)
{
	uint32 value;
	memcpy(&value, at, 4);
	return value;
}

} // namespace

char* YMessage::_Bytes(const Field& field)
{
	char* base = field.chunk == 0 ? fInline : fChunks[field.chunk - 1].data.get();
	return base + field.offset;
}

const char* YMessage::_Bytes(const Field& field) const
{
	return const_cast<YMessage*>(this)->_Bytes(field);
}

const char* YMessage::_ItemData(const Field& field, size_t index, size_t* size) const
{
	const char* item = _Bytes(field) + field.ItemOffset(index);
	if (field.fixedSize) {
		*size = field.itemSize;
		return item;
	}
	*size = read_u32(item);
	return item + 4;
}

// Takes `size` bytes at the top of the newest chunk, or in a new one.
bool YMessage::_Allocate(uint32 size, uint16* chunk, uint32* offset)
{
	uint32 capacity = fTopChunk == 0 ? kInlineBytes : fChunks[fTopChunk - 1].capacity;
	uint32& used = fTopChunk == 0 ? fInlineUsed : fChunks[fTopChunk - 1].used;
	if (size <= capacity - used) {
		*chunk = fTopChunk;
		*offset = used;
		used += size;
		(fTopChunk == 0 ? fInlineLive : fChunks[fTopChunk - 1].live) += size;
		return true;
	}
	uint64 wanted =
	    std::min<uint64>(std::max<uint32>(2 * capacity, kFirstChunk), kLargestSharedChunk);
	wanted = std::max<uint64>(wanted, size);
	if (wanted > UINT32_MAX)
		return false;
	// A slot whose chunk was freed is used again.
	size_t slot = 0;
	while (slot < fChunks.size() && fChunks[slot].data != nullptr)
		slot++;
	if (slot == fChunks.size()) {
		if (fChunks.size() >= UINT16_MAX - 1)
			return false;
		fChunks.emplace_back();
	}
	Chunk& made = fChunks[slot];
	made.data.reset(new char[wanted]);
	made.capacity = static_cast<uint32>(wanted);
	made.used = size;
	made.live = size;
	fTopChunk = static_cast<uint16>(slot + 1);
	*chunk = fTopChunk;
	*offset = 0;
	return true;
}

void YMessage::_Release(uint16 chunk, uint32 offset, uint32 size)
{
	uint32& used = chunk == 0 ? fInlineUsed : fChunks[chunk - 1].used;
	uint32& live = chunk == 0 ? fInlineLive : fChunks[chunk - 1].live;
	live -= size;
	if (offset + size == used)
		used = offset;
	if (live != 0)
		return;
	used = 0;
	if (chunk != 0 && chunk != fTopChunk) {
		fChunks[chunk - 1].data.reset();
		fChunks[chunk - 1].capacity = 0;
	}
}

// Replaces `removed` bytes at `at` of the field's bytes with room for
// `inserted` bytes, and returns where that room is. The field's bytes move
// when they cannot grow where they are.
char* YMessage::_Splice(Field& field, uint32 at, uint32 removed, uint32 inserted)
{
	uint32 size = field.size - removed + inserted;
	uint32 tail = field.size - at - removed;
	char* bytes = _Bytes(field);
	uint32 capacity = field.chunk == 0 ? kInlineBytes : fChunks[field.chunk - 1].capacity;
	uint32& used = field.chunk == 0 ? fInlineUsed : fChunks[field.chunk - 1].used;
	uint32& live = field.chunk == 0 ? fInlineLive : fChunks[field.chunk - 1].live;
	bool atTop = field.offset + field.capacity == used;
	if (size <= field.capacity || (atTop && size <= capacity - field.offset)) {
		memmove(bytes + at + inserted, bytes + at + removed, tail);
		if (size > field.capacity) {
			used = field.offset + size;
			live += size - field.capacity;
			field.capacity = size;
		}
		field.size = size;
		return bytes + at;
	}
	uint64 room = std::min<uint64>(2 * uint64(size), UINT32_MAX);
	uint16 chunk;
	uint32 offset;
	if (!_Allocate(static_cast<uint32>(room), &chunk, &offset))
		return nullptr;
	// The old bytes are still in place: releasing frees no chunk but the
	// field's own, and the new one was just made.
	Field moved = {};
	moved.chunk = chunk;
	moved.offset = offset;
	char* to = _Bytes(moved);
	bytes = _Bytes(field);
	memcpy(to, bytes, at);
	memcpy(to + at + inserted, bytes + at + removed, tail);
	uint16 oldChunk = field.chunk;
	uint32 oldOffset = field.offset;
	uint32 oldCapacity = field.capacity;
	field.chunk = chunk;
	field.offset = offset;
	field.size = size;
	field.capacity = static_cast<uint32>(room);
	if (field.fixedSize)
		_Release(oldChunk, oldOffset, oldCapacity);
	return to + at;
}

void YMessage::_AppendItem(Field& field, const void* data, uint32 size)
{
	uint32 at = field.size;
	uint32 added = field.fixedSize ? size : 4 + size;
	// The bytes may be those of an item of this field, which can move.
	std::unique_ptr<char[]> copy;
	const char* own = _Bytes(field);
	const char* from = static_cast<const char*>(data);
	if (from >= own && from < own + field.size) {
		copy.reset(new char[size]);
		memcpy(copy.get(), from, size);
		from = copy.get();
	}
	char* room = _Splice(field, at, 0, added);
	if (room == nullptr)
		return;
	if (!field.fixedSize) {
		write_u32(room, size);
		room += 4;
		if (field.count == 1)
			field.items.push_back(field.ItemsStart());
		if (field.count >= 1)
			field.items.push_back(at);
	}
	if (size > 0)
		memcpy(room, from, size);
	field.count++;
	write_u32(_Bytes(field) + 8, field.count);
}

void YMessage::_EraseItem(Field& field, uint32 index)
{
	uint32 at = field.ItemOffset(index);
	uint32 removed = field.fixedSize ? field.itemSize : 4 + read_u32(_Bytes(field) + at);
	_Splice(field, at, removed, 0);
	if (!field.fixedSize && !field.items.empty()) {
		field.items.erase(field.items.begin() + index);
		for (size_t i = index; i < field.items.size(); i++)
			field.items[i] -= removed;
		if (field.items.size() == 1)
			field.items.clear();
	}
	field.count--;
	write_u32(_Bytes(field) + 8, field.count);
}

void YMessage::_ReplaceItem(Field& field, uint32 index, const void* data, uint32 size)
{
	uint32 at = field.ItemOffset(index);
	if (field.fixedSize) {
		memmove(_Bytes(field) + at, data, size);
		return;
	}
	uint32 old = read_u32(_Bytes(field) + at);
	if (old == size) {
		memmove(_Bytes(field) + at + 4, data, size);
		return;
	}
	std::unique_ptr<char[]> copy;
	const char* own = _Bytes(field);
	const char* from = static_cast<const char*>(data);
	if (from >= own && from < own + field.size) {
		copy.reset(new char[size]);
		memcpy(copy.get(), from, size);
		from = copy.get();
	}
	char* room = _Splice(field, at + 4, old, size);
	if (room == nullptr)
		return;
	write_u32(room - 4, size);
	memcpy(room, from, size);
	for (size_t i = index + 1; i < field.items.size(); i++)
		field.items[i] = field.items[i] - old + size;
}

void YMessage::_RemoveField(size_t index)
{
	Field& field = fFields[index];
	fItemCount -= field.count;
	_Release(field.chunk, field.offset, field.capacity);
	fFields.erase(fFields.begin() + static_cast<ptrdiff_t>(index));
}

void YMessage::_ClearFields()
{
	fFields.clear();
	fChunks.clear();
	fInlineUsed = 0;
	fInlineLive = 0;
	fTopChunk = 0;
	fItemCount = 0;
}

void YMessage::_CopyFieldsFrom(const YMessage& other)
{
	_ClearFields();
	uint64 total = 0;
	for (const Field& field : other.fFields)
		total += field.size;
	fFields = other.fFields;
	fItemCount = other.fItemCount;
	if (total == 0)
		return;
	char* to = fInline;
	uint16 chunk = 0;
	if (total > kInlineBytes) {
		fChunks.emplace_back();
		fChunks[0].data.reset(new char[total]);
		fChunks[0].capacity = fChunks[0].used = fChunks[0].live = static_cast<uint32>(total);
		to = fChunks[0].data.get();
		chunk = fTopChunk = 1;
	} else {
		fInlineUsed = fInlineLive = static_cast<uint32>(total);
	}
	uint32 offset = 0;
	for (size_t i = 0; i < fFields.size(); i++) {
		const Field& from = other.fFields[i];
		memcpy(to + offset, other._Bytes(from), from.size);
		fFields[i].chunk = chunk;
		fFields[i].offset = offset;
		fFields[i].capacity = from.size;
		offset += from.size;
	}
}

void YMessage::_MoveFieldsFrom(YMessage& other)
{
	fFields = std::move(other.fFields);
	fChunks = std::move(other.fChunks);
	memcpy(fInline, other.fInline, other.fInlineUsed);
	fInlineUsed = other.fInlineUsed;
	fInlineLive = other.fInlineLive;
	fTopChunk = other.fTopChunk;
	fItemCount = other.fItemCount;
	other._ClearFields();
}
