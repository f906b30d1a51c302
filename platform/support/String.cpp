// YString: every change goes through _Splice, which replaces one range of the
// text by other bytes and keeps the length header and the NUL in step.
#include "support/String.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace {

// The text sits in a malloc'ed block behind an int32 length and in front of a NUL, and
// fPrivateData points at the text, so freeing or resizing must step back by this header. A null
// fPrivateData stands for the empty string. Setting, inserting and removing lead to _Splice(),
// which sizes the block through _Resize() and _Allocate(); searches share _Find() and comparisons
// CompareBytes(). Some replacements write single bytes in place, and larger rebuilds fill a second
// YString and take over its block with Adopt(). Offsets and lengths count bytes, not characters.
constexpr size_t kHeaderSize = sizeof(int32);
// The longest text the int32 length can describe, with room for the header.
constexpr int64 kMaxLength = Y_INT32_MAX - 16;

// Folds the 26 ASCII letters alone and ignores the locale, so the bytes of multibyte UTF-8
// characters pass through unchanged.
char FoldAscii(char c)
{
	return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Compares at most length bytes and stops early at a NUL that both sides share. Bytes compare as
// unsigned, so those from 0x80 up sort after ASCII even where char is signed.
int CompareBytes(const char* a, const char* b, int64 length, bool ignoreCase)
{
	for (int64 i = 0; i < length; i++) {
		unsigned char ca = static_cast<unsigned char>(ignoreCase ? FoldAscii(a[i]) : a[i]);
		unsigned char cb = static_cast<unsigned char>(ignoreCase ? FoldAscii(b[i]) : b[i]);
		if (ca != cb)
			return ca < cb ? -1 : 1;
		if (ca == 0)
			return 0;
	}
	return 0;
}

// Unlike CompareBytes(), this does not stop at a NUL, so both ranges must really hold length
// bytes.
bool EqualBytes(const char* a, const char* b, int32 length, bool ignoreCase)
{
	if (!ignoreCase)
		return memcmp(a, b, length) == 0;
	for (int32 i = 0; i < length; i++) {
		if (FoldAscii(a[i]) != FoldAscii(b[i]))
			return false;
	}
	return true;
}

// The length of a `const char*` argument under the class's conventions.
int32 ArgumentLength(const char* string, int32 maxLength = -1)
{
	if (string == nullptr)
		return 0;
	// A negative maxLength means up to the NUL. Otherwise strnlen() reads no further than the
	// limit, so the argument needs no NUL within it.
	size_t limit = maxLength < 0 ? static_cast<size_t>(kMaxLength) : static_cast<size_t>(maxLength);
	return static_cast<int32>(strnlen(string, limit));
}

// Expects low <= high; callers pass 0 as low and a length or remainder that is not negative as
// high.
int32 Clamp(int32 value, int32 low, int32 high)
{
	return std::min(std::max(value, low), high);
}

} // namespace

YString::YString() : fPrivateData(nullptr) {}

// The pointer must be null before SetTo(), because _Splice() looks at the present contents.
YString::YString(const char* string) : fPrivateData(nullptr)
{
	SetTo(string);
}

YString::YString(const char* string, int32 maxLength) : fPrivateData(nullptr)
{
	SetTo(string, maxLength);
}

YString::YString(const YString& other) : fPrivateData(nullptr)
{
	SetTo(other);
}

// Takes the block over and leaves other as a valid empty string.
YString::YString(YString&& other) noexcept : fPrivateData(other.fPrivateData)
{
	other.fPrivateData = nullptr;
}

YString::~YString()
{
	if (fPrivateData != nullptr)
		free(fPrivateData - kHeaderSize);
}

char YString::ByteAt(int32 index) const
{
	return index >= 0 && index < Length() ? fPrivateData[index] : 0;
}

