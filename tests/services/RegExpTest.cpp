// The regular expressions: what they match and where, the error text of
// every malformed expression, damaged programs, and expressions that would
// run for ever in a backtracking matcher, on long strings.
#include "services/RegExp.h"

#include "MatchReference.h"

#include "support/String.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>

using namespace YPrivate;

namespace {

// Where the whole match starts and ends, or -1 when there is none.
struct MatchCase
{
	const char* expression;
	const char* string;
	int start;
	int end;
};

const MatchCase kMatchCases[] = {
    {"a*b", "xaaab", 1, 5},
    {"a*b", "b", 0, 1},
    {"(a|b)+c", "abac", 0, 4},
    {"(a|b)+c", "ab", -1, -1},
    {"(a|b)*c", "aabbc", 0, 5},
    {"abc*", "ab", 0, 2},
    {"abc*", "xabccc", 1, 6},
    {"[]a]", "]", 0, 1},
    {"[a-]", "-", 0, 1},
    {"[-a]", "x-", 1, 2},
    {"[^a-c]", "abc", -1, -1},
    {"[^a-c]", "abcd", 3, 4},
    {"[a-a]", "a", 0, 1},
    {"", "", 0, 0},
    {"", "abc", 0, 0},
    {"^$", "", 0, 0},
    {"^$", "a", -1, -1},
    {"x$", "ax", 1, 2},
    {"x$", "xa", -1, -1},
    {"^abc", "xabc", -1, -1},
    {"^abc", "abcx", 0, 3},
    {"(^a)", "ba", -1, -1},
    {"a+$", "baa", 1, 3},
    // The first alternative that matches wins, not the longest.
    {"a|ab", "ab", 0, 1},
    {"ab|a", "ab", 0, 2},
    {"a|b|c", "zzc", 2, 3},
    // The leftmost match, even an empty one.
    {"a*", "baaa", 0, 0},
    {"a+", "baaa", 1, 4},
    {"a?b", "b", 0, 1},
    {"a?b", "ab", 0, 2},
    {"(ab)?c", "abc", 0, 3},
    {"x(a|)y", "xy", 0, 2},
    {"(ab)+", "xababy", 1, 5},
    {"((a))", "a", 0, 1},
    {"x*y*z", "xxyyz", 0, 5},
    {"[ab]*c", "abababx", -1, -1},
    {"a.*b.*c", "xaxbxcx", 1, 6},
    // Bytes, not characters.
    {"a.c",
     "a\xC3\xA9"
     "c",
     -1, -1},
    {"a..c",
     "a\xC3\xA9"
     "c",
     0, 4},
    {"[\x80-\xFF]+", "x\xC3\xA9y", 1, 3},
    {".", "", -1, -1},
    {"\\.", "a.b", 1, 2},
    {"\\.", "ab", -1, -1},
    {"a\\*", "aa*", 1, 3},
    {"\\(\\)", "f()", 1, 3},
    {"a^", "a", -1, -1},
};

TEST(RegExpTest, MatchesLeftmostFirst)
{
	for (const MatchCase& c : kMatchCases) {
		SCOPED_TRACE(std::string("'") + c.expression + "' on '" + c.string + "'");
		RegExp expression(c.expression);
		ASSERT_EQ(expression.InitCheck(), Y_OK) << expression.ErrorString();
		ASSERT_EQ(expression.Matches(c.string), c.start >= 0);
		EXPECT_EQ(expression.InitCheck(), Y_OK);
		const regexp* program = expression.Expression();
		ASSERT_NE(program, nullptr);
		if (c.start < 0) {
			EXPECT_EQ(program->fStartPositions[0], nullptr);
			continue;
		}
		EXPECT_EQ(program->fStartPositions[0] - c.string, c.start);
		EXPECT_EQ(program->fEndPositions[0] - c.string, c.end);
		EXPECT_TRUE(expression.Matches(YString(c.string)));
	}
}

// Where a group starts and ends; -1 when it took no part in the match.
struct GroupCase
{
	const char* expression;
	const char* string;
	int group;
	int start;
	int end;
};

const GroupCase kGroupCases[] = {
    {"(a|ab)(c|bcd)(d*)", "abcd", 1, 0, 1},
    {"(a|ab)(c|bcd)(d*)", "abcd", 2, 1, 4},
    {"(a|ab)(c|bcd)(d*)", "abcd", 3, 4, 4},
    // A group in a repeat holds its last round.
    {"(ab)+", "xababy", 1, 3, 5},
    {"(a|b)*", "abb", 1, 2, 3},
    // The inner group's last round was the first one.
    {"((a)|b)*", "ab", 1, 1, 2},
    {"((a)|b)*", "ab", 2, 0, 1},
    {"(a)|b", "b", 1, -1, -1},
    {"x(y)?z", "xz", 1, -1, -1},
    {"(a)(b)(c)(d)(e)(f)(g)(h)(i)", "abcdefghi", 9, 8, 9},
};

TEST(RegExpTest, RecordsGroupPositions)
{
	for (const GroupCase& c : kGroupCases) {
		SCOPED_TRACE(std::string("'") + c.expression + "' on '" + c.string + "' group " +
		             std::to_string(c.group));
		RegExp expression(c.expression);
		ASSERT_TRUE(expression.Matches(c.string));
		const regexp* program = expression.Expression();
		if (c.start < 0) {
			EXPECT_EQ(program->fStartPositions[c.group], nullptr);
			EXPECT_EQ(program->fEndPositions[c.group], nullptr);
		} else {
			EXPECT_EQ(program->fStartPositions[c.group] - c.string, c.start);
			EXPECT_EQ(program->fEndPositions[c.group] - c.string, c.end);
		}
	}
}

std::string Repeated(const std::string& piece, int times)
{
	std::string result;
	for (int i = 0; i < times; i++)
		result += piece;
	return result;
}

struct ErrorCase
{
	std::string expression;
	status_t status;
	const char* text;
};

TEST(RegExpTest, RefusesMalformedExpressionsWithTheirText)
{
	// A program of a single literal takes 11 bytes more than the literal.
	const ErrorCase kCases[] = {
	    {"(", kRegExpUnmatchedParenthesis, "Unmatched parenthesis."},
	    {"a)", kRegExpUnmatchedParenthesis, "Unmatched parenthesis."},
	    {"(a))", kRegExpUnmatchedParenthesis, "Unmatched parenthesis."},
	    {"(a|b", kRegExpUnmatchedParenthesis, "Unmatched parenthesis."},
	    {"((((((((((a))))))))))", kRegExpTooManyParenthesis, "Too many parenthesis."},
	    {"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)", kRegExpTooManyParenthesis, "Too many parenthesis."},
	    {"*a", kRegExpRepeatFollowsNothing, "?+* follows nothing."},
	    {"a|+b", kRegExpRepeatFollowsNothing, "?+* follows nothing."},
	    {"(?)", kRegExpRepeatFollowsNothing, "?+* follows nothing."},
	    {"a**", kRegExpNestedRepeat, "Nested *?+."},
	    {"a+?", kRegExpNestedRepeat, "Nested *?+."},
	    {"(a*)*", kRegExpOperandMayBeEmpty, "*+? operand may be empty."},
	    {"(a|)+", kRegExpOperandMayBeEmpty, "*+? operand may be empty."},
	    {"()*", kRegExpOperandMayBeEmpty, "*+? operand may be empty."},
	    {"(^)+", kRegExpOperandMayBeEmpty, "*+? operand may be empty."},
	    {"((a)?)*", kRegExpOperandMayBeEmpty, "*+? operand may be empty."},
	    {"a\\", kRegExpTrailingBackslash, "Trailing \\."},
	    {"[z-a]", kRegExpInvalidBracketRange, "Invalid bracket range."},
	    {"[abc", kRegExpUnmatchedBrackets, "Unmatched brackets."},
	    {"[", kRegExpUnmatchedBrackets, "Unmatched brackets."},
	    {"[]", kRegExpUnmatchedBrackets, "Unmatched brackets."},
	    {"[^]", kRegExpUnmatchedBrackets, "Unmatched brackets."},
	    {std::string(32756, 'a'), kRegExpTooLong, "Expression too long."},
	    {Repeated("[\x01-\xFF]", 130), kRegExpTooLong, "Expression too long."},
	    {Repeated("a?", 3000) + std::string(3000, 'a'), kRegExpTooLong, "Expression too long."},
	    // Parsed to its end, in time linear in its length.
	    {Repeated("ab|", 1000000), kRegExpTooLong, "Expression too long."},
	};
	for (const ErrorCase& c : kCases) {
		SCOPED_TRACE(c.expression.substr(0, 40));
		RegExp expression(c.expression.c_str());
		EXPECT_EQ(expression.InitCheck(), c.status);
		EXPECT_STREQ(expression.ErrorString(), c.text);
		EXPECT_EQ(expression.Expression(), nullptr);
		EXPECT_FALSE(expression.Matches("a"));
		// The compilation's error stays for the user to read.
		EXPECT_EQ(expression.InitCheck(), c.status);
	}

	RegExp longest(std::string(32755, 'a').c_str());
	EXPECT_EQ(longest.InitCheck(), Y_OK);
	EXPECT_EQ(longest.Expression()->fProgramSize, RegExp::kMaxProgramSize);
	std::string longString(32756, 'a');
	longString[0] = 'b';
	EXPECT_TRUE(longest.Matches(longString.c_str()));
	RegExp nineGroups("(a)(b)(c)(d)(e)(f)(g)(h)(i)");
	EXPECT_EQ(nineGroups.InitCheck(), Y_OK);
}

TEST(RegExpTest, NullAndEmptyExpressionsAndStrings)
{
	RegExp none;
	EXPECT_EQ(none.InitCheck(), Y_OK);
	EXPECT_EQ(none.Expression(), nullptr);
	EXPECT_FALSE(none.Matches("a"));
	EXPECT_EQ(none.InitCheck(), Y_BAD_VALUE);

	RegExp null(static_cast<const char*>(nullptr));
	EXPECT_EQ(null.InitCheck(), Y_BAD_VALUE);
	EXPECT_STREQ(null.ErrorString(), status_string(Y_BAD_VALUE));
	EXPECT_EQ(null.Expression(), nullptr);
	EXPECT_FALSE(null.Matches(""));

	RegExp empty{YString()};
	EXPECT_EQ(empty.InitCheck(), Y_OK);
	EXPECT_TRUE(empty.Matches(""));
	EXPECT_TRUE(empty.Matches(YString("x")));
	EXPECT_FALSE(empty.Matches(static_cast<const char*>(nullptr)));
	EXPECT_EQ(empty.InitCheck(), Y_BAD_VALUE);

	// SetTo starts afresh, status and program.
	EXPECT_EQ(empty.SetTo("(a"), kRegExpUnmatchedParenthesis);
	EXPECT_EQ(empty.Expression(), nullptr);
	EXPECT_EQ(empty.SetTo(YString("b+")), Y_OK);
	EXPECT_STREQ(empty.ErrorString(), status_string(Y_OK));
	EXPECT_TRUE(empty.Matches("abb"));
	EXPECT_FALSE(empty.Matches("a"));
}

// The fields that spare tries: they must never turn a match away.
TEST(RegExpTest, SetsItsShortcuts)
{
	RegExp literal("abc(d|e)");
	EXPECT_EQ(literal.Expression()->fFirstCharacter, 'a');
	EXPECT_TRUE(literal.Matches("xxabce"));
	RegExp anchored("^x*y");
	EXPECT_EQ(anchored.Expression()->fAnchored, 1);
	EXPECT_TRUE(anchored.Matches("xxy"));
	EXPECT_FALSE(anchored.Matches("axxy"));
	RegExp must("x*abc[0-9]*de*");
	ASSERT_NE(must.Expression()->fMustContain, nullptr);
	EXPECT_STREQ(must.Expression()->fMustContain, "abc");
	EXPECT_TRUE(must.Matches("zzabc12d"));
	EXPECT_FALSE(must.Matches("zzab12d"));
	RegExp alternatives("abc|^d");
	EXPECT_EQ(alternatives.Expression()->fFirstCharacter, '\0');
	EXPECT_EQ(alternatives.Expression()->fAnchored, 0);
	EXPECT_TRUE(alternatives.Matches("dabc"));
}

// A damaged program is refused while matching, never read past.
TEST(RegExpTest, RefusesDamagedPrograms)
{
	struct Damage
	{
		int offset; // into the program
		uint8 value;
		status_t status;
		const char* text;
	};
	// "abc": magic, a branch at 1, the literal at 4, the end at 11.
	const Damage kDamages[] = {
	    {0, 0x00, kRegExpCorruptedProgram, "Corrupted expression."},
	    {2, 0xFF, kRegExpCorruptedPointers, "Corrupted pointers."},
	    {1, 99, kRegExpMemoryCorruption, "Memory corruption."},
	    {5, 0x7F, kRegExpCorruptedPointers, "Corrupted pointers."},
	};
	for (const Damage& damage : kDamages) {
		SCOPED_TRACE(damage.offset);
		RegExp expression("abc");
		ASSERT_EQ(expression.Expression()->fProgramSize, 14);
		uint8* program = const_cast<regexp*>(expression.Expression())->Program();
		program[damage.offset] = damage.value;
		EXPECT_FALSE(expression.Matches("xabc"));
		EXPECT_EQ(expression.InitCheck(), damage.status);
		EXPECT_STREQ(expression.ErrorString(), damage.text);
	}
}

// Every expression over a small alphabet, against every kind of string, must
// match where a plain backtracking run of the same program matches.
TEST(RegExpTest, AgreesWithBacktracking)
{
	const char kExpressionBytes[] = "ab()|*+?[]^$.\\-";
	const char kStringBytes[] = "ab-]\xC3";
	std::mt19937 random(1117);
	int compared = 0;
	for (int round = 0; round < 30000; round++) {
		std::string text, string;
		for (size_t i = random() % 12; i > 0; i--)
			text += kExpressionBytes[random() % (sizeof(kExpressionBytes) - 1)];
		for (size_t i = random() % 10; i > 0; i--)
			string += kStringBytes[random() % (sizeof(kStringBytes) - 1)];
		RegExp expression(text.c_str());
		if (expression.InitCheck() != Y_OK)
			continue;
		auto expected =
		    MatchReference::RegExpBacktracker(expression.Expression()).Run(string.c_str());
		if (!expected)
			continue;
		compared++;
		SCOPED_TRACE("'" + text + "' on '" + string + "'");
		ASSERT_EQ(expression.Matches(string.c_str()), expected->matched);
		for (int group = 0; group < regexp::kGroups; group++) {
			ASSERT_EQ(expression.Expression()->fStartPositions[group], expected->start[group])
			    << group;
			ASSERT_EQ(expression.Expression()->fEndPositions[group], expected->end[group]) << group;
		}
	}
	EXPECT_GT(compared, 5000);
}

// Expressions whose backtracking takes exponential time, on long strings:
// each ends within the matcher's bound.
TEST(RegExpTest, PathologicalExpressionsEndQuickly)
{
	struct Case
	{
		std::string expression;
		std::string string;
		bool matches;
	};
	const std::string as(5000, 'a');
	const Case kCases[] = {
	    {"(a|a)*b", as + "cb", true},
	    {"(a|aa)+c$", as + "bc", false},
	    {"(x+x+)+y", std::string(5000, 'x') + "zy", false},
	    {"(((((((((a+)+)+)+)+)+)+)+)+)+b", as + "cb", false},
	    {"(((((((((a|b)*c)*d)*e)*f)*g)*h)*i)*j)*k", as + "k", true},
	    {"(.*)*x", as, false},
	    {".*.*.*.*.*.*.*.*.*=.*;", as + ";" + as + "=", false},
	    {Repeated("a?", 300) + std::string(300, 'a'), std::string(300, 'a'), true},
	    {"[\x80-\xBF]+\xC3$", std::string(20000, '\xA9') + "\xC3\xA9", false},
	};
	auto start = std::chrono::steady_clock::now();
	for (const Case& c : kCases) {
		SCOPED_TRACE(c.expression.substr(0, 40));
		RegExp expression(c.expression.c_str());
		if (c.expression == "(.*)*x") {
			// Refused outright: the group may match the empty string.
			EXPECT_EQ(expression.InitCheck(), kRegExpOperandMayBeEmpty);
			continue;
		}
		ASSERT_EQ(expression.InitCheck(), Y_OK) << expression.ErrorString();
		EXPECT_EQ(expression.Matches(c.string.c_str()), c.matches);
	}
	// Milliseconds of linear work; the backtracking forms would not end.
	EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
	          20.0);
}

} // namespace
