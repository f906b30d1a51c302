// Regions: set operations against a pixel-by-pixel model, and the canonical
// form that makes equal areas compare equal.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <utility>

#include "interface/Region.h"

namespace {

using PixelSet = std::set<std::pair<int, int>>;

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

bool RectsAreDisjoint(const YRegion& region)
{
	int64 total = 0;
	for (int32 i = 0; i < region.CountRects(); i++) {
		clipping_rect r = region.RectAtInt(i);
		total += int64(r.right - r.left + 1) * (r.bottom - r.top + 1);
	}
	return total == int64(Pixels(region).size());
}

} // namespace

TEST(Region, OperationsMatchAPixelModel)
{
	std::mt19937 random(7);
	std::uniform_int_distribution<int> coordinate(0, 30);
	auto randomRect = [&] {
		int l = coordinate(random), t = coordinate(random);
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
		ASSERT_EQ(Pixels(a), pa);

		PixelSet expected;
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

		for (const YRegion* region : {&both, &less, &either})
			EXPECT_TRUE(RectsAreDisjoint(*region));
	}
}

TEST(Region, EqualAreasHaveEqualRectangles)
{
	// The same L shape built two ways.
	YRegion a, b;
	a.Include(clipping_rect{0, 0, 9, 4});
	a.Include(clipping_rect{0, 5, 4, 9});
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
	YRegion region(YRect(0.5f, 2, 9.5f, 16));
	EXPECT_EQ(region.FrameInt(), (clipping_rect{0, 2, 9, 16}));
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
	EXPECT_EQ(r.Width(), 9);
	EXPECT_EQ(r.IntegerHeight(), 16);
	EXPECT_TRUE(r.Contains(YPoint(9, 16)));
	EXPECT_TRUE(r.Intersects(YRect(9, 16, 20, 20)));
	EXPECT_FALSE(r.Intersects(YRect(10, 0, 20, 20)));
	EXPECT_FALSE((r & YRect(10, 0, 20, 5)).IsValid());
	EXPECT_EQ(r | YRect(20, -5, 21, 0), YRect(0, -5, 21, 16));
	EXPECT_EQ(r.InsetByCopy(2, 3), YRect(2, 3, 7, 13));
	EXPECT_EQ(r.OffsetToCopy(5, 5), YRect(5, 5, 14, 21));

	YPoint p(50, -4);
	p.ConstrainTo(r);
	EXPECT_EQ(p, YPoint(9, 0));

	// The app kit's plain forms convert both ways.
	y_rect_data data = r;
	EXPECT_EQ(YRect(data), r);
}
