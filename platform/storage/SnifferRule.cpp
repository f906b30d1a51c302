/*
 * Parses the text of a sniffer rule and tests a file's first bytes against the result.
 * SnifferParser is a recursive descent parser: Parse reads the priority and then conditions, each
 * made of patterns with optional ranges and masks, while one shared position moves forward through
 * the text. The first fault sets the error message and ends the parse. SnifferRule::Parse hands
 * out a rule only when the whole text was accepted, so Matches can count on at least one
 * condition, at least one pattern in each, and no empty pattern.
 */
#include "storage/SnifferRule.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace YPrivate {

// Used for one parse of one text. The methods consume input by advancing fPosition and don't go
// back, so after a failure the position shows where parsing stopped.
class SnifferParser
{
public:
	SnifferParser(const std::string& text) : fText(text) {}

	status_t Parse(SnifferRule* rule, std::string* error)
	{
		if (fText.size() > SnifferRule::kMaxRuleLength)
			return _Fail("the rule is too long", error);
		_SkipSpace();
		if (!_Priority(&rule->fPriority))
			return _Fail("a priority from 0 to 1 must come first", error);
		while (true) {
			_SkipSpace();
			if (_AtEnd())
				break;
			SnifferRule::Condition condition;
			if (!_Condition(&condition, error))
				return Y_BAD_MIME_SNIFFER_RULE;
			rule->fConditions.push_back(condition);
		}
		if (rule->fConditions.empty())
			return _Fail("the rule has no pattern", error);
		for (const SnifferRule::Condition& condition : rule->fConditions) {
			// The furthest byte a pattern can touch lies at its last allowed offset plus its
			// length: "GIF87a" in [0:16] needs 16 + 6 = 22 bytes.
			for (const SnifferRule::Pattern& pattern : condition.patterns)
				rule->fBytesNeeded =
				    std::max(rule->fBytesNeeded, pattern.end + pattern.bytes.size());
		}
		return Y_OK;
	}

private:
	bool _AtEnd() const { return fPosition >= fText.size(); }
	// Gives NUL at the end of the text, so callers can compare with an expected character without
	// a separate end test.
	char _Peek() const { return _AtEnd() ? '\0' : fText[fPosition]; }
	void _SkipSpace()
	{
		// The cast matters: isspace is undefined for negative char values, which bytes above 127
		// can be.
		while (!_AtEnd() && isspace(static_cast<unsigned char>(fText[fPosition])))
			fPosition++;
	}

	status_t _Fail(const char* what, std::string* error)
	{
		// Keeps a message that is already there, so a caller must pass an empty string to receive
		// this one.
		if (error != nullptr && error->empty())
			*error = std::string(what) + " (at offset " + std::to_string(fPosition) + ")";
		return Y_BAD_MIME_SNIFFER_RULE;
	}

	bool _Priority(double* priority)
	{
		size_t start = fPosition;
		// Taking only digits and dots keeps signs, exponents and words such as "inf" from reaching
		// strtod.
		while (!_AtEnd() && (isdigit(static_cast<unsigned char>(_Peek())) || _Peek() == '.'))
			fPosition++;
		if (fPosition == start || fPosition - start > 16)
			return false;
		std::string number = fText.substr(start, fPosition - start);
		char* end = nullptr;
		*priority = strtod(number.c_str(), &end);
		// strtod must have used the whole text: for "0.5.1" it stops at the second dot, and the
		// priority is refused.
		return *end == '\0' && *priority >= 0 && *priority <= 1;
	}

	bool _Number(size_t* value)
	{
		_SkipSpace();
		size_t start = fPosition;
		// Eight digits at most, so the conversion can't overflow before the comparison with
		// kMaxOffset.
		while (!_AtEnd() && isdigit(static_cast<unsigned char>(_Peek())) && fPosition - start < 8)
			fPosition++;
		if (fPosition == start)
			return false;
		*value = strtoul(fText.substr(start, fPosition - start).c_str(), nullptr, 10);
		return *value <= SnifferRule::kMaxOffset;
	}

