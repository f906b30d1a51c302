// Regions: set operations against a pixel-by-pixel model, and the canonical
// form that makes equal areas compare equal, also where the answer is found
// without cutting bands (one rectangle, or the region as it was).
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <utility>
#include <vector>

#include "interface/Region.h"

namespace {

using PixelSet = std::set<std::pair<int, int>>;

// Each rectangle is expanded with both its corners included, so {2, 2, 9, 9} yields 64 pairs. The
// set swallows duplicates: rectangles that overlap go unnoticed here, which is why
// RectsAreDisjoint exists.
PixelSet Pixels(const YRegion& region)
{
	PixelSet pixels;
	for (int32 i = 0; i < region.CountRects(); i++) {
		clipping_rect r = region.RectAtInt(i);
		for (int y = r.top; y <= r.bottom; y++)
			for (int x = r.left; x <= r.right; x++)
				pixels.insert({x, y});
	}
	return pixels;
}

PixelSet Pixels(const clipping_rect& r)
{
	YRegion region(r);
	return Pixels(region);
}

// A pixel covered twice counts twice in the summed areas but once in the set, so the totals agree
// only without overlap. {0, 0, 1, 0} and {1, 0, 2, 0} sum to 4 but cover 3 pixels.
bool RectsAreDisjoint(const YRegion& region)
{
	int64 total = 0;
	for (int32 i = 0; i < region.CountRects(); i++) {
		clipping_rect r = region.RectAtInt(i);
		// The edges are inclusive, hence the + 1 on each side. The cast makes the product 64 bits
		// wide.
		total += int64(r.right - r.left + 1) * (r.bottom - r.top + 1);
	}
	return total == int64(Pixels(region).size());
}

// The canonical form: bands top to bottom, each of rectangles of the same
// rows, left to right, apart; a band that touches the one above differs from
// it; the frame holds them exactly. With the pixels, it makes the rectangles
// of an area unique.
testing::AssertionResult IsCanonical(const YRegion& region)
{
	int32 count = region.CountRects();
	// An empty region has no rectangle 0 to start the frame from, so it is settled here: its frame
	// must be invalid.
	if (count == 0)
		return region.Frame().IsValid() ? testing::AssertionFailure() << "empty with a frame"
		                                : testing::AssertionSuccess();
	clipping_rect frame = region.RectAtInt(0);
	std::vector<std::vector<clipping_rect>> bands;
	for (int32 i = 0; i < count; i++) {
		clipping_rect r = region.RectAtInt(i);
		if (r.left > r.right || r.top > r.bottom)
			return testing::AssertionFailure() << "rectangle " << i << " is invalid";
		frame = clipping_rect{std::min(frame.left, r.left), std::min(frame.top, r.top),
		                      std::max(frame.right, r.right), std::max(frame.bottom, r.bottom)};
		// A rectangle with the current band's top belongs to that band. It must end on the same
		// row and leave at least one free column: after one ending at 4, a left of 5 fails because
		// the two should have been merged, while 6 passes. The same test catches rectangles out of
		// order.
		if (!bands.empty() && bands.back().front().top == r.top) {
			const clipping_rect& before = bands.back().back();
			if (r.bottom != before.bottom || r.left <= before.right + 1)
				return testing::AssertionFailure() << "rectangle " << i << " breaks its band";
			bands.back().push_back(r);
			continue;
		}
		if (!bands.empty()) {
			const std::vector<clipping_rect>& above = bands.back();
			// A new band may start directly below the last row of the one above, but not on it or
			// higher, so bands out of order fail too.
			if (r.top <= above.front().bottom)
				return testing::AssertionFailure()
				       << "rectangle " << i << " overlaps the band above";
		}
		bands.push_back({r});
	}
	for (size_t b = 1; b < bands.size(); b++) {
		const std::vector<clipping_rect>& above = bands[b - 1];
		const std::vector<clipping_rect>& band = bands[b];
		// Only bands without a gap can repeat each other. Columns 0 to 9 on rows 0 to 4 and again
		// on rows 5 to 9 should be one rectangle; with an empty row between them, two are right.
		// Comparing the sizes first keeps the loop's indexes within both bands.
		bool same = above.size() == band.size() && above.front().bottom + 1 == band.front().top;
		for (size_t i = 0; same && i < band.size(); i++)
			same = above[i].left == band[i].left && above[i].right == band[i].right;
		if (same)
			return testing::AssertionFailure() << "band " << b << " repeats the one above";
	}
	if (!(region.FrameInt() == frame))
		return testing::AssertionFailure() << "the frame is not the rectangles' bounds";
	return testing::AssertionSuccess();
}

YRegion RegionOf(const std::vector<clipping_rect>& rects)
{
	YRegion region;
	for (const clipping_rect& r : rects)
		region.Include(r);
	return region;
}

} // namespace

