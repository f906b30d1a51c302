// Controls driven by injected input on the offscreen display: their values,
// the messages they send and to whom, the default button, radio groups, the
// colour control, the menu field, and what boxes, string views and status
// bars draw.
#include <gtest/gtest.h>

#include <vector>

#include "ControlTestSupport.h"
#include "display/Display.h"
#include "interface/Box.h"
#include "interface/Button.h"
#include "interface/CheckBox.h"
#include "interface/ColorControl.h"
#include "interface/MenuBar.h"
#include "interface/MenuField.h"
#include "interface/MenuItem.h"
#include "interface/MenuTestSupport.h"
#include "interface/RadioButton.h"
#include "interface/Screen.h"
#include "interface/StatusBar.h"
#include "interface/StringView.h"
#include "interface/TextControl.h"
#include "interface/TextView.h"

using namespace layer_test;
using controls_test::WindowFixture;

namespace {

// The window's content begins here on the screen.
const int32 kLeft = 100, kTop = 100;

// Adds nothing to the fixture; it gives these tests their own suite name, while the window and
// helpers such as Add and Received come from WindowFixture.
class ControlTest : public WindowFixture
{
};

} // namespace

// Points given to the mouse helpers are in the button's own coordinates. The button is 80 by 25
// pixels, so (40, 12) is about its middle and (200, 100) lies well outside it.
TEST_F(ControlTest, ButtonInvokesOnlyWhenReleasedOverItAndShowsThePress)
{
	YButton* button = Add(new YButton(YRect(10, 10, 89, 34), "ok", "OK", new YMessage('tBTN')));

	// Pressed and not yet released. The window handles input on its own thread, so the test
	// settles it before reading the value, and reads under the lock.
	MouseDown(button, YPoint(5, 5));
	ASSERT_TRUE(Settle(window));
	window->Lock();
	EXPECT_EQ(button->Value(), Y_CONTROL_ON);
	window->Unlock();
	// Dragged off, the press lets go; released there, nothing is sent.
	MouseMove(button, YPoint(200, 100), Y_PRIMARY_MOUSE_BUTTON);
	ASSERT_TRUE(Settle(window));
	window->Lock();
	EXPECT_EQ(button->Value(), Y_CONTROL_OFF);
	window->Unlock();
	MouseUp(button, YPoint(200, 100));
	EXPECT_TRUE(Received('tBTN').empty());

	Click(button, YPoint(40, 12));
	std::vector<YMessage> sent = Received('tBTN');
	ASSERT_EQ(sent.size(), 1u);
	void* source = nullptr;
	EXPECT_EQ(sent[0].FindPointer("source", &source), Y_OK);
	EXPECT_EQ(source, button);
	int64 when = 0;
	EXPECT_EQ(sent[0].FindInt64("when", &when), Y_OK);
	EXPECT_GT(when, 0);
	// Just the presence and type of the value are checked here; the check box test looks at the
	// numbers.
	EXPECT_TRUE(sent[0].HasData("oz:value", Y_INT32_TYPE));

	window->Lock();
	button->SetEnabled(false);
	window->Unlock();
	Click(button, YPoint(40, 12));
	// Received counts what has come since the test began, so a size still at 1 means the click on
	// the disabled button added nothing.
	EXPECT_EQ(Received('tBTN').size(), 1u);
}

TEST_F(ControlTest, TheDefaultButtonTakesEnterFromAnywhereInTheWindow)
{
	YButton* ok = Add(new YButton(YRect(10, 10, 89, 34), "ok", "OK", new YMessage('tOK_')));
	YButton* cancel =
	    Add(new YButton(YRect(100, 10, 179, 34), "cancel", "Cancel", new YMessage('tCNL')));
	YTextControl* field =
	    Add(new YTextControl(YRect(10, 50, 200, 70), "field", "Name:", "", nullptr));
	window->Lock();
	// The focus goes to the text field and not to a button, so the Enter typed below has to get
	// past the field to reach the default button.
	field->MakeFocus(true);
	ok->MakeDefault(true);
	EXPECT_EQ(window->DefaultButton(), ok);
	window->Unlock();

	TypeKey(window, "\n");
	EXPECT_EQ(Received('tOK_').size(), 1u);

	window->Lock();
	// Making one button the default takes the role from the other; nobody calls MakeDefault(false)
	// on the first.
	cancel->MakeDefault(true);
	EXPECT_FALSE(ok->IsDefault());
	EXPECT_EQ(window->DefaultButton(), cancel);
	window->Unlock();
	TypeKey(window, "\n");
	EXPECT_EQ(Received('tOK_').size(), 1u);
	EXPECT_EQ(Received('tCNL').size(), 1u);

	// Space presses the button that has the focus.
	window->Lock();
	// The default is still "Cancel" while "OK" has the focus, so Space raising the count of 'tOK_'
	// shows that it goes by focus and not by default.
	ok->MakeFocus(true);
	window->Unlock();
	TypeKey(window, " ");
	EXPECT_EQ(Received('tOK_').size(), 2u);

	// A default button that leaves the window is forgotten by it.
	window->Lock();
	// Once removed, the button belongs to the test, which deletes it. Had the window kept its
	// pointer, the Enter below would reach a deleted view.
	window->RemoveChild(cancel);
	delete cancel;
	EXPECT_EQ(window->DefaultButton(), nullptr);
	window->Unlock();
	TypeKey(window, "\n");
	EXPECT_EQ(Received('tCNL').size(), 1u);
}

