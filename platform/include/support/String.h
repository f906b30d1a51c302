// A string of bytes (normally UTF-8 text) that owns its heap buffer through a
// single pointer and holds nothing else: a YString may be moved to another
// address by copying its bytes (the program's hash store grows that way), after
// which only the copy is used and destroyed.
//
// Conventions of every member: offsets and lengths are in bytes; an offset or
// length out of range is clamped to the string; a negative length given with a
// `const char*` means "up to its terminating NUL"; a null `const char*` is the
// empty string. Case-insensitive operations fold ASCII letters only, so other
// UTF-8 characters compare byte for byte whatever the locale. A failed
// allocation leaves the string as it was.
#pragma once

#include "support/SupportDefs.h"

#include <compare>

class YString
{
public:
	YString();
	YString(const char* string);
	YString(const char* string, int32 maxLength);
	YString(const YString& other);
	YString(YString&& other) noexcept;
	~YString();

	// The text, never null ("" when empty).
	const char* String() const { return fPrivateData != nullptr ? fPrivateData : ""; }
	int32 Length() const { return fPrivateData != nullptr ? _HeaderLength() : 0; }
	bool IsEmpty() const { return Length() == 0; }
	// The byte at an index, 0 outside the string.
	char ByteAt(int32 index) const;
	char operator[](int32 index) const { return ByteAt(index); }

	YString& operator=(const YString& other);
	YString& operator=(YString&& other) noexcept;
	YString& operator=(const char* string);
	YString& operator=(char c);

	YString& SetTo(const char* string);
	YString& SetTo(const char* string, int32 maxLength);
	YString& SetTo(const YString& other);
	YString& SetTo(const YString& other, int32 maxLength);
	YString& SetTo(char c, int32 count);
	YString& SetToFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
	// Takes over the text of `from`, which becomes empty, without copying.
	YString& Adopt(YString& from);

	// Copies a part of the string into another, or into a buffer of at least
	// `length` bytes (no terminating NUL is added there).
	YString& CopyInto(YString& into, int32 fromOffset, int32 length) const;
	void CopyInto(char* into, int32 fromOffset, int32 length) const;

	YString& operator+=(const YString& other) { return Append(other); }
	YString& operator+=(const char* string) { return Append(string); }
	YString& operator+=(char c) { return Append(c, 1); }

	YString& Append(const YString& other);
	YString& Append(const YString& other, int32 length);
	YString& Append(const char* string);
	YString& Append(const char* string, int32 length);
	YString& Append(char c, int32 count);

	YString& Prepend(const YString& other);
	YString& Prepend(const YString& other, int32 length);
	YString& Prepend(const char* string);
	YString& Prepend(const char* string, int32 length);
	YString& Prepend(char c, int32 count);

	YString& Insert(const YString& other, int32 position);
	YString& Insert(const char* string, int32 position);
	YString& Insert(const char* string, int32 length, int32 position);
	YString& Insert(char c, int32 count, int32 position);

	// Keeps the first `newLength` bytes.
	YString& Truncate(int32 newLength);
	YString& Remove(int32 fromOffset, int32 length);

	// strcmp-like: negative, zero or positive; bytes compare as unsigned. The
	// forms with a length compare at most that many bytes.
	int Compare(const YString& other) const;
	int Compare(const char* string) const;
	int Compare(const YString& other, int32 length) const;
	int Compare(const char* string, int32 length) const;
	int ICompare(const YString& other) const;
	int ICompare(const char* string) const;
	int ICompare(const YString& other, int32 length) const;
	int ICompare(const char* string, int32 length) const;

	bool operator==(const YString& other) const { return Compare(other) == 0; }
	bool operator==(const char* string) const { return Compare(string) == 0; }
	std::strong_ordering operator<=>(const YString& other) const { return Compare(other) <=> 0; }
	std::strong_ordering operator<=>(const char* string) const { return Compare(string) <=> 0; }

