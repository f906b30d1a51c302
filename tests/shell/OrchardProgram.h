// The orchard program run as a user's session runs it, for the tests that
// reach it from outside: on an X display of its own (Xvfb, started once per
// test program), in the temporary home, its standard error and sanitizer
// reports kept in files of the test. The fixture starts it, asks it by
// scripting for its windows, and quits it.
#pragma once
#include "services/Attributes.h"
#include "shell/NodeRefData.h"
#include "shell/WindowsToOpen.h"

#include "app/RemoteAppSupport.h"

#include "TemporaryHome.h"
#include "Wait.h"

#include "app/AppDefs.h"
#include "app/Message.h"
#include "app/Messenger.h"
#include "app/Roster.h"
#include "interface/Rect.h"
#include "interface/Window.h"
#include "storage/Entry.h"
#include "storage/MimeType.h"
#include "storage/Node.h"
#include "storage/NodeInfo.h"
#include "support/Errors.h"
#include "support/TypeConstants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace orchard_program {

constexpr const char* kOrchardPath = ORCHARD_PROGRAM_PATH;
constexpr const char* kSignature = "application/x-vnd.Oz-ORCH";

// ---- Processes ----

// The environment of this process with some variables replaced, and more
// added.
inline std::vector<std::string> Environment(std::vector<std::string> replaced,
                                            const std::vector<std::string>& more = {})
{
	replaced.insert(replaced.end(), more.begin(), more.end());
	std::vector<std::string> result;
	for (char** variable = environ; *variable != nullptr; variable++) {
		std::string entry = *variable;
		std::string name = entry.substr(0, entry.find('='));
		bool replace = std::any_of(replaced.begin(), replaced.end(), [&](const std::string& r) {
			return r.compare(0, name.size() + 1, name + "=") == 0;
		});
		if (!replace)
			result.push_back(entry);
	}
	result.insert(result.end(), replaced.begin(), replaced.end());
	return result;
}

inline std::vector<char*> Pointers(std::vector<std::string>& strings)
{
	std::vector<char*> pointers;
	for (std::string& text : strings)
		pointers.push_back(text.data());
	pointers.push_back(nullptr);
	return pointers;
}

// Starts the program with its standard error going to a file; -1 on failure.
inline pid_t Spawn(std::vector<std::string> argv, std::vector<std::string> environment,
                   const std::string& errorsPath)
{
	std::vector<char*> args = Pointers(argv);
	std::vector<char*> env = Pointers(environment);
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
	posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
	posix_spawn_file_actions_addopen(&actions, 2, errorsPath.c_str(), O_WRONLY | O_CREAT | O_APPEND,
	                                 0600);
	pid_t pid = -1;
	int result = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data());
	posix_spawn_file_actions_destroy(&actions);
	return result == 0 ? pid : -1;
}

// Waits for the process to end; its exit status, -1 when it did not end in
// time (or was killed by a signal).
inline int WaitForExit(pid_t pid, bigtime_t limit)
{
	int status = 0;
	bool ended = test_wait::WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, limit);
	if (!ended)
		return -1;
	return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// An X server for this test program, on a display number it picks itself
// (it writes the number once it accepts connections).
class XServer
{
public:
	static XServer& Instance()
	{
		static XServer server;
		return server;
	}
	~XServer()
	{
		if (fPid > 0) {
			kill(fPid, SIGTERM);
			WaitForExit(fPid, test_wait::kPatience);
		}
	}
	const std::string& Display() const { return fDisplay; }

private:
	XServer()
	{
		int fds[2];
		if (pipe(fds) != 0)
			return;
		std::vector<std::string> argv = {"Xvfb",      "-displayfd", std::to_string(fds[1]),
		                                 "-screen",   "0",          "1280x1024x24",
		                                 "-nolisten", "tcp"};
		std::vector<char*> args = Pointers(argv);
		posix_spawn_file_actions_t actions;
		posix_spawn_file_actions_init(&actions);
		posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
		posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
		posix_spawn_file_actions_addclose(&actions, fds[0]);
		if (posix_spawnp(&fPid, "Xvfb", &actions, nullptr, args.data(), environ) != 0)
			fPid = -1;
		posix_spawn_file_actions_destroy(&actions);
		close(fds[1]);
		std::string number;
		struct pollfd wait = {fds[0], POLLIN, 0};
		char c;
		while (fPid > 0 && poll(&wait, 1, int(test_wait::kPatience / 1000)) > 0 &&
		       read(fds[0], &c, 1) == 1 && c != '\n')
			number += c;
		close(fds[0]);
		if (!number.empty())
			fDisplay = ":" + number;
	}

	pid_t fPid = -1;
	std::string fDisplay;
};

// ---- The fixture ----

class OrchardProgramTest : public app_test::RemoteAppTest
{
protected:
	void SetUp() override
	{
		app_test::RemoteAppTest::SetUp();
		ASSERT_FALSE(XServer::Instance().Display().empty()) << "Xvfb did not start";
		fLogs = test_home::FreshFolder("sanitizer-logs");
		fErrors = test_home::Path("orchard-errors");
		std::filesystem::remove(fErrors);
		fDesktop = test_home::Path("Desktop");
		std::filesystem::create_directories(fDesktop);
		YNode(fDesktop.c_str()).RemoveAttr(YPrivate::kAttrWindowsToOpen);
	}