TEST(Region, OperationsMatchAPixelModel)
{
	// The fixed seed repeats the same rectangles on each run, so a failing round can be
	// reproduced.
	std::mt19937 random(7);
	std::uniform_int_distribution<int> coordinate(0, 30);
	auto randomRect = [&] {
		int l = coordinate(random), t = coordinate(random);
		// The divided draw adds 0 to 10, so sides are 1 to 11 pixels long and never inverted.
		// Draws of 6, 2, 20 and 4 give {6, 2, 12, 3}.
		return clipping_rect{l, t, l + coordinate(random) / 3, t + coordinate(random) / 3};
	};
	for (int round = 0; round < 200; round++) {
		YRegion a, b;
		PixelSet pa, pb;
		for (int i = 0; i < 4; i++) {
			clipping_rect r = randomRect();
			a.Include(r);
			PixelSet p = Pixels(r);
			pa.insert(p.begin(), p.end());
			r = randomRect();
			b.Include(r);
			p = Pixels(r);
			pb.insert(p.begin(), p.end());
		}
		// The expected sets below are built from pa, so a wrong union ends the test here instead
		// of failing each later comparison.
		ASSERT_EQ(Pixels(a), pa);

		PixelSet expected;
		// Each operation changes the region it is called on, so it works on a copy and a stays
		// intact for the next one.
		YRegion both(a);
		both.IntersectWith(&b);
		for (const auto& p : pa)
			if (pb.count(p))
				expected.insert(p);
		EXPECT_EQ(Pixels(both), expected);

		YRegion less(a);
		less.Exclude(&b);
		expected.clear();
		for (const auto& p : pa)
			if (!pb.count(p))
				expected.insert(p);
		EXPECT_EQ(Pixels(less), expected);

		YRegion either(a);
		either.ExclusiveInclude(&b);
		expected.clear();
		for (const auto& p : pa)
			if (!pb.count(p))
				expected.insert(p);
		for (const auto& p : pb)
			if (!pa.count(p))
				expected.insert(p);
		EXPECT_EQ(Pixels(either), expected);

		for (const YRegion* region : {&a, &both, &less, &either}) {
			EXPECT_TRUE(RectsAreDisjoint(*region));
			EXPECT_TRUE(IsCanonical(*region));
		}
	}
}

