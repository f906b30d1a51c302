// Pictures played into a view of a bitmap: what they recorded lands where it
// is asked, relative to the picture's origin, and the view's own drawing state
// is left as it was. Views record their drawing into pictures instead of
// drawing, and the pictures repeat it pixel for pixel.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "interface/Bitmap.h"
#include "interface/Font.h"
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

namespace {

// A 32-bit bitmap with one view over all of it, white to begin with, locked
// for the test's length.
struct Sheet
{
	explicit Sheet(int32 width = 64, int32 height = 48)
	    : bitmap(YRect(0, 0, width - 1, height - 1), Y_RGB32, true)
	{
		view = new YView(bitmap.Bounds(), "sheet", Y_FOLLOW_NONE, 0);
		bitmap.AddChild(view);
		bitmap.Lock();
		view->PushState();
		view->SetHighColor(255, 255, 255);
		view->FillRect(view->Bounds());
		view->PopState();
	}
	~Sheet() { bitmap.Unlock(); }

	std::vector<uint32> Pixels() const
	{
		std::vector<uint32> pixels;
		YRect bounds = bitmap.Bounds();
		for (int32 y = 0; y <= int32(bounds.bottom); y++) {
			for (int32 x = 0; x <= int32(bounds.right); x++)
				pixels.push_back(PixelAt(bitmap, x, y));
		}
		return pixels;
	}
	int32 Count(uint32 rgb) const
	{
		int32 count = 0;
		for (uint32 pixel : Pixels())
			count += pixel == rgb;
		return count;
	}

	YBitmap bitmap;
	YView* view;
};

// Drawing calls of most kinds among changes of every part of the drawing
// state; it pushes a state it never pops, as careless drawing code does.
void DrawScene(YView* view, const YBitmap* stamp)
{
	view->SetHighColor(200, 30, 30);
	view->SetLowColor(30, 30, 200);
	view->FillRect(YRect(0, 0, 9, 9), Y_MIXED_COLORS);
	view->SetPenSize(3);
	view->SetLineMode(Y_ROUND_CAP, Y_ROUND_JOIN);
	view->StrokeLine(YPoint(12, 2), YPoint(30, 9));
	view->SetPenSize(1);
	view->StrokeRect(YRect(32, 0, 40, 8));
	view->PushState();
	view->SetOrigin(0, 12);
	YRegion clip(YRect(0, 0, 5, 9));
	view->ConstrainClippingRegion(&clip);
	view->SetHighColor(20, 160, 20);
	view->FillRect(YRect(0, 0, 9, 9)); // clipped to its left six columns
	view->FillEllipse(YRect(2, 2, 12, 8));
	view->PopState();
	view->MovePenTo(14, 20);
	view->MovePenBy(2, 0);
	YFont font(oz_plain_font);
	font.SetSize(11);
	view->SetFont(&font);
	view->DrawString("Hi"); // at the pen
	view->DrawBitmap(stamp, YPoint(36, 12));
	view->BeginLineArray(2);
	view->AddLine(YPoint(0, 30), YPoint(20, 30), make_color(250, 200, 0));
	view->AddLine(YPoint(0, 32), YPoint(20, 40), make_color(0, 200, 250));
	view->EndLineArray();
	view->SetDrawingMode(Y_OP_BLEND);
	view->FillRoundRect(YRect(24, 28, 40, 40), 3, 3);
	view->SetDrawingMode(Y_OP_COPY);
	const YPoint corners[] = {YPoint(44, 28), YPoint(54, 28), YPoint(49, 38)};
	view->FillPolygon(corners, 3);
	view->InvertRect(YRect(0, 0, 3, 3));
	view->PushState();
	view->SetHighColor(90, 90, 90);
}

} // namespace

TEST(Picture, RecordsWhatAViewDrawsAndRepeatsItPixelForPixel)
{
	// A stamp of two colours, which changes once recorded.
	YBitmap stamp(YRect(0, 0, 5, 5), Y_RGB32);
	ASSERT_EQ(stamp.InitCheck(), Y_OK);
	uint32* bits = static_cast<uint32*>(stamp.Bits());
	for (int32 i = 0; i < 36; i++)
		bits[i] = i % 6 < 3 ? 0xff00a0a0 : 0xffa000a0;

	// What the calls draw straight, in a view whose left top is at (7, 5).
	Sheet direct;
	YView* moved = new YView(YRect(7, 5, 63, 47), "moved", Y_FOLLOW_NONE, 0);
	direct.view->AddChild(moved);
	moved->SetHighColor(0, 0, 255);
	DrawScene(moved, &stamp);

	// The recording view draws nothing, yet its state follows the calls.
	Sheet source;
	std::vector<uint32> untouched = source.Pixels();
	YPicture picture;
	source.view->BeginPicture(&picture);
	DrawScene(source.view, &stamp);
	EXPECT_EQ(source.view->HighColor(), make_color(90, 90, 90));
	EXPECT_EQ(source.view->PenLocation().y, 20);
	EXPECT_GT(source.view->PenLocation().x, 16);
	EXPECT_EQ(source.view->DrawingMode(), Y_OP_COPY);
	EXPECT_EQ(source.view->EndPicture(), &picture);
	EXPECT_EQ(source.Pixels(), untouched);
	for (int32 i = 0; i < 36; i++)
		bits[i] = 0xff000000;

	Sheet played;
	YView* target = played.view;
	target->SetHighColor(0, 0, 255);
	target->SetFontSize(20);
	target->MovePenTo(3, 3);
	YRegion clipBefore;
	target->GetClippingRegion(&clipBefore);
	target->DrawPicture(&picture, YPoint(7, 5));

	EXPECT_EQ(played.Pixels(), direct.Pixels());
	// Not a blank page matching a blank page: the scene's colours are there.
	EXPECT_GT(played.Count(0xc81e1e), 10);
	EXPECT_GT(played.Count(0x14a014), 10);
	EXPECT_GT(played.Count(0x00a0a0), 5);
	EXPECT_EQ(PixelAt(played.bitmap, 7 + 6, 5 + 12 + 3), 0xffffffu) << "outside the clipping";
	int32 inked = 0;
	for (int32 y = 5 + 11; y <= 5 + 20; y++) {
		for (int32 x = 7 + 16; x <= 7 + 30; x++)
			inked += PixelAt(played.bitmap, x, y) != 0xffffffu;
	}
	EXPECT_GT(inked, 5) << "the text";

	// The target's state is its own again, the state the picture left pushed
	// popped.
	EXPECT_EQ(target->HighColor(), make_color(0, 0, 255));
	EXPECT_EQ(target->LowColor(), make_color(255, 255, 255));
	EXPECT_EQ(target->Origin(), YPoint(0, 0));
	EXPECT_EQ(target->PenSize(), 1);
	EXPECT_EQ(target->PenLocation(), YPoint(3, 3));
	YFont font;
	target->GetFont(&font);
	EXPECT_EQ(font.Size(), 20);
	YRegion clipAfter;
	target->GetClippingRegion(&clipAfter);
	EXPECT_EQ(clipAfter.Frame(), clipBefore.Frame());
	target->PopState(); // nothing of the picture's is left to pop
	EXPECT_EQ(target->HighColor(), make_color(0, 0, 255));
}