TEST_F(ControlTest, CheckBoxesToggleAndRadioButtonsTurnTheirSiblingsOff)
{
	YCheckBox* box =
	    Add(new YCheckBox(YRect(10, 10, 150, 27), "box", "Ignore case", new YMessage('tCHK')));
	// One click near the left edge and one further along, over the label: both toggle. The value
	// goes off, on, off, and Space then turns it on, which gives the 1, 0, 1 read from the
	// messages.
	Click(box, YPoint(5, 8));
	Click(box, YPoint(60, 8));
	ASSERT_TRUE(Settle(window));
	window->Lock();
	EXPECT_EQ(box->Value(), Y_CONTROL_OFF);
	box->MakeFocus(true);
	window->Unlock();
	TypeKey(window, " ");
	std::vector<YMessage> toggles = Received('tCHK');
	ASSERT_EQ(toggles.size(), 3u);
	// Starting at -1, which is neither on nor off, makes a message without the value fail the
	// comparisons.
	int32 values[3] = {-1, -1, -1};
	for (int i = 0; i < 3; i++)
		toggles[size_t(i)].FindInt32("oz:value", &values[i]);
	EXPECT_EQ(values[0], 1);
	EXPECT_EQ(values[1], 0);
	EXPECT_EQ(values[2], 1);

	window->Lock();
	// Two parents side by side: radio buttons exclude one another within one parent, so the
	// outsider in the second must stay on through all that happens in the first.
	YView* group = new YView(YRect(10, 40, 200, 120), "group", Y_FOLLOW_NONE, 0);
	YView* other = new YView(YRect(210, 40, 290, 70), "other", Y_FOLLOW_NONE, 0);
	YRadioButton* radios[3];
	for (int i = 0; i < 3; i++) {
		radios[i] = new YRadioButton(YRect(0, i * 20, 150, i * 20 + 17), "radio", "Choice",
		                             new YMessage('tRAD'));
		group->AddChild(radios[i]);
	}
	YRadioButton* outsider = new YRadioButton(YRect(0, 0, 70, 17), "outsider", "Apart", nullptr);
	other->AddChild(outsider);
	window->AddChild(group);
	window->AddChild(other);
	outsider->SetValue(Y_CONTROL_ON);
	radios[0]->SetValue(Y_CONTROL_ON);
	window->Unlock();

	Click(radios[1], YPoint(5, 8));
	ASSERT_TRUE(Settle(window));
	window->Lock();
	EXPECT_EQ(radios[0]->Value(), Y_CONTROL_OFF);
	EXPECT_EQ(radios[1]->Value(), Y_CONTROL_ON);
	// The program's SetValue turns the others off too, and sends nothing.
	radios[2]->SetValue(Y_CONTROL_ON);
	EXPECT_EQ(radios[1]->Value(), Y_CONTROL_OFF);
	EXPECT_EQ(outsider->Value(), Y_CONTROL_ON);
	window->Unlock();
	// Of the calls on the three radios, two were SetValue and one was a click. The single message,
	// with the clicked button as its source, shows that SetValue sends none.
	std::vector<YMessage> chosen = Received('tRAD');
	ASSERT_EQ(chosen.size(), 1u);
	void* source = nullptr;
	chosen[0].FindPointer("source", &source);
	EXPECT_EQ(source, radios[1]);
}