TEST(Region, ShortcutsGiveThePixelsAndRectanglesOfTheFullOperation)
{
	// Pairs where the answer is one rectangle or one of the two as it was,
	// and their neighbours that need the bands.
	const std::vector<clipping_rect> box = {{2, 2, 9, 9}};
	// The second rectangle touches the first but is narrower, so the L needs two bands.
	const std::vector<clipping_rect> ell = {{0, 0, 9, 4}, {0, 5, 4, 9}};
	struct Case
	{
		std::vector<clipping_rect> a;
		std::vector<clipping_rect> b;
		const char* name;
	};
	// Small shifts decide which answer is due. Beside the box, which ends at column 9, a rectangle
	// starting at 10 joins it into {2, 2, 14, 9}; one starting at 11 leaves column 10 empty, and
	// the union keeps two rectangles.
	const Case cases[] = {
	    {{}, box, "empty and a rectangle"},
	    {box, {}, "a rectangle and empty"},
	    {box, box, "the same rectangle"},
	    {box, {{4, 4, 6, 6}}, "a rectangle inside"},
	    {box, {{0, 0, 12, 12}}, "a rectangle around"},
	    {box, {{10, 2, 14, 9}}, "beside, touching"},
	    {box, {{6, 2, 14, 9}}, "beside, overlapping"},
	    {box, {{2, 10, 9, 12}}, "below, touching"},
	    {box, {{2, -4, 9, 3}}, "above, overlapping"},
	    {box, {{11, 2, 14, 9}}, "beside, a column apart"},
	    {box, {{10, 3, 14, 9}}, "beside, of other rows"},
	    {box, {{8, 8, 12, 12}}, "across a corner"},
	    {box, {{20, 20, 24, 24}}, "far away"},
	    {ell, {{-1, -1, 10, 10}}, "an L inside a rectangle"},
	    {ell, {{1, 1, 3, 3}}, "a rectangle inside one of an L's"},
	    {ell, {{3, 3, 6, 6}}, "a rectangle across an L's corner"},
	    {ell, {{20, 0, 24, 4}}, "an L and a rectangle apart"},
	    {{{1, 6, 3, 8}}, ell, "a rectangle inside one of an L's, other way"},
	    {{{-1, -1, 10, 10}}, ell, "a rectangle around an L"},
	    {ell, {{5, 5, 9, 9}}, "an L and the rectangle that squares it"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		PixelSet pa, pb;
		for (const clipping_rect& r : c.a) {
			PixelSet p = Pixels(r);
			pa.insert(p.begin(), p.end());
		}
		for (const clipping_rect& r : c.b) {
			PixelSet p = Pixels(r);
			pb.insert(p.begin(), p.end());
		}
		const YRegion a = RegionOf(c.a);
		const YRegion b = RegionOf(c.b);
		ASSERT_EQ(Pixels(a), pa);
		ASSERT_TRUE(IsCanonical(a));

		PixelSet all = pa, common, aOnly, either;
		all.insert(pb.begin(), pb.end());
		// One pass over the union sorts each pixel into the answers it belongs to, independently
		// of the region code's own set operations.
		for (const auto& p : all) {
			bool inA = pa.count(p) != 0, inB = pb.count(p) != 0;
			if (inA && inB)
				common.insert(p);
			if (inA && !inB)
				aOnly.insert(p);
			if (inA != inB)
				either.insert(p);
		}
		// The last copy takes b's rectangles one at a time, so the Include of a rectangle must
		// reach the same area as the Include of a whole region.
		YRegion joined(a), cut(a), less(a), odd(a), rectByRect(a);
		joined.Include(&b);
		cut.IntersectWith(&b);
		less.Exclude(&b);
		odd.ExclusiveInclude(&b);
		for (const clipping_rect& r : c.b)
			rectByRect.Include(r);
		const std::pair<const YRegion*, const PixelSet*> results[] = {{&joined, &all},
		                                                              {&cut, &common},
		                                                              {&less, &aOnly},
		                                                              {&odd, &either},
		                                                              {&rectByRect, &all}};
		for (const auto& [region, pixels] : results) {
			EXPECT_EQ(Pixels(*region), *pixels);
			EXPECT_TRUE(IsCanonical(*region));
		}
		// Excluding a plain rectangle is a separate overload. With a single rectangle in b, it
		// must equal the result of excluding the region.
		if (c.b.size() == 1) {
			YRegion single(a);
			single.Exclude(c.b[0]);
			EXPECT_EQ(single, less);
		}
	}
}

TEST(Region, ARegionCombinedWithItselfOrMovedStaysWhole)
{
	const YRegion ell = RegionOf({{0, 0, 9, 4}, {0, 5, 4, 9}});
	// One start has two bands and the other is a single rectangle, so both shapes meet the case
	// where the argument is the object being changed.
	for (const YRegion& start : {ell, YRegion(clipping_rect{1, 2, 3, 4})}) {
		YRegion region(start);
		region.Include(&region);
		EXPECT_EQ(region, start);
		region.IntersectWith(&region);
		EXPECT_EQ(region, start);
		region.Exclude(&region);
		EXPECT_EQ(region.CountRects(), 0);
		// The exclusion emptied the region, so it is filled again; otherwise the next check would
		// pass on an empty one.
		region = start;
		region.ExclusiveInclude(&region);
		EXPECT_EQ(region.CountRects(), 0);

		// What is moved from is left empty, and takes new rectangles.
		YRegion from(start);
		YRegion to(std::move(from));
		EXPECT_EQ(to, start);
		EXPECT_EQ(from.CountRects(), 0);
		EXPECT_FALSE(from.Frame().IsValid());
		from.Include(clipping_rect{5, 5, 6, 6});
		EXPECT_EQ(from, YRegion(clipping_rect{5, 5, 6, 6}));
		// Here the target already holds a rectangle, which the move must replace rather than add
		// to.
		to = std::move(from);
		EXPECT_EQ(to, YRegion(clipping_rect{5, 5, 6, 6}));
		EXPECT_EQ(from.CountRects(), 0);
	}
	// An empty region moved stays empty, with no frame.
	YRegion empty;
	empty.OffsetBy(3, 3);
	EXPECT_EQ(empty.CountRects(), 0);
	EXPECT_FALSE(empty.Frame().IsValid());
	// The frame must come from this rectangle alone, with nothing left over from the earlier
	// offset.
	empty.Include(clipping_rect{0, 0, 1, 1});
	EXPECT_EQ(empty.FrameInt(), (clipping_rect{0, 0, 1, 1}));
}

TEST(Region, EqualAreasHaveEqualRectangles)
{
	// The same L shape built two ways.
	YRegion a, b;
	a.Include(clipping_rect{0, 0, 9, 4});
	a.Include(clipping_rect{0, 5, 4, 9});
	// This cuts the L by columns where a cut it by rows. Both must end as columns 0 to 9 on rows 0
	// to 4 and columns 0 to 4 on rows 5 to 9.
	b.Include(clipping_rect{0, 0, 4, 9});
	b.Include(clipping_rect{5, 0, 9, 4});
	EXPECT_TRUE(a == b);
	EXPECT_EQ(a.CountRects(), 2);

	// Two rectangles that make one.
	YRegion c(clipping_rect{0, 0, 4, 4});
	c.Include(clipping_rect{5, 0, 9, 4});
	EXPECT_EQ(c.CountRects(), 1);
	EXPECT_EQ(c.RectAtInt(0), (clipping_rect{0, 0, 9, 4}));
}

TEST(Region, FloatRectanglesCoverThePixelsTheirCornersFallIn)
{
	// The corners are rounded down to whole pixels: 0.5 becomes 0 and 9.5 becomes 9.
	YRegion region(YRect(0.5f, 2, 9.5f, 16));
	EXPECT_EQ(region.FrameInt(), (clipping_rect{0, 2, 9, 16}));
	// The point falls in pixel 9, 16, the last one covered, while x = 10 is already one column
	// past the edge.
	EXPECT_TRUE(region.Contains(YPoint(9.9f, 16.5f)));
	EXPECT_FALSE(region.Contains(YPoint(10, 10)));
	EXPECT_TRUE(region.Intersects(YRect(9, 16, 20, 20)));
	EXPECT_FALSE(region.Intersects(YRect(10, 0, 20, 20)));
	EXPECT_EQ(YRegion(YRect()).CountRects(), 0);
	EXPECT_FALSE(YRegion().Frame().IsValid());

	region.OffsetBy(-1, 3);
	EXPECT_EQ(region.Frame(), YRect(-1, 5, 8, 19));
}

TEST(Rect, IsInclusiveAtBothEnds)
{
	YRect r(0, 0, 9, 16);
	// Width is right minus left, so it is 9 although the rectangle covers ten pixel columns.
	EXPECT_EQ(r.Width(), 9);
	EXPECT_EQ(r.IntegerHeight(), 16);
	EXPECT_TRUE(r.Contains(YPoint(9, 16)));
	EXPECT_TRUE(r.Intersects(YRect(9, 16, 20, 20)));
	EXPECT_FALSE(r.Intersects(YRect(10, 0, 20, 20)));
	// The intersection would run from left 10 to right 9, and that inversion is what makes it
	// invalid.
	EXPECT_FALSE((r & YRect(10, 0, 20, 5)).IsValid());
	EXPECT_EQ(r | YRect(20, -5, 21, 0), YRect(0, -5, 21, 16));
	EXPECT_EQ(r.InsetByCopy(2, 3), YRect(2, 3, 7, 13));
	// Moving keeps the width of 9 and the height of 16, so the right bottom lands on 14, 21.
	EXPECT_EQ(r.OffsetToCopy(5, 5), YRect(5, 5, 14, 21));

	YPoint p(50, -4);
	// Each coordinate is clamped on its own: 50 drops to the right edge, 9, and -4 rises to the
	// top, 0.
	p.ConstrainTo(r);
	EXPECT_EQ(p, YPoint(9, 0));

	// The app kit's plain forms convert both ways.
	y_rect_data data = r;
	EXPECT_EQ(YRect(data), r);
}
