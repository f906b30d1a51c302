// A main for screenshot tests: it starts an X server of its own (Xvfb, on a
// display it picks itself), points the display at it, runs the tests on a
// worker thread while the main thread runs the display, and stops the
// server. Without Xvfb the tests run offscreen and SkipReason says why they
// should skip.
#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "display/Display.h"
#include "display/LayerTest.h"
#include "interface/InterfaceKit.h"

namespace layer_test {

// Empty while the X server runs.
inline std::string& SkipReason()
{
	static std::string reason;
	return reason;
}

// Starts Xvfb (it writes its display number to a pipe); the server's pid, or
// -1 with SkipReason set.
inline pid_t StartXvfb(std::string* display)
{
	const char* candidates[] = {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb"};
	const char* program = nullptr;
	for (const char* candidate : candidates) {
		if (access(candidate, X_OK) == 0)
			program = candidate;
	}
	if (program == nullptr) {
		SkipReason() = "Xvfb is not installed (Debian: xvfb)";
		return -1;
	}
	int numbers[2];
	if (pipe(numbers) != 0) {
		SkipReason() = "no pipe for Xvfb";
		return -1;
	}
	std::string fd = std::to_string(numbers[1]);
	const char* arguments[] = {program,      "-displayfd", fd.c_str(), "-screen", "0",
	                           "640x480x24", "-nolisten",  "tcp",      nullptr};
	pid_t server = -1;
	if (posix_spawn(&server, program, nullptr, nullptr, const_cast<char**>(arguments), environ) !=
	    0) {
		SkipReason() = "Xvfb did not start";
		return -1;
	}
	close(numbers[1]);
	std::string number;
	char c;
	while (read(numbers[0], &c, 1) == 1 && c != '\n')
		number += c;
	close(numbers[0]);
	if (number.empty()) {
		SkipReason() = "Xvfb gave no display";
		kill(server, SIGTERM);
		waitpid(server, nullptr, 0);
		return -1;
	}
	*display = ":" + number;
	return server;
}

// The whole of such a test's main; windows the tests leave behind are quit
// before the display quits.
inline int RunTestsOnXvfb(int argc, char** argv)
{
	YPrivate::start_interface_kit();
	testing::InitGoogleTest(&argc, argv);
	bool listing = testing::GTEST_FLAG(list_tests);
	pid_t server = -1;
	if (!listing) {
		std::string display;
		server = StartXvfb(&display);
		if (server > 0) {
			setenv("DISPLAY", display.c_str(), 1);
			setenv("QT_QPA_PLATFORM", "xcb", 1);
		}
	}
	if (server <= 0)
		setenv("QT_QPA_PLATFORM", "offscreen", 1);
	if (!display::Start())
		return 1;
	int result = 1;
	std::thread tests([&result] {
		WaitFor([] { return display::IsRunning(); });
		result = RUN_ALL_TESTS();
		QuitLeftoverWindows();
		display::Quit();
	});
	display::Run();
	tests.join();
	if (server > 0) {
		kill(server, SIGTERM);
		waitpid(server, nullptr, 0);
	}
	return result;
}

} // namespace layer_test
