// Pop-up menus on the offscreen display, driven as the user drives them:
// clicks and keys posted to their menu windows, the pointer's state moved for
// a menu opened by a press, menus filled as they open, tracking hooks, what
// the items draw, and the menu's own bookkeeping of items.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "app/Message.h"
#include "interface/Bitmap.h"
#include "interface/InputState.h"
#include "interface/MenuTestSupport.h"
#include "interface/Screen.h"
#include "interface/View.h"
#include "interface/Window.h"

using namespace layer_test;
using namespace menu_test;

namespace {

// Alpha, Beta, a separator, Gamma (disabled) and More (Xray, Yankee).
struct TestMenus
{
	WatchedPopUp* popUp;
	WatchedMenu* more;
};

TestMenus MakeMenus(YLooper* target)
{
	TestMenus menus;
	menus.popUp = new WatchedPopUp("test pop-up", false, false);
	menus.popUp->AddItem(Item("Alpha", 'tALP'));
	menus.popUp->AddItem(Item("Beta", 'tBET'));
	menus.popUp->AddSeparatorItem();
	YMenuItem* gamma = Item("Gamma", 'tGAM');
	gamma->SetEnabled(false);
	menus.popUp->AddItem(gamma);
	menus.more = new WatchedMenu("More");
	menus.more->AddItem(Item("Xray", 'tXRA'));
	menus.more->AddItem(Item("Yankee", 'tYAN'));
	menus.more->SetTargetForItems(target);
	menus.popUp->AddItem(menus.more);
	menus.popUp->SetTargetForItems(target);
	return menus;
}

class MenuTest : public testing::Test
{
protected:
	void SetUp() override
	{
		target = new RecordingLooper;
		target->Run();
		// No button is held unless a test presses one.
		set_mouse_state(YPoint(5, 5), 0);
	}

	void TearDown() override
	{
		set_mouse_state(YPoint(5, 5), 0);
		EXPECT_TRUE(QuitAndWait(target));
	}

	// Opens the pop-up at a point with no button held: it stays open until
	// the next click.
	void OpenAsync(YPopUpMenu* popUp, YPoint where = YPoint(300, 200))
	{
		EXPECT_EQ(popUp->Go(where, true, true, true), nullptr);
	}

	RecordingLooper* target = nullptr;
};

bool Received(RecordingLooper* target, uint32 what)
{
	return WaitFor([&] {
		for (uint32 code : target->Codes())
			if (code == what)
				return true;
		return false;
	});
}

} // namespace

TEST_F(MenuTest, AClickChoosesAnEnabledItemAndAClickOutsideChoosesNothing)
{
	struct Case
	{
		const char* what;
		int32 index; // -1: outside the menus
		uint32 expected;
	};
	const Case cases[] = {
	    {"an item", 1, 'tBET'},
	    {"outside", -1, 0},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		TestMenus menus = MakeMenus(target);
		std::unique_ptr<YPopUpMenu> owner(menus.popUp);
		OpenAsync(menus.popUp);
		ASSERT_TRUE(WaitOpen(menus.popUp));
		YMenuItem* beta = menus.popUp->ItemAt(1);

		// The separator and the disabled item do nothing; the menu stays.
		ClickItem(menus.popUp, 2);
		ClickItem(menus.popUp, 3);
		ASSERT_TRUE(SettleMenu(menus.popUp));
		EXPECT_TRUE(menus.popUp->open);

		if (c.index >= 0) {
			ClickItem(menus.popUp, c.index);
		} else {
			// A press anywhere else: the pointer's state says where.
			set_mouse_state(YPoint(20, 20), Y_PRIMARY_MOUSE_BUTTON);
		}
		ASSERT_TRUE(WaitOpen(menus.popUp, false));
		set_mouse_state(YPoint(20, 20), 0);
		if (c.expected != 0) {
			ASSERT_TRUE(Received(target, c.expected));
			std::vector<YMessage> got = target->Received();
			ASSERT_EQ(got.size(), 1u);
			void* source = nullptr;
			int32 index = -1;
			EXPECT_EQ(got[0].FindPointer("source", &source), Y_OK);
			EXPECT_EQ(source, beta);
			EXPECT_EQ(got[0].FindInt32("index", &index), Y_OK);
			EXPECT_EQ(index, 1);
			EXPECT_TRUE(got[0].HasData("when", Y_INT64_TYPE));
		} else {
			ASSERT_TRUE(target->Settle());
			EXPECT_TRUE(target->Codes().empty());
		}
		EXPECT_EQ(menus.popUp->Window(), nullptr);
		target->Forget();
	}
}

