// Drawing, checked pixel by pixel in bitmaps that accept views: the drawing
// modes with their blending, patterns, an 8-bit bitmap with its transparent
// index, clipping, the state stack and text; bitmaps drawn by rows against
// the same drawn pixel by pixel, and scaled ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "app/Message.h"
#include "app/Archivable.h"

#include "interface/Bitmap.h"
#include "interface/Canvas.h"
#include "interface/Screen.h"
#include "interface/View.h"
#include "interface/Window.h"
#include "interface/WindowTestSupport.h"

namespace {

// A 32-bit bitmap of w x h pixels with one view over all of it.
class Canvas32 : public testing::Test
{
protected:
	// Builds the bitmap with its third argument true, so that it takes views, attaches one view
	// over its whole area and leaves the bitmap locked. The lock is held through the rest of the
	// test and released in TearDown, so the test bodies draw and read pixels without locking. Call
	// it before anything that uses bitmap or view.
	void Make(int32 width, int32 height, color_space space = Y_RGB32)
	{
		// Rectangles include their right and bottom edges, hence the minus one: a width of 4 is
		// the columns 0 to 3.
		bitmap = std::make_unique<YBitmap>(YRect(0, 0, width - 1, height - 1), space, true);
		ASSERT_EQ(bitmap->InitCheck(), Y_OK);
		view = new YView(bitmap->Bounds(), "drawing", Y_FOLLOW_NONE, 0);
		bitmap->AddChild(view);
		bitmap->Lock();
	}
	void TearDown() override
	{
		// A test that never called Make has no bitmap and so no lock to release. The unlock comes
		// before the fixture's unique_ptr deletes the bitmap.
		if (bitmap != nullptr)
			bitmap->Unlock();
	}

	// Reads the pixel from the bitmap's memory rather than through the view, so clipping and
	// origin play no part. An 8-bit pixel is looked up in the screen's colour map. A 32-bit one is
	// split as alpha, red, green, blue from the top byte down: 0x80ff0000 in Y_RGBA32 gives red
	// 255 with alpha 128. In the other 32-bit space the top byte is ignored and alpha reads as
	// 255.
	rgb_color At(int32 x, int32 y) const
	{
		const uint8* row = static_cast<const uint8*>(bitmap->Bits()) + y * bitmap->BytesPerRow();
		if (bitmap->ColorSpace() == Y_CMAP8)
			return YScreen().ColorForIndex(row[x]);
		uint32 word = reinterpret_cast<const uint32*>(row)[x];
		uint8 alpha = bitmap->ColorSpace() == Y_RGBA32 ? uint8(word >> 24) : 255;
		return make_color(uint8(word >> 16), uint8(word >> 8), uint8(word), alpha);
	}

	// Sets its mode and colour in a pushed state, so the colours, mode and blending a test has set
	// are the same after the call. It still draws through the view: a clipping constraint in force
	// limits this fill too.
	void Fill(rgb_color color)
	{
		view->PushState();
		view->SetDrawingMode(Y_OP_COPY);
		view->SetHighColor(color);
		view->FillRect(view->Bounds());
		view->PopState();
	}

	std::unique_ptr<YBitmap> bitmap;
	YView* view = nullptr;
};

// Moves from one channel value to another by amount/255; adding 127 before dividing rounds to the
// nearest. Mix(100, 200, 128) is (12700 + 25600 + 127) / 255 = 150. An amount of 0 gives `from`
// and 255 gives `to`, exactly.
uint8 Mix(uint8 from, uint8 to, int amount)
{
	return uint8((from * (255 - amount) + to * amount + 127) / 255);
}

// Compares red, green and blue only; a difference in alpha goes unnoticed, so tests that care
// about alpha read it from At themselves.
void ExpectNear(rgb_color actual, rgb_color expected, int tolerance, const char* what)
{
	EXPECT_NEAR(actual.red, expected.red, tolerance) << what;
	EXPECT_NEAR(actual.green, expected.green, tolerance) << what;
	EXPECT_NEAR(actual.blue, expected.blue, tolerance) << what;
}

} // namespace

TEST_F(Canvas32, EveryDrawingModeCombinesAsItShould)
{
	const rgb_color below = make_color(100, 150, 200);
	const rgb_color high = make_color(200, 100, 50, 128);
	const rgb_color low = make_color(10, 20, 30);
	struct Row
	{
		drawing_mode mode;
		rgb_color expected;
		const char* name;
	};
	// Worked per channel from below (100, 150, 200) and high (200, 100, 50). Invert is 255 - 100 =
	// 155; add stops at 255 where 100 + 200 would pass it; subtract stops at 0 where 100 - 200
	// would go below; blend is the average, (100 + 200) / 2 = 150. Erase paints the low colour,
	// and alpha is the row that uses the 128 in high.
	const Row rows[] = {
	    {Y_OP_COPY, make_color(200, 100, 50), "copy"},
	    {Y_OP_OVER, make_color(200, 100, 50), "over"},
	    {Y_OP_ERASE, low, "erase"},
	    {Y_OP_INVERT, make_color(155, 105, 55), "invert"},
	    {Y_OP_ADD, make_color(255, 250, 250), "add"},
	    {Y_OP_SUBTRACT, make_color(0, 50, 150), "subtract"},
	    {Y_OP_BLEND, make_color(150, 125, 125), "blend"},
	    {Y_OP_MIN, make_color(100, 100, 50), "min"},
	    {Y_OP_MAX, make_color(200, 150, 200), "max"},
	    {Y_OP_SELECT, below, "select (neither colour there)"},
	    {Y_OP_ALPHA, make_color(Mix(100, 200, 128), Mix(150, 100, 128), Mix(200, 50, 128)),
	     "alpha"},
	};
	Make(4, 4);
	for (const Row& row : rows) {
		// These modes combine with what is already there, so the ground is laid afresh; otherwise
		// a row would start from the result of the one before.
		Fill(below);
		view->SetDrawingMode(row.mode);
		view->SetHighColor(high);
		view->SetLowColor(low);
		view->FillRect(YRect(1, 1, 2, 2));
		// One step of tolerance leaves room for rounding in the blended modes, while the untouched
		// corners below must match exactly.
		ExpectNear(At(1, 1), row.expected, 1, row.name);
		ExpectNear(At(2, 2), row.expected, 1, row.name);
		// Outside the rectangle nothing changes.
		ExpectNear(At(0, 0), below, 0, row.name);
		ExpectNear(At(3, 3), below, 0, row.name);
	}

	// Select swaps the high and the low colour where it finds them.
	Fill(high);
	// The high and low colours are still those the loop set, because Fill restores them. The first
	// fill finds high and leaves low; the second finds that low and turns it back into high.
	view->SetDrawingMode(Y_OP_SELECT);
	view->FillRect(YRect(0, 0, 0, 0));
	ExpectNear(At(0, 0), low, 0, "select high");
	view->FillRect(YRect(0, 0, 0, 0));
	ExpectNear(At(0, 0), high, 0, "select low");

	// Over skips the transparent colour; copy draws even that.
	Fill(below);
	view->SetDrawingMode(Y_OP_OVER);
	view->SetHighColor(Y_TRANSPARENT_COLOR);
	view->FillRect(view->Bounds());
	ExpectNear(At(1, 1), below, 0, "over transparent");
}

