// The reading side of the rule for the program's binary attributes: each is
// stored as a twin in this machine's byte order (its name ends in "_le") and
// may also, from other machines or built-in tables, be found as a twin in the
// other order. A fixed-size record is taken from either twin only at exactly
// its size: a twin that is shorter or longer is damage, or another version of
// the record, and counts as absent.
#pragma once

#include "support/SupportDefs.h"

#include <sys/types.h>

class YNode;

namespace YPrivate {

// Which twin of a binary attribute answered.
enum {
	kReadAttrFailed = 0,
	kReadAttrNativeOK = 1, // this machine's byte order ("_le")
	kReadAttrForeignOK = 2 // the other order, swapped
};

// Reads the record of `length` bytes at `offset` from the native twin (unless
// skipNative or it is null), else from the foreign twin (unless null), which
// swapFunc then converts in place. A twin is taken only when the value from
// offset on is exactly `length` bytes long; the buffer may be written even
// when no twin is taken.
int32 ReadAttrTwin(const YNode& node, const char* nativeName, const char* foreignName, uint32 type,
                   off_t offset, void* buffer, size_t length, void (*swapFunc)(void*) = nullptr,
                   bool skipNative = false);

} // namespace YPrivate
