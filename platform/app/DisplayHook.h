// Lets the display kit own the process's main thread. When a hook is installed,
// YApplication::Run runs the application's looper on a thread of its own and calls
// run() on the calling (main) thread; run() returns after quit() is called.
#pragma once

struct YDisplayHook
{
	void (*run)();
	void (*quit)();
};

void set_display_hook(const YDisplayHook* hook);
const YDisplayHook* display_hook();