TEST_F(MenuTest, KeysMoveThroughItemsAndSubmenus)
{
	struct Case
	{
		const char* keys; // one byte per key
		uint32 expected;  // 0: nothing chosen, the menus closed
	};
	const Case cases[] = {
	    // Down selects Alpha, then Beta; Enter chooses.
	    {"\x1f\x1f\n", 'tBET'},
	    // Up wraps to More, past the disabled Gamma and the separator;
	    // Right opens it with Xray selected; Down, Enter.
	    {"\x1e\x1d\x1f\n", 'tYAN'},
	    // Left closes the submenu again, back on More; Up goes past Gamma
	    // and the separator to Beta.
	    {"\x1e\x1d\x1c\x1e\n", 'tBET'},
	    // A typed letter that only one item starts with chooses it.
	    {"a", 'tALP'},
	    // Escape closes the submenu, then the menu.
	    {"\x1e\x1d\x1b\x1b", 0},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.keys);
		TestMenus menus = MakeMenus(target);
		std::unique_ptr<YPopUpMenu> owner(menus.popUp);
		OpenAsync(menus.popUp);
		ASSERT_TRUE(WaitOpen(menus.popUp));
		for (const char* key = c.keys; *key != '\0'; key++) {
			char bytes[2] = {*key, '\0'};
			if (!menus.popUp->open)
				break;
			TypeToMenu(menus.popUp, bytes);
			if (*key == '\x1d') {
				ASSERT_TRUE(WaitOpen(menus.more));
			}
		}
		ASSERT_TRUE(WaitOpen(menus.popUp, false));
		EXPECT_FALSE(menus.more->open);
		if (c.expected != 0) {
			ASSERT_TRUE(Received(target, c.expected));
			EXPECT_EQ(target->Codes().size(), 1u);
		} else {
			ASSERT_TRUE(target->Settle());
			EXPECT_TRUE(target->Codes().empty());
		}
		target->Forget();
	}
}

TEST_F(MenuTest, HoveringOpensASubmenuWhoseItemIsChosenByAClick)
{
	TestMenus menus = MakeMenus(target);
	std::unique_ptr<YPopUpMenu> owner(menus.popUp);
	OpenAsync(menus.popUp);
	ASSERT_TRUE(WaitOpen(menus.popUp));
	PostToMenu(menus.popUp, Y_MOUSE_MOVED, ItemCenter(menus.popUp, 4), 0);
	ASSERT_TRUE(WaitOpen(menus.more));
	EXPECT_EQ(menus.more->Supermenu(), menus.popUp);

	// The submenu shows beside its item, its first item level with it.
	ASSERT_TRUE(menus.more->LockLooper());
	YRect moreFrame = menus.more->Window()->Frame();
	menus.more->UnlockLooper();
	ASSERT_TRUE(menus.popUp->LockLooper());
	YRect popUpFrame = menus.popUp->Window()->Frame();
	YRect itemFrame = menus.popUp->ConvertToScreen(menus.popUp->ItemAt(4)->Frame());
	menus.popUp->UnlockLooper();
	EXPECT_EQ(moreFrame.left, popUpFrame.right + 1);
	EXPECT_EQ(moreFrame.top, itemFrame.top - 1);

	// Moving to another item of the pop-up closes the submenu.
	PostToMenu(menus.popUp, Y_MOUSE_MOVED, ItemCenter(menus.popUp, 0), 0);
	ASSERT_TRUE(WaitOpen(menus.more, false));
	EXPECT_TRUE(menus.popUp->open);
	PostToMenu(menus.popUp, Y_MOUSE_MOVED, ItemCenter(menus.popUp, 4), 0);
	ASSERT_TRUE(WaitOpen(menus.more));
	ClickItem(menus.more, 0);
	ASSERT_TRUE(Received(target, 'tXRA'));
	ASSERT_TRUE(WaitOpen(menus.popUp, false));
	EXPECT_FALSE(menus.more->open);
	EXPECT_EQ(menus.more->Window(), nullptr);
}

