// Input for tests of windows, posted as the display posts it: mouse and key
// messages built by the interface kit's own builders, with the pointer's state
// set as the display would set it. Any kit's GUI tests may use these (with
// platform_test_main).
#pragma once

#include <cstring>

#include "app/AppDefs.h"
#include "app/Message.h"
#include "app/Messenger.h"
#include "display/LayerTest.h"
#include "interface/InputMessages.h"
#include "interface/InputState.h"
#include "interface/View.h"
#include "interface/Window.h"
#include "interface/WindowDirectory.h"

namespace layer_test {

// A point of the view in window and screen coordinates.
inline void WhereOf(YView* view, YPoint where, YPoint* inWindow, YPoint* onScreen)
{
	YWindow* window = view->Window();
	window->Lock();
	*onScreen = view->ConvertToScreen(where);
	*inWindow = window->ConvertFromScreen(*onScreen);
	window->Unlock();
}

inline void PostMouse(YWindow* window, uint32 what, YPoint inWindow, YPoint onScreen,
                      uint32 buttons, uint32 modifiers = 0, int32 clicks = 1)
{
	set_mouse_state(onScreen, buttons);
	YMessage* message = make_mouse_message(what, inWindow, onScreen, buttons, modifiers, clicks, 0);
	window->PostMessage(message);
	delete message;
}

inline void MouseDown(YView* view, YPoint where, uint32 buttons = Y_PRIMARY_MOUSE_BUTTON,
                      uint32 modifiers = 0, int32 clicks = 1)
{
	YPoint inWindow, onScreen;
	WhereOf(view, where, &inWindow, &onScreen);
	PostMouse(view->Window(), Y_MOUSE_DOWN, inWindow, onScreen, buttons, modifiers, clicks);
}

inline void MouseMove(YView* view, YPoint where, uint32 buttons = 0)
{
	YPoint inWindow, onScreen;
	WhereOf(view, where, &inWindow, &onScreen);
	PostMouse(view->Window(), Y_MOUSE_MOVED, inWindow, onScreen, buttons);
}

inline void MouseUp(YView* view, YPoint where)
{
	YPoint inWindow, onScreen;
	WhereOf(view, where, &inWindow, &onScreen);
	PostMouse(view->Window(), Y_MOUSE_UP, inWindow, onScreen, 0);
}

inline void Click(YView* view, YPoint where, uint32 buttons = Y_PRIMARY_MOUSE_BUTTON,
                  uint32 modifiers = 0, int32 clicks = 1)
{
	MouseDown(view, where, buttons, modifiers, clicks);
	MouseUp(view, where);
}

// A key pressed and released: `bytes` as typed, `rawChar` the key's own
// character (the bytes' first when 0).
inline void TypeKey(YWindow* window, const char* bytes, uint32 modifiers = 0, int32 rawChar = 0,
                    int32 key = 0)
{
	if (rawChar == 0)
		rawChar = uint8(bytes[0]) < 0x80 ? tolower(uint8(bytes[0])) : uint8(bytes[0]);
	set_modifiers_state(modifiers);
	for (uint32 what : {Y_KEY_DOWN, Y_KEY_UP}) {
		YMessage* message = make_key_message(what, bytes, modifiers, rawChar, key, false, 0);
		window->PostMessage(message);
		delete message;
	}
	set_modifiers_state(0);
}

// Quits the window and waits until it is gone, so that no window thread
// outlives the test (or the display).
inline bool Close(YWindow* window)
{
	YMessenger messenger(window, window);
	if (!window->Lock())
		return true;
	window->Quit();
	return WaitFor([&] { return !messenger.IsValid(); });
}

// Waits until the window has handled every message posted before: a message
// it does not know is answered once it gets to it.
inline bool Settle(YWindow* window)
{
	YMessage ping('tPNG');
	YMessage reply;
	return YMessenger(window, window).SendMessage(&ping, &reply, kWaitTimeout, kWaitTimeout) ==
	       Y_OK;
}

// The first shown window of class T that this process runs (an alert, say),
// once it shows; an invalid messenger when none comes in time.
template <class T> YMessenger WaitForWindow(bigtime_t timeout = kWaitTimeout)
{
	YMessenger found;
	WaitFor(
	    [&] {
		    for (const YMessenger& target : interface_private::WindowDirectory::LocalTargets()) {
			    if (target.LockTargetWithTimeout(100000) != Y_OK)
				    continue;
			    YLooper* looper = nullptr;
			    target.Target(&looper);
			    T* window = dynamic_cast<T*>(looper);
			    bool shown = window != nullptr && !window->IsHidden();
			    looper->Unlock();
			    if (shown) {
				    found = target;
				    return true;
			    }
		    }
		    return false;
	    },
	    timeout);
	return found;
}

} // namespace layer_test
