// YMessage's typed items: adding, finding, replacing and removing them, and
// the checks that keep every stored item readable as its type.
#include "app/Message.h"

#include "app/AppDefs.h"
#include "app/MessagePrivate.h"
#include "app/MessengerPrivate.h"
#include "app/ProcessInstance.h"
#include "support/Errors.h"
#include "support/Flattenable.h"
#include "support/String.h"

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstring>

using YAppPrivate::MessageAccess;
using YAppPrivate::MessageRouting;
using YAppPrivate::MessengerAccess;

// Turns each typed value into the bytes of its flattened form, stores them through AddData or
// _Replace, and reads them back mostly through _FindItem. Both storing paths pass the bytes to
// MessageAccess::ValidateItem before they change the message, which is why the finders can rely on
// an item's size, ending null and layout. A field has one type, set by its first item. String and
// raw data finders can return pointers into the message itself, which last only until the message
// is changed or destroyed.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "items are stored in memory as they are flattened: little-endian");

namespace {

// 8 bytes of address followed by 8 bytes that identify the process instance.
constexpr size_t kPointerItemSize = 16;
// 4 bytes of device and 8 of directory, packed without padding; the name follows at once.
constexpr size_t kRefHeaderSize = 12;

// The item ends with a null even without a name, as ValidateItem requires. A ref named "notes"
// takes 12 + 5 + 1 = 18 bytes, one with a null name 13.
std::vector<char> ref_item(const entry_ref& ref)
{
	size_t nameLength = ref.name != nullptr ? strlen(ref.name) : 0;
	std::vector<char> item(kRefHeaderSize + nameLength + 1, '\0');
	memcpy(item.data(), &ref.device, 4);
	memcpy(item.data() + 4, &ref.directory, 8);
	if (nameLength > 0)
		memcpy(item.data() + kRefHeaderSize, ref.name, nameLength);
	return item;
}

struct PointerItem
{
	uint8 bytes[kPointerItemSize];
};

// The address is widened to 64 bits, so the layout does not depend on the pointer size. The
// instance goes with it because an address means nothing in another process, and FindPointer
// checks it.
PointerItem pointer_item(const void* pointer)
{
	PointerItem item;
	uint64 address = reinterpret_cast<uintptr_t>(pointer);
	uint64 instance = YAppPrivate::process_instance();
	memcpy(item.bytes, &address, 8);
	memcpy(item.bytes + 8, &instance, 8);
	return item;
}

struct MessengerItem
{
	uint8 bytes[Y_MESSENGER_FLATTENED_SIZE];
};

MessengerItem messenger_item(const YMessenger& messenger)
{
	MessengerItem item;
	MessengerAccess::Flatten(messenger, item.bytes);
	return item;
}

status_t message_item(const YMessage* message, std::vector<char>* item)
{
	if (message == nullptr)
		return Y_BAD_VALUE;
	return MessageAccess::Flatten(*message, item);
}

// A negative FlattenedSize is taken as an error code and returned as it is. The output is written
// only on success, so a failed Flatten leaves it untouched.
status_t flat_item(const YFlattenable* object, std::vector<char>* item)
{
	if (object == nullptr)
		return Y_BAD_VALUE;
	ssize_t size = object->FlattenedSize();
	if (size < 0)
		return static_cast<status_t>(size);
	std::vector<char> bytes(static_cast<size_t>(size));
	status_t status = object->Flatten(bytes.data(), size);
	if (status == Y_OK)
		*item = std::move(bytes);
	return status;
}

} // namespace

// ---- Adding -----------------------------------------------------------------------

