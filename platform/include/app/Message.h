// A message: a command code (`what`) and named fields, each holding one or more
// items of one type. Messages are what loopers queue, messengers send between
// threads and processes, and what the layer stores on disk in flattened form
// (window states, settings, archived objects).
//
// Fields keep the order in which they were added. Typed calls (AddInt32,
// FindString, ...) use the type codes of support/TypeConstants.h; AddData and
// FindData take any code. Finding fails with Y_NAME_NOT_FOUND for a missing
// name, Y_BAD_TYPE for a field of another type and Y_BAD_INDEX for an index past
// the field's items. Pointers that Find calls give into a field stay valid until
// that field changes or the message is emptied or destroyed. Items are kept
// packed as they are flattened, so the bytes FindData gives are not aligned for
// any type: copy them out (the typed Find calls do) rather than cast them.
//
// Flattened form, version 1, all numbers little-endian:
//
//   uint32  magic 0x314D5A4F ("OZM1" in memory order)
//   uint32  total size in bytes, header included
//   uint32  what
//   uint32  flags: bit 0 the routing block follows (set only between processes);
//           other bits must be 0
//   int32   index of the current specifier, -1 for none
//   uint32  number of fields
//   [routing block: 24-byte return messenger (Messenger.h), uint32 delivery
//    flags, uint32 size of the flattened message this one replies to (0 for
//    none) and that message, which a reply sends without fields]
//   fields, each:
//     uint32  type code
//     uint8   flags: bit 0 fixed size; other bits must be 0
//     uint8   length of the name (1 to 255), then after the counts the name's
//             bytes (no terminating null)
//     uint16  0
//     uint32  number of items (at least 1)
//     name
//     fixed size:    uint32 item size (at least 1), then the items back to back
//     variable size: per item uint32 size, then its bytes
//
// Items are stored as in memory, except:
//   - 'RREF' (entry_ref): int32 device, int64 folder inode, uint16 name length,
//     the name, uint16 path length, the folder's path (may be empty);
//   - 'PNTR' (pointer): 8 bytes of address and 8 bytes naming the process it
//     belongs to; a pointer from another process cannot be found (Y_NOT_ALLOWED);
//   - 'MSNG' (messenger): the 24-byte form of Messenger.h;
//   - 'MSGG' (message): a complete flattened message, nested at most 32 deep.
// In memory (and so in FindData) an entry_ref is int32 device, int64 folder
// inode and the name ended by a null; strings ('CSTR', 'MIMS') end with a null.
//
// Unflattening checks every count, size and length against the buffer and the
// caps below and gives Y_BAD_DATA (Y_NOT_A_MESSAGE without the magic) for any
// damage, leaving the message as it was.
#pragma once

#include "app/GeometryTypes.h"
#include "app/Messenger.h"
#include "app/Refs.h"
#include "support/SupportDefs.h"
#include "support/TypeConstants.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class YDataIO;
class YFlattenable;
class YHandler;
class YMessage;
class YString;

namespace YAppPrivate {

class MessageAccess;

// A message's delivery state, which only the kit's delivery code reads and
// sets (MessagePrivate.h): kept inside the message, so that a posted message
// needs no block of its own for it.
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

} // namespace YAppPrivate

// Caps: the flattened size, the nesting of messages in messages, and the items
// of all fields of one message.
constexpr size_t Y_MESSAGE_MAX_FLATTENED_SIZE = 64 * 1024 * 1024;
constexpr int32 Y_MESSAGE_MAX_DEPTH = 32;
constexpr size_t Y_MESSAGE_MAX_ITEMS = 1024 * 1024;

class YMessage
{
public:
	uint32 what;

	YMessage();
	explicit YMessage(uint32 what);
	// A copy has the fields and specifiers, not the delivery state: it is not
	// delivered, and replying to it fails.
	YMessage(const YMessage& other);
	YMessage& operator=(const YMessage& other);
	// A message whose sender waits and that is destroyed unanswered sends the
	// sender Y_NO_REPLY.
	virtual ~YMessage();

	// ---- Fields: information ----