TEST_F(Canvas32, AlphaCompositeKeepsTheCoverageOfTransparentBitmaps)
{
	// Three pixels for three cases: the first is covered once, the second twice, and the third is
	// kept empty for the overlay draw at the end.
	Make(3, 1, Y_RGBA32);
	Fill(make_color(0, 0, 0, 0));
	view->SetDrawingMode(Y_OP_ALPHA);
	view->SetHighColor(make_color(255, 0, 0, 128));
	view->SetBlendingMode(Y_PIXEL_ALPHA, Y_ALPHA_COMPOSITE);
	view->FillRect(YRect(0, 0, 1, 0));
	// On nothing, the colour keeps its own alpha; twice it covers more.
	EXPECT_EQ(At(0, 0), make_color(255, 0, 0, 128));
	view->FillRect(YRect(1, 0, 1, 0));
	EXPECT_EQ(At(1, 0).red, 255);
	// The second layer adds its 128 to what the first still contributes beneath it, about 127 *
	// 127 / 255 = 63, which makes 191.
	EXPECT_NEAR(At(1, 0).alpha, 128 + 127 * 127 / 255, 1);
	// Overlay leaves the destination's alpha as it was.
	view->SetBlendingMode(Y_PIXEL_ALPHA, Y_ALPHA_OVERLAY);
	view->FillRect(YRect(2, 0, 2, 0));
	EXPECT_EQ(At(2, 0).alpha, 0);
}

TEST_F(Canvas32, PatternsAlternateHighAndLow)
{
	Make(8, 8);
	const rgb_color below = make_color(0, 255, 0);
	const rgb_color high = make_color(255, 0, 0);
	const rgb_color low = make_color(0, 0, 255);
	Fill(below);
	view->SetHighColor(high);
	view->SetLowColor(low);
	view->FillRect(YRect(0, 0, 7, 3), Y_MIXED_COLORS);
	view->SetDrawingMode(Y_OP_OVER);
	view->FillRect(YRect(0, 4, 7, 7), Y_MIXED_COLORS);
	for (int32 y = 0; y < 8; y++) {
		for (int32 x = 0; x < 8; x++) {
			// The pattern is a checkerboard whose high bits lie where x + y is even. At an odd
			// place the copied upper half shows the low colour, as at (1, 0), while Y_OP_OVER
			// leaves the ground in the lower half, as at (1, 4).
			bool highBit = (x + y) % 2 == 0;
			rgb_color expected = highBit ? high : (y < 4 ? low : below);
			EXPECT_EQ(At(x, y), expected) << x << "," << y;
		}
	}
}

TEST_F(Canvas32, EightBitBitmapsKeepTheirTransparentIndex)
{
	YScreen screen;
	const uint8 red = screen.IndexForColor(255, 0, 0);
	const uint8 none = Y_TRANSPARENT_MAGIC_CMAP8;
	// A 4 x 4 icon: a red diagonal on transparency (rows padded to 4 bytes).
	YBitmap icon(YRect(0, 0, 3, 3), Y_CMAP8);
	// The 16 bytes below are laid out without gaps, which fits only if a row takes exactly 4
	// bytes.
	ASSERT_EQ(icon.BytesPerRow(), 4);
	uint8 pixels[16];
	// In rows of 4 the multiples of 5, that is 0, 5, 10 and 15, are the places (0, 0), (1, 1), (2,
	// 2) and (3, 3).
	for (int i = 0; i < 16; i++)
		pixels[i] = (i % 5 == 0) ? red : none;
	icon.SetBits(pixels, 16, 0, Y_CMAP8);

	Make(4, 4);
	const rgb_color green = make_color(0, 255, 0);
	struct Row
	{
		drawing_mode mode;
		source_alpha alpha;
		rgb_color onDiagonal;
		rgb_color elsewhere;
		const char* name;
	};
	// What copy mode leaves where the icon has its transparent index: that index is drawn as an
	// ordinary colour.
	const rgb_color magic = make_color(0x77, 0x74, 0x77);
	// On the green ground (0, 255, 0), constant alpha 64 gives red Mix(0, 255, 64) = 64 and green
	// Mix(255, 0, 64) = 191. Invert turns the ground under the diagonal into (255, 0, 255) and
	// takes no colour from the icon's red.
	const Row rows[] = {
	    {Y_OP_OVER, Y_PIXEL_ALPHA, make_color(255, 0, 0), green, "over"},
	    {Y_OP_COPY, Y_PIXEL_ALPHA, make_color(255, 0, 0), magic, "copy"},
	    {Y_OP_ALPHA, Y_CONSTANT_ALPHA, make_color(Mix(0, 255, 64), Mix(255, 0, 64), 0), green,
	     "alpha 64"},
	    {Y_OP_INVERT, Y_PIXEL_ALPHA, make_color(255, 0, 255), green, "invert"},
	};
	for (const Row& row : rows) {
		Fill(green);
		view->SetDrawingMode(row.mode);
		view->SetBlendingMode(row.alpha, Y_ALPHA_OVERLAY);
		// The alpha of the high colour is the constant that Y_CONSTANT_ALPHA blends with; the
		// black itself does not show in any expected colour.
		view->SetHighColor(make_color(0, 0, 0, 64));
		view->DrawBitmap(&icon, YPoint(0, 0));
		for (int32 y = 0; y < 4; y++) {
			for (int32 x = 0; x < 4; x++)
				ExpectNear(At(x, y), x == y ? row.onDiagonal : row.elsewhere, 1, row.name);
		}
	}

	// Scaled to twice its size, each pixel becomes a 2 x 2 block.
	YBitmap small(YRect(0, 0, 1, 1), Y_CMAP8);
	// Two pixels per row and then two bytes of padding, since rows are 4 bytes long: the zeros are
	// not pixels.
	const uint8 quad[8] = {red, none, 0, 0, none, red, 0, 0};
	small.SetBits(quad, 8, 0, Y_CMAP8);
	Fill(green);
	view->SetDrawingMode(Y_OP_OVER);
	view->DrawBitmap(&small, YRect(0, 0, 3, 3));
	for (int32 y = 0; y < 4; y++) {
		for (int32 x = 0; x < 4; x++)
			EXPECT_EQ(At(x, y), (x / 2 == y / 2) ? make_color(255, 0, 0) : green) << x << "," << y;
	}
}

