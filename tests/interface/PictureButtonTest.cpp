// Picture buttons on the offscreen display: the face each state shows, clicks
// and keys that invoke, presses that let go, and the two-state toggle.
#include <gtest/gtest.h>

#include <vector>

#include "ControlTestSupport.h"
#include "interface/Bitmap.h"
#include "interface/Picture.h"
#include "interface/PictureButton.h"

using namespace layer_test;
using controls_test::WindowFixture;

namespace {

const uint32 kOff = 0xc80000, kOn = 0x0000c8, kDisabledOff = 0x00c800, kPaper = 0xdcdcdc;

// A 20 x 20 face recorded as the navigator's buttons record theirs: the
// paper colour, and a bitmap of the colour over it (its left 12 columns).
void RecordFace(YPicture* picture, uint32 rgb)
{
	YBitmap bitmap(YRect(0, 0, 11, 19), Y_RGB32);
	uint32* bits = static_cast<uint32*>(bitmap.Bits());
	for (int32 i = 0; i < 12 * 20; i++)
		bits[i] = 0xff000000 | rgb;
	YView recorder(YRect(0, 0, 19, 19), "recorder", Y_FOLLOW_NONE, 0);
	recorder.BeginPicture(picture);
	recorder.SetHighColor(220, 220, 220);
	recorder.FillRect(recorder.Bounds());
	recorder.SetDrawingMode(Y_OP_OVER);
	recorder.DrawBitmap(&bitmap, YPoint(0, 0));
	ASSERT_EQ(recorder.EndPicture(), picture);
}

class PictureButtonTest : public WindowFixture
{
protected:
	YPictureButton* AddButton(float left, uint32 what, uint32 behavior)
	{
		YPicture off, on;
		RecordFace(&off, kOff);
		RecordFace(&on, kOn);
		auto* button = new YPictureButton(YRect(left, 10, left + 39, 29), "pictures", &on, &off,
		                                  new YMessage(what), behavior);
		// The button keeps copies: what becomes of these is not its business.
		RecordFace(&off, 0xffff00);
		return Add(button);
	}

	// The face's bitmap part and its paper, at the button's left top.
	bool Shows(YPictureButton* button, uint32 rgb)
	{
		window->Lock();
		YPoint at = button->ConvertToScreen(YPoint(4, 4));
		window->Unlock();
		return ScreenShows(int32(at.x), int32(at.y), rgb) &&
		       ScreenShows(int32(at.x) + 12, int32(at.y), kPaper);
	}
};

} // namespace

TEST_F(PictureButtonTest, AOneStateButtonShowsThePressAndInvokesOnReleaseOverIt)
{
	YPictureButton* button = AddButton(10, 'tPIC', Y_ONE_STATE_BUTTON);
	window->Lock();
	EXPECT_EQ(button->Behavior(), uint32(Y_ONE_STATE_BUTTON));
	ASSERT_NE(button->EnabledOff(), nullptr);
	EXPECT_EQ(button->DisabledOff(), nullptr);
	window->Unlock();
	EXPECT_TRUE(Shows(button, kOff));

	MouseDown(button, YPoint(5, 5));
	EXPECT_TRUE(Shows(button, kOn));
	// Dragged off, the press lets go; released there, nothing is sent.
	MouseMove(button, YPoint(100, 60), Y_PRIMARY_MOUSE_BUTTON);
	EXPECT_TRUE(Shows(button, kOff));
	MouseMove(button, YPoint(6, 6), Y_PRIMARY_MOUSE_BUTTON);
	EXPECT_TRUE(Shows(button, kOn));
	MouseMove(button, YPoint(100, 60), Y_PRIMARY_MOUSE_BUTTON);
	MouseUp(button, YPoint(100, 60));
	EXPECT_TRUE(Received('tPIC').empty());
	EXPECT_TRUE(Shows(button, kOff));

	Click(button, YPoint(30, 15));
	std::vector<YMessage> sent = Received('tPIC');
	ASSERT_EQ(sent.size(), 1u);
	void* source = nullptr;
	EXPECT_EQ(sent[0].FindPointer("source", &source), Y_OK);
	EXPECT_EQ(source, button);
	EXPECT_TRUE(Shows(button, kOff));

	// Space, with the focus, invokes as a click does.
	window->Lock();
	button->MakeFocus(true);
	window->Unlock();
	TypeKey(window, " ");
	EXPECT_EQ(Received('tPIC').size(), 2u);

	// Disabled: its own picture, or the enabled one for want of it; clicks
	// and keys do nothing.
	YPicture disabledOff;
	RecordFace(&disabledOff, kDisabledOff);
	window->Lock();
	button->SetDisabledOff(&disabledOff);
	button->SetEnabled(false);
	window->Unlock();
	EXPECT_TRUE(Shows(button, kDisabledOff));
	Click(button, YPoint(30, 15));
	TypeKey(window, " ");
	EXPECT_EQ(Received('tPIC').size(), 2u);
	window->Lock();
	button->SetValue(Y_CONTROL_ON);
	window->Unlock();
	EXPECT_TRUE(Shows(button, kOn));
}

TEST_F(PictureButtonTest, ATwoStateButtonTogglesOnEachClick)
{
	YPictureButton* button = AddButton(60, 'tTOG', Y_TWO_STATE_BUTTON);
	Click(button, YPoint(5, 5));
	std::vector<YMessage> sent = Received('tTOG');
	ASSERT_EQ(sent.size(), 1u);
	int32 value = -1;
	EXPECT_EQ(sent[0].FindInt32("oz:value", &value), Y_OK);
	EXPECT_EQ(value, Y_CONTROL_ON);
	EXPECT_TRUE(Shows(button, kOn));

	// Held, it shows what a release would make it; released off, it stays.
	MouseDown(button, YPoint(5, 5));
	EXPECT_TRUE(Shows(button, kOff));
	MouseMove(button, YPoint(100, 60), Y_PRIMARY_MOUSE_BUTTON);
	MouseUp(button, YPoint(100, 60));
	EXPECT_TRUE(Shows(button, kOn));
	EXPECT_EQ(Received('tTOG').size(), 1u);

	Click(button, YPoint(5, 5));
	sent = Received('tTOG');
	ASSERT_EQ(sent.size(), 2u);
	EXPECT_EQ(sent[1].FindInt32("oz:value", &value), Y_OK);
	EXPECT_EQ(value, Y_CONTROL_OFF);
	EXPECT_TRUE(Shows(button, kOff));
	window->Lock();
	EXPECT_EQ(button->Value(), Y_CONTROL_OFF);
	window->Unlock();
}
