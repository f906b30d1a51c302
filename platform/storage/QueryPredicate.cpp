/*
 * Parses the query language into a tree of terms and evaluates it against a candidate entry.
 * PredicateParser descends through "||", "&&", parentheses and single terms, and gives each term a
 * QueryPattern, a number or both. Evaluate() asks the candidate for its name, stat or attribute
 * only when a term needs it, then compares by pattern, byte order or number. The two render
 * functions at the end write names and strings with the escapes that the parser and the patterns
 * undo.
 */
#include "storage/QueryPredicate.h"

#include "storage/ParseDate.h"
#include "support/TypeConstants.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace YPrivate {

// ---- Patterns ---------------------------------------------------------------

namespace {

bool is_ascii_letter(unsigned char c)
{
	return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// ASCII only and independent of the locale, so the bytes of multibyte UTF-8 characters are never
// changed.
unsigned char lower(unsigned char c)
{
	return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c;
}

unsigned char upper(unsigned char c)
{
	return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c;
}

} // namespace

// The second step reads the tokens made by the first, so the order matters.
QueryPattern::QueryPattern(const std::string& text)
{
	_Compile(text);
	_FindPlainForm();
}

// Turns the text into tokens and gathers the plain bytes in fLiteral, which the ordering operators
// compare with; a*b has the literal ab.
void QueryPattern::_Compile(const std::string& text)
{
	size_t i = 0;
	const size_t length = text.size();
	while (i < length) {
		unsigned char c = static_cast<unsigned char>(text[i]);
		// The escaped byte loses any special meaning. A backslash at the very end has nothing to
		// escape and is taken as a plain byte further down.
		if (c == '\\' && i + 1 < length) {
			unsigned char escaped = static_cast<unsigned char>(text[i + 1]);
			fTokens.push_back({Token::kByte, escaped, -1});
			fLiteral += static_cast<char>(escaped);
			i += 2;
		} else if (c == '*') {
			// Several stars in a row mean the same as one. Merging them lets _FindPlainForm()
			// strip just one token at each end.
			if (fTokens.empty() || fTokens.back().kind != Token::kAnyRun)
				fTokens.push_back({Token::kAnyRun, 0, -1});
			fHasWildcards = true;
			i++;
		} else if (c == '?') {
			fTokens.push_back({Token::kAnyOne, 0, -1});
			fHasWildcards = true;
			i++;
		} else if (c == '[') {
			// A set; without its closing bracket the '[' is a plain byte.
			size_t j = i + 1;
			bool negate = j < length && (text[j] == '^' || text[j] == '!');
			if (negate)
				j++;
			std::bitset<256> set;
			// A closing bracket in first place is a member, not the end: []a] is the set of ] and
			// a.
			bool first = true;
			bool closed = false;
			while (j < length) {
				unsigned char m = static_cast<unsigned char>(text[j]);
				if (m == ']' && !first) {
					closed = true;
					break;
				}
				first = false;
				if (m == '\\' && j + 1 < length) {
					m = static_cast<unsigned char>(text[++j]);
				}
				// A minus right before the closing bracket is no range: [a-] holds a and the minus
				// sign.
				if (j + 2 < length && text[j + 1] == '-' && text[j + 2] != ']') {
					unsigned char end = static_cast<unsigned char>(text[j + 2]);
					if (end == '\\' && j + 3 < length) {
						end = static_cast<unsigned char>(text[j + 3]);
						// Accounts for the backslash before the range's end, on top of the three
						// bytes skipped below.
						j++;
					}
					// An int counter, because an unsigned char could never pass an end of 255. A
					// reversed range such as z-a adds nothing.
					for (int b = m; b <= end; b++)
						set.set(b);
					j += 3;
				} else {
					set.set(m);
					j++;
				}
			}
			// Only the bracket itself is consumed, and what follows is read again as ordinary
			// text: [ab becomes three plain bytes.
			if (!closed) {
				fTokens.push_back({Token::kByte, c, -1});
				fLiteral += static_cast<char>(c);
				i++;
				continue;
			}
			if (negate)
				set.flip();
			fSets.push_back(set);
			fTokens.push_back({Token::kSet, 0, static_cast<int>(fSets.size() - 1)});
			fHasWildcards = true;
			i = j + 1;
		} else {
			fTokens.push_back({Token::kByte, c, -1});
			fLiteral += static_cast<char>(c);
			i++;
		}
	}
}

// Recognizes patterns that need no token matching: a plain needle, with or without a star at
// either end. Sets holding both cases of one letter count as that letter, so *[rR][eE]* becomes a
// substring search for re with case folded. Any other token returns early and leaves fForm alone.
void QueryPattern::_FindPlainForm()
{
	size_t first = 0;
	size_t last = fTokens.size();
	// A lone star is counted as the leading one only, giving a suffix search for an empty needle,
	// which matches every string.
	bool anyBefore = last > 0 && fTokens[0].kind == Token::kAnyRun;
	if (anyBefore)
		first++;
	bool anyAfter = last > first && fTokens[last - 1].kind == Token::kAnyRun;
	if (anyAfter)
		last--;

	bool folded = false;
	bool caseSensitiveLetter = false;
	std::string needle;
	for (size_t i = first; i < last; i++) {
		const Token& token = fTokens[i];
		if (token.kind == Token::kByte) {
			if (is_ascii_letter(token.byte))
				caseSensitiveLetter = true;
			needle += static_cast<char>(token.byte);
		} else if (token.kind == Token::kSet) {
			const std::bitset<256>& set = fSets[token.set];
			// Only a set of exactly two bytes can be a letter in both its cases.
			if (set.count() != 2)
				return;
			int letter = -1;
			for (int b = 'a'; b <= 'z'; b++) {
				if (set.test(b) && set.test(b - 32))
					letter = b;
			}
			if (letter < 0)
				return;
			folded = true;
			needle += static_cast<char>(letter);
		} else {
			return;
		}
	}
	// Folding applies to the whole needle. In [aA]b the b must stay lower case, so such a mixture
	// is left to the general matcher.
	if (folded && caseSensitiveLetter)
		return;
	fFoldCase = folded;
	if (fFoldCase) {
		for (char& c : needle)
			c = static_cast<char>(lower(static_cast<unsigned char>(c)));
	}
	fNeedle = needle;
	fForm = anyBefore && anyAfter ? kSubstring : anyBefore ? kSuffix : anyAfter ? kPrefix : kExact;
}

bool QueryPattern::Matches(const char* string, size_t length) const
{
	const unsigned char* bytes = reinterpret_cast<const unsigned char*>(string);
	if (fForm != kGeneral)
		return _MatchPlain(bytes, length);
	return _MatchGeneral(bytes, length);
}

bool QueryPattern::_MatchPlain(const unsigned char* string, size_t length) const
{
	const size_t needleLength = fNeedle.size();
	// Also keeps length - needleLength from wrapping around in the suffix cases below.
	if (length < needleLength)
		return false;
	if (!fFoldCase) {
		switch (fForm) {
		case kExact:
			return length == needleLength && memcmp(string, fNeedle.data(), length) == 0;
		case kPrefix:
			return memcmp(string, fNeedle.data(), needleLength) == 0;
		case kSuffix:
			return memcmp(string + length - needleLength, fNeedle.data(), needleLength) == 0;
		default:
			return needleLength == 0 ||
			       memmem(string, length, fNeedle.data(), needleLength) != nullptr;
		}
	}
	// Only the string's byte is folded here; the needle was stored in lower case.
	auto same = [&](size_t offset) {
		for (size_t i = 0; i < needleLength; i++) {
			if (lower(string[offset + i]) != static_cast<unsigned char>(fNeedle[i]))
				return false;
		}
		return true;
	};
	switch (fForm) {
	case kExact:
		return length == needleLength && same(0);
	case kPrefix:
		return same(0);
	case kSuffix:
		return same(length - needleLength);
	default: {
		if (needleLength == 0)
			return true;
		// Look for the first byte in either case, then compare the rest.
		const unsigned char head = static_cast<unsigned char>(fNeedle[0]);
		const unsigned char headUpper = upper(head);
		for (size_t i = 0; i + needleLength <= length; i++) {
			if ((string[i] == head || string[i] == headUpper) && same(i))
				return true;
		}
		return false;
	}
	}
}

// Walks string and tokens side by side and, on a mismatch, goes back to the latest star and lets
// it take one byte more. Earlier stars need no second try, since the latest one can absorb
// whatever they would. For a*bc against abbc, the star first takes nothing, c fails on the second
// b, then the star takes one b and the rest fits.
bool QueryPattern::_MatchGeneral(const unsigned char* string, size_t length) const
{
	const size_t count = fTokens.size();
	size_t t = 0;
	size_t s = 0;
	// SIZE_MAX stands for no star seen yet, in which case a mismatch is final.
	size_t starToken = SIZE_MAX;
	size_t starString = 0;
	while (s < length) {
		if (t < count && fTokens[t].kind == Token::kAnyRun) {
			starToken = t++;
			starString = s;
			continue;
		}
		if (t < count) {
			const Token& token = fTokens[t];
			// How many bytes the token takes; 0 means that it does not fit.
			size_t advance = 0;
			switch (token.kind) {
			case Token::kByte:
				advance = string[s] == token.byte ? 1 : 0;
				break;
			case Token::kSet:
				advance = fSets[token.set].test(string[s]) ? 1 : 0;
				break;
			case Token::kAnyOne:
				// One character: a byte and the continuation bytes of UTF-8.
				advance = 1;
				// The two bytes 0xC3 0xA9 count as one character, because 0xA9 & 0xC0 is 0x80.
				while (s + advance < length && (string[s + advance] & 0xC0) == 0x80)
					advance++;
				break;
			default:
				break;
			}
			if (advance > 0) {
				s += advance;
				t++;
				continue;
			}
		}
		if (starToken == SIZE_MAX)
			return false;
		t = starToken + 1;
		s = ++starString;
	}
	// The string is used up; only a star can still match nothing.
	while (t < count && fTokens[t].kind == Token::kAnyRun)
		t++;
	return t == count;
}

// ---- The tree -----------------------------------------------------------------

namespace {

enum Compare { kEqual, kNotEqual, kLess, kLessOrEqual, kGreater, kGreaterOrEqual };

enum Subject { kName, kSize, kModified, kCreated, kAttribute };

// A number as the language reads it: an integer (in 128 bits, so that every
// int64 and uint64 compares exactly) or a floating-point value.
struct Number
{
	bool isInteger = true;
	__int128 integer = 0;
	long double real = 0;

