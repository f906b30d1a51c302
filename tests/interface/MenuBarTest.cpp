// A menu bar in a window on the offscreen display: its menus opened by a press
// or a click on their titles or by Command+Escape, items chosen by the mouse
// and by keys, the key menu bar's shortcuts, and the window's hooks around it.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "app/Message.h"
#include "interface/InputState.h"
#include "interface/MenuBar.h"
#include "interface/MenuTestSupport.h"
#include "interface/View.h"
#include "interface/Window.h"

using namespace layer_test;
using namespace menu_test;

namespace {

// Counts the hooks around the bar's menus; shortcuts it handles itself are
// test codes too.
class BarWindow : public YWindow
{
public:
	BarWindow() : YWindow(YRect(100, 100, 499, 399), "menu bar test", Y_TITLED_WINDOW, 0) {}

	void MenusBeginning() override { beginnings++; }
	void MenusEnded() override { endings++; }

	std::atomic<int32> beginnings{0};
	std::atomic<int32> endings{0};
};

// Keeps the keys that reach it.
class KeyView : public YView
{
public:
	KeyView(YRect frame) : YView(frame, "keys", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW) {}

	void KeyDown(const char* bytes, int32 count) override
	{
		std::lock_guard<std::mutex> hold(lock);
		keys.push_back(std::string(bytes, count));
	}

	std::mutex lock;
	std::vector<std::string> keys;
};

class MenuBarTest : public testing::Test
{
protected:
	void SetUp() override
	{
		set_mouse_state(YPoint(5, 5), 0);
		target = new RecordingLooper;
		target->Run();
		window = new BarWindow;
		bar = new YMenuBar(YRect(0, 0, 399, 20), "MenuBar");
		file = new WatchedMenu("File");
		file->AddItem(Item("Open", 'tOPN', 'O'));
		file->AddItem(Item("Close", 'tCLS', 'W'));
		YMenuItem* quit = Item("Quit", 'tQUI', 'Q');
		quit->SetEnabled(false);
		file->AddItem(quit);
		file->SetTargetForItems(target);
		edit = new WatchedMenu("Edit");
		edit->AddItem(Item("Copy", 'tCPY', 'C'));
		edit->AddItem(Item("Paste", 'tPST', 'V', Y_SHIFT_KEY));
		edit->SetTargetForItems(target);
		size = new Watched<YPopUpMenu>("Small");
		size->AddItem(Item("Small", 'tSML'));
		size->AddItem(Item("Large", 'tLRG'));
		size->ItemAt(0)->SetMarked(true);
		size->SetTargetForItems(target);
		bar->AddItem(file);
		bar->AddItem(edit);
		bar->AddItem(size);
		window->AddChild(bar);
		keys = new KeyView(YRect(0, 30, 399, 299));
		window->AddChild(keys);
		window->Lock();
		keys->MakeFocus(true);
		window->Unlock();
		window->Lock();
		window->Show();
		window->Unlock();
		ASSERT_TRUE(Settle(window));
	}

	void TearDown() override
	{
		set_mouse_state(YPoint(5, 5), 0);
		EXPECT_TRUE(QuitAndWait(window));
		EXPECT_TRUE(QuitAndWait(target));
	}

