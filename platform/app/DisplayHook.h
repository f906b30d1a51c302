// Lets the display kit own the process's main thread. When a hook is installed,
// YApplication::Run calls start() and then, with the application's looper
// running on a thread of its own, run() on the calling (main) thread; run()
// returns after quit() is called.
#pragma once

class YCursor;

struct YDisplayHook
{
	void (*run)();
	void (*quit)();
	// Brings the display up before the application's threads begin, so that
	// none of them waits for it (for fonts, say).
	void (*start)() = nullptr;
	// Sets the cursor of the application's windows: `cursor`, else the one
	// `cursorData` describes, else the system's default; with `sync`, returns
	// once the display shows it.
	void (*set_cursor)(const YCursor* cursor, const void* cursorData, bool sync) = nullptr;
	// Waits until the threads of the windows that have quit have ended;
	// YApplication::Run calls it last, so that no window thread is still
	// ending while the program exits.
	void (*wait_for_windows)() = nullptr;
};

void set_display_hook(const YDisplayHook* hook);
const YDisplayHook* display_hook();