TEST_F(Canvas32, ShapesCoverTheirInclusivePixels)
{
	Make(12, 12);
	const rgb_color white = make_color(255, 255, 255);
	const rgb_color black = make_color(0, 0, 0);
	Fill(white);
	// No high colour was set, so the view strokes with its initial black; Fill's white went away
	// with the state it popped.
	view->StrokeRect(YRect(1, 1, 10, 10));
	for (int32 y = 0; y < 12; y++) {
		for (int32 x = 0; x < 12; x++) {
			bool border =
			    x >= 1 && x <= 10 && y >= 1 && y <= 10 && (x == 1 || x == 10 || y == 1 || y == 10);
			EXPECT_EQ(At(x, y), border ? black : white) << x << "," << y;
		}
	}

	// A diagonal line covers both its ends; the pen ends where it ended.
	Fill(white);
	view->StrokeLine(YPoint(2, 2), YPoint(9, 9));
	for (int32 i = 2; i <= 9; i++)
		EXPECT_EQ(At(i, i), black) << i;
	// The neighbours just beyond both ends must stay white, so a line one pixel too long is caught
	// as well as one too short.
	EXPECT_EQ(At(1, 1), white);
	EXPECT_EQ(At(10, 10), white);
	EXPECT_EQ(view->PenLocation(), YPoint(9, 9));

	// An ellipse fills its box symmetrically.
	Fill(white);
	view->FillEllipse(YRect(0, 0, 11, 11));
	for (int32 y = 0; y < 12; y++) {
		for (int32 x = 0; x < 12; x++) {
			// Column x mirrors to 11 - x, so 0 pairs with 11 and 5 with 6; rows do the same. The
			// points tested after the loop are needed too, since an empty or a completely filled
			// box would also be symmetric.
			EXPECT_EQ(At(x, y), At(11 - x, y));
			EXPECT_EQ(At(x, y), At(x, 11 - y));
		}
	}
	EXPECT_EQ(At(6, 6), black);
	EXPECT_EQ(At(0, 0), white);
	EXPECT_EQ(At(0, 6), black);

	// A triangle keeps the pixels of its edges.
	Fill(white);
	view->FillTriangle(YPoint(1, 1), YPoint(10, 1), YPoint(1, 10));
	EXPECT_EQ(At(1, 1), black);
	EXPECT_EQ(At(10, 1), black);
	EXPECT_EQ(At(1, 10), black);
	EXPECT_EQ(At(10, 10), white);
}

TEST_F(Canvas32, ClippingAndTheStateStackNest)
{
	Make(10, 10);
	const rgb_color white = make_color(255, 255, 255);
	const rgb_color red = make_color(255, 0, 0);
	Fill(white);
	YRegion left(YRect(0, 0, 4, 9));
	view->ConstrainClippingRegion(&left);
	view->SetHighColor(red);
	view->PushState();
	// A pushed state's constraint holds together with the one below.
	YRegion top(YRect(0, 0, 9, 4));
	view->ConstrainClippingRegion(&top);
	view->SetHighColor(make_color(0, 0, 255));
	// The origin shifts drawing by (1, 1), so the rectangle from -1 to 8 in the next line lands on
	// 0 to 9, the whole bitmap. Only the two constraints then limit the blue, to the columns and
	// rows 0 to 4 they share.
	view->SetOrigin(1, 1);
	view->FillRect(YRect(-1, -1, 8, 8));
	// Takes back the colour, the origin and the second constraint at once; the first constraint
	// belongs to the state below and stays.
	view->PopState();
	EXPECT_EQ(view->HighColor(), red);
	EXPECT_EQ(view->Origin(), YPoint(0, 0));
	for (int32 y = 0; y < 10; y++)
		for (int32 x = 0; x < 10; x++)
			EXPECT_EQ(At(x, y), (x <= 4 && y <= 4) ? make_color(0, 0, 255) : white)
			    << x << "," << y;
	// With the row limit gone, red reaches down to (4, 9), while (5, 0) is still outside the
	// remaining constraint.
	view->FillRect(view->Bounds());
	EXPECT_EQ(At(4, 9), red);
	EXPECT_EQ(At(5, 0), white);
	YRegion clip;
	view->GetClippingRegion(&clip);
	EXPECT_EQ(clip.Frame(), YRect(0, 0, 4, 9));
	view->ConstrainClippingRegion(nullptr);
	view->FillRect(view->Bounds());
	EXPECT_EQ(At(9, 9), red);
}