// Makes the buffer hold `length` bytes and a NUL, even for length 0; the first
// bytes stay, new ones are zero.
bool YString::_Allocate(int32 length)
{
	int32 oldLength = Length();
	char* base = fPrivateData != nullptr ? fPrivateData - kHeaderSize : nullptr;
	char* newBase = static_cast<char*>(realloc(base, kHeaderSize + length + 1));
	if (newBase == nullptr) {
		// Growth fails with the old block and its text untouched. With no block at all even length
		// 0 fails, since there is nowhere to put the NUL.
		if (length > oldLength || base == nullptr)
			return false;
		newBase = base; // a failed shrink keeps the larger block
	}
	fPrivateData = newBase + kHeaderSize;
	if (length > oldLength)
		memset(fPrivateData + oldLength, 0, length - oldLength);
	// The header is written after the resize, so that it describes the block that is really there.
	reinterpret_cast<int32*>(newBase)[0] = length;
	fPrivateData[length] = '\0';
	return true;
}

// As _Allocate, but an empty string keeps no buffer.
bool YString::_Resize(int32 length)
{
	// Freeing at length 0 needs no memory, so emptying a string cannot fail.
	if (length == 0) {
		if (fPrivateData != nullptr)
			free(fPrivateData - kHeaderSize);
		fPrivateData = nullptr;
		return true;
	}
	return _Allocate(length);
}

// Replaces removeLength bytes at offset by insertLength bytes of insert, which
// may point into this string's own buffer; a null insert leaves the new bytes
// for the caller to fill. The range must lie in the string.
bool YString::_Splice(int32 offset, int32 removeLength, const char* insert, int32 insertLength)
{
	if (removeLength == 0 && insertLength == 0)
		return true;
	int32 length = Length();
	// In 64 bits, because the sum of two int32 lengths may not fit in one.
	int64 newLength = int64(length) - removeLength + insertLength;
	if (newLength > kMaxLength)
		return false;

	std::unique_ptr<char[]> copy;
	auto address = [](const char* p) { return reinterpret_cast<uintptr_t>(p); };
	// The addresses are compared as integers, since ordering pointers into different blocks has no
	// defined result. Where the source starts inside this buffer, as in appending a string to
	// itself, the move or realloc() below would disturb it, so it is copied first.
	if (insertLength > 0 && insert != nullptr && fPrivateData != nullptr &&
	    address(insert) >= address(fPrivateData) &&
	    address(insert) <= address(fPrivateData + length)) {
		copy.reset(new (std::nothrow) char[insertLength]);
		if (!copy)
			return false;
		memcpy(copy.get(), insert, insertLength);
		insert = copy.get();
	}

	// The bytes after the range move to their new place: before the buffer
	// shrinks, or after it has grown.
	int32 tail = length - offset - removeLength;
	// Moves tail bytes from behind the removed range to behind the inserted one. In "abcdef",
	// replacing 3 bytes at 1 by one byte moves the 2 bytes "ef" from 4 to 2.
	auto moveTail = [&] {
		if (tail > 0) {
			memmove(fPrivateData + offset + insertLength, fPrivateData + offset + removeLength,
			        tail);
		}
	};
	// A smaller block would cut the tail off before it could be moved, so the move comes first
	// here. The result of _Resize() is not needed, as a shrink keeps the old block when realloc()
	// fails.
	if (newLength < length) {
		moveTail();
		_Resize(static_cast<int32>(newLength));
	} else {
		// The larger place of the tail exists only after the resize. A failure here returns before
		// any byte has been changed.
		if (!_Resize(static_cast<int32>(newLength)))
			return false;
		moveTail();
	}
	if (insertLength > 0 && insert != nullptr)
		memcpy(fPrivateData + offset, insert, insertLength);
	return true;
}

YString& YString::operator=(const YString& other)
{
	return SetTo(other);
}

// Frees the present block and takes over the one of other, which is left empty; no bytes are
// copied.
YString& YString::operator=(YString&& other) noexcept
{
	if (this != &other)
		Adopt(other);
	return *this;
}

