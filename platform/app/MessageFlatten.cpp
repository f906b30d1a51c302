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
#include <optional>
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
size_t ref_name_length(size_t itemSize)
{
	return itemSize - kRefHeaderSize - 1;
}

// The folder path a ref item travels with: empty when unknown or too long.
std::string ref_folder(const char* item)
{
	entry_ref ref;
	memcpy(&ref.device, item, 4);
	memcpy(&ref.directory, item + 4, 8);
	std::string folder = entry_ref_folder_path(ref);
	if (folder.size() > kMaxPathLength)
		folder.clear();
	return folder;
}

// A flattened ref item: device, folder, name and folder path with lengths.
size_t ref_flattened_size(size_t itemSize, const std::string& folder)
{
	return 4 + 8 + 2 + ref_name_length(itemSize) + 2 + folder.size();
}

void write_ref(WireSpanWriter& out, const char* item, size_t itemSize, const std::string& folder)
{
	size_t nameLength = ref_name_length(itemSize);
	out.Bytes(item, kRefHeaderSize); // device and folder, as in memory
	out.U16(static_cast<uint16>(nameLength));
	out.Bytes(item + kRefHeaderSize, nameLength);
	out.U16(static_cast<uint16>(folder.size()));
	out.Bytes(folder.data(), folder.size());
}

// A flattened ref item's parts; false for one that is damaged.
struct FlatRef
{
	const uint8* head; // device and folder, as in memory
	const uint8* name;
	uint16 nameLength;
	const uint8* path;
	uint16 pathLength;
};

bool parse_ref(const uint8* data, size_t size, FlatRef* ref)
{
	WireReader in(data, size);
	ref->head = in.Bytes(kRefHeaderSize);
	ref->nameLength = in.U16();
	ref->name = in.Bytes(ref->nameLength);
	ref->pathLength = in.U16();
	ref->path = in.Bytes(ref->pathLength);
	return !in.Failed() && in.Remaining() == 0 && ref->nameLength < Y_FILE_NAME_LENGTH &&
	       ref->pathLength <= kMaxPathLength &&
	       memchr(ref->name, '\0', ref->nameLength) == nullptr &&
	       memchr(ref->path, '\0', ref->pathLength) == nullptr;
}

