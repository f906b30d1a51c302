// The orchard program itself, run as a user's session runs it: on an X
// display of its own (Xvfb, started here), in the temporary home, reached
// the way other programs reach it: scripting messages to the application
// (how many windows, their titles), open requests, second starts of the
// executable, and quitting. The sanitizer build's program writes any report
// to a log folder of the test, which must stay empty.
#include "OrchardProgram.h"

namespace {

using namespace orchard_program;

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

} // namespace