	// The offset of the first occurrence at or after `fromOffset`, or -1. An
	// empty pattern is found at `fromOffset` itself.
	int32 FindFirst(const YString& pattern, int32 fromOffset = 0) const;
	int32 FindFirst(const char* pattern, int32 fromOffset = 0) const;
	int32 FindFirst(char c, int32 fromOffset = 0) const;
	int32 IFindFirst(const YString& pattern, int32 fromOffset = 0) const;
	int32 IFindFirst(const char* pattern, int32 fromOffset = 0) const;
	// The offset of the last occurrence that ends at or before `beforeOffset`
	// (by default the whole string), or -1.
	int32 FindLast(const YString& pattern, int32 beforeOffset = Y_INT32_MAX) const;
	int32 FindLast(const char* pattern, int32 beforeOffset = Y_INT32_MAX) const;
	int32 FindLast(char c, int32 beforeOffset = Y_INT32_MAX) const;
	int32 IFindLast(const YString& pattern, int32 beforeOffset = Y_INT32_MAX) const;
	int32 IFindLast(const char* pattern, int32 beforeOffset = Y_INT32_MAX) const;

	// Replacing: an empty or null pattern replaces nothing; the text put in is
	// not searched again. A character is never replaced by NUL.
	YString& ReplaceFirst(char replace, char with);
	YString& ReplaceLast(char replace, char with);
	YString& ReplaceAll(char replace, char with, int32 fromOffset = 0);
	YString& ReplaceFirst(const char* replace, const char* with);
	YString& ReplaceLast(const char* replace, const char* with);
	YString& ReplaceAll(const char* replace, const char* with, int32 fromOffset = 0);
	YString& IReplaceFirst(const char* replace, const char* with);
	YString& IReplaceAll(const char* replace, const char* with, int32 fromOffset = 0);

	YString& ToLower();
	YString& ToUpper();

	// Puts `escapeWith` before every character of `original` (or of this
	// string) that is in `setOfCharsToEscape`.
	YString& CharacterEscape(const char* original, const char* setOfCharsToEscape, char escapeWith);
	YString& CharacterEscape(const char* setOfCharsToEscape, char escapeWith);
	// Removes each `escapeChar` that stands before another character, keeping
	// that character (so a doubled escape gives one); a last lone one stays.
	YString& CharacterDeescape(const char* original, char escapeChar);
	YString& CharacterDeescape(char escapeChar);

	// Direct writing: LockBuffer gives a buffer of at least maxLength + 1 bytes
	// holding the text (null when memory runs out); UnlockBuffer sets the length
	// to `length`, or to the text's NUL-terminated length when it is negative.
	// In between, Length() is the size of the buffer.
	char* LockBuffer(int32 maxLength);
	YString& UnlockBuffer(int32 length = -1);

	YString& operator<<(const char* string) { return Append(string); }
	YString& operator<<(const YString& other) { return Append(other); }
	YString& operator<<(char c) { return Append(c, 1); }
	YString& operator<<(int value);
	YString& operator<<(unsigned int value);
	YString& operator<<(long value);
	YString& operator<<(unsigned long value);
	YString& operator<<(long long value);
	YString& operator<<(unsigned long long value);
	// Two decimals, as "%.2f".
	YString& operator<<(float value);
	YString& operator<<(double value);

private:
	int32 _HeaderLength() const { return reinterpret_cast<const int32*>(fPrivateData)[-1]; }
	bool _Allocate(int32 length);
	bool _Resize(int32 length);
	bool _Splice(int32 offset, int32 removeLength, const char* insert, int32 insertLength);
	YString& _ReplaceAt(int32 offset, int32 removeLength, const char* with);
	YString& _ReplaceEach(const char* replace, const char* with, int32 fromOffset, int32 maxCount,
	                      bool ignoreCase);
	int32 _Find(const char* pattern, int32 patternLength, int32 offset, bool last,
	            bool ignoreCase) const;

	// Null, or the text with its NUL, preceded in the same malloc block by its
	// int32 length.
	char* fPrivateData;
};
