// The progress window's pictures on the offscreen display: the operation
// pictures of the program's resources, drawn in a view and read back from
// the screen.
#include <gtest/gtest.h>

#include "display/Display.h"
#include "interface/Bitmap.h"
#include "interface/View.h"
#include "interface/Window.h"
#include "interface/WindowTestSupport.h"
#include "services/ImageResources.h"

#include <memory>
#include <vector>

using namespace YPrivate;
using namespace layer_test;

namespace {

// A colour none of the pictures uses.
const rgb_color kBackground = make_color(255, 0, 255);

uint32 Rgb(rgb_color color)
{
	return uint32(color.red) << 16 | uint32(color.green) << 8 | color.blue;
}

// Draws one bitmap at (8, 8) over the background.
class PictureView : public YView
{
public:
	explicit PictureView(YBitmap* bitmap)
	    : YView(YRect(0, 0, 63, 63), "picture", Y_FOLLOW_NONE, Y_WILL_DRAW), fBitmap(bitmap)
	{
		SetViewColor(kBackground);
	}
	void Draw(YRect) override
	{
		SetDrawingMode(Y_OP_OVER);
		DrawBitmap(fBitmap, YPoint(8, 8));
	}

private:
	YBitmap* fBitmap;
};

// The 64 x 64 pixels of the view on the screen, 0xRRGGBB, once the screen
// shows the view's background in its corner.
std::vector<uint32> Grab(YView* view)
{
	YPoint origin;
	if (view->LockLooper()) {
		origin = view->ConvertToScreen(YPoint(0, 0));
		view->UnlockLooper();
	}
	std::vector<uint32> result;
	EXPECT_TRUE(test_wait::WaitUntil([&] {
		std::vector<uint32> screen;
		int32 width = 0, height = 0;
		if (!display::GrabScreen(&screen, &width, &height))
			return false;
		int32 left = int32(origin.x), top = int32(origin.y);
		if (left < 0 || top < 0 || left + 64 > width || top + 64 > height)
			return false;
		result.clear();
		for (int32 y = top; y < top + 64; y++)
			for (int32 x = left; x < left + 64; x++)
				result.push_back(screen[size_t(y) * size_t(width) + size_t(x)] & 0xFFFFFF);
		return result[0] == Rgb(kBackground) && result[63 * 64 + 63] == Rgb(kBackground);
	}));
	return result;
}

TEST(StatusWindowPicturesTest, OperationPicturesLoadAndDraw)
{
	std::vector<std::vector<uint32>> drawn;
	for (int32 id : {1039, 1040, 1041}) {
		SCOPED_TRACE(id);
		YBitmap* loaded = nullptr;
		ASSERT_EQ(GetOrchardResources()->GetBitmapResource('MSGG', id, &loaded), Y_OK);
		std::unique_ptr<YBitmap> bitmap(loaded);
		EXPECT_EQ(bitmap->Bounds(), YRect(0, 0, 31, 31));

		auto* view = new PictureView(bitmap.get());
		YWindow* window = new YWindow(YRect(100, 100, 163, 163), "pictures", Y_TITLED_WINDOW, 0);
		window->AddChild(view);
		window->Show();
		ASSERT_TRUE(Settle(window));
		std::vector<uint32> pixels = Grab(view);
		EXPECT_TRUE(Close(window));
		ASSERT_EQ(pixels.size(), 64u * 64u);

		// The picture covers much of its square, and nothing outside it.
		int32 inside = 0, outside = 0;
		for (int32 y = 0; y < 64; y++)
			for (int32 x = 0; x < 64; x++) {
				bool painted = pixels[size_t(y * 64 + x)] != Rgb(kBackground);
				bool within = x >= 8 && x < 40 && y >= 8 && y < 40;
				(within ? inside : outside) += painted ? 1 : 0;
			}
		EXPECT_GT(inside, 32 * 32 / 3);
		EXPECT_EQ(outside, 0);
		drawn.push_back(pixels);
	}
	// Each operation has a picture of its own.
	ASSERT_EQ(drawn.size(), 3u);
	EXPECT_NE(drawn[0], drawn[1]);
	EXPECT_NE(drawn[1], drawn[2]);
	EXPECT_NE(drawn[0], drawn[2]);
}

} // namespace
