// Scrolling: ScrollBy moves the pixels and draws only what comes into view,
// CopyBits copies within a view and redraws what it could not copy, and scroll
// bars and scroll views keep their target in step.
#include <gtest/gtest.h>

#include <vector>

#include "app/Message.h"
#include "interface/InputMessages.h"
#include "interface/ScrollBar.h"
#include "interface/ScrollView.h"
#include "interface/Window.h"
#include "interface/WindowTestSupport.h"

using namespace layer_test;

namespace {

const rgb_color kBands[4] = {
    {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}};

// Content in bands 50 pixels high, whatever part of it is drawn.
class BandView : public YView
{
public:
	explicit BandView(YRect frame)
	    : YView(frame, "bands", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW | Y_FRAME_EVENTS)
	{
		SetViewColor(Y_TRANSPARENT_COLOR);
	}
	void Draw(YRect update) override
	{
		draws.push_back(update);
		for (int band = 0; band < 4; band++) {
			SetHighColor(kBands[band]);
			FillRect(YRect(update.left, band * 50, update.right, band * 50 + 49) & update);
		}
	}
	std::vector<YRect> draws;
};

uint32 Rgb(rgb_color c)
{
	return (uint32(c.red) << 16) | (uint32(c.green) << 8) | c.blue;
}

class CountingBar : public YScrollBar
{
public:
	using YScrollBar::YScrollBar;
	void ValueChanged(float value) override
	{
		changes.push_back(value);
		YScrollBar::ValueChanged(value);
	}
	std::vector<float> changes;
};

class ScrollTest : public testing::Test
{
protected:
	void SetUp() override
	{
		window = new YWindow(YRect(300, 60, 459, 159), "scrolling", Y_TITLED_WINDOW, 0);
		bands = new BandView(YRect(0, 0, 139, 99));
		bar = new CountingBar(YRect(145, 0, 159, 99), "bar", bands, 0, 100, Y_VERTICAL);
		bar->SetSteps(10, 50);
		window->AddChild(bands);
		window->AddChild(bar);
		window->Show();
		ASSERT_TRUE(Settle(window));
	}
	void TearDown() override { EXPECT_TRUE(Close(window)); }

	YWindow* window = nullptr;
	BandView* bands = nullptr;
	CountingBar* bar = nullptr;
};

} // namespace

TEST_F(ScrollTest, ScrollByMovesThePixelsAndDrawsOnlyTheNewBand)
{
	ASSERT_TRUE(ScreenShows(310, 70, Rgb(kBands[0])));
	window->Lock();
	bands->draws.clear();
	bands->ScrollBy(0, 50);
	EXPECT_EQ(bands->Bounds(), YRect(0, 50, 139, 149));
	window->Unlock();
	ASSERT_TRUE(Settle(window));

	window->Lock();
	ASSERT_EQ(bands->draws.size(), 1u);
	EXPECT_EQ(bands->draws[0], YRect(0, 100, 139, 149));
	// The bar followed the target.
	EXPECT_EQ(bar->Value(), 50);
	EXPECT_EQ(bar->changes, std::vector<float>{50});
	window->Unlock();
	EXPECT_TRUE(ScreenShows(310, 70, Rgb(kBands[1])));
	EXPECT_TRUE(ScreenShows(310, 130, Rgb(kBands[2])));
}

