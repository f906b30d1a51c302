// The main of tests that use the display: the display on the main thread, the
// tests on a worker.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "TemporaryHome.h"
#include "display/Display.h"
#include "display/LayerTest.h"
#include "interface/InterfaceKit.h"

int main(int argc, char** argv)
{
	YPrivate::start_interface_kit();
	testing::InitGoogleTest(&argc, argv);
	setenv("QT_QPA_PLATFORM", "offscreen", 0);
	// The test home (made before main) gives each test process a runtime
	// folder of its own for its sockets, application records and window
	// directory, so that tests running side by side never see each other's
	// windows; the processes a test starts inherit it.
	if (!display::Start()) {
		fprintf(stderr, "the display cannot start\n");
		return 1;
	}
	int result = 1;
	std::thread tests([&result] {
		// The tests begin once the display's loop turns.
		layer_test::WaitFor([] { return display::IsRunning(); });
		result = RUN_ALL_TESTS();
		layer_test::QuitLeftoverWindows();
		display::Quit();
	});
	display::Run();
	tests.join();
	return result;
}