status_t YMessage::AddData(const char* name, type_code type, const void* data, ssize_t numBytes,
                           bool isFixedSize, int32 count)
{
	if (!YAppPrivate::is_valid_field_name(name) || numBytes < 0 ||
	    (data == nullptr && numBytes > 0) ||
	    static_cast<size_t>(numBytes) > Y_MESSAGE_MAX_FLATTENED_SIZE)
		return Y_BAD_VALUE;
	if (type == Y_ANY_TYPE)
		return Y_BAD_TYPE;
	// Comes before any change to the message, so refused bytes leave it as it was. Depth 0 marks
	// the item as the outermost level for nested messages.
	status_t status = MessageAccess::ValidateItem(type, data, static_cast<size_t>(numBytes), 0);
	if (status != Y_OK)
		return status;

	// The limit counts the items of all fields together, not those of one name.
	if (fItemCount >= Y_MESSAGE_MAX_ITEMS)
		return Y_NO_MEMORY;
	uint32 size = static_cast<uint32>(numBytes);
	Field* field = _FindField(name);
	if (field != nullptr) {
		// An existing field decides for itself: its type must match, and its own fixedSize flag
		// applies whatever isFixedSize says in this call.
		if (field->type != type)
			return Y_BAD_TYPE;
		if (field->fixedSize && field->itemSize != size)
			return Y_BAD_VALUE;
		// Each item costs 4 bytes for its length besides its data. The sum is made in 64 bits, so
		// it cannot wrap before it is compared with the 32-bit limit.
		if (uint64(field->size) + 4 + size > UINT32_MAX)
			return Y_NO_MEMORY;
		uint32 count = field->count;
		_AppendItem(*field, data, size);
		// The outcome of _AppendItem is read from the field's count: if it has not grown, nothing
		// was added and fItemCount must stay as it is.
		if (field->count == count)
			return Y_NO_MEMORY;
		fItemCount++;
		return Y_OK;
	}
	Y_UNUSED(count);
	Field added;
	added.name = name;
	added.type = type;
	// A ref's flattened form carries its folder's path, so refs never travel as
	// fixed-size items.
	added.fixedSize = isFixedSize && size > 0 && type != Y_REF_TYPE;
	// An itemSize of 0 stands for items of varying length, which is why an empty item never makes
	// a field fixed-size.
	added.itemSize = added.fixedSize ? size : 0;
	added.count = 1;
	// The size covers the header, the name, a 4-byte length and the data, so a field with one
	// int32 ends 8 bytes after ItemsStart(). The capacity is the same, leaving no spare room yet.
	added.size = added.ItemsStart() + 4 + size;
	added.capacity = added.size;
	// Room is taken before the field joins fFields, so a failure here leaves the message
	// unchanged.
	if (!_Allocate(added.size, &added.chunk, &added.offset))
		return Y_NO_MEMORY;
	char* bytes = _Bytes(added);
	// Bytes 0 to 3 hold the type, byte 4 the fixed-size flag and byte 5 the name's length, which
	// Rename also updates. Starting from zeros gives the bytes not set below a defined value.
	uint8 header[Field::kHeaderSize] = {};
	memcpy(header, &type, 4);
	header[4] = added.fixedSize ? 1 : 0;
	header[5] = static_cast<uint8>(added.name.size());
	header[8] = 1;
	memcpy(bytes, header, sizeof(header));
	memcpy(bytes + Field::kHeaderSize, added.name.data(), added.name.size());
	memcpy(bytes + added.ItemsStart(), &size, 4);
	// An empty item may come with a null data pointer, which memcpy must not be given.
	if (size > 0)
		memcpy(bytes + added.ItemsStart() + 4, data, size);
	fFields.push_back(std::move(added));
	fItemCount++;
	return Y_OK;
}

status_t YMessage::_AddRect(const char* name, const y_rect_data& rect)
{
	return AddData(name, Y_RECT_TYPE, &rect, sizeof(rect));
}

status_t YMessage::_AddPoint(const char* name, const y_point_data& point)
{
	return AddData(name, Y_POINT_TYPE, &point, sizeof(point));
}

status_t YMessage::AddString(const char* name, const char* string)
{
	if (string == nullptr)
		return Y_BAD_VALUE;
	// The ending null is part of the item, so "abc" is stored as 4 bytes and an empty string as 1.
	// Without it ValidateItem would refuse the item.
	return AddData(name, Y_STRING_TYPE, string, static_cast<ssize_t>(strlen(string) + 1), false);
}

