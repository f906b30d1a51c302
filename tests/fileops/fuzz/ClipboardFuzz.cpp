// Fuzz target: the reading of the file clipboard's data, which any program of
// the user may have filled. The input is taken as a flattened message, and
// also as fields built from it (a type byte, a NUL-terminated name, a value
// byte count and the value, repeated), so that ref and mode fields of every
// shape reach the reader. Whatever is taken for a clipped entry must be a ref
// field named after a node, with a copy or cut mode and a plain entry name.
#include "fileops/FSClipboard.h"

#include "app/Message.h"
#include "support/Errors.h"
#include "support/TypeConstants.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void check(const YMessage& data)
{
	bool holds = YPrivate::ClipboardHoldsRefs(data);
	std::vector<YPrivate::ClippedEntry> entries = YPrivate::ClipboardEntries(data);
	if (holds && data.CountNames(Y_REF_TYPE) == 0)
		abort();
	for (const YPrivate::ClippedEntry& entry : entries) {
		node_ref node;
		if (entry.mode == 0)
			continue;
		if (entry.mode != YPrivate::kClipboardCopy && entry.mode != YPrivate::kClipboardCut)
			abort();
		if (!YPrivate::ClipboardNodeFromName(entry.refField.String(), &node) ||
		    !(node == entry.node))
			abort();
		if (YPrivate::ClipboardRefName(node) != entry.refField)
			abort();
		const char* name = entry.ref.name;
		if (name == nullptr || name[0] == '\0' || strchr(name, '/') != nullptr ||
		    strcmp(name, "..") == 0 || strcmp(name, ".") == 0)
			abort();
	}
}

YMessage build(const uint8_t* data, size_t size)
{
	static const type_code kTypes[] = {Y_REF_TYPE, Y_INT32_TYPE, Y_STRING_TYPE, Y_INT64_TYPE};
	YMessage message;
	size_t at = 0;
	while (at + 2 < size) {
		type_code type = kTypes[data[at++] & 3];
		const char* name = reinterpret_cast<const char*>(data + at);
		size_t length = strnlen(name, size - at);
		if (at + length + 1 >= size)
			break;
		at += length + 1;
		size_t count = data[at++];
		count = std::min(count, size - at);
		std::string value(reinterpret_cast<const char*>(data + at), count);
		at += count;
		if (type == Y_REF_TYPE) {
			int64 numbers[2] = {0, 0};
			memcpy(numbers, value.data(), std::min(value.size(), sizeof(numbers)));
			std::string refName = value.size() > 16 ? value.substr(16) : std::string();
			entry_ref ref(int32(numbers[0]), numbers[1], refName.c_str());
			message.AddRef(name, &ref);
		} else if (type == Y_INT32_TYPE) {
			int32 number = 0;
			memcpy(&number, value.data(), std::min(value.size(), sizeof(number)));
			message.AddInt32(name, number);
		} else if (type == Y_INT64_TYPE) {
			int64 number = 0;
			memcpy(&number, value.data(), std::min(value.size(), sizeof(number)));
			message.AddInt64(name, number);
		} else {
			message.AddString(name, value.c_str());
		}
	}
	return message;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	YMessage flattened;
	if (flattened.Unflatten(reinterpret_cast<const char*>(data), ssize_t(size)) == Y_OK)
		check(flattened);
	check(build(data, size));
	std::string text(reinterpret_cast<const char*>(data), size);
	node_ref node;
	if (YPrivate::ClipboardNodeFromName(text.c_str(), &node) &&
	    YPrivate::ClipboardRefName(node).String()[0] != 'r' && text[0] == 'r')
		abort();
	return 0;
}