TEST_F(MenuTest, InputThatComesLateDoesNotTakeTheMenusBack)
{
	TestMenus menus = MakeMenus(target);
	std::unique_ptr<YPopUpMenu> owner(menus.popUp);
	OpenAsync(menus.popUp);
	ASSERT_TRUE(WaitOpen(menus.popUp));
	// The pointer passes Alpha on its way to More faster than the pop-up's
	// window reads its queue: the menus follow the pointer's state, and the
	// move over Alpha arrives after the submenu has opened.
	YPoint alpha = ItemCenter(menus.popUp, 0);
	bigtime_t overAlpha = system_time() - 1;
	set_mouse_state(ItemCenter(menus.popUp, 4), 0);
	ASSERT_TRUE(WaitOpen(menus.more));
	SendToMenu(menus.popUp, Y_MOUSE_MOVED, alpha, 0, overAlpha, false);
	ASSERT_TRUE(SettleMenu(menus.popUp));
	EXPECT_TRUE(menus.more->open);

	// A press and a release that come as late still count.
	YPoint xray = ItemCenter(menus.more, 0);
	SendToMenu(menus.more, Y_MOUSE_DOWN, xray, Y_PRIMARY_MOUSE_BUTTON, overAlpha, false);
	SendToMenu(menus.more, Y_MOUSE_UP, xray, 0, overAlpha, false);
	ASSERT_TRUE(Received(target, 'tXRA'));
	ASSERT_TRUE(WaitOpen(menus.popUp, false));
}

TEST_F(MenuTest, ASubmenuDeletedWhileItShowsTakesItsWindowAlong)
{
	TestMenus menus = MakeMenus(target);
	std::unique_ptr<YPopUpMenu> owner(menus.popUp);
	OpenAsync(menus.popUp);
	ASSERT_TRUE(WaitOpen(menus.popUp));
	PostToMenu(menus.popUp, Y_MOUSE_MOVED, ItemCenter(menus.popUp, 4), 0);
	ASSERT_TRUE(WaitOpen(menus.more));
	YMessenger submenuWindow = menus.more->WindowMessenger();

	// As a program would, with the pop-up's window locked.
	ASSERT_TRUE(menus.popUp->LockLooper());
	delete menus.popUp->ItemAt(4);
	menus.popUp->UnlockLooper();
	EXPECT_TRUE(WaitFor([&] { return !submenuWindow.IsValid(); }));

	// The pop-up carries on without it.
	EXPECT_TRUE(menus.popUp->open);
	ClickItem(menus.popUp, 0);
	ASSERT_TRUE(Received(target, 'tALP'));
	ASSERT_TRUE(WaitOpen(menus.popUp, false));
}

namespace {

// A view that opens its pop-up on a press and waits for the choice, as a
// folder window's count view does.
class PressingView : public YView
{
public:
	PressingView(YRect frame, YPopUpMenu* popUp)
	    : YView(frame, "pressing", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW), fPopUp(popUp)
	{
	}

	void MouseDown(YPoint where) override
	{
		YPoint screen = ConvertToScreen(where);
		YRect clickToOpen(screen.x - 5, screen.y - 5, screen.x + 5, screen.y + 5);
		chosen = fPopUp->Go(screen, true, false, clickToOpen, false);
		done = true;
	}

	std::atomic<YMenuItem*> chosen{nullptr};
	std::atomic<bool> done{false};

private:
	YPopUpMenu* fPopUp;
};

} // namespace

