// A window with a few views on a real X server (Xvfb, started here), its
// pixels read back from the server's root window. Skipped when Xvfb is not
// installed.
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
#include "interface/View.h"
#include "interface/Window.h"
#include "interface/WindowTestSupport.h"

extern char** environ;

namespace {

std::string sSkipReason;

// Draws a red square and a blue disc on white.
class PictureView : public YView
{
public:
	PictureView(YRect frame) : YView(frame, "picture", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW)
	{
		SetViewColor(255, 255, 255);
	}
	void Draw(YRect) override
	{
		SetHighColor(255, 0, 0);
		FillRect(YRect(10, 10, 49, 49));
		SetHighColor(0, 0, 255);
		FillEllipse(YRect(70, 10, 109, 49));
	}
};

// Starts Xvfb on a display it picks itself (it writes the number to a pipe).
pid_t StartXvfb(std::string* display)
{
	const char* candidates[] = {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb"};
	const char* program = nullptr;
	for (const char* candidate : candidates) {
		if (access(candidate, X_OK) == 0)
			program = candidate;
	}
	if (program == nullptr) {
		sSkipReason = "Xvfb is not installed (Debian: xvfb)";
		return -1;
	}
	int numbers[2];
	if (pipe(numbers) != 0) {
		sSkipReason = "no pipe for Xvfb";
		return -1;
	}
	std::string fd = std::to_string(numbers[1]);
	const char* arguments[] = {program,      "-displayfd", fd.c_str(), "-screen", "0",
	                           "640x480x24", "-nolisten",  "tcp",      nullptr};
	pid_t server = -1;
	if (posix_spawn(&server, program, nullptr, nullptr, const_cast<char**>(arguments), environ) !=
	    0) {
		sSkipReason = "Xvfb did not start";
		return -1;
	}
	close(numbers[1]);
	std::string number;
	char c;
	while (read(numbers[0], &c, 1) == 1 && c != '\n')
		number += c;
	close(numbers[0]);
	if (number.empty()) {
		sSkipReason = "Xvfb gave no display";
		kill(server, SIGTERM);
		waitpid(server, nullptr, 0);
		return -1;
	}
	*display = ":" + number;
	return server;
}

} // namespace

TEST(Screenshot, AWindowsViewsShowOnTheXServer)
{
	if (!sSkipReason.empty())
		GTEST_SKIP() << sSkipReason;
	YWindow* window = new YWindow(YRect(50, 60, 249, 159), "screenshot", Y_BORDERED_WINDOW, 0);
	window->AddChild(new PictureView(window->Bounds()));
	window->Show();
	using layer_test::ScreenShows;
	// The red square's middle, the disc's middle, white beside them.
	EXPECT_TRUE(ScreenShows(50 + 30, 60 + 30, 0xff0000));
	EXPECT_TRUE(ScreenShows(50 + 90, 60 + 30, 0x0000ff));
	EXPECT_TRUE(ScreenShows(50 + 60, 60 + 70, 0xffffff));
	// The disc's box corner lies outside the disc.
	EXPECT_TRUE(ScreenShows(50 + 70, 60 + 10, 0xffffff));
	// Nothing of the window beyond its frame.
	EXPECT_NE(layer_test::ScreenPixel(50 + 201, 60 + 30), 0xffffff);
	EXPECT_TRUE(layer_test::Close(window));
}

// The screenshot test has a main of its own: the X server must run before the
// display starts.
int main(int argc, char** argv)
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
		layer_test::WaitFor([] { return display::IsRunning(); });
		result = RUN_ALL_TESTS();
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
