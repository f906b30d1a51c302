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

struct YMessage::Field
{
	std::string name;
	type_code type;
	bool fixedSize;
	// Fixed size: every item `itemSize` bytes, back to back in `fixed`, as
	// they are flattened, so that an array is written and read in one copy.
	size_t itemSize = 0;
	std::vector<char> fixed;
	// Variable size: each item's bytes in a buffer of its own, which stays put
	// when the list grows, so pointers handed out by Find calls survive
	// additions to the field.
	std::vector<std::vector<char>> items;

	size_t Count() const { return fixedSize ? fixed.size() / itemSize : items.size(); }
	const char* ItemData(size_t index) const
	{
		return fixedSize ? fixed.data() + index * itemSize : items[index].data();
	}
	size_t ItemSize(size_t index) const { return fixedSize ? itemSize : items[index].size(); }
	// The bytes may be an item of this field.
	void Append(const void* data, size_t size)
	{
		const char* bytes = static_cast<const char*>(data);
		if (!fixedSize) {
			items.emplace_back(bytes, bytes + size);
			return;
		}
		size_t end = fixed.size();
		uintptr_t at = reinterpret_cast<uintptr_t>(bytes);
		uintptr_t begin = reinterpret_cast<uintptr_t>(fixed.data());
		bool inside = end > 0 && at >= begin && at < begin + end;
		fixed.resize(end + size);
		memcpy(fixed.data() + end, inside ? fixed.data() + (at - begin) : bytes, size);
	}
	// `size` is the item size for a fixed-size field; the bytes may be an
	// item of this field.
	void Replace(size_t index, const void* data, size_t size)
	{
		const char* bytes = static_cast<const char*>(data);
		if (fixedSize)
			memmove(fixed.data() + index * itemSize, bytes, size);
		else
			items[index] = std::vector<char>(bytes, bytes + size);
	}
	void Erase(size_t index)
	{
		if (fixedSize) {
			auto at = fixed.begin() + static_cast<ptrdiff_t>(index * itemSize);
			fixed.erase(at, at + static_cast<ptrdiff_t>(itemSize));
		} else {
			items.erase(items.begin() + static_cast<ptrdiff_t>(index));
		}
	}
};

namespace YAppPrivate {

// A field's name: 1 to 255 bytes.
inline bool is_valid_field_name(const char* name)
{
	return name != nullptr && name[0] != '\0' && strnlen(name, 256) <= 255;
}

struct MessageRouting
{
	int32 target = -1; // handler token in the target looper; -1 its preferred handler
	YMessenger replyTo;
	bool sourceWaiting = false;
	bool isReply = false;
	bool delivered = false;
	bool remote = false;
	bool replied = false;
	bool dropped = false;
	std::unique_ptr<YMessage> previous; // the message this one answers
};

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
		return message.fRouting.get();
	}
	// Gives `to` everything of `from`, delivery state included; `from` ends empty.
	static void MoveInto(YMessage& to, YMessage& from);
	// Replaces the delivery state.
	static void SetRouting(YMessage& message, std::unique_ptr<MessageRouting> routing)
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
