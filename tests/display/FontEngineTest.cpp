// Font metrics and text coverage from the host's fonts.
#include <gtest/gtest.h>

#include <cmath>

#include "display/FontEngine.h"

using namespace display;

namespace {

// Builds a request from the host's default plain font. Only family, style and size are set here,
// so a test changes other fields, such as antialias, on the returned copy.
FontSpec PlainSpec(float size = 12)
{
	FontSpec request;
	DefaultFont(FontRole::kPlain, &request.family, &request.style);
	request.size = size;
	return request;
}

} // namespace

TEST(FontEngine, PrefersDejaVuForTheSameMetricsEverywhere)
{
	std::string family, style;
	DefaultFont(FontRole::kPlain, &family, &style);
	bool haveDejaVu = false;
	for (const std::string& f : FontFamilies())
		haveDejaVu = haveDejaVu || f == "DejaVu Sans";
	// Without this family the default depends on the host, so no fixed name could be expected.
	if (!haveDejaVu)
		GTEST_SKIP() << "DejaVu Sans is not installed (Debian: fonts-dejavu-core)";
	EXPECT_EQ(family, "DejaVu Sans");
	EXPECT_EQ(style, "Book");
	DefaultFont(FontRole::kFixed, &family, &style);
	EXPECT_EQ(family, "DejaVu Sans Mono");
	EXPECT_TRUE(IsFixedPitch(family));
}

TEST(FontEngine, WidthsGrowWithTextAndSize)
{
	FontSpec request = PlainSpec();
	EXPECT_EQ(TextWidth(request, "", 0), 0);
	float iii = TextWidth(request, "iii", 3);
	float www = TextWidth(request, "WWW", 3);
	EXPECT_GT(iii, 0);
	EXPECT_GT(www, iii);
	// Only the given bytes count.
	EXPECT_EQ(TextWidth(request, "WWWiii", 3), www);
	FontSpec big = PlainSpec(24);
	// Doubling the size from 12 to 24 should double the width; the tolerance of one leaves room
	// for rounding.
	EXPECT_NEAR(TextWidth(big, "WWW", 3), 2 * www, 1.0);

	FontMetrics metrics = MeasureFont(request);
	EXPECT_GT(metrics.ascent, 6);
	EXPECT_GT(metrics.descent, 1);
	EXPECT_LT(metrics.ascent + metrics.descent, 20);
}

TEST(FontEngine, WholeAdvancesAreWholePixelsPerCharacter)
{
	FontSpec request = PlainSpec(11);
	request.wholeAdvances = true;
	const char* text = "Quilt";
	float sum = 0;
	// Measures one character at a time. The sum matches the whole text only if each advance is
	// rounded before adding: five advances of 6.4 give 30 that way, but 32 if just the total is
	// rounded.
	for (int i = 0; text[i] != 0; i++)
		sum += TextWidth(request, text + i, 1);
	float width = TextWidth(request, text, 5);
	EXPECT_EQ(width, std::round(width));
	EXPECT_EQ(width, sum);
}

TEST(FontEngine, TextCoversTheBandAboveItsBaseline)
{
	FontSpec request = PlainSpec(20);
	request.antialias = false;
	FontMetrics metrics = MeasureFont(request);
	CoverageMask mask;
	// The pen starts at x 10 on baseline 40, and the clip is wide enough not to cut the glyph.
	RenderText(request, "H", 1, 10, 40, IntRect{0, 0, 99, 99}, &mask);
	ASSERT_FALSE(mask.IsEmpty());
	float width = TextWidth(request, "H", 1);
	int32 covered = 0;
	for (int32 y = mask.bounds.top; y <= mask.bounds.bottom; y++) {
		for (int32 x = mask.bounds.left; x <= mask.bounds.right; x++) {
			uint8 c = mask.At(x, y);
			EXPECT_TRUE(c == 0 || c == 255);
			if (c == 0)
				continue;
			covered++;
			// An "H" sits on the baseline, below the ascent, within its advance.
			EXPECT_LT(y, 40);
			// A fractional ascent can reach into one more row, hence the rounding up: 18.6 allows
			// rows from 21.
			EXPECT_GE(y, 40 - std::ceil(metrics.ascent));
			EXPECT_GE(x, 10);
			EXPECT_LE(x, 10 + width);
		}
	}
	// The checks above would also pass on a mask with no covered pixel.
	EXPECT_GT(covered, 20);
}
