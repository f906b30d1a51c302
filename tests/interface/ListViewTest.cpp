// List views with custom items in a scroll view on the offscreen display:
// selection by clicks and keys, scrolling that follows it (with its scroll
// bar and pixels), invocation, removal, and the outline list's subitems.
#include <gtest/gtest.h>

#include <vector>

#include "ControlTestSupport.h"
#include "interface/ListItem.h"
#include "interface/ListView.h"
#include "interface/OutlineListView.h"
#include "interface/ScrollView.h"

using namespace layer_test;
using controls_test::WindowFixture;

namespace {

const float kRowHeight = 20;

// A row that fills itself with its own colour (darker while selected) and
// keeps its height whatever the list's font.
class ColorItem : public YListItem
{
public:
	explicit ColorItem(rgb_color color, uint32 level = 0) : YListItem(level), color(color) {}

	void Update(YView* owner, const YFont* font) override
	{
		YListItem::Update(owner, font);
		SetHeight(kRowHeight);
	}

	void DrawItem(YView* owner, YRect frame, bool) override
	{
		owner->SetHighColor(IsSelected() ? tint_color(color, Y_DARKEN_2_TINT) : color);
		owner->FillRect(frame);
		drawn.push_back(frame);
	}

	rgb_color color;
	std::vector<YRect> drawn;
};

rgb_color ColorOf(int32 index)
{
	return make_color(uint8(10 + index * 5), uint8(200 - index * 3), 128);
}

uint32 Rgb(rgb_color color)
{
	return (uint32(color.red) << 16) | (uint32(color.green) << 8) | color.blue;
}

std::vector<int32> Indices(const YMessage& message)
{
	std::vector<int32> indices;
	int32 index;
	for (int32 i = 0; message.FindInt32("index", i, &index) == Y_OK; i++)
		indices.push_back(index);
	return indices;
}

class ListViewTest : public WindowFixture
{
protected:
	// 40 rows of 20 pixels in a list 100 high (5 rows show), with a vertical
	// scroll bar, at (10, 10) of the window.
	void MakeList(list_view_type type)
	{
		window->Lock();
		list = new YListView(YRect(0, 0, 149, 99), "list", type);
		list->SetSelectionMessage(new YMessage('tSEL'));
		list->SetInvocationMessage(new YMessage('tINV'));
		for (int32 i = 0; i < 40; i++) {
			items.push_back(new ColorItem(ColorOf(i)));
			list->AddItem(items.back());
		}
		scroller = new YScrollView("scroller", list, Y_FOLLOW_NONE, 0, false, true);
		scroller->MoveTo(10, 10);
		window->AddChild(scroller);
		window->Unlock();
		ASSERT_TRUE(Settle(window));
	}

	void TearDown() override
	{
		// The rows are the test's: the list lets them go before the window
		// quits on its own thread.
		if (list != nullptr) {
			window->Lock();
			list->MakeEmpty();
			window->Unlock();
		}
		WindowFixture::TearDown();
		for (ColorItem* item : items)
			delete item;
	}

	// The row's middle, in the list's coordinates.
	YPoint Row(int32 index)
	{
		window->Lock();
		YRect frame = list->ItemFrame(index);
		window->Unlock();
		return YPoint(frame.left + 20, (frame.top + frame.bottom) / 2);
	}

	YListView* list = nullptr;
	YScrollView* scroller = nullptr;
	std::vector<ColorItem*> items;
};

} // namespace

