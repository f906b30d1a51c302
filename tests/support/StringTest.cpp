/*
 * Checks YString, a text class whose object is a single pointer, from construction and editing to
 * searching, comparing and direct buffer access. Editing and searching are tables: each row gives
 * a case and its expected result, and one loop checks them all. Many cases probe the edges: null
 * and empty arguments, positions outside the text, and arguments that point into the string being
 * changed. Others check that the stored length agrees with the characters, and that an object
 * still works after its bytes are moved elsewhere.
 */
#include "support/String.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <new>

namespace {

// Leaves no room in the object for a length or a small inline buffer; whatever else the string
// keeps has to live outside it.
static_assert(sizeof(YString) == sizeof(char*), "a YString is its one pointer");

// The program's hash store moves its elements with memcpy and then uses only
// the copy: the string must not point into its old place.
TEST(StringTest, SurvivesRelocationByMemcpy)
{
	for (const char* text : {"", "a", "short", "a longer text that no small buffer would hold"}) {
		// Raw storage, so no destructor runs by itself. One string is constructed and one
		// destroyed, at its new place; destroying the old place too would release the same text
		// twice.
		alignas(YString) unsigned char from[sizeof(YString)];
		alignas(YString) unsigned char to[sizeof(YString)];
		new (from) YString(text);
		memcpy(to, from, sizeof(YString));
		memset(from, 0xAB, sizeof(from)); // the old place is reused
		// The bytes were copied, not constructed here, so launder is used to get a usable pointer
		// to the object.
		YString* moved = std::launder(reinterpret_cast<YString*>(to));
		EXPECT_STREQ(moved->String(), text);
		EXPECT_EQ(moved->Length(), int32(strlen(text)));
		// Growing the text and then destroying it shows that the moved string can still manage its
		// storage, not merely read it.
		moved->Append("+tail");
		EXPECT_EQ(*moved, YString(text) << "+tail");
		moved->~YString();
	}
}

TEST(StringTest, ConstructsCopiesAndAdopts)
{
	YString empty;
	EXPECT_STREQ(empty.String(), "");
	EXPECT_EQ(empty.Length(), 0);
	EXPECT_TRUE(empty.IsEmpty());
	EXPECT_STREQ(YString(nullptr).String(), "");
	EXPECT_STREQ(YString("abcdef", 3).String(), "abc");
	// The length is an upper limit: copying stops at the NUL after "ab".
	EXPECT_STREQ(YString("ab", 10).String(), "ab");

	YString original("text");
	YString copy(original);
	// The copy is changed so that storage wrongly shared with the original would show.
	copy.Append("!");
	EXPECT_STREQ(original.String(), "text");
	EXPECT_STREQ(copy.String(), "text!");

	YString moved(std::move(copy));
	EXPECT_STREQ(moved.String(), "text!");
	EXPECT_STREQ(copy.String(), ""); // NOLINT: a moved-from string is empty

	YString adopter("old");
	// Adopt replaces the old text and leaves the source empty. Adopting itself, below, must not
	// empty the string.
	adopter.Adopt(moved);
	EXPECT_STREQ(adopter.String(), "text!");
	EXPECT_TRUE(moved.IsEmpty());
	adopter.Adopt(adopter);
	EXPECT_STREQ(adopter.String(), "text!");

	adopter = adopter; // self-assignment keeps the text
	EXPECT_STREQ(adopter.String(), "text!");
	adopter = 'x';
	EXPECT_STREQ(adopter.String(), "x");
}

struct Operation
{
	const char* name;
	const char* start;
	std::function<void(YString&)> apply;
	// Its strlen is also the expected length, so an expected text cannot contain a NUL.
	const char* expected;
};

// Each operation on a fresh string, including the ranges it clamps and the
// cases where the argument is the string itself.
TEST(StringTest, EditingOperations)
{
	// Ranges are cut to the text: Remove(-2, 3) covers positions -2 to 0, so just the first
	// character goes. Insert instead moves a bad position to the nearest end and keeps all it was
	// given. For arguments inside the string, the old characters must be used even if the edit
	// moves them: inserting two characters from offset 1 of "abcd" at 0 gives "bcabcd". ReplaceAll
	// continues after each match, so "aaaa" holds two of "aa", not three. Reals are written with
	// two decimals; -0.125 lies exactly halfway and becomes -0.12.
	const Operation kOperations[] = {
	    {"Append", "ab", [](YString& s) { s.Append("cd"); }, "abcd"},
	    {"Append length", "ab", [](YString& s) { s.Append("cdef", 2); }, "abcd"},
	    {"Append length past end", "ab", [](YString& s) { s.Append("c", 10); }, "abc"},
	    {"Append null", "ab", [](YString& s) { s.Append(nullptr); }, "ab"},
	    {"Append chars", "ab", [](YString& s) { s.Append('-', 3); }, "ab---"},
	    {"Append itself", "ab", [](YString& s) { s.Append(s); }, "abab"},
	    {"Append own tail", "abcd", [](YString& s) { s.Append(s.String() + 2); }, "abcdcd"},
	    {"Append string length", "ab", [](YString& s) { s.Append(YString("xyz"), 2); }, "abxy"},
	    {"operator+=", "a",
	     [](YString& s) {
		     // One call for each overload: C string, single character and YString.
		     s += "b";
		     s += 'c';
		     s += YString("d");
	     },
	     "abcd"},
	    {"Prepend", "cd", [](YString& s) { s.Prepend("ab"); }, "abcd"},
	    {"Prepend chars", "cd", [](YString& s) { s.Prepend('x', 2); }, "xxcd"},
	    {"Prepend itself", "ab", [](YString& s) { s.Prepend(s); }, "abab"},
	    {"Insert middle", "ad", [](YString& s) { s.Insert("bc", 1); }, "abcd"},
	    {"Insert length", "ad", [](YString& s) { s.Insert("bcxx", 2, 1); }, "abcd"},
	    {"Insert past end", "ab", [](YString& s) { s.Insert("c", 99); }, "abc"},
	    {"Insert before start", "bc", [](YString& s) { s.Insert("a", -5); }, "abc"},
	    {"Insert chars", "ad", [](YString& s) { s.Insert('.', 2, 1); }, "a..d"},
	    {"Insert own part", "abcd", [](YString& s) { s.Insert(s.String() + 1, 2, 0); }, "bcabcd"},
	    {"Truncate", "abcdef", [](YString& s) { s.Truncate(2); }, "ab"},
	    {"Truncate longer", "ab", [](YString& s) { s.Truncate(10); }, "ab"},
	    {"Truncate negative", "ab", [](YString& s) { s.Truncate(-1); }, ""},
	    {"Remove", "abcdef", [](YString& s) { s.Remove(1, 2); }, "adef"},
	    {"Remove past end", "abcdef", [](YString& s) { s.Remove(4, 100); }, "abcd"},
	    {"Remove from before start", "abcdef", [](YString& s) { s.Remove(-2, 3); }, "bcdef"},
	    {"Remove nothing", "abc", [](YString& s) { s.Remove(3, 1); }, "abc"},
	    {"SetTo max length", "old", [](YString& s) { s.SetTo("abcdef", 4); }, "abcd"},
	    {"SetTo chars", "old", [](YString& s) { s.SetTo('z', 3); }, "zzz"},
	    {"SetTo own part", "abcdef", [](YString& s) { s.SetTo(s.String() + 3); }, "def"},
	    {"SetTo string length", "", [](YString& s) { s.SetTo(YString("abc"), 2); }, "ab"},
	    {"SetToFormat", "old", [](YString& s) { s.SetToFormat("%s=%d", "n", 42); }, "n=42"},
	    {"CopyInto itself", "abcdef", [](YString& s) { s.CopyInto(s, 2, 3); }, "cde"},
	    {"ToLower", "MiXeD \xC3\x89", [](YString& s) { s.ToLower(); }, "mixed \xC3\x89"},
	    {"ToUpper", "MiXeD \xC3\xA9", [](YString& s) { s.ToUpper(); }, "MIXED \xC3\xA9"},
	    {"ReplaceFirst", "a-b-c", [](YString& s) { s.ReplaceFirst("-", "+"); }, "a+b-c"},
	    {"ReplaceLast", "a-b-c", [](YString& s) { s.ReplaceLast("-", "+"); }, "a-b+c"},
	    {"ReplaceAll", "a-b-c", [](YString& s) { s.ReplaceAll("-", "--"); }, "a--b--c"},
	    {"ReplaceAll from", "a-b-c", [](YString& s) { s.ReplaceAll("-", "", 2); }, "a-bc"},
	    {"ReplaceAll by nothing", "xaxbx", [](YString& s) { s.ReplaceAll("x", ""); }, "ab"},
	    {"ReplaceAll overlapping", "aaaa", [](YString& s) { s.ReplaceAll("aa", "b"); }, "bb"},
	    {"ReplaceAll empty", "abc", [](YString& s) { s.ReplaceAll("", "x"); }, "abc"},
	    {"ReplaceAll missing", "abc", [](YString& s) { s.ReplaceAll("z", "x"); }, "abc"},
	    {"IReplaceFirst", "aXbx", [](YString& s) { s.IReplaceFirst("x", "_"); }, "a_bx"},
	    {"IReplaceAll", "aXbxc", [](YString& s) { s.IReplaceAll("x", "_"); }, "a_b_c"},
	    {"ReplaceFirst char", "a.b.c", [](YString& s) { s.ReplaceFirst('.', '/'); }, "a/b.c"},
	    {"ReplaceLast char", "a.b.c", [](YString& s) { s.ReplaceLast('.', '/'); }, "a.b/c"},
	    {"ReplaceAll char", "a.b.c", [](YString& s) { s.ReplaceAll('.', '/'); }, "a/b/c"},
	    {"ReplaceAll char by NUL", "a.b", [](YString& s) { s.ReplaceAll('.', '\0'); }, "a.b"},
	    {"CharacterEscape", "a\"b\\c", [](YString& s) { s.CharacterEscape("\"\\", '\\'); },
	     "a\\\"b\\\\c"},
	    {"CharacterEscape from", "", [](YString& s) { s.CharacterEscape("x y", " ", '\\'); },
	     "x\\ y"},
	    {"CharacterDeescape", "a\\\"b\\\\c\\", [](YString& s) { s.CharacterDeescape('\\'); },
	     "a\"b\\c\\"},
	    {"operator<< numbers", "",
	     [](YString& s) {
		     // The extremes need the most room: UINT64_MAX takes 20 digits, and Y_INT32_MIN has no
		     // positive counterpart in 32 bits, so negating it as an int32 would overflow.
		     s << int32(-7) << ' ' << uint32(7) << ' ' << Y_INT64_MAX << ' ' << UINT64_MAX << ' '
		       << Y_INT32_MIN;
	     },
	     "-7 7 9223372036854775807 18446744073709551615 -2147483648"},
	    {"operator<< reals", "", [](YString& s) { s << 1.5f << " " << -0.125; }, "1.50 -0.12"},
	    {"operator<< text", "a", [](YString& s) { s << "b" << YString("c") << 'd'; }, "abcd"},
	};
	for (const Operation& op : kOperations) {
		YString s(op.start);
		op.apply(s);
		EXPECT_STREQ(s.String(), op.expected) << op.name;
		// Checked separately, since comparing C strings stops at the first NUL and would not
		// notice a wrong stored length.
		EXPECT_EQ(s.Length(), int32(strlen(op.expected))) << op.name;
	}
}

TEST(StringTest, Searches)
{
	const YString text("one two ONE two");
	// In the text the words start at 0, 4, 8 and 12, and its length is 15. FindFirst takes the
	// first position where a match may start. FindLast takes the position by which a match must
	// have ended: "two" at 12 ends at 15, so a limit of 14 rules it out and finds the one at 4. An
	// empty pattern matches at the starting position itself, or at the end for FindLast, but not
	// beyond the text.
	const struct
	{
		const char* name;
		int32 found;
		int32 expected;
	} kCases[] = {
	    {"FindFirst", text.FindFirst("two"), 4},
	    {"FindFirst from", text.FindFirst("two", 5), 12},
	    {"FindFirst from start of match", text.FindFirst("two", 12), 12},
	    {"FindFirst from negative", text.FindFirst("one", -3), 0},
	    {"FindFirst missing", text.FindFirst("three"), -1},
	    {"FindFirst longer than text", YString("ab").FindFirst("abc"), -1},
	    {"FindFirst null", text.FindFirst(static_cast<const char*>(nullptr)), -1},
	    {"FindFirst empty", text.FindFirst("", 3), 3},
	    {"FindFirst empty past end", text.FindFirst("", 99), -1},
	    {"FindFirst char", text.FindFirst('w'), 5},
	    {"FindFirst YString", text.FindFirst(YString("ONE")), 8},
	    {"FindFirst case", text.FindFirst("ONE"), 8},
	    {"IFindFirst", text.IFindFirst("ONE"), 0},
	    {"IFindFirst from", text.IFindFirst("one", 1), 8},
	    {"FindLast", text.FindLast("two"), 12},
	    {"FindLast before end of match", text.FindLast("two", 14), 4},
	    {"FindLast at end of match", text.FindLast("two", 15), 12},
	    {"FindLast negative", text.FindLast("one", -1), -1},
	    {"FindLast char", text.FindLast('o'), 14},
	    {"FindLast empty", text.FindLast(""), 15},
	    {"IFindLast", text.IFindLast("one"), 8},
	    {"IFindLast before", text.IFindLast("one", 10), 0},
	    {"Find in empty", YString().FindFirst("a"), -1},
	    {"Find in empty with empty", YString().FindFirst(""), 0},
	};
	for (const auto& c : kCases)
		EXPECT_EQ(c.found, c.expected) << c.name;
}

TEST(StringTest, Comparisons)
{
	YString b("b");
	EXPECT_LT(YString("a").Compare(b), 0);
	EXPECT_GT(YString("ba").Compare(b), 0);
	EXPECT_EQ(YString("b").Compare("b"), 0);
	// Null compares like an empty string: less than "a", equal to an empty one.
	EXPECT_GT(YString("a").Compare(nullptr), 0);
	EXPECT_EQ(YString().Compare(nullptr), 0);
	// The limit of 3 stops before the characters that differ; with 4 they count.
	EXPECT_EQ(YString("abcX").Compare("abcY", 3), 0);
	EXPECT_NE(YString("abcX").Compare("abcY", 4), 0);
	// Bytes compare unsigned: UTF-8 sorts after ASCII.
	EXPECT_GT(YString("\xC3\xA9").Compare("z"), 0);
	EXPECT_EQ(YString("HeLLo").ICompare("hello"), 0);
	// Ignoring case, a sorts before b. Compared as bytes the order would be reversed, since
	// capital letters come before small ones in ASCII.
	EXPECT_LT(YString("apple").ICompare("BANANA"), 0);
	EXPECT_EQ(YString("ABx").ICompare(YString("aby"), 2), 0);
	// Only ASCII letters fold.
	EXPECT_NE(YString("\xC3\x89").ICompare("\xC3\xA9"), 0);

	EXPECT_TRUE(b == "b");
	EXPECT_TRUE("b" == b);
	EXPECT_TRUE(b != "c");
	EXPECT_TRUE(YString("a") < b);
	EXPECT_TRUE("a" < b);
	EXPECT_TRUE(b >= "b");
	EXPECT_TRUE(b > YString(""));
}

TEST(StringTest, AccessAndCopyInto)
{
	YString s("abc");
	EXPECT_EQ(s[0], 'a');
	EXPECT_EQ(s.ByteAt(2), 'c');
	// Positions outside the text, on either side, give 0 instead of reading memory there.
	EXPECT_EQ(s.ByteAt(3), 0);
	EXPECT_EQ(s.ByteAt(-1), 0);

	char buffer[8];
	// The filler shows which bytes are written. Ten are requested from position 1 but just two
	// exist, and the third byte must still be the filler.
	memset(buffer, '#', sizeof(buffer));
	s.CopyInto(buffer, 1, 10);
	EXPECT_EQ(std::string(buffer, 3), "bc#"); // two bytes, no NUL added

	YString target("old");
	// The YString form replaces the target's old text and returns the target, so the call can be
	// chained.
	EXPECT_STREQ(s.CopyInto(target, 1, 1).String(), "b");
}

TEST(StringTest, LockBufferWritesDirectly)
{
	YString s("ab");
	// Asks for room for 10 characters; the terminator has a place of its own beyond them. The
	// existing text stays in the buffer.
	char* buffer = s.LockBuffer(10);
	ASSERT_NE(buffer, nullptr);
	EXPECT_STREQ(buffer, "ab");
	strcpy(buffer + 2, "cdefghij"); // fills all 10 bytes, and the NUL after them
	// Without a length, the new one is found from the NUL in the buffer, so the writer must have
	// left one there.
	s.UnlockBuffer();
	EXPECT_STREQ(s.String(), "abcdefghij");
	EXPECT_EQ(s.Length(), 10);

	buffer = s.LockBuffer(4); // smaller than the text: the text stays whole
	buffer[0] = 'X';
	// An explicit length cuts the text there, although the buffer still holds ten characters:
	// "Xbcdefghij" becomes "Xbc".
	s.UnlockBuffer(3);
	EXPECT_STREQ(s.String(), "Xbc");

	YString empty;
	// Even an empty string with no room requested must give a real, terminated buffer, not null.
	buffer = empty.LockBuffer(0);
	ASSERT_NE(buffer, nullptr);
	EXPECT_EQ(buffer[0], '\0');
	empty.UnlockBuffer();
	EXPECT_TRUE(empty.IsEmpty());

	YString longer;
	buffer = longer.LockBuffer(3);
	// No NUL is written here, so UnlockBuffer has to end the text itself after limiting 99 to the
	// 3 characters requested.
	memcpy(buffer, "xyz", 3);
	longer.UnlockBuffer(99); // no further than the buffer
	EXPECT_STREQ(longer.String(), "xyz");
}

TEST(StringTest, LongStringsGrowAndShrink)
{
	YString s;
	for (int i = 0; i < 1000; i++)
		s << i << ",";
	// The numbers 0 to 999 have 2890 digits, and with 1000 commas the length is 3890. "999,"
	// occurs just once, as the last four characters.
	EXPECT_EQ(s.FindFirst("999,"), s.Length() - 4);
	int32 length = s.Length();
	s.ReplaceAll(",", ", ");
	// Each of the 1000 commas gains a space, so the text grows to 4890.
	EXPECT_EQ(s.Length(), length + 1000);
	// Taking out both characters of each separator leaves the 2890 digits run together, starting
	// with 0, 1 and 2, which is why the cut text below is "012".
	s.ReplaceAll(", ", "");
	EXPECT_EQ(s.FindFirst(','), -1);
	s.Truncate(3);
	EXPECT_STREQ(s.String(), "012");
}

} // namespace
