// YMessage's flattened form (documented in Message.h): writing it, and reading
// it back from bytes that may come from another process or a damaged file.
// Every count, size and length is checked before it is used; nothing of a
// damaged buffer reaches the message.
#include "app/Message.h"

#include "app/MessagePrivate.h"
#include "app/MessengerPrivate.h"
#include "app/Wire.h"
#include "support/DataIO.h"
#include "support/Errors.h"

#include <cstring>
#include <unordered_set>

using YAppPrivate::MessageAccess;
using YAppPrivate::MessageRouting;
using YAppPrivate::MessengerAccess;
using YAppPrivate::WireReader;
using YAppPrivate::WireWriter;

namespace {

constexpr uint32 kMagic = 0x314D5A4F; // "OZM1"
constexpr size_t kHeaderSize = 24;
constexpr uint32 kHasRouting = 0x1;
constexpr uint8 kFieldFixedSize = 0x1;
constexpr size_t kFieldHeaderSize = 12;
constexpr size_t kMaxPathLength = 4096;
constexpr uint32 kKnownRoutingFlags = YAppPrivate::kRoutingSourceWaiting |
                                      YAppPrivate::kRoutingIsReply | YAppPrivate::kRoutingDropped;

void write_ref(WireWriter& out, const std::vector<char>& item)
{
	entry_ref ref;
	memcpy(&ref.device, item.data(), 4);
	memcpy(&ref.directory, item.data() + 4, 8);
	const char* name = item.data() + 12;
	size_t nameLength = strlen(name);
	out.I32(ref.device);
	out.I64(ref.directory);
	out.U16(static_cast<uint16>(nameLength));
	out.Bytes(name, nameLength);
	std::string folder = entry_ref_folder_path(ref);
	if (folder.size() > kMaxPathLength)
		folder.clear();
	out.U16(static_cast<uint16>(folder.size()));
	out.Bytes(folder.data(), folder.size());
}

// A flattened ref item back to its memory form; the folder's path is learnt.
bool read_ref(const uint8* data, size_t size, std::vector<char>* item)
{
	WireReader in(data, size);
	entry_ref ref;
	ref.device = in.I32();
	ref.directory = in.I64();
	uint16 nameLength = in.U16();
	const uint8* name = in.Bytes(nameLength);
	uint16 pathLength = in.U16();
	const uint8* path = in.Bytes(pathLength);
	if (in.Failed() || in.Remaining() != 0 || nameLength >= Y_FILE_NAME_LENGTH ||
	    pathLength > kMaxPathLength || memchr(name, '\0', nameLength) != nullptr ||
	    memchr(path, '\0', pathLength) != nullptr)
		return false;
	item->assign(12 + nameLength + 1, '\0');
	memcpy(item->data(), &ref.device, 4);
	memcpy(item->data() + 4, &ref.directory, 8);
	if (nameLength > 0)
		memcpy(item->data() + 12, name, nameLength);
	if (pathLength > 0 && nameLength > 0) {
		std::string folder(reinterpret_cast<const char*>(path), pathLength);
		ref.set_name(std::string(reinterpret_cast<const char*>(name), nameLength).c_str());
		entry_ref_learn_folder(ref, folder.c_str());
	}
	return true;
}

} // namespace

status_t MessageAccess::Flatten(const YMessage& message, std::string* out, bool withRouting)
{
	std::string bytes;
	WireWriter writer(bytes);
	const MessageRouting* routing = message.fRouting.get();
	bool routed = withRouting && routing != nullptr;
	writer.U32(kMagic);
	writer.U32(0); // the total, patched below
	writer.U32(message.what);
	writer.U32(routed ? kHasRouting : 0);
	writer.I32(message.fCurrentSpecifier);
	writer.U32(static_cast<uint32>(message.fFields.size()));

	if (routed) {
		uint8 messenger[Y_MESSENGER_FLATTENED_SIZE];
		MessengerAccess::Flatten(routing->replyTo, messenger);
		writer.Bytes(messenger, sizeof(messenger));
		uint32 flags =
		    (routing->sourceWaiting && !routing->replied ? YAppPrivate::kRoutingSourceWaiting : 0) |
		    (routing->isReply ? YAppPrivate::kRoutingIsReply : 0) |
		    (routing->dropped ? YAppPrivate::kRoutingDropped : 0);
		writer.U32(flags);
		std::string previous;
		if (routing->previous != nullptr) {
			status_t status = Flatten(*routing->previous, &previous, false);
			if (status != Y_OK)
				return status;
		}
		writer.U32(static_cast<uint32>(previous.size()));
		writer.Bytes(previous.data(), previous.size());
	}

	for (const YMessage::Field& field : message.fFields) {
		bool fixed = field.fixedSize && field.type != Y_REF_TYPE;
		writer.U32(field.type);
		writer.U8(fixed ? kFieldFixedSize : 0);
		writer.U8(static_cast<uint8>(field.name.size()));
		writer.U16(0);
		writer.U32(static_cast<uint32>(field.items.size()));
		writer.Bytes(field.name.data(), field.name.size());
		if (fixed) {
			writer.U32(static_cast<uint32>(field.items[0].size()));
			for (const std::vector<char>& item : field.items)
				writer.Bytes(item.data(), item.size());
		} else if (field.type == Y_REF_TYPE) {
			for (const std::vector<char>& item : field.items) {
				size_t sizeAt = writer.Size();
				writer.U32(0);
				write_ref(writer, item);
				writer.PatchU32(sizeAt, static_cast<uint32>(writer.Size() - sizeAt - 4));
			}
		} else {
			for (const std::vector<char>& item : field.items) {
				writer.U32(static_cast<uint32>(item.size()));
				writer.Bytes(item.data(), item.size());
			}
		}
		if (bytes.size() > Y_MESSAGE_MAX_FLATTENED_SIZE)
			return Y_BAD_VALUE;
	}
	writer.PatchU32(4, static_cast<uint32>(bytes.size()));
	*out = std::move(bytes);
	return Y_OK;
}