TEST_F(MenuTest, APressOpensASynchronousPopUpThatFollowsThePointerState)
{
	struct Case
	{
		const char* what;
		bool releaseInClickRect;
		int32 releaseOver; // -1: far outside
		int32 expected;    // index of the item Go answers, -1 for none
	};
	const Case cases[] = {
	    {"dragged to an item and released", false, 1, 1},
	    {"released far away", false, -1, -1},
	    {"released where pressed, then an item clicked", true, 0, 0},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		TestMenus menus = MakeMenus(target);
		std::unique_ptr<YPopUpMenu> owner(menus.popUp);
		YWindow* window = new YWindow(YRect(100, 100, 399, 299), "presser", Y_TITLED_WINDOW, 0);
		PressingView* view = new PressingView(window->Bounds(), menus.popUp);
		window->AddChild(view);
		window->Lock();
		window->Show();
		window->Unlock();
		ASSERT_TRUE(Settle(window));

		MouseDown(view, YPoint(50, 40));
		ASSERT_TRUE(WaitOpen(menus.popUp));
		YPoint pressed(150, 140);
		if (c.releaseInClickRect) {
			// The release where the press began leaves the menu open.
			PostToMenu(menus.popUp, Y_MOUSE_UP, pressed, 0);
			ASSERT_TRUE(SettleMenu(menus.popUp));
			EXPECT_TRUE(menus.popUp->open);
			EXPECT_FALSE(view->done);
			ClickItem(menus.popUp, c.releaseOver);
		} else {
			// The pressed window has the pointer: only its state tells the
			// menu where it is.
			YPoint where =
			    c.releaseOver >= 0 ? ItemCenter(menus.popUp, c.releaseOver) : YPoint(900, 700);
			set_mouse_state(where, Y_PRIMARY_MOUSE_BUTTON);
			set_mouse_state(where, 0);
		}
		ASSERT_TRUE(WaitFor([&] { return view->done.load(); }));
		YMenuItem* expected = c.expected >= 0 ? menus.popUp->ItemAt(c.expected) : nullptr;
		EXPECT_EQ(view->chosen.load(), expected);
		EXPECT_FALSE(menus.popUp->open);
		if (expected != nullptr) {
			// Go delivers the choice too.
			ASSERT_TRUE(Received(target, expected->Command()));
		}
		EXPECT_TRUE(QuitAndWait(window));
		target->Forget();
		set_mouse_state(YPoint(5, 5), 0);
	}
}

namespace {

// Tells when it is deleted.
class MortalPopUp : public WatchedPopUp
{
public:
	MortalPopUp(std::atomic<bool>* deleted)
	    : WatchedPopUp("mortal", false, false), fDeleted(deleted)
	{
	}
	~MortalPopUp() override { *fDeleted = true; }

private:
	std::atomic<bool>* fDeleted;
};

} // namespace

TEST_F(MenuTest, AnAsynchronousPopUpThatDestroysItselfGoesWhenItCloses)
{
	std::atomic<bool> deleted{false};
	MortalPopUp* popUp = new MortalPopUp(&deleted);
	popUp->AddItem(Item("Only", 'tONL'));
	popUp->SetTargetForItems(target);
	popUp->SetAsyncAutoDestruct(true);
	EXPECT_TRUE(popUp->AsyncAutoDestruct());
	OpenAsync(popUp);
	ASSERT_TRUE(WaitOpen(popUp));
	ClickItem(popUp, 0);
	ASSERT_TRUE(Received(target, 'tONL'));
	EXPECT_TRUE(WaitFor([&] { return deleted.load(); }));
}

TEST_F(MenuTest, WithoutOpenAnywayAReleasedButtonOpensNothing)
{
	TestMenus menus = MakeMenus(target);
	std::unique_ptr<YPopUpMenu> owner(menus.popUp);
	EXPECT_EQ(menus.popUp->Go(YPoint(300, 200), true, false, false), nullptr);
	EXPECT_EQ(menus.popUp->Window(), nullptr);
	EXPECT_EQ(menus.popUp->attaches, 0);
}

namespace {

// Adds three items a call until it has nine, noting each call, where it was
// called and whether the menu was drawn since the call before.
class SteppedMenu : public Watched<YPopUpMenu>
{
public:
	SteppedMenu(int32 limit) : Watched<YPopUpMenu>("stepped", false, false), fLimit(limit) {}

	bool AddDynamicItem(add_state state) override
	{
		std::lock_guard<std::mutex> hold(lock);
		states.push_back(state);
		onWindowThread.push_back(YLooper::LooperForThread(find_thread(nullptr)) == Window());
		drawnBetween.push_back(draws > 0);
		draws = 0;
		if (state == Y_ABORT)
			return false;
		// Without a limit the build never ends, but stops growing.
		for (int32 i = 0; i < 3 && CountItems() < (fLimit < 0 ? 30 : fLimit); i++) {
			std::string label = "Item " + std::to_string(CountItems());
			AddItem(new YMenuItem(label.c_str(), new YMessage('tITM')));
		}
		return fLimit < 0 || CountItems() < fLimit;
	}