	// Expects the position to be on '['. The single form [4] gives start and end both 4; [0:16]
	// allows 17 starting offsets.
	bool _Range(size_t* start, size_t* end, std::string* error)
	{
		fPosition++; // '['
		if (!_Number(start))
			return _Fail("a range needs an offset", error), false;
		*end = *start;
		_SkipSpace();
		if (_Peek() == ':') {
			fPosition++;
			if (!_Number(end) || *end < *start)
				return _Fail("a range's end must follow its start", error), false;
		}
		_SkipSpace();
		if (_Peek() != ']')
			return _Fail("a range ends with ']'", error), false;
		fPosition++;
		return true;
	}

	// The digit's value, or -1 for another character, including the NUL that _Peek gives at the
	// end.
	static int _HexValue(char c)
	{
		if (c >= '0' && c <= '9')
			return c - '0';
		c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
		return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
	}

	// Appends the decoded bytes to *bytes, which callers pass in empty. Binary content is fine, as
	// std::string keeps its own length and can hold NUL bytes.
	bool _String(std::string* bytes, std::string* error)
	{
		_SkipSpace();
		char quote = _Peek();
		if (quote == '0' && fPosition + 1 < fText.size() &&
		    (fText[fPosition + 1] == 'x' || fText[fPosition + 1] == 'X')) {
			fPosition += 2;
			std::string digits;
			while (!_AtEnd() && _HexValue(_Peek()) >= 0)
				digits += fText[fPosition++];
			if (digits.empty() || digits.size() % 2 != 0)
				return _Fail("a hexadecimal string needs pairs of digits", error), false;
			// Two digits make a byte: 0x3c3f yields 3 * 16 + 12 = 60 and 3 * 16 + 15 = 63.
			for (size_t i = 0; i < digits.size(); i += 2)
				*bytes += static_cast<char>(_HexValue(digits[i]) * 16 + _HexValue(digits[i + 1]));
			return true;
		}
		if (quote != '"' && quote != '\'')
			return _Fail("a pattern is a quoted or hexadecimal string", error), false;
		fPosition++;
		while (true) {
			if (_AtEnd())
				return _Fail("a string lacks its closing quote", error), false;
			char c = fText[fPosition++];
			if (c == quote)
				break;
			if (c != '\\') {
				*bytes += c;
				continue;
			}
			if (_AtEnd())
				return _Fail("an escape at the end", error), false;
			char escaped = fText[fPosition++];
			switch (escaped) {
			case 'n':
				*bytes += '\n';
				break;
			case 'r':
				*bytes += '\r';
				break;
			case 't':
				*bytes += '\t';
				break;
			case 'x': {
				int high = _HexValue(_Peek());
				// The second digit is looked at only if the first was valid and another character
				// exists, so a text cut off after \x is refused without reading past it.
				int low = high >= 0 && fPosition + 1 < fText.size()
				              ? _HexValue(fText[fPosition + 1])
				              : -1;
				if (low < 0)
					return _Fail("\\x needs two hexadecimal digits", error), false;
				*bytes += static_cast<char>(high * 16 + low);
				fPosition += 2;
				break;
			}
			default:
				// One to three octal digits: \101 is 1 * 64 + 0 * 8 + 1 = 65, an 'A', while \400
				// would be 256 and is refused. Other characters stand for themselves, which covers
				// the quotes and the backslash.
				if (escaped >= '0' && escaped <= '7') {
					int value = escaped - '0';
					for (int i = 0; i < 2 && _Peek() >= '0' && _Peek() <= '7'; i++)
						value = value * 8 + (fText[fPosition++] - '0');
					if (value > 255)
						return _Fail("an octal escape past 255", error), false;
					*bytes += static_cast<char>(value);
				} else {
					*bytes += escaped;
				}
				break;
			}
		}
		return true;
	}