	YPoint TitleCenter(int32 index)
	{
		window->Lock();
		YRect frame = bar->ItemAt(index)->Frame();
		YPoint center((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
		window->Unlock();
		return center;
	}

	bool Received(uint32 what)
	{
		return WaitFor([&] {
			std::vector<uint32> codes = target->Codes();
			return std::find(codes.begin(), codes.end(), what) != codes.end();
		});
	}

	RecordingLooper* target = nullptr;
	BarWindow* window = nullptr;
	YMenuBar* bar = nullptr;
	WatchedMenu* file = nullptr;
	WatchedMenu* edit = nullptr;
	Watched<YPopUpMenu>* size = nullptr;
	KeyView* keys = nullptr;
};

} // namespace

TEST_F(MenuBarTest, TheBarIsTheWindowsKeyMenuBarAndFitsItsFont)
{
	window->Lock();
	EXPECT_EQ(window->KeyMenuBar(), bar);
	float width, height;
	bar->GetPreferredSize(&width, &height);
	// It follows the window's sides, so only its height is fitted.
	EXPECT_EQ(bar->Frame().Height(), height);
	EXPECT_EQ(bar->Frame().Width(), 399);
	EXPECT_LT(bar->ItemAt(0)->Frame().right, bar->ItemAt(1)->Frame().left);
	window->Unlock();
}

TEST_F(MenuBarTest, AClickOnATitleOpensItsMenuAndAClickChoosesAnItem)
{
	Click(bar, TitleCenter(0));
	ASSERT_TRUE(WaitOpen(file));
	EXPECT_EQ(window->beginnings, 1);
	EXPECT_EQ(window->endings, 0);
	// The menu opens below its title.
	ASSERT_TRUE(file->LockLooper());
	YRect menuFrame = file->Window()->Frame();
	file->UnlockLooper();
	window->Lock();
	YRect title = bar->ConvertToScreen(bar->ItemAt(0)->Frame());
	window->Unlock();
	EXPECT_EQ(menuFrame.left, title.left);
	EXPECT_EQ(menuFrame.top, title.bottom + 1);

	ClickItem(file, 1);
	ASSERT_TRUE(Received('tCLS'));
	ASSERT_TRUE(WaitOpen(file, false));
	EXPECT_TRUE(WaitFor([&] { return window->endings == 1; }));
	EXPECT_EQ(target->Codes().size(), 1u);
}

TEST_F(MenuBarTest, APressDraggedToAnItemChoosesItOnRelease)
{
	MouseDown(bar, TitleCenter(1));
	ASSERT_TRUE(WaitOpen(edit));
	// The bar has the pointer while the button is held: its window gets the
	// moves, over the menu too.
	YPoint copy = ItemCenter(edit, 0);
	window->Lock();
	YPoint inWindow = window->ConvertFromScreen(copy);
	window->Unlock();
	PostMouse(window, Y_MOUSE_MOVED, inWindow, copy, Y_PRIMARY_MOUSE_BUTTON);
	PostMouse(window, Y_MOUSE_UP, inWindow, copy, 0);
	ASSERT_TRUE(Received('tCPY'));
	ASSERT_TRUE(WaitOpen(edit, false));
}

TEST_F(MenuBarTest, KeysMoveAlongTheBarAndIntoItsMenus)
{
	Click(bar, TitleCenter(0));
	ASSERT_TRUE(WaitOpen(file));
	// Right moves on to Edit, its first item selected; Down, Enter.
	TypeKey(window, "\x1d");
	ASSERT_TRUE(WaitOpen(edit));
	EXPECT_FALSE(file->open);
	TypeKey(window, "\x1f");
	TypeKey(window, "\n");
	ASSERT_TRUE(Received('tPST'));
	ASSERT_TRUE(WaitOpen(edit, false));
	// The keys went to the menus, not to the focus.
	ASSERT_TRUE(Settle(window));
	std::lock_guard<std::mutex> hold(keys->lock);
	EXPECT_TRUE(keys->keys.empty());
}

TEST_F(MenuBarTest, AClickElsewhereInTheWindowClosesTheMenus)
{
	Click(bar, TitleCenter(0));
	ASSERT_TRUE(WaitOpen(file));
	Click(keys, YPoint(300, 250));
	ASSERT_TRUE(WaitOpen(file, false));
	EXPECT_TRUE(WaitFor([&] { return window->endings == 1; }));
	ASSERT_TRUE(target->Settle());
	EXPECT_TRUE(target->Codes().empty());

	// So does a second click on the open title.
	Click(bar, TitleCenter(0));
	ASSERT_TRUE(WaitOpen(file));
	Click(bar, TitleCenter(0));
	ASSERT_TRUE(WaitOpen(file, false));
}

TEST_F(MenuBarTest, AClickThatClosedTheMenusBeforeItCameOpensNothing)
{
	// Opened from the keyboard, the menus see a press on the open title in
	// the pointer's state and close before its input reaches the bar.
	TypeKey(window, "\x1b", Y_COMMAND_KEY);
	ASSERT_TRUE(WaitOpen(file));
	YPoint inWindow, onScreen;
	WhereOf(bar, TitleCenter(0), &inWindow, &onScreen);
	bigtime_t pressed = system_time() - 1;
	set_mouse_state(onScreen, Y_PRIMARY_MOUSE_BUTTON);
	ASSERT_TRUE(WaitOpen(file, false));
	for (uint32 buttons : {uint32(Y_PRIMARY_MOUSE_BUTTON), 0u}) {
		YMessage* message = make_mouse_message(buttons != 0 ? Y_MOUSE_DOWN : Y_MOUSE_UP, inWindow,
		                                       onScreen, buttons, 0, 1, pressed);
		window->PostMessage(message);
		delete message;
	}
	set_mouse_state(onScreen, 0);
	ASSERT_TRUE(Settle(window));
	EXPECT_FALSE(file->open);
	EXPECT_EQ(file->attaches.load(), 1);
}

TEST_F(MenuBarTest, ChoosingFromALabelFromMarkedMenuRelabelsItsTitle)
{
	Click(bar, TitleCenter(2));
	ASSERT_TRUE(WaitOpen(size));
	ClickItem(size, 1);
	ASSERT_TRUE(Received('tLRG'));
	ASSERT_TRUE(WaitOpen(size, false));
	window->Lock();
	EXPECT_STREQ(bar->ItemAt(2)->Label(), "Large");
	EXPECT_TRUE(size->ItemAt(1)->IsMarked());
	EXPECT_FALSE(size->ItemAt(0)->IsMarked());
	// The bar was laid out again for the new label.
	EXPECT_EQ(bar->ItemAt(2)->Frame().Width() + 1, std::ceil(bar->StringWidth("Large")) + 2 * 8);
	window->Unlock();
}

TEST_F(MenuBarTest, ShortcutsOfTheKeyMenuBarInvokeTheirItems)
{
	struct Case
	{
		const char* key;
		uint32 modifiers;
		uint32 expected; // 0: no item; the key goes on to the focus
		bool reachesFocus;
	};
	const Case cases[] = {
	    {"o", Y_COMMAND_KEY, 'tOPN', false},
	    {"V", Y_COMMAND_KEY | Y_SHIFT_KEY, 'tPST', false},
	    // Without Shift, Paste's shortcut does not match.
	    {"v", Y_COMMAND_KEY, 0, true},
	    // A disabled item takes its key but does nothing.
	    {"q", Y_COMMAND_KEY, 0, false},
	    // Without Command a letter is typed.
	    {"o", 0, 0, true},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.modifiers));
		int32 beginnings = window->beginnings;
		TypeKey(window, c.key, c.modifiers);
		ASSERT_TRUE(Settle(window));
		if (c.expected != 0) {
			ASSERT_TRUE(Received(c.expected));
		} else {
			ASSERT_TRUE(target->Settle());
			EXPECT_TRUE(target->Codes().empty());
		}
		// The window updated its menus before the item was looked for.
		if (!c.reachesFocus) {
			EXPECT_EQ(window->beginnings, beginnings + 1);
		}
		std::lock_guard<std::mutex> hold(keys->lock);
		EXPECT_EQ(keys->keys.size(), c.reachesFocus ? 1u : 0u);
		keys->keys.clear();
		target->Forget();
	}