	void Draw(YRect update) override
	{
		YPopUpMenu::Draw(update);
		std::lock_guard<std::mutex> hold(lock);
		draws++;
	}

	std::mutex lock;
	std::vector<add_state> states;
	std::vector<bool> onWindowThread;
	std::vector<bool> drawnBetween;
	int32 draws = 0;

private:
	int32 fLimit;
};

} // namespace

TEST_F(MenuTest, ADynamicMenuIsFilledInStepsDrawnInBetween)
{
	std::unique_ptr<SteppedMenu> menu(new SteppedMenu(9));
	OpenAsync(menu.get());
	ASSERT_TRUE(WaitOpen(menu.get()));
	ASSERT_TRUE(WaitFor([&] {
		std::lock_guard<std::mutex> hold(menu->lock);
		return menu->states.size() == 3;
	}));
	ASSERT_TRUE(menu->LockLooper());
	EXPECT_EQ(menu->CountItems(), 9);
	// The window grew with the items.
	float width, height;
	menu->GetPreferredSize(&width, &height);
	EXPECT_EQ(menu->Window()->Bounds().Height(), height);
	EXPECT_EQ(menu->ItemAt(8)->Frame().bottom + 1, height);
	menu->UnlockLooper();
	{
		std::lock_guard<std::mutex> hold(menu->lock);
		EXPECT_EQ(menu->states,
		          (std::vector<add_state>{Y_INITIAL_ADD, Y_PROCESSING, Y_PROCESSING}));
		EXPECT_EQ(menu->onWindowThread, (std::vector<bool>{true, true, true}));
		EXPECT_TRUE(menu->drawnBetween[1]);
		EXPECT_TRUE(menu->drawnBetween[2]);
	}
	TypeToMenu(menu.get(), "\x1b");
	ASSERT_TRUE(WaitOpen(menu.get(), false));
	std::lock_guard<std::mutex> hold(menu->lock);
	// A finished build is not told of the closing.
	EXPECT_EQ(menu->states.size(), 3u);
}

TEST_F(MenuTest, ClosingADynamicMenuDuringItsBuildAbortsIt)
{
	std::unique_ptr<SteppedMenu> menu(new SteppedMenu(-1));
	OpenAsync(menu.get());
	ASSERT_TRUE(WaitOpen(menu.get()));
	ASSERT_TRUE(WaitFor([&] {
		std::lock_guard<std::mutex> hold(menu->lock);
		return menu->states.size() >= 2;
	}));
	TypeToMenu(menu.get(), "\x1b");
	ASSERT_TRUE(WaitOpen(menu.get(), false));
	std::lock_guard<std::mutex> hold(menu->lock);
	ASSERT_GE(menu->states.size(), 3u);
	EXPECT_EQ(menu->states.front(), Y_INITIAL_ADD);
	EXPECT_EQ(menu->states.back(), Y_ABORT);
	for (size_t i = 1; i + 1 < menu->states.size(); i++)
		EXPECT_EQ(menu->states[i], Y_PROCESSING);
}

namespace {

struct HookState
{
	std::atomic<int32> calls{0};
	std::atomic<bool> stop{false};
	std::atomic<YMenu*> menu{nullptr};
};

bool TestHook(YMenu* menu, void* state)
{
	HookState* hook = static_cast<HookState*>(state);
	hook->menu = menu;
	hook->calls++;
	return hook->stop;
}

} // namespace

TEST_F(MenuTest, ATrackingHookThatAnswersTrueClosesTheMenus)
{
	TestMenus menus = MakeMenus(target);
	std::unique_ptr<YPopUpMenu> owner(menus.popUp);
	HookState hook;
	menus.popUp->SetTrackingHook(TestHook, &hook);
	OpenAsync(menus.popUp);
	ASSERT_TRUE(WaitOpen(menus.popUp));
	ASSERT_TRUE(WaitFor([&] { return hook.calls > 0; }));
	EXPECT_EQ(hook.menu.load(), menus.popUp);
	EXPECT_TRUE(menus.popUp->open);
	hook.stop = true;
	ASSERT_TRUE(WaitOpen(menus.popUp, false));
	ASSERT_TRUE(target->Settle());
	EXPECT_TRUE(target->Codes().empty());
}

