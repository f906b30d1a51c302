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
	// Each item's bytes; a vector's buffer stays put when the list grows, so
	// pointers handed out by Find calls survive additions to other items.
	std::vector<std::vector<char>> items;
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

	// The flattened form, with the routing block when asked.
	static status_t Flatten(const YMessage& message, std::string* out, bool withRouting);
	// Reads a flattened message; the routing block is accepted only with
	// `withRouting`. `depth` counts the nesting of messages in messages.
	static status_t Unflatten(YMessage& message, const void* data, size_t size, bool withRouting,
	                          int32 depth = 0);
	// The total size a flattened message states in its header, or -1 for a
	// header that is no message's.
	static ssize_t StatedSize(const void* data, size_t available);
	// Whether the bytes are a valid item of the type, as stored in memory.
	static status_t ValidateItem(type_code type, const void* data, size_t size, int32 depth);
};

} // namespace YAppPrivate