	long double AsReal() const { return isInteger ? static_cast<long double>(integer) : real; }
};

// Gives -1, 0 or 1, or 2 when either side is not a number. Two integers compare exactly; as soon
// as one side is floating-point, both are compared as long double.
int compare_numbers(const Number& a, const Number& b)
{
	if (a.isInteger && b.isInteger)
		return a.integer < b.integer ? -1 : a.integer > b.integer ? 1 : 0;
	long double x = a.AsReal();
	long double y = b.AsReal();
	if (std::isnan(x) || std::isnan(y))
		return 2; // unordered: no comparison holds but !=
	return x < y ? -1 : x > y ? 1 : 0;
}

bool holds(Compare op, int order)
{
	// Must come first: the tests below would take 2 for greater.
	if (order == 2)
		return op == kNotEqual;
	switch (op) {
	case kEqual:
		return order == 0;
	case kNotEqual:
		return order != 0;
	case kLess:
		return order < 0;
	case kLessOrEqual:
		return order <= 0;
	case kGreater:
		return order > 0;
	default:
		return order >= 0;
	}
}

// Reads a whole text as a number; false when it is none.
bool parse_number(const std::string& text, Number* number)
{
	if (text.empty() || text.size() > 64)
		return false;
	const char* start = text.c_str();
	char* end = nullptr;
	errno = 0;
	// Base 0 follows the C prefixes: 0x1F is 31 and 010 is 8. Values beyond a signed 64-bit
	// integer fail with ERANGE and go on to the unsigned attempt.
	long long value = strtoll(start, &end, 0);
	if (*end == '\0' && errno == 0 && end != start) {
		number->isInteger = true;
		number->integer = value;
		return true;
	}
	errno = 0;
	unsigned long long unsignedValue = strtoull(start, &end, 0);
	// strtoull accepts a minus and wraps the value around, so -9223372036854775809 would come out
	// as 9223372036854775807. Such texts go on to the floating-point attempt instead.
	if (*end == '\0' && errno == 0 && end != start && start[0] != '-') {
		number->isInteger = true;
		number->integer = unsignedValue;
		return true;
	}
	errno = 0;
	long double real = strtold(start, &end);
	// errno is not looked at here, so a value too large for long double is kept as the infinity
	// strtold returns.
	if (*end == '\0' && end != start) {
		number->isInteger = false;
		number->real = real;
		return true;
	}
	return false;
}

template <typename T> T read_value(const std::vector<char>& data)
{
	T value;
	// Copied because the bytes need not be aligned for T. The caller has to check first that data
	// holds at least sizeof(T) bytes.
	memcpy(&value, data.data(), sizeof(T));
	return value;
}

// A typed attribute's value as a number; false for a type that is none.
bool attribute_number(type_code type, const std::vector<char>& data, Number* number)
{
	number->isInteger = true;
	switch (type) {
	case Y_BOOL_TYPE:
	case Y_UINT8_TYPE:
	case Y_CHAR_TYPE:
		if (data.size() < 1)
			return false;
		// Read as unsigned: a byte of 0xFF is 255 here but -1 under Y_INT8_TYPE.
		number->integer = static_cast<uint8>(data[0]);
		return true;
	case Y_INT8_TYPE:
		if (data.size() < 1)
			return false;
		number->integer = static_cast<int8>(data[0]);
		return true;
	case Y_INT16_TYPE:
		if (data.size() < 2)
			return false;
		number->integer = read_value<int16>(data);
		return true;
	case Y_UINT16_TYPE:
		if (data.size() < 2)
			return false;
		number->integer = read_value<uint16>(data);
		return true;
	case Y_INT32_TYPE:
		if (data.size() < 4)
			return false;
		number->integer = read_value<int32>(data);
		return true;
	case Y_UINT32_TYPE:
		if (data.size() < 4)
			return false;
		number->integer = read_value<uint32>(data);
		return true;
	case Y_TIME_TYPE:
	case Y_OFF_T_TYPE:
	case Y_SSIZE_T_TYPE:
	case Y_INT64_TYPE:
		// 'TIME' is written in 4 bytes by some and 8 by others.
		if (data.size() >= 8)
			number->integer = read_value<int64>(data);
		else if (data.size() >= 4)
			number->integer = read_value<int32>(data);
		else
			return false;
		return true;
	case Y_SIZE_T_TYPE:
	case Y_UINT64_TYPE:
		if (data.size() < 8)
			return false;
		number->integer = read_value<uint64>(data);
		return true;
	case Y_FLOAT_TYPE:
		if (data.size() < 4)
			return false;
		number->isInteger = false;
		number->real = read_value<float>(data);
		return true;
	case Y_DOUBLE_TYPE:
		if (data.size() < 8)
			return false;
		number->isInteger = false;
		number->real = read_value<double>(data);
		return true;
	default:
		return false;
	}
}

bool is_string_type(type_code type)
{
	return type == Y_STRING_TYPE || type == Y_MIME_STRING_TYPE || type == Y_ASCII_TYPE;
}

} // namespace

// Either a joiner with children or a term, which uses the fields below them. A term's value may be
// both string and number: 10 sets both, abc only the string, a date only the number. Which one
// counts is decided by the subject or by the type of the attribute found.
struct QueryPredicate::Node
{
	enum Kind { kTerm, kAnd, kOr } kind = kTerm;
	std::vector<std::unique_ptr<Node>> children;