TEST_F(Canvas32, EachDrawFollowsTheClipAndPlaceOfThatMoment)
{
	// Between two fills of the view's bounds, one change to what decides
	// where drawing lands; the pixels the fill may reach, in the bitmap.
	Make(20, 10);
	YView* child = new YView(YRect(12, 2, 15, 5), "child", Y_FOLLOW_NONE, 0);
	view->AddChild(child);
	// Asks for the child's place and visibility at each call, so one function serves the steps
	// before and after the child moves. The child's frame is relative to the view and the view's
	// to the bitmap, so both offsets add up to bitmap coordinates.
	auto outsideChild = [&](int32 x, int32 y) {
		YRect frame = child->Frame().OffsetByCopy(view->Frame().LeftTop());
		return child->IsHidden() || !frame.Contains(YPoint(x, y));
	};
	YRegion left(YRect(0, 0, 9, 9)), top(YRect(0, 0, 19, 4));
	struct Step
	{
		// Applied once before the step's fill. `reached` is asked after it and so sees the views
		// as changed.
		std::function<void()> change;
		std::function<bool(int32, int32)> reached;
		const char* name;
	};
	// Changes add up: each step starts from the views as the previous one left them, so the order
	// matters. The constrained steps that stop at x = 9 need no child test, as the child begins at
	// 12. Moving the view to 1 and the origin to 5 starts the fill at column 6. ResizeTo(7, 9)
	// then makes the view 8 pixels wide, columns 1 to 8, leaving 6 to 8. The child, moved to (2,
	// 2), now covers columns 3 to 6, so column 6 keeps its old colour in rows 2 to 5.
	const Step steps[] = {
	    {[] {}, outsideChild, "the children kept out"},
	    {[&] { view->ConstrainClippingRegion(&left); },
	     [&](int32 x, int32 y) { return x <= 9 && outsideChild(x, y); }, "a constraint"},
	    {[&] {
		     view->PushState();
		     view->ConstrainClippingRegion(&top);
	     },
	     [&](int32 x, int32 y) { return x <= 9 && y <= 4; }, "a pushed constraint"},
	    {[&] { view->PopState(); }, [&](int32 x, int32) { return x <= 9; }, "popped"},
	    {[&] { view->ConstrainClippingRegion(nullptr); }, outsideChild, "no constraint"},
	    {[&] { child->Hide(); }, [](int32, int32) { return true; }, "the child hidden"},
	    {[&] {
		     child->Show();
		     child->MoveTo(2, 2);
	     },
	     outsideChild, "the child shown elsewhere"},
	    {[&] { view->MoveTo(1, 0); },
	     [&](int32 x, int32 y) { return x >= 1 && outsideChild(x, y); }, "the view moved"},
	    {[&] { view->SetOrigin(5, 0); },
	     [&](int32 x, int32 y) { return x >= 6 && outsideChild(x, y); }, "a new origin"},
	    {[&] { view->ResizeTo(7, 9); },
	     [&](int32 x, int32 y) { return x >= 6 && x <= 8 && outsideChild(x, y); }, "resized"},
	};
	const rgb_color start = make_color(0, 0, 0);
	Fill(start);
	// A model of the bitmap carried through the steps: pixels a fill may not reach keep the colour
	// of an earlier step, so both a spill and a gap show up.
	std::vector<rgb_color> expected(20 * 10, start);
	uint8 shade = 0;
	for (const Step& step : steps) {
		SCOPED_TRACE(step.name);
		step.change();
		// A different red for each step, from 20 up to 200 over the ten steps. It stays within a
		// byte; more than twelve steps would wrap.
		rgb_color color = make_color(uint8(shade += 20), 100, 200);
		view->SetHighColor(color);
		view->FillRect(view->Bounds());
		for (int32 y = 0; y < 10; y++) {
			for (int32 x = 0; x < 20; x++) {
				if (step.reached(x, y))
					expected[y * 20 + x] = color;
				// Ends the test at the first wrong pixel, since the later steps build on this
				// picture.
				ASSERT_EQ(At(x, y), expected[y * 20 + x]) << x << "," << y;
			}
		}
	}
}

namespace {

// Fills all it may in Draw; with `overChildren`, a band across its child
// after the children.
class UpdatingView : public YView
{
public:
	UpdatingView(YRect frame, bool overChildren)
	    : YView(frame, "updating", Y_FOLLOW_NONE,
	            Y_WILL_DRAW | (overChildren ? uint32(Y_DRAW_ON_CHILDREN) : 0u))
	{
		// Leaves this view without a background colour of its own, so the colour seen in it comes
		// from Draw.
		SetViewColor(Y_TRANSPARENT_COLOR);
		YView* child = new YView(YRect(20, 20, 39, 39), "child", Y_FOLLOW_NONE, 0);
		// The child has no drawing code; its green comes from its view colour alone.
		child->SetViewColor(make_color(0, 255, 0));
		AddChild(child);
	}
	void Draw(YRect) override
	{
		// Ignores the update rectangle and fills everything, so whatever stays unpainted on the
		// screen was kept out by the clip and not by this code.
		SetHighColor(color);
		FillRect(Bounds());
	}
	void DrawAfterChildren(YRect) override
	{
		// The band's rows 25 to 29 cross the child's rows 20 to 39. Only the view made with
		// Y_DRAW_ON_CHILDREN shows it.
		SetHighColor(make_color(0, 0, 255));
		FillRect(YRect(0, 25, 59, 29));
	}
	// Read by Draw when the window updates, so the test changes it under the window's lock,
	// together with the Invalidate that makes it visible.
	rgb_color color = make_color(255, 0, 0);
};

} // namespace

