// The main of tests that use the display: the display on the main thread, the
// tests on a worker.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ftw.h>
#include <string>
#include <thread>
#include <vector>

#include "display/Display.h"
#include "display/LayerTest.h"
#include "interface/InterfaceKit.h"
#include "interface/Window.h"
#include "interface/WindowDirectory.h"
#include "kernel/OS.h"

namespace {

// Each test process keeps its sockets, application records and window
// directory in a runtime folder of its own, so that tests running side by
// side never see each other's windows; the processes a test starts inherit it.
std::string MakePrivateRuntimeFolder()
{
	char path[] = "/tmp/layer-test-XXXXXX";
	if (mkdtemp(path) == nullptr)
		return std::string();
	setenv("XDG_RUNTIME_DIR", path, 1);
	return path;
}

// Windows a test left behind quit before the process ends, so that no window
// thread still draws while the process's statics are torn down.
void QuitLeftoverWindows()
{
	std::vector<YMessenger> windows = interface_private::WindowDirectory::LocalTargets();
	for (const YMessenger& target : windows) {
		YLooper* looper = nullptr;
		if (!target.LockTarget())
			continue;
		target.Target(&looper);
		if (looper != nullptr)
			looper->Quit();
	}
	for (const YMessenger& target : windows)
		layer_test::WaitFor([&] { return !target.IsValid(); });
}

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*)
{
	return remove(path);
}

} // namespace

int main(int argc, char** argv)
{
	YPrivate::start_interface_kit();
	testing::InitGoogleTest(&argc, argv);
	setenv("QT_QPA_PLATFORM", "offscreen", 0);
	std::string runtime = MakePrivateRuntimeFolder();
	if (!display::Start()) {
		fprintf(stderr, "the display cannot start\n");
		return 1;
	}
	int result = 1;
	std::thread tests([&result] {
		// The tests begin once the display's loop turns.
		layer_test::WaitFor([] { return display::IsRunning(); });
		result = RUN_ALL_TESTS();
		QuitLeftoverWindows();
		display::Quit();
	});
	display::Run();
	tests.join();
	if (!runtime.empty())
		nftw(runtime.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
	return result;
}