status_t YMessage::AddString(const char* name, const YString& string)
{
	return AddString(name, string.String());
}

// Makes the add, find and replace methods for one number type. The type code must match exactly:
// FindInt32 on a field of uint32 gives Y_BAD_TYPE, as no conversion is tried. The forms without an
// index work on item 0.
#define Y_MESSAGE_NUMBER_TYPE(Name, Type, code)                                                    \
	status_t YMessage::Add##Name(const char* name, Type value)                                     \
	{                                                                                              \
		return AddData(name, code, &value, sizeof(value));                                         \
	}                                                                                              \
	status_t YMessage::Find##Name(const char* name, Type* value) const                             \
	{                                                                                              \
		return _FindFixed(name, code, 0, value, sizeof(*value));                                   \
	}                                                                                              \
	status_t YMessage::Find##Name(const char* name, int32 index, Type* value) const                \
	{                                                                                              \
		return _FindFixed(name, code, index, value, sizeof(*value));                               \
	}                                                                                              \
	status_t YMessage::Replace##Name(const char* name, Type value)                                 \
	{                                                                                              \
		return _Replace(name, code, 0, &value, sizeof(value));                                     \
	}                                                                                              \
	status_t YMessage::Replace##Name(const char* name, int32 index, Type value)                    \
	{                                                                                              \
		return _Replace(name, code, index, &value, sizeof(value));                                 \
	}

Y_MESSAGE_NUMBER_TYPE(Int8, int8, Y_INT8_TYPE)
Y_MESSAGE_NUMBER_TYPE(UInt8, uint8, Y_UINT8_TYPE)
Y_MESSAGE_NUMBER_TYPE(Int16, int16, Y_INT16_TYPE)
Y_MESSAGE_NUMBER_TYPE(UInt16, uint16, Y_UINT16_TYPE)
Y_MESSAGE_NUMBER_TYPE(Int32, int32, Y_INT32_TYPE)
Y_MESSAGE_NUMBER_TYPE(UInt32, uint32, Y_UINT32_TYPE)
Y_MESSAGE_NUMBER_TYPE(Int64, int64, Y_INT64_TYPE)
Y_MESSAGE_NUMBER_TYPE(UInt64, uint64, Y_UINT64_TYPE)
Y_MESSAGE_NUMBER_TYPE(Float, float, Y_FLOAT_TYPE)
Y_MESSAGE_NUMBER_TYPE(Double, double, Y_DOUBLE_TYPE)

#undef Y_MESSAGE_NUMBER_TYPE

// A bool is one byte, 0 or not; it is never read back as a C++ bool directly,
// since a flattened byte from elsewhere may hold any value.
status_t YMessage::AddBool(const char* name, bool value)
{
	uint8 byte = value ? 1 : 0;
	return AddData(name, Y_BOOL_TYPE, &byte, 1);
}

status_t YMessage::FindBool(const char* name, bool* value) const
{
	return FindBool(name, 0, value);
}

status_t YMessage::FindBool(const char* name, int32 index, bool* value) const
{
	uint8 byte;
	status_t status = _FindFixed(name, Y_BOOL_TYPE, index, &byte, 1);
	if (status == Y_OK && value != nullptr)
		*value = byte != 0;
	return status;
}

status_t YMessage::ReplaceBool(const char* name, bool value)
{
	return ReplaceBool(name, 0, value);
}

status_t YMessage::ReplaceBool(const char* name, int32 index, bool value)
{
	uint8 byte = value ? 1 : 0;
	return _Replace(name, Y_BOOL_TYPE, index, &byte, 1);
}

status_t YMessage::AddPointer(const char* name, const void* pointer)
{
	PointerItem item = pointer_item(pointer);
	return AddData(name, Y_POINTER_TYPE, item.bytes, sizeof(item.bytes));
}