TEST(WindowDrawing, EachUpdateAndEachDrawOutsideOneHasItsOwnClip)
{
	using namespace layer_test;
	// The window's content starts at its frame's left top on the screen;
	// the view drawn over its child lies to the right of the other.
	const int32 x0 = 200, y0 = 150, over = 80;
	YWindow* window = new YWindow(YRect(x0, y0, x0 + 139, y0 + 59), "updates", Y_TITLED_WINDOW, 0);
	UpdatingView* view = new UpdatingView(YRect(0, 0, 79, 59), false);
	window->AddChild(view);
	window->AddChild(new UpdatingView(YRect(over, 0, over + 59, 59), true));
	window->Show();
	// This point lies in the band's rows, yet the first view must show its child's green there, as
	// it was made without Y_DRAW_ON_CHILDREN.
	ASSERT_TRUE(ScreenShows(x0 + 30, y0 + 27, 0x00ff00));
	EXPECT_TRUE(ScreenShows(x0 + 5, y0 + 5, 0xff0000));
	// After the children, the band is drawn over the child too.
	EXPECT_TRUE(ScreenShows(x0 + over + 30, y0 + 27, 0x0000ff));
	EXPECT_TRUE(ScreenShows(x0 + over + 10, y0 + 27, 0x0000ff));
	EXPECT_TRUE(ScreenShows(x0 + over + 30, y0 + 35, 0x00ff00));

	// Each update draws only its own area, though Draw fills all; so does
	// the first after a draw outside any update.
	struct Update
	{
		YRect area;
		rgb_color color;
		uint32 rgb;
	};
	// Changes the colour and invalidates one area under a single lock, so the update cannot run
	// between the two with the old colour. It then looks 5 pixels inside the area's corner: for
	// (50, 40) that is (55, 45).
	auto draw = [&](const Update& update) {
		window->Lock();
		view->color = update.color;
		view->Invalidate(update.area);
		window->Unlock();
		return ScreenShows(x0 + int32(update.area.left) + 5, y0 + int32(update.area.top) + 5,
		                   update.rgb);
	};
	ASSERT_TRUE(draw({YRect(0, 0, 9, 9), make_color(255, 255, 0), 0xffff00}));
	ASSERT_TRUE(draw({YRect(50, 40, 59, 49), make_color(0, 255, 255), 0x00ffff}));
	// The second update ran Draw with cyan over the whole bounds; yellow here and red at (65, 45),
	// which neither area contains, show that it painted only its own area.
	EXPECT_EQ(ScreenPixel(x0 + 5, y0 + 5), 0xffff00);
	EXPECT_EQ(ScreenPixel(x0 + 65, y0 + 45), 0xff0000);

	// Outside an update the view draws wherever it shows, its child kept out.
	window->Lock();
	view->SetHighColor(make_color(255, 0, 255));
	view->FillRect(YRect(60, 0, 69, 9));
	// Crosses the child, which covers columns 20 to 39: magenta must appear at column 17, while
	// column 30 stays green.
	view->FillRect(YRect(15, 30, 44, 34));
	window->Flush();
	window->Unlock();
	EXPECT_TRUE(ScreenShows(x0 + 65, y0 + 5, 0xff00ff));
	EXPECT_TRUE(ScreenShows(x0 + 17, y0 + 32, 0xff00ff));
	EXPECT_EQ(ScreenPixel(x0 + 30, y0 + 32), 0x00ff00);
	EXPECT_EQ(ScreenPixel(x0 + 55, y0 + 45), 0x00ffff);

	ASSERT_TRUE(draw({YRect(0, 50, 9, 59), make_color(255, 255, 255), 0xffffff}));
	// Draw has just filled with white, so magenta and yellow surviving here show that this update
	// used its own clip and not the wider one of the drawing outside an update.
	EXPECT_EQ(ScreenPixel(x0 + 65, y0 + 5), 0xff00ff);
	EXPECT_EQ(ScreenPixel(x0 + 5, y0 + 5), 0xffff00);
	EXPECT_TRUE(Close(window));
}

TEST_F(Canvas32, TextSitsOnItsBaselineBlendedFromTheLowColour)
{
	Make(80, 30);
	const rgb_color blue = make_color(0, 0, 255);
	Fill(blue);
	view->SetHighColor(make_color(0, 0, 0));
	// White as low colour on a blue ground tells the two ways of blending apart: soft edges mixed
	// from low come out grey, while edges mixed from the pixels beneath would be bluish.
	view->SetLowColor(make_color(255, 255, 255));
	YFont font(oz_plain_font);
	font.SetSize(16);
	view->SetFont(&font);
	font_height height;
	view->GetFontHeight(&height);
	view->MovePenTo(5, 20);
	view->DrawString("Hello");
	// Drawing moves the pen right by the string's width and leaves it on the baseline.
	EXPECT_EQ(view->PenLocation(), YPoint(5 + font.StringWidth("Hello"), 20));

	int32 touched = 0;
	for (int32 y = 0; y < 30; y++) {
		for (int32 x = 0; x < 80; x++) {
			rgb_color c = At(x, y);
			if (c == blue)
				continue;
			touched++;
			// Copy mode blends from low to high: a grey, never a blue tint.
			EXPECT_TRUE(c.red == c.green && c.green == c.blue) << x << "," << y;
			EXPECT_GE(x, 5);
			EXPECT_LE(x, 5 + font.StringWidth("Hello") + 1);
			EXPECT_LE(y, 20 + std::ceil(height.descent));
			EXPECT_GE(y, 20 - std::ceil(height.ascent));
		}
	}
	// Without a lower limit the loop above would also pass if no text had been drawn.
	EXPECT_GT(touched, 40);
	// The "H" stands on the baseline's own row.
	bool onBaseline = false;
	// Looks for one fully black pixel on row 20 in the first ten columns after the pen's start,
	// where the "H" is.
	for (int32 x = 5; x < 15; x++)
		onBaseline = onBaseline || At(x, 20) == make_color(0, 0, 0);
	EXPECT_TRUE(onBaseline);
}

