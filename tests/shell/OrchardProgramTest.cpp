// The orchard program itself, run as a user's session runs it: on an X
// display of its own (Xvfb, started here), in the temporary home, reached
// the way other programs reach it: scripting messages to the application
// (how many windows, their titles, and the pose views of folder windows),
// open requests, second starts of the executable, quitting, and the
// application's commands, notices and scripting suite. The sanitizer build's
// program writes any report to a log folder of the test, which must stay
// empty.
#include "fileops/TFSContext.h"
#include "poseview/ViewState.h"
#include "services/Attributes.h"
#include "services/OrchardSettings.h"
#include "services/Utilities.h"
#include "shell/NodeRefData.h"
#include "shell/WindowsToOpen.h"

#include "poseview/PoseViewScripting.h"

#include "app/RemoteAppSupport.h"

#include "MountNamespace.h"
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
#include "storage/Directory.h"
#include "storage/Entry.h"
#include "storage/FindDirectory.h"
#include "storage/MimeType.h"
#include "storage/Node.h"
#include "storage/NodeInfo.h"
#include "storage/Path.h"
#include "storage/Volume.h"
#include "storage/VolumeRoster.h"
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
#include <set>
#include <spawn.h>
#include <string>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

extern char** environ;

namespace {

constexpr const char* kOrchardPath = ORCHARD_PROGRAM_PATH;
constexpr const char* kSignature = "application/x-vnd.Oz-ORCH";
// The desktop is one of the program's windows, titled after its folder.
constexpr size_t kDesktopWindows = 1;
constexpr const char* kDesktopTitle = "Desktop";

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

// Mounts are this program's own, and its program's: made before any thread,
// where the machine allows it.
const bool sOwnMounts = test_process::enter_own_mount_namespace();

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

// A client of the test's X server of its own: it reads the screen's pixels
// and the windows' properties as any program of the session could.
class XClient
{
public:
	explicit XClient(const std::string& display)
	{
		fConnection = xcb_connect(display.c_str(), nullptr);
		if (xcb_connection_has_error(fConnection) == 0)
			fScreen = xcb_setup_roots_iterator(xcb_get_setup(fConnection)).data;
	}
	~XClient() { xcb_disconnect(fConnection); }
	bool IsValid() const { return fScreen != nullptr; }

	// The screen's pixels, 0xRRGGBB each, row by row.
	std::vector<uint32_t> Grab()
	{
		std::vector<uint32_t> pixels;
		xcb_get_image_reply_t* image = xcb_get_image_reply(
		    fConnection,
		    xcb_get_image(fConnection, XCB_IMAGE_FORMAT_Z_PIXMAP, fScreen->root, 0, 0,
		                  fScreen->width_in_pixels, fScreen->height_in_pixels, ~0u),
		    nullptr);
		if (image == nullptr)
			return pixels;
		size_t count = size_t(fScreen->width_in_pixels) * fScreen->height_in_pixels;
		if (size_t(xcb_get_image_data_length(image)) >= count * 4) {
			const auto* data = reinterpret_cast<const uint32_t*>(xcb_get_image_data(image));
			pixels.assign(data, data + count);
			for (uint32_t& pixel : pixels)
				pixel &= 0xFFFFFF;
		}
		free(image);
		return pixels;
	}
	int Width() const { return fScreen->width_in_pixels; }

	xcb_atom_t Atom(const char* name)
	{
		xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
		    fConnection, xcb_intern_atom(fConnection, 0, uint16_t(strlen(name)), name), nullptr);
		xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
		free(reply);
		return atom;
	}