	// The index-th field of `type` (Y_ANY_TYPE: of any type): its name (owned
	// by the message), type and number of items.
	status_t GetInfo(type_code type, int32 index, char** nameFound, type_code* typeFound,
	                 int32* countFound = nullptr) const;
	status_t GetInfo(type_code type, int32 index, const char** nameFound, type_code* typeFound,
	                 int32* countFound = nullptr) const;
	status_t GetInfo(const char* name, type_code* typeFound, int32* countFound = nullptr) const;
	status_t GetInfo(const char* name, type_code* typeFound, bool* fixedSize) const;
	status_t GetInfo(const char* name, type_code* typeFound, int32* countFound,
	                 bool* fixedSize) const;
	// The number of fields of `type` (Y_ANY_TYPE: all).
	int32 CountNames(type_code type) const;
	bool IsEmpty() const;
	bool HasData(const char* name, type_code type, int32 index = 0) const;
	// Renames a field; Y_NAME_IN_USE when the new name exists.
	status_t Rename(const char* oldName, const char* newName);
	// Writes the message and its fields to standard output.
	void PrintToStream() const;

	// ---- Delivery ----

	// Whether a looper has taken it from its queue.
	bool WasDelivered() const;
	// Whether it is a system message (its code begins with '_').
	bool IsSystem() const;
	// Whether it was sent as a reply, and the message it answers (null when not
	// known). A reply does not carry its request's fields: Previous() has the
	// request's command (`what`) and nothing else, in this process and between
	// processes alike.
	bool IsReply() const;
	const YMessage* Previous() const;
	// Whether its sender waits for the reply.
	bool IsSourceWaiting() const;
	// Whether it came from another process.
	bool IsSourceRemote() const;
	// Where replies go: the sender's reply handler or its waiting thread. An
	// invalid messenger when nobody listens.
	YMessenger ReturnAddress() const;

	// Replying. The reply goes to the waiting sender, else to the reply
	// handler the sender named; Y_BAD_REPLY when there is neither, or when the
	// message was not delivered; Y_DUPLICATE_REPLY for a second reply to a
	// waiting sender.
	status_t SendReply(uint32 command, YHandler* replyTo = nullptr);
	status_t SendReply(YMessage* reply, YHandler* replyTo = nullptr,
	                   bigtime_t timeout = Y_INFINITE_TIMEOUT);
	status_t SendReply(YMessage* reply, YMessenger replyTo, bigtime_t timeout = Y_INFINITE_TIMEOUT);

	// ---- Drag and drop ----

	// Whether it was dropped (the interface kit sets the drop point).
	bool WasDropped() const;
	// Point "_drop_point_" (screen coordinates) and, with `offset`, point
	// "_drop_offset_"; (0, 0) when not dropped.
	template <class Point = y_point_data> Point DropPoint(Point* offset = nullptr) const
	{
		y_point_data where = _DropPoint(offset != nullptr ? &fDropOffsetScratch : nullptr);
		if (offset != nullptr) {
			offset->x = fDropOffsetScratch.x;
			offset->y = fDropOffsetScratch.y;
		}
		Point point;
		point.x = where.x;
		point.y = where.y;
		return point;
	}
	// Marks the message as dropped at `where` (screen) with the grab offset; the
	// interface kit's drop does this.
	status_t SetDropInfo(y_point_data where, y_point_data offset);

	// ---- Specifiers (scripting) ----

	// Each adds a specifier message (`what` the form, string "property") and
	// makes it the current one.
	status_t AddSpecifier(const char* property);
	status_t AddSpecifier(const char* property, int32 index);
	status_t AddSpecifier(const char* property, int32 index, int32 range);
	status_t AddSpecifier(const char* property, const char* name);
	status_t AddSpecifier(const YMessage* specifier);
	status_t SetCurrentSpecifier(int32 index);
	// The current specifier: its index (-1 when there is none, then
	// Y_BAD_SCRIPT_SYNTAX), the specifier, its form and its property (owned by
	// `specifier`, or by the message when `specifier` is null).
	status_t GetCurrentSpecifier(int32* index, YMessage* specifier = nullptr, int32* form = nullptr,
	                             const char** property = nullptr) const;
	bool HasSpecifiers() const;
	// Makes the previous specifier current; Y_BAD_VALUE when none is left.
	status_t PopSpecifier();

	// ---- Adding ----