TEST_F(ScrollTest, CopyBitsCopiesWhatShowsAndRedrawsTheRest)
{
	window->Lock();
	// Bands 0 and 1 copied one band lower, over band 1 and 2.
	bands->draws.clear();
	bands->CopyBits(YRect(0, 0, 139, 99), YRect(0, 50, 139, 149));
	window->Unlock();
	ASSERT_TRUE(Settle(window));
	window->Lock();
	// The source's lower half lay outside the view's 100 rows; nothing is
	// drawn for the part that the copy did bring.
	EXPECT_TRUE(bands->draws.empty());
	window->Unlock();
	EXPECT_TRUE(ScreenShows(310, 120, Rgb(kBands[0])));

	// A source hidden under a child is not the view's to copy: it draws it.
	window->Lock();
	YView* cover = new YView(YRect(0, 0, 139, 20), "cover", Y_FOLLOW_NONE, 0);
	cover->SetViewColor(make_color(0, 0, 0));
	bands->AddChild(cover);
	window->Unlock();
	ASSERT_TRUE(Settle(window));
	window->Lock();
	bands->draws.clear();
	bands->CopyBits(YRect(0, 0, 139, 40), YRect(0, 50, 139, 90));
	window->Unlock();
	ASSERT_TRUE(Settle(window));
	window->Lock();
	ASSERT_EQ(bands->draws.size(), 1u);
	EXPECT_EQ(bands->draws[0], YRect(0, 50, 139, 70));
	window->Unlock();
}

TEST_F(ScrollTest, TheBarScrollsItsTargetAndFollowsIt)
{
	window->Lock();
	bar->SetValue(30);
	EXPECT_EQ(bands->LeftTop(), YPoint(0, 30));
	bands->ScrollBy(0, 5);
	EXPECT_EQ(bar->Value(), 35);
	bar->SetRange(0, 20);
	EXPECT_EQ(bar->Value(), 20);
	EXPECT_EQ(bands->LeftTop(), YPoint(0, 20));
	bar->SetRange(0, 100);
	bar->changes.clear();
	YRect frame = bar->Bounds();
	window->Unlock();

	// A click on the lower arrow steps by the small step.
	Click(bar, YPoint(frame.left + 5, frame.bottom - 3));
	ASSERT_TRUE(Settle(window));
	window->Lock();
	EXPECT_EQ(bar->changes, std::vector<float>{30});
	window->Unlock();

	// The wheel over the target scrolls it through the bar.
	YPoint inWindow, onScreen;
	window->Lock();
	YPoint shown = bands->Bounds().LeftTop() + YPoint(10, 10);
	window->Unlock();
	WhereOf(bands, shown, &inWindow, &onScreen);
	YMessage* wheel = make_wheel_message(inWindow, 0, 1, 0);
	window->PostMessage(wheel);
	delete wheel;
	ASSERT_TRUE(Settle(window));
	window->Lock();
	EXPECT_EQ(bar->Value(), 60);
	EXPECT_EQ(bands->LeftTop(), YPoint(0, 60));
	window->Unlock();
}

TEST_F(ScrollTest, AScrollViewFramesItsTargetAndBars)
{
	window->Lock();
	YView* target = new YView(YRect(10, 10, 59, 49), "target", Y_FOLLOW_ALL_SIDES, 0);
	YScrollView* scroller =
	    new YScrollView("scroller", target, Y_FOLLOW_NONE, 0, true, true, Y_FANCY_BORDER);
	EXPECT_EQ(scroller->Frame(),
	          YRect(8, 8, 61 + Y_V_SCROLL_BAR_WIDTH, 51 + Y_H_SCROLL_BAR_HEIGHT));
	window->AddChild(scroller);
	EXPECT_EQ(target->Parent(), scroller);
	EXPECT_EQ(target->Frame(), YRect(2, 2, 51, 41));
	ASSERT_NE(scroller->ScrollBar(Y_VERTICAL), nullptr);
	EXPECT_EQ(scroller->ScrollBar(Y_VERTICAL)->Target(), target);
	EXPECT_EQ(target->ScrollBar(Y_HORIZONTAL), scroller->ScrollBar(Y_HORIZONTAL));
	// Growing the scroll view grows the target; the bars keep to the edges.
	scroller->ResizeBy(20, 10);
	EXPECT_EQ(target->Frame(), YRect(2, 2, 71, 51));
	EXPECT_EQ(scroller->ScrollBar(Y_VERTICAL)->Frame().left, 72);
	scroller->SetBorder(Y_NO_BORDER);
	EXPECT_EQ(target->Frame().LeftTop(), YPoint(0, 0));
	window->Unlock();
}