	// A term.
	Subject subject = kName;
	std::string attribute;
	Compare op = kEqual;
	bool hasString = false;
	std::unique_ptr<QueryPattern> pattern;
	bool hasNumber = false;
	Number number;

	bool Evaluate(QueryCandidate& candidate) const;
	bool CompareString(const char* string, size_t length) const;
};

// Equality and inequality use the pattern with its wildcards. The ordering operators compare bytes
// with the pattern's literal, where wildcards have no place.
bool QueryPredicate::Node::CompareString(const char* string, size_t length) const
{
	// A date has no pattern, so against a string it fails for every operator, != included.
	if (!hasString)
		return false;
	if (op == kEqual)
		return pattern->Matches(string, length);
	if (op == kNotEqual)
		return !pattern->Matches(string, length);
	const std::string& literal = pattern->Literal();
	int order = memcmp(string, literal.data(), std::min(length, literal.size()));
	// With equal beginnings the shorter string comes first: ab is less than abc.
	if (order == 0)
		order = length < literal.size() ? -1 : length > literal.size() ? 1 : 0;
	return holds(op, order < 0 ? -1 : order > 0 ? 1 : 0);
}

// Children are tried in their written order and the first one that decides ends the loop, so a
// cheap term placed first can spare the stat or attribute read of a later one.
bool QueryPredicate::Node::Evaluate(QueryCandidate& candidate) const
{
	if (kind == kAnd) {
		for (const std::unique_ptr<Node>& child : children) {
			if (!child->Evaluate(candidate))
				return false;
		}
		return true;
	}
	if (kind == kOr) {
		for (const std::unique_ptr<Node>& child : children) {
			if (child->Evaluate(candidate))
				return true;
		}
		return false;
	}

	switch (subject) {
	case kName: {
		const char* name = candidate.Name();
		return CompareString(name, strlen(name));
	}
	case kSize:
	case kModified:
	case kCreated: {
		// A value that is no number, as in size!=big, never holds, not even for inequality.
		if (!hasNumber)
			return false;
		const y_stat* st = candidate.Stat();
		if (st == nullptr)
			return false;
		Number value;
		// Times are compared in whole seconds; the fraction is left out.
		value.integer = subject == kSize       ? st->st_size
		                : subject == kModified ? st->st_mtim.tv_sec
		                                       : st->st_crtim.tv_sec;
		return holds(op, compare_numbers(value, number));
	}
	default: {
		type_code type;
		std::vector<char> data;
		// An entry without the attribute fails the term whatever the operator, so != finds only
		// entries that have it.
		if (!candidate.ReadAttribute(attribute, &type, &data))
			return false;
		if (is_string_type(type)) {
			// The value ends at its first zero byte or at the end of the data, as a stored string
			// may or may not include its terminator.
			size_t length = strnlen(data.data(), data.size());
			return CompareString(data.data(), length);
		}
		Number value;
		if (!hasNumber || !attribute_number(type, data, &value))
			return false;
		return holds(op, compare_numbers(value, number));
	}
	}
}

// ---- Parsing ------------------------------------------------------------------

class PredicateParser
{
public:
	PredicateParser(const char* text, size_t length, time_t now, QueryPredicate* predicate)
	    : fText(text), fLength(length), fNow(now), fPredicate(predicate)
	{
	}

