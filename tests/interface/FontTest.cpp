// Fonts: the platform's three, their measures, and truncation at the end, in
// the middle and at the beginning, checked against the font's own widths.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "interface/Font.h"
#include "support/String.h"

namespace {

// One character but three bytes in UTF-8; the buffer test at the end counts on those three bytes.
const char kEllipsis[] = "\xE2\x80\xA6";

// The text's characters (UTF-8 sequences).
std::vector<std::string> Characters(const std::string& text)
{
	// Splitting by character keeps a cut from landing inside a sequence. Bytes of the form
	// 10xxxxxx continue the character before them, so C3 9C becomes one entry of two bytes. An
	// empty text gives an empty vector.
	std::vector<std::string> characters;
	for (size_t i = 0; i < text.size();) {
		size_t length = 1;
		while (i + length < text.size() && (uint8(text[i + length]) & 0xC0) == 0x80)
			length++;
		characters.push_back(text.substr(i, length));
		i += length;
	}
	return characters;
}

// Joins the half-open range from `from` up to but not including `to`; equal bounds give an empty
// string.
std::string Join(const std::vector<std::string>& parts, size_t from, size_t to)
{
	std::string result;
	for (size_t i = from; i < to; i++)
		result += parts[i];
	return result;
}

// What the mode keeps of the text when it keeps `kept` characters.
std::string Kept(const std::vector<std::string>& chars, uint32 mode, size_t kept)
{
	// `kept` must not exceed n, as n - kept is unsigned and would wrap. Keeping 0 leaves the
	// ellipsis alone in each mode.
	size_t n = chars.size();
	if (mode == Y_TRUNCATE_END)
		return Join(chars, 0, kept) + kEllipsis;
	if (mode == Y_TRUNCATE_BEGINNING)
		return kEllipsis + Join(chars, n - kept, n);
	// An odd count gives its extra character to the front: with n = 10 and kept = 5, characters 0
	// to 2 and 8 to 9 stay.
	return Join(chars, 0, (kept + 1) / 2) + kEllipsis + Join(chars, n - kept / 2, n);
}

} // namespace

TEST(Font, ThePlatformFontsAreDistinctAndMeasurable)
{
	font_family family;
	font_style style;
	oz_plain_font->GetFamilyAndStyle(&family, &style);
	font_family boldFamily;
	font_style boldStyle;
	oz_bold_font->GetFamilyAndStyle(&boldFamily, &boldStyle);
	EXPECT_STREQ(family, boldFamily);
	EXPECT_STRNE(style, boldStyle);
	EXPECT_TRUE(oz_bold_font->Face() & Y_BOLD_FACE);
	EXPECT_TRUE(oz_fixed_font->IsFixed());
	EXPECT_FALSE(oz_plain_font->IsFixed());
	EXPECT_GT(oz_bold_font->StringWidth("Bold text"), oz_plain_font->StringWidth("Bold text"));
	// The narrowest and widest letters measure alike only when each character advances equally.
	EXPECT_EQ(oz_fixed_font->StringWidth("iiii"), oz_fixed_font->StringWidth("WWWW"));

	font_height height;
	oz_plain_font->GetHeight(&height);
	EXPECT_GT(height.ascent, height.descent);
	EXPECT_GT(height.descent, 0);
	// A copy, so that the shared plain font keeps its size for the other tests.
	YFont larger(oz_plain_font);
	larger.SetSize(24);
	// The factor of 2 takes the plain font's size to be 12; the tolerance leaves room for
	// rounding.
	EXPECT_NEAR(larger.StringWidth("Width"), 2 * oz_plain_font->StringWidth("Width"), 1.0);
	// The second argument limits how much of the string is measured.
	EXPECT_EQ(larger.StringWidth("Width", 2), larger.StringWidth("Wi"));
	EXPECT_EQ(YFont().SetFamilyAndStyle("No Such Family", nullptr), Y_NAME_NOT_FOUND);

	// Bitmap spacing advances whole pixels.
	YFont spaced(oz_plain_font);
	spaced.SetSize(11);
	spaced.SetSpacing(Y_BITMAP_SPACING);
	float width = spaced.StringWidth("Spacing");
	// The cast drops any fraction, so equality holds only for a whole number of pixels.
	EXPECT_EQ(width, float(int(width)));
}

