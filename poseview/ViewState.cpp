/*
 * Turns columns and view states into records and back, in two forms that share the same checks.
 * The stream form is a run of untagged values behind a key and a version, so reader and writer
 * must agree on the order and size of each value. The message form finds its values by name. A
 * reader fills a fresh object, passes it through Sound() and returns it to the caller, who owns
 * it; on failure it deletes the object and returns null. The setters of the view state go through
 * one helper that tracks whether there is something to save.
 */
#include "poseview/ViewState.h"

#include "services/Utilities.h"

#include "app/Message.h"
#include "support/ByteOrder.h"
#include "support/DataIO.h"
#include "support/Errors.h"
#include "support/TypeConstants.h"

namespace YPrivate {

namespace {

// Limits beyond which a stored column is damage.
constexpr int32 kMaxColumnTextLength = 500;
constexpr float kMaxColumnCoordinate = 10000;

template <typename T> bool ReadValue(YMallocIO* stream, T* value)
{
	// A short read counts as a failure, so a record that is cut off inside a value is refused. The
	// bytes arrive as stored; swapping is left to the callers.
	return stream->Read(value, sizeof(T)) == static_cast<ssize_t>(sizeof(T));
}

template <typename T> void WriteValue(YMallocIO* stream, const T& value)
{
	// The size of T decides how many bytes go out, so changing the type of a field or constant
	// passed here changes the record layout and calls for a new archive version.
	stream->Write(&value, sizeof(T));
}

bool ReadPoint(YMallocIO* stream, YPoint* point, bool endianSwap)
{
	// x comes before y, as ArchiveToStream() writes them. When only y fails, x has already been
	// overwritten; the callers then drop the whole object.
	if (!ReadValue(stream, &point->x) || !ReadValue(stream, &point->y))
		return false;
	if (endianSwap)
		point->Set(swap_float(point->x), swap_float(point->y));
	return true;
}

bool ReadUInt32(YMallocIO* stream, uint32* value, bool endianSwap)
{
	if (!ReadValue(stream, value))
		return false;
	if (endianSwap)
		*value = swap_uint32(*value);
	return true;
}

bool ReadFloat(YMallocIO* stream, float* value, bool endianSwap)
{
	if (!ReadValue(stream, value))
		return false;
	if (endianSwap)
		*value = swap_float(*value);
	return true;
}

bool StoredViewMode(uint32 mode)
{
	// kNoIconsMode is left out and so refused. 0 passes here because the last icon mode may be 0;
	// Sound() rules it out for the view mode itself.
	return mode == 0 || mode == kIconMode || mode == kListMode || mode == kMiniIconMode;
}

uint32 ViewStateKey()
{
	// The key is derived from this name and type both on writing and on reading. Changing either
	// makes records already stored fail the key check.
	return AttrHashString("YViewState", Y_OBJECT_TYPE);
}

uint32 ColumnKey()
{
	return AttrHashString("YColumn", Y_OBJECT_TYPE);
}

} // namespace

// #pragma mark - YColumn

YColumn::YColumn(const char* title, float offset, float width, int32 alignment,
                 const char* attrName, uint32 attrType, bool statField, bool editable)
    : fTitle(title), fOffset(offset), fWidth(width), fAlignment(alignment), fAttrName(attrName),
      fAttrHash(AttrHashString(attrName, attrType)), fAttrType(attrType), fStatField(statField),
      fEditable(editable)
{
}

bool YColumn::Sound() const
{
	// The limits themselves pass: a width of 10000 is accepted, 10001 is not. Each number must
	// satisfy a comparison, so a NaN offset or width is refused as well.
	return fTitle.Length() <= kMaxColumnTextLength && fOffset >= 0 &&
	       fOffset <= kMaxColumnCoordinate && fWidth >= 0 && fWidth <= kMaxColumnCoordinate &&
	       fAlignment >= 0 && fAlignment <= 2 && fAttrName.Length() <= kMaxColumnTextLength;
}

YColumn* YColumn::InstantiateFromStream(YMallocIO* stream, bool endianSwap)
{
	uint32 key = ColumnKey();
	int32 version = kColumnStateArchiveVersion;
	// The expected values are swapped, to match the bytes of a record from a machine of the other
	// byte order: version 21, 0x00000015, is then looked for as 0x15000000.
	if (endianSwap) {
		key = swap_uint32(key);
		version = swap_int32(version);
	}
	if (!ValidateStream(stream, key, version))
		return nullptr;

	YColumn* column = new YColumn;
	// Read as unsigned to share ReadUInt32() and cast back below. A stored 0xFFFFFFFF becomes -1,
	// which Sound() refuses.
	uint32 alignment = 0;
	// The order is that of ArchiveToStream(), and the chain stops at the first failure. Swapping
	// two fields of equal size would go unnoticed by the reads and mix up their values.
	bool read = StringFromStream(&column->fTitle, stream, endianSwap) == Y_OK &&
	            ReadFloat(stream, &column->fOffset, endianSwap) &&
	            ReadFloat(stream, &column->fWidth, endianSwap) &&
	            ReadUInt32(stream, &alignment, endianSwap) &&
	            StringFromStream(&column->fAttrName, stream, endianSwap) == Y_OK &&
	            ReadUInt32(stream, &column->fAttrHash, endianSwap) &&
	            ReadUInt32(stream, &column->fAttrType, endianSwap);
	// Flags are single bytes; any value other than 0 counts as set.
	uint8 statField = 0;
	uint8 editable = 0;
	// Testing read first keeps the flags from being taken out of a stream that has already failed.
	read = read && ReadValue(stream, &statField) && ReadValue(stream, &editable);
	column->fAlignment = static_cast<int32>(alignment);
	column->fStatField = statField != 0;
	column->fEditable = editable != 0;
	// After a failure here the stream stands wherever reading stopped, not necessarily at the
	// start of a next record.
	if (!read || !column->Sound()) {
		delete column;
		return nullptr;
	}
	return column;
}

YColumn* YColumn::InstantiateFromMessage(const YMessage& message, int32 index)
{
	int32 version = 0;
	// The same index is used for every name, so the values of one column must sit at the same
	// position under each of them.
	if (message.FindInt32("YColumn:version", index, &version) != Y_OK ||
	    version != kColumnStateArchiveVersion)
		return nullptr;

	YColumn* column = new YColumn;
	int32 hash = 0;
	int32 type = 0;
	// All fields are required, unlike in a view state's message, where absent ones keep their
	// defaults.
	bool read = message.FindString("YColumn:fTitle", index, &column->fTitle) == Y_OK &&
	            message.FindFloat("YColumn:fOffset", index, &column->fOffset) == Y_OK &&
	            message.FindFloat("YColumn:fWidth", index, &column->fWidth) == Y_OK &&
	            message.FindInt32("YColumn:fAlignment", index, &column->fAlignment) == Y_OK &&
	            message.FindString("YColumn:fAttrName", index, &column->fAttrName) == Y_OK &&
	            message.FindInt32("YColumn:fAttrHash", index, &hash) == Y_OK &&
	            message.FindInt32("YColumn:fAttrType", index, &type) == Y_OK &&
	            message.FindBool("YColumn:fStatField", index, &column->fStatField) == Y_OK &&
	            message.FindBool("YColumn:fEditable", index, &column->fEditable) == Y_OK;
	// The hash and type travel as int32 and are cast back with their bits unchanged: 0xFFFFFFFF is
	// carried as -1.
	column->fAttrHash = static_cast<uint32>(hash);
	column->fAttrType = static_cast<uint32>(type);
	if (!read || !column->Sound()) {
		delete column;
		return nullptr;
	}
	return column;
}

void YColumn::ArchiveToStream(YMallocIO* stream) const
{
	WriteValue(stream, ColumnKey());
	WriteValue(stream, kColumnStateArchiveVersion);
	StringToStream(&fTitle, stream);
	WriteValue(stream, fOffset);
	WriteValue(stream, fWidth);
	WriteValue(stream, fAlignment);
	StringToStream(&fAttrName, stream);
	WriteValue(stream, fAttrHash);
	WriteValue(stream, fAttrType);
	// Written as one byte, which is what the reader takes, whatever the size of bool.
	WriteValue(stream, static_cast<uint8>(fStatField));
	WriteValue(stream, static_cast<uint8>(fEditable));
}

void YColumn::ArchiveToMessage(YMessage& message) const
{
	// Every field is added even when it is 0 or false. Leaving one out would shift the later
	// columns of the same message against their other values.
	message.AddInt32("YColumn:version", kColumnStateArchiveVersion);
	message.AddString("YColumn:fTitle", fTitle);
	message.AddFloat("YColumn:fOffset", fOffset);
	message.AddFloat("YColumn:fWidth", fWidth);
	message.AddInt32("YColumn:fAlignment", fAlignment);
	message.AddString("YColumn:fAttrName", fAttrName);
	message.AddInt32("YColumn:fAttrHash", static_cast<int32>(fAttrHash));
	message.AddInt32("YColumn:fAttrType", static_cast<int32>(fAttrType));
	message.AddBool("YColumn:fStatField", fStatField);
	message.AddBool("YColumn:fEditable", fEditable);
}

// #pragma mark - YViewState

YViewState::YViewState()
    : fViewMode(kListMode), fLastIconMode(0), fListOrigin(0, 0), fIconOrigin(0, 0),
      fPrimarySortAttr(AttrHashString("_stat/name", Y_STRING_TYPE)), fSecondarySortAttr(0),
      fPrimarySortType(Y_STRING_TYPE), fSecondarySortType(0), fReverseSort(false),
      fStateNeedsSaving(false)
{
}

bool YViewState::Sound() const
{
	// 0 is "none yet" for the last icon mode only: a view in mode 0 would
	// show no entries.
	return fViewMode != 0 && StoredViewMode(fViewMode) && StoredViewMode(fLastIconMode);
}

YViewState* YViewState::InstantiateFromStream(YMallocIO* stream, bool endianSwap)
{
	uint32 key = ViewStateKey();
	int32 version = kViewStateArchiveVersion;
	if (endianSwap) {
		key = swap_uint32(key);
		version = swap_int32(version);
	}
	if (!ValidateStream(stream, key, version))
		return nullptr;

	YViewState* state = new YViewState;
	uint8 reverse = 0;
	// The sort fields are stored as attribute and type of the primary key, then of the secondary,
	// which is not the order in which the members are declared.
	bool read = ReadUInt32(stream, &state->fViewMode, endianSwap) &&
	            ReadUInt32(stream, &state->fLastIconMode, endianSwap) &&
	            ReadPoint(stream, &state->fListOrigin, endianSwap) &&
	            ReadPoint(stream, &state->fIconOrigin, endianSwap) &&
	            ReadUInt32(stream, &state->fPrimarySortAttr, endianSwap) &&
	            ReadUInt32(stream, &state->fPrimarySortType, endianSwap) &&
	            ReadUInt32(stream, &state->fSecondarySortAttr, endianSwap) &&
	            ReadUInt32(stream, &state->fSecondarySortType, endianSwap) &&
	            ReadValue(stream, &reverse);
	state->fReverseSort = reverse != 0;
	if (!read || !state->Sound()) {
		delete state;
		return nullptr;
	}
	// The fields were filled directly, not through the setters, so a state just read does not
	// count as needing to be saved.
	return state;
}

YViewState* YViewState::InstantiateFromMessage(const YMessage& message)
{
	int32 version = 0;
	// The version is the one field that must be present. A message holding nothing else gives the
	// constructor's state: list mode, sorted by "_stat/name".
	if (message.FindInt32("ViewState:version", &version) != Y_OK ||
	    version != kViewStateArchiveVersion)
		return nullptr;

	YViewState* state = new YViewState;
	int32 value = 0;
	// value is shared by all these lookups, so it is copied only on success; otherwise a field
	// could take over what an earlier lookup left there.
	if (message.FindInt32("ViewState:fViewMode", &value) == Y_OK)
		state->fViewMode = static_cast<uint32>(value);
	if (message.FindInt32("ViewState:fLastIconMode", &value) == Y_OK)
		state->fLastIconMode = static_cast<uint32>(value);
	message.FindPoint("ViewState:fListOrigin", &state->fListOrigin);
	message.FindPoint("ViewState:fIconOrigin", &state->fIconOrigin);
	if (message.FindInt32("ViewState:fPrimarySortAttr", &value) == Y_OK)
		state->fPrimarySortAttr = static_cast<uint32>(value);
	if (message.FindInt32("ViewState:fPrimarySortType", &value) == Y_OK)
		state->fPrimarySortType = static_cast<uint32>(value);
	if (message.FindInt32("ViewState:fSecondarySortAttr", &value) == Y_OK)
		state->fSecondarySortAttr = static_cast<uint32>(value);
	if (message.FindInt32("ViewState:fSecondarySortType", &value) == Y_OK)
		state->fSecondarySortType = static_cast<uint32>(value);
	message.FindBool("ViewState:fReverseSort", &state->fReverseSort);
	// Needed although absent fields are fine: a mode that is present may still be one that cannot
	// be shown, such as 0.
	if (!state->Sound()) {
		delete state;
		return nullptr;
	}
	return state;
}

void YViewState::ArchiveToStream(YMallocIO* stream) const
{
	WriteValue(stream, ViewStateKey());
	WriteValue(stream, kViewStateArchiveVersion);
	WriteValue(stream, fViewMode);
	WriteValue(stream, fLastIconMode);
	WriteValue(stream, fListOrigin.x);
	WriteValue(stream, fListOrigin.y);
	WriteValue(stream, fIconOrigin.x);
	WriteValue(stream, fIconOrigin.y);
	WriteValue(stream, fPrimarySortAttr);
	WriteValue(stream, fPrimarySortType);
	WriteValue(stream, fSecondarySortAttr);
	WriteValue(stream, fSecondarySortType);
	WriteValue(stream, static_cast<uint8>(fReverseSort));
}

void YViewState::ArchiveToMessage(YMessage& message) const
{
	message.AddInt32("ViewState:version", kViewStateArchiveVersion);
	message.AddInt32("ViewState:fViewMode", static_cast<int32>(fViewMode));
	message.AddInt32("ViewState:fLastIconMode", static_cast<int32>(fLastIconMode));
	message.AddPoint("ViewState:fListOrigin", fListOrigin);
	message.AddPoint("ViewState:fIconOrigin", fIconOrigin);
	message.AddInt32("ViewState:fPrimarySortAttr", static_cast<int32>(fPrimarySortAttr));
	message.AddInt32("ViewState:fPrimarySortType", static_cast<int32>(fPrimarySortType));
	message.AddInt32("ViewState:fSecondarySortAttr", static_cast<int32>(fSecondarySortAttr));
	message.AddInt32("ViewState:fSecondarySortType", static_cast<int32>(fSecondarySortType));
	message.AddBool("ViewState:fReverseSort", fReverseSort);
}

template <typename T> void YViewState::Change(T& field, const T& value)
{
	// Setting the value a field already has leaves the flag alone. Changing a value and then
	// changing it back still leaves the state marked until MarkSaved().
	if (field == value)
		return;
	field = value;
	fStateNeedsSaving = true;
}

void YViewState::SetViewMode(uint32 mode)
{
	// The mode is not checked here, only on reading: pass one that StoredViewMode() accepts and
	// that is not 0, or the archived state will be refused later.
	Change(fViewMode, mode);
}

void YViewState::SetLastIconMode(uint32 mode)
{
	Change(fLastIconMode, mode);
}

void YViewState::SetListOrigin(YPoint origin)
{
	Change(fListOrigin, origin);
}

void YViewState::SetIconOrigin(YPoint origin)
{
	Change(fIconOrigin, origin);
}

void YViewState::SetPrimarySort(uint32 attr)
{
	// Sets the attribute hash alone. Its type is a separate field, so a caller that switches to an
	// attribute of another type must also call SetPrimarySortType().
	Change(fPrimarySortAttr, attr);
}

void YViewState::SetSecondarySort(uint32 attr)
{
	Change(fSecondarySortAttr, attr);
}

void YViewState::SetPrimarySortType(uint32 type)
{
	Change(fPrimarySortType, type);
}

void YViewState::SetSecondarySortType(uint32 type)
{
	Change(fSecondarySortType, type);
}

void YViewState::SetReverseSort(bool reverse)
{
	Change(fReverseSort, reverse);
}

} // namespace YPrivate