	void TearDown() override
	{
		if (fPid > 0 && WaitForExit(fPid, 0) == -1) {
			YMessenger(kSignature).SendMessage(Y_QUIT_REQUESTED);
			if (WaitForExit(fPid, test_wait::kPatience) == -1) {
				kill(fPid, SIGKILL);
				WaitForExit(fPid, test_wait::kPatience);
			}
		}
		app_test::RemoteAppTest::TearDown();
	}

	std::vector<std::string> ProgramEnvironment() const
	{
		const char* asan = getenv("ASAN_OPTIONS");
		const char* ubsan = getenv("UBSAN_OPTIONS");
		std::string log = fLogs + "/report";
		const char* lsan = getenv("LSAN_OPTIONS");
		// No session bus: without one the display's D-Bus side would start a
		// bus of its own by forking, which hangs under the sanitizers.
		return Environment(
		    {"DISPLAY=" + XServer::Instance().Display(), "QT_QPA_PLATFORM=xcb",
		     "DBUS_SESSION_BUS_ADDRESS=disabled:",
		     std::string("SAFEMODE=") + (fSafeMode ? "yes" : "no"),
		     std::string("LSAN_OPTIONS=") + (lsan != nullptr ? lsan : "") + ":print_suppressions=0",
		     std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") + ":log_path=" + log,
		     std::string("UBSAN_OPTIONS=") + (ubsan != nullptr ? ubsan : "") + ":log_path=" + log},
		    fMoreEnvironment);
	}

	// Starts the shell (the first start: it stays).
	void Start(const std::vector<std::string>& arguments = {})
	{
		std::vector<std::string> argv = {kOrchardPath};
		argv.insert(argv.end(), arguments.begin(), arguments.end());
		fPid = Spawn(argv, ProgramEnvironment(), fErrors);
		ASSERT_GT(fPid, 0);
		ASSERT_TRUE(test_wait::WaitUntil([] { return oz_roster->IsRunning(kSignature); }));
	}

	// A second start: its exit status, and what it told its terminal.
	int StartAgain(const std::vector<std::string>& arguments, std::string* told = nullptr)
	{
		std::string errors = test_home::Path("second-start-errors");
		std::filesystem::remove(errors);
		std::vector<std::string> argv = {kOrchardPath};
		argv.insert(argv.end(), arguments.begin(), arguments.end());
		pid_t pid = Spawn(argv, ProgramEnvironment(), errors);
		int status = pid > 0 ? WaitForExit(pid, test_wait::kPatience) : -1;
		if (told != nullptr)
			*told = test_home::ReadFile(errors);
		return status;
	}

	// Asks the shell to quit, as another program would; its exit status,
	// -1 when it did not end within the limit.
	int Quit(bigtime_t limit)
	{
		EXPECT_EQ(YMessenger(kSignature).SendMessage(Y_QUIT_REQUESTED), Y_OK);
		int status = WaitForExit(fPid, limit);
		if (status != -1)
			fPid = -1;
		return status;
	}

	// The titles of the shell's windows, asked by scripting.
	static std::vector<std::string> Titles()
	{
		std::vector<std::string> titles;
		YMessenger shell(kSignature);
		YMessage count(Y_COUNT_PROPERTIES);
		count.AddSpecifier("Window");
		YMessage reply;
		int32 windows = 0;
		if (shell.SendMessage(&count, &reply) != Y_OK ||
		    reply.FindInt32("result", &windows) != Y_OK)
			return titles;
		for (int32 i = 0; i < windows; i++) {
			YMessage get(Y_GET_PROPERTY);
			get.AddSpecifier("Title");
			get.AddSpecifier("Window", i);
			YMessage answer;
			const char* title;
			if (shell.SendMessage(&get, &answer) == Y_OK &&
			    answer.FindString("result", &title) == Y_OK)
				titles.push_back(title);
		}
		return titles;
	}

	// The frame of the window of that title, asked by scripting; an invalid
	// rectangle when there is none.
	static YRect FrameOf(const std::string& title)
	{
		std::vector<std::string> titles = Titles();
		auto found = std::find(titles.begin(), titles.end(), title);
		YRect frame(0, 0, -1, -1);
		if (found == titles.end())
			return frame;
		YMessage get(Y_GET_PROPERTY);
		get.AddSpecifier("Frame");
		get.AddSpecifier("Window", int32(found - titles.begin()));
		YMessage answer;
		if (YMessenger(kSignature).SendMessage(&get, &answer) != Y_OK ||
		    answer.FindRect("result", &frame) != Y_OK)
			return YRect(0, 0, -1, -1);
		return frame;
	}

	static int32 CountTitled(const std::string& title)
	{
		std::vector<std::string> titles = Titles();
		return int32(std::count(titles.begin(), titles.end(), title));
	}

	static bool WaitForWindow(const std::string& title)
	{
		return test_wait::WaitUntil([&] { return CountTitled(title) > 0; });
	}

	static YMessage OpenRequest(const std::string& path)
	{
		YMessage request(Y_REFS_RECEIVED);
		entry_ref ref;
		EXPECT_EQ(get_ref_for_path(path.c_str(), &ref), Y_OK);
		request.AddRef("refs", &ref);
		return request;
	}

	// Whatever the sanitizers reported.
	std::string SanitizerReports() const
	{
		std::string reports;
		for (const auto& file : std::filesystem::directory_iterator(fLogs))
			reports += test_home::ReadFile(file.path().string());
		return reports;
	}

	pid_t fPid = -1;
	bool fSafeMode = false;
	// Variables the program starts with beside the test's own.
	std::vector<std::string> fMoreEnvironment;
	std::string fLogs;
	std::string fErrors;
	std::string fDesktop;
};

} // namespace orchard_program