TEST(BitmapBits, SetBitsConvertsAndNeverWritesPastTheEnd)
{
	YScreen screen;
	YBitmap icon(YRect(0, 0, 15, 15), Y_CMAP8);
	ASSERT_EQ(icon.BitsLength(), 256);
	// 1024 bytes meant for a large icon: only the 256 that fit arrive.
	std::vector<uint8> big(1024, 7);
	icon.SetBits(big.data(), int32(big.size()), 0, Y_CMAP8);
	const uint8* bits = static_cast<const uint8*>(icon.Bits());
	EXPECT_EQ(std::count(bits, bits + 256, 7), 256);
	// Offset 250 leaves room for only 6 of the 100 bytes, 256 is just past the last byte, and -5
	// lies before the first.
	icon.SetBits(big.data(), 100, 250, Y_CMAP8);
	icon.SetBits(big.data(), 100, 256, Y_CMAP8);
	icon.SetBits(big.data(), 100, -5, Y_CMAP8);

	// 8-bit indices into a 32-bit bitmap: colours, with transparency kept.
	YBitmap rgba(YRect(0, 0, 1, 0), Y_RGBA32);
	// Two pixels and two bytes of padding: an 8-bit row of width 2 takes 4 bytes.
	const uint8 indices[4] = {screen.IndexForColor(255, 0, 0), Y_TRANSPARENT_MAGIC_CMAP8, 0, 0};
	rgba.SetBits(indices, 4, 0, Y_CMAP8);
	const uint32* words = static_cast<const uint32*>(rgba.Bits());
	EXPECT_EQ(words[0], 0xffff0000u);
	// Only the alpha must be 0; which colour lies under it is left open.
	EXPECT_EQ(words[1] >> 24, 0u);

	// And back: the transparent pixel becomes the transparent index.
	YBitmap back(YRect(0, 0, 1, 0), Y_CMAP8);
	back.SetBits(rgba.Bits(), rgba.BitsLength(), 0, Y_RGBA32);
	EXPECT_EQ(static_cast<const uint8*>(back.Bits())[0], indices[0]);
	EXPECT_EQ(static_cast<const uint8*>(back.Bits())[1], Y_TRANSPARENT_MAGIC_CMAP8);
}

TEST(BitmapBits, ArchivesComeBackAndDamagedOnesAreRefused)
{
	YBitmap original(YRect(0, 0, 31, 31), Y_CMAP8);
	std::vector<uint8> pixels(1024);
	// Since 7 is odd, 256 successive bytes take every value once, so shifted or repeated rows
	// would show in the comparison.
	for (size_t i = 0; i < pixels.size(); i++)
		pixels[i] = uint8(i * 7);
	original.SetBits(pixels.data(), 1024, 0, Y_CMAP8);
	YMessage archive;
	ASSERT_EQ(original.Archive(&archive), Y_OK);
	std::unique_ptr<YBitmap> copy(dynamic_cast<YBitmap*>(YBitmap::Instantiate(&archive)));
	ASSERT_NE(copy, nullptr);
	ASSERT_EQ(copy->InitCheck(), Y_OK);
	EXPECT_EQ(copy->Bounds(), original.Bounds());
	EXPECT_EQ(copy->ColorSpace(), Y_CMAP8);
	EXPECT_EQ(memcmp(copy->Bits(), original.Bits(), 1024), 0);

	// Rows too short for the width, a huge frame, short data.
	YMessage shortRows(archive);
	// A row is 32 pixels of one byte, so 8 bytes cannot hold it.
	shortRows.ReplaceInt32("_rowbytes", 8);
	EXPECT_NE(YBitmap(&shortRows).InitCheck(), Y_OK);
	// Frames too large, infinite or no numbers at all, from an archive or
	// made directly: refused, and the frame kept is a finite one.
	const float inf = std::numeric_limits<float>::infinity();
	const float nan = std::numeric_limits<float>::quiet_NaN();
	// The first frame's edges fit an int32, but its area is out of reach; the 1e20 ones do not
	// even convert. At 3e9 the place itself is beyond an int32, and because floats there are 256
	// apart, 3e9 + 4 is stored as 3e9 again.
	const YRect frames[] = {
	    YRect(0, 0, 1e9, 1e9),
	    YRect(0, 0, 1e20, 1e20),
	    YRect(0, 0, inf, inf),
	    YRect(-inf, -inf, inf, inf),
	    YRect(-1e20, -1e20, 1e20, 1e20),
	    YRect(-inf, 0, 10, 10),
	    YRect(nan, 0, 10, 10),
	    YRect(0, 0, nan, nan),
	    YRect(3e9, 3e9, 3e9 + 4, 3e9 + 4),
	};
	for (const YRect& frame : frames) {
		SCOPED_TRACE(testing::Message() << frame.left << "," << frame.top << " - " << frame.right
		                                << "," << frame.bottom);
		YMessage huge(archive);
		huge.ReplaceRect("_frame", frame);
		// The object is still made from a refused frame; the refusal shows in InitCheck and
		// IsValid, so callers have to ask.
		std::unique_ptr<YArchivable> made(instantiate_object(&huge));
		YBitmap* bitmap = dynamic_cast<YBitmap*>(made.get());
		ASSERT_NE(bitmap, nullptr);
		EXPECT_NE(bitmap->InitCheck(), Y_OK);
		EXPECT_FALSE(bitmap->IsValid());
		YBitmap direct(frame, Y_RGBA32);
		EXPECT_NE(direct.InitCheck(), Y_OK);
		for (const YBitmap* each :
		     {const_cast<const YBitmap*>(bitmap), &static_cast<const YBitmap&>(direct)}) {
			YRect kept = each->Bounds();
			for (float edge : {kept.left, kept.top, kept.right, kept.bottom})
				EXPECT_TRUE(std::isfinite(edge)) << edge;
		}
	}
	// The largest frame still taken, far from the origin.
	YBitmap farOut(YRect(16777000, -16777000, 16777015, -16776985), Y_CMAP8);
	EXPECT_EQ(farOut.InitCheck(), Y_OK);
	EXPECT_EQ(farOut.Bounds().IntegerWidth(), 15);
	YMessage shortData(archive);
	shortData.RemoveName("_data");
	shortData.AddData("_data", Y_RAW_TYPE, pixels.data(), 10);
	YBitmap partial(&shortData);
	ASSERT_EQ(partial.InitCheck(), Y_OK);
	EXPECT_EQ(memcmp(partial.Bits(), pixels.data(), 10), 0);
	// Only 10 bytes were archived and the rest must be zero. The original has 70 at this place, so
	// a copy that ran on would be noticed.
	EXPECT_EQ(static_cast<const uint8*>(partial.Bits())[10], 0);
	EXPECT_EQ(YBitmap::Instantiate(nullptr), nullptr);
}

