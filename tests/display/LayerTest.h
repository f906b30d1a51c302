// Helpers for tests that use the display (platform_test_support). Such tests
// usually link platform_test_main too (orchard_test(... OWN_MAIN)): its main
// runs the display on the main thread, offscreen unless QT_QPA_PLATFORM says
// otherwise, and the tests on a worker thread, as YApplication::Run does for a
// program; each test process gets a home of its own (TemporaryHome.h), and
// windows a test leaves behind are quit, and every window's thread has ended,
// before the process ends.
#pragma once

#include <functional>
#include <vector>

#include "Wait.h"
#include "support/SupportDefs.h"

namespace layer_test {

// The tests' one limit on waits (see Wait.h).
constexpr bigtime_t kWaitTimeout = test_wait::kPatience;

// Polls the condition until it holds or the time runs out; its last answer
// (test_wait::WaitUntil).
bool WaitFor(const std::function<bool()>& condition, bigtime_t timeout = kWaitTimeout);

// Runs the task on the display thread and waits for it.
bool OnDisplay(const std::function<void()>& task);

// The screen's pixel (0xRRGGBB), as the display shows it; -1 when the screen
// cannot be read.
int64 ScreenPixel(int32 x, int32 y);
// Waits until the screen shows that colour at the point.
bool ScreenShows(int32 x, int32 y, uint32 rgb, bigtime_t timeout = kWaitTimeout);

// The screen's pixels, read once.
struct Screenshot
{
	std::vector<uint32> pixels;
	int32 width = 0, height = 0;
	// 0xRRGGBB.
	uint32 At(int32 x, int32 y) const
	{
		return pixels[size_t(y) * size_t(width) + size_t(x)] & 0xffffff;
	}
};
Screenshot Grab();

// Quits the windows a test left behind and waits until the thread of every
// window that quit in the whole run has ended, so that none still draws, or
// tears down Qt's data of its own, while the process's statics go. A test
// main calls it after the tests, before the display quits.
void QuitLeftoverWindows();

} // namespace layer_test
