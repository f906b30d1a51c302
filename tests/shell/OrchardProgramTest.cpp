// The orchard program itself, run as a user's session runs it: on an X
// display of its own (Xvfb, started here), in the temporary home, reached
// the way other programs reach it: scripting messages to the application
// (how many windows, their titles), open requests, second starts of the
// executable, quitting, and the application's commands, notices and
// scripting suite. The sanitizer build's program writes any report
// to a log folder of the test, which must stay empty.
#include "fileops/TFSContext.h"
#include "poseview/ViewState.h"
#include "services/Attributes.h"
#include "services/OrchardSettings.h"
#include "shell/NodeRefData.h"
#include "shell/WindowsToOpen.h"

#include "app/RemoteAppSupport.h"

#include "TemporaryHome.h"
#include "Wait.h"

#include "app/AppDefs.h"
#include "app/Handler.h"
#include "app/Looper.h"
#include "app/Message.h"
#include "app/Messenger.h"
#include "app/PropertyInfo.h"
#include "app/Roster.h"
#include "interface/Rect.h"
#include "interface/Window.h"
#include "storage/Entry.h"
#include "storage/FindDirectory.h"
#include "storage/MimeType.h"
#include "storage/Node.h"
#include "storage/NodeInfo.h"
#include "support/DataIO.h"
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
#include <functional>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr const char* kOrchardPath = ORCHARD_PROGRAM_PATH;
constexpr const char* kSignature = "application/x-vnd.Oz-ORCH";

// ---- Processes ----