TEST_F(ControlTest, AControlSendsToItsTargetElseToItsWindow)
{
	app_test::RunningLooper elsewhere;
	YButton* aimed =
	    Add(new YButton(YRect(10, 10, 89, 34), "aimed", "Aimed", new YMessage('tAIM')));
	YButton* plain =
	    Add(new YButton(YRect(100, 10, 179, 34), "plain", "Plain", new YMessage('tPLN')));
	window->Lock();
	aimed->SetTarget(elsewhere.Messenger());
	window->Unlock();

	Click(aimed, YPoint(10, 10));
	Click(plain, YPoint(10, 10));
	// The message arrives on the other looper's thread, so it has to be waited for before the
	// recorder is read.
	ASSERT_TRUE(elsewhere.recorder->WaitFor(1));
	EXPECT_EQ(elsewhere.recorder->Messages()[0].what, uint32('tAIM'));
	EXPECT_TRUE(Received('tAIM').empty());
	EXPECT_EQ(Received('tPLN').size(), 1u);

	// Without a message a control sends nothing.
	window->Lock();
	// Invoke with null falls back on the control's own message, so this one succeeds and is the
	// second 'tPLN' counted below. With that message taken away there is nothing to send, and the
	// call fails.
	EXPECT_EQ(plain->Invoke(nullptr), Y_OK);
	plain->SetMessage(nullptr);
	EXPECT_EQ(plain->Invoke(nullptr), Y_BAD_VALUE);
	window->Unlock();
	EXPECT_EQ(Received('tPLN').size(), 2u);
}

TEST_F(ControlTest, TheColorControlPicksCellsAndTakesTypedValues)
{
	YColorControl* control = Add(new YColorControl(YPoint(10, 10), Y_CELLS_16x16, 1,
	                                               "SpaceColorControl", new YMessage('tCLR')));
	window->Lock();
	control->SetValue(make_color(0x12, 0x34, 0x56, 7));
	// Red, green and blue fill the upper three bytes and the lowest stays 0. The alpha of 7 is
	// dropped, and the colour read back is opaque.
	EXPECT_EQ(uint32(control->Value()), 0x12345600u);
	EXPECT_EQ(control->ValueAsColor(), make_color(0x12, 0x34, 0x56, 255));
	// The cell of index 5 (red 0, green 0, blue 255) at column 5 of row 0.
	float cell = control->CellSize();
	// One pixel in from the edge, past five cells, then half a cell to the middle. Were a cell 8
	// wide, that would be x = 1 + 40 + 4 = 45 and y = 1 + 4 = 5.
	YPoint where(1 + 5 * cell + cell / 2, 1 + cell / 2);
	window->Unlock();

	Click(control, where);
	ASSERT_EQ(Received('tCLR').size(), 1u);
	window->Lock();
	EXPECT_EQ(control->ValueAsColor(), YScreen().ColorForIndex(5));
	YTextControl* red = dynamic_cast<YTextControl*>(control->FindView("_red"));
	ASSERT_NE(red, nullptr);
	red->TextView()->MakeFocus(true);
	window->Unlock();

	TypeKey(window, "2");
	TypeKey(window, "x"); // not a digit: refused
	TypeKey(window, "0");
	TypeKey(window, "0");
	TypeKey(window, "\n");
	// One message came from the cell and one from Enter; the digits typed on the way send none.
	ASSERT_EQ(Received('tCLR').size(), 2u);
	window->Lock();
	// Neither the refused letter nor what the field showed before may be left in the text.
	EXPECT_STREQ(red->Text(), "200");
	rgb_color expected = YScreen().ColorForIndex(5);
	expected.red = 200;
	EXPECT_EQ(control->ValueAsColor(), expected);
	window->Unlock();
}