	// The window types of the top-level window of that name.
	std::vector<xcb_atom_t> WindowTypes(const std::string& title)
	{
		std::vector<xcb_atom_t> types;
		xcb_query_tree_reply_t* tree =
		    xcb_query_tree_reply(fConnection, xcb_query_tree(fConnection, fScreen->root), nullptr);
		if (tree == nullptr)
			return types;
		const xcb_window_t* children = xcb_query_tree_children(tree);
		for (int i = 0; i < xcb_query_tree_children_length(tree); i++) {
			if (Property(children[i], XCB_ATOM_WM_NAME) != title)
				continue;
			std::string value = Property(children[i], Atom("_NET_WM_WINDOW_TYPE"));
			const auto* atoms = reinterpret_cast<const xcb_atom_t*>(value.data());
			types.assign(atoms, atoms + value.size() / sizeof(xcb_atom_t));
			break;
		}
		free(tree);
		return types;
	}

private:
	std::string Property(xcb_window_t window, xcb_atom_t name)
	{
		xcb_get_property_reply_t* reply = xcb_get_property_reply(
		    fConnection,
		    xcb_get_property(fConnection, 0, window, name, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
		    nullptr);
		std::string value;
		if (reply != nullptr)
			value.assign(static_cast<const char*>(xcb_get_property_value(reply)),
			             size_t(xcb_get_property_value_length(reply)));
		free(reply);
		return value;
	}

	xcb_connection_t* fConnection = nullptr;
	xcb_screen_t* fScreen = nullptr;
};

// ---- The fixture ----

class OrchardProgramTest : public app_test::RemoteAppTest
{
protected:
	// The Trash of the temporary home's volume.
	static std::string TrashPath()
	{
		YPath trash;
		EXPECT_EQ(find_directory(Y_TRASH_DIRECTORY, &trash, true), Y_OK);
		return trash.Path();
	}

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
	EXPECT_EQ(Titles().size(), 2u + kDesktopWindows);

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
	EXPECT_EQ(Titles().size(), 2u + kDesktopWindows);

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
	EXPECT_EQ(Titles().size(), 3u + kDesktopWindows);
	EXPECT_EQ(Quit(test_wait::kPatience), 0);
	EXPECT_EQ(SanitizerReports(), "");
}

// The messenger of the index-th window, asked by scripting.
YMessenger WindowMessenger(int32 index)
{
	YMessage get(Y_GET_PROPERTY);
	get.AddSpecifier("Messenger");
	get.AddSpecifier("Window", index);
	YMessage reply;
	YMessenger window;
	if (YMessenger(kSignature).SendMessage(&get, &reply) == Y_OK)
		reply.FindMessenger("result", &window);
	return window;
}

TEST_F(OrchardProgramTest, ClosingTheLastFolderWindowLeavesTheDesktopWhichNeverCloses)
{
	test_home::FreshFolder("alpha");
	ASSERT_NO_FATAL_FAILURE(Start({test_home::Path("alpha")}));
	ASSERT_TRUE(WaitForWindow("alpha"));
	ASSERT_TRUE(WaitForWindow(kDesktopTitle));
	std::vector<std::string> titles = Titles();
	int32 alpha = int32(std::find(titles.begin(), titles.end(), "alpha") - titles.begin());
	int32 desktop = int32(std::find(titles.begin(), titles.end(), kDesktopTitle) - titles.begin());
	YMessenger window = WindowMessenger(alpha);
	YMessenger desk = WindowMessenger(desktop);
	ASSERT_TRUE(window.IsValid());
	ASSERT_TRUE(desk.IsValid());
	EXPECT_EQ(window.SendMessage(Y_QUIT_REQUESTED), Y_OK);
	EXPECT_TRUE(test_wait::WaitUntil([] { return CountTitled("alpha") == 0; }));

	// Asked to close, the desktop stays: a request it answers after that one
	// finds it still there.
	EXPECT_EQ(desk.SendMessage(Y_QUIT_REQUESTED), Y_OK);
	// The close request of folder windows.
	EXPECT_EQ(desk.SendMessage(uint32('_QRQ')), Y_OK);
	YMessage get(Y_GET_PROPERTY);
	get.AddSpecifier("Title");
	YMessage reply;
	EXPECT_EQ(desk.SendMessage(&get, &reply), Y_OK);
	EXPECT_EQ(Titles(), std::vector<std::string>{kDesktopTitle});
	EXPECT_TRUE(oz_roster->IsRunning(kSignature));

	EXPECT_EQ(Quit(test_wait::kPatience), 0) << test_home::ReadFile(fErrors);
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
	EXPECT_EQ(Titles().size(), 2u + kDesktopWindows);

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
	// Nothing to reopen: the desktop shows alone.
	EXPECT_TRUE(WaitForWindow(kDesktopTitle));
	EXPECT_EQ(Titles(), std::vector<std::string>{kDesktopTitle});
	EXPECT_EQ(Quit(test_wait::kPatience), 0);
	EXPECT_EQ(SanitizerReports(), "");
}

// ---- The desktop ----

// A place of the screen's desktop where no test puts an icon.
constexpr YPoint kEmptyDesktopPlace(1100, 850);

uint32_t PixelAt(const std::vector<uint32_t>& shot, int width, int px, int py)
{
	return shot[size_t(py) * size_t(width) + size_t(px)];
}

// Whether an icon's place (its icon and name below) shows more than the
// colour there.
bool IconAt(const std::vector<uint32_t>& shot, int width, YPoint at, uint32_t color)
{
	int count = 0;
	for (int py = int(at.y); py < int(at.y) + 48; py++) {
		for (int px = int(at.x); px < int(at.x) + 64; px++)
			count += PixelAt(shot, width, px, py) != color ? 1 : 0;
	}
	return count > 100;
}

// Places an entry's icon on the desktop, as the desktop records it.
void PlaceIcon(const std::string& path, const std::string& desktop, YPoint where)
{
	node_ref folder;
	YEntry(desktop.c_str()).GetNodeRef(&folder);
	YPrivate::PoseInfo info{};
	info.fInitedDirectory = folder.node;
	info.fLocation = where;
	YNode(path.c_str()).WriteAttr(YPrivate::kAttrPoseInfo, Y_RAW_TYPE, 0, &info, sizeof(info));
}

YPoint RecordedPlace(const std::string& path)
{
	YPrivate::PoseInfo info{};
	if (YNode(path.c_str()).ReadAttr(YPrivate::kAttrPoseInfo, Y_RAW_TYPE, 0, &info, sizeof(info)) !=
	    ssize_t(sizeof(info)))
		return YPoint(-1, -1);
	return info.fLocation;
}

TEST_F(OrchardProgramTest, TheDesktopCoversTheScreenBelowTheWindowsWithItsIconsInPlace)
{
	XClient x(XServer::Instance().Display());
	ASSERT_TRUE(x.IsValid());
	test_home::FreshFolder("alpha");
	struct Icon
	{
		std::string name;
		YPoint where;
	};
	std::vector<Icon> icons = {{"letter.txt", YPoint(700, 400)},
	                           {"projects", YPoint(700, 560)},
	                           {"Trash", YPoint(900, 400)}};
	test_home::WriteFile(fDesktop + "/letter.txt", "Dear reader");
	std::filesystem::create_directories(fDesktop + "/projects");
	std::filesystem::create_directories(fDesktop + "/Trash");
	for (const Icon& icon : icons)
		PlaceIcon(fDesktop + "/" + icon.name, fDesktop, icon.where);

	ASSERT_NO_FATAL_FAILURE(Start({test_home::Path("alpha")}));
	ASSERT_TRUE(WaitForWindow("alpha"));
	ASSERT_TRUE(WaitForWindow(kDesktopTitle));
	EXPECT_EQ(FrameOf(kDesktopTitle), YRect(0, 0, 1279, 1023));
	// The desktop type first: window managers take the first type they know.
	std::vector<xcb_atom_t> types = x.WindowTypes(kDesktopTitle);
	ASSERT_FALSE(types.empty());
	EXPECT_EQ(types[0], x.Atom("_NET_WM_WINDOW_TYPE_DESKTOP"));

	// An area of the desktop where no icon lies shows the desktop's colour
	// alone; an icon's place shows something else there.
	auto pixel = [&](const std::vector<uint32_t>& shot, int px, int py) {
		return PixelAt(shot, x.Width(), px, py);
	};
	auto differs = [&](const std::vector<uint32_t>& shot, YPoint at, uint32_t color) {
		return IconAt(shot, x.Width(), at, color);
	};
	const YPoint empty = kEmptyDesktopPlace;
	auto iconsShown = [&](const std::vector<Icon>& which, std::vector<uint32_t>* shot) {
		*shot = x.Grab();
		if (shot->empty())
			return false;
		uint32_t desktop = pixel(*shot, int(empty.x), int(empty.y));
		if (differs(*shot, empty, desktop))
			return false;
		return std::all_of(which.begin(), which.end(),
		                   [&](const Icon& icon) { return differs(*shot, icon.where, desktop); });
	};
	std::vector<uint32_t> shot;
	EXPECT_TRUE(test_wait::WaitUntil([&] { return iconsShown(icons, &shot); }));
	ASSERT_FALSE(shot.empty());
	// The folder window lies above the desktop.
	const uint32_t desktop = pixel(shot, int(empty.x), int(empty.y));
	YRect alpha = FrameOf("alpha");
	ASSERT_TRUE(alpha.IsValid());
	EXPECT_NE(pixel(shot, int(alpha.left + alpha.Width() / 2), int(alpha.top + alpha.Height() / 2)),
	          desktop);

	// A file another program puts on the desktop shows, in a free place:
	// the screen changes outside the folder window.
	const std::vector<uint32_t> before = shot;
	test_home::WriteFile(fDesktop + "/later.txt", "later");
	auto changedOutside = [&](const std::vector<uint32_t>& now) {
		int count = 0;
		for (size_t i = 0; i < now.size() && i < before.size(); i++) {
			YPoint at(float(i % size_t(x.Width())), float(i / size_t(x.Width())));
			count += now[i] != before[i] && !alpha.Contains(at) ? 1 : 0;
		}
		return count > 100;
	};
	EXPECT_TRUE(test_wait::WaitUntil([&] {
		shot = x.Grab();
		return changedOutside(shot);
	}));

	// Quitting records the icons where they were shown.
	EXPECT_EQ(Quit(test_wait::kPatience), 0);
	for (const Icon& icon : icons)
		EXPECT_EQ(RecordedPlace(fDesktop + "/" + icon.name), icon.where) << icon.name;
	YPoint laterPlace = RecordedPlace(fDesktop + "/later.txt");
	ASSERT_GE(laterPlace.x, 0);
	EXPECT_TRUE(differs(shot, laterPlace, desktop));
	EXPECT_EQ(SanitizerReports(), "");
}

TEST_F(OrchardProgramTest, AVolumeMountedWhileTheDesktopShowsComesAndGoesWithItsMount)
{
	if (!sOwnMounts)
		GTEST_SKIP() << "this machine lets no test mount";
	XClient x(XServer::Instance().Display());
	ASSERT_TRUE(x.IsValid());
	std::string mountPoint = test_home::FreshFolder("stick");
	// The desktop has read its folder once this file's icon shows; it made
	// the volumes' icons before.
	const YPoint marker(700, 400);
	test_home::WriteFile(fDesktop + "/marker.txt", "x");
	PlaceIcon(fDesktop + "/marker.txt", fDesktop, marker);
	ASSERT_NO_FATAL_FAILURE(Start());
	ASSERT_TRUE(WaitForWindow(kDesktopTitle));
	std::vector<uint32_t> before;
	ASSERT_TRUE(test_wait::WaitUntil([&] {
		before = x.Grab();
		return !before.empty() && IconAt(before, x.Width(), marker,
		                                 PixelAt(before, x.Width(), int(kEmptyDesktopPlace.x),
		                                         int(kEmptyDesktopPlace.y)));
	}));
	// Then drawn whole: two grabs alike.
	ASSERT_TRUE(test_wait::WaitUntil([&] {
		std::vector<uint32_t> now = x.Grab();
		bool same = !now.empty() && now == before;
		before = now;
		return same;
	}));
	auto changed = [&](const std::vector<uint32_t>& now) {
		size_t count = 0;
		for (size_t i = 0; i < now.size() && i < before.size(); i++)
			count += now[i] != before[i] ? 1 : 0;
		return count > 100;
	};

	// Its icon appears, and goes with the volume.
	ASSERT_TRUE(test_process::mount_tmpfs(mountPoint, 1024 * 1024));
	EXPECT_TRUE(test_wait::WaitUntil([&] { return changed(x.Grab()); }));
	ASSERT_EQ(umount2(mountPoint.c_str(), MNT_DETACH), 0);
	EXPECT_TRUE(test_wait::WaitUntil([&] { return x.Grab() == before; }));
	EXPECT_EQ(Quit(test_wait::kPatience), 0);
	EXPECT_EQ(SanitizerReports(), "");
}

// ---- Scripting the pose views ----

YMessage Specifier(int32 form, const char* property)
{
	YMessage specifier(static_cast<uint32>(form));
	specifier.AddString("property", property);
	return specifier;
}

YMessage RefSpecifier(int32 form, const char* property, const char* field,
                      const std::vector<entry_ref>& refs)
{
	YMessage specifier = Specifier(form, property);
	for (const entry_ref& ref : refs)
		specifier.AddRef(field, &ref);
	return specifier;
}

YMessage IndexSpecifier(const char* property, const std::vector<int32>& positions)
{
	YMessage specifier = Specifier(Y_INDEX_SPECIFIER, property);
	for (int32 at : positions)
		specifier.AddInt32("index", at);
	return specifier;
}

// The values of a set or create request: int32 or ref "data".
YMessage Data(const std::vector<int32>& positions, const std::vector<entry_ref>& refs = {})
{
	YMessage values;
	for (int32 at : positions)
		values.AddInt32("data", at);
	for (const entry_ref& ref : refs)
		values.AddRef("data", &ref);
	return values;
}

std::vector<std::string> ResultNames(const YMessage& reply)
{
	std::vector<std::string> names;
	entry_ref ref;
	for (int32 i = 0; reply.FindRef("result", i, &ref) == Y_OK; i++)
		names.push_back(ref.name != nullptr ? ref.name : "");
	return names;
}

status_t ErrorOf(const YMessage& reply)
{
	int32 error = Y_OK;
	reply.FindInt32("error", &error);
	return error;
}

entry_ref RefOf(const std::string& path)
{
	entry_ref ref;
	EXPECT_EQ(get_ref_for_path(path.c_str(), &ref), Y_OK) << path;
	return ref;
}

// The shell on one folder, whose pose view is scripted as another program
// does it: the request names "Poses" of the folder's window.
class PoseViewScriptingTest : public OrchardProgramTest
{
protected:
	// Starts the shell on a fresh folder of these files (and folders, the
	// names ending in "/"), once the view shows them all; their names in the
	// view's order.
	std::vector<std::string> StartOn(const std::string& name,
	                                 const std::vector<std::string>& entries)
	{
		fFolder = test_home::FreshFolder(name);
		fWindow = name;
		for (const std::string& entry : entries) {
			if (entry.back() == '/')
				std::filesystem::create_directory(fFolder + "/" + entry);
			else
				test_home::WriteFile(fFolder + "/" + entry, entry);
		}
		Start({fFolder});
		EXPECT_TRUE(WaitForWindow(name));
		EXPECT_TRUE(test_wait::WaitUntil([&] { return Count("Entry") == int32(entries.size()); }));
		return Names("Entry");
	}

