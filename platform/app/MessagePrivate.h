// What the app kit's delivery code needs of YMessage beyond its public face:
// the fields themselves, the delivery state (who waits, where replies go,
// whether it was delivered or dropped), and flattening with that state for the
// transport between processes.
#pragma once

#include "app/Message.h"
#include "app/Messenger.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

// A field's bytes are laid out as they are flattened (Message.h): a 12-byte
// header (type, flags, name length, 0, number of items), the name, then the
// items. So a message is flattened by copying each field's bytes, and the
// fields of a flattened message are read by copying them all at once. Only
// refs are kept otherwise: their items in the memory form of Message.h, since
// their flattened form carries the folder's path, looked up when flattening.
struct YMessage::Field
{
	std::string name;
	type_code type = 0;
	uint32 offset = 0;   // of the bytes in their chunk
	uint32 size = 0;     // header, name and items
	uint32 capacity = 0; // bytes at `offset` that are the field's, room to grow included
	uint32 count = 0;    // items
	uint32 itemSize = 0; // fixed size: every item's size
	uint16 chunk = 0;
	bool fixedSize = false;
	// Variable size with more than one item: where each item (its uint32
	// size, then its bytes) begins, from the start of the field's bytes.
	std::vector<uint32> items;

	static constexpr uint32 kHeaderSize = 12;
	// Where the items begin: a fixed-size field's item size, or the first
	// variable-size item.
	uint32 ItemsStart() const { return kHeaderSize + static_cast<uint32>(name.size()); }
	uint32 ItemOffset(size_t index) const
	{
		if (fixedSize)
			return ItemsStart() + 4 + static_cast<uint32>(index) * itemSize;
		return items.empty() ? ItemsStart() : items[index];
	}
};

// A block of field bytes. Bytes are taken from the top one after the other;
// a chunk whose fields are all gone is freed (or, at the top, used again).
struct YMessage::Chunk
{
	std::unique_ptr<char[]> data;
	uint32 capacity = 0;
	uint32 used = 0;
	uint32 live = 0; // bytes of fields still in it
};

namespace YAppPrivate {

// A field's name: 1 to 255 bytes.
inline bool is_valid_field_name(const char* name)
{
	return name != nullptr && name[0] != '\0' && strnlen(name, 256) <= 255;
}

// Delivery flags of the routing block.
enum {
	kRoutingSourceWaiting = 0x1,
	kRoutingIsReply = 0x2,
	kRoutingDropped = 0x4,
};

// What flattening a message looks up before writing it: its size, and the
// parts that are not stored as they travel.
struct FlattenPlan
{
	size_t size = 0;
	const MessageRouting* routing = nullptr; // the routing block written, if any
	std::string previous;                    // the flattened message a reply answers
	std::vector<std::string> folders;        // each ref item's folder path, in order
};

class MessageAccess
{
public:
	static MessageRouting& Routing(YMessage& message);
	static const MessageRouting* RoutingOf(const YMessage& message)
	{
		return message.fRouting ? &*message.fRouting : nullptr;
	}
	// Gives `to` everything of `from`, delivery state included; `from` ends empty.
	static void MoveInto(YMessage& to, YMessage& from);
	// Replaces the delivery state.
	static void SetRouting(YMessage& message, MessageRouting&& routing)
	{
		message.fRouting = std::move(routing);
	}

	// Flattening in two steps, so that the bytes are written once into a
	// buffer of the right size: the plan (Y_BAD_VALUE past the size cap),
	// then exactly plan.size bytes into `buffer`. The message must not change
	// in between.
	static status_t PlanFlatten(const YMessage& message, bool withRouting, FlattenPlan* plan);
	// The same with the routing block of `routing` (none for null) in place
	// of the message's own, for a copy that is sent without being made.
	static status_t PlanFlatten(const YMessage& message, const MessageRouting* routing,
	                            FlattenPlan* plan);
	static void WriteFlattened(const YMessage& message, const FlattenPlan& plan, char* buffer);
	// Both steps into a container, with the routing block when asked.
	static status_t Flatten(const YMessage& message, std::string* out, bool withRouting);
	static status_t Flatten(const YMessage& message, std::vector<char>* out);
	// Reads a flattened message; the routing block is accepted only with
	// `withRouting`. `depth` counts the nesting of messages in messages.
	static status_t Unflatten(YMessage& message, const void* data, size_t size, bool withRouting,
	                          int32 depth = 0);
	// The total size a flattened message states in its header, or -1 for a
	// header that is no message's.
	static ssize_t StatedSize(const void* data, size_t available);
	// Whether the bytes are a valid item of the type, as stored in memory.
	static status_t ValidateItem(type_code type, const void* data, size_t size, int32 depth);
	// Whether ValidateItem looks only at the size for the type, so that one
	// check answers for every item of a fixed-size field.
	static bool ValidatesBySize(type_code type);
};

} // namespace YAppPrivate