namespace {

using interface_private::Canvas;
using interface_private::Paint;
using interface_private::Surface;
using interface_private::SurfaceOf;

// Pixels that reach every branch of the modes: every index, alpha at its
// edges (0, 1, 127, 128, 254, 255), the transparent colour with several
// alpha bytes, and colours on and off the colour map. `salt` varies them
// between source and destination.
void FillForBlending(YBitmap* bitmap, uint32 salt)
{
	const uint8 alphas[] = {0, 1, 127, 128, 254, 255};
	const uint32 mapColors[] = {0x000000, 0xffffff, 0x336699, 0xcc0033, 0x777477};
	uint8* bits = static_cast<uint8*>(bitmap->Bits());
	int32 width = bitmap->Bounds().IntegerWidth() + 1;
	int32 height = bitmap->Bounds().IntegerHeight() + 1;
	for (int32 y = 0; y < height; y++) {
		uint8* row = bits + y * bitmap->BytesPerRow();
		for (int32 x = 0; x < width; x++) {
			uint32 n = uint32(y * width + x) + salt;
			if (bitmap->ColorSpace() == Y_CMAP8) {
				// Multiplying by the odd 37 modulo 256 gives each index once in 256 successive
				// pixels, which is exactly a 16 x 16 source.
				row[x] = uint8(n * 37);
				continue;
			}
			// The multiplication scatters neighbouring numbers over the 24 bits of colour the
			// shift leaves.
			uint32 rgb = (n * 2654435761u) >> 8;
			if (n % 3 == 0)
				rgb = mapColors[(n / 3) % 5];
			// Alpha and map colour advance at different rates, so they meet in changing pairs:
			// with n = 12, 27, 42 and 57 the colour 0x777477 comes with alpha 0, 1, 128 and 254.
			uint32 word = (uint32(alphas[(n / 2) % 6]) << 24) | rgb;
			memcpy(row + x * 4, &word, 4);
		}
	}
}

} // namespace

TEST(RowLoops, DrawThePixelsOfThePixelByPixelPath)
{
	struct Blending
	{
		drawing_mode mode;
		source_alpha alpha;
		alpha_function function;
		uint8 constant;
		const char* name;
	};
	const Blending blendings[] = {
	    {Y_OP_COPY, Y_PIXEL_ALPHA, Y_ALPHA_OVERLAY, 255, "copy"},
	    {Y_OP_OVER, Y_PIXEL_ALPHA, Y_ALPHA_OVERLAY, 255, "over"},
	    {Y_OP_ALPHA, Y_PIXEL_ALPHA, Y_ALPHA_OVERLAY, 255, "alpha overlay"},
	    {Y_OP_ALPHA, Y_PIXEL_ALPHA, Y_ALPHA_COMPOSITE, 255, "alpha composite"},
	    {Y_OP_ALPHA, Y_CONSTANT_ALPHA, Y_ALPHA_OVERLAY, 0, "constant 0 overlay"},
	    {Y_OP_ALPHA, Y_CONSTANT_ALPHA, Y_ALPHA_OVERLAY, 128, "constant 128 overlay"},
	    {Y_OP_ALPHA, Y_CONSTANT_ALPHA, Y_ALPHA_OVERLAY, 255, "constant 255 overlay"},
	    {Y_OP_ALPHA, Y_CONSTANT_ALPHA, Y_ALPHA_COMPOSITE, 0, "constant 0 composite"},
	    {Y_OP_ALPHA, Y_CONSTANT_ALPHA, Y_ALPHA_COMPOSITE, 1, "constant 1 composite"},
	    {Y_OP_ALPHA, Y_CONSTANT_ALPHA, Y_ALPHA_COMPOSITE, 255, "constant 255 composite"},
	};
	const color_space spaces[] = {Y_RGB32, Y_RGBA32, Y_CMAP8};
	struct Geometry
	{
		int32 sourceSide;
		YRect from;
		YRect to;
		std::vector<YRect> clip;
		int32 surfaceSide;
	};
	// In each entry `from` and `to` have the same size, because only unscaled draws go by rows. In
	// the first both are 20 x 21, and the source's pixel (0, 0) lands at (3, 2).
	const Geometry geometries[] = {
	    // The source rectangle reaches past each side of the source (of 16
	    // x 16: every index once), the destination past the surface's top
	    // and right; the clip has two rectangles.
	    {16,
	     YRect(-2, -3, 17, 17),
	     YRect(1, -1, 20, 19),
	     {YRect(0, 0, 19, 9), YRect(4, 10, 12, 19)},
	     20},
	    // Whole icons of 16 and 32 pixels, whose rows have widths of their own.
	    {16, YRect(0, 0, 15, 15), YRect(3, 2, 18, 17), {YRect(0, 0, 35, 35)}, 36},
	    {32, YRect(0, 0, 31, 31), YRect(1, 3, 32, 34), {YRect(0, 0, 35, 35)}, 36},
	};

	for (const auto& [sourceSide, from, to, clipRects, side] : geometries) {
		for (color_space sourceSpace : spaces) {
			YRegion clip;
			for (const YRect& rect : clipRects)
				clip.Include(rect);
			YBitmap source(YRect(0, 0, sourceSide - 1, sourceSide - 1), sourceSpace);
			FillForBlending(&source, 0);
			for (color_space targetSpace : spaces) {
				for (const Blending& blending : blendings) {
					SCOPED_TRACE(testing::Message()
					             << blending.name << ", " << std::hex << sourceSpace << " on "
					             << targetSpace << std::dec << ", " << sourceSide << " to "
					             << to.left << "," << to.top);
					YBitmap byRows(YRect(0, 0, side - 1, side - 1), targetSpace, true);
					YBitmap byPixels(YRect(0, 0, side - 1, side - 1), targetSpace);
					// Both targets start from the same pixels, with a salt unlike the source's, so
					// a difference at the end can only come from the two draws.
					FillForBlending(&byRows, 1000);
					FillForBlending(&byPixels, 1000);

					YView* view = new YView(byRows.Bounds(), "drawing", Y_FOLLOW_NONE, 0);
					byRows.AddChild(view);
					byRows.Lock();
					view->ConstrainClippingRegion(&clip);
					view->SetDrawingMode(blending.mode);
					view->SetBlendingMode(blending.alpha, blending.function);
					view->SetHighColor(make_color(10, 20, 30, blending.constant));
					view->DrawBitmap(&source, from, to);
					byRows.Unlock();

					// Repeats by hand the settings made on the view above. Keep the two in step,
					// or the paths would be compared under different blendings.
					Paint paint;
					paint.mode = blending.mode;
					paint.sourceAlpha = blending.alpha;
					paint.alphaFunction = blending.function;
					paint.high = make_color(10, 20, 30, blending.constant);
					// Without this the comparison could pass by drawing pixel by pixel on both
					// sides.
					EXPECT_TRUE(Canvas::DrawsByRows(sourceSpace, targetSpace, paint));
					Canvas canvas(SurfaceOf(byPixels), clip);
					canvas.DrawSurfacePixelByPixel(SurfaceOf(source), YRegion::ToClipping(from),
					                               YRegion::ToClipping(to), paint);

					int32 bytes = targetSpace == Y_CMAP8 ? 1 : 4;
					int32 differing = 0;
					for (int32 y = 0; y < side; y++) {
						for (int32 x = 0; x < side; x++) {
							const uint8* a = static_cast<const uint8*>(byRows.Bits()) +
							                 y * byRows.BytesPerRow() + x * bytes;
							const uint8* b = static_cast<const uint8*>(byPixels.Bits()) +
							                 y * byPixels.BytesPerRow() + x * bytes;
							// The count goes up only for differing pixels, since the right side is
							// evaluated only then; the first is reported with its place and the
							// rest just counted. All four bytes count in 32-bit targets, including
							// the one At ignores in Y_RGB32.
							if (memcmp(a, b, bytes) != 0 && differing++ == 0)
								ADD_FAILURE() << "first at " << std::dec << x << "," << y;
						}
					}
					EXPECT_EQ(differing, 0);
				}
			}
		}
	}

	// Other modes, and scaled draws, have no row loop.
	Paint invert;
	invert.mode = Y_OP_INVERT;
	EXPECT_FALSE(Canvas::DrawsByRows(Y_CMAP8, Y_RGB32, invert));
	// Here the paint is the default one and the grey source format is what rules the row loop out.
	EXPECT_FALSE(Canvas::DrawsByRows(Y_GRAY8, Y_RGB32, Paint()));
}