namespace {

// An item that draws a coloured block as its content.
class BlockItem : public YMenuItem
{
public:
	BlockItem() : YMenuItem("block", new YMessage('tBLK')) {}

protected:
	void GetContentSize(float* width, float* height) override
	{
		*width = 30;
		*height = 24;
	}
	void DrawContent() override
	{
		YPoint at = ContentLocation();
		Menu()->SetHighColor(220, 0, 0);
		Menu()->FillRect(YRect(at.x, at.y, at.x + 29, at.y + 23));
	}
};

uint32 Rgb(rgb_color color)
{
	return uint32(color.red) << 16 | uint32(color.green) << 8 | color.blue;
}

} // namespace

TEST_F(MenuTest, ItemsDrawTheirContentAndTheSelectionOnTheScreen)
{
	std::unique_ptr<WatchedPopUp> popUp(new WatchedPopUp("drawn", false, false));
	popUp->AddItem(Item("Plain", 'tPLN'));
	popUp->AddItem(new BlockItem);
	OpenAsync(popUp.get(), YPoint(200, 150));
	ASSERT_TRUE(WaitOpen(popUp.get()));
	ASSERT_TRUE(popUp->LockLooper());
	YRect plain = popUp->ConvertToScreen(popUp->ItemAt(0)->Frame());
	YRect block = popUp->ConvertToScreen(popUp->ItemAt(1)->Frame());
	popUp->UnlockLooper();
	// The content's size makes the item's, with room above and below.
	EXPECT_EQ(block.Height() + 1, 24 + 4);
	EXPECT_TRUE(ScreenShows(int32(block.left) + 16 + 15, int32(block.top) + 2 + 12, 0xDC0000));

	// The hovered item is drawn selected, left of its label too.
	uint32 selection = Rgb(ui_color(Y_MENU_SELECTION_BACKGROUND_COLOR));
	uint32 background = Rgb(ui_color(Y_MENU_BACKGROUND_COLOR));
	YPoint spot(plain.left + 3, plain.top + 2);
	EXPECT_TRUE(ScreenShows(int32(spot.x), int32(spot.y), background));
	PostToMenu(popUp.get(), Y_MOUSE_MOVED, ItemCenter(popUp.get(), 0), 0);
	EXPECT_TRUE(ScreenShows(int32(spot.x), int32(spot.y), selection));
	TypeToMenu(popUp.get(), "\x1b");
	ASSERT_TRUE(WaitOpen(popUp.get(), false));
}

TEST_F(MenuTest, SeparatorsFollowTheMenuSettings)
{
	menu_info saved;
	ASSERT_EQ(get_menu_info(&saved), Y_OK);
	EXPECT_TRUE(saved.click_to_open);
	EXPECT_EQ(saved.separator, 0);
	menu_info bad = saved;
	bad.separator = 3;
	EXPECT_EQ(set_menu_info(&bad), Y_BAD_VALUE);

	struct Case
	{
		int32 style;
		int32 lines;
		float inset;
	};
	for (const Case& c : {Case{0, 2, 1}, Case{1, 2, 10}, Case{2, 3, 10}}) {
		SCOPED_TRACE(c.style);
		// Each menu in a place of its own, so that none is taken for another.
		YPoint where(150 + 120 * c.style, 150);
		menu_info info = saved;
		info.separator = c.style;
		ASSERT_EQ(set_menu_info(&info), Y_OK);
		std::unique_ptr<WatchedPopUp> popUp(new WatchedPopUp("separated", false, false));
		popUp->AddItem(Item("Above", 'tABV'));
		popUp->AddSeparatorItem();
		popUp->AddItem(Item("Below", 'tBLW'));
		OpenAsync(popUp.get(), where);
		ASSERT_TRUE(WaitOpen(popUp.get()));
		ASSERT_TRUE(popUp->LockLooper());
		YRect line = popUp->ConvertToScreen(popUp->ItemAt(1)->Frame());
		popUp->UnlockLooper();
		uint32 background = Rgb(ui_color(Y_MENU_BACKGROUND_COLOR));
		int32 x = int32(line.left + 12);
		// The lines drawn across the separator, once the menu shows.
		auto lines = [&] {
			if (ScreenPixel(x, int32(line.top)) != int64(background))
				return -1;
			int32 count = 0;
			for (int32 y = int32(line.top); y <= int32(line.bottom); y++)
				count += ScreenPixel(x, y) != int64(background) ? 1 : 0;
			return count;
		};
		EXPECT_TRUE(WaitFor([&] { return lines() == c.lines; })) << lines();
		// Inside the inset, no line.
		EXPECT_EQ(ScreenPixel(int32(line.left + c.inset - 1), int32((line.top + line.bottom) / 2)),
		          int64(background));
		TypeToMenu(popUp.get(), "\x1b");
		ASSERT_TRUE(WaitOpen(popUp.get(), false));
	}
	set_menu_info(&saved);
}