	// The whole text has to be used up: size>1) fails at the bracket. On failure errorOffset gets
	// the position reached, which may lie just after the piece that was refused.
	status_t Parse(std::unique_ptr<QueryPredicate::Node>* root, size_t* errorOffset)
	{
		status_t status = _Expression(root, 0);
		_SkipSpace();
		if (status == Y_OK && fPosition != fLength)
			status = Y_BAD_VALUE;
		if (status != Y_OK && errorOffset != nullptr)
			*errorOffset = fPosition;
		return status;
	}

private:
	using Node = QueryPredicate::Node;

	bool _AtEnd() const { return fPosition >= fLength; }
	// Gives a zero byte past the end, so callers can look ahead without checking the length.
	char _Peek(size_t ahead = 0) const
	{
		return fPosition + ahead < fLength ? fText[fPosition + ahead] : '\0';
	}

	void _SkipSpace()
	{
		while (!_AtEnd() && isspace(static_cast<unsigned char>(fText[fPosition])))
			fPosition++;
	}

	// Moves on only when the whole token is there, so a failed try costs nothing and the next
	// token can be tried at the same place.
	bool _Accept(const char* token)
	{
		size_t length = strlen(token);
		if (fPosition + length > fLength || memcmp(fText + fPosition, token, length) != 0)
			return false;
		fPosition += length;
		return true;
	}

