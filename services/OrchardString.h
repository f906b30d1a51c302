// The string that entry names are matched in: the pose view's command that
// selects entries by what the user typed compares every name by starts with,
// ends with, contains, a wildcard pattern or a regular expression, with or
// without regard to case, and the desktop tests paths with Contains and
// StartsWith.
//
// Text is UTF-8. Case folding changes ASCII letters only; every other
// character compares byte for byte, so 'É' and 'é' always differ. Nothing here
// trusts the text to be valid UTF-8: no test reads past the terminating NUL of
// the string or of the pattern.
//
// The searches hide YString's own: on an empty string they find nothing at
// all, and FindLast counts its limit as the last offset to try.
//
// Cost: the searches and tests take at most length x pattern length byte
// comparisons; a wildcard match keeps one resume point (the last star) and
// takes at most (length + 1) x (length + pattern length) steps, whatever the
// number of stars; a regular expression costs what RegExp states.
#pragma once

#include "support/String.h"

namespace YPrivate {

// How a pattern is matched; the values are those the pose view's selection
// message carries.
typedef int32 OrchardStringExpressionType;
enum : OrchardStringExpressionType {
	kExpressionStartsWith = 0,
	kExpressionEndsWith = 1,
	kExpressionContains = 2,
	kExpressionGlob = 3,
	kExpressionRegExp = 4
};

class OrchardString : public YString
{
public:
	OrchardString() = default;
	OrchardString(const char* string) : YString(string) {}
	OrchardString(const char* string, int32 maxLength) : YString(string, maxLength) {}
	OrchardString(const OrchardString& other) = default;
	OrchardString& operator=(const OrchardString& other) = default;

	// A null pattern or a type outside 0 to 4 matches nothing.
	bool Matches(const char* pattern, bool caseSensitive, OrchardStringExpressionType type) const;

	// On an empty string all three are false. An empty pattern starts and is
	// contained in every other string but ends none.
	bool StartsWith(const char* pattern, bool caseSensitive) const;
	bool EndsWith(const char* pattern, bool caseSensitive) const;
	bool Contains(const char* pattern, bool caseSensitive) const;
	// The whole string against a wildcard pattern: "*" any run of characters,
	// "?" one character (however many bytes it has), "[set]", "[!set]" or
	// "[^set]" one character of a set, with ranges of ASCII letters or digits
	// of one class; a first "]" closes an empty set. Any other character
	// stands for itself.
	bool MatchesGlob(const char* pattern, bool caseSensitive) const;
	// Whether the regular expression matches anywhere in the string; not
	// case-sensitive, the pattern and the string are both lowered first. A
	// pattern that does not compile matches nothing.
	bool MatchesRegExp(const char* pattern, bool caseSensitive) const;

	// Byte offsets, or -1. A null pattern, and any pattern in an empty string,
	// gives -1; an empty pattern is found where the search starts. FindFirst
	// tries the offsets from `fromOffset` (a negative one counts as 0) up to
	// length - pattern length; FindLast tries from the smallest of
	// `beforeOffset`, length - 1 and length - pattern length down to 0. The I
	// forms fold ASCII letters.
	int32 FindFirst(const char* pattern, int32 fromOffset = 0) const;
	int32 FindFirst(const YString& pattern, int32 fromOffset = 0) const;
	int32 FindFirst(char c, int32 fromOffset = 0) const;
	int32 FindLast(const char* pattern, int32 beforeOffset = Y_INT32_MAX) const;
	int32 FindLast(const YString& pattern, int32 beforeOffset = Y_INT32_MAX) const;
	int32 FindLast(char c, int32 beforeOffset = Y_INT32_MAX) const;
	int32 IFindFirst(const char* pattern, int32 fromOffset = 0) const;
	int32 IFindFirst(const YString& pattern, int32 fromOffset = 0) const;
	int32 IFindFirst(char c, int32 fromOffset = 0) const;
	int32 IFindLast(const char* pattern, int32 beforeOffset = Y_INT32_MAX) const;
	int32 IFindLast(const YString& pattern, int32 beforeOffset = Y_INT32_MAX) const;
	int32 IFindLast(char c, int32 beforeOffset = Y_INT32_MAX) const;

private:
	int32 _FindFirst(const char* pattern, int32 patternLength, int32 fromOffset,
	                 bool caseSensitive) const;
	int32 _FindLast(const char* pattern, int32 patternLength, int32 beforeOffset,
	                bool caseSensitive) const;
};

// UTF-8 byte classes. A byte of 0xC0 or above starts a multi-byte character,
// one from 0x80 to 0xBF continues one.
inline bool IsStartOfGlyph(char c)
{
	return static_cast<uint8>(c) >= 0xC0;
}
inline bool IsInsideGlyph(char c)
{
	return (static_cast<uint8>(c) & 0xC0) == 0x80;
}
// Any byte of a non-ASCII character.
inline bool IsGlyph(char c)
{
	return (static_cast<uint8>(c) & 0x80) != 0;
}
// The start of the character after the one at `position` (which skips every
// continuation byte that follows it); never beyond the terminating NUL.
const char* MoveToEndOfGlyph(const char* position);

// Whether the characters at `a` and `b` are equal: two ASCII characters
// compare with ASCII letters folded when not case-sensitive, any others when
// they have the same bytes, a lead byte with all the continuation bytes after
// it.
bool UTF8CharsAreEqual(const char* a, const char* b, bool caseSensitive);

// Whether the character at `character` is in the bracket expression that
// starts at `expression` (after its "["), as MatchesGlob reads it. False at
// the end of the string, at a continuation byte, when the pattern ends inside
// the brackets, or when the walk reaches a range whose ends are not of one
// class; a "-" first or last in the set stands for itself.
bool MatchesBracketExpression(const char* character, const char* expression, bool caseSensitive);

// The wildcard matcher of MatchesGlob on two null-terminated texts; a null
// one matches nothing.
bool StringMatchesPattern(const char* string, const char* pattern, bool caseSensitive);

} // namespace YPrivate
