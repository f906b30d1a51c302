// YMessage itself: construction and copies, the field information,
// specifiers, drop information and the delivery state it shows. The typed
// items are in MessageFields.cpp, flattening in MessageFlatten.cpp, replies in
// Delivery.cpp.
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

// Keeps a message as a list of named fields, each with its name and items in one run of bytes, and
// copies, renames, describes and prints them. Lookups go through _FindField, a linear search by
// name, so names must stay unique. Delivery state sits apart in the optional fRouting, absent on a
// new message; without it the delivery queries answer false, null or a default messenger.
// Specifiers are flattened messages in one ordinary field, with fCurrentSpecifier as a cursor into
// it and -1 for none.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "items are stored in memory as they are flattened: little-endian");

namespace {

constexpr const char* kSpecifiersField = "oz:specifiers";
constexpr const char* kDropPointField = "_drop_point_";
constexpr const char* kDropOffsetField = "_drop_offset_";

} // namespace

// ---- Construction ----------------------------------------------------------

YMessage::YMessage() : YMessage(0) {}

YMessage::YMessage(uint32 what)
    : what(what), fInlineUsed(0), fInlineLive(0), fTopChunk(0), fItemCount(0),
      fCurrentSpecifier(-1), fDropOffsetScratch{0, 0}
{
}

// Of the routing only the dropped flag is copied. The copy counts as not delivered and has no
// waiting source, so an owed reply stays with the original.
YMessage::YMessage(const YMessage& other) : YMessage(other.what)
{
	_CopyFieldsFrom(other);
	fCurrentSpecifier = other.fCurrentSpecifier;
	if (other.fRouting && other.fRouting->dropped)
		MessageAccess::Routing(*this).dropped = true;
}

YMessage& YMessage::operator=(const YMessage& other)
{
	// Without this test, self-assignment would go on to reset its own fRouting and lose the
	// delivery state.
	if (this == &other)
		return *this;
	// Must run while fRouting still describes the old delivery, because the reset below discards
	// it.
	_SendNoReplyIfNeeded();
	what = other.what;
	_CopyFieldsFrom(other);
	fCurrentSpecifier = other.fCurrentSpecifier;
	fRouting.reset();
	fSpecifierScratch.reset();
	if (other.fRouting && other.fRouting->dropped)
		MessageAccess::Routing(*this).dropped = true;
	return *this;
}

YMessage::~YMessage()
{
	_SendNoReplyIfNeeded();
}

// ---- Information -------------------------------------------------------------

YMessage::Field* YMessage::_FindField(const char* name)
{
	if (name == nullptr)
		return nullptr;
	for (Field& field : fFields) {
		if (field.name == name)
			return &field;
	}
	return nullptr;
}

const YMessage::Field* YMessage::_FindField(const char* name) const
{
	return const_cast<YMessage*>(this)->_FindField(name);
}

status_t YMessage::GetInfo(type_code type, int32 index, const char** nameFound,
                           type_code* typeFound, int32* countFound) const
{
	// The index counts only fields that match the type: with fields of int32, string and int32,
	// asking for int32 at index 1 finds the third field.
	if (index < 0)
		return Y_BAD_INDEX;
	int32 matching = 0;
	for (const Field& field : fFields) {
		if (type != Y_ANY_TYPE && field.type != type)
			continue;
		if (matching++ == index) {
			if (nameFound != nullptr)
				*nameFound = field.name.c_str();
			if (typeFound != nullptr)
				*typeFound = field.type;
			if (countFound != nullptr)
				*countFound = static_cast<int32>(field.count);
			return Y_OK;
		}
	}
	// No match at all gives Y_BAD_TYPE, also for an empty message asked for Y_ANY_TYPE.
	// Y_BAD_INDEX means that some fields matched, but too few to reach the index.
	return matching == 0 ? Y_BAD_TYPE : Y_BAD_INDEX;
}

status_t YMessage::GetInfo(type_code type, int32 index, char** nameFound, type_code* typeFound,
                           int32* countFound) const
{
	const char* name = nullptr;
	status_t status = GetInfo(type, index, &name, typeFound, countFound);
	// The pointer still leads into the field's own name, which lookups compare against, so the
	// caller must not write through it.
	if (status == Y_OK && nameFound != nullptr)
		*nameFound = const_cast<char*>(name);
	return status;
}