status_t YMessage::AddMessenger(const char* name, const YMessenger& messenger)
{
	MessengerItem item = messenger_item(messenger);
	return AddData(name, Y_MESSENGER_TYPE, item.bytes, sizeof(item.bytes));
}

// The name is copied into the item, so the message does not depend on the caller's ref afterwards.
status_t YMessage::AddRef(const char* name, const entry_ref* ref)
{
	if (ref == nullptr)
		return Y_BAD_VALUE;
	std::vector<char> item = ref_item(*ref);
	return AddData(name, Y_REF_TYPE, item.data(), static_cast<ssize_t>(item.size()), false);
}

// Stores a flattened snapshot, so later changes to the added message do not show. The bytes are
// complete before AddData starts, so a message can even be added to itself.
status_t YMessage::AddMessage(const char* name, const YMessage* message)
{
	std::vector<char> item;
	status_t status = message_item(message, &item);
	if (status != Y_OK)
		return status;
	return AddData(name, Y_MESSAGE_TYPE, item.data(), static_cast<ssize_t>(item.size()), false);
}

// The object chooses the type code. If that is one of the types ValidateItem knows, the flattened
// bytes must also pass its check for that type.
status_t YMessage::AddFlat(const char* name, const YFlattenable* object, int32 count)
{
	std::vector<char> item;
	status_t status = flat_item(object, &item);
	if (status != Y_OK)
		return status;
	return AddData(name, object->TypeCode(), item.data(), static_cast<ssize_t>(item.size()),
	               object->IsFixedSize(), count);
}

// ---- Removing -----------------------------------------------------------------------

status_t YMessage::RemoveData(const char* name, int32 index)
{
	if (name == nullptr)
		return Y_BAD_VALUE;
	for (size_t i = 0; i < fFields.size(); i++) {
		Field& field = fFields[i];
		if (field.name != name)
			continue;
		if (index < 0 || static_cast<size_t>(index) >= field.count)
			return Y_BAD_INDEX;
		// Taking the last item removes the name as well, so no field is left here with a count of
		// 0. Fields behind it then move up, which changes the indexes that GetInfo uses.
		if (field.count == 1) {
			_RemoveField(i);
			return Y_OK;
		}
		_EraseItem(field, static_cast<uint32>(index));
		fItemCount--;
		return Y_OK;
	}
	return Y_NAME_NOT_FOUND;
}

status_t YMessage::RemoveName(const char* name)
{
	if (name == nullptr)
		return Y_BAD_VALUE;
	for (size_t i = 0; i < fFields.size(); i++) {
		if (fFields[i].name == name) {
			_RemoveField(i);
			return Y_OK;
		}
	}
	return Y_NAME_NOT_FOUND;
}

// Leaves the what code and fRouting alone, so a delivered message keeps its delivery state. The
// specifier cursor must be reset because the field it points into is gone.
status_t YMessage::MakeEmpty()
{
	_ClearFields();
	fCurrentSpecifier = -1;
	fSpecifierScratch.reset();
	return Y_OK;
}

// ---- Finding ---------------------------------------------------------------------------

status_t YMessage::_FindItem(const char* name, type_code type, int32 index, const void** data,
                             size_t* size) const
{
	if (name == nullptr)
		return Y_BAD_VALUE;
	const Field* field = _FindField(name);
	if (field == nullptr)
		return Y_NAME_NOT_FOUND;
	if (type != Y_ANY_TYPE && field->type != type)
		return Y_BAD_TYPE;
	if (index < 0 || static_cast<size_t>(index) >= field->count)
		return Y_BAD_INDEX;
	static const char kEmpty = '\0';
	*data = _ItemData(*field, static_cast<size_t>(index), size);
	// An empty item gets the address of a static byte, so a successful find never hands out a null
	// pointer.
	if (*size == 0)
		*data = &kEmpty;
	return Y_OK;
}