	bool _Pattern(SnifferRule::Pattern* pattern, size_t start, size_t end, std::string* error)
	{
		_SkipSpace();
		// The condition's range is the default; a range written before this pattern replaces it.
		pattern->start = start;
		pattern->end = end;
		if (_Peek() == '[' && !_Range(&pattern->start, &pattern->end, error))
			return false;
		if (!_String(&pattern->bytes, error))
			return false;
		// Without this check an empty pattern would match at its first offset in whatever data is
		// given.
		if (pattern->bytes.empty())
			return _Fail("an empty pattern", error), false;
		_SkipSpace();
		if (_Peek() == '&') {
			fPosition++;
			if (!_String(&pattern->mask, error))
				return false;
			// Matches indexes the mask with the pattern's index, so the lengths must agree.
			if (pattern->mask.size() != pattern->bytes.size())
				return _Fail("a mask must be as long as its pattern", error), false;
		}
		return true;
	}

	// Reads an optional flag, an optional range and the parenthesized patterns, leaving the
	// position just after ')'.
	bool _Condition(SnifferRule::Condition* condition, std::string* error)
	{
		if (_Peek() == '-') {
			if (fPosition + 1 >= fText.size() || fText[fPosition + 1] != 'i')
				return _Fail("the only flag is -i", error), false;
			condition->ignoreCase = true;
			fPosition += 2;
			_SkipSpace();
		}
		size_t start = 0;
		size_t end = 0;
		if (_Peek() == '[' && !_Range(&start, &end, error))
			return false;
		_SkipSpace();
		if (_Peek() != '(')
			return _Fail("patterns go in parentheses", error), false;
		fPosition++;
		while (true) {
			SnifferRule::Pattern pattern;
			if (!_Pattern(&pattern, start, end, error))
				return false;
			condition->patterns.push_back(pattern);
			_SkipSpace();
			if (_Peek() == '|') {
				fPosition++;
				continue;
			}
			if (_Peek() == ')') {
				fPosition++;
				return true;
			}
			return _Fail("patterns are separated by '|' and end with ')'", error), false;
		}
	}

	// A reference, so the text must outlive the parser.
	const std::string& fText;
	size_t fPosition = 0;
};

status_t SnifferRule::Parse(const std::string& text, std::unique_ptr<SnifferRule>* rule,
                            std::string* error)
{
	// Parsed into a fresh object so that *rule stays untouched on failure. The private constructor
	// rules out std::make_unique.
	std::unique_ptr<SnifferRule> parsed(new SnifferRule);
	SnifferParser parser(text);
	status_t status = parser.Parse(parsed.get(), error);
	if (status != Y_OK)
		return status;
	// A null rule is allowed and makes the call a mere check of the text.
	if (rule != nullptr)
		*rule = std::move(parsed);
	return Y_OK;
}

// Conditions are joined by and, the patterns within one by or. Data shorter than BytesNeeded is
// accepted; patterns that don't fit simply fail to match.
bool SnifferRule::Matches(const void* data, size_t length) const
{
	const unsigned char* bytes = static_cast<const unsigned char*>(data);
	for (const Condition& condition : fConditions) {
		bool any = false;
		for (const Pattern& pattern : condition.patterns) {
			size_t size = pattern.bytes.size();
			for (size_t offset = pattern.start; !any && offset <= pattern.end; offset++) {
				// Later offsets would reach even further, so the search can stop: 10 bytes leave a
				// 6-byte pattern the offsets 0 to 4.
				if (offset + size > length)
					break;
				bool same = true;
				for (size_t i = 0; same && i < size; i++) {
					unsigned char have = bytes[offset + i];
					unsigned char want = static_cast<unsigned char>(pattern.bytes[i]);
					// The mask applies to both sides, so bits outside it don't count: want 0x40
					// with mask 0xf0 accepts 0x4f. Case folding follows on the masked values.
					if (!pattern.mask.empty()) {
						unsigned char mask = static_cast<unsigned char>(pattern.mask[i]);
						have &= mask;
						want &= mask;
					}
					if (condition.ignoreCase) {
						have = static_cast<unsigned char>(tolower(have));
						want = static_cast<unsigned char>(tolower(want));
					}
					same = have == want;
				}
				any = same;
			}
			if (any)
				break;
		}
		if (!any)
			return false;
	}
	return true;
}

} // namespace YPrivate
