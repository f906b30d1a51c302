// Pictures played into a view of a bitmap: what they recorded lands where it
// is asked, relative to the picture's origin, and the view's own drawing state
// is left as it was.
#include <gtest/gtest.h>

#include "interface/Bitmap.h"
#include "interface/Picture.h"
#include "interface/PictureRecording.h"
#include "interface/View.h"

using interface_private::PictureAccess;

namespace {

uint32 PixelAt(const YBitmap& bitmap, int32 x, int32 y)
{
	const uint8* row = static_cast<const uint8*>(bitmap.Bits()) + y * bitmap.BytesPerRow();
	return reinterpret_cast<const uint32*>(row)[x] & 0xffffff;
}

// A red square at the picture's origin, and a small one ten pixels right of a
// second origin the picture sets itself.
YPicture RecordedSquares()
{
	YPicture picture;
	PictureAccess::Record(&picture, [](YView* view, YPoint) { view->SetHighColor(200, 0, 0); });
	PictureAccess::Record(&picture, [](YView* view, YPoint) { view->FillRect(YRect(0, 0, 4, 4)); });
	PictureAccess::Record(
	    &picture, [](YView* view, YPoint origin) { view->SetOrigin(origin + YPoint(10, 0)); });
	PictureAccess::Record(&picture, [](YView* view, YPoint) { view->FillRect(YRect(0, 0, 1, 1)); });
	return picture;
}

} // namespace

TEST(Picture, PlaysWhereAskedAndLeavesTheViewsStateAlone)
{
	YBitmap bitmap(YRect(0, 0, 49, 39), Y_RGB32, true);
	ASSERT_EQ(bitmap.InitCheck(), Y_OK);
	YView* view = new YView(bitmap.Bounds(), "canvas", Y_FOLLOW_NONE, 0);
	ASSERT_TRUE(bitmap.Lock());
	bitmap.AddChild(view);
	view->SetHighColor(0, 0, 255);

	YPicture picture = RecordedSquares();
	EXPECT_FALSE(picture.IsEmpty());
	picture.Play(view, YPoint(20, 10));
	const uint32 red = 0xC80000;
	EXPECT_EQ(PixelAt(bitmap, 20, 10), red);
	EXPECT_EQ(PixelAt(bitmap, 24, 14), red);
	EXPECT_EQ(PixelAt(bitmap, 25, 14), 0u);
	EXPECT_EQ(PixelAt(bitmap, 30, 10), red);
	EXPECT_EQ(PixelAt(bitmap, 31, 11), red);
	EXPECT_EQ(PixelAt(bitmap, 29, 10), 0u);
	EXPECT_EQ(view->HighColor(), make_color(0, 0, 255));
	EXPECT_EQ(view->Origin(), YPoint(0, 0));

	// A copy plays the same; a picture within a picture plays at its place.
	YPicture copy(picture);
	copy.Play(view, YPoint(0, 30));
	EXPECT_EQ(PixelAt(bitmap, 4, 34), red);
	YPicture outer;
	PictureAccess::Append(&outer, picture, YPoint(5, 5));
	outer.Play(view, YPoint(40, 0));
	EXPECT_EQ(PixelAt(bitmap, 45, 5), red);
	EXPECT_EQ(PixelAt(bitmap, 44, 5), 0u);

	// Nothing drawn with the view's own colour came from the picture.
	view->FillRect(YRect(0, 0, 0, 0));
	EXPECT_EQ(PixelAt(bitmap, 0, 0), 0x0000FFu);
	bitmap.Unlock();
}