TEST_F(ListViewTest, ClicksAndKeysSelectAndTheListScrollsToTheSelection)
{
	MakeList(Y_SINGLE_SELECTION_LIST);
	window->Lock();
	ASSERT_EQ(list->CountItems(), 40);
	EXPECT_EQ(list->ItemFrame(3), YRect(0, 60, 149, 79));
	EXPECT_EQ(list->IndexOf(YPoint(5, 65)), 3);
	EXPECT_EQ(list->IndexOf(YPoint(5, 900)), -1);
	// Only the rows that show were drawn.
	EXPECT_FALSE(items[4]->drawn.empty());
	EXPECT_TRUE(items[10]->drawn.empty());
	window->Unlock();

	Click(list, Row(2));
	std::vector<YMessage> selected = Received('tSEL');
	ASSERT_EQ(selected.size(), 1u);
	EXPECT_EQ(Indices(selected[0]), std::vector<int32>{2});

	// Down walks on; once past the fifth row the list scrolls after it, and
	// its scroll bar with it.
	for (int i = 0; i < 5; i++)
		TypeKey(window, "\x1f");
	ASSERT_TRUE(Settle(window));
	window->Lock();
	EXPECT_EQ(list->CurrentSelection(), 7);
	EXPECT_EQ(list->CurrentSelection(1), -1);
	YRect bounds = list->Bounds();
	EXPECT_EQ(bounds.bottom, list->ItemFrame(7).bottom);
	YScrollBar* bar = scroller->ScrollBar(Y_VERTICAL);
	ASSERT_NE(bar, nullptr);
	EXPECT_FLOAT_EQ(bar->Value(), bounds.top);
	float min, max;
	bar->GetRange(&min, &max);
	EXPECT_FLOAT_EQ(max, 40 * kRowHeight - 100);
	YPoint onScreen = list->ConvertToScreen(list->ItemFrame(7).LeftTop() + YPoint(30, 10));
	window->Unlock();
	EXPECT_EQ(Received('tSEL').size(), 6u);
	// The scrolled row shows on the screen, drawn as selected.
	EXPECT_TRUE(ScreenShows(int32(onScreen.x), int32(onScreen.y),
	                        Rgb(tint_color(ColorOf(7), Y_DARKEN_2_TINT))));

	TypeKey(window, "\x04"); // End
	ASSERT_TRUE(Settle(window));
	window->Lock();
	EXPECT_EQ(list->CurrentSelection(), 39);
	EXPECT_EQ(list->Bounds().bottom, 40 * kRowHeight - 1);
	window->Unlock();

	// The wheel scrolls through the bar.
	YPoint inWindow, screen;
	WhereOf(list, Row(39), &inWindow, &screen);
	YMessage* wheel = make_wheel_message(inWindow, 0, -2, 0);
	window->PostMessage(wheel);
	delete wheel;
	ASSERT_TRUE(Settle(window));
	window->Lock();
	EXPECT_LT(list->Bounds().bottom, 40 * kRowHeight - 1);
	window->Unlock();
}

TEST_F(ListViewTest, ADoubleClickOrEnterInvokesTheSelection)
{
	MakeList(Y_SINGLE_SELECTION_LIST);
	Click(list, Row(1));
	Click(list, Row(1), Y_PRIMARY_MOUSE_BUTTON, 0, 2);
	std::vector<YMessage> invoked = Received('tINV');
	ASSERT_EQ(invoked.size(), 1u);
	EXPECT_EQ(Indices(invoked[0]), std::vector<int32>{1});
	void* source = nullptr;
	invoked[0].FindPointer("source", &source);
	EXPECT_EQ(source, list);

	TypeKey(window, "\x1f");
	TypeKey(window, "\n");
	invoked = Received('tINV');
	ASSERT_EQ(invoked.size(), 2u);
	EXPECT_EQ(Indices(invoked[1]), std::vector<int32>{2});
	// A click below the rows deselects.
	window->Lock();
	list->ScrollTo(YPoint(0, 0));
	list->RemoveItems(3, 37);
	window->Unlock();
	Click(list, YPoint(20, 95));
	ASSERT_TRUE(Settle(window));
	window->Lock();
	EXPECT_EQ(list->CurrentSelection(), -1);
	list->MakeEmpty();
	window->Unlock();
}

TEST_F(ListViewTest, ShiftAndCommandExtendAMultipleSelection)
{
	MakeList(Y_MULTIPLE_SELECTION_LIST);
	Click(list, Row(1));
	Click(list, Row(3), Y_PRIMARY_MOUSE_BUTTON, Y_SHIFT_KEY);
	Click(list, Row(2), Y_PRIMARY_MOUSE_BUTTON, Y_COMMAND_KEY);
	Click(list, Row(4), Y_PRIMARY_MOUSE_BUTTON, Y_COMMAND_KEY);
	std::vector<YMessage> selected = Received('tSEL');
	ASSERT_EQ(selected.size(), 4u);
	EXPECT_EQ(Indices(selected[1]), (std::vector<int32>{1, 2, 3}));
	EXPECT_EQ(Indices(selected[3]), (std::vector<int32>{1, 3, 4}));
	window->Lock();
	EXPECT_EQ(list->CurrentSelection(0), 1);
	EXPECT_EQ(list->CurrentSelection(2), 4);
	EXPECT_FALSE(list->IsItemSelected(2));
	window->Unlock();

	// Shift with the arrow keys extends from the last row reached.
	TypeKey(window, "\x1f", Y_SHIFT_KEY);
	ASSERT_TRUE(Settle(window));
	window->Lock();
	EXPECT_TRUE(list->IsItemSelected(5));
	EXPECT_TRUE(list->IsItemSelected(4));
	window->Unlock();
}

