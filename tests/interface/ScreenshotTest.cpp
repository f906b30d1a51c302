// A window with a few views on a real X server (Xvfb, started here), its
// pixels read back from the server's root window. Skipped when Xvfb is not
// installed.
#include <gtest/gtest.h>

#include "display/LayerTest.h"
#include "display/XvfbServer.h"
#include "interface/InterfaceKit.h"
#include "interface/View.h"
#include "interface/Window.h"
#include "interface/WindowTestSupport.h"

namespace {

// Draws a red square and a blue disc on white.
class PictureView : public YView
{
public:
	PictureView(YRect frame) : YView(frame, "picture", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW)
	{
		SetViewColor(255, 255, 255);
	}
	void Draw(YRect) override
	{
		SetHighColor(255, 0, 0);
		FillRect(YRect(10, 10, 49, 49));
		SetHighColor(0, 0, 255);
		FillEllipse(YRect(70, 10, 109, 49));
	}
};

} // namespace

TEST(Screenshot, AWindowsViewsShowOnTheXServer)
{
	if (!layer_test::SkipReason().empty())
		GTEST_SKIP() << layer_test::SkipReason();
	YWindow* window = new YWindow(YRect(50, 60, 249, 159), "screenshot", Y_BORDERED_WINDOW, 0);
	window->AddChild(new PictureView(window->Bounds()));
	window->Show();
	using layer_test::ScreenShows;
	// The red square's middle, the disc's middle, white beside them.
	EXPECT_TRUE(ScreenShows(50 + 30, 60 + 30, 0xff0000));
	EXPECT_TRUE(ScreenShows(50 + 90, 60 + 30, 0x0000ff));
	EXPECT_TRUE(ScreenShows(50 + 60, 60 + 70, 0xffffff));
	// The disc's box corner lies outside the disc.
	EXPECT_TRUE(ScreenShows(50 + 70, 60 + 10, 0xffffff));
	// Nothing of the window beyond its frame.
	EXPECT_NE(layer_test::ScreenPixel(50 + 201, 60 + 30), 0xffffff);
	EXPECT_TRUE(layer_test::Close(window));
}

// The screenshot test has a main of its own: the X server must run before the
// display starts.
int main(int argc, char** argv)
{
	return layer_test::RunTestsOnXvfb(argc, argv);
}