YString& YString::operator=(const char* string)
{
	return SetTo(string);
}

YString& YString::operator=(char c)
{
	return SetTo(c, 1);
}

YString& YString::SetTo(const char* string)
{
	return SetTo(string, -1);
}

// A null string empties this one, and a negative maxLength takes the whole text. The result of
// _Splice() is dropped, so when memory runs out the old text stays without notice.
YString& YString::SetTo(const char* string, int32 maxLength)
{
	_Splice(0, Length(), string, ArgumentLength(string, maxLength));
	return *this;
}

YString& YString::SetTo(const YString& other)
{
	if (this != &other)
		_Splice(0, Length(), other.String(), other.Length());
	return *this;
}

// Here a negative maxLength gives an empty string, unlike in the const char* form. Passing the
// string itself works, because _Splice() copies a source that lies in its own buffer.
YString& YString::SetTo(const YString& other, int32 maxLength)
{
	_Splice(0, Length(), other.String(), Clamp(maxLength, 0, other.Length()));
	return *this;
}

YString& YString::SetTo(char c, int32 count)
{
	count = Clamp(count, 0, static_cast<int32>(kMaxLength));
	// The null insert just makes room. For count 0 there is no buffer left to fill, hence the
	// second test.
	if (_Splice(0, Length(), nullptr, count) && count > 0)
		memset(fPrivateData, c, count);
	return *this;
}

// Formats twice, first to measure and then to write. The text is built in a separate string, so
// arguments may point into this one, and it replaces the old text only if both the formatting and
// the allocation succeed.
YString& YString::SetToFormat(const char* format, ...)
{
	va_list args;
	va_start(args, format);
	va_list again;
	// The measuring call uses up args, so the second pass needs its own copy, taken beforehand.
	va_copy(again, args);
	int needed = vsnprintf(nullptr, 0, format, args);
	va_end(args);
	if (needed >= 0 && needed <= kMaxLength) {
		YString result;
		if (char* buffer = result.LockBuffer(needed)) {
			// LockBuffer() provides needed bytes plus the NUL, which matches the size given here.
			vsnprintf(buffer, needed + 1, format, again);
			result.UnlockBuffer(needed);
			Adopt(result);
		}
	}
	va_end(again);
	return *this;
}

// Takes over the block of from, which ends up empty. Without the self test the string would free
// its own text and then keep none.
YString& YString::Adopt(YString& from)
{
	if (&from == this)
		return *this;
	if (fPrivateData != nullptr)
		free(fPrivateData - kHeaderSize);
	fPrivateData = from.fPrivateData;
	from.fPrivateData = nullptr;
	return *this;
}

// The range is cut to the string: in 10 bytes, offset 8 and length 5 copy 2. into may be this
// string, as _Splice() then copies the source first.
YString& YString::CopyInto(YString& into, int32 fromOffset, int32 length) const
{
	fromOffset = Clamp(fromOffset, 0, Length());
	length = Clamp(length, 0, Length() - fromOffset);
	into._Splice(0, into.Length(), String() + fromOffset, length);
	return into;
}

// Writes no NUL and cannot check the room in into; the caller provides both.
void YString::CopyInto(char* into, int32 fromOffset, int32 length) const
{
	if (into == nullptr)
		return;
	fromOffset = Clamp(fromOffset, 0, Length());
	length = Clamp(length, 0, Length() - fromOffset);
	memcpy(into, String() + fromOffset, length);
}

YString& YString::Append(const YString& other)
{
	return Insert(other.String(), other.Length(), Length());
}

// A negative length appends nothing here, while the const char* form below takes it as the whole
// text.
YString& YString::Append(const YString& other, int32 length)
{
	return Insert(other.String(), Clamp(length, 0, other.Length()), Length());
}

YString& YString::Append(const char* string)
{
	return Insert(string, -1, Length());
}