	template <class Rect> status_t AddRect(const char* name, const Rect& rect)
	{
		return _AddRect(name, y_rect_data{rect.left, rect.top, rect.right, rect.bottom});
	}
	template <class Point> status_t AddPoint(const char* name, const Point& point)
	{
		return _AddPoint(name, y_point_data{point.x, point.y});
	}
	status_t AddString(const char* name, const char* string);
	status_t AddString(const char* name, const YString& string);
	status_t AddInt8(const char* name, int8 value);
	status_t AddUInt8(const char* name, uint8 value);
	status_t AddInt16(const char* name, int16 value);
	status_t AddUInt16(const char* name, uint16 value);
	status_t AddInt32(const char* name, int32 value);
	status_t AddUInt32(const char* name, uint32 value);
	status_t AddInt64(const char* name, int64 value);
	status_t AddUInt64(const char* name, uint64 value);
	status_t AddBool(const char* name, bool value);
	status_t AddFloat(const char* name, float value);
	status_t AddDouble(const char* name, double value);
	// A pointer that only this process can find again.
	status_t AddPointer(const char* name, const void* pointer);
	status_t AddMessenger(const char* name, const YMessenger& messenger);
	status_t AddRef(const char* name, const entry_ref* ref);
	status_t AddMessage(const char* name, const YMessage* message);
	status_t AddFlat(const char* name, const YFlattenable* object, int32 count = 1);
	// Adds an item of `numBytes` bytes. The first item fixes whether the field
	// is of fixed size (every item as long as the first); `count` only reserves
	// room. Y_BAD_TYPE when the name holds another type, Y_BAD_VALUE for data
	// that cannot be of the type (a 'LONG' is 4 bytes, a 'CSTR' ends with a
	// null, ...).
	status_t AddData(const char* name, type_code type, const void* data, ssize_t numBytes,
	                 bool isFixedSize = true, int32 count = 1);

	// ---- Removing ----

	status_t RemoveData(const char* name, int32 index = 0);
	status_t RemoveName(const char* name);
	status_t MakeEmpty();

	// ---- Finding ----

	template <class Rect> status_t FindRect(const char* name, Rect* rect) const
	{
		return FindRect(name, 0, rect);
	}
	template <class Rect> status_t FindRect(const char* name, int32 index, Rect* rect) const
	{
		y_rect_data data;
		status_t status = _FindRect(name, index, &data);
		if (status == 0) {
			rect->left = data.left;
			rect->top = data.top;
			rect->right = data.right;
			rect->bottom = data.bottom;
		}
		return status;
	}
	template <class Point> status_t FindPoint(const char* name, Point* point) const
	{
		return FindPoint(name, 0, point);
	}
	template <class Point> status_t FindPoint(const char* name, int32 index, Point* point) const
	{
		y_point_data data;
		status_t status = _FindPoint(name, index, &data);
		if (status == 0) {
			point->x = data.x;
			point->y = data.y;
		}
		return status;
	}
	status_t FindString(const char* name, const char** string) const;
	status_t FindString(const char* name, int32 index, const char** string) const;
	status_t FindString(const char* name, YString* string) const;
	status_t FindString(const char* name, int32 index, YString* string) const;
	status_t FindInt8(const char* name, int8* value) const;
	status_t FindInt8(const char* name, int32 index, int8* value) const;
	status_t FindUInt8(const char* name, uint8* value) const;
	status_t FindUInt8(const char* name, int32 index, uint8* value) const;
	status_t FindInt16(const char* name, int16* value) const;
	status_t FindInt16(const char* name, int32 index, int16* value) const;
	status_t FindUInt16(const char* name, uint16* value) const;
	status_t FindUInt16(const char* name, int32 index, uint16* value) const;
	status_t FindInt32(const char* name, int32* value) const;
	status_t FindInt32(const char* name, int32 index, int32* value) const;
	status_t FindUInt32(const char* name, uint32* value) const;
	status_t FindUInt32(const char* name, int32 index, uint32* value) const;
	status_t FindInt64(const char* name, int64* value) const;
	status_t FindInt64(const char* name, int32 index, int64* value) const;
	status_t FindUInt64(const char* name, uint64* value) const;
	status_t FindUInt64(const char* name, int32 index, uint64* value) const;
	status_t FindBool(const char* name, bool* value) const;
	status_t FindBool(const char* name, int32 index, bool* value) const;
	status_t FindFloat(const char* name, float* value) const;
	status_t FindFloat(const char* name, int32 index, float* value) const;
	status_t FindDouble(const char* name, double* value) const;
	status_t FindDouble(const char* name, int32 index, double* value) const;
	// Y_NOT_ALLOWED (and null) for a pointer that came from another process.
	status_t FindPointer(const char* name, void** pointer) const;
	status_t FindPointer(const char* name, int32 index, void** pointer) const;
	status_t FindMessenger(const char* name, YMessenger* messenger) const;
	status_t FindMessenger(const char* name, int32 index, YMessenger* messenger) const;
	status_t FindRef(const char* name, entry_ref* ref) const;
	status_t FindRef(const char* name, int32 index, entry_ref* ref) const;
	status_t FindMessage(const char* name, YMessage* message) const;
	status_t FindMessage(const char* name, int32 index, YMessage* message) const;
	status_t FindFlat(const char* name, YFlattenable* object) const;
	status_t FindFlat(const char* name, int32 index, YFlattenable* object) const;
	// Any type (Y_ANY_TYPE matches every field).
	status_t FindData(const char* name, type_code type, const void** data, ssize_t* numBytes) const;
	status_t FindData(const char* name, type_code type, int32 index, const void** data,
	                  ssize_t* numBytes) const;