// The environment of this process with some variables replaced, and more
// added.
std::vector<std::string> Environment(std::vector<std::string> replaced,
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

std::vector<char*> Pointers(std::vector<std::string>& strings)
{
	std::vector<char*> pointers;
	for (std::string& text : strings)
		pointers.push_back(text.data());
	pointers.push_back(nullptr);
	return pointers;
}

// Starts the program with its standard error going to a file; -1 on failure.
pid_t Spawn(std::vector<std::string> argv, std::vector<std::string> environment,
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
int WaitForExit(pid_t pid, bigtime_t limit)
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

// ---- Starting ----

TEST_F(OrchardProgramTest, ShowsTheFolderItIsGivenAndASecondStartOpensInTheRunningOne)
{
	test_home::FreshFolder("alpha");
	test_home::FreshFolder("beta");
	ASSERT_NO_FATAL_FAILURE(Start({test_home::Path("alpha")}));
	EXPECT_TRUE(WaitForWindow("alpha"));
	const team_id running = oz_roster->TeamFor(kSignature);

	// A relative path is taken from the second start's own folder.
	std::string told;
	std::string here = std::filesystem::current_path();
	std::filesystem::current_path(test_home::Root());
	EXPECT_EQ(StartAgain({"beta"}, &told), 0);
	std::filesystem::current_path(here);
	EXPECT_EQ(told, "");
	EXPECT_TRUE(WaitForWindow("beta"));
	YList teams;
	oz_roster->GetAppList(kSignature, &teams);
	EXPECT_EQ(teams.CountItems(), 1);
	EXPECT_EQ(oz_roster->TeamFor(kSignature), running);
	EXPECT_EQ(CountTitled("alpha"), 1);
}

TEST_F(OrchardProgramTest, WhatCannotBeOpenedIsToldAndChangesNothing)
{
	test_home::FreshFolder("alpha");
	test_home::FreshFolder("later");
	test_home::WriteFile(test_home::Path("plain.txt"), "text");
	ASSERT_NO_FATAL_FAILURE(Start({test_home::Path("alpha")}));
	ASSERT_TRUE(WaitForWindow("alpha"));
	const size_t windowsBefore = Titles().size();

	struct Case
	{
		std::string path;
		const char* says;
	};
	std::vector<Case> cases = {{test_home::Path("missing"), "there is no such folder"},
	                           {test_home::Path("plain.txt"), "it is not a folder"}};
	if (geteuid() != 0) {
		std::string locked = test_home::FreshFolder("locked");
		std::filesystem::permissions(locked, std::filesystem::perms::none);
		cases.push_back({locked, "cannot be read"});
	}
	for (const Case& c : cases) {
		std::string told;
		EXPECT_EQ(StartAgain({c.path}, &told), 0) << c.path;
		EXPECT_NE(told.find(c.path), std::string::npos) << told;
		EXPECT_NE(told.find(c.says), std::string::npos) << told;
	}
	// A later request that works shows that those before it were handled:
	// each gave an alert and no window of its own.
	EXPECT_EQ(StartAgain({test_home::Path("later")}), 0);
	ASSERT_TRUE(WaitForWindow("later"));
	EXPECT_EQ(CountTitled("alpha"), 1);
	EXPECT_TRUE(test_wait::WaitUntil([&] { return CountTitled("") == int32(cases.size()); }));
	EXPECT_EQ(Titles().size(), windowsBefore + 1 + cases.size());
}

// ---- Open requests ----

TEST_F(OrchardProgramTest, AFolderAlreadyShownIsBroughtForwardAndADocumentIsLaunched)
{
	test_home::FreshFolder("alpha");
	test_home::FreshFolder("gamma");
	ASSERT_NO_FATAL_FAILURE(Start({test_home::Path("alpha")}));
	ASSERT_TRUE(WaitForWindow("alpha"));

	YMessenger shell(kSignature);
	YMessage again = OpenRequest(test_home::Path("alpha"));
	EXPECT_EQ(shell.SendMessage(&again), Y_OK);
	// The request after it is handled after it.
	YMessage other = OpenRequest(test_home::Path("gamma"));
	EXPECT_EQ(shell.SendMessage(&other), Y_OK);
	ASSERT_TRUE(WaitForWindow("gamma"));
	EXPECT_EQ(CountTitled("alpha"), 1);
	EXPECT_EQ(Titles().size(), 2u);

	// A document opens in its preferred application, through the roster,
	// which finds the application by the MIME database's hint.
	entry_ref app;
	ASSERT_EQ(get_ref_for_path(app_test::kTestAppPath, &app), Y_OK);
	YMimeType appType(app_test::kTestAppSignature);
	if (!appType.IsInstalled()) {
		ASSERT_EQ(appType.Install(), Y_OK);
	}
	ASSERT_EQ(appType.SetAppHint(&app), Y_OK);
	std::string letter = test_home::Path("alpha/letter.txt");
	test_home::WriteFile(letter, "Dear reader");
	{
		YNode node(letter.c_str());
		ASSERT_EQ(YNodeInfo(&node).SetPreferredApp(app_test::kTestAppSignature), Y_OK);
	}
	YMessage open = OpenRequest(letter);
	EXPECT_EQ(shell.SendMessage(&open), Y_OK);
	ASSERT_TRUE(
	    test_wait::WaitUntil([] { return oz_roster->IsRunning(app_test::kTestAppSignature); }));
	EXPECT_EQ(Strings(Ping(), "ref"), std::vector<std::string>{"letter.txt"});
	EXPECT_EQ(Titles().size(), 2u);

	// Opened with a window to close, the window closes once the launch has
	// worked.
	YMessage closing = OpenRequest(letter);
	node_ref gamma;
	ASSERT_EQ(YEntry(test_home::Path("gamma").c_str()).GetNodeRef(&gamma), Y_OK);
	ASSERT_EQ(YPrivate::AddNodeRefData(&closing, "nodeRefsToClose", gamma), Y_OK);
	EXPECT_EQ(shell.SendMessage(&closing), Y_OK);
	EXPECT_TRUE(test_wait::WaitUntil([&] { return Strings(Ping(), "ref").size() == 2; }));
	EXPECT_TRUE(test_wait::WaitUntil([] { return CountTitled("gamma") == 0; }));
	EXPECT_EQ(CountTitled("alpha"), 1);
}

TEST_F(OrchardProgramTest, AFolderOpenedFromItsParentClosesTheParentOnceShown)
{
	test_home::FreshFolder("outer");
	test_home::FreshFolder("outer/inner");
	ASSERT_NO_FATAL_FAILURE(Start({test_home::Path("outer")}));
	ASSERT_TRUE(WaitForWindow("outer"));

	YMessage request = OpenRequest(test_home::Path("outer/inner"));
	node_ref parent;
	ASSERT_EQ(YEntry(test_home::Path("outer").c_str()).GetNodeRef(&parent), Y_OK);
	ASSERT_EQ(YPrivate::AddNodeRefData(&request, "nodeRefsToClose", parent), Y_OK);
	EXPECT_EQ(YMessenger(kSignature).SendMessage(&request), Y_OK);
	EXPECT_TRUE(WaitForWindow("inner"));
	EXPECT_TRUE(test_wait::WaitUntil([] { return CountTitled("outer") == 0; }));

	// A node of the wrong size is no node: the request opens and closes nothing.
	test_home::FreshFolder("outer/inner/deeper");
	YMessage damaged = OpenRequest(test_home::Path("outer/inner/deeper"));
	ASSERT_EQ(damaged.AddData("nodeRefsToClose", Y_RAW_TYPE, &parent, 8), Y_OK);
	EXPECT_EQ(YMessenger(kSignature).SendMessage(&damaged), Y_OK);
	EXPECT_TRUE(WaitForWindow("deeper"));
	EXPECT_EQ(CountTitled("inner"), 1);
}

TEST_F(OrchardProgramTest, ZoomingFitsTheWindowAndZoomingAgainGoesBack)
{
	test_home::FreshFolder("alpha");
	ASSERT_NO_FATAL_FAILURE(Start({test_home::Path("alpha")}));
	ASSERT_TRUE(WaitForWindow("alpha"));
	const YRect before = FrameOf("alpha");
	ASSERT_TRUE(before.IsValid());

	YMessage get(Y_GET_PROPERTY);
	get.AddSpecifier("Messenger");
	get.AddSpecifier("Window", 0);
	YMessage reply;
	YMessenger window;
	ASSERT_EQ(YMessenger(kSignature).SendMessage(&get, &reply), Y_OK);
	ASSERT_EQ(reply.FindMessenger("result", &window), Y_OK);

	// An empty folder fits a window smaller than a new one.
	EXPECT_EQ(window.SendMessage(Y_ZOOM), Y_OK);
	EXPECT_TRUE(test_wait::WaitUntil([&] { return FrameOf("alpha") != before; }));
	const YRect fitted = FrameOf("alpha");
	EXPECT_LT(fitted.Width() * fitted.Height(), before.Width() * before.Height());

	EXPECT_EQ(window.SendMessage(Y_ZOOM), Y_OK);
	EXPECT_TRUE(test_wait::WaitUntil([&] { return FrameOf("alpha") != fitted; }));
	EXPECT_EQ(FrameOf("alpha").Width(), before.Width());
	EXPECT_EQ(FrameOf("alpha").Height(), before.Height());
}

// ---- Quitting and starting again ----

TEST_F(OrchardProgramTest, QuittingRecordsTheWindowsAndTheNextStartReopensThem)
{
	test_home::FreshFolder("alpha");
	test_home::FreshFolder("beta");
	ASSERT_NO_FATAL_FAILURE(Start({test_home::Path("alpha"), test_home::Path("beta")}));
	ASSERT_TRUE(WaitForWindow("alpha"));
	ASSERT_TRUE(WaitForWindow("beta"));

	// A quit asked by the keyboard shortcut is refused: a request after it
	// is still answered.
	YMessage shortcut(Y_QUIT_REQUESTED);
	shortcut.AddBool("shortcut", true);
	EXPECT_EQ(YMessenger(kSignature).SendMessage(&shortcut), Y_OK);
	test_home::FreshFolder("gamma");
	YMessage later = OpenRequest(test_home::Path("gamma"));
	EXPECT_EQ(YMessenger(kSignature).SendMessage(&later), Y_OK);
	EXPECT_TRUE(WaitForWindow("gamma"));

	// With its windows open, it ends cleanly within a second.
	EXPECT_EQ(Quit(1000000), 0);
	EXPECT_EQ(SanitizerReports(), "");

	YNode desktop(fDesktop.c_str());
	YPrivate::WindowsToOpen record;
	ASSERT_EQ(YPrivate::ReadWindowsToOpen(desktop, &record), Y_OK);
	std::vector<std::string> paths;
	for (const YPrivate::WindowToOpen& window : record.windows)
		paths.push_back(window.path);
	std::sort(paths.begin(), paths.end());
	EXPECT_EQ(paths, (std::vector<std::string>{test_home::Path("alpha"), test_home::Path("beta"),
	                                           test_home::Path("gamma")}));

	// Started with nothing to open, it opens what the record names, and no
	// other window (not the home folder).
	ASSERT_NO_FATAL_FAILURE(Start());
	EXPECT_TRUE(WaitForWindow("alpha"));
	EXPECT_TRUE(WaitForWindow("beta"));
	EXPECT_TRUE(WaitForWindow("gamma"));
	EXPECT_EQ(Titles().size(), 3u);
	EXPECT_EQ(Quit(test_wait::kPatience), 0);
	EXPECT_EQ(SanitizerReports(), "");
}

TEST_F(OrchardProgramTest, ClosingTheLastWindowEndsTheProgram)
{
	test_home::FreshFolder("alpha");
	ASSERT_NO_FATAL_FAILURE(Start({test_home::Path("alpha")}));
	ASSERT_TRUE(WaitForWindow("alpha"));
	YMessage get(Y_GET_PROPERTY);
	get.AddSpecifier("Messenger");
	get.AddSpecifier("Window", 0);
	YMessage reply;
	YMessenger window;
	ASSERT_EQ(YMessenger(kSignature).SendMessage(&get, &reply), Y_OK);
	ASSERT_EQ(reply.FindMessenger("result", &window), Y_OK);
	EXPECT_EQ(window.SendMessage(Y_QUIT_REQUESTED), Y_OK);
	EXPECT_EQ(WaitForExit(fPid, test_wait::kPatience), 0) << test_home::ReadFile(fErrors);
	fPid = -1;
	EXPECT_EQ(SanitizerReports(), "");
}

TEST_F(OrchardProgramTest, ASecondWindowOfAFolderOpensAgainWithItsOwnState)
{
	test_home::FreshFolder("alpha");
	YPrivate::WindowsToOpenWriter writer;
	writer.AddWindow(test_home::Path("alpha").c_str(), false, nullptr);
	YMessage state;
	state.AddRect(YPrivate::kAttrWindowFrame, YRect(300, 200, 700, 500));
	writer.AddWindow(test_home::Path("alpha").c_str(), false, &state);
	YNode desktop(fDesktop.c_str());
	ASSERT_EQ(YPrivate::WriteWindowsToOpen(desktop, writer.Message()), Y_OK);

	ASSERT_NO_FATAL_FAILURE(Start());
	EXPECT_TRUE(test_wait::WaitUntil([] { return CountTitled("alpha") == 2; }));
	EXPECT_EQ(Titles().size(), 2u);

	// Quitting records both again, the second with its state.
	EXPECT_EQ(Quit(test_wait::kPatience), 0);
	YPrivate::WindowsToOpen record;
	ASSERT_EQ(YPrivate::ReadWindowsToOpen(desktop, &record), Y_OK);
	ASSERT_EQ(record.windows.size(), 2u);
	EXPECT_EQ(record.windows[0].state, nullptr);
	ASSERT_NE(record.windows[1].state, nullptr);
	YRect frame;
	EXPECT_EQ(record.windows[1].state->FindRect(YPrivate::kAttrWindowFrame, &frame), Y_OK);
	EXPECT_EQ(frame, YRect(300, 200, 700, 500));
	EXPECT_EQ(SanitizerReports(), "");
}

TEST_F(OrchardProgramTest, InSafeModeTheRecordIsNeitherReadNorWritten)
{
	test_home::FreshFolder("alpha");
	YPrivate::WindowsToOpenWriter writer;
	writer.AddWindow(test_home::Path("alpha").c_str(), false, nullptr);
	YNode desktop(fDesktop.c_str());
	ASSERT_EQ(YPrivate::WriteWindowsToOpen(desktop, writer.Message()), Y_OK);

	fSafeMode = true;
	test_home::FreshFolder("beta");
	ASSERT_NO_FATAL_FAILURE(Start({test_home::Path("beta")}));
	ASSERT_TRUE(WaitForWindow("beta"));
	EXPECT_EQ(CountTitled("alpha"), 0);
	EXPECT_EQ(Quit(test_wait::kPatience), 0);
	YPrivate::WindowsToOpen record;
	ASSERT_EQ(YPrivate::ReadWindowsToOpen(desktop, &record), Y_OK);
	ASSERT_EQ(record.windows.size(), 1u);
	EXPECT_EQ(record.windows[0].path, test_home::Path("alpha"));
}

TEST_F(OrchardProgramTest, ADamagedRecordIsIgnored)
{
	test_home::FreshFolder("alpha");
	YMessage record;
	record.AddString("paths", test_home::Path("alpha").c_str());
	ssize_t size = record.FlattenedSize();
	std::vector<char> bytes(static_cast<size_t>(size));
	ASSERT_EQ(record.Flatten(bytes.data(), size), Y_OK);
	bytes.resize(bytes.size() - 3);
	YNode desktop(fDesktop.c_str());
	ASSERT_EQ(desktop.WriteAttr(YPrivate::kAttrWindowsToOpen, Y_MESSAGE_TYPE, 0, bytes.data(),
	                            bytes.size()),
	          ssize_t(bytes.size()));

	ASSERT_NO_FATAL_FAILURE(Start());
	// Nothing to reopen: the home folder shows instead.
	std::string home = std::filesystem::path(test_home::Root()).filename();
	EXPECT_TRUE(WaitForWindow(home));
	EXPECT_EQ(CountTitled("alpha"), 0);
	EXPECT_EQ(Quit(test_wait::kPatience), 0);
	EXPECT_EQ(SanitizerReports(), "");
}

// ---- The application's commands, notices and scripting ----
//
// Sent to the running program from this process as any other program sends
// them, each seen by what it does: windows that close, entries that move to
// the Trash or are made, notices that come back. And node watching past the
// program's first watch limit, made small for the test, with every watch
// still telling the program of changes.

// A looper of this process that keeps the notices it is sent.
class NoticeCatcher : public YLooper
{
public:
	NoticeCatcher() : YLooper("notice catcher") {}

	void MessageReceived(YMessage* message) override
	{
		if (message->what != Y_OBSERVER_NOTICE_CHANGE) {
			YLooper::MessageReceived(message);
			return;
		}
		std::lock_guard<std::mutex> lock(fLock);
		fNotices.push_back(*message);
	}

	// The notices of that code so far.
	std::vector<YMessage> Notices(uint32 what)
	{
		std::lock_guard<std::mutex> lock(fLock);
		std::vector<YMessage> found;
		for (const YMessage& notice : fNotices) {
			int32 code = 0;
			if (notice.FindInt32(Y_OBSERVE_WHAT_CHANGE, &code) == Y_OK && uint32(code) == what)
				found.push_back(notice);
		}
		return found;
	}

private:
	std::mutex fLock;
	std::vector<YMessage> fNotices;
};

class OrchardCommandsTest : public OrchardProgramTest
{
protected:
	void TearDown() override
	{
		if (fCatcher != nullptr && fCatcher->Lock())
			fCatcher->Quit();
		OrchardProgramTest::TearDown();
	}

	// A catcher that watches the program's notices of those codes.
	NoticeCatcher* Catch(std::initializer_list<uint32> codes)
	{
		fCatcher = new NoticeCatcher;
		fCatcher->Run();
		for (uint32 code : codes)
			EXPECT_EQ(fCatcher->StartWatching(YMessenger(kSignature), code), Y_OK);
		return fCatcher;
	}

	static node_ref NodeOf(const std::string& path)
	{
		node_ref node;
		EXPECT_EQ(YEntry(path.c_str()).GetNodeRef(&node), Y_OK) << path;
		return node;
	}

	static std::string TrashFolder()
	{
		char path[Y_PATH_NAME_LENGTH];
		EXPECT_EQ(find_directory(Y_TRASH_DIRECTORY, NodeOf(test_home::Root()).device, true, path,
		                         sizeof(path)),
		          Y_OK);
		return path;
	}

	static bool Exists(const std::string& path) { return std::filesystem::exists(path); }

	// Opens the folders in windows and waits until each shows.
	void OpenWindows(const std::vector<std::string>& names)
	{
		for (const std::string& name : names) {
			YMessage open = OpenRequest(test_home::Path(name));
			ASSERT_EQ(YMessenger(kSignature).SendMessage(&open), Y_OK);
		}
		for (const std::string& name : names) {
			std::string title = std::filesystem::path(name).filename();
			ASSERT_TRUE(WaitForWindow(title)) << title;
		}
	}

	// Sends a request and waits for the program's reply.
	static YMessage Ask(YMessage& request)
	{
		YMessage reply;
		EXPECT_EQ(YMessenger(kSignature).SendMessage(&request, &reply), Y_OK);
		return reply;
	}

	NoticeCatcher* fCatcher = nullptr;
};

// ---- Commands and notices ----

// Each case prepares what it needs, sends its messages, and waits for their
// effect; one program serves the whole table, in order ('Tall' last, which
// ends it).
TEST_F(OrchardCommandsTest, EachCommandAndNoticeHasItsEffect)
{
	for (const char* folder :
	     {"outer", "outer/inner", "outer/inner/deep", "apart", "shown", "hidden", "printers"})
		test_home::FreshFolder(folder);
	const std::string inWindow = test_home::Path("shown/one.txt");
	const std::string elsewhere = test_home::Path("hidden/two.txt");
	test_home::WriteFile(inWindow, "1");
	test_home::WriteFile(elsewhere, "2");
	test_home::WriteFile(test_home::Path("printers/Laser"), "");
	test_home::WriteFile(test_home::Path("printers/Inkjet"), "");
	const std::string trash = TrashFolder();
	const device_t home = NodeOf(test_home::Root()).device;
	// The volumes' space bars are shown: every second, a notice per volume.
	YPrivate::OrchardSettings settings;
	settings.SetShowVolumeSpaceBar(true);
	ASSERT_EQ(settings.SaveSettings(), Y_OK);
	ASSERT_NO_FATAL_FAILURE(Start({test_home::Path("apart")}));
	ASSERT_TRUE(WaitForWindow("apart"));
	NoticeCatcher* catcher = Catch({'Fvcx', 'UpSB'});

	constexpr const char* kPrintServer = "application/x-vnd.Oz-KSPL";
	// Quit at the end, however the test ends.
	struct StandIn
	{
		pid_t pid = -1;
		~StandIn()
		{
			if (pid <= 0)
				return;
			YMessenger(kPrintServer).SendMessage(Y_QUIT_REQUESTED);
			if (WaitForExit(pid, test_wait::kPatience) == -1) {
				kill(pid, SIGKILL);
				WaitForExit(pid, test_wait::kPatience);
			}
		}
	} printServer;
	auto toldPrintServer = [&] {
		YMessage reply;
		YMessenger(kPrintServer).SendMessage('ping', &reply);
		return Strings(reply, "printer");
	};
	auto refsMessage = [](uint32 what, const std::vector<std::string>& paths) {
		YMessage message(what);
		for (const std::string& path : paths) {
			entry_ref ref;
			EXPECT_EQ(get_ref_for_path(path.c_str(), &ref), Y_OK) << path;
			message.AddRef("refs", &ref);
		}
		return message;
	};
	auto closed = [](std::initializer_list<const char*> titles) {
		for (const char* title : titles) {
			if (CountTitled(title) != 0)
				return false;
		}
		return true;
	};

	struct Case
	{
		const char* what;
		std::function<void()> prepare;
		std::function<std::vector<YMessage>()> messages;
		std::function<bool()> done;
		// What still holds once it is done.
		std::function<void()> after;
	};
	const std::vector<Case> cases = {
	    {"'Tcwc' closes the folder's windows and those below it",
	     [&] {
		     OpenWindows({"outer", "outer/inner", "outer/inner/deep"});
	     },
	     [&] {
		     // A node of the wrong size names no folder.
		     YMessage damaged(YPrivate::TFSContext::kCloseWindowsOfNode);
		     node_ref apart = NodeOf(test_home::Path("apart"));
		     damaged.AddData("node_ref", Y_RAW_TYPE, &apart, 8);
		     YMessage closing(YPrivate::TFSContext::kCloseWindowsOfNode);
		     YPrivate::AddNodeRefData(&closing, "node_ref", NodeOf(test_home::Path("outer")));
		     return std::vector<YMessage>{damaged, closing};
	     },
	     [&] {
		     return closed({"outer", "inner", "deep"});
	     },
	     [&] { EXPECT_EQ(Titles(), std::vector<std::string>{"apart"}); }},
	    {"'Ttrs' trashes through the window that shows the entry, or on its own",
	     [&] { OpenWindows({"shown"}); },
	     [&] {
		     YMessage move = refsMessage('Ttrs', {inWindow, elsewhere});
		     // A name that is no entry's is left out.
		     node_ref shown = NodeOf(test_home::Path("shown"));
		     entry_ref parent(shown.device, shown.node, "..");
		     move.AddRef("refs", &parent);
		     return std::vector<YMessage>{move};
	     },
	     [&] { return Exists(trash + "/one.txt") && Exists(trash + "/two.txt"); },
	     [&] {
		     EXPECT_FALSE(Exists(inWindow));
		     EXPECT_FALSE(Exists(elsewhere));
		     EXPECT_TRUE(Exists(test_home::Path("shown")));
		     EXPECT_EQ(CountTitled("shown"), 1);
	     }},
	    {"'Tmap' tells the print server the printer only while it runs",
	     [&] {
		     // No server runs: the choice goes nowhere. The answer to a later
		     // request shows it was handled.
		     YMessage early = refsMessage('Tmap', {test_home::Path("printers/Laser")});
		     EXPECT_EQ(YMessenger(kSignature).SendMessage(&early), Y_OK);
		     EXPECT_EQ(CountTitled("apart"), 1);
		     printServer.pid = Spawn({PRINT_SERVER_STAND_IN_PATH}, ProgramEnvironment(),
		                             test_home::Path("print-server-errors"));
		     ASSERT_GT(printServer.pid, 0);
		     ASSERT_TRUE(test_wait::WaitUntil([&] { return oz_roster->IsRunning(kPrintServer); }));
	     },
	     [&] {
		     return std::vector<YMessage>{
		         refsMessage('Tmap', {test_home::Path("printers/Inkjet")})};
	     },
	     [&] { return !toldPrintServer().empty(); },
	     [&] { EXPECT_EQ(toldPrintServer(), std::vector<std::string>{"Inkjet"}); }},
	    {"'Fvcx' is passed on to the watchers as it came", nullptr,
	     [] {
		     YMessage favorites('Fvcx');
		     favorites.AddString("path", "/somewhere");
		     favorites.AddInt32("count", 3);
		     return std::vector<YMessage>{favorites};
	     },
	     [&] { return !catcher->Notices('Fvcx').empty(); },
	     [&] {
		     YMessage passed = catcher->Notices('Fvcx')[0];
		     const char* path = nullptr;
		     int32 count = 0;
		     EXPECT_EQ(passed.FindString("path", &path), Y_OK);
		     EXPECT_STREQ(path, "/somewhere");
		     EXPECT_EQ(passed.FindInt32("count", &count), Y_OK);
		     EXPECT_EQ(count, 3);
	     }},
	    {"'UpSB' comes every second for each volume", nullptr,
	     [] { return std::vector<YMessage>{}; },
	     [&] {
		     std::vector<YMessage> notices = catcher->Notices('UpSB');
		     return std::any_of(notices.begin(), notices.end(), [&](const YMessage& notice) {
			     int32 device = -1;
			     return notice.FindInt32("device", &device) == Y_OK && device == home;
		     });
	     },
	     nullptr},
	    {"'Tall' closes every folder window, and with the last the program ends",
	     [&] { OpenWindows({"hidden"}); }, [] { return std::vector<YMessage>{YMessage('Tall')}; },
	     [&] {
		     return closed({"apart", "shown", "hidden"});
	     },
	     [&] {
		     EXPECT_EQ(WaitForExit(fPid, test_wait::kPatience), 0) << test_home::ReadFile(fErrors);
		     fPid = -1;
	     }},
	};

	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		if (c.prepare) {
			ASSERT_NO_FATAL_FAILURE(c.prepare());
		}
		for (YMessage message : c.messages())
			EXPECT_EQ(YMessenger(kSignature).SendMessage(&message), Y_OK);
		bool done = test_wait::WaitUntil(c.done);
		EXPECT_TRUE(done);
		if (done && c.after)
			c.after();
	}
	EXPECT_EQ(SanitizerReports(), "");
	settings.SetShowVolumeSpaceBar(false);
	EXPECT_EQ(settings.SaveSettings(), Y_OK);
}

// ---- Scripting ----

TEST_F(OrchardCommandsTest, ScriptingEmptiesTheTrashAndMakesFolders)
{
	const std::string parent = test_home::FreshFolder("made");
	test_home::FreshFolder("made/existing");
	test_home::WriteFile(test_home::Path("made/existing/kept.txt"), "kept");
	const std::string trash = TrashFolder();
	test_home::WriteFile(trash + "/old.txt", "old");
	ASSERT_NO_FATAL_FAILURE(Start({parent}));
	ASSERT_TRUE(WaitForWindow("made"));

	// The program says what it answers.
	YMessage suites(Y_GET_SUPPORTED_SUITES);
	YMessage described = Ask(suites);
	std::vector<std::string> names;
	const char* name;
	for (int32 i = 0; described.FindString("suites", i, &name) == Y_OK; i++)
		names.push_back(name);
	EXPECT_NE(std::find(names.begin(), names.end(), "suite/x-vnd.Oz-ORCH"), names.end());
	YPropertyInfo table;
	ASSERT_EQ(described.FindFlat("messages", &table), Y_OK);
	ASSERT_EQ(table.CountProperties(), 2);
	EXPECT_STREQ(table.Properties()[0].name, "Trash");
	EXPECT_EQ(table.Properties()[0].commands[0], Y_DELETE_PROPERTY);
	EXPECT_STREQ(table.Properties()[1].name, "Folder");
	EXPECT_EQ(table.Properties()[1].commands[0], Y_CREATE_PROPERTY);

	// One folder exists, one is new, one names no entry of the folder.
	node_ref folder = NodeOf(parent);
	YMessage create(Y_CREATE_PROPERTY);
	create.AddSpecifier("Folder");
	for (const char* leaf : {"existing", "fresh", "../escaped"}) {
		entry_ref ref(folder.device, folder.node, leaf);
		create.AddRef("data", &ref);
	}
	YMessage created = Ask(create);
	EXPECT_EQ(created.what, Y_REPLY);
	int32 error = 0;
	EXPECT_NE(created.FindInt32("error", &error), Y_OK) << error;
	EXPECT_TRUE(std::filesystem::is_directory(parent + "/fresh"));
	EXPECT_TRUE(Exists(parent + "/existing/kept.txt"));
	EXPECT_FALSE(Exists(test_home::Path("escaped")));

	// A folder that cannot be made (its parent is a file) stops with its
	// error.
	test_home::WriteFile(parent + "/plain", "");
	node_ref file = NodeOf(parent + "/plain");
	YMessage impossible(Y_CREATE_PROPERTY);
	impossible.AddSpecifier("Folder");
	entry_ref inFile(file.device, file.node, "inside");
	impossible.AddRef("data", &inFile);
	YMessage refused = Ask(impossible);
	EXPECT_EQ(refused.what, Y_REPLY);
	EXPECT_EQ(refused.FindInt32("error", &error), Y_OK);
	EXPECT_NE(error, Y_OK);

	// The reply comes at once; the emptying follows on its own.
	YMessage empty(Y_DELETE_PROPERTY);
	empty.AddSpecifier("Trash");
	EXPECT_EQ(Ask(empty).what, Y_REPLY);
	EXPECT_TRUE(test_wait::WaitUntil([&] { return !Exists(trash + "/old.txt"); }));

	// Another form of the same property is not the suite's.
	YMessage indexed(Y_DELETE_PROPERTY);
	indexed.AddSpecifier("Trash", 0);
	EXPECT_EQ(Ask(indexed).what, Y_MESSAGE_NOT_UNDERSTOOD);
	EXPECT_EQ(CountTitled("made"), 1);
}

// ---- Node watching ----

// The program starts with a watch limit of one; every folder window watches
// its folder and each entry it shows, which takes the watches past the
// limit twice. Every window still hears of an entry made in its folder: its
// new pose gets a place (in icon mode), which the unmount command's saving
// of all pose locations writes to the entry.
TEST_F(OrchardCommandsTest, WatchesPastTheLimitRaiseItAndStillTell)
{
	constexpr int kFolders = 10;
	constexpr int kEntries = 55; // 10 * (55 + 1) watches: past 1 and 1 + 512
	std::vector<std::string> folders;
	for (int i = 0; i < kFolders; i++) {
		std::string name = "watched" + std::to_string(i);
		std::string path = test_home::FreshFolder(name);
		for (int j = 0; j < kEntries; j++)
			test_home::WriteFile(path + "/entry" + std::to_string(j), "");
		folders.push_back(name);
		// Poses have places in icon mode only.
		YPrivate::YViewState state;
		state.SetViewMode(YPrivate::kIconMode);
		YMallocIO stream;
		state.ArchiveToStream(&stream);
		ASSERT_EQ(YNode(path.c_str())
		              .WriteAttr(YPrivate::kAttrViewState, Y_RAW_TYPE, 0, stream.Buffer(),
		                         stream.BufferLength()),
		          ssize_t(stream.BufferLength()));
	}
	fMoreEnvironment = {"ORCHARD_TEST_NODE_MONITOR_LIMIT=1"};
	ASSERT_NO_FATAL_FAILURE(Start({test_home::Path(folders[0])}));
	ASSERT_NO_FATAL_FAILURE(OpenWindows(folders));
	std::vector<std::string> made;
	for (const std::string& folder : folders) {
		made.push_back(test_home::Path(folder + "/made later"));
		test_home::WriteFile(made.back(), "new");
	}
	YMessage save(YPrivate::TFSContext::kUnmountVolume);
	save.AddInt32("device_id", NodeOf(test_home::Root()).device);
	auto placed = [](const std::string& path) {
		attr_info info;
		return YNode(path.c_str()).GetAttrInfo(YPrivate::kAttrPoseInfo, &info) == Y_OK;
	};
	// Each save is waited for (the program answers none, so the reply is
	// the platform's "no reply" once it was handled).
	EXPECT_TRUE(test_wait::WaitUntil([&] {
		YMessage reply;
		EXPECT_EQ(YMessenger(kSignature).SendMessage(&save, &reply), Y_OK);
		return std::all_of(made.begin(), made.end(), placed);
	})) <<
	    [&] {
		    std::string missing;
		    for (const std::string& path : made)
			    missing += placed(path) ? "" : path + " ";
		    return missing;
	    }();
	EXPECT_EQ(Titles().size(), size_t(kFolders));
	EXPECT_EQ(Quit(test_wait::kPatience), 0);
	EXPECT_EQ(SanitizerReports(), "");
}

} // namespace