YString& YString::Append(const char* string, int32 length)
{
	return Insert(string, length, Length());
}

YString& YString::Append(char c, int32 count)
{
	return Insert(c, count, Length());
}

YString& YString::Prepend(const YString& other)
{
	return Insert(other.String(), other.Length(), 0);
}

YString& YString::Prepend(const YString& other, int32 length)
{
	return Insert(other.String(), Clamp(length, 0, other.Length()), 0);
}

YString& YString::Prepend(const char* string)
{
	return Insert(string, -1, 0);
}

YString& YString::Prepend(const char* string, int32 length)
{
	return Insert(string, length, 0);
}

YString& YString::Prepend(char c, int32 count)
{
	return Insert(c, count, 0);
}

YString& YString::Insert(const YString& other, int32 position)
{
	return Insert(other.String(), other.Length(), position);
}

YString& YString::Insert(const char* string, int32 position)
{
	return Insert(string, -1, position);
}

// A position outside the string is moved to the nearer end, so inserting at -1 prepends. With a
// negative length the text is taken up to its NUL.
YString& YString::Insert(const char* string, int32 length, int32 position)
{
	_Splice(Clamp(position, 0, Length()), 0, string, ArgumentLength(string, length));
	return *this;
}

YString& YString::Insert(char c, int32 count, int32 position)
{
	if (count <= 0)
		return *this;
	position = Clamp(position, 0, Length());
	// The new bytes are filled only after a successful splice; after a failure, position may not
	// have count bytes behind it.
	if (_Splice(position, 0, nullptr, count))
		memset(fPrivateData + position, c, count);
	return *this;
}

// Cannot lengthen the string: a larger value changes nothing, and a negative one empties it.
YString& YString::Truncate(int32 newLength)
{
	int32 length = Length();
	newLength = Clamp(newLength, 0, length);
	if (newLength < length)
		_Splice(newLength, length - newLength, nullptr, 0);
	return *this;
}

YString& YString::Remove(int32 fromOffset, int32 length)
{
	if (fromOffset < 0) {
		// The part of the range before the string counts towards length, so Remove(-2, 5) removes
		// the first 3 bytes. CopyInto() instead moves the offset to 0 and keeps the length.
		length += fromOffset;
		fromOffset = 0;
	}
	if (fromOffset >= Length() || length <= 0)
		return *this;
	_Splice(fromOffset, std::min(length, Length() - fromOffset), nullptr, 0);
	return *this;
}

// One byte more than the shorter length takes in its NUL, which decides between a text and its
// prefix: for "ab" and "abc" the third byte is 0 against 'c', giving -1.
int YString::Compare(const YString& other) const
{
	return CompareBytes(String(), other.String(), int64(std::min(Length(), other.Length())) + 1,
	                    false);
}

// A null string compares like an empty one. The bound is large because the NUL ends the
// comparison.
int YString::Compare(const char* string) const
{
	return CompareBytes(String(), string != nullptr ? string : "", kMaxLength, false);
}

// Looks at the first length bytes at most; with a length of 0 or less nothing is compared and the
// strings count as equal.
int YString::Compare(const YString& other, int32 length) const
{
	return CompareBytes(String(), other.String(), std::max(length, 0), false);
}

int YString::Compare(const char* string, int32 length) const
{
	return CompareBytes(String(), string != nullptr ? string : "", std::max(length, 0), false);
}

int YString::ICompare(const YString& other) const
{
	return CompareBytes(String(), other.String(), int64(std::min(Length(), other.Length())) + 1,
	                    true);
}

int YString::ICompare(const char* string) const
{
	return CompareBytes(String(), string != nullptr ? string : "", kMaxLength, true);
}

int YString::ICompare(const YString& other, int32 length) const
{
	return CompareBytes(String(), other.String(), std::max(length, 0), true);
}

int YString::ICompare(const char* string, int32 length) const
{
	return CompareBytes(String(), string != nullptr ? string : "", std::max(length, 0), true);
}