ssize_t MessageAccess::StatedSize(const void* data, size_t available)
{
	if (data == nullptr || available < 8)
		return -1;
	WireReader in(data, 8);
	if (in.U32() != kMagic)
		return -1;
	return static_cast<ssize_t>(in.U32());
}

status_t MessageAccess::Unflatten(YMessage& message, const void* data, size_t size,
                                  bool withRouting, int32 depth)
{
	if (data == nullptr)
		return Y_BAD_VALUE;
	if (depth > Y_MESSAGE_MAX_DEPTH)
		return Y_BAD_DATA;
	WireReader header(data, size);
	uint32 magic = header.U32();
	if (header.Failed() || magic != kMagic)
		return Y_NOT_A_MESSAGE;
	uint32 total = header.U32();
	if (header.Failed() || total < kHeaderSize || total > size ||
	    total > Y_MESSAGE_MAX_FLATTENED_SIZE)
		return Y_BAD_DATA;

	WireReader in(data, total);
	in.U32();
	in.U32();
	YMessage result(in.U32());
	uint32 flags = in.U32();
	int32 currentSpecifier = in.I32();
	uint32 fieldCount = in.U32();
	if ((flags & ~kHasRouting) != 0 || ((flags & kHasRouting) != 0 && !withRouting) ||
	    currentSpecifier < -1 || fieldCount > in.Remaining() / kFieldHeaderSize)
		return Y_BAD_DATA;

	// The routing block is kept aside until the whole message has been read: a
	// message that fails must not pass for one whose sender waits (its
	// destruction would answer that sender).
	std::unique_ptr<MessageRouting> routing;
	if ((flags & kHasRouting) != 0) {
		routing = std::make_unique<MessageRouting>();
		const uint8* messenger = in.Bytes(Y_MESSENGER_FLATTENED_SIZE);
		uint32 routingFlags = in.U32();
		uint32 previousSize = in.U32();
		const uint8* previous = in.Bytes(previousSize);
		if (in.Failed() || !MessengerAccess::Unflatten(&routing->replyTo, messenger) ||
		    (routingFlags & ~kKnownRoutingFlags) != 0)
			return Y_BAD_DATA;
		routing->sourceWaiting = (routingFlags & YAppPrivate::kRoutingSourceWaiting) != 0;
		routing->isReply = (routingFlags & YAppPrivate::kRoutingIsReply) != 0;
		routing->dropped = (routingFlags & YAppPrivate::kRoutingDropped) != 0;
		if (previousSize > 0) {
			routing->previous = std::make_unique<YMessage>();
			if (Unflatten(*routing->previous, previous, previousSize, false, depth + 1) != Y_OK)
				return Y_BAD_DATA;
		}
	}

	std::unordered_set<std::string> names;
	size_t itemsSeen = 0;
	result.fFields.reserve(fieldCount);
	for (uint32 f = 0; f < fieldCount; f++) {
		YMessage::Field field;
		field.type = in.U32();
		uint8 fieldFlags = in.U8();
		uint8 nameLength = in.U8();
		uint16 reserved = in.U16();
		uint32 count = in.U32();
		const uint8* name = in.Bytes(nameLength);
		if (in.Failed() || (fieldFlags & ~kFieldFixedSize) != 0 || nameLength == 0 ||
		    reserved != 0 || count == 0 || count > Y_MESSAGE_MAX_ITEMS - itemsSeen ||
		    memchr(name, '\0', nameLength) != nullptr)
			return Y_BAD_DATA;
		field.name.assign(reinterpret_cast<const char*>(name), nameLength);
		if (!names.insert(field.name).second)
			return Y_BAD_DATA;
		field.fixedSize = (fieldFlags & kFieldFixedSize) != 0;
		itemsSeen += count;

		if (field.fixedSize) {
			uint32 itemSize = in.U32();
			if (in.Failed() || itemSize == 0 || field.type == Y_REF_TYPE ||
			    count > in.Remaining() / itemSize)
				return Y_BAD_DATA;
			field.items.reserve(count);
			for (uint32 i = 0; i < count; i++) {
				const uint8* item = in.Bytes(itemSize);
				if (MessageAccess::ValidateItem(field.type, item, itemSize, depth) != Y_OK)
					return Y_BAD_DATA;
				field.items.emplace_back(item, item + itemSize);
			}
		} else {
			// Each item has at least its 4-byte size.
			if (count > in.Remaining() / 4)
				return Y_BAD_DATA;
			field.items.reserve(count);
			for (uint32 i = 0; i < count; i++) {
				uint32 itemSize = in.U32();
				const uint8* item = in.Bytes(itemSize);
				if (in.Failed())
					return Y_BAD_DATA;
				std::vector<char> stored;
				if (field.type == Y_REF_TYPE) {
					if (!read_ref(item, itemSize, &stored))
						return Y_BAD_DATA;
				} else {
					stored.assign(item, item + itemSize);
				}
				if (MessageAccess::ValidateItem(field.type, stored.data(), stored.size(), depth) !=
				    Y_OK)
					return Y_BAD_DATA;
				field.items.push_back(std::move(stored));
			}
		}
		result.fFields.push_back(std::move(field));
	}
	if (in.Failed())
		return Y_BAD_DATA;

	result.fItemCount = itemsSeen;
	result.fCurrentSpecifier = currentSpecifier;
	if (currentSpecifier >= 0) {
		type_code type;
		int32 count;
		if (result.GetInfo("oz:specifiers", &type, &count) != Y_OK || type != Y_MESSAGE_TYPE ||
		    currentSpecifier >= count)
			return Y_BAD_DATA;
	}
	result.fRouting = std::move(routing);
	MoveInto(message, result);
	return Y_OK;
}