	// A shortcut of the window's own comes first.
	window->Lock();
	window->AddShortcut('c', Y_COMMAND_KEY, new YMessage('tWIN'), keys);
	window->Unlock();
	TypeKey(window, "c", Y_COMMAND_KEY);
	ASSERT_TRUE(Settle(window));
	ASSERT_TRUE(target->Settle());
	EXPECT_TRUE(target->Codes().empty());
}

TEST_F(MenuBarTest, CommandEscapeOpensTheFirstMenuForTheKeyboard)
{
	// Its first item is selected: Down moves on to Close, Enter chooses it.
	TypeKey(window, "\x1b", Y_COMMAND_KEY);
	ASSERT_TRUE(WaitOpen(file));
	EXPECT_EQ(window->beginnings, 1);
	TypeKey(window, "\x1f");
	TypeKey(window, "\n");
	ASSERT_TRUE(Received('tCLS'));
	ASSERT_TRUE(WaitOpen(file, false));
	EXPECT_TRUE(WaitFor([&] { return window->endings == 1; }));

	// Escape closes it again, choosing nothing; no key reached the focus.
	TypeKey(window, "\x1b", Y_COMMAND_KEY);
	ASSERT_TRUE(WaitOpen(file));
	TypeKey(window, "\x1b");
	ASSERT_TRUE(WaitOpen(file, false));
	EXPECT_TRUE(WaitFor([&] { return window->endings == 2; }));
	ASSERT_TRUE(target->Settle());
	EXPECT_EQ(target->Codes(), std::vector<uint32>{'tCLS'});
	ASSERT_TRUE(Settle(window));
	std::lock_guard<std::mutex> hold(keys->lock);
	EXPECT_TRUE(keys->keys.empty());
}