// Forward from `offset` (first start at or after it) or backward (last match
// that ends at or before it).
int32 YString::_Find(const char* pattern, int32 patternLength, int32 offset, bool last,
                     bool ignoreCase) const
{
	int32 length = Length();
	if (pattern == nullptr)
		return -1;
	if (last) {
		if (offset < 0)
			return -1;
		// Starts with the last place where the match still ends by offset. For "bc" in "abcabc",
		// an offset of 6 starts at 4 and matches there, while an offset of 5 starts at 3 and finds
		// 1.
		int32 start = std::min(offset, length) - patternLength;
		for (; start >= 0; start--) {
			if (EqualBytes(String() + start, pattern, patternLength, ignoreCase))
				return start;
		}
		return -1;
	}
	offset = std::max(offset, 0);
	// A pattern longer than the text makes the bound negative, so the loop does not run. An empty
	// pattern matches right at offset if that is not past the end.
	for (int32 start = offset; start <= length - patternLength; start++) {
		if (EqualBytes(String() + start, pattern, patternLength, ignoreCase))
			return start;
	}
	return -1;
}

int32 YString::FindFirst(const YString& pattern, int32 fromOffset) const
{
	return _Find(pattern.String(), pattern.Length(), fromOffset, false, false);
}

int32 YString::FindFirst(const char* pattern, int32 fromOffset) const
{
	return _Find(pattern, ArgumentLength(pattern), fromOffset, false, false);
}

// The character is passed as a pattern of one byte; _Find() gets its length and so needs no NUL
// after it.
int32 YString::FindFirst(char c, int32 fromOffset) const
{
	return _Find(&c, 1, fromOffset, false, false);
}

int32 YString::IFindFirst(const YString& pattern, int32 fromOffset) const
{
	return _Find(pattern.String(), pattern.Length(), fromOffset, false, true);
}

int32 YString::IFindFirst(const char* pattern, int32 fromOffset) const
{
	return _Find(pattern, ArgumentLength(pattern), fromOffset, false, true);
}

int32 YString::FindLast(const YString& pattern, int32 beforeOffset) const
{
	return _Find(pattern.String(), pattern.Length(), beforeOffset, true, false);
}

int32 YString::FindLast(const char* pattern, int32 beforeOffset) const
{
	return _Find(pattern, ArgumentLength(pattern), beforeOffset, true, false);
}

int32 YString::FindLast(char c, int32 beforeOffset) const
{
	return _Find(&c, 1, beforeOffset, true, false);
}

int32 YString::IFindLast(const YString& pattern, int32 beforeOffset) const
{
	return _Find(pattern.String(), pattern.Length(), beforeOffset, true, true);
}

int32 YString::IFindLast(const char* pattern, int32 beforeOffset) const
{
	return _Find(pattern, ArgumentLength(pattern), beforeOffset, true, true);
}

// A NUL as the new character is refused, since it would end the text early for C functions. The
// length does not change, so the byte is written in place.
YString& YString::ReplaceFirst(char replace, char with)
{
	int32 at = FindFirst(replace);
	if (at >= 0 && with != '\0')
		fPrivateData[at] = with;
	return *this;
}

YString& YString::ReplaceLast(char replace, char with)
{
	int32 at = FindLast(replace);
	if (at >= 0 && with != '\0')
		fPrivateData[at] = with;
	return *this;
}

YString& YString::ReplaceAll(char replace, char with, int32 fromOffset)
{
	if (with == '\0')
		return *this;
	for (int32 i = std::max(fromOffset, 0); i < Length(); i++) {
		if (fPrivateData[i] == replace)
			fPrivateData[i] = with;
	}
	return *this;
}

// Takes the result of a search as offset and does nothing for -1. A null with has length 0, so the
// match is simply removed.
YString& YString::_ReplaceAt(int32 offset, int32 removeLength, const char* with)
{
	if (offset >= 0)
		_Splice(offset, removeLength, with, ArgumentLength(with));
	return *this;
}