status_t YMessage::GetInfo(const char* name, type_code* typeFound, int32* countFound) const
{
	return GetInfo(name, typeFound, countFound, nullptr);
}

status_t YMessage::GetInfo(const char* name, type_code* typeFound, bool* fixedSize) const
{
	return GetInfo(name, typeFound, nullptr, fixedSize);
}

status_t YMessage::GetInfo(const char* name, type_code* typeFound, int32* countFound,
                           bool* fixedSize) const
{
	if (name == nullptr)
		return Y_BAD_VALUE;
	const Field* field = _FindField(name);
	if (field == nullptr)
		return Y_NAME_NOT_FOUND;
	if (typeFound != nullptr)
		*typeFound = field->type;
	if (countFound != nullptr)
		*countFound = static_cast<int32>(field->count);
	if (fixedSize != nullptr)
		*fixedSize = field->fixedSize;
	return Y_OK;
}

int32 YMessage::CountNames(type_code type) const
{
	int32 count = 0;
	for (const Field& field : fFields) {
		if (type == Y_ANY_TYPE || field.type == type)
			count++;
	}
	return count;
}

bool YMessage::IsEmpty() const
{
	return fFields.empty();
}

bool YMessage::HasData(const char* name, type_code type, int32 index) const
{
	// _FindItem writes both outputs without a null check, so they need somewhere to go although
	// only the status matters here.
	const void* data;
	size_t size;
	return _FindItem(name, type, index, &data, &size) == Y_OK;
}

// The field keeps its place, type and items. Renaming a field to its present name succeeds, but
// the field must exist; a name held by another field is refused, as two fields of one name would
// hide the second from _FindField.
status_t YMessage::Rename(const char* oldName, const char* newName)
{
	if (!YAppPrivate::is_valid_field_name(oldName) || !YAppPrivate::is_valid_field_name(newName))
		return Y_BAD_VALUE;
	Field* field = _FindField(oldName);
	if (field == nullptr)
		return Y_NAME_NOT_FOUND;
	if (strcmp(oldName, newName) == 0)
		return Y_OK;
	if (_FindField(newName) != nullptr)
		return Y_NAME_IN_USE;
	// The name is in the field's bytes too, before its items.
	uint32 oldLength = static_cast<uint32>(field->name.size());
	// The length and the copy are taken before _Splice, since newName may point into this
	// message's own items, whose bytes _Splice may move.
	uint32 newLength = static_cast<uint32>(strlen(newName));
	std::string name(newName);
	char* room = _Splice(*field, Field::kHeaderSize, oldLength, newLength);
	if (room == nullptr)
		return Y_NO_MEMORY;
	memcpy(room, name.data(), newLength);
	_Bytes(*field)[5] = static_cast<char>(newLength);
	// Item offsets count past the name, so each shifts by the change in its length: going from 3
	// letters to 5 turns an offset of 30 into 32. For a shorter name the unsigned arithmetic wraps
	// and still comes out right.
	for (uint32& item : field->items)
		item = item - oldLength + newLength;
	field->name = std::move(name);
	return Y_OK;
}

static void print_code(uint32 code)
{
	// The highest byte comes first, so 0x44415441 prints as 'DATA'. One unprintable byte is enough
	// to switch to hexadecimal, so 0 prints as 0x00000000.
	char text[5] = {static_cast<char>(code >> 24), static_cast<char>(code >> 16),
	                static_cast<char>(code >> 8), static_cast<char>(code), '\0'};
	bool printable = true;
	for (int i = 0; i < 4; i++)
		printable = printable && isprint(static_cast<unsigned char>(text[i]));
	if (printable)
		printf("'%s'", text);
	else
		printf("0x%08" PRIx32, code);
}