	// One operator ("||" or "&&") joins the operands of one level.
	status_t _Expression(std::unique_ptr<Node>* result, int depth)
	{
		return _Join(result, depth, "||", Node::kOr);
	}

	// Reads the operands of one joiner; those of "||" are themselves "&&" joins, which makes "&&"
	// bind tighter: a||b&&c is a or (b and c). Operands of one level become children of a single
	// node, and a lone operand is passed up without a wrapper.
	status_t _Join(std::unique_ptr<Node>* result, int depth, const char* joiner, Node::Kind kind)
	{
		std::unique_ptr<Node> first;
		status_t status =
		    kind == Node::kOr ? _Join(&first, depth, "&&", Node::kAnd) : _Primary(&first, depth);
		if (status != Y_OK)
			return status;
		_SkipSpace();
		if (!_Accept(joiner)) {
			*result = std::move(first);
			return Y_OK;
		}
		auto joined = std::make_unique<Node>();
		joined->kind = kind;
		joined->children.push_back(std::move(first));
		do {
			std::unique_ptr<Node> next;
			status =
			    kind == Node::kOr ? _Join(&next, depth, "&&", Node::kAnd) : _Primary(&next, depth);
			if (status != Y_OK)
				return status;
			joined->children.push_back(std::move(next));
			_SkipSpace();
		} while (_Accept(joiner));
		*result = std::move(joined);
		return Y_OK;
	}