TEST_F(MenuTest, MenusFindTheirItemsAndOwnThem)
{
	TestMenus menus = MakeMenus(target);
	std::unique_ptr<YPopUpMenu> owner(menus.popUp);
	YMenu* popUp = menus.popUp;
	EXPECT_EQ(popUp->CountItems(), 5);
	// Found here and in submenus, by command and by label.
	EXPECT_EQ(popUp->FindItem('tBET'), popUp->ItemAt(1));
	EXPECT_EQ(popUp->FindItem('tYAN'), menus.more->ItemAt(1));
	EXPECT_EQ(popUp->FindItem("Xray"), menus.more->ItemAt(0));
	EXPECT_EQ(popUp->FindItem("More"), popUp->ItemAt(4));
	EXPECT_EQ(popUp->FindItem('none'), nullptr);
	EXPECT_EQ(popUp->FindItem("none"), nullptr);
	EXPECT_EQ(popUp->IndexOf(menus.more), 4);
	EXPECT_EQ(popUp->SubmenuAt(4), menus.more);
	EXPECT_EQ(menus.more->Supermenu(), popUp);
	EXPECT_EQ(menus.more->Superitem(), popUp->ItemAt(4));
	EXPECT_FALSE(popUp->ItemAt(3)->IsEnabled());
	EXPECT_FALSE(popUp->ItemAt(2)->IsEnabled());

	// An item is in one menu at a time; a removed item is the caller's.
	YMenuItem* alpha = popUp->ItemAt(0);
	EXPECT_FALSE(menus.more->AddItem(alpha));
	EXPECT_EQ(popUp->RemoveItem(int32(0)), alpha);
	EXPECT_EQ(alpha->Menu(), nullptr);
	EXPECT_TRUE(menus.more->AddItem(alpha, 0));
	EXPECT_EQ(menus.more->IndexOf(alpha), 0);
	// A menu cannot hold the item that opens it.
	YMenuItem* moreItem = popUp->RemoveItem(popUp->IndexOf(menus.more));
	ASSERT_NE(moreItem, nullptr);
	EXPECT_FALSE(menus.more->AddItem(moreItem));
	EXPECT_TRUE(popUp->AddItem(moreItem));
	EXPECT_TRUE(popUp->RemoveItems(0, 2, true));
	EXPECT_EQ(popUp->CountItems(), 2);

	// Radio mode keeps one item marked; a disabled menu disables its items.
	menus.more->SetRadioMode(true);
	menus.more->ItemAt(0)->SetMarked(true);
	menus.more->ItemAt(1)->SetMarked(true);
	EXPECT_FALSE(menus.more->ItemAt(0)->IsMarked());
	EXPECT_EQ(menus.more->FindMarkedIndex(), 1);
	menus.more->SetEnabled(false);
	EXPECT_FALSE(menus.more->ItemAt(0)->IsEnabled());
	EXPECT_FALSE(popUp->ItemAt(1)->IsEnabled());

	// Deleting an item deletes its submenu; the menu forgets the item.
	delete popUp->ItemAt(1);
	EXPECT_EQ(popUp->CountItems(), 1);
}