YString& YString::ReplaceFirst(const char* replace, const char* with)
{
	return _ReplaceEach(replace, with, 0, 1, false);
}

YString& YString::ReplaceLast(const char* replace, const char* with)
{
	int32 replaceLength = ArgumentLength(replace);
	// An empty pattern would match at the end and insert text there, so it is ruled out before the
	// search.
	if (replaceLength == 0)
		return *this;
	return _ReplaceAt(FindLast(replace), replaceLength, with);
}

YString& YString::ReplaceAll(const char* replace, const char* with, int32 fromOffset)
{
	return _ReplaceEach(replace, with, fromOffset, Y_INT32_MAX, false);
}

YString& YString::IReplaceFirst(const char* replace, const char* with)
{
	return _ReplaceEach(replace, with, 0, 1, true);
}

YString& YString::IReplaceAll(const char* replace, const char* with, int32 fromOffset)
{
	return _ReplaceEach(replace, with, fromOffset, Y_INT32_MAX, true);
}

// Builds the result in one pass, so that many replacements stay linear.
YString& YString::_ReplaceEach(const char* replace, const char* with, int32 fromOffset,
                               int32 maxCount, bool ignoreCase)
{
	int32 replaceLength = ArgumentLength(replace);
	if (replaceLength == 0)
		return *this;
	int32 withLength = ArgumentLength(with);
	int32 at = _Find(replace, replaceLength, fromOffset, false, ignoreCase);
	if (at < 0)
		return *this;
	// A single replacement needs no second string; it is one splice in the present buffer.
	if (maxCount == 1)
		return _ReplaceAt(at, replaceLength, with);

	YString result;
	int32 copied = 0;
	int32 count = 0;
	// Each round appends the text since the last match and then the new text. The search goes on
	// behind the match in the old string, so inserted text is not searched again. For "a-b-c" with
	// "-" replaced by "+++", the rounds append "a+++" and "b+++", and the rest "c" follows: 5 + 2
	// * 2 = 9 bytes.
	for (; at >= 0 && count < maxCount; count++) {
		result.Append(String() + copied, at - copied).Append(with, withLength);
		copied = at + replaceLength;
		at = _Find(replace, replaceLength, copied, false, ignoreCase);
	}
	result.Append(String() + copied, Length() - copied);
	// A shorter result means an append ran out of memory: keep the string then.
	if (result.Length() == int64(Length()) + int64(count) * (withLength - replaceLength))
		Adopt(result);
	return *this;
}

YString& YString::ToLower()
{
	for (int32 i = 0; i < Length(); i++)
		fPrivateData[i] = FoldAscii(fPrivateData[i]);
	return *this;
}

YString& YString::ToUpper()
{
	for (int32 i = 0; i < Length(); i++) {
		char c = fPrivateData[i];
		if (c >= 'a' && c <= 'z')
			fPrivateData[i] = static_cast<char>(c - 'a' + 'A');
	}
	return *this;
}

// Puts escapeWith before each byte found in the set and makes the result the new contents. The
// escape character itself is escaped only if the set contains it. original may lie in this
// string's buffer, which is not replaced until the end.
YString& YString::CharacterEscape(const char* original, const char* setOfCharsToEscape,
                                  char escapeWith)
{
	YString result;
	int32 length = ArgumentLength(original);
	const char* set = setOfCharsToEscape != nullptr ? setOfCharsToEscape : "";
	int32 start = 0;
	for (int32 i = 0; i < length; i++) {
		// ArgumentLength() stops at the NUL, so strchr() is not asked for a NUL, which it would
		// find at the end of the set.
		if (strchr(set, original[i]) != nullptr) {
			result.Append(original + start, i - start).Append(escapeWith, 1);
			// The escaped byte itself is not copied yet; it opens the next piece. For "a*b" with
			// '*' escaped by '\', the pieces are "a", the '\' and then "*b".
			start = i;
		}
	}
	result.Append(original + start, length - start);
	return Adopt(result);
}

