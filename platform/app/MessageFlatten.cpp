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
#include <string_view>

using YAppPrivate::FlattenPlan;
using YAppPrivate::MessageAccess;
using YAppPrivate::MessageRouting;
using YAppPrivate::MessengerAccess;
using YAppPrivate::WireReader;
using YAppPrivate::WireSpanWriter;

namespace {

constexpr uint32 kMagic = 0x314D5A4F; // "OZM1"
constexpr size_t kHeaderSize = 24;
constexpr uint32 kHasRouting = 0x1;
constexpr uint8 kFieldFixedSize = 0x1;
constexpr size_t kFieldHeaderSize = 12;
constexpr size_t kRoutingSize = Y_MESSENGER_FLATTENED_SIZE + 4 + 4;
constexpr size_t kRefHeaderSize = 12;
constexpr size_t kMaxPathLength = 4096;
constexpr uint32 kKnownRoutingFlags = YAppPrivate::kRoutingSourceWaiting |
                                      YAppPrivate::kRoutingIsReply | YAppPrivate::kRoutingDropped;
// Up to this many fields, a repeated name is looked for among those read.
constexpr uint32 kNamesSearchedInOrder = 16;

// A ref item in memory: int32 device, int64 folder, the name and its null.
size_t ref_name_length(const std::vector<char>& item)
{
	return item.size() - kRefHeaderSize - 1;
}

// The folder path a ref item travels with: empty when unknown or too long.
std::string ref_folder(const std::vector<char>& item)
{
	entry_ref ref;
	memcpy(&ref.device, item.data(), 4);
	memcpy(&ref.directory, item.data() + 4, 8);
	std::string folder = entry_ref_folder_path(ref);
	if (folder.size() > kMaxPathLength)
		folder.clear();
	return folder;
}

// A flattened ref item: device, folder, name and folder path with lengths.
size_t ref_flattened_size(const std::vector<char>& item, const std::string& folder)
{
	return 4 + 8 + 2 + ref_name_length(item) + 2 + folder.size();
}

void write_ref(WireSpanWriter& out, const std::vector<char>& item, const std::string& folder)
{
	size_t nameLength = ref_name_length(item);
	out.Bytes(item.data(), kRefHeaderSize); // device and folder, as in memory
	out.U16(static_cast<uint16>(nameLength));
	out.Bytes(item.data() + kRefHeaderSize, nameLength);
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
	item->assign(kRefHeaderSize + nameLength + 1, '\0');
	memcpy(item->data(), &ref.device, 4);
	memcpy(item->data() + 4, &ref.directory, 8);
	if (nameLength > 0)
		memcpy(item->data() + kRefHeaderSize, name, nameLength);
	if (pathLength > 0 && nameLength > 0) {
		std::string folder(reinterpret_cast<const char*>(path), pathLength);
		ref.set_name(std::string(reinterpret_cast<const char*>(name), nameLength).c_str());
		entry_ref_learn_folder(ref, folder.c_str());
	}
	return true;
}

// The names of the fields of a message being read, to refuse a second field
// of one name: an open-addressing table of each name's hash and place, sized
// once, small enough to stay in the cache.
class NameTable
{
public:
	explicit NameTable(uint32 count)
	{
		size_t slots = 16;
		while (slots < 2 * static_cast<size_t>(count))
			slots *= 2;
		fSlots.resize(slots);
		fNames.reserve(count);
	}

	// False when the name is there already.
	bool Insert(std::string_view name)
	{
		uint32 hash = 2166136261u; // FNV-1a
		for (char c : name)
			hash = (hash ^ static_cast<uint8>(c)) * 16777619u;
		size_t mask = fSlots.size() - 1;
		for (size_t at = hash & mask;; at = (at + 1) & mask) {
			Slot& slot = fSlots[at];
			if (slot.place == 0) {
				fNames.push_back(name);
				slot.hash = hash;
				slot.place = static_cast<uint32>(fNames.size());
				return true;
			}
			if (slot.hash == hash && fNames[slot.place - 1] == name)
				return false;
		}
	}

private:
	struct Slot
	{
		uint32 hash = 0;
		uint32 place = 0; // 1 + the index in fNames; 0 for a free slot
	};
	std::vector<Slot> fSlots;
	std::vector<std::string_view> fNames;
};

} // namespace