ssize_t YMessage::FlattenedSize() const
{
	std::string bytes;
	status_t status = MessageAccess::Flatten(*this, &bytes, false);
	return status == Y_OK ? static_cast<ssize_t>(bytes.size()) : status;
}

status_t YMessage::Flatten(char* buffer, ssize_t size) const
{
	if (buffer == nullptr || size < 0)
		return Y_BAD_VALUE;
	std::string bytes;
	status_t status = MessageAccess::Flatten(*this, &bytes, false);
	if (status != Y_OK)
		return status;
	if (static_cast<size_t>(size) < bytes.size())
		return Y_BAD_VALUE;
	memcpy(buffer, bytes.data(), bytes.size());
	return Y_OK;
}

status_t YMessage::Flatten(YDataIO* stream, ssize_t* size) const
{
	if (stream == nullptr)
		return Y_BAD_VALUE;
	std::string bytes;
	status_t status = MessageAccess::Flatten(*this, &bytes, false);
	if (status != Y_OK)
		return status;
	ssize_t written = stream->Write(bytes.data(), bytes.size());
	if (written < 0)
		return static_cast<status_t>(written);
	if (static_cast<size_t>(written) != bytes.size())
		return Y_IO_ERROR;
	if (size != nullptr)
		*size = written;
	return Y_OK;
}

status_t YMessage::Unflatten(const char* buffer, ssize_t size)
{
	if (buffer == nullptr || size < 0)
		return Y_BAD_VALUE;
	return MessageAccess::Unflatten(*this, buffer, static_cast<size_t>(size), false);
}

status_t YMessage::Unflatten(const char* buffer)
{
	ssize_t stated = MessageAccess::StatedSize(buffer, 8);
	if (stated < 0)
		return buffer == nullptr ? Y_BAD_VALUE : Y_NOT_A_MESSAGE;
	return MessageAccess::Unflatten(*this, buffer, static_cast<size_t>(stated), false);
}

status_t YMessage::Unflatten(YDataIO* stream)
{
	if (stream == nullptr)
		return Y_BAD_VALUE;
	char header[kHeaderSize];
	ssize_t got = stream->Read(header, sizeof(header));
	if (got < 0)
		return static_cast<status_t>(got);
	if (static_cast<size_t>(got) != sizeof(header))
		return Y_BAD_DATA;
	ssize_t stated = MessageAccess::StatedSize(header, sizeof(header));
	if (stated < 0)
		return Y_NOT_A_MESSAGE;
	if (static_cast<size_t>(stated) < kHeaderSize ||
	    static_cast<size_t>(stated) > Y_MESSAGE_MAX_FLATTENED_SIZE)
		return Y_BAD_DATA;
	std::string bytes(header, sizeof(header));
	bytes.resize(static_cast<size_t>(stated));
	size_t rest = bytes.size() - kHeaderSize;
	if (rest > 0) {
		got = stream->Read(bytes.data() + kHeaderSize, rest);
		if (got < 0)
			return static_cast<status_t>(got);
		if (static_cast<size_t>(got) != rest)
			return Y_BAD_DATA;
	}
	return MessageAccess::Unflatten(*this, bytes.data(), bytes.size(), false);
}
