// The helpers of tests that use the display: waiting, the display thread,
// and the screen's pixels.
#include "display/LayerTest.h"

#include <vector>

#include "app/Looper.h"
#include "app/Messenger.h"
#include "display/Display.h"
#include "interface/WindowDirectory.h"
#include "interface/WindowPrivate.h"

// Fontconfig keeps caches it never frees, and D-Bus (which Qt's X11 side
// talks to) keeps a connection; they are not the layer's leaks. Qt keeps font
// engines and text layouts per thread and frees them as the thread ends: a
// window thread still ending while the test process exits leaves them to the
// leak checker, with frames only inside Qt and the font libraries. Objects
// the layer allocates keep their own frames and are still reported.
extern "C" const char* __lsan_default_suppressions()
{
	return "leak:libfontconfig.so\nleak:libdbus-1.so\nleak:libQt6Core.so\nleak:libQt6Gui.so\n"
	       "leak:libfreetype.so\nleak:libharfbuzz.so\n";
}

namespace layer_test {

// Out of line: a program that uses these helpers links this file, and with it
// the leak checker's suppressions above.
bool WaitFor(const std::function<bool()>& condition, bigtime_t timeout)
{
	return test_wait::WaitUntil(condition, timeout);
}

bool OnDisplay(const std::function<void()>& task)
{
	return display::PerformAndWait(task, kWaitTimeout);
}

int64 ScreenPixel(int32 x, int32 y)
{
	std::vector<uint32> pixels;
	int32 width = 0, height = 0;
	if (!display::GrabScreen(&pixels, &width, &height) || x < 0 || y < 0 || x >= width ||
	    y >= height)
		return -1;
	return pixels[size_t(y) * width + x] & 0xffffff;
}

bool ScreenShows(int32 x, int32 y, uint32 rgb, bigtime_t timeout)
{
	return WaitFor([&] { return ScreenPixel(x, y) == int64(rgb); }, timeout);
}

Screenshot Grab()
{
	Screenshot shot;
	display::GrabScreen(&shot.pixels, &shot.width, &shot.height);
	return shot;
}

void QuitLeftoverWindows()
{
	for (const YMessenger& target : interface_private::WindowDirectory::LocalTargets()) {
		YLooper* looper = nullptr;
		if (!target.LockTarget())
			continue;
		target.Target(&looper);
		if (looper != nullptr)
			looper->Quit();
	}
	interface_private::WaitForQuitWindowThreads();
}

} // namespace layer_test
