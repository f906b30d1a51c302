// Internal: the predicate language of queries, parsed and compiled for
// evaluation. A predicate is a tree of terms `attribute op value` joined by
// "&&" and "||", with parentheses:
//
//   ((name=="*[rR][eE][pP][oO][rR][tT]*")&&(size>=10240))
//   OPAL:APP_SIG = application/x-vnd.Oz-ORCH || OPAL:APP_SIG = "*"
//   last_modified >= %2 days ago%
//
// Attributes are "name", "size", "last_modified", "created" (the entry's
// name and stat data) or any typed attribute; a backslash escapes a
// character of the name (a space, say). Operators: == (also =), !=, <, <=,
// >, >=. Values: a string in double quotes (backslash escapes the next
// character), a bare word, a number (decimal, hexadecimal 0x..., or with a
// fraction), or a date between percent signs, read by parsedate when the
// query runs. Strings compared with == and != are patterns: '*' matches any
// run of bytes, '?' one character, [...] one of a set ([^...] or [!...] one
// not in it); [aA] is how a case-insensitive letter is written. Entries that
// lack an attribute never match a term on it.
//
// Anything else is a syntax error with the offset where it was found; the
// parser never reads past the text, and bounds its nesting and length.
#pragma once

#include "storage/StorageDefs.h"
#include "support/Errors.h"

#include <bitset>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace YPrivate {

// The longest predicate the layer accepts, and the deepest nesting.
constexpr size_t kMaxPredicateLength = 64 * 1024;
constexpr int kMaxPredicateDepth = 64;

// A string pattern of the language, compiled. Plain forms (an exact string,
// a prefix, a suffix or a substring, with or without case) match without the
// general matcher.
class QueryPattern
{
public:
	// The pattern text as it stands between the quotes.
	explicit QueryPattern(const std::string& text);

	bool Matches(const char* string, size_t length) const;
	// Whether the pattern has wildcards or sets (else it is a plain string).
	bool IsPattern() const { return fHasWildcards; }
	// The pattern without its escapes, for ordered comparisons.
	const std::string& Literal() const { return fLiteral; }

private:
	struct Token
	{
		enum Kind { kByte, kAnyOne, kAnyRun, kSet } kind;
		unsigned char byte;
		int set; // index into fSets
	};
	enum Form { kGeneral, kExact, kPrefix, kSuffix, kSubstring };

	void _Compile(const std::string& text);
	void _FindPlainForm();
	bool _MatchGeneral(const unsigned char* string, size_t length) const;
	bool _MatchPlain(const unsigned char* string, size_t length) const;

	std::vector<Token> fTokens;
	std::vector<std::bitset<256>> fSets;
	std::string fLiteral;
	bool fHasWildcards = false;
	Form fForm = kGeneral;
	bool fFoldCase = false;
	std::string fNeedle; // the plain form's bytes (lower case when folding)
};

// What a predicate asks of one entry; the walkers answer lazily.
class QueryCandidate
{
public:
	virtual ~QueryCandidate() = default;
	virtual const char* Name() = 0;
	// Null when the entry cannot be stat-ed (it went).
	virtual const y_stat* Stat() = 0;
	// A typed attribute's type and data; false when the entry has none.
	virtual bool ReadAttribute(const std::string& name, type_code* type,
	                           std::vector<char>* data) = 0;
};

class QueryPredicate
{
public:
	~QueryPredicate();

	// Parses a predicate; dates are read relative to `now`. Y_BAD_VALUE for
	// a syntax error (errorOffset, when given, tells where).
	static status_t Parse(const char* text, size_t length, time_t now,
	                      std::unique_ptr<QueryPredicate>* predicate,
	                      size_t* errorOffset = nullptr);

	bool Matches(QueryCandidate& candidate) const;

	bool NeedsStat() const { return fNeedsStat; }
	bool NeedsAttributes() const { return fNeedsAttributes; }
	// Whether a date was read relative to the time the query ran.
	bool HasRelativeDate() const { return fRelativeDate; }

	struct Node;

private:
	QueryPredicate();
	friend class PredicateParser;

	std::unique_ptr<Node> fRoot;
	bool fNeedsStat = false;
	bool fNeedsAttributes = false;
	bool fRelativeDate = false;
};

// How the push interface writes terms in the language: an attribute name
// with its special characters escaped, and a string value (quoted, with
// each letter as a set of both cases when case does not matter).
std::string render_query_attribute(const char* name);
std::string render_query_string(const char* value, bool caseInsensitive, bool anyBefore,
                                bool anyAfter);

} // namespace YPrivate
