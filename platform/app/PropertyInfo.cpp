// YPropertyInfo: matching requests against a property table, and the table's
// flattened form (documented in PropertyInfo.h).
#include "app/PropertyInfo.h"

#include "app/Message.h"
#include "app/Wire.h"
#include "support/Errors.h"
#include "support/TypeConstants.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <deque>

using YAppPrivate::WireReader;
using YAppPrivate::WireWriter;

namespace {

// Matches requests against a property table, which ends at the first row with a null name, and
// turns such a table into bytes and back. FlattenedSize and Flatten both run write_table, so the
// size and the content agree. Unflatten builds its rows and strings aside in an Owned and switches
// to them only once the whole input has been read. A table given to the constructor is used in
// place, so it must outlive the object.
constexpr uint32 kMagic = 0x31495050; // "PPI1"
// Limits the row count accepted from a flattened form, before a row is read: 4096 passes, 4097 is
// bad data.
constexpr uint32 kMaxProperties = 4096;

// A list ends at its first zero or at the end of the array, so a full list carries no terminator.
int32 list_length(const uint32* list)
{
	int32 count = 0;
	while (count < Y_PROPERTY_LIST_SIZE && list[count] != 0)
		count++;
	return count;
}

int32 pair_count(const compound_type& type)
{
	int32 count = 0;
	while (count < Y_COMPOUND_TYPE_PAIRS && type.pairs[count].name != nullptr)
		count++;
	return count;
}

// A slot without pairs ends the slots, which is why Unflatten refuses a pair count of zero.
int32 slot_count(const property_info& info)
{
	int32 count = 0;
	while (count < Y_COMPOUND_TYPE_SLOTS && pair_count(info.ctypes[count]) > 0)
		count++;
	return count;
}

bool contains(const uint32* list, uint32 value)
{
	for (int32 i = 0; i < Y_PROPERTY_LIST_SIZE && list[i] != 0; i++) {
		if (list[i] == value)
			return true;
	}
	return false;
}

// The length has to fit 16 bits, so longer text is cut at 65535 bytes. Null is written as length 0
// and reads back as an empty string.
void write_text(WireWriter& out, const char* text)
{
	size_t length = text != nullptr ? strnlen(text, 0xFFFF) : 0;
	out.U16(static_cast<uint16>(length));
	out.Bytes(text, length);
}

void write_list(WireWriter& out, const uint32* list)
{
	int32 count = list_length(list);
	out.U8(static_cast<uint8>(count));
	for (int32 i = 0; i < count; i++)
		out.U32(list[i]);
}

void write_table(WireWriter& out, const property_info* properties, int32 count)
{
	out.U32(kMagic);
	out.U32(static_cast<uint32>(count));
	for (int32 row = 0; row < count; row++) {
		const property_info& info = properties[row];
		write_text(out, info.name);
		write_text(out, info.usage);
		out.U32(info.extra_data);
		write_list(out, info.commands);
		write_list(out, info.specifiers);
		write_list(out, info.types);
		int32 slots = slot_count(info);
		out.U8(static_cast<uint8>(slots));
		for (int32 s = 0; s < slots; s++) {
			int32 pairs = pair_count(info.ctypes[s]);
			out.U8(static_cast<uint8>(pairs));
			for (int32 p = 0; p < pairs; p++) {
				write_text(out, info.ctypes[s].pairs[p].name);
				out.U32(info.ctypes[s].pairs[p].type);
			}
		}
	}
}

} // namespace

// The rows and strings of a table read from a flattened form.
struct YPropertyInfo::Owned
{
	// A deque, because rows keep pointers into these strings: appending to it leaves the earlier
	// elements in place, while a growing vector would move them.
	std::deque<std::string> strings;
	std::vector<property_info> rows;

	const char* Keep(const uint8* bytes, size_t length)
	{
		strings.emplace_back(reinterpret_cast<const char*>(bytes), length);
		return strings.back().c_str();
	}
};

YPropertyInfo::YPropertyInfo(const property_info* properties) : fProperties(properties) {}

YPropertyInfo::~YPropertyInfo() {}

int32 YPropertyInfo::CountProperties() const
{
	int32 count = 0;
	while (fProperties != nullptr && fProperties[count].name != nullptr)
		count++;
	return count;
}

// Returns the first row that fits, or -1. An empty specifier list takes any form. For example, a
// row that lists commands can match at index 0 if message->what is among them, but never at index
// 1, where only rows with an empty command list match.
int32 YPropertyInfo::FindMatch(YMessage* message, int32 index, YMessage* specifier, int32 form,
                               const char* property, void* data) const
{
	Y_UNUSED(specifier);
	Y_UNUSED(data);
	if (message == nullptr || property == nullptr)
		return -1;
	int32 count = CountProperties();
	for (int32 row = 0; row < count; row++) {
		const property_info& info = fProperties[row];
		if (strcmp(info.name, property) != 0)
			continue;
		if (info.specifiers[0] != 0 && !contains(info.specifiers, static_cast<uint32>(form)))
			continue;
		bool anyCommand = info.commands[0] == 0;
		if (index == 0 ? (anyCommand || contains(info.commands, message->what)) : anyCommand)
			return row;
	}
	return -1;
}