TEST(Font, TruncationKeepsAllThatFitsAndNoMore)
{
	struct Row
	{
		const char* text;
		float fraction; // of the text's own width
	};
	// The umlaut text is split into adjacent literals because a hex escape takes in every hex
	// digit after it: \x9C followed by b would read as \x9Cb.
	const Row rows[] = {
	    {"A rather long file name.txt", 0.5f},
	    {"A rather long file name.txt", 0.8f},
	    {"short", 0.99f},
	    {"\xC3\x9C"
	     "berlebensgro\xC3\x9F"
	     "e \xC3\x84pfel",
	     0.6f},
	    {"WWWWWWWWWWWWWWWWWWWW", 0.3f},
	    {"x", 0.5f},
	};
	const YFont& font = *oz_plain_font;
	float ellipsis = font.StringWidth(kEllipsis);
	for (uint32 mode :
	     {uint32(Y_TRUNCATE_END), uint32(Y_TRUNCATE_MIDDLE), uint32(Y_TRUNCATE_BEGINNING)}) {
		for (const Row& row : rows) {
			std::string text = row.text;
			float width = font.StringWidth(row.text) * row.fraction;
			YString result(row.text);
			font.TruncateString(&result, mode, width);
			std::vector<std::string> chars = Characters(text);
			SCOPED_TRACE(std::string(row.text) + " mode " + std::to_string(mode));
			// With no room even for the ellipsis, the result is empty rather than an overhanging
			// mark.
			if (width < ellipsis) {
				EXPECT_STREQ(result.String(), "");
				continue;
			}
			ASSERT_LE(font.StringWidth(result.String()), width);
			// It is one of the mode's forms, and the next longer does not fit.
			size_t kept = 0;
			while (kept < chars.size() && Kept(chars, mode, kept) != result.String())
				kept++;
			ASSERT_LT(kept, chars.size()) << "got " << result.String();
			// The assert above keeps kept + 1 within chars.size(), as Kept requires.
			std::string longer = Kept(chars, mode, kept + 1);
			// At kept + 1 == chars.size() the longer form would be the whole text plus an
			// ellipsis, which is no truncation, so it is not measured.
			if (kept + 1 < chars.size()) {
				EXPECT_GT(font.StringWidth(longer.c_str()), width) << longer;
			}
		}
	}
	// What fits stays whole.
	YString whole("fits");
	// The limit is inclusive: a width exactly equal to the text's own cuts nothing.
	font.TruncateString(&whole, Y_TRUNCATE_MIDDLE, font.StringWidth("fits"));
	EXPECT_STREQ(whole.String(), "fits");
}

TEST(Font, TruncatedStringsFitTheCallersBuffers)
{
	const char* in[] = {"first entry with a long name", "second", ""};
	std::vector<std::vector<char>> buffers;
	char* out[3];
	for (int i = 0; i < 3; i++) {
		// Each buffer has the input's length plus three bytes, 9 for "second". The nonzero fill
		// keeps a forgotten terminator from passing unnoticed.
		buffers.emplace_back(strlen(in[i]) + 3, '\x7f');
		// The pointer survives later growth of `buffers`, since moving an inner vector keeps its
		// storage.
		out[i] = buffers.back().data();
	}
	float width = oz_plain_font->StringWidth("first entry");
	oz_plain_font->GetTruncatedStrings(in, 3, Y_TRUNCATE_END, width, out);
	EXPECT_LE(oz_plain_font->StringWidth(out[0]), width);
	EXPECT_EQ(std::string(out[0]).substr(std::string(out[0]).size() - 3), kEllipsis);
	EXPECT_STREQ(out[1], "second");
	EXPECT_STREQ(out[2], "");

	YString strings[3];
	oz_plain_font->GetTruncatedStrings(in, 3, Y_TRUNCATE_END, width, strings);
	EXPECT_STREQ(strings[0].String(), out[0]);
}