TEST_F(MenuTest, AnArchivedMenuComesBackWithItsItems)
{
	YMenu menu("archived");
	menu.AddItem(Item("Open", 'tOPN', 'O', Y_SHIFT_KEY));
	menu.AddSeparatorItem();
	YMenu* submenu = new YMenu("Sub");
	YMenuItem* marked = Item("Marked", 'tMRK');
	marked->SetMarked(true);
	marked->SetEnabled(false);
	submenu->AddItem(marked);
	menu.AddItem(submenu);
	YMessage archive;
	ASSERT_EQ(menu.Archive(&archive, true), Y_OK);

	std::unique_ptr<YMenu> copy(dynamic_cast<YMenu*>(instantiate_object(&archive)));
	ASSERT_NE(copy, nullptr);
	EXPECT_STREQ(copy->Name(), "archived");
	ASSERT_EQ(copy->CountItems(), 3);
	uint32 modifiers = 0;
	EXPECT_EQ(copy->ItemAt(0)->Shortcut(&modifiers), 'O');
	EXPECT_EQ(modifiers, uint32(Y_SHIFT_KEY | Y_COMMAND_KEY));
	EXPECT_EQ(copy->ItemAt(0)->Command(), uint32('tOPN'));
	EXPECT_NE(dynamic_cast<YSeparatorItem*>(copy->ItemAt(1)), nullptr);
	ASSERT_NE(copy->SubmenuAt(2), nullptr);
	YMenuItem* restored = copy->SubmenuAt(2)->ItemAt(0);
	EXPECT_STREQ(restored->Label(), "Marked");
	EXPECT_TRUE(restored->IsMarked());
	EXPECT_FALSE(restored->IsEnabled());
}

// An archive holds archives of the objects its own owns; one of another class
// than its place needs (a bitmap among a view's children, a view as a menu's
// item or an item's submenu) is refused and deleted, never kept or leaked.
TEST(ArchiveChildrenTest, ChildrenOfTheWrongClassAreRefusedAndDeleted)
{
	auto archiveOf = [](const YArchivable& object) {
		YMessage archive;
		EXPECT_EQ(object.Archive(&archive, true), Y_OK);
		return archive;
	};
	YMessage bitmap = archiveOf(YBitmap(YRect(0, 0, 7, 7), Y_RGBA32));
	YMessage view = archiveOf(YView(YRect(0, 0, 9, 9), "child", Y_FOLLOW_NONE, 0));
	YMessage item = archiveOf(YMenuItem("Item", nullptr));
	YMessage menu = archiveOf(YMenu("Menu"));

	struct Case
	{
		const char* what;
		YMessage parent;
		const char* field;
		std::vector<const YMessage*> children;
		int32 kept; // how many of them the parent keeps
	};
	Case cases[] = {
	    {"a view's children",
	     archiveOf(YView(YRect(0, 0, 99, 99), "parent", 0, 0)),
	     "_views",
	     {&bitmap, &view, &item, &menu},
	     2}, // the view and the menu, a view too
	    {"a menu's items", archiveOf(YMenu("Parent")), "_items", {&view, &bitmap, &item, &menu}, 1},
	    {"an item's submenu, a view",
	     archiveOf(YMenuItem("Parent", nullptr)),
	     "_submenu",
	     {&view},
	     0},
	    {"an item's submenu, a bitmap",
	     archiveOf(YMenuItem("Parent", nullptr)),
	     "_submenu",
	     {&bitmap},
	     0},
	    {"an item's submenu, a menu",
	     archiveOf(YMenuItem("Parent", nullptr)),
	     "_submenu",
	     {&menu},
	     1},
	};
	for (Case& c : cases) {
		SCOPED_TRACE(c.what);
		for (const YMessage* child : c.children)
			c.parent.AddMessage(c.field, child);
		std::unique_ptr<YArchivable> made(instantiate_object(&c.parent));
		ASSERT_NE(made, nullptr);
		if (YMenu* parentMenu = dynamic_cast<YMenu*>(made.get())) {
			ASSERT_EQ(parentMenu->CountItems(), c.kept);
			EXPECT_STREQ(parentMenu->ItemAt(0)->Label(), "Item");
		} else if (YView* parentView = dynamic_cast<YView*>(made.get())) {
			ASSERT_EQ(parentView->CountChildren(), c.kept);
			EXPECT_STREQ(parentView->ChildAt(0)->Name(), "child");
			EXPECT_NE(dynamic_cast<YMenu*>(parentView->ChildAt(1)), nullptr);
		} else {
			YMenuItem* parentItem = dynamic_cast<YMenuItem*>(made.get());
			ASSERT_NE(parentItem, nullptr);
			EXPECT_EQ(parentItem->Submenu() != nullptr, c.kept == 1);
			if (parentItem->Submenu() != nullptr) {
				EXPECT_STREQ(parentItem->Submenu()->Name(), "Menu");
			}
		}
	}
	// What was refused was deleted: the leak check at the end of the run
	// finds nothing of it.
}
