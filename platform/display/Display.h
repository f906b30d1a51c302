// The display: Qt's application object and event loop on the process's main
// thread. Everything the layer shows goes through it; other threads hand it
// work with Perform and never touch a Qt object themselves.
//
// Lifecycle: Start makes the Qt application (on the main thread, once), Run
// turns its event loop until Quit. Work performed before Run is kept and done
// when the loop starts; work performed on the display thread is done at once.
// With no DISPLAY and no WAYLAND_DISPLAY in the environment, and no
// QT_QPA_PLATFORM, the display runs offscreen.
#pragma once

#include <functional>
#include <vector>

#include "display/DisplayTypes.h"
#include "support/SupportDefs.h"

namespace display {

// Makes the Qt application when there is none yet. Only the process's main
// thread may make it; true when it exists (made now or before).
bool Start();
// Runs the event loop on the calling thread, the one that made the
// application, until Quit; starts the display first when needed. Returns at
// once when Quit came before.
void Run();
// Ends Run; any thread. A Quit before Run makes the next Run return at once.
void Quit();

// Whether the Qt application exists (fonts and drawing of text need it).
bool IsAvailable();
// Whether it exists, waiting at most `timeout` for the main thread to make it.
// YApplication::Run starts the display before the application's threads
// begin; only threads that run earlier (those of a window shown before Run, or
// of a test) may wait. Once a wait has run out, later calls do not wait again.
bool WaitUntilAvailable(bigtime_t timeout);
// Whether Run's event loop is turning.
bool IsRunning();
// Whether the caller is the thread that made the Qt application.
bool IsDisplayThread();

// Has the display thread do the task: at once on that thread, else as soon as
// the loop turns. Never waits.
void Perform(std::function<void()> task);
// Does the task on the display thread and waits for it, at most `timeout`.
// At once on the display thread. False, with the task not done, when the loop
// is not turning or the time ran out before the task began.
bool PerformAndWait(std::function<void()> task, bigtime_t timeout);

// The main screen's frame in pixels and its colour depth in bits; before the
// display starts, a 1024 x 768 screen of 32 bits.
IntRect ScreenFrame();
int32 ScreenDepth();
// Called on the display thread when the screen's frame changes.
void SetScreenChangedHook(void (*hook)(const IntRect& frame));

// The host's double-click interval.
bigtime_t DoubleClickInterval();

// The screen's pixels as 0xAARRGGBB words, row by row; false when the display
// is not running or the host cannot read its screen.
bool GrabScreen(std::vector<uint32>* pixels, int32* width, int32* height);

// Rings the host's bell, as far as it has one.
void Beep();

} // namespace display