status_t YMessage::_FindFixed(const char* name, type_code type, int32 index, void* value,
                              size_t size) const
{
	const void* data;
	size_t found;
	status_t status = _FindItem(name, type, index, &data, &found);
	if (status != Y_OK)
		return status;
	// A second guard beside the type check: the copy below takes exactly size bytes, so an item of
	// another length must not reach it.
	if (found != size)
		return Y_BAD_DATA;
	// With a null value the call still checks name, type, index and size, which makes it a test
	// for presence.
	if (value != nullptr)
		memcpy(value, data, size);
	return Y_OK;
}

status_t YMessage::_FindRect(const char* name, int32 index, y_rect_data* rect) const
{
	return _FindFixed(name, Y_RECT_TYPE, index, rect, sizeof(*rect));
}

status_t YMessage::_FindPoint(const char* name, int32 index, y_point_data* point) const
{
	return _FindFixed(name, Y_POINT_TYPE, index, point, sizeof(*point));
}

status_t YMessage::FindString(const char* name, const char** string) const
{
	return FindString(name, 0, string);
}

status_t YMessage::FindString(const char* name, int32 index, const char** string) const
{
	const void* data;
	size_t size;
	status_t status = _FindItem(name, Y_STRING_TYPE, index, &data, &size);
	// Points straight at the stored bytes, which end with a null because ValidateItem refuses
	// strings without one.
	if (status == Y_OK && string != nullptr)
		*string = static_cast<const char*>(data);
	return status;
}

status_t YMessage::FindString(const char* name, YString* string) const
{
	return FindString(name, 0, string);
}

status_t YMessage::FindString(const char* name, int32 index, YString* string) const
{
	const char* found;
	status_t status = FindString(name, index, &found);
	if (status == Y_OK && string != nullptr)
		string->SetTo(found);
	return status;
}

status_t YMessage::FindPointer(const char* name, void** pointer) const
{
	return FindPointer(name, 0, pointer);
}

status_t YMessage::FindPointer(const char* name, int32 index, void** pointer) const
{
	uint8 item[kPointerItemSize];
	status_t status = _FindFixed(name, Y_POINTER_TYPE, index, item, sizeof(item));
	// Cleared before the status is looked at, so each failure leaves a null pointer. FindMessenger
	// and FindRef instead leave the caller's value as it was.
	if (pointer != nullptr)
		*pointer = nullptr;
	if (status != Y_OK)
		return status;
	uint64 address, instance;
	memcpy(&address, item, 8);
	memcpy(&instance, item + 8, 8);
	// An address stored by another process instance is refused with Y_NOT_ALLOWED instead of being
	// handed out.
	if (instance != YAppPrivate::process_instance())
		return Y_NOT_ALLOWED;
	if (pointer != nullptr)
		*pointer = reinterpret_cast<void*>(static_cast<uintptr_t>(address));
	return Y_OK;
}

status_t YMessage::FindMessenger(const char* name, YMessenger* messenger) const
{
	return FindMessenger(name, 0, messenger);
}

status_t YMessage::FindMessenger(const char* name, int32 index, YMessenger* messenger) const
{
	uint8 item[Y_MESSENGER_FLATTENED_SIZE];
	status_t status = _FindFixed(name, Y_MESSENGER_TYPE, index, item, sizeof(item));
	if (status != Y_OK)
		return status;
	// Unflattened into a local first, so bytes that cannot be read leave the caller's messenger
	// unchanged.
	YMessenger found;
	if (!MessengerAccess::Unflatten(&found, item))
		return Y_BAD_DATA;
	if (messenger != nullptr)
		*messenger = found;
	return Y_OK;
}

status_t YMessage::FindRef(const char* name, entry_ref* ref) const
{
	return FindRef(name, 0, ref);
}

