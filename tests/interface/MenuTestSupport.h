// What the menu tests share: a looper that keeps the messages menu items send
// it, menus that tell when they open and close, and input aimed at a menu's
// items where its menu window shows them.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <vector>

#include "app/Looper.h"
#include "app/Message.h"
#include "interface/InputMessages.h"
#include "interface/InputState.h"
#include "interface/Menu.h"
#include "interface/MenuItem.h"
#include "interface/PopUpMenu.h"
#include "interface/WindowTestSupport.h"

namespace menu_test {

// The target of the menus' items: it keeps what it receives.
class RecordingLooper : public YLooper
{
public:
	RecordingLooper() : YLooper("menu test target") {}

	void MessageReceived(YMessage* message) override
	{
		// A ping says the looper has handled everything sent before it.
		if (message->what == kPing) {
			message->SendReply(kPing);
			return;
		}
		std::lock_guard<std::mutex> hold(fLock);
		fReceived.push_back(*message);
	}

	bool Settle()
	{
		YMessage ping(kPing), reply;
		return YMessenger(this).SendMessage(&ping, &reply, layer_test::kWaitTimeout,
		                                    layer_test::kWaitTimeout) == Y_OK;
	}

	std::vector<YMessage> Received()
	{
		std::lock_guard<std::mutex> hold(fLock);
		return fReceived;
	}

	std::vector<uint32> Codes()
	{
		std::lock_guard<std::mutex> hold(fLock);
		std::vector<uint32> codes;
		for (const YMessage& message : fReceived)
			codes.push_back(message.what);
		return codes;
	}

	void Forget()
	{
		std::lock_guard<std::mutex> hold(fLock);
		fReceived.clear();
	}

private:
	static constexpr uint32 kPing = 'tPNG';
	std::mutex fLock;
	std::vector<YMessage> fReceived;
};

// Quits a looper (a window) and waits until it is gone, so that nothing of it
// outlives the test.
inline bool QuitAndWait(YLooper* looper)
{
	YMessenger messenger(looper, looper);
	if (looper->Lock())
		looper->Quit();
	return layer_test::WaitFor([&] { return !messenger.IsValid(); });
}

// Whether the menu shows in a menu window now.
inline bool MenuShows(YMenu* menu)
{
	if (!menu->LockLooper())
		return false;
	bool shows = menu->Window() != nullptr;
	menu->UnlockLooper();
	return shows;
}

// Tells the tests when it is shown and when its menu window is gone.
template <class Base> class Watched : public Base
{
public:
	using Base::Base;

	void AttachedToWindow() override
	{
		Base::AttachedToWindow();
		{
			std::lock_guard<std::mutex> hold(fLock);
			fWindow = YMessenger(this->Window(), this->Window());
		}
		attaches++;
		open = true;
	}
	void DetachedFromWindow() override
	{
		open = false;
		Base::DetachedFromWindow();
	}

	// A messenger to the window the menu shows in (or showed in last).
	YMessenger WindowMessenger()
	{
		std::lock_guard<std::mutex> hold(fLock);
		return fWindow;
	}
	// Taken out of its window, and the window has gone away: the menu is its
	// owner's alone again.
	bool Closed() { return !open && !WindowMessenger().IsValid(); }

	std::atomic<bool> open{false};
	std::atomic<int32> attaches{0};

private:
	std::mutex fLock;
	YMessenger fWindow;
};

typedef Watched<YPopUpMenu> WatchedPopUp;
typedef Watched<YMenu> WatchedMenu;

inline YMenuItem* Item(const char* label, uint32 what, char shortcut = 0, uint32 modifiers = 0)
{
	return new YMenuItem(label, new YMessage(what), shortcut, modifiers);
}

// The centre of an item, on the screen, read with its menu's window locked.
inline YPoint ItemCenter(YMenu* menu, int32 index)
{
	EXPECT_TRUE(menu->LockLooper());
	YRect frame = menu->ItemAt(index)->Frame();
	YPoint center = menu->ConvertToScreen(YPoint(std::floor((frame.left + frame.right) / 2),
	                                             std::floor((frame.top + frame.bottom) / 2)));
	menu->UnlockLooper();
	return center;
}

// Input to the window the menu shows in, made at `when` (0: now); sent
// through a messenger, as the window may go away at any moment. As the
// display does, the pointer's state is set first, unless the input is to come
// late (setState false).
template <class Menu>
void SendToMenu(Menu* menu, uint32 what, YPoint screen, uint32 buttons, bigtime_t when,
                bool setState)
{
	YMessenger window = menu->WindowMessenger();
	YLooper* looper = nullptr;
	ASSERT_TRUE(window.LockTarget());
	window.Target(&looper);
	YPoint inWindow = static_cast<YWindow*>(looper)->ConvertFromScreen(screen);
	looper->Unlock();
	if (setState)
		set_mouse_state(screen, buttons);
	YMessage* message = make_mouse_message(what, inWindow, screen, buttons, 0, 1, when);
	window.SendMessage(message, static_cast<YHandler*>(nullptr), layer_test::kWaitTimeout);
	delete message;
}

// Input as the display posts it.
template <class Menu> void PostToMenu(Menu* menu, uint32 what, YPoint screen, uint32 buttons)
{
	SendToMenu(menu, what, screen, buttons, 0, true);
}

template <class Menu> void ClickItem(Menu* menu, int32 index)
{
	YPoint where = ItemCenter(menu, index);
	PostToMenu(menu, Y_MOUSE_DOWN, where, Y_PRIMARY_MOUSE_BUTTON);
	PostToMenu(menu, Y_MOUSE_UP, where, 0);
}

template <class Menu> void TypeToMenu(Menu* menu, const char* bytes)
{
	YMessenger window = menu->WindowMessenger();
	int32 rawChar = uint8(bytes[0]) < 0x80 ? tolower(uint8(bytes[0])) : uint8(bytes[0]);
	for (uint32 what : {Y_KEY_DOWN, Y_KEY_UP}) {
		YMessage* message = make_key_message(what, bytes, 0, rawChar, 0, false, 0);
		status_t status =
		    window.SendMessage(message, static_cast<YHandler*>(nullptr), layer_test::kWaitTimeout);
		delete message;
		// The key's release may find the menus closed by its press.
		if (what == Y_KEY_DOWN) {
			EXPECT_EQ(status, Y_OK);
		}
	}
}

// Until the menu shows, or until it has closed and its window is gone.
template <class Menu> bool WaitOpen(Menu* menu, bool open = true)
{
	return layer_test::WaitFor([&] { return open ? menu->open.load() : menu->Closed(); });
}

// Waits until the menu's window has handled what was sent before.
template <class Menu> bool SettleMenu(Menu* menu)
{
	YMessage ping('tPNG'), reply;
	return menu->WindowMessenger().SendMessage(&ping, &reply, layer_test::kWaitTimeout,
	                                           layer_test::kWaitTimeout) == Y_OK;
}

} // namespace menu_test