status_t MessageAccess::PlanFlatten(const YMessage& message, bool withRouting, FlattenPlan* plan)
{
	return PlanFlatten(message, withRouting ? message.fRouting.get() : nullptr, plan);
}

status_t MessageAccess::PlanFlatten(const YMessage& message, const MessageRouting* routing,
                                    FlattenPlan* plan)
{
	plan->routing = routing;
	plan->previous.clear();
	plan->folders.clear();
	size_t size = kHeaderSize;
	if (routing != nullptr) {
		if (routing->previous != nullptr) {
			status_t status = Flatten(*routing->previous, &plan->previous, false);
			if (status != Y_OK)
				return status;
		}
		size += kRoutingSize + plan->previous.size();
	}
	for (const YMessage::Field& field : message.fFields) {
		size += kFieldHeaderSize + field.name.size();
		if (field.fixedSize) {
			size += 4 + field.fixed.size();
		} else if (field.type == Y_REF_TYPE) {
			for (const std::vector<char>& item : field.items) {
				plan->folders.push_back(ref_folder(item));
				size += 4 + ref_flattened_size(item, plan->folders.back());
			}
		} else {
			for (const std::vector<char>& item : field.items)
				size += 4 + item.size();
		}
		if (size > Y_MESSAGE_MAX_FLATTENED_SIZE)
			return Y_BAD_VALUE;
	}
	plan->size = size;
	return Y_OK;
}

void MessageAccess::WriteFlattened(const YMessage& message, const FlattenPlan& plan, char* buffer)
{
	WireSpanWriter out(buffer);
	out.U32(kMagic);
	out.U32(static_cast<uint32>(plan.size));
	out.U32(message.what);
	out.U32(plan.routing != nullptr ? kHasRouting : 0);
	out.I32(message.fCurrentSpecifier);
	out.U32(static_cast<uint32>(message.fFields.size()));

	if (plan.routing != nullptr) {
		const MessageRouting& routing = *plan.routing;
		uint8 messenger[Y_MESSENGER_FLATTENED_SIZE];
		MessengerAccess::Flatten(routing.replyTo, messenger);
		out.Bytes(messenger, sizeof(messenger));
		uint32 flags =
		    (routing.sourceWaiting && !routing.replied ? YAppPrivate::kRoutingSourceWaiting : 0) |
		    (routing.isReply ? YAppPrivate::kRoutingIsReply : 0) |
		    (routing.dropped ? YAppPrivate::kRoutingDropped : 0);
		out.U32(flags);
		out.U32(static_cast<uint32>(plan.previous.size()));
		out.Bytes(plan.previous.data(), plan.previous.size());
	}

	size_t folder = 0;
	for (const YMessage::Field& field : message.fFields) {
		out.U32(field.type);
		out.U8(field.fixedSize ? kFieldFixedSize : 0);
		out.U8(static_cast<uint8>(field.name.size()));
		out.U16(0);
		out.U32(static_cast<uint32>(field.Count()));
		out.Bytes(field.name.data(), field.name.size());
		if (field.fixedSize) {
			out.U32(static_cast<uint32>(field.itemSize));
			out.Bytes(field.fixed.data(), field.fixed.size());
		} else if (field.type == Y_REF_TYPE) {
			for (const std::vector<char>& item : field.items) {
				const std::string& path = plan.folders[folder++];
				out.U32(static_cast<uint32>(ref_flattened_size(item, path)));
				write_ref(out, item, path);
			}
		} else {
			for (const std::vector<char>& item : field.items) {
				out.U32(static_cast<uint32>(item.size()));
				out.Bytes(item.data(), item.size());
			}
		}
	}
}

namespace {

// Both steps into a container of chars.
template <class Bytes> status_t flatten_into(const YMessage& message, bool withRouting, Bytes* out)
{
	FlattenPlan plan;
	status_t status = MessageAccess::PlanFlatten(message, withRouting, &plan);
	if (status != Y_OK)
		return status;
	out->resize(plan.size);
	MessageAccess::WriteFlattened(message, plan, out->data());
	return Y_OK;
}

} // namespace

status_t MessageAccess::Flatten(const YMessage& message, std::string* out, bool withRouting)
{
	return flatten_into(message, withRouting, out);
}