// Writes the memory form of a ref read with parse_ref, and learns its folder's
// path. Returns the bytes written.
size_t store_ref(const FlatRef& flat, char* to)
{
	memcpy(to, flat.head, kRefHeaderSize);
	memcpy(to + kRefHeaderSize, flat.name, flat.nameLength);
	to[kRefHeaderSize + flat.nameLength] = '\0';
	if (flat.pathLength > 0 && flat.nameLength > 0) {
		entry_ref ref;
		memcpy(&ref.device, flat.head, 4);
		memcpy(&ref.directory, flat.head + 4, 8);
		std::string folder(reinterpret_cast<const char*>(flat.path), flat.pathLength);
		ref.set_name(to + kRefHeaderSize);
		entry_ref_learn_folder(ref, folder.c_str());
	}
	return kRefHeaderSize + flat.nameLength + 1;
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

	// False when the name is there already, or holds a null byte. `readable`
	// bytes from the name's start may be read.
	bool Insert(std::string_view name, size_t readable)
	{
		bool hasNull;
		uint32 hash = Hash(name, readable, &hasNull);
		if (hasNull)
			return false;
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
	// Eight bytes at a time, telling on the way whether one is null.
	static uint32 Hash(std::string_view name, size_t readable, bool* hasNull)
	{
		constexpr uint64 kOnes = 0x0101010101010101ull;
		constexpr uint64 kHighs = 0x8080808080808080ull;
		constexpr uint64 kMultiplier = 0xff51afd7ed558ccdull;
		uint64 hash = 0x9e3779b97f4a7c15ull ^ name.size();
		uint64 nulls = 0;
		size_t at = 0;
		for (; at + 8 <= name.size(); at += 8) {
			uint64 word;
			memcpy(&word, name.data() + at, 8);
			nulls |= (word - kOnes) & ~word & kHighs;
			hash = (hash ^ word) * kMultiplier;
		}
		if (at < name.size()) {
			uint64 word = 0;
			uint64 past = ~0ull << (8 * (name.size() - at));
			if (readable >= at + 8) {
				memcpy(&word, name.data() + at, 8);
				word &= ~past;
			} else {
				memcpy(&word, name.data() + at, name.size() - at);
			}
			// The bytes past the name count as not null.
			uint64 padded = word | past;
			nulls |= (padded - kOnes) & ~padded & kHighs;
			hash = (hash ^ word) * kMultiplier;
		}
		*hasNull = nulls != 0;
		hash ^= hash >> 33;
		hash *= 0xc4ceb9fe1a85ec53ull;
		return static_cast<uint32>(hash ^ (hash >> 33));
	}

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
	return PlanFlatten(message, withRouting ? RoutingOf(message) : nullptr, plan);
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
		if (field.type != Y_REF_TYPE) {
			size += field.size;
		} else {
			size += field.ItemsStart();
			for (size_t i = 0; i < field.count; i++) {
				size_t itemSize;
				const char* item = message._ItemData(field, i, &itemSize);
				plan->folders.push_back(ref_folder(item));
				size += 4 + ref_flattened_size(itemSize, plan->folders.back());
			}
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

	// The fields' bytes are as they travel, and those of fields added one
	// after the other lie one after the other: each run is one copy.
	const char* run = nullptr;
	size_t runSize = 0;
	size_t folder = 0;
	for (const YMessage::Field& field : message.fFields) {
		const char* bytes = message._Bytes(field);
		if (field.type != Y_REF_TYPE) {
			if (runSize > 0 && run + runSize == bytes) {
				runSize += field.size;
			} else {
				out.Bytes(run, runSize);
				run = bytes;
				runSize = field.size;
			}
			continue;
		}
		out.Bytes(run, runSize);
		runSize = 0;
		out.Bytes(bytes, field.ItemsStart()); // the header and the name
		for (size_t i = 0; i < field.count; i++) {
			size_t itemSize;
			const char* item = message._ItemData(field, i, &itemSize);
			const std::string& path = plan.folders[folder++];
			out.U32(static_cast<uint32>(ref_flattened_size(itemSize, path)));
			write_ref(out, item, itemSize, path);
		}
	}
	out.Bytes(run, runSize);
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
	std::optional<MessageRouting> routing;
	if ((flags & kHasRouting) != 0) {
		routing.emplace();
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
	// The fields are read where they are, then copied at once; the refs'
	// items, whose memory form differs, are written after them.
	const size_t sectionStart = in.Position();
	size_t refBytes = 0;
	std::vector<uint32> refFields; // each ref field, and where its flattened bytes begin
	result.fFields.reserve(fieldCount);
	for (uint32 f = 0; f < fieldCount; f++) {
		YMessage::Field& field = result.fFields.emplace_back();
		const size_t fieldStart = in.Position();
		field.type = in.U32();
		uint8 fieldFlags = in.U8();
		uint8 nameLength = in.U8();
		uint16 reserved = in.U16();
		uint32 count = in.U32();
		const char* name = reinterpret_cast<const char*>(in.Bytes(nameLength));
		if (in.Failed() || (fieldFlags & ~kFieldFixedSize) != 0 || nameLength == 0 ||
		    reserved != 0 || count == 0 || count > Y_MESSAGE_MAX_ITEMS - itemsSeen)
			return Y_BAD_DATA;
		std::string_view fieldName(name, nameLength);
		if (names != nullptr) {
			if (!names->Insert(fieldName, nameLength + in.Remaining()))
				return Y_BAD_DATA;
		} else {
			if (memchr(name, '\0', nameLength) != nullptr)
				return Y_BAD_DATA;
			for (uint32 earlier = 0; earlier < f; earlier++) {
				if (result.fFields[earlier].name == fieldName)
					return Y_BAD_DATA;
			}
		}
		field.name.assign(fieldName);
		field.fixedSize = (fieldFlags & kFieldFixedSize) != 0;
		field.count = count;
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
		} else {
			// Each item has at least its 4-byte size.
			if (count > in.Remaining() / 4)
				return Y_BAD_DATA;
			bool isRef = field.type == Y_REF_TYPE;
			if (count > 1)
				field.items.reserve(count);
			// Where the next item begins in the field's stored bytes.
			uint32 stored = field.ItemsStart();
			for (uint32 i = 0; i < count; i++) {
				uint32 itemSize = in.U32();
				const uint8* item = in.Bytes(itemSize);
				if (in.Failed())
					return Y_BAD_DATA;
				if (count > 1)
					field.items.push_back(
					    isRef ? stored
					          : static_cast<uint32>(in.Position() - fieldStart - itemSize - 4));
				if (isRef) {
					FlatRef ref;
					if (!parse_ref(item, itemSize, &ref))
						return Y_BAD_DATA;
					stored += 4 + static_cast<uint32>(kRefHeaderSize + ref.nameLength + 1);
				} else if (MessageAccess::ValidateItem(field.type, item, itemSize, depth) != Y_OK) {
					return Y_BAD_DATA;
				}
			}
			if (isRef) {
				refFields.push_back(f);
				refFields.push_back(static_cast<uint32>(fieldStart - sectionStart));
				refBytes += stored;
			}
		}
		field.offset = static_cast<uint32>(fieldStart - sectionStart);
		field.size = static_cast<uint32>(in.Position() - fieldStart);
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

	// Nothing fails past here. One copy of the fields, into the message's own room when they fit.
	size_t sectionSize = total - sectionStart;
	size_t stored = sectionSize + refBytes;
	char* to = result.fInline;
	uint16 chunk = 0;
	if (stored > YMessage::kInlineBytes) {
		result.fChunks.emplace_back();
		YMessage::Chunk& made = result.fChunks.back();
		// The message read into gives up its fields: a block of theirs that is
		// big enough (and holds none of the bytes read) takes the new ones.
		const char* from = static_cast<const char*>(data);
		for (YMessage::Chunk& old : message.fChunks) {
			const char* block = old.data.get();
			if (block != nullptr && old.capacity >= stored &&
			    (from + total <= block || from >= block + old.capacity)) {
				made.data = std::move(old.data);
				made.capacity = old.capacity;
				old.capacity = 0;
				break;
			}
		}
		if (made.data == nullptr) {
			made.data.reset(new char[stored]);
			made.capacity = static_cast<uint32>(stored);
		}
		made.used = static_cast<uint32>(stored);
		to = made.data.get();
		chunk = result.fTopChunk = 1;
	} else {
		result.fInlineUsed = static_cast<uint32>(stored);
	}
	memcpy(to, static_cast<const char*>(data) + sectionStart, sectionSize);
	size_t refAt = sectionSize;
	for (size_t r = 0; r < refFields.size(); r += 2) {
		YMessage::Field& field = result.fFields[refFields[r]];
		const char* flat = to + refFields[r + 1];
		char* into = to + refAt;
		memcpy(into, flat, field.ItemsStart()); // the header and the name
		size_t at = field.ItemsStart();
		size_t read = at;
		for (uint32 i = 0; i < field.count; i++) {
			uint32 itemSize;
			memcpy(&itemSize, flat + read, 4);
			FlatRef ref;
			parse_ref(reinterpret_cast<const uint8*>(flat + read + 4), itemSize, &ref);
			read += 4 + itemSize;
			uint32 memorySize = static_cast<uint32>(store_ref(ref, into + at + 4));
			memcpy(into + at, &memorySize, 4);
			at += 4 + memorySize;
		}
		field.offset = static_cast<uint32>(refAt);
		field.size = static_cast<uint32>(at);
		refAt += at;
	}
	uint32 live = 0;
	for (YMessage::Field& field : result.fFields) {
		field.chunk = chunk;
		field.capacity = field.size;
		live += field.size;
	}
	(chunk == 0 ? result.fInlineLive : result.fChunks[0].live) = live;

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