	YMessage Ask(uint32 command, const YMessage& specifier, const YMessage& values = YMessage())
	{
		YMessage request(values);
		request.what = command;
		request.AddSpecifier(&specifier);
		request.AddSpecifier("Poses");
		request.AddSpecifier("Window", fWindow.c_str());
		YMessage reply;
		EXPECT_EQ(YMessenger(kSignature).SendMessage(&request, &reply), Y_OK);
		return reply;
	}

	int32 Count(const char* property)
	{
		YMessage reply = Ask(Y_COUNT_PROPERTIES, Specifier(Y_DIRECT_SPECIFIER, property));
		int32 count = -1;
		reply.FindInt32("result", &count);
		return count;
	}

	std::vector<std::string> Names(const char* property)
	{
		return ResultNames(Ask(Y_GET_PROPERTY, Specifier(Y_DIRECT_SPECIFIER, property)));
	}

	entry_ref Ref(const std::string& name) { return RefOf(fFolder + "/" + name); }

	std::string fFolder;
	std::string fWindow;
};

TEST_F(PoseViewScriptingTest, CountsListsAndStepsThroughTheEntries)
{
	const std::vector<std::string> order = StartOn("listed", {"a", "b", "c", "d/"});
	ASSERT_EQ(order.size(), 4u);
	EXPECT_EQ(std::set<std::string>(order.begin(), order.end()),
	          (std::set<std::string>{"a", "b", "c", "d"}));
	EXPECT_EQ(Count("Selection"), 0);
	// Nothing selected: neither a result nor an error.
	YMessage none = Ask(Y_GET_PROPERTY, Specifier(Y_DIRECT_SPECIFIER, "Selection"));
	EXPECT_EQ(none.what, Y_REPLY);
	EXPECT_FALSE(none.HasData("result", Y_REF_TYPE));
	EXPECT_FALSE(none.HasData("error", Y_INT32_TYPE));

	YMessage path = Ask(Y_GET_PROPERTY, Specifier(Y_DIRECT_SPECIFIER, "Path"));
	entry_ref folder;
	ASSERT_EQ(path.FindRef("result", &folder), Y_OK);
	EXPECT_EQ(folder, RefOf(fFolder));

	for (int32 i = 0; i < int32(order.size()); i++) {
		YMessage reply = Ask(Y_GET_PROPERTY, IndexSpecifier("Entry", {i}));
		EXPECT_EQ(ResultNames(reply), std::vector<std::string>{order[size_t(i)]});
		EXPECT_FALSE(reply.HasData("index", Y_INT32_TYPE));
	}

	struct Step
	{
		int32 form;
		size_t from;
		int32 to; // -1: none
	};
	const Step steps[] = {{YPrivate::kNextSpecifier, 1, 2},
	                      {YPrivate::kPreviousSpecifier, 1, 0},
	                      {YPrivate::kPreviousSpecifier, 3, 2},
	                      {YPrivate::kNextSpecifier, 3, -1},
	                      {YPrivate::kPreviousSpecifier, 0, -1}};
	for (const Step& step : steps) {
		YMessage reply =
		    Ask(Y_GET_PROPERTY, RefSpecifier(step.form, "Entry", "data", {Ref(order[step.from])}));
		SCOPED_TRACE(order[step.from] +
		             (step.form == YPrivate::kNextSpecifier ? " next" : " previous"));
		if (step.to < 0) {
			EXPECT_EQ(ErrorOf(reply), Y_ENTRY_NOT_FOUND);
			EXPECT_FALSE(reply.HasData("result", Y_REF_TYPE));
			continue;
		}
		EXPECT_EQ(ResultNames(reply), std::vector<std::string>{order[size_t(step.to)]});
		int32 index = -1;
		EXPECT_EQ(reply.FindInt32("index", &index), Y_OK);
		EXPECT_EQ(index, step.to);
	}
}

TEST_F(PoseViewScriptingTest, SetsAddsToAndTakesFromTheSelection)
{
	const std::vector<std::string> o = StartOn("chosen", {"a", "b", "c", "d", "e"});
	ASSERT_EQ(o.size(), 5u);
	using List = std::vector<std::string>;

	// A range: from the start up to the end, which may lie past the last.
	EXPECT_EQ(
	    ErrorOf(Ask(Y_SET_PROPERTY, Specifier(Y_DIRECT_SPECIFIER, "Selection"), Data({1, 3}))),
	    Y_OK);
	EXPECT_EQ(Names("Selection"), (List{o[1], o[2]}));
	Ask(Y_SET_PROPERTY, Specifier(Y_DIRECT_SPECIFIER, "Selection"), Data({3, 99}));
	EXPECT_EQ(Names("Selection"), (List{o[3], o[4]}));
	EXPECT_EQ(Count("Selection"), 2);

	// The nearest selected pose in a direction, past those not selected.
	YMessage next = Ask(Y_GET_PROPERTY,
	                    RefSpecifier(YPrivate::kNextSpecifier, "Selection", "data", {Ref(o[0])}));
	EXPECT_EQ(ResultNames(next), List{o[3]});
	int32 index = -1;
	EXPECT_EQ(next.FindInt32("index", &index), Y_OK);
	EXPECT_EQ(index, 3);
	EXPECT_EQ(ErrorOf(Ask(Y_GET_PROPERTY, RefSpecifier(YPrivate::kNextSpecifier, "Selection",
	                                                   "data", {Ref(o[4])}))),
	          Y_ENTRY_NOT_FOUND);

	// Setting by refs: the pose after the entry, or the entries themselves
	// in the order given.
	Ask(Y_SET_PROPERTY, Specifier(YPrivate::kNextSpecifier, "Selection"), Data({}, {Ref(o[0])}));
	EXPECT_EQ(Names("Selection"), List{o[1]});
	// Many refs at once (more than the view looks up one by one), each
	// found once.
	std::vector<entry_ref> many;
	for (int round = 0; round < 2; round++) {
		for (auto name = o.rbegin(); name != o.rend(); name++)
			many.push_back(Ref(*name));
	}
	EXPECT_EQ(
	    ErrorOf(Ask(Y_SET_PROPERTY, Specifier(Y_DIRECT_SPECIFIER, "Selection"), Data({}, many))),
	    Y_OK);
	EXPECT_EQ(Names("Selection"), (List{o[4], o[3], o[2], o[1], o[0]}));
	Ask(Y_SET_PROPERTY, Specifier(Y_DIRECT_SPECIFIER, "Selection"),
	    Data({}, {Ref(o[4]), Ref(o[2])}));
	EXPECT_EQ(Names("Selection"), (List{o[4], o[2]}));

	// Adding by position and by ref keeps what was selected; a bad position
	// after good ones keeps the good ones.
	EXPECT_EQ(ErrorOf(Ask(Y_CREATE_PROPERTY, Specifier(Y_DIRECT_SPECIFIER, "Selection"),
	                      Data({0, 3, 7}))),
	          Y_BAD_INDEX);
	Ask(Y_CREATE_PROPERTY, Specifier(Y_DIRECT_SPECIFIER, "Selection"), Data({}, {Ref(o[1])}));
	EXPECT_EQ(Names("Selection"), (List{o[4], o[2], o[0], o[3], o[1]}));

	// Taking out by position and by ref.
	Ask(Y_DELETE_PROPERTY, IndexSpecifier("Selection", {0}));
	Ask(Y_DELETE_PROPERTY,
	    RefSpecifier(YPrivate::kReferenceSpecifier, "Selection", "refs", {Ref(o[3])}));
	EXPECT_EQ(Names("Selection"), (List{o[4], o[2], o[1]}));

	// A range replaces the whole selection.
	Ask(Y_SET_PROPERTY, Specifier(Y_DIRECT_SPECIFIER, "Selection"), Data({0, 1}));
	EXPECT_EQ(Names("Selection"), List{o[0]});
}

TEST_F(PoseViewScriptingTest, DeletingEntriesMovesThoseShownToTheTrash)
{
	const std::vector<std::string> order = StartOn("trashing", {"a", "b", "c", "d"});
	ASSERT_EQ(order.size(), 4u);
	const std::string outside = test_home::Path("outside.txt");
	test_home::WriteFile(outside, "not shown");
	const std::string trash = TrashPath();
	auto position = [&](const std::string& name) {
		return int32(std::find(order.begin(), order.end(), name) - order.begin());
	};

	// One bad position, or one entry the view does not show, and nothing
	// moves.
	EXPECT_EQ(ErrorOf(Ask(Y_DELETE_PROPERTY, IndexSpecifier("Entry", {position("a"), 4}))),
	          Y_BAD_INDEX);
	EXPECT_EQ(ErrorOf(Ask(Y_DELETE_PROPERTY, RefSpecifier(YPrivate::kReferenceSpecifier, "Entry",
	                                                      "refs", {Ref("b"), RefOf(outside)}))),
	          Y_ENTRY_NOT_FOUND);

	YMessage byRef = Ask(Y_DELETE_PROPERTY,
	                     RefSpecifier(YPrivate::kReferenceSpecifier, "Entry", "refs", {Ref("c")}));
	EXPECT_EQ(byRef.what, Y_REPLY);
	EXPECT_EQ(ErrorOf(byRef), Y_OK);
	EXPECT_TRUE(test_wait::WaitUntil([&] {
		return std::filesystem::exists(trash + "/c") && !std::filesystem::exists(fFolder + "/c");
	}));
	EXPECT_EQ(ErrorOf(Ask(Y_DELETE_PROPERTY, IndexSpecifier("Entry", {position("d")}))), Y_OK);
	EXPECT_TRUE(test_wait::WaitUntil([&] {
		return std::filesystem::exists(trash + "/d") && !std::filesystem::exists(fFolder + "/d");
	}));
	// The view follows; the refused ones stayed.
	EXPECT_TRUE(test_wait::WaitUntil([&] { return Count("Entry") == 2; }));
	EXPECT_TRUE(std::filesystem::exists(fFolder + "/a"));
	EXPECT_TRUE(std::filesystem::exists(fFolder + "/b"));
	EXPECT_TRUE(std::filesystem::exists(outside));
}

TEST_F(PoseViewScriptingTest, ExecutingEntriesOpensThoseShown)
{
	const std::vector<std::string> order = StartOn("opening", {"inner/", "other/", "third/"});
	ASSERT_EQ(order.size(), 3u);
	test_home::FreshFolder("away");
	auto position = [&](const std::string& name) {
		return int32(std::find(order.begin(), order.end(), name) - order.begin());
	};

	// A bad position (told as an entry not found), or a folder not shown,
	// and nothing opens.
	EXPECT_EQ(ErrorOf(Ask(Y_EXECUTE_PROPERTY, IndexSpecifier("Entry", {position("inner"), 3}))),
	          Y_ENTRY_NOT_FOUND);
	EXPECT_EQ(
	    ErrorOf(Ask(Y_EXECUTE_PROPERTY, RefSpecifier(YPrivate::kReferenceSpecifier, "Entry", "refs",
	                                                 {RefOf(test_home::Path("away"))}))),
	    Y_ENTRY_NOT_FOUND);

	EXPECT_EQ(ErrorOf(Ask(Y_EXECUTE_PROPERTY, RefSpecifier(YPrivate::kReferenceSpecifier, "Entry",
	                                                       "refs", {Ref("other")}))),
	          Y_OK);
	EXPECT_TRUE(WaitForWindow("other"));
	EXPECT_EQ(ErrorOf(Ask(Y_EXECUTE_PROPERTY, IndexSpecifier("Entry", {position("third")}))), Y_OK);
	EXPECT_TRUE(WaitForWindow("third"));
	// Those refused did not open before them.
	EXPECT_EQ(CountTitled("inner"), 0);
	EXPECT_EQ(CountTitled("away"), 0);
	EXPECT_EQ(Titles().size(), 3u + kDesktopWindows);
}

TEST_F(PoseViewScriptingTest, TheSuiteNamesTheViewsPropertiesThenThePlatformViews)
{
	StartOn("suited", {"a"});
	YMessage asked(Y_GET_SUPPORTED_SUITES);
	asked.AddSpecifier("Poses");
	asked.AddSpecifier("Window", fWindow.c_str());
	YMessage suites;
	ASSERT_EQ(YMessenger(kSignature).SendMessage(&asked, &suites), Y_OK);
	YMessage property = Ask(Y_GET_PROPERTY, Specifier(Y_DIRECT_SPECIFIER, "Suites"));

	for (const YMessage* reply : {&suites, &property}) {
		EXPECT_EQ(Strings(*reply, "suites"),
		          (std::vector<std::string>{YPrivate::kPosesSuite, "suite/vnd.Oz-handler"}));
		YPropertyInfo table;
		ASSERT_EQ(reply->FindFlat("messages", 0, &table), Y_OK);
		ASSERT_EQ(table.CountProperties(), 10);
		std::vector<std::pair<std::string, uint32>> rows;
		for (int32 i = 0; i < table.CountProperties(); i++)
			rows.emplace_back(table.Properties()[i].name, table.Properties()[i].commands[0]);
		EXPECT_EQ(rows,
		          (std::vector<std::pair<std::string, uint32>>{{"Path", Y_GET_PROPERTY},
		                                                       {"Entry", Y_COUNT_PROPERTIES},
		                                                       {"Entry", Y_DELETE_PROPERTY},
		                                                       {"Entry", Y_GET_PROPERTY},
		                                                       {"Entry", Y_EXECUTE_PROPERTY},
		                                                       {"Selection", Y_GET_PROPERTY},
		                                                       {"Selection", Y_SET_PROPERTY},
		                                                       {"Selection", Y_COUNT_PROPERTIES},
		                                                       {"Selection", Y_CREATE_PROPERTY},
		                                                       {"Selection", Y_DELETE_PROPERTY}}));
		const property_info& get = table.Properties()[3];
		EXPECT_EQ(std::vector<uint32>(get.specifiers, get.specifiers + 5),
		          (std::vector<uint32>{Y_DIRECT_SPECIFIER, Y_INDEX_SPECIFIER,
		                               uint32(YPrivate::kPreviousSpecifier),
		                               uint32(YPrivate::kNextSpecifier), 0}));
		EXPECT_STREQ(table.Properties()[4].usage,
		             "execute Entry {path|index}\t# opens specified entries");
		// The platform view's table follows.
		YPropertyInfo platform;
		EXPECT_EQ(reply->FindFlat("messages", 1, &platform), Y_OK);
	}
}

TEST_F(PoseViewScriptingTest, BadSpecifiersAreAnsweredWithTheirErrorAndChangeNothing)
{
	const std::vector<std::string> order =
	    StartOn("guarded", {"a", "b", "c", "sub/", "other/", "sentinel"});
	ASSERT_EQ(order.size(), 6u);
	const std::string outside = test_home::Path("elsewhere.txt");
	test_home::WriteFile(outside, "not shown");
	Ask(Y_SET_PROPERTY, Specifier(Y_DIRECT_SPECIFIER, "Selection"), Data({}, {Ref("b")}));
	ASSERT_EQ(Names("Selection"), std::vector<std::string>{"b"});
	const entry_ref last = Ref(order.back());
	const entry_ref foreign = RefOf(outside);

	// Each is answered with its error: Y_BAD_SCRIPT_SYNTAX by the platform,
	// as not understood, for what the view does not take.
	struct Case
	{
		const char* what;
		uint32 command;
		YMessage specifier;
		YMessage values;
		status_t error;
	};
	const int32 count = int32(order.size());
	YMessage reverse = Specifier(Y_REVERSE_INDEX_SPECIFIER, "Entry");
	reverse.AddInt32("index", 0);
	const YMessage direct = Specifier(Y_DIRECT_SPECIFIER, "Selection");
	const YMessage none;
	const int32 byRef = YPrivate::kReferenceSpecifier;
	const Case cases[] = {
	    {"get past the last", Y_GET_PROPERTY, IndexSpecifier("Entry", {count}), none, Y_BAD_INDEX},
	    {"get a negative index", Y_GET_PROPERTY, IndexSpecifier("Entry", {-1}), none, Y_BAD_INDEX},
	    {"get by index without one", Y_GET_PROPERTY, IndexSpecifier("Entry", {}), none,
	     Y_BAD_SCRIPT_SYNTAX},
	    {"get after an entry not shown", Y_GET_PROPERTY,
	     RefSpecifier(YPrivate::kNextSpecifier, "Entry", "data", {foreign}), none,
	     Y_ENTRY_NOT_FOUND},
	    {"get after the last", Y_GET_PROPERTY,
	     RefSpecifier(YPrivate::kNextSpecifier, "Entry", "data", {last}), none, Y_ENTRY_NOT_FOUND},
	    {"get by a form not taken", Y_GET_PROPERTY, reverse, none, Y_BAD_SCRIPT_SYNTAX},
	    {"get in another case", Y_GET_PROPERTY, Specifier(Y_DIRECT_SPECIFIER, "entry"), none,
	     Y_BAD_SCRIPT_SYNTAX},
	    {"count by index", Y_COUNT_PROPERTIES, IndexSpecifier("Entry", {0}), none,
	     Y_BAD_SCRIPT_SYNTAX},
	    {"delete the path", Y_DELETE_PROPERTY, Specifier(Y_DIRECT_SPECIFIER, "Path"), none,
	     Y_BAD_SCRIPT_SYNTAX},
	    {"set a range from the end", Y_SET_PROPERTY, direct, Data({count, count + 1}), Y_BAD_INDEX},
	    {"set a range to a negative end", Y_SET_PROPERTY, direct, Data({0, -1}), Y_BAD_INDEX},
	    {"set a range ending before it starts", Y_SET_PROPERTY, direct, Data({2, 1}), Y_BAD_INDEX},
	    {"set one position", Y_SET_PROPERTY, direct, Data({1}), Y_BAD_SCRIPT_SYNTAX},
	    {"set an entry not shown", Y_SET_PROPERTY, direct, Data({}, {foreign}), Y_ENTRY_NOT_FOUND},
	    {"add past the last", Y_CREATE_PROPERTY, direct, Data({count}), Y_BAD_INDEX},
	    {"take out a negative position", Y_DELETE_PROPERTY, IndexSpecifier("Selection", {-5}), none,
	     Y_BAD_INDEX},
	    {"take out an entry not shown", Y_DELETE_PROPERTY,
	     RefSpecifier(byRef, "Selection", "refs", {foreign}), none, Y_ENTRY_NOT_FOUND},
	    {"trash with one bad position", Y_DELETE_PROPERTY, IndexSpecifier("Entry", {0, 1, count}),
	     none, Y_BAD_INDEX},
	    {"trash an entry not shown", Y_DELETE_PROPERTY,
	     RefSpecifier(byRef, "Entry", "refs", {Ref("a"), foreign}), none, Y_ENTRY_NOT_FOUND},
	    {"open a bad position", Y_EXECUTE_PROPERTY, IndexSpecifier("Entry", {-1}), none,
	     Y_ENTRY_NOT_FOUND},
	    {"open a folder not shown", Y_EXECUTE_PROPERTY,
	     RefSpecifier(byRef, "Entry", "refs", {Ref("other"), RefOf(test_home::Root())}), none,
	     Y_ENTRY_NOT_FOUND},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		YMessage reply = Ask(c.command, c.specifier, c.values);
		EXPECT_EQ(reply.what, c.error == Y_BAD_SCRIPT_SYNTAX ? Y_MESSAGE_NOT_UNDERSTOOD : Y_REPLY);
		EXPECT_EQ(ErrorOf(reply), c.error);
		EXPECT_EQ(Names("Selection"), std::vector<std::string>{"b"});
	}

	// Good requests after them, once done, show that nothing was moved or
	// opened before.
	Ask(Y_DELETE_PROPERTY,
	    RefSpecifier(YPrivate::kReferenceSpecifier, "Entry", "refs", {Ref("sentinel")}));
	Ask(Y_EXECUTE_PROPERTY,
	    RefSpecifier(YPrivate::kReferenceSpecifier, "Entry", "refs", {Ref("sub")}));
	const std::string trash = TrashPath();
	EXPECT_TRUE(test_wait::WaitUntil([&] { return std::filesystem::exists(trash + "/sentinel"); }));
	EXPECT_TRUE(WaitForWindow("sub"));
	for (const char* name : {"a", "b", "c", "sub", "other"})
		EXPECT_TRUE(std::filesystem::exists(fFolder + "/" + name)) << name;
	EXPECT_TRUE(std::filesystem::exists(outside));
	// The folder windows: this one and the one just opened, beside the
	// desktop (the Trash's progress window may be up too).
	std::vector<std::string> titles = Titles();
	titles.erase(std::remove(titles.begin(), titles.end(), "Orchard Status"), titles.end());
	std::sort(titles.begin(), titles.end());
	EXPECT_EQ(titles, (std::vector<std::string>{kDesktopTitle, "guarded", "sub"}));
}

// The desktop's entries, asked as another program would.
TEST_F(PoseViewScriptingTest, TheDesktopShowsItsFolderTheTrashAndTheVolumesLive)
{
	// No Trash yet: the desktop makes it.
	std::filesystem::remove_all(fDesktop + "/Trash");
	test_home::WriteFile(fDesktop + "/letter.txt", "Dear reader");
	std::filesystem::create_directories(fDesktop + "/projects");
	std::vector<std::string> expected = {"Trash", "letter.txt", "projects"};
	YVolumeRoster roster;
	YVolume volume;
	while (roster.GetNextVolume(&volume) == Y_OK) {
		YDirectory root;
		YEntry rootEntry;
		entry_ref ref;
		if (volume.IsPersistent() && !volume.IsShared() && volume.GetRootDirectory(&root) == Y_OK &&
		    root.GetEntry(&rootEntry) == Y_OK && rootEntry.GetRef(&ref) == Y_OK)
			expected.push_back(ref.name);
	}
	std::sort(expected.begin(), expected.end());
	fWindow = kDesktopTitle;
	ASSERT_NO_FATAL_FAILURE(Start());
	ASSERT_TRUE(WaitForWindow(kDesktopTitle));
	auto shown = [&] {
		std::vector<std::string> names = Names("Entry");
		std::sort(names.begin(), names.end());
		return names;
	};
	EXPECT_TRUE(test_wait::WaitUntil([&] { return shown() == expected; }));

	// Made and removed by another program.
	test_home::WriteFile(fDesktop + "/later.txt", "later");
	std::filesystem::remove(fDesktop + "/letter.txt");
	expected.erase(std::find(expected.begin(), expected.end(), "letter.txt"));
	expected.push_back("later.txt");
	std::sort(expected.begin(), expected.end());
	EXPECT_TRUE(test_wait::WaitUntil([&] { return shown() == expected; }));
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

	static bool Exists(const std::string& path) { return std::filesystem::exists(path); }

	// Whether the entry's pose place was saved.
	static bool Placed(const std::string& path)
	{
		attr_info info;
		return YNode(path.c_str()).GetAttrInfo(YPrivate::kAttrPoseInfo, &info) == Y_OK;
	}

	// The folder's windows show icons, which have places.
	static void WriteIconMode(const std::string& folder)
	{
		YPrivate::YViewState state;
		state.SetViewMode(YPrivate::kIconMode);
		YMallocIO stream;
		state.ArchiveToStream(&stream);
		ASSERT_EQ(YNode(folder.c_str())
		              .WriteAttr(YPrivate::kAttrViewState, Y_RAW_TYPE, 0, stream.Buffer(),
		                         stream.BufferLength()),
		          ssize_t(stream.BufferLength()));
	}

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
	const std::string trash = TrashPath();
	const device_t home = NodeOf(test_home::Root()).device;
	// Placed by a folder window in icon mode; saved only when asked.
	const std::string kept = test_home::Path("apart/kept");
	test_home::WriteFile(kept, "");
	ASSERT_NO_FATAL_FAILURE(WriteIconMode(test_home::Path("apart")));
	// And one on the desktop, whose places the desk window saves.
	const std::string onDesk = fDesktop + "/on-desk";
	test_home::WriteFile(onDesk, "");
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
	     [&] { EXPECT_EQ(CountTitled("apart"), 1); }},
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
	    {"'Tunm' saves the places of every window's poses, the desktop's too",
	     [&] {
		     EXPECT_FALSE(Placed(kept));
		     EXPECT_FALSE(Placed(onDesk));
	     },
	     [&] {
		     YMessage save(YPrivate::TFSContext::kUnmountVolume);
		     save.AddInt32("device_id", home);
		     return std::vector<YMessage>{save};
	     },
	     [&] { return Placed(kept) && Placed(onDesk); }, nullptr},
	    {"'Tall' closes every folder window but the desktop's; without one the program ends",
	     [&] { OpenWindows({"hidden"}); }, [] { return std::vector<YMessage>{YMessage('Tall')}; },
	     [&] {
		     return closed({"apart", "shown", "hidden"});
	     },
	     [&] {
		     // The trash's progress window may be up too: it stays as well.
		     int status = -1;
		     bool ended = false;
		     auto leftOpen = [] {
			     std::vector<std::string> titles = Titles();
			     titles.erase(std::remove(titles.begin(), titles.end(), "Orchard Status"),
			                  titles.end());
			     return titles;
		     };
		     EXPECT_TRUE(test_wait::WaitUntil([&] {
			     ended = ended || (status = WaitForExit(fPid, 0)) != -1;
			     return ended || leftOpen() == std::vector<std::string>{"Desktop"};
		     })) << test_home::ReadFile(fErrors);
		     if (ended) {
			     EXPECT_EQ(status, 0) << test_home::ReadFile(fErrors);
			     fPid = -1;
		     }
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
	const std::string trash = TrashPath();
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
		ASSERT_NO_FATAL_FAILURE(WriteIconMode(path));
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
	// Each save is waited for (the program answers none, so the reply is
	// the platform's "no reply" once it was handled).
	EXPECT_TRUE(test_wait::WaitUntil([&] {
		YMessage reply;
		EXPECT_EQ(YMessenger(kSignature).SendMessage(&save, &reply), Y_OK);
		return std::all_of(made.begin(), made.end(), Placed);
	})) <<
	    [&] {
		    std::string missing;
		    for (const std::string& path : made)
			    missing += Placed(path) ? "" : path + " ";
		    return missing;
	    }();
	for (const std::string& folder : folders)
		EXPECT_EQ(CountTitled(folder), 1) << folder;
	EXPECT_EQ(Quit(test_wait::kPatience), 0);
	EXPECT_EQ(SanitizerReports(), "");
}

} // namespace