status_t MessageAccess::Flatten(const YMessage& message, std::vector<char>* out)
{
	return flatten_into(message, false, out);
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
	    currentSpecifier < -1 || fieldCount > in.Remaining() / kFieldHeaderSize ||
	    fieldCount > Y_MESSAGE_MAX_ITEMS)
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

	std::unique_ptr<NameTable> names;
	if (fieldCount > kNamesSearchedInOrder)
		names = std::make_unique<NameTable>(fieldCount);
	size_t itemsSeen = 0;
	result.fFields.resize(fieldCount);
	for (uint32 f = 0; f < fieldCount; f++) {
		YMessage::Field& field = result.fFields[f];
		field.type = in.U32();
		uint8 fieldFlags = in.U8();
		uint8 nameLength = in.U8();
		uint16 reserved = in.U16();
		uint32 count = in.U32();
		const char* name = reinterpret_cast<const char*>(in.Bytes(nameLength));
		if (in.Failed() || (fieldFlags & ~kFieldFixedSize) != 0 || nameLength == 0 ||
		    reserved != 0 || count == 0 || count > Y_MESSAGE_MAX_ITEMS - itemsSeen ||
		    memchr(name, '\0', nameLength) != nullptr)
			return Y_BAD_DATA;
		std::string_view fieldName(name, nameLength);
		if (names != nullptr) {
			if (!names->Insert(fieldName))
				return Y_BAD_DATA;
		} else {
			for (uint32 earlier = 0; earlier < f; earlier++) {
				if (result.fFields[earlier].name == fieldName)
					return Y_BAD_DATA;
			}
		}
		field.name.assign(fieldName);
		field.fixedSize = (fieldFlags & kFieldFixedSize) != 0;
		itemsSeen += count;

		if (field.fixedSize) {
			uint32 itemSize = in.U32();
			if (in.Failed() || itemSize == 0 || field.type == Y_REF_TYPE ||
			    count > in.Remaining() / itemSize)
				return Y_BAD_DATA;
			size_t bytes = static_cast<size_t>(count) * itemSize;
			const char* items = reinterpret_cast<const char*>(in.Bytes(bytes));
			// Items whose type only asks for a size are checked once for all.
			uint32 checked = MessageAccess::ValidatesBySize(field.type) ? 1 : count;
			for (uint32 i = 0; i < checked; i++) {
				if (MessageAccess::ValidateItem(field.type, items + size_t(i) * itemSize, itemSize,
				                                depth) != Y_OK)
					return Y_BAD_DATA;
			}
			field.itemSize = itemSize;
			field.fixed.assign(items, items + bytes);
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
				if (field.type == Y_REF_TYPE) {
					std::vector<char> stored;
					if (!read_ref(item, itemSize, &stored) ||
					    MessageAccess::ValidateItem(field.type, stored.data(), stored.size(),
					                                depth) != Y_OK)
						return Y_BAD_DATA;
					field.items.push_back(std::move(stored));
				} else {
					if (MessageAccess::ValidateItem(field.type, item, itemSize, depth) != Y_OK)
						return Y_BAD_DATA;
					const char* bytes = reinterpret_cast<const char*>(item);
					field.items.emplace_back(bytes, bytes + itemSize);
				}
			}
		}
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
	FlattenPlan plan;
	status_t status = MessageAccess::PlanFlatten(*this, false, &plan);
	return status == Y_OK ? static_cast<ssize_t>(plan.size) : status;
}

status_t YMessage::Flatten(char* buffer, ssize_t size) const
{
	if (buffer == nullptr || size < 0)
		return Y_BAD_VALUE;
	FlattenPlan plan;
	status_t status = MessageAccess::PlanFlatten(*this, false, &plan);
	if (status != Y_OK)
		return status;
	if (static_cast<size_t>(size) < plan.size)
		return Y_BAD_VALUE;
	MessageAccess::WriteFlattened(*this, plan, buffer);
	return Y_OK;
}

status_t YMessage::Flatten(YDataIO* stream, ssize_t* size) const
{
	if (stream == nullptr)
		return Y_BAD_VALUE;
	FlattenPlan plan;
	status_t status = MessageAccess::PlanFlatten(*this, false, &plan);
	if (status != Y_OK)
		return status;
	std::unique_ptr<char[]> bytes(new char[plan.size]);
	MessageAccess::WriteFlattened(*this, plan, bytes.get());
	ssize_t written = stream->Write(bytes.get(), plan.size);
	if (written < 0)
		return static_cast<status_t>(written);
	if (static_cast<size_t>(written) != plan.size)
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