	// ---- Replacing an existing item (index 0 unless given) ----

	template <class Rect> status_t ReplaceRect(const char* name, const Rect& rect)
	{
		return ReplaceRect(name, 0, rect);
	}
	template <class Rect> status_t ReplaceRect(const char* name, int32 index, const Rect& rect)
	{
		return _ReplaceRect(name, index, y_rect_data{rect.left, rect.top, rect.right, rect.bottom});
	}
	template <class Point> status_t ReplacePoint(const char* name, const Point& point)
	{
		return ReplacePoint(name, 0, point);
	}
	template <class Point> status_t ReplacePoint(const char* name, int32 index, const Point& point)
	{
		return _ReplacePoint(name, index, y_point_data{point.x, point.y});
	}
	status_t ReplaceString(const char* name, const char* string);
	status_t ReplaceString(const char* name, int32 index, const char* string);
	status_t ReplaceString(const char* name, const YString& string);
	status_t ReplaceString(const char* name, int32 index, const YString& string);
	status_t ReplaceInt8(const char* name, int8 value);
	status_t ReplaceInt8(const char* name, int32 index, int8 value);
	status_t ReplaceUInt8(const char* name, uint8 value);
	status_t ReplaceUInt8(const char* name, int32 index, uint8 value);
	status_t ReplaceInt16(const char* name, int16 value);
	status_t ReplaceInt16(const char* name, int32 index, int16 value);
	status_t ReplaceUInt16(const char* name, uint16 value);
	status_t ReplaceUInt16(const char* name, int32 index, uint16 value);
	status_t ReplaceInt32(const char* name, int32 value);
	status_t ReplaceInt32(const char* name, int32 index, int32 value);
	status_t ReplaceUInt32(const char* name, uint32 value);
	status_t ReplaceUInt32(const char* name, int32 index, uint32 value);
	status_t ReplaceInt64(const char* name, int64 value);
	status_t ReplaceInt64(const char* name, int32 index, int64 value);
	status_t ReplaceUInt64(const char* name, uint64 value);
	status_t ReplaceUInt64(const char* name, int32 index, uint64 value);
	status_t ReplaceBool(const char* name, bool value);
	status_t ReplaceBool(const char* name, int32 index, bool value);
	status_t ReplaceFloat(const char* name, float value);
	status_t ReplaceFloat(const char* name, int32 index, float value);
	status_t ReplaceDouble(const char* name, double value);
	status_t ReplaceDouble(const char* name, int32 index, double value);
	status_t ReplacePointer(const char* name, const void* pointer);
	status_t ReplacePointer(const char* name, int32 index, const void* pointer);
	status_t ReplaceMessenger(const char* name, const YMessenger& messenger);
	status_t ReplaceMessenger(const char* name, int32 index, const YMessenger& messenger);
	status_t ReplaceRef(const char* name, const entry_ref* ref);
	status_t ReplaceRef(const char* name, int32 index, const entry_ref* ref);
	status_t ReplaceMessage(const char* name, const YMessage* message);
	status_t ReplaceMessage(const char* name, int32 index, const YMessage* message);
	status_t ReplaceFlat(const char* name, const YFlattenable* object);
	status_t ReplaceFlat(const char* name, int32 index, const YFlattenable* object);
	status_t ReplaceData(const char* name, type_code type, const void* data, ssize_t numBytes);
	status_t ReplaceData(const char* name, type_code type, int32 index, const void* data,
	                     ssize_t numBytes);