void YMessage::PrintToStream() const
{
	printf("YMessage(");
	print_code(what);
	printf(") {\n");
	for (const Field& field : fFields) {
		for (size_t i = 0; i < field.count; i++) {
			size_t size;
			const char* item = _ItemData(field, i, &size);
			printf("        %s[%zu], type = ", field.name.c_str(), i);
			print_code(field.type);
			printf(", size = %zu", size);
			switch (field.type) {
			case Y_STRING_TYPE:
			case Y_MIME_STRING_TYPE:
				// Printing with %s relies on the ending null that ValidateItem demands of both
				// string types.
				printf(", string = \"%s\"", item);
				break;
			case Y_INT32_TYPE: {
				int32 value;
				// Copied rather than read through a cast pointer, as the item's address need not
				// be aligned for its type.
				memcpy(&value, item, 4);
				printf(", int32 = %" PRId32, value);
				break;
			}
			case Y_INT64_TYPE: {
				int64 value;
				memcpy(&value, item, 8);
				printf(", int64 = %" PRId64, value);
				break;
			}
			case Y_BOOL_TYPE:
				printf(", bool = %s", item[0] != 0 ? "true" : "false");
				break;
			case Y_REF_TYPE: {
				entry_ref ref;
				FindRef(field.name.c_str(), static_cast<int32>(i), &ref);
				printf(", entry_ref = (%" PRId32 ", %" PRId64 ", \"%s\")", ref.device,
				       ref.directory, ref.name != nullptr ? ref.name : "");
				break;
			}
			default:
				break;
			}
			printf("\n");
		}
	}
	printf("}\n");
}

// ---- Delivery state ------------------------------------------------------------

bool YMessage::WasDelivered() const
{
	return fRouting && fRouting->delivered;
}

bool YMessage::IsSystem() const
{
	// Looks at the top byte alone: '_' is 0x5F, so codes from 0x5F000000 to 0x5FFFFFFF count as
	// system messages.
	return (what >> 24) == '_';
}

bool YMessage::IsReply() const
{
	return fRouting && fRouting->isReply;
}

const YMessage* YMessage::Previous() const
{
	return fRouting ? fRouting->previous.get() : nullptr;
}

bool YMessage::IsSourceWaiting() const
{
	// Turns false once a reply is recorded, even if sourceWaiting is still set.
	return fRouting && fRouting->sourceWaiting && !fRouting->replied;
}

bool YMessage::IsSourceRemote() const
{
	return fRouting && fRouting->remote;
}

YMessenger YMessage::ReturnAddress() const
{
	return fRouting ? fRouting->replyTo : YMessenger();
}

bool YMessage::WasDropped() const
{
	return fRouting && fRouting->dropped;
}

// Gives zeros unless the message is marked as dropped, even if fields with these names exist. A
// missing field also leaves zeros, since _FindPoint writes only on success.
y_point_data YMessage::_DropPoint(y_point_data* offset) const
{
	y_point_data where{0, 0};
	if (offset != nullptr)
		*offset = y_point_data{0, 0};
	if (!WasDropped())
		return where;
	_FindPoint(kDropPointField, 0, &where);
	if (offset != nullptr)
		_FindPoint(kDropOffsetField, 0, offset);
	return where;
}

status_t YMessage::SetDropInfo(y_point_data where, y_point_data offset)
{
	// A second call replaces the point instead of adding another item, so index 0 stays the one
	// that _DropPoint reads.
	status_t status = HasData(kDropPointField, Y_POINT_TYPE)
	                      ? _ReplacePoint(kDropPointField, 0, where)
	                      : _AddPoint(kDropPointField, where);
	if (status == Y_OK) {
		status = HasData(kDropOffsetField, Y_POINT_TYPE)
		             ? _ReplacePoint(kDropOffsetField, 0, offset)
		             : _AddPoint(kDropOffsetField, offset);
	}
	// Done last, so this call marks the message as dropped only once both fields are stored.
	if (status == Y_OK)
		MessageAccess::Routing(*this).dropped = true;
	return status;
}

// ---- Specifiers ------------------------------------------------------------------

status_t YMessage::AddSpecifier(const char* property)
{
	if (property == nullptr)
		return Y_BAD_VALUE;
	YMessage specifier(Y_DIRECT_SPECIFIER);
	specifier.AddString("property", property);
	return AddSpecifier(&specifier);
}

status_t YMessage::AddSpecifier(const char* property, int32 index)
{
	if (property == nullptr || index < 0)
		return Y_BAD_VALUE;
	YMessage specifier(Y_INDEX_SPECIFIER);
	specifier.AddString("property", property);
	specifier.AddInt32("index", index);
	return AddSpecifier(&specifier);
}