	status_t _Primary(std::unique_ptr<Node>* result, int depth)
	{
		_SkipSpace();
		if (_Peek() == '(') {
			// Each parenthesis adds a round of recursion here and may add one in Evaluate(), so
			// the limit bounds the stack for both.
			if (depth >= kMaxPredicateDepth)
				return Y_BAD_VALUE;
			fPosition++;
			status_t status = _Expression(result, depth + 1);
			if (status != Y_OK)
				return status;
			_SkipSpace();
			if (!_Accept(")"))
				return Y_BAD_VALUE;
			return Y_OK;
		}
		return _Term(result);
	}

	static bool _EndsAttribute(char c)
	{
		return c == '\0' || isspace(static_cast<unsigned char>(c)) || strchr("()=!<>&|\"%", c);
	}

	status_t _Term(std::unique_ptr<Node>* result)
	{
		auto term = std::make_unique<Node>();
		// The attribute.
		while (!_AtEnd() && !_EndsAttribute(_Peek())) {
			char c = fText[fPosition++];
			if (c == '\\') {
				if (_AtEnd())
					return Y_BAD_VALUE;
				c = fText[fPosition++];
			}
			term->attribute += c;
		}
		if (term->attribute.empty() || term->attribute.size() >= Y_ATTR_NAME_LENGTH ||
		    term->attribute.find('\0') != std::string::npos)
			return Y_BAD_VALUE;
		if (term->attribute == "name")
			term->subject = kName;
		else if (term->attribute == "size")
			term->subject = kSize;
		else if (term->attribute == "last_modified")
			term->subject = kModified;
		else if (term->attribute == "created")
			term->subject = kCreated;
		else
			term->subject = kAttribute;

		// The operator.
		_SkipSpace();
		// The two-character operators are tried first; otherwise >= would be taken as > and leave
		// its = to the value. A single = means the same as ==.
		if (_Accept("=="))
			term->op = kEqual;
		else if (_Accept("!="))
			term->op = kNotEqual;
		else if (_Accept(">="))
			term->op = kGreaterOrEqual;
		else if (_Accept("<="))
			term->op = kLessOrEqual;
		else if (_Accept(">"))
			term->op = kGreater;
		else if (_Accept("<"))
			term->op = kLess;
		else if (_Accept("="))
			term->op = kEqual;
		else
			return Y_BAD_VALUE;

		status_t status = _Value(term.get());
		if (status != Y_OK)
			return status;

		// Notes on the predicate what its terms ask of a candidate, beyond the name.
		if (term->subject == kSize || term->subject == kModified || term->subject == kCreated)
			fPredicate->fNeedsStat = true;
		else if (term->subject == kAttribute)
			fPredicate->fNeedsAttributes = true;
		*result = std::move(term);
		return Y_OK;
	}