	// ---- Flattening ----

	ssize_t FlattenedSize() const;
	// Y_BAD_VALUE when `size` is below FlattenedSize().
	status_t Flatten(char* buffer, ssize_t size) const;
	// Writes the flattened message to a stream; `size` receives its length.
	status_t Flatten(YDataIO* stream, ssize_t* size = nullptr) const;
	// Reads a flattened message of at most `size` bytes.
	status_t Unflatten(const char* buffer, ssize_t size);
	// Reads a flattened message whose length is taken from its own header: only
	// for a buffer known to hold at least that much (a resource, an attribute
	// read whole). Prefer the form with a size.
	status_t Unflatten(const char* buffer);
	// Reads one flattened message from a stream (its header first).
	status_t Unflatten(YDataIO* stream);

private:
	friend class YAppPrivate::MessageAccess;
	struct Field;
	struct Chunk;

	// Room for the fields of a small message inside it.
	static constexpr uint32 kInlineBytes = 96;

	status_t _AddRect(const char* name, const y_rect_data& rect);
	status_t _AddPoint(const char* name, const y_point_data& point);
	status_t _FindRect(const char* name, int32 index, y_rect_data* rect) const;
	status_t _FindPoint(const char* name, int32 index, y_point_data* point) const;
	status_t _ReplaceRect(const char* name, int32 index, const y_rect_data& rect);
	status_t _ReplacePoint(const char* name, int32 index, const y_point_data& point);
	y_point_data _DropPoint(y_point_data* offset) const;

	Field* _FindField(const char* name);
	const Field* _FindField(const char* name) const;
	status_t _FindItem(const char* name, type_code type, int32 index, const void** data,
	                   size_t* size) const;
	status_t _FindFixed(const char* name, type_code type, int32 index, void* value,
	                    size_t size) const;
	status_t _Replace(const char* name, type_code type, int32 index, const void* data, size_t size);
	void _SendNoReplyIfNeeded();

	// The field store (MessageStore.cpp): each field's bytes, laid out as they
	// are flattened, in the message's own room or in chunks it allocates.
	char* _Bytes(const Field& field);
	const char* _Bytes(const Field& field) const;
	const char* _ItemData(const Field& field, size_t index, size_t* size) const;
	bool _Allocate(uint32 size, uint16* chunk, uint32* offset);
	void _Release(uint16 chunk, uint32 offset, uint32 size);
	char* _Splice(Field& field, uint32 at, uint32 removed, uint32 inserted);
	void _AppendItem(Field& field, const void* data, uint32 size);
	void _EraseItem(Field& field, uint32 index);
	void _ReplaceItem(Field& field, uint32 index, const void* data, uint32 size);
	void _RemoveField(size_t index);
	void _ClearFields();
	void _CopyFieldsFrom(const YMessage& other);
	void _MoveFieldsFrom(YMessage& other);

	std::vector<Field> fFields;
	std::vector<Chunk> fChunks; // chunk k is fChunks[k - 1]; chunk 0 is fInline
	uint32 fInlineUsed;
	uint32 fInlineLive;
	uint16 fTopChunk;  // where the next bytes go
	size_t fItemCount; // items of all fields, capped at Y_MESSAGE_MAX_ITEMS
	int32 fCurrentSpecifier;
	std::optional<YAppPrivate::MessageRouting> fRouting; // delivery state; none when unset
	mutable std::unique_ptr<YMessage> fSpecifierScratch; // holds GetCurrentSpecifier's property
	mutable y_point_data fDropOffsetScratch;
	alignas(8) char fInline[kInlineBytes];
};