status_t YMessage::FindRef(const char* name, int32 index, entry_ref* ref) const
{
	const void* data;
	size_t size;
	status_t status = _FindItem(name, Y_REF_TYPE, index, &data, &size);
	if (status != Y_OK)
		return status;
	// Items were checked when added: a 12-byte head and a name ended by a null.
	const char* bytes = static_cast<const char*>(data);
	entry_ref found;
	memcpy(&found.device, bytes, 4);
	memcpy(&found.directory, bytes + 4, 8);
	const char* foundName = bytes + kRefHeaderSize;
	// An empty stored name is not set at all. So a ref that was added with a null name keeps the
	// name of a default-constructed entry_ref.
	if (foundName[0] != '\0' && found.set_name(foundName) != Y_OK)
		return Y_NO_MEMORY;
	// Handed over only after the name is set, so running out of memory does not leave the caller
	// with half a ref.
	if (ref != nullptr)
		*ref = std::move(found);
	return Y_OK;
}

status_t YMessage::FindMessage(const char* name, YMessage* message) const
{
	return FindMessage(name, 0, message);
}

status_t YMessage::FindMessage(const char* name, int32 index, YMessage* message) const
{
	const void* data;
	size_t size;
	status_t status = _FindItem(name, Y_MESSAGE_TYPE, index, &data, &size);
	// A null message only asks whether the item exists; its bytes are not unflattened.
	if (status != Y_OK || message == nullptr)
		return status;
	return MessageAccess::Unflatten(*message, data, size, false);
}

status_t YMessage::FindFlat(const char* name, YFlattenable* object) const
{
	return FindFlat(name, 0, object);
}

status_t YMessage::FindFlat(const char* name, int32 index, YFlattenable* object) const
{
	if (object == nullptr)
		return Y_BAD_VALUE;
	// The field is looked up first because its type is needed to ask the object whether it accepts
	// it. A null name therefore gives Y_NAME_NOT_FOUND here, where _FindItem would give
	// Y_BAD_VALUE.
	const Field* field = _FindField(name);
	if (field == nullptr)
		return Y_NAME_NOT_FOUND;
	if (!object->AllowsTypeCode(field->type))
		return Y_BAD_TYPE;
	const void* data;
	size_t size;
	// Passing the field's own type makes the type check succeed, so this call only settles the
	// index and gets the bytes.
	status_t status = _FindItem(name, field->type, index, &data, &size);
	if (status != Y_OK)
		return status;
	return object->Unflatten(field->type, data, static_cast<ssize_t>(size));
}

status_t YMessage::FindData(const char* name, type_code type, const void** data,
                            ssize_t* numBytes) const
{
	return FindData(name, type, 0, data, numBytes);
}

status_t YMessage::FindData(const char* name, type_code type, int32 index, const void** data,
                            ssize_t* numBytes) const
{
	// Locals take the results because _FindItem needs both outputs, while callers may leave out
	// either.
	const void* found;
	size_t size;
	status_t status = _FindItem(name, type, index, &found, &size);
	if (status != Y_OK)
		return status;
	if (data != nullptr)
		*data = found;
	if (numBytes != nullptr)
		*numBytes = static_cast<ssize_t>(size);
	return Y_OK;
}

// ---- Replacing ---------------------------------------------------------------------------

status_t YMessage::_Replace(const char* name, type_code type, int32 index, const void* data,
                            size_t size)
{
	if (name == nullptr || (data == nullptr && size > 0) || size > Y_MESSAGE_MAX_FLATTENED_SIZE)
		return Y_BAD_VALUE;
	Field* field = _FindField(name);
	if (field == nullptr)
		return Y_NAME_NOT_FOUND;
	if (type != Y_ANY_TYPE && field->type != type)
		return Y_BAD_TYPE;
	if (index < 0 || static_cast<size_t>(index) >= field->count)
		return Y_BAD_INDEX;
	// Items of a fixed-size field share one length, so a replacement may not change it.
	if (field->fixedSize && field->itemSize != size)
		return Y_BAD_VALUE;
	// The old item's bytes are not subtracted, so the test errs on the strict side: a field of
	// nearly 4 GB may refuse a replacement that would fit.
	if (uint64(field->size) + size > UINT32_MAX)
		return Y_NO_MEMORY;
	// Checks against the field's type, not the one passed in, since the caller may have given
	// Y_ANY_TYPE.
	status_t status = MessageAccess::ValidateItem(field->type, data, size, 0);
	if (status != Y_OK)
		return status;
	_ReplaceItem(*field, static_cast<uint32>(index), data, static_cast<uint32>(size));
	return Y_OK;
}