TEST_F(ControlTest, StatusBarsStringViewsAndBoxesDrawWhatTheyHold)
{
	YStatusBar* bar = Add(new YStatusBar(YRect(10, 10, 209, 50), "StatusBar"));
	YStringView* label = Add(new YStringView(YRect(10, 60, 209, 79), "label", "WWWW"));
	YBox* box = Add(new YBox(YRect(10, 90, 209, 189), "box"));
	window->Lock();
	bar->SetBarHeight(12);
	bar->SetMaxValue(1.0f);
	bar->SetBarColor(make_color(100, 200, 100));
	// Update adds to the value and does not set it: 0.25 twice gives 0.5 of the maximum of 1.
	bar->Update(0.25f);
	bar->Update(0.25f, "Copying", "3 of 4");
	EXPECT_FLOAT_EQ(bar->CurrentValue(), 0.5f);
	EXPECT_STREQ(bar->TrailingText(), "3 of 4");
	label->SetAlignment(Y_ALIGN_RIGHT);
	YStringView* boxLabel = new YStringView(YRect(0, 0, 59, 15), "boxLabel", "Clock");
	box->SetLabel(boxLabel);
	EXPECT_EQ(box->LabelView(), boxLabel);
	// The label was made at (0, 0); the box moves it to its own place.
	EXPECT_EQ(boxLabel->Frame().LeftTop(), YPoint(10, 0));
	EXPECT_GT(box->InnerFrame().top, boxLabel->Frame().bottom);
	YRect barFrame = bar->ConvertToScreen(bar->Bounds());
	// The bar lies at the bottom of the preferred height, below the text.
	float preferredHeight;
	bar->GetPreferredSize(nullptr, &preferredHeight);
	// Half the bar height of 12, up from the bottom of the preferred height, is the bar's middle
	// row.
	float barMiddle = bar->Frame().top + preferredHeight - 6;
	window->Unlock();

	// Half the bar is filled: its colour at a quarter, not at three quarters.
	int32 y = int32(kTop + barMiddle);
	// The bar begins at 110 on the screen and is 199 wide, so the two columns are 159 and 259,
	// either side of the half.
	int32 quarter = int32(barFrame.left + barFrame.Width() / 4);
	int32 threeQuarters = int32(barFrame.left + barFrame.Width() * 3 / 4);
	// 0x64c864 is the bar colour (100, 200, 100) in hexadecimal. Once it shows at the quarter the
	// bar has been drawn, so its absence at three quarters is not just a bar still to be drawn.
	ASSERT_TRUE(ScreenShows(quarter, y, 0x64c864));
	EXPECT_NE(ScreenPixel(threeQuarters, y), 0x64c864);
	window->Lock();
	bar->Update(10); // held at the maximum
	EXPECT_FLOAT_EQ(bar->CurrentValue(), 1.0f);
	window->Unlock();
	EXPECT_TRUE(ScreenShows(threeQuarters, y, 0x64c864));

	// Right-aligned text lies against the right edge: dark pixels in the
	// last 40 pixels of the view, none in its first 100.
	Screenshot shot = Grab();
	// The columns read below go up to 309, so the picture has to be wider than that.
	ASSERT_GT(shot.width, 320);
	int32 leftDark = 0, rightDark = 0;
	for (int32 row = kTop + 60; row <= kTop + 79; row++) {
		for (int32 x = kLeft + 10; x < kLeft + 110; x++)
			leftDark += shot.At(x, row) < 0x404040;
		for (int32 x = kLeft + 170; x <= kLeft + 209; x++)
			rightDark += shot.At(x, row) < 0x404040;
	}
	EXPECT_EQ(leftDark, 0);
	EXPECT_GT(rightDark, 10);
}

TEST_F(ControlTest, AMenuFieldShowsTheMarkedItemAndOpensItsMenu)
{
	using menu_test::WatchedPopUp;
	WatchedPopUp* menu = new WatchedPopUp("Separator", true, true);
	// The dash is an ordinary item with a message, not a separator line; it is chosen below by its
	// index, 2.
	for (const char* label : {"None", "Space", "-", "/"})
		menu->AddItem(new YMenuItem(label, new YMessage('tSEP')));
	YMenuField* field = Add(new YMenuField(YRect(10, 10, 250, 32), "Separator", "Separator", menu));
	window->Lock();
	field->SetDivider(80);
	// Nothing is marked yet, so the face shows the name; after a choice it shows the chosen item's
	// label.
	EXPECT_STREQ(field->MenuItem()->Label(), "Separator");
	EXPECT_EQ(field->MenuBar()->Frame().left, 80);
	EXPECT_EQ(field->Menu(), menu);
	YPoint face = field->MenuBar()->Bounds().LeftTop() + YPoint(20, 8);
	window->Unlock();

	// A click on the face opens the menu; the item chosen in it is marked,
	// shown and sent.
	Click(field->MenuBar(), face);
	ASSERT_TRUE(menu_test::WaitOpen(menu));
	menu_test::ClickItem(menu, 1);
	// The menu must have closed before the results are read and before it is opened again.
	ASSERT_TRUE(menu_test::WaitOpen(menu, false));
	std::vector<YMessage> chosen = Received('tSEP');
	ASSERT_EQ(chosen.size(), 1u);
	int32 index = -1;
	chosen[0].FindInt32("index", &index);
	EXPECT_EQ(index, 1);
	window->Lock();
	EXPECT_STREQ(field->MenuItem()->Label(), "Space");
	EXPECT_EQ(menu->FindMarkedIndex(), 1);
	// From the keyboard: the field takes the focus and Space opens it.
	field->MakeFocus(true);
	window->Unlock();
	TypeKey(window, " ");
	ASSERT_TRUE(menu_test::WaitOpen(menu));
	menu_test::ClickItem(menu, 2);
	ASSERT_TRUE(menu_test::WaitOpen(menu, false));
	EXPECT_EQ(Received('tSEP').size(), 2u);
	window->Lock();
	EXPECT_STREQ(field->MenuItem()->Label(), "-");
	field->SetEnabled(false);
	// Disabling the field disables the menu it holds as well.
	EXPECT_FALSE(menu->IsEnabled());
	window->Unlock();

	// A disabled field does not open.
	Click(field->MenuBar(), face);
	// Settling first lets the click be handled; otherwise the menu could be closed merely because
	// nothing had happened yet.
	ASSERT_TRUE(Settle(window));
	EXPECT_FALSE(menu->open);
}