	// Reads one of three forms: a quoted string, a date between percent signs, or a bare word up
	// to a space, parenthesis, &, | or quote. Strings and words become a pattern and, where they
	// parse as one, a number too; quoting does not stop 10 from being a number.
	status_t _Value(Node* term)
	{
		_SkipSpace();
		std::string text;
		char c = _Peek();
		if (c == '"') {
			fPosition++;
			while (true) {
				if (_AtEnd())
					return Y_BAD_VALUE;
				c = fText[fPosition++];
				if (c == '"')
					break;
				if (c == '\\') {
					if (_AtEnd())
						return Y_BAD_VALUE;
					// A quote stands for itself; other escapes are the pattern's.
					char escaped = fText[fPosition++];
					if (escaped != '"')
						text += '\\';
					text += escaped;
					continue;
				}
				text += c;
			}
		} else if (c == '%') {
			fPosition++;
			while (!_AtEnd() && _Peek() != '%')
				text += fText[fPosition++];
			if (!_Accept("%") || text.find('\0') != std::string::npos)
				return Y_BAD_VALUE;
			int flags = 0;
			// Relative dates count from fNow, which is fixed for the whole parse, so all dates in
			// one predicate share the same base.
			time_t when = parsedate_etc(text.c_str(), fNow, &flags);
			if (when == -1)
				return Y_BAD_VALUE;
			if ((flags & Y_PARSEDATE_RELATIVE_TIME) != 0)
				fPredicate->fRelativeDate = true;
			term->hasNumber = true;
			term->number.integer = when;
			return Y_OK;
		} else {
			while (!_AtEnd()) {
				c = _Peek();
				if (isspace(static_cast<unsigned char>(c)) || strchr("()&|\"", c) != nullptr ||
				    c == '\0')
					break;
				// The backslash is kept for QueryPattern and its byte taken along unseen, so an
				// escaped space or parenthesis does not end the word.
				if (c == '\\' && fPosition + 1 < fLength) {
					text += c;
					fPosition++;
				}
				text += fText[fPosition++];
			}
			if (text.empty())
				return Y_BAD_VALUE;
		}
		// parse_number() reads the text as a C string and would stop at a zero byte.
		if (text.find('\0') != std::string::npos)
			return Y_BAD_VALUE;
		term->hasString = true;
		term->pattern = std::make_unique<QueryPattern>(text);
		term->hasNumber = parse_number(text, &term->number);
		return Y_OK;
	}

	const char* fText;
	size_t fLength;
	size_t fPosition = 0;
	time_t fNow;
	QueryPredicate* fPredicate;
};

QueryPredicate::QueryPredicate() = default;

QueryPredicate::~QueryPredicate() = default;

// The caller's pointer is set only on success; on failure it keeps what it held, and the partly
// built predicate is freed.
status_t QueryPredicate::Parse(const char* text, size_t length, time_t now,
                               std::unique_ptr<QueryPredicate>* predicate, size_t* errorOffset)
{
	if (errorOffset != nullptr)
		*errorOffset = 0;
	if (text == nullptr || predicate == nullptr || length > kMaxPredicateLength)
		return Y_BAD_VALUE;
	std::unique_ptr<QueryPredicate> parsed(new QueryPredicate);
	PredicateParser parser(text, length, now, parsed.get());
	status_t status = parser.Parse(&parsed->fRoot, errorOffset);
	if (status != Y_OK)
		return status;
	*predicate = std::move(parsed);
	return Y_OK;
}

bool QueryPredicate::Matches(QueryCandidate& candidate) const
{
	return fRoot->Evaluate(candidate);
}

// ---- Writing terms --------------------------------------------------------------

std::string render_query_attribute(const char* name)
{
	// Escapes each byte that would end a name in the parser, and the backslash itself.
	std::string result;
	for (const char* p = name; *p != '\0'; p++) {
		if (isspace(static_cast<unsigned char>(*p)) || strchr("()=!<>&|\"%\\", *p) != nullptr)
			result += '\\';
		result += *p;
	}
	return result;
}

std::string render_query_string(const char* value, bool caseInsensitive, bool anyBefore,
                                bool anyAfter)
{
	// Builds the quoted form, with stars inside the quotes. Re[1], case-insensitive and open at
	// both ends, becomes "*[rR][eE]\[1\]*".
	std::string result = "\"";
	if (anyBefore)
		result += '*';
	for (const char* p = value; *p != '\0'; p++) {
		unsigned char c = static_cast<unsigned char>(*p);
		// A star or question mark in the value is not escaped and so acts as a wildcard.
		if (c == '"' || c == '\\' || c == '[' || c == ']') {
			result += '\\';
			result += static_cast<char>(c);
		} else if (caseInsensitive && is_ascii_letter(c)) {
			// Writes a letter as a set of both cases, the form that _FindPlainForm() turns back
			// into a fast case-folded search.
			result += '[';
			result += static_cast<char>(lower(c));
			result += static_cast<char>(upper(c));
			result += ']';
		} else {
			result += static_cast<char>(c);
		}
	}
	if (anyAfter)
		result += '*';
	result += '"';
	return result;
}

} // namespace YPrivate