status_t YMessage::_ReplaceRect(const char* name, int32 index, const y_rect_data& rect)
{
	return _Replace(name, Y_RECT_TYPE, index, &rect, sizeof(rect));
}

status_t YMessage::_ReplacePoint(const char* name, int32 index, const y_point_data& point)
{
	return _Replace(name, Y_POINT_TYPE, index, &point, sizeof(point));
}

status_t YMessage::ReplaceString(const char* name, const char* string)
{
	return ReplaceString(name, 0, string);
}

status_t YMessage::ReplaceString(const char* name, int32 index, const char* string)
{
	if (string == nullptr)
		return Y_BAD_VALUE;
	return _Replace(name, Y_STRING_TYPE, index, string, strlen(string) + 1);
}

status_t YMessage::ReplaceString(const char* name, const YString& string)
{
	return ReplaceString(name, 0, string.String());
}

status_t YMessage::ReplaceString(const char* name, int32 index, const YString& string)
{
	return ReplaceString(name, index, string.String());
}

status_t YMessage::ReplacePointer(const char* name, const void* pointer)
{
	return ReplacePointer(name, 0, pointer);
}

status_t YMessage::ReplacePointer(const char* name, int32 index, const void* pointer)
{
	// Stamps the item with the current process instance again, so a pointer replaced here can be
	// found by this process even if the old one came from another.
	PointerItem item = pointer_item(pointer);
	return _Replace(name, Y_POINTER_TYPE, index, item.bytes, sizeof(item.bytes));
}

status_t YMessage::ReplaceMessenger(const char* name, const YMessenger& messenger)
{
	return ReplaceMessenger(name, 0, messenger);
}

status_t YMessage::ReplaceMessenger(const char* name, int32 index, const YMessenger& messenger)
{
	MessengerItem item = messenger_item(messenger);
	return _Replace(name, Y_MESSENGER_TYPE, index, item.bytes, sizeof(item.bytes));
}

status_t YMessage::ReplaceRef(const char* name, const entry_ref* ref)
{
	return ReplaceRef(name, 0, ref);
}

status_t YMessage::ReplaceRef(const char* name, int32 index, const entry_ref* ref)
{
	if (ref == nullptr)
		return Y_BAD_VALUE;
	std::vector<char> item = ref_item(*ref);
	return _Replace(name, Y_REF_TYPE, index, item.data(), item.size());
}

status_t YMessage::ReplaceMessage(const char* name, const YMessage* message)
{
	return ReplaceMessage(name, 0, message);
}

status_t YMessage::ReplaceMessage(const char* name, int32 index, const YMessage* message)
{
	std::vector<char> item;
	status_t status = message_item(message, &item);
	if (status != Y_OK)
		return status;
	return _Replace(name, Y_MESSAGE_TYPE, index, item.data(), item.size());
}

status_t YMessage::ReplaceFlat(const char* name, const YFlattenable* object)
{
	return ReplaceFlat(name, 0, object);
}

status_t YMessage::ReplaceFlat(const char* name, int32 index, const YFlattenable* object)
{
	std::vector<char> item;
	status_t status = flat_item(object, &item);
	if (status != Y_OK)
		return status;
	// The object's type code must equal the field's. FindFlat is looser, as it asks the object
	// through AllowsTypeCode.
	return _Replace(name, object->TypeCode(), index, item.data(), item.size());
}

status_t YMessage::ReplaceData(const char* name, type_code type, const void* data, ssize_t numBytes)
{
	return ReplaceData(name, type, 0, data, numBytes);
}

