// The parts of YWindow its sources share: shortcuts, the state of the mouse as
// the window follows it, the native style of a look and feel, and what the
// kit's other classes may set on a window. Internal to the interface kit.
#pragma once

#include <memory>
#include <vector>

#include "app/Message.h"
#include "display/DisplayTypes.h"
#include "interface/Window.h"

struct YWindow::Shortcut
{
	uint32 key;
	uint32 modifiers;
	std::unique_ptr<YMessage> message;
	YHandler* target;
};

struct YWindow::MouseTracking
{
	// The view last under the pointer, and the view that gets the pointer
	// until the buttons are released (SetMouseEventMask), with whether the
	// pointer was inside it.
	YView* under = nullptr;
	YView* grabbing = nullptr;
	bool grabInside = false;
	uint32 buttons = 0;
	YPoint where;
	// Views that asked for every pointer event (SetEventMask).
	std::vector<YView*> pointerViews;
	// The view under a drag from anywhere, and its message.
	YView* dragUnder = nullptr;
	// Rectangle tracking, in window coordinates.
	bool tracking = false;
	YView* trackView = nullptr;
	YRect trackRect;
	uint32 trackHow = 0;
	YPoint trackStart;
	bool trackDrawn = false;
	YRect trackDrawnRect;
	// The view whose cursor the window shows.
	YView* cursorView = nullptr;
};

namespace interface_private {

// Installs the display hook of YApplication::Run and the listeners that tell
// every window of a workspace switch or a change of the screen (the kit's
// start does).
void InstallWindowHooks();
// Stops the program with a message naming what was used, when the kit has not
// been started (interface/InterfaceKit.h).
void require_interface_kit(const char* what);

display::WindowStyle StyleFor(window_look look, window_feel feel, uint32 flags);
// Hands input and drops to the views they are for; the first common filter of
// every window.
void InstallInputTargetFilter(YWindow* window);
// 0 desktop, 1 normal, 2 floating and modal windows.
int32 LevelFor(window_look look, window_feel feel);
// Waits until the thread of every window that has quit has ended, all of it
// (its Qt per-thread data too), so that none still runs while the process
// exits. Windows that have not quit are not waited for.
void WaitForQuitWindowThreads();

struct WindowAccess
{
	static YWindow::MouseTracking& Mouse(YWindow* window) { return *window->fMouse; }
	static WindowHost& Host(YWindow* window) { return *window->fHost; }
};

} // namespace interface_private