TEST_F(Canvas32, ScaledBitmapsTakeThePixelUnderEachCentre)
{
	// Every source pixel its own opaque colour.
	YBitmap source(YRect(0, 0, 12, 10), Y_RGBA32);
	uint32* words = static_cast<uint32*>(source.Bits());
	// The factor keeps the 143 colours distinct, and the largest, 142 * 0x010203, stays below 24
	// bits, so the alpha remains 255.
	for (uint32 i = 0; i < 13 * 11; i++)
		words[i] = 0xff000000 | (i * 0x010203);
	struct Row
	{
		clipping_rect from;
		clipping_rect to;
	};
	const Row rows[] = {
	    {{0, 0, 12, 10}, {0, 0, 29, 4}},     // wider, lower
	    {{0, 0, 12, 10}, {5, 3, 9, 31}},     // narrower, taller
	    {{2, 1, 9, 8}, {3, 3, 40, 17}},      // a part, enlarged
	    {{-3, -2, 12, 10}, {0, 0, 47, 31}},  // reaching out of the source
	    {{0, 0, 12, 10}, {-20, -7, 16, 20}}, // reaching out of the surface
	};
	Make(48, 32, Y_RGBA32);
	view->SetDrawingMode(Y_OP_COPY);
	for (const Row& row : rows) {
		SCOPED_TRACE(testing::Message() << "to " << row.to.left << "," << row.to.top << " - "
		                                << row.to.right << "," << row.to.bottom);
		// Clears the previous row's picture, as pixels outside the new target are expected to be
		// empty.
		Fill(make_color(0, 0, 0, 0));
		view->DrawBitmap(&source, YRegion::ToRect(row.from), YRegion::ToRect(row.to));
		int64 fromWidth = row.from.right - row.from.left + 1;
		int64 fromHeight = row.from.bottom - row.from.top + 1;
		int64 toWidth = row.to.right - row.to.left + 1;
		int64 toHeight = row.to.bottom - row.to.top + 1;
		for (int32 y = 0; y < 32; y++) {
			for (int32 x = 0; x < 48; x++) {
				rgb_color expected = make_color(0, 0, 0, 0);
				bool inside =
				    x >= row.to.left && x <= row.to.right && y >= row.to.top && y <= row.to.bottom;
				// Takes the source pixel under the centre of the target pixel, x + 1/2, with both
				// sides doubled to stay in whole numbers. From 13 to 30 columns, x = 2 gives 5 *
				// 13 / 60 = 1 and x = 29 gives 59 * 13 / 60 = 12. The division comes before
				// from.left is added, so a negative start does not disturb the rounding inside the
				// target.
				int64 sx = row.from.left + ((x - row.to.left) * 2 + 1) * fromWidth / (toWidth * 2);
				int64 sy = row.from.top + ((y - row.to.top) * 2 + 1) * fromHeight / (toHeight * 2);
				// Target pixels whose centre falls outside the source stay empty. In the fourth
				// row, 16 columns from -3 spread over 48: x = 8 gives -1 and is left alone, and x
				// = 9 gives 0, the first one drawn.
				if (inside && sx >= 0 && sx <= 12 && sy >= 0 && sy <= 10) {
					uint32 w = words[sy * 13 + sx];
					expected = make_color(uint8(w >> 16), uint8(w >> 8), uint8(w), 255);
				}
				ASSERT_EQ(At(x, y), expected) << x << "," << y;
			}
		}
	}
}
