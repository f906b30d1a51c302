// Names matched as the selection by pattern matches them: every expression
// type, with and without regard to case, UTF-8 names and broken ones, and the
// searches the tests are built on.
#include "services/OrchardString.h"

#include "MatchReference.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>

using namespace YPrivate;

namespace {

struct MatchCase
{
	const char* pattern;
	OrchardStringExpressionType type;
	bool caseSensitive;
	const char* name;
	bool matches;
};

const bool kCase = true;
const bool kNoCase = false;

const MatchCase kMatchCases[] = {
    // Starts with, ends with, contains.
    {"not", kExpressionStartsWith, kCase, "notes.txt", true},
    {"NOT", kExpressionStartsWith, kCase, "notes.txt", false},
    {"NOT", kExpressionStartsWith, kNoCase, "notes.txt", true},
    {"notes.txt!", kExpressionStartsWith, kCase, "notes.txt", false},
    {"", kExpressionStartsWith, kCase, "ab", true},
    {"", kExpressionStartsWith, kCase, "", false},
    {"a", kExpressionStartsWith, kCase, "", false},
    {"ab", kExpressionEndsWith, kCase, "ab", true},
    {"b", kExpressionEndsWith, kCase, "abab", true},
    {"xab", kExpressionEndsWith, kCase, "ab", false},
    {"", kExpressionEndsWith, kCase, "ab", false},
    {"", kExpressionEndsWith, kCase, "", false},
    {".TXT", kExpressionEndsWith, kNoCase, "notes.txt", true},
    {".TXT", kExpressionEndsWith, kCase, "notes.txt", false},
    {"README", kExpressionContains, kNoCase, "a readme file", true},
    {"README", kExpressionContains, kCase, "a readme file", false},
    {"", kExpressionContains, kCase, "ab", true},
    {"", kExpressionContains, kCase, "", false},
    {"abc", kExpressionContains, kCase, "ab", false},
    // Only ASCII letters fold: É and é are different characters.
    {"É", kExpressionContains, kNoCase, "élan", false},
    {"élan", kExpressionStartsWith, kNoCase, "ÉLAN", false},
    {"éLAN", kExpressionStartsWith, kNoCase, "élan", true},

    // Wildcards.
    {"*.txt", kExpressionGlob, kCase, "notes.txt", true},
    {"*.txt", kExpressionGlob, kCase, "NOTES.TXT", false},
    {"*.txt", kExpressionGlob, kNoCase, "NOTES.TXT", true},
    {"?lan", kExpressionGlob, kCase, "élan", true},
    {"??lan", kExpressionGlob, kCase, "élan", false},
    {"[a-z]lan", kExpressionGlob, kCase, "élan", false},
    {"[é]lan", kExpressionGlob, kCase, "élan", true},
    {"[!a]", kExpressionGlob, kCase, "b", true},
    {"[!a]", kExpressionGlob, kCase, "a", false},
    {"[^a]", kExpressionGlob, kCase, "é", true},
    {"[]x", kExpressionGlob, kCase, "x", false},
    {"[]x", kExpressionGlob, kCase, "]x", false},
    {"[!]", kExpressionGlob, kCase, "q", true},
    {"[^]", kExpressionGlob, kCase, "é", true},
    {"[!]", kExpressionGlob, kCase, "", false},
    // The first item matches before the walk reaches the range; the range's
    // ends are of different classes, so every other character fails.
    {"[a-Z]", kExpressionGlob, kCase, "a", true},
    {"[a-Z]", kExpressionGlob, kCase, "b", false},
    {"[a-Z]", kExpressionGlob, kCase, "Z", false},
    {"[!a-Z]", kExpressionGlob, kCase, "b", false},
    {"[a-Z]", kExpressionGlob, kNoCase, "q", true},
    {"[A-Z]*", kExpressionGlob, kNoCase, "hello", true},
    {"[A-Z]*", kExpressionGlob, kCase, "hello", false},
    {"[0-9][0-9]", kExpressionGlob, kCase, "42", true},
    {"[0-z]", kExpressionGlob, kCase, "5", false},
    {"[a-c-e]", kExpressionGlob, kCase, "d", true},
    {"[x-é]", kExpressionGlob, kCase, "y", false},
    // A "-" with no item on one side stands for itself.
    {"[-a]", kExpressionGlob, kCase, "-", true},
    {"[a-]", kExpressionGlob, kCase, "-", true},
    {"[!-]", kExpressionGlob, kCase, "-", false},
    // An unclosed bracket matches nothing.
    {"[a", kExpressionGlob, kCase, "a", false},
    {"*[a", kExpressionGlob, kCase, "xa", false},
    {"a[", kExpressionGlob, kCase, "a", false},
    {"*a", kExpressionGlob, kCase, "banana", true},
    {"*n", kExpressionGlob, kCase, "banana", false},
    {"b*n*a", kExpressionGlob, kCase, "banana", true},
    {"*[n]a", kExpressionGlob, kCase, "banana", true},
    {"*[n]", kExpressionGlob, kCase, "banana", false},
    {"*", kExpressionGlob, kCase, "", true},
    {"*", kExpressionGlob, kCase, "anything", true},
    {"**", kExpressionGlob, kCase, "", true},
    {"", kExpressionGlob, kCase, "", true},
    {"", kExpressionGlob, kCase, "a", false},
    {"a?", kExpressionGlob, kCase, "a", false},
    {"a?", kExpressionGlob, kCase, "ab", true},
    {"*?", kExpressionGlob, kCase, "", false},
    {"*x", kExpressionGlob, kCase, "abc", false},
    // A star followed by question marks still lets the star take more.
    {"*?ab", kExpressionGlob, kCase, "xaxxab", true},
    {"*??b", kExpressionGlob, kCase, "abab", true},
    {"*?*?c", kExpressionGlob, kCase, "abc", true},
    {"*?*?c", kExpressionGlob, kCase, "bc", false},
    // A star is not limited in number.
    {"*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*"
     "a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*"
     "a*a*a*a*a*a*a*a*a*a*a*a*",
     kExpressionGlob, kCase,
     "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
     "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
     true},
    {"É*", kExpressionGlob, kNoCase, "élan", false},
    // Broken UTF-8: a lone lead byte, or stray continuation bytes, is one
    // character; a match never stops inside a character.
    {"?", kExpressionGlob, kCase, "\xC3", true},
    {"?", kExpressionGlob, kCase, "\xA9\xA9", true},
    {"??", kExpressionGlob, kCase, "\xA9\xA9", false},
    {"?x", kExpressionGlob, kCase, "\xE2\x82x", true},
    {"*\xA9", kExpressionGlob, kCase, "\xC3\xA9", true},
    {"*[!x]", kExpressionGlob, kCase, "\xC3\xA9", true},
    {"\xC3", kExpressionGlob, kCase, "\xC3\xA9", false},

    // Regular expressions; without regard to case, pattern and name are both
    // lowered.
    {"^a.*z$", kExpressionRegExp, kCase, "abcz", true},
    {"^A.*Z$", kExpressionRegExp, kCase, "abcz", false},
    {"^A.*Z$", kExpressionRegExp, kNoCase, "abcz", true},
    {"^a.*z$", kExpressionRegExp, kNoCase, "ABCZ", true},
    {"[A-C]+d", kExpressionRegExp, kNoCase, "xBcAD", true},
    {"b", kExpressionRegExp, kCase, "abc", true},
    {"(", kExpressionRegExp, kCase, "(", false},
    {"", kExpressionRegExp, kCase, "", true},
    {"É", kExpressionRegExp, kNoCase, "é", false},
};

TEST(OrchardStringTest, MatchesEveryExpressionType)
{
	for (const MatchCase& c : kMatchCases) {
		OrchardString name(c.name);
		EXPECT_EQ(name.Matches(c.pattern, c.caseSensitive, c.type), c.matches)
		    << "pattern '" << c.pattern << "' type " << c.type << " case "
		    << (c.caseSensitive ? "sensitive" : "insensitive") << " name '" << c.name << "'";
	}
}

TEST(OrchardStringTest, RefusesNullPatternsAndUnknownTypes)
{
	OrchardString name("abc");
	// The empty pattern, by type from -1 to 5.
	const bool kEmptyMatches[] = {false, true, false, true, false, true, false};
	for (OrchardStringExpressionType type = -1; type <= 5; type++) {
		EXPECT_FALSE(name.Matches(nullptr, true, type)) << type;
		EXPECT_EQ(name.Matches("", true, type), kEmptyMatches[type + 1]) << type;
	}
	EXPECT_FALSE(name.Matches("abc", true, 5));
	EXPECT_FALSE(name.Matches("abc", true, -1));
	EXPECT_TRUE(name.Matches("abc", true, kExpressionGlob));
	EXPECT_FALSE(StringMatchesPattern(nullptr, "*", true));
	EXPECT_FALSE(StringMatchesPattern("abc", nullptr, true));
}

// Offsets of the searches; an empty string finds nothing, an empty pattern
// is found where the search starts.
struct FindCase
{
	const char* string;
	const char* pattern;
	int32 offset; // fromOffset of the first, beforeOffset of the last
	int32 first;
	int32 last;
	int32 ifirst;
	int32 ilast;
};

const FindCase kFindCases[] = {
    {"abcabc", "bc", 0, 1, -1, 1, -1},  {"abcabc", "bc", 2, 4, 1, 4, 1},
    {"abcabc", "bc", 4, 4, 4, 4, 4},    {"abcabc", "bc", 5, -1, 4, -1, 4},
    {"abcabc", "bc", -3, 1, -1, 1, -1}, {"abcABC", "BC", 0, 4, -1, 1, -1},
    {"abcABC", "BC", 2, 4, -1, 4, 1},   {"abcABC", "BC", 9, -1, 4, -1, 4},
    {"ab", "", 0, 0, 0, 0, 0},          {"ab", "", 1, 1, 1, 1, 1},
    {"ab", "", 2, 2, 1, 2, 1},          {"ab", "", 3, -1, 1, -1, 1},
    {"", "", 0, -1, -1, -1, -1},        {"", "a", 0, -1, -1, -1, -1},
    {"ab", "abc", 0, -1, -1, -1, -1},   {"ÉÉ", "é", 0, -1, -1, -1, -1},
};

TEST(OrchardStringTest, FindsFirstAndLast)
{
	for (const FindCase& c : kFindCases) {
		OrchardString string(c.string);
		YString pattern(c.pattern);
		SCOPED_TRACE(std::string("'") + c.string + "' '" + c.pattern + "' at " +
		             std::to_string(c.offset));
		EXPECT_EQ(string.FindFirst(c.pattern, c.offset), c.first);
		EXPECT_EQ(string.FindFirst(pattern, c.offset), c.first);
		EXPECT_EQ(string.IFindFirst(c.pattern, c.offset), c.ifirst);
		EXPECT_EQ(string.IFindFirst(pattern, c.offset), c.ifirst);
		EXPECT_EQ(string.FindLast(c.pattern, c.offset), c.last);
		EXPECT_EQ(string.FindLast(pattern, c.offset), c.last);
		EXPECT_EQ(string.IFindLast(c.pattern, c.offset), c.ilast);
		EXPECT_EQ(string.IFindLast(pattern, c.offset), c.ilast);
	}

	// By default from the start, and back from the end.
	OrchardString string("abcABC");
	EXPECT_EQ(string.FindFirst("bc"), 1);
	EXPECT_EQ(string.FindLast("bc"), 1);
	EXPECT_EQ(string.IFindLast("bc"), 4);
	EXPECT_EQ(string.FindLast(""), 5);
	EXPECT_EQ(OrchardString("").FindLast(""), -1);
	EXPECT_EQ(string.FindFirst('B'), 4);
	EXPECT_EQ(string.FindFirst('b', 2), -1);
	EXPECT_EQ(string.IFindFirst('B'), 1);
	EXPECT_EQ(string.FindLast('a'), 0);
	EXPECT_EQ(string.FindLast('C', 4), -1);
	EXPECT_EQ(string.IFindLast('c'), 5);
	EXPECT_EQ(string.IFindLast('c', 4), 2);
	EXPECT_EQ(string.FindFirst(static_cast<const char*>(nullptr)), -1);
	EXPECT_EQ(string.FindLast(static_cast<const char*>(nullptr)), -1);
	EXPECT_EQ(string.IFindFirst(static_cast<const char*>(nullptr)), -1);
	EXPECT_EQ(string.IFindLast(static_cast<const char*>(nullptr)), -1);
}

// The wildcard matcher keeps one resume point; a full backtracking search
// must give the same answer on any pattern over a small alphabet.
TEST(OrchardStringTest, GlobAgreesWithFullBacktracking)
{
	const char kPatternBytes[] = {'a', 'b', '*', '?', '[', ']', '!', '-', 'A', '\xC3', '\xA9'};
	const char kNameBytes[] = {'a', 'b', 'A', '-', ']', '\xC3', '\xA9'};
	std::mt19937 random(23);
	int compared = 0;
	for (int round = 0; round < 20000; round++) {
		std::string pattern, name;
		for (size_t i = random() % 9; i > 0; i--)
			pattern += kPatternBytes[random() % sizeof(kPatternBytes)];
		for (size_t i = random() % 10; i > 0; i--)
			name += kNameBytes[random() % sizeof(kNameBytes)];
		bool caseSensitive = random() % 2 == 0;
		std::optional<bool> expected =
		    MatchReference::GlobBacktracker().Run(name.c_str(), pattern.c_str(), caseSensitive);
		if (!expected)
			continue;
		compared++;
		ASSERT_EQ(StringMatchesPattern(name.c_str(), pattern.c_str(), caseSensitive), *expected)
		    << "pattern '" << pattern << "' name '" << name << "' "
		    << (caseSensitive ? "case-sensitive" : "not case-sensitive");
	}
	EXPECT_GT(compared, 19000);
}

// Patterns that make a backtracking matcher take exponential time end at
// once, on names far longer than any file's.
TEST(OrchardStringTest, ManyStarsOnLongStringsEndQuickly)
{
	std::string stars;
	for (int i = 0; i < 200; i++)
		stars += "*a";
	stars += "*b";
	const std::string longName(200000, 'a');
	const std::string names[] = {longName, longName + "b", longName + "\xC3"};
	auto start = std::chrono::steady_clock::now();
	EXPECT_FALSE(StringMatchesPattern(names[0].c_str(), stars.c_str(), true));
	EXPECT_TRUE(StringMatchesPattern(names[1].c_str(), stars.c_str(), true));
	EXPECT_FALSE(StringMatchesPattern(names[2].c_str(), stars.c_str(), false));
	EXPECT_FALSE(StringMatchesPattern(names[0].c_str(), "*?*?*?*?*?*?*?*?b", true));
	OrchardString name(longName.c_str());
	EXPECT_FALSE(name.Contains(std::string(50, 'a').append("b").c_str(), false));
	EXPECT_TRUE(name.EndsWith(std::string(100000, 'a').c_str(), true));
	// Linear work takes milliseconds here; the exponential forms would not end.
	EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
	          10.0);
}

} // namespace
