/*
 * Turns raw volume names into UTF-8 text without control characters and within a byte limit. Both
 * decoders, one for bytes and one for UTF-16, filter character by character, collect slightly more
 * than the limit and leave the final cut to limit_and_trim(). folder_name_for() builds on
 * clean_text() and makes the result usable as a single path component.
 */
#include "device/DeviceText.h"

namespace YPrivate::DeviceMap {

namespace {

// The length of the UTF-8 sequence at text[i], or 0 when it is not valid;
// *code gets the character it encodes.
size_t utf8_sequence_length(std::string_view text, size_t i, uint32* code)
{
	uint8 lead = static_cast<uint8>(text[i]);
	size_t length;
	uint32 minimum;
	*code = lead;
	if (lead < 0x80)
		return 1;
	if ((lead & 0xE0) == 0xC0) {
		length = 2;
		minimum = 0x80;
	} else if ((lead & 0xF0) == 0xE0) {
		length = 3;
		minimum = 0x800;
	} else if ((lead & 0xF8) == 0xF0) {
		length = 4;
		minimum = 0x10000;
	} else {
		return 0;
	}
	// Checked before the following bytes are read, so a sequence cut off by the end of the text is
	// invalid.
	if (i + length > text.size())
		return 0;
	// Keeps the lead byte's payload bits. For E2 82 AC the length is 3, the mask 0x0F, and the
	// value grows from 0x2 to 0x82 to 0x20AC.
	uint32 value = lead & (0x7F >> length);
	for (size_t k = 1; k < length; k++) {
		uint8 next = static_cast<uint8>(text[i + k]);
		if ((next & 0xC0) != 0x80)
			return 0;
		value = (value << 6) | (next & 0x3F);
	}
	// Refuses overlong forms, surrogates and values past Unicode's end. C0 AF would decode to
	// 0x2F, a slash, but is below the minimum of 0x80.
	if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
		return 0;
	*code = value;
	return length;
}

void append_code_point(std::string& out, uint32 code)
{
	if (code < 0x80) {
		out += static_cast<char>(code);
	} else if (code < 0x800) {
		out += static_cast<char>(0xC0 | (code >> 6));
		out += static_cast<char>(0x80 | (code & 0x3F));
	} else if (code < 0x10000) {
		out += static_cast<char>(0xE0 | (code >> 12));
		out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
		out += static_cast<char>(0x80 | (code & 0x3F));
	} else {
		out += static_cast<char>(0xF0 | (code >> 18));
		out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
		out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
		out += static_cast<char>(0x80 | (code & 0x3F));
	}
}

// C0 and C1 controls (U+0085 breaks lines, U+009B starts terminal commands),
// and DEL.
bool is_control(uint32 code)
{
	return code < 0x20 || (code >= 0x7F && code < 0xA0);
}

// Cuts text to at most maxBytes without splitting a character, then trims
// trailing blanks.
void limit_and_trim(std::string& text, size_t maxBytes)
{
	if (text.size() > maxBytes) {
		size_t end = maxBytes;
		// A continuation byte at the cut means a character would be split, so the cut moves back
		// to its start: "aé" limited to 2 bytes becomes "a".
		while (end > 0 && (static_cast<uint8>(text[end]) & 0xC0) == 0x80)
			end--;
		text.resize(end);
	}
	while (!text.empty() && text.back() == ' ')
		text.pop_back();
}

} // namespace

std::string clean_text(std::string_view bytes, size_t maxBytes)
{
	std::string out;
	size_t i = 0;
	while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\0'))
		i++;
	while (i < bytes.size()) {
		uint32 code;
		// On failure code still holds the single byte, which the branch below uses: a lone E9
		// becomes C3 A9, and decoding resumes at the next byte.
		size_t length = utf8_sequence_length(bytes, i, &code);
		if (length == 0) {
			length = 1; // a byte of Latin-1
			if (!is_control(code))
				append_code_point(out, code);
		} else if (!is_control(code)) {
			out.append(bytes.substr(i, length));
		}
		i += length;
		// Stops only past the limit, so limit_and_trim() can look at the byte just after the cut.
		if (out.size() > maxBytes + 4)
			break;
	}
	limit_and_trim(out, maxBytes);
	return out;
}

std::string utf16le_to_text(const uint8* data, size_t units, size_t maxBytes)
{
	std::string out;
	// units counts 16-bit units, so data must hold twice as many bytes.
	for (size_t i = 0; i < units && out.size() <= maxBytes + 4; i++) {
		uint32 unit = data[2 * i] | (data[2 * i + 1] << 8);
		if (unit == 0)
			break;
		uint32 code = unit;
		if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units) {
			uint32 low = data[2 * i + 2] | (data[2 * i + 3] << 8);
			if (low >= 0xDC00 && low <= 0xDFFF) {
				// D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600; the extra step then skips
				// the low half.
				code = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
				i++;
			} else {
				// The unit after an unpaired high half is not consumed and is decoded on its own
				// next.
				code = '?';
			}
		} else if (unit >= 0xD800 && unit <= 0xDFFF) {
			code = '?';
		}
		if (!is_control(code))
			append_code_point(out, code);
	}
	size_t start = out.find_first_not_of(' ');
	out.erase(0, start == std::string::npos ? out.size() : start);
	limit_and_trim(out, maxBytes);
	return out;
}

std::string folder_name_for(std::string_view volumeName, size_t maxBytes)
{
	std::string name = clean_text(volumeName, maxBytes);
	for (char& c : name) {
		if (c == '/')
			c = '_';
	}
	// Leading dots go after the slashes are replaced: "../x" becomes ".._x", then "_x". A name of
	// only dots and blanks ends up empty, which callers must expect.
	size_t start = name.find_first_not_of(". ");
	name.erase(0, start == std::string::npos ? name.size() : start);
	return name;
}

} // namespace YPrivate::DeviceMap
