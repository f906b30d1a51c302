// OrchardString's tests and searches, and the wildcard matcher.
//
// The wildcard matcher keeps a single resume point, at the last run of stars
// it went through: when the rest of the pattern fails, that star takes one
// byte more and the rest is tried again. An earlier star never needs to be
// resumed, because whatever it could take more only moves the later items to
// the right, where the last star's own retries already look. That gives the
// answer of a full backtracking search in polynomial time, also for patterns
// with many stars, and it treats "*?" and "?*" alike (a run of stars and
// question marks takes its question marks' characters first).
#include "services/OrchardString.h"

#include "services/RegExp.h"

#include "support/Errors.h"

#include <algorithm>
#include <cstring>

namespace YPrivate {

namespace {

char LowerAscii(char c)
{
	return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether `length` bytes at `text` equal the pattern's, ASCII letters folded
// when not case-sensitive. The first byte is compared before the rest.
bool BytesAreEqual(const char* text, const char* pattern, int32 length, bool caseSensitive)
{
	if (length == 0)
		return true;
	if (caseSensitive)
		return text[0] == pattern[0] && memcmp(text + 1, pattern + 1, length - 1) == 0;
	for (int32 i = 0; i < length; i++) {
		if (LowerAscii(text[i]) != LowerAscii(pattern[i]))
			return false;
	}
	return true;
}

// The length of a null-terminated pattern, read no further than one byte
// past what a text of `length` bytes could hold; that much is enough to know
// that it cannot occur.
int32 BoundedLength(const char* pattern, int32 length)
{
	return static_cast<int32>(strnlen(pattern, static_cast<size_t>(length) + 1));
}

// 1 lower-case letters, 2 upper-case letters, 3 digits, 0 anything else.
int RangeClass(char c)
{
	if (c >= 'a' && c <= 'z')
		return 1;
	if (c >= 'A' && c <= 'Z')
		return 2;
	if (c >= '0' && c <= '9')
		return 3;
	return 0;
}

// The "]" that closes a bracket expression whose text starts at
// `expression` (after the "["), or null when the pattern ends first. A "]"
// right after the optional negation closes an empty set.
const char* EndOfBracketExpression(const char* expression)
{
	if (*expression == '^' || *expression == '!')
		expression++;
	return strchr(expression, ']');
}

} // namespace

const char* MoveToEndOfGlyph(const char* position)
{
	if (*position == '\0')
		return position;
	if (!IsGlyph(*position++))
		return position;
	while (IsInsideGlyph(*position))
		position++;
	return position;
}

bool UTF8CharsAreEqual(const char* a, const char* b, bool caseSensitive)
{
	if (!IsGlyph(*a) && !IsGlyph(*b))
		return caseSensitive ? *a == *b : LowerAscii(*a) == LowerAscii(*b);
	size_t lengthA = MoveToEndOfGlyph(a) - a;
	size_t lengthB = MoveToEndOfGlyph(b) - b;
	return lengthA == lengthB && memcmp(a, b, lengthA) == 0;
}

// Items are single characters and ranges "x-y"; the first item that holds
// the character ends the walk.
bool MatchesBracketExpression(const char* character, const char* expression, bool caseSensitive)
{
	if (*character == '\0' || IsInsideGlyph(*character))
		return false;
	bool negated = *expression == '^' || *expression == '!';
	if (negated)
		expression++;
	if (*expression == ']')
		return negated;

	const char* first = expression;
	const char* previous = nullptr;
	bool matched = false;
	while (!matched && *expression != ']') {
		if (*expression == '\0')
			return false;
		if (*expression == '-' && expression != first && expression[1] != ']' &&
		    expression[1] != '\0') {
			char low = *previous;
			char high = expression[1];
			if (IsGlyph(low) || IsGlyph(high))
				return false;
			if (!caseSensitive) {
				low = LowerAscii(low);
				high = LowerAscii(high);
			}
			if (RangeClass(low) == 0 || RangeClass(low) != RangeClass(high))
				return false;
			if (!IsGlyph(*character)) {
				char c = caseSensitive ? *character : LowerAscii(*character);
				matched = c >= low && c <= high;
			}
			// The range's upper end is walked as an item of its own next;
			// it lies in the range, so that changes nothing.
			expression++;
			continue;
		}
		matched = UTF8CharsAreEqual(character, expression, caseSensitive);
		previous = expression;
		expression = MoveToEndOfGlyph(expression);
	}
	return matched != negated;
}

bool StringMatchesPattern(const char* string, const char* pattern, bool caseSensitive)
{
	if (string == nullptr || pattern == nullptr)
		return false;

	// Where to go on when the rest fails: the pattern after the last run of
	// stars, and the string position that run's star tried last.
	const char* resumePattern = nullptr;
	const char* resumeString = nullptr;
	const char* s = string;
	const char* p = pattern;
	for (;;) {
		if (*p == '*') {
			for (; *p == '*' || *p == '?'; p++) {
				if (*p == '?') {
					// Taking less in front only leaves less for this.
					if (*s == '\0')
						return false;
					s = MoveToEndOfGlyph(s);
				}
			}
			if (*p == '\0')
				return true;
			resumePattern = p;
			resumeString = s;
			continue;
		}

		bool itemMatched;
		if (*p == '\0') {
			if (*s == '\0')
				return true;
			itemMatched = false;
		} else if (*p == '?') {
			itemMatched = *s != '\0';
			if (itemMatched) {
				s = MoveToEndOfGlyph(s);
				p++;
			}
		} else if (*p == '[') {
			const char* close = EndOfBracketExpression(p + 1);
			if (close == nullptr)
				return false;
			itemMatched = MatchesBracketExpression(s, p + 1, caseSensitive);
			if (itemMatched) {
				s = MoveToEndOfGlyph(s);
				p = close + 1;
			}
		} else {
			itemMatched = *s != '\0' && UTF8CharsAreEqual(p, s, caseSensitive);
			if (itemMatched) {
				p = MoveToEndOfGlyph(p);
				s = MoveToEndOfGlyph(s);
			}
		}
		if (itemMatched)
			continue;

		// The last star takes one byte more. It searches byte by byte, as a
		// star's search for the next item does: an item never matches at a
		// continuation byte, so this does not split a character.
		if (resumePattern == nullptr || *resumeString == '\0')
			return false;
		s = ++resumeString;
		p = resumePattern;
	}
}

bool OrchardString::Matches(const char* pattern, bool caseSensitive,
                            OrchardStringExpressionType type) const
{
	if (pattern == nullptr)
		return false;
	switch (type) {
	case kExpressionStartsWith:
		return StartsWith(pattern, caseSensitive);
	case kExpressionEndsWith:
		return EndsWith(pattern, caseSensitive);
	case kExpressionContains:
		return Contains(pattern, caseSensitive);
	case kExpressionGlob:
		return MatchesGlob(pattern, caseSensitive);
	case kExpressionRegExp:
		return MatchesRegExp(pattern, caseSensitive);
	default:
		return false;
	}
}

// StartsWith and EndsWith compare the two ends at once: the first occurrence
// is at 0 exactly when the string begins with the pattern, and the last one
// reaches the end exactly when the string ends with it.
bool OrchardString::StartsWith(const char* pattern, bool caseSensitive) const
{
	int32 length = Length();
	if (pattern == nullptr || length == 0)
		return false;
	int32 patternLength = BoundedLength(pattern, length);
	return patternLength <= length &&
	       BytesAreEqual(String(), pattern, patternLength, caseSensitive);
}

bool OrchardString::EndsWith(const char* pattern, bool caseSensitive) const
{
	int32 length = Length();
	if (pattern == nullptr || length == 0)
		return false;
	int32 patternLength = BoundedLength(pattern, length);
	return patternLength > 0 && patternLength <= length &&
	       BytesAreEqual(String() + length - patternLength, pattern, patternLength, caseSensitive);
}

bool OrchardString::Contains(const char* pattern, bool caseSensitive) const
{
	if (pattern == nullptr)
		return false;
	return _FindFirst(pattern, BoundedLength(pattern, Length()), 0, caseSensitive) >= 0;
}

bool OrchardString::MatchesGlob(const char* pattern, bool caseSensitive) const
{
	return StringMatchesPattern(String(), pattern, caseSensitive);
}

bool OrchardString::MatchesRegExp(const char* pattern, bool caseSensitive) const
{
	if (pattern == nullptr)
		return false;
	if (caseSensitive) {
		RegExp expression(pattern);
		return expression.InitCheck() == Y_OK && expression.Matches(String());
	}
	YString loweredPattern(pattern);
	loweredPattern.ToLower();
	YString loweredString(*this);
	loweredString.ToLower();
	RegExp expression(loweredPattern);
	return expression.InitCheck() == Y_OK && expression.Matches(loweredString);
}

int32 OrchardString::_FindFirst(const char* pattern, int32 patternLength, int32 fromOffset,
                                bool caseSensitive) const
{
	int32 length = Length();
	if (pattern == nullptr || length == 0)
		return -1;
	const char* text = String();
	for (int32 offset = std::max(fromOffset, 0); offset <= length - patternLength; offset++) {
		if (BytesAreEqual(text + offset, pattern, patternLength, caseSensitive))
			return offset;
	}
	return -1;
}

int32 OrchardString::_FindLast(const char* pattern, int32 patternLength, int32 beforeOffset,
                               bool caseSensitive) const
{
	int32 length = Length();
	if (pattern == nullptr || length == 0)
		return -1;
	const char* text = String();
	for (int32 offset = std::min({beforeOffset, length - 1, length - patternLength}); offset >= 0;
	     offset--) {
		if (BytesAreEqual(text + offset, pattern, patternLength, caseSensitive))
			return offset;
	}
	return -1;
}

int32 OrchardString::FindFirst(const char* pattern, int32 fromOffset) const
{
	if (pattern == nullptr)
		return -1;
	return _FindFirst(pattern, BoundedLength(pattern, Length()), fromOffset, true);
}

int32 OrchardString::FindFirst(const YString& pattern, int32 fromOffset) const
{
	return _FindFirst(pattern.String(), pattern.Length(), fromOffset, true);
}

int32 OrchardString::FindFirst(char c, int32 fromOffset) const
{
	return _FindFirst(&c, 1, fromOffset, true);
}

int32 OrchardString::FindLast(const char* pattern, int32 beforeOffset) const
{
	if (pattern == nullptr)
		return -1;
	return _FindLast(pattern, BoundedLength(pattern, Length()), beforeOffset, true);
}

int32 OrchardString::FindLast(const YString& pattern, int32 beforeOffset) const
{
	return _FindLast(pattern.String(), pattern.Length(), beforeOffset, true);
}

int32 OrchardString::FindLast(char c, int32 beforeOffset) const
{
	return _FindLast(&c, 1, beforeOffset, true);
}

int32 OrchardString::IFindFirst(const char* pattern, int32 fromOffset) const
{
	if (pattern == nullptr)
		return -1;
	return _FindFirst(pattern, BoundedLength(pattern, Length()), fromOffset, false);
}

int32 OrchardString::IFindFirst(const YString& pattern, int32 fromOffset) const
{
	return _FindFirst(pattern.String(), pattern.Length(), fromOffset, false);
}

int32 OrchardString::IFindFirst(char c, int32 fromOffset) const
{
	return _FindFirst(&c, 1, fromOffset, false);
}

int32 OrchardString::IFindLast(const char* pattern, int32 beforeOffset) const
{
	if (pattern == nullptr)
		return -1;
	return _FindLast(pattern, BoundedLength(pattern, Length()), beforeOffset, false);
}

int32 OrchardString::IFindLast(const YString& pattern, int32 beforeOffset) const
{
	return _FindLast(pattern.String(), pattern.Length(), beforeOffset, false);
}

int32 OrchardString::IFindLast(char c, int32 beforeOffset) const
{
	return _FindLast(&c, 1, beforeOffset, false);
}

} // namespace YPrivate