YString& YString::CharacterEscape(const char* setOfCharsToEscape, char escapeWith)
{
	YString original(*this);
	return CharacterEscape(original.String(), setOfCharsToEscape, escapeWith);
}

// Drops each escape character and keeps the byte after it, even if that is another escape
// character: the four bytes a\\b become a\b.
YString& YString::CharacterDeescape(const char* original, char escapeChar)
{
	YString result;
	int32 length = ArgumentLength(original);
	int32 start = 0;
	// The last byte is not tested, as it has nothing after it to escape; a lone escape character
	// at the end stays in the text.
	for (int32 i = 0; i + 1 < length; i++) {
		if (original[i] == escapeChar) {
			result.Append(original + start, i - start);
			start = ++i; // the escaped character is kept, and not taken as an escape
		}
	}
	result.Append(original + start, length - start);
	return Adopt(result);
}

YString& YString::CharacterDeescape(char escapeChar)
{
	YString original(*this);
	return CharacterDeescape(original.String(), escapeChar);
}

// Gives direct access to at least maxLength bytes and a NUL, or nullptr on failure. Growing also
// sets the length header to the new size, so the caller must end with UnlockBuffer() to set the
// real length.
char* YString::LockBuffer(int32 maxLength)
{
	int32 length = Length();
	if (maxLength > kMaxLength)
		return nullptr;
	// Even a request for 0 bytes on an empty string allocates, so that the caller gets a pointer
	// it can write the NUL to.
	if ((maxLength > length || fPrivateData == nullptr) && !_Allocate(std::max(maxLength, length)))
		return nullptr;
	return fPrivateData;
}

YString& YString::UnlockBuffer(int32 length)
{
	if (fPrivateData == nullptr)
		return *this;
	// The header still holds the size that LockBuffer() set, which limits both the search for the
	// NUL and the length the caller passes.
	int32 capacity = _HeaderLength();
	if (length < 0)
		length = static_cast<int32>(strnlen(fPrivateData, capacity));
	// Cuts the block to the text. Length 0 frees it, so the pointer from LockBuffer() must not be
	// used after this.
	_Resize(std::min(length, capacity));
	return *this;
}

namespace {

// The format must match T exactly, since snprintf() cannot check the argument. The text goes
// through a local buffer and is then appended as usual.
template <typename T> void AppendFormatted(YString& string, const char* format, T value)
{
	char buffer[64];
	int length = snprintf(buffer, sizeof(buffer), format, value);
	// snprintf() returns the length of the full text even when it had to cut it, so the count is
	// limited to the 63 bytes the buffer holds before its NUL.
	if (length > 0)
		string.Append(buffer, std::min(length, static_cast<int>(sizeof(buffer)) - 1));
}

} // namespace

YString& YString::operator<<(int value)
{
	AppendFormatted(*this, "%d", value);
	return *this;
}

YString& YString::operator<<(unsigned int value)
{
	AppendFormatted(*this, "%u", value);
	return *this;
}

YString& YString::operator<<(long value)
{
	AppendFormatted(*this, "%ld", value);
	return *this;
}

YString& YString::operator<<(unsigned long value)
{
	AppendFormatted(*this, "%lu", value);
	return *this;
}

YString& YString::operator<<(long long value)
{
	AppendFormatted(*this, "%lld", value);
	return *this;
}

YString& YString::operator<<(unsigned long long value)
{
	AppendFormatted(*this, "%llu", value);
	return *this;
}

// Rounds to two decimals, so 1.5 appends "1.50".
YString& YString::operator<<(float value)
{
	AppendFormatted(*this, "%.2f", static_cast<double>(value));
	return *this;
}

YString& YString::operator<<(double value)
{
	AppendFormatted(*this, "%.2f", value);
	return *this;
}
