// What the text view's sources share: walking UTF-8 text. Internal to the
// interface kit.
#pragma once

#include <cstddef>

#include "support/SupportDefs.h"

namespace interface_private {

// A byte inside a character, not its first.
inline bool IsContinuation(char byte)
{
	return (uint8(byte) & 0xC0) == 0x80;
}

// The code point that begins at `at`, and its length in bytes; 0 for a
// sequence that is not well-formed UTF-8 (overlong forms, surrogates and
// values past Unicode included).
inline int32 DecodeUTF8(const char* text, size_t length, size_t at, uint32* codePoint)
{
	uint8 first = uint8(text[at]);
	if (first < 0x80) {
		*codePoint = first;
		return 1;
	}
	int32 count = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC2 ? 2 : 0;
	if (count == 0 || first > 0xF4 || at + size_t(count) > length)
		return 0;
	uint32 value = first & (0x7F >> count);
	for (int32 i = 1; i < count; i++) {
		uint8 next = uint8(text[at + size_t(i)]);
		if ((next & 0xC0) != 0x80)
			return 0;
		value = (value << 6) | (next & 0x3F);
	}
	static const uint32 kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
	if (value < kLeast[count] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
		return 0;
	*codePoint = value;
	return count;
}

} // namespace interface_private