status_t YMessage::AddSpecifier(const char* property, int32 index, int32 range)
{
	if (property == nullptr || index < 0 || range < 0)
		return Y_BAD_VALUE;
	YMessage specifier(Y_RANGE_SPECIFIER);
	specifier.AddString("property", property);
	specifier.AddInt32("index", index);
	specifier.AddInt32("range", range);
	return AddSpecifier(&specifier);
}

status_t YMessage::AddSpecifier(const char* property, const char* name)
{
	if (property == nullptr || name == nullptr)
		return Y_BAD_VALUE;
	YMessage specifier(Y_NAME_SPECIFIER);
	specifier.AddString("property", property);
	specifier.AddString("name", name);
	return AddSpecifier(&specifier);
}

// The forms above build a small message and end here. A null specifier is refused by AddMessage
// with Y_BAD_VALUE. The new specifier becomes the current one: after a third is added,
// fCurrentSpecifier is 2.
status_t YMessage::AddSpecifier(const YMessage* specifier)
{
	status_t status = AddMessage(kSpecifiersField, specifier);
	if (status != Y_OK)
		return status;
	const Field* field = _FindField(kSpecifiersField);
	fCurrentSpecifier = static_cast<int32>(field->count) - 1;
	return Y_OK;
}

status_t YMessage::SetCurrentSpecifier(int32 index)
{
	const Field* field = _FindField(kSpecifiersField);
	if (field == nullptr || field->type != Y_MESSAGE_TYPE || index < 0 ||
	    index >= static_cast<int32>(field->count))
		return Y_BAD_INDEX;
	fCurrentSpecifier = index;
	return Y_OK;
}

status_t YMessage::GetCurrentSpecifier(int32* index, YMessage* specifier, int32* form,
                                       const char** property) const
{
	// Filled in even when the call then fails, with -1 if no specifier is current.
	if (index != nullptr)
		*index = fCurrentSpecifier;
	if (fCurrentSpecifier < 0 || !HasSpecifiers())
		return Y_BAD_SCRIPT_SYNTAX;
	YMessage* into = specifier;
	// The property pointer leads into the message that was read, so without a caller's message it
	// needs one that outlives this call. The scratch message is overwritten by the next such call
	// and freed by assignment or MakeEmpty, which ends the pointer's life.
	if (into == nullptr) {
		if (fSpecifierScratch == nullptr)
			fSpecifierScratch = std::make_unique<YMessage>();
		into = fSpecifierScratch.get();
	}
	status_t status = FindMessage(kSpecifiersField, fCurrentSpecifier, into);
	if (status != Y_OK)
		return status;
	if (form != nullptr)
		*form = static_cast<int32>(into->what);
	// A specifier without a property string is still a success, with a null property.
	if (property != nullptr && into->FindString("property", property) != Y_OK)
		*property = nullptr;
	return Y_OK;
}

bool YMessage::HasSpecifiers() const
{
	return HasData(kSpecifiersField, Y_MESSAGE_TYPE);
}

status_t YMessage::PopSpecifier()
{
	if (fCurrentSpecifier < 0 || !HasSpecifiers())
		return Y_BAD_VALUE;
	// Only the cursor moves; the specifier stays in its field and SetCurrentSpecifier can return
	// to it. Popping index 0 leaves -1, after which a further pop fails.
	fCurrentSpecifier--;
	return Y_OK;
}

// ---- Routing access -----------------------------------------------------------------------

MessageRouting& MessageAccess::Routing(YMessage& message)
{
	// Asking creates the state, so code that only wants to look must test fRouting itself, as the
	// queries above do.
	if (!message.fRouting)
		message.fRouting.emplace();
	return *message.fRouting;
}

// Unlike a copy, this hands over the whole delivery state with the fields, including a reply still
// owed.
void MessageAccess::MoveInto(YMessage& to, YMessage& from)
{
	if (&to == &from)
		return;
	to._SendNoReplyIfNeeded();
	to.what = from.what;
	to._MoveFieldsFrom(from);
	to.fCurrentSpecifier = from.fCurrentSpecifier;
	to.fRouting = std::move(from.fRouting);
	// A moved-from std::optional still holds a value, so without the reset the source would go on
	// looking delivered.
	from.fRouting.reset();
	to.fSpecifierScratch.reset();
	from.fCurrentSpecifier = -1;
}