status_t YMessage::ReplaceData(const char* name, type_code type, int32 index, const void* data,
                               ssize_t numBytes)
{
	// Tested before the cast, which would turn -1 into the largest size_t.
	if (numBytes < 0)
		return Y_BAD_VALUE;
	return _Replace(name, type, index, data, static_cast<size_t>(numBytes));
}

// ---- Item checks -------------------------------------------------------

status_t MessageAccess::ValidateItem(type_code type, const void* data, size_t size, int32 depth)
{
	const char* bytes = static_cast<const char*>(data);
	size_t required = 0;
	switch (type) {
	case Y_BOOL_TYPE:
	case Y_INT8_TYPE:
	case Y_UINT8_TYPE:
		required = 1;
		break;
	case Y_INT16_TYPE:
	case Y_UINT16_TYPE:
		required = 2;
		break;
	case Y_INT32_TYPE:
	case Y_UINT32_TYPE:
	case Y_FLOAT_TYPE:
		required = 4;
		break;
	case Y_INT64_TYPE:
	case Y_UINT64_TYPE:
	case Y_DOUBLE_TYPE:
	case Y_POINT_TYPE:
		required = 8;
		break;
	case Y_RECT_TYPE:
	case Y_POINTER_TYPE:
		required = 16;
		break;
	case Y_MESSENGER_TYPE: {
		if (size != Y_MESSENGER_FLATTENED_SIZE)
			return Y_BAD_VALUE;
		YMessenger messenger;
		// The messenger is unflattened as a trial and thrown away; only whether it can be read
		// counts.
		return MessengerAccess::Unflatten(&messenger, data) ? Y_OK : Y_BAD_VALUE;
	}
	case Y_STRING_TYPE:
	case Y_MIME_STRING_TYPE:
		// The size is tested first because an empty item has no last byte to look at. Nulls
		// further inside are allowed.
		return size > 0 && bytes[size - 1] == '\0' ? Y_OK : Y_BAD_VALUE;
	case Y_REF_TYPE: {
		// The head must be followed by at least the ending null, so 13 bytes is the smallest ref.
		if (size <= kRefHeaderSize || bytes[size - 1] != '\0')
			return Y_BAD_VALUE;
		// The first null must also be the last byte. For "notes" in 18 bytes, strnlen gives 5 and
		// 18 - 12 - 1 is 5 too; a null within the name would make it shorter and the item is
		// refused.
		size_t nameLength = strnlen(bytes + kRefHeaderSize, size - kRefHeaderSize);
		return nameLength == size - kRefHeaderSize - 1 && nameLength < Y_FILE_NAME_LENGTH
		           ? Y_OK
		           : Y_BAD_VALUE;
	}
	case Y_MESSAGE_TYPE: {
		// Stops nesting that goes too deep before another level is unflattened; each level passes
		// on depth + 1.
		if (depth >= Y_MESSAGE_MAX_DEPTH)
			return Y_BAD_VALUE;
		YMessage nested;
		return Unflatten(nested, data, size, false, depth + 1) == Y_OK ? Y_OK : Y_BAD_VALUE;
	}
	default:
		// A type not listed above is stored with whatever size and content it has, so its reader
		// must check the bytes itself.
		return Y_OK;
	}
	return size == required ? Y_OK : Y_BAD_VALUE;
}

// Tells whether ValidateItem can judge a type without reading its bytes. The types listed here are
// the ones whose case there looks at content, so a new content check there needs an entry here as
// well. Types unknown to both give true, since ValidateItem accepts them unread.
bool MessageAccess::ValidatesBySize(type_code type)
{
	switch (type) {
	case Y_MESSENGER_TYPE:
	case Y_STRING_TYPE:
	case Y_MIME_STRING_TYPE:
	case Y_REF_TYPE:
	case Y_MESSAGE_TYPE:
		return false;
	default:
		return true;
	}
}
