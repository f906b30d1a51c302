#include "services/ByteOrderTwins.h"

#include "storage/Node.h"

#include <cstring>
#include <vector>

namespace YPrivate {

namespace {

// Whether the value from offset on is exactly `length` bytes, read into the
// buffer: one byte more is asked for in the same read, so that a longer twin
// shows itself without a second look that a writer could slip in front of.
bool ReadExactly(const YNode& node, const char* name, uint32 type, off_t offset, void* buffer,
                 size_t length)
{
	constexpr size_t kOnStack = 256;
	char small[kOnStack + 1];
	std::vector<char> large;
	char* scratch = small;
	if (length + 1 > sizeof(small)) {
		large.resize(length + 1);
		scratch = large.data();
	}
	ssize_t read = node.ReadAttr(name, type, offset, scratch, length + 1);
	if (read < 0 || static_cast<size_t>(read) != length)
		return false;
	memcpy(buffer, scratch, length);
	return true;
}

} // namespace

int32 ReadAttrTwin(const YNode& node, const char* nativeName, const char* foreignName, uint32 type,
                   off_t offset, void* buffer, size_t length, void (*swapFunc)(void*),
                   bool skipNative)
{
	if (buffer == nullptr || offset < 0)
		return kReadAttrFailed;
	if (!skipNative && nativeName != nullptr &&
	    ReadExactly(node, nativeName, type, offset, buffer, length))
		return kReadAttrNativeOK;
	if (foreignName != nullptr && ReadExactly(node, foreignName, type, offset, buffer, length)) {
		if (swapFunc != nullptr)
			swapFunc(buffer);
		return kReadAttrForeignOK;
	}
	return kReadAttrFailed;
}

} // namespace YPrivate
