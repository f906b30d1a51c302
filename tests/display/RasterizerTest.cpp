// Coverage of filled and stroked shapes, pixel by pixel.
#include <gtest/gtest.h>

#include "display/Rasterizer.h"

using namespace display;

namespace {

// Large enough that it cuts none of the shapes drawn with it; both edges are inclusive.
const IntRect kWide{-100, -100, 100, 100};

// Counts partly covered pixels as well as full ones.
int32 CountCovered(const CoverageMask& mask)
{
	int32 count = 0;
	for (uint8 c : mask.coverage)
		count += c != 0;
	return count;
}

} // namespace

TEST(Rasterizer, AliasedRectangleCoversExactlyItsPixels)
{
	Shape shape;
	shape.AddRect(2, 3, 4, 2);
	CoverageMask mask;
	FillShape(shape, kWide, false, &mask);
	ASSERT_FALSE(mask.IsEmpty());
	for (int32 y = mask.bounds.top; y <= mask.bounds.bottom; y++) {
		for (int32 x = mask.bounds.left; x <= mask.bounds.right; x++) {
			// The rectangle is given as x, y, width and height, so 2 + 4 ends at column 5 and 3 +
			// 2 at row 4.
			bool inside = x >= 2 && x <= 5 && y >= 3 && y <= 4;
			EXPECT_EQ(mask.At(x, y), inside ? 255 : 0) << x << "," << y;
		}
	}
}

TEST(Rasterizer, EllipseIsSymmetricAndAntialiasingOnlyAtItsEdge)
{
	Shape shape;
	shape.AddEllipse(0, 0, 10, 10);
	CoverageMask aliased, smooth;
	FillShape(shape, kWide, false, &aliased);
	FillShape(shape, kWide, true, &smooth);
	for (int32 y = 0; y < 10; y++) {
		for (int32 x = 0; x < 10; x++) {
			// The ellipse fills the box from 0 to 10, so pixel 0 mirrors pixel 9 and pixel 4
			// mirrors pixel 5.
			EXPECT_EQ(aliased.At(x, y), aliased.At(9 - x, y));
			EXPECT_EQ(aliased.At(x, y), aliased.At(x, 9 - y));
			uint8 c = aliased.At(x, y);
			EXPECT_TRUE(c == 0 || c == 255);
		}
	}
	EXPECT_EQ(aliased.At(5, 5), 255);
	// This pixel's centre is 4.5 from the ellipse's centre on both axes, about 6.4 away and beyond
	// the radius of 5.
	EXPECT_EQ(aliased.At(0, 0), 0);
	EXPECT_EQ(smooth.At(5, 5), 255);
	bool partial = false;
	for (uint8 c : smooth.coverage)
		partial = partial || (c > 0 && c < 255);
	EXPECT_TRUE(partial);
}

TEST(Rasterizer, StrokedRectangleIsItsBorderOnly)
{
	// Through the pixels' centres, one pixel wide: the ring of pixels 0 to 9.
	Shape shape;
	// The outline runs from 0.5 to 9.5, and half the stroke's width falls on each side, filling
	// exactly 0 to 1 and 9 to 10.
	shape.AddRect(0.5f, 0.5f, 9, 9);
	StrokeStyle style;
	style.width = 1;
	CoverageMask mask;
	StrokeShape(shape, style, kWide, false, &mask);
	// Starts and ends one pixel outside the ring to catch a stroke that spills over.
	for (int32 y = -1; y <= 10; y++) {
		for (int32 x = -1; x <= 10; x++) {
			bool border =
			    (x >= 0 && x <= 9 && y >= 0 && y <= 9) && (x == 0 || x == 9 || y == 0 || y == 9);
			// The mask may not reach that extra margin, so pixels beyond its bounds count as
			// uncovered without asking it.
			uint8 c = (x >= mask.bounds.left && x <= mask.bounds.right && y >= mask.bounds.top &&
			           y <= mask.bounds.bottom)
			              ? mask.At(x, y)
			              : 0;
			EXPECT_EQ(c != 0, border) << x << "," << y;
		}
	}
}

TEST(Rasterizer, ClipBoundsTheMask)
{
	Shape shape;
	shape.AddRect(0, 0, 50, 50);
	CoverageMask mask;
	FillShape(shape, IntRect{10, 20, 14, 21}, false, &mask);
	EXPECT_EQ(mask.bounds, (IntRect{10, 20, 14, 21}));
	// Columns 10 to 14 and rows 20 to 21 give 5 * 2 pixels.
	EXPECT_EQ(CountCovered(mask), 10);

	// Reuses the filled mask, so a shape wholly outside the clip must also clear the earlier
	// result.
	FillShape(shape, IntRect{60, 60, 70, 70}, false, &mask);
	EXPECT_TRUE(mask.IsEmpty());
}