TEST_F(ListViewTest, RemovingRowsKeepsTheSelectionTrue)
{
	MakeList(Y_SINGLE_SELECTION_LIST);
	window->Lock();
	list->Select(5);
	window->Unlock();
	ASSERT_EQ(Received('tSEL').size(), 1u);

	window->Lock();
	// A row before the selection goes: the selected row moves up with it.
	EXPECT_EQ(list->RemoveItem(int32(0)), items[0]);
	EXPECT_EQ(list->CurrentSelection(), 4);
	EXPECT_EQ(list->ItemAt(4), items[5]);
	EXPECT_EQ(list->ItemFrame(4).top, 4 * kRowHeight);
	// The selected row goes: the selection is empty, and that is told.
	EXPECT_TRUE(list->RemoveItem(items[5]));
	EXPECT_EQ(list->CurrentSelection(), -1);
	EXPECT_FALSE(list->HasItem(items[5]));
	EXPECT_EQ(list->RemoveItem(int32(99)), nullptr);
	window->Unlock();
	EXPECT_EQ(Received('tSEL').size(), 2u);
}

TEST_F(ListViewTest, AnOutlineShowsSubitemsOnlyUnderExpandedItems)
{
	window->Lock();
	YOutlineListView* outline = new YOutlineListView(YRect(10, 10, 209, 209), "outline");
	outline->SetSelectionMessage(new YMessage('tSEL'));
	ColorItem* home = new ColorItem(ColorOf(0));
	ColorItem* docs = new ColorItem(ColorOf(1));
	ColorItem* letters = new ColorItem(ColorOf(2));
	ColorItem* music = new ColorItem(ColorOf(3));
	ColorItem* system = new ColorItem(ColorOf(4));
	items = {home, docs, letters, music, system};
	outline->AddItem(home);
	outline->AddItem(system);
	outline->AddUnder(docs, home);
	outline->AddUnder(music, home);
	outline->AddUnder(letters, docs);
	window->AddChild(outline);
	EXPECT_EQ(outline->FullListCountItems(), 5);
	EXPECT_EQ(outline->FullListIndexOf(letters), 2);
	EXPECT_EQ(outline->FullListIndexOf(system), 4);
	EXPECT_EQ(letters->OutlineLevel(), 2u);
	EXPECT_EQ(outline->Superitem(letters), docs);
	EXPECT_EQ(outline->CountItemsUnder(home, true), 2);
	EXPECT_EQ(outline->CountItemsUnder(home, false), 3);
	EXPECT_EQ(outline->ItemUnderAt(home, true, 1), music);
	EXPECT_TRUE(home->HasSubitems());
	EXPECT_FALSE(music->HasSubitems());
	EXPECT_EQ(outline->CountItems(), 5);

	list = outline;
	outline->Select(outline->IndexOf(letters));
	outline->Collapse(docs);
	// The hidden row left the selection.
	EXPECT_EQ(outline->CountItems(), 4);
	EXPECT_EQ(outline->IndexOf(letters), -1);
	EXPECT_EQ(outline->CurrentSelection(), -1);
	EXPECT_FALSE(outline->IsExpanded(outline->FullListIndexOf(docs)));
	window->Unlock();
	EXPECT_EQ(Received('tSEL').size(), 2u);

	// Subitems are drawn one level further right, after their superitem's
	// latch.
	window->Lock();
	ASSERT_FALSE(docs->drawn.empty());
	ASSERT_FALSE(home->drawn.empty());
	EXPECT_GT(docs->drawn.back().left, home->drawn.back().left);
	EXPECT_GT(home->drawn.back().left, 0);
	YPoint latch(home->drawn.back().left / 2, outline->ItemFrame(0).top + kRowHeight / 2);
	window->Unlock();

	// A click on the latch collapses the whole branch; Right opens it again.
	Click(outline, latch);
	ASSERT_TRUE(Settle(window));
	window->Lock();
	EXPECT_EQ(outline->CountItems(), 2);
	EXPECT_EQ(outline->CurrentSelection(), -1);
	outline->Select(0);
	outline->MakeFocus(true);
	window->Unlock();
	TypeKey(window, "\x1d");
	ASSERT_TRUE(Settle(window));
	window->Lock();
	EXPECT_EQ(outline->CountItems(), 4);
	// Taking an item out takes its subitems with it.
	EXPECT_TRUE(outline->RemoveItem(docs));
	EXPECT_EQ(outline->FullListCountItems(), 3);
	EXPECT_EQ(outline->FullListIndexOf(letters), -1);
	window->Unlock();
}