TEST(Picture, AppendingKeepsBeginningEmptiesAndRecordingsNest)
{
	Sheet recorder(40, 40);
	YView* view = recorder.view;
	const uint32 red = 0xc80000, green = 0x00c800, blue = 0x0000c8;
	EXPECT_EQ(view->EndPicture(), nullptr);

	YPicture picture;
	view->BeginPicture(&picture);
	view->SetHighColor(200, 0, 0);
	view->FillRect(YRect(0, 0, 3, 3));
	EXPECT_EQ(view->EndPicture(), &picture);
	EXPECT_EQ(view->EndPicture(), nullptr);
	view->AppendToPicture(&picture);
	view->SetHighColor(0, 200, 0);
	view->FillRect(YRect(10, 0, 13, 3));
	view->EndPicture();
	{
		Sheet played(40, 40);
		played.view->DrawPicture(&picture, YPoint(0, 0));
		EXPECT_EQ(PixelAt(played.bitmap, 2, 2), red);
		EXPECT_EQ(PixelAt(played.bitmap, 12, 2), green);
	}

	view->BeginPicture(&picture);
	view->SetHighColor(0, 0, 200);
	view->FillRect(YRect(20, 0, 23, 3));
	view->EndPicture();
	{
		Sheet played(40, 40);
		played.view->DrawPicture(&picture, YPoint(0, 0));
		EXPECT_EQ(PixelAt(played.bitmap, 2, 2), 0xffffffu);
		EXPECT_EQ(PixelAt(played.bitmap, 12, 2), 0xffffffu);
		EXPECT_EQ(PixelAt(played.bitmap, 22, 2), blue);
	}

	// A picture drawn while recording goes in whole; a recording begun
	// within another takes the drawing, and its state changes reach both.
	YPicture outer, inner;
	view->SetOrigin(5, 5); // the pictures' origin, not a step of theirs
	view->BeginPicture(&outer);
	view->SetHighColor(200, 0, 0);
	view->FillRect(YRect(0, 10, 3, 13));
	view->DrawPicture(&picture, YPoint(0, 20));
	view->BeginPicture(&inner);
	view->FillRect(YRect(10, 10, 13, 13));
	view->SetHighColor(0, 200, 0);
	EXPECT_EQ(view->EndPicture(), &inner);
	view->FillRect(YRect(20, 10, 23, 13));
	view->SetOrigin(5, 35); // 30 below the picture's origin
	view->FillRect(YRect(0, 0, 3, 3));
	EXPECT_EQ(view->EndPicture(), &outer);
	EXPECT_EQ(recorder.Count(0xffffff), 40 * 40);

	Sheet played(40, 40);
	played.view->DrawPicture(&outer, YPoint(0, 0));
	EXPECT_EQ(PixelAt(played.bitmap, 2, 12), red);
	EXPECT_EQ(PixelAt(played.bitmap, 12, 12), 0xffffffu);
	EXPECT_EQ(PixelAt(played.bitmap, 22, 12), green);
	EXPECT_EQ(PixelAt(played.bitmap, 22, 22), blue);
	EXPECT_EQ(PixelAt(played.bitmap, 2, 32), green);
	played.view->DrawPicture(&inner, YPoint(0, 0));
	EXPECT_EQ(PixelAt(played.bitmap, 12, 12), 0u) << "the target's own high colour";

	// A recording pops no state it did not push: the one pushed before it
	// stays the view's own, and the target's stack is untouched.
	view->PushState();
	YPicture popper;
	view->BeginPicture(&popper);
	view->PopState();
	view->SetHighColor(0, 0, 200);
	view->FillRect(YRect(30, 30, 33, 33));
	view->EndPicture();
	Sheet target(40, 40);
	target.view->SetHighColor(0, 200, 0);
	target.view->PushState();
	target.view->SetHighColor(200, 0, 0);
	target.view->DrawPicture(&popper, YPoint(0, 0));
	EXPECT_EQ(PixelAt(target.bitmap, 31, 31), blue);
	EXPECT_EQ(target.view->HighColor(), make_color(200, 0, 0));
	target.view->PopState();
	EXPECT_EQ(target.view->HighColor(), make_color(0, 200, 0));
}
