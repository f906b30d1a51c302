// The application's commands, notices and scripting suite, sent to the
// running orchard program from this process as any other program sends
// them, each seen by what it does: windows that close, entries that move to
// the Trash or are made, notices that come back. And node watching past the
// program's first watch limit, made small for the test, with every watch
// still telling the program of changes.
#include "OrchardProgram.h"

#include "fileops/TFSContext.h"
#include "poseview/ViewState.h"
#include "services/OrchardSettings.h"

#include "app/Handler.h"
#include "app/Looper.h"
#include "app/PropertyInfo.h"
#include "storage/FindDirectory.h"
#include "support/DataIO.h"

#include <functional>
#include <mutex>

namespace {

using namespace orchard_program;
using YPrivate::YViewState;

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
		YViewState state;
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