void YPropertyInfo::PrintToStream() const
{
	int32 count = CountProperties();
	for (int32 row = 0; row < count; row++) {
		const property_info& info = fProperties[row];
		printf("%-20s", info.name);
		for (int32 i = 0; i < list_length(info.commands); i++)
			printf(" %08" PRIx32, info.commands[i]);
		printf("  %s\n", info.usage != nullptr ? info.usage : "");
	}
}

type_code YPropertyInfo::TypeCode() const
{
	return Y_PROPERTY_INFO_TYPE;
}

bool YPropertyInfo::AllowsTypeCode(type_code code) const
{
	return code == Y_PROPERTY_INFO_TYPE;
}

ssize_t YPropertyInfo::FlattenedSize() const
{
	std::string bytes;
	WireWriter out(bytes);
	write_table(out, fProperties, CountProperties());
	return static_cast<ssize_t>(bytes.size());
}

status_t YPropertyInfo::Flatten(void* buffer, ssize_t size) const
{
	std::string bytes;
	WireWriter out(bytes);
	write_table(out, fProperties, CountProperties());
	// A larger buffer is fine; a smaller one is refused before anything is copied.
	if (buffer == nullptr || size < 0 || static_cast<size_t>(size) < bytes.size())
		return Y_BAD_VALUE;
	memcpy(buffer, bytes.data(), bytes.size());
	return Y_OK;
}

status_t YPropertyInfo::Unflatten(type_code code, const void* buffer, ssize_t size)
{
	if (code != Y_PROPERTY_INFO_TYPE)
		return Y_BAD_TYPE;
	if (buffer == nullptr || size < 0)
		return Y_BAD_VALUE;
	WireReader in(buffer, static_cast<size_t>(size));
	if (in.U32() != kMagic)
		return Y_BAD_DATA;
	uint32 count = in.U32();
	if (in.Failed() || count > kMaxProperties)
		return Y_BAD_DATA;
	auto owned = std::make_unique<Owned>();
	auto text = [&](const char** into) {
		uint16 length = in.U16();
		const uint8* bytes = in.Bytes(length);
		// A zero byte inside the text would end the C string early, so it makes the input bad. The
		// failure test comes first, so that bytes is not searched after a failed read.
		if (in.Failed() || memchr(bytes, '\0', length) != nullptr) {
			in.Fail();
			return;
		}
		*into = owned->Keep(bytes, length);
	};
	auto list = [&](uint32* into) {
		uint8 length = in.U8();
		// Checked before the loop, because the target array has room for Y_PROPERTY_LIST_SIZE
		// values only.
		if (length > Y_PROPERTY_LIST_SIZE) {
			in.Fail();
			return;
		}
		for (uint8 i = 0; i < length; i++) {
			into[i] = in.U32();
			// A stored zero would act as the terminator: 5, 0, 7 would count as a list of one.
			if (into[i] == 0)
				in.Fail();
		}
	};
	for (uint32 row = 0; row < count && !in.Failed(); row++) {
		// Starts zeroed, so the parts of the lists and slots that are not filled act as their
		// terminators.
		property_info info = {};
		text(&info.name);
		text(&info.usage);
		info.extra_data = in.U32();
		list(info.commands);
		list(info.specifiers);
		list(info.types);
		uint8 slots = in.U8();
		if (slots > Y_COMPOUND_TYPE_SLOTS)
			in.Fail();
		for (uint8 s = 0; s < slots && !in.Failed(); s++) {
			uint8 pairs = in.U8();
			// Failing here also keeps the pair loop from running, so an oversized count never
			// indexes past the array.
			if (pairs == 0 || pairs > Y_COMPOUND_TYPE_PAIRS)
				in.Fail();
			for (uint8 p = 0; p < pairs && !in.Failed(); p++) {
				text(&info.ctypes[s].pairs[p].name);
				info.ctypes[s].pairs[p].type = in.U32();
			}
		}
		owned->rows.push_back(info);
	}
	if (in.Failed())
		return Y_BAD_DATA;
	// The terminating row, with a null name, at which CountProperties stops.
	owned->rows.push_back(property_info{});
	// Frees the table of an earlier Unflatten, so pointers taken from it end here.
	fOwned = std::move(owned);
	fProperties = fOwned->rows.data();
	return Y_OK;
}
