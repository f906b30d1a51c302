// Launching on real files in a temporary home, with a recording application
// started through the roster: documents of a type bound to it open in it, a
// program that takes no messages gets their paths as whole arguments, a
// document without an application of the layer opens in the desktop's
// program for its type, and each failure shows its alert on the offscreen
// display, whose "Find" asks the application object for the open-with
// window.
#include "fileops/Launcher.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "TemporaryHome.h"
#include "Wait.h"
#include "app/AppDefs.h"
#include "app/Application.h"
#include "app/Message.h"
#include "app/Messenger.h"
#include "app/Roster.h"
#include "interface/Alert.h"
#include "interface/Button.h"
#include "interface/WindowTestSupport.h"
#include "services/ShellHooks.h"
#include "storage/Entry.h"
#include "storage/FindDirectory.h"
#include "storage/MimeType.h"
#include "storage/Node.h"
#include "storage/NodeInfo.h"
#include "storage/Path.h"
#include "support/Errors.h"

using namespace YPrivate;
using namespace layer_test;

namespace {

// Launches copies of a recorder program and checks two traces: the text file that a recorder
// leaves beside itself, and the alert that a failed launch puts up. The helpers build the input,
// from files with a type or signature attribute to the message listing them; the fixture gives a
// test its own folder and ends the recorders still running under the shared signature. A launch
// expected to fail runs away from the test's thread, which has to answer the alert before that
// launch can finish. Shell hooks and an application object are put in place only where folder
// closing or "Find" is checked.
const char* const kRecorderSignature = "application/x-vnd.Orchard-LaunchRecorder";
const char* const kBoundType = "text/x-orchard-launched";

// A failure is recorded with the path and the ref is returned all the same, so the test goes on.
// The entry itself need not exist: a ref is also made for "apps/none", whose folder exists and
// whose file does not.
entry_ref RefOf(const std::string& path)
{
	entry_ref ref;
	EXPECT_EQ(get_ref_for_path(path.c_str(), &ref), Y_OK) << path;
	return ref;
}

node_ref NodeOf(const std::string& path)
{
	node_ref node;
	EXPECT_EQ(YEntry(path.c_str()).GetNodeRef(&node), Y_OK) << path;
	return node;
}

void WriteSignature(const std::string& path, const char* signature)
{
	YNode node(path.c_str());
	// The attribute holds the terminating zero too, hence the + 1 both in the size given and in
	// the count expected back. A failed ASSERT leaves only this helper, not the test that called
	// it.
	ASSERT_EQ(node.WriteAttr(Y_APP_SIGNATURE_ATTRIBUTE, Y_MIME_STRING_TYPE, 0, signature,
	                         strlen(signature) + 1),
	          static_cast<ssize_t>(strlen(signature) + 1));
}

// The type's documents open with the application of the signature, found
// at the path.
void BindType(const char* type, const char* signature, const std::string& app)
{
	// Two links are made: the type names the signature as its preferred application, and the
	// signature's own type holds the hint to the file. A launch by document needs both to get from
	// the type to the program at `app`.
	YMimeType mime(type);
	mime.Install();
	ASSERT_EQ(mime.SetPreferredApp(signature), Y_OK);
	YMimeType application(signature);
	application.Install();
	entry_ref ref = RefOf(app);
	ASSERT_EQ(application.SetAppHint(&ref), Y_OK);
}

std::string Document(const std::string& path, const char* type)
{
	// The file comes first, as the type is set on its node. The path is handed back so that a call
	// can stand inside a list of paths.
	test_home::WriteFile(path, "document");
	YNode node(path.c_str());
	YNodeInfo info(&node);
	EXPECT_EQ(info.SetType(type), Y_OK);
	return path;
}

YMessage Documents(const std::vector<std::string>& paths)
{
	// Refs keep the order of the paths, which the expected records and the "Find" check rely on.
	// An empty list gives a message without refs, as for the case that launches an application
	// alone.
	YMessage message(Y_REFS_RECEIVED);
	for (const std::string& path : paths) {
		entry_ref ref = RefOf(path);
		message.AddRef("refs", &ref);
	}
	return message;
}

// An application object for the process, its loop on a thread of its own,
// that keeps the open requests it is sent. It deletes itself when it quits.
class RequestsApplication : public YApplication
{
public:
	RequestsApplication() : YApplication("application/x-vnd.Orchard-LauncherTest") {}

	void RefsReceived(YMessage* message) override
	{
		// This runs on the application's loop thread while the test polls Requests(), so both take
		// the lock. Requests() returns a copy, which the test can read without holding it.
		std::lock_guard<std::mutex> hold(fLock);
		fRequests.push_back(*message);
	}

	std::vector<YMessage> Requests()
	{
		std::lock_guard<std::mutex> hold(fLock);
		return fRequests;
	}

private:
	std::mutex fLock;
	std::vector<YMessage> fRequests;
};

// The shell, as far as the launcher sees it: running, and noting the
// folders whose windows it is asked to close.
class ClosingHooks : public ShellHooks
{
public:
	bool IsShellRunning() const override { return true; }
	bool CloseParent(const node_ref& folder) const override
	{
		std::lock_guard<std::mutex> hold(fLock);
		fClosed.push_back(folder);
		return true;
	}

	std::vector<node_ref> Closed() const
	{
		std::lock_guard<std::mutex> hold(fLock);
		return fClosed;
	}

private:
	// Both members are mutable because CloseParent is const in the interface and still has to note
	// the folder.
	mutable std::mutex fLock;
	mutable std::vector<node_ref> fClosed;
};

// What a shown alert says and offers.
struct AlertSeen
{
	std::string text;
	std::vector<std::string> buttons;
};

// Waits for the alert, reads it and presses its default (rightmost) button.
AlertSeen AnswerAlert()
{
	AlertSeen seen;
	YMessenger messenger = WaitForWindow<YAlert>();
	// With no alert in time the result stays empty, so the caller's comparison of the text fails
	// instead of the test hanging here.
	if (!messenger.IsValid() || !messenger.LockTarget())
		return seen;
	YLooper* looper = nullptr;
	messenger.Target(&looper);
	YAlert* alert = static_cast<YAlert*>(looper);
	seen.text = alert->Text();
	for (int32 i = 0; i < alert->CountButtons(); i++)
		seen.buttons.push_back(alert->ButtonAt(i)->Label());
	// The text and labels were read under the alert's lock. It has to be released before the key
	// is sent, since the alert's own thread needs it to handle the key.
	looper->Unlock();
	TypeKey(alert, "\n");
	// The messenger turns invalid once the alert is gone. Without this wait the next call could
	// find the old alert instead of the new one.
	WaitFor([&] { return !messenger.IsValid(); });
	return seen;
}

class LauncherTest : public testing::Test
{
protected:
	void SetUp() override
	{
		fFolder =
		    test_home::FreshFolder(testing::UnitTest::GetInstance()->current_test_info()->name());
	}

	void TearDown() override
	{
		ShellHooks::Install(nullptr);
		YList teams;
		oz_roster->GetAppList(kRecorderSignature, &teams);
		for (int32 i = 0; i < teams.CountItems(); i++) {
			// The list carries team ids stored as pointer values, not pointers to them, so the
			// item is cast back to a number and never followed.
			team_id team = static_cast<team_id>(reinterpret_cast<intptr_t>(teams.ItemAt(i)));
			YMessenger(kRecorderSignature, team).SendMessage(Y_QUIT_REQUESTED);
		}
		// Quitting is only requested above. Waiting until the signature has no running team keeps
		// a recorder from taking the documents of a later test.
		EXPECT_TRUE(test_wait::WaitUntil([] { return !oz_roster->IsRunning(kRecorderSignature); }));
	}

	// A copy of the recorder at the path: an application of the layer, or
	// a program that takes only arguments.
	std::string InstallRecorder(const std::string& path, bool layerApplication)
	{
		std::filesystem::create_directories(std::filesystem::path(path).parent_path());
		std::filesystem::copy_file(LAUNCH_RECORDER_PATH, path,
		                           std::filesystem::copy_options::overwrite_existing);
		chmod(path.c_str(), 0755);
		// The signature attribute is the one difference between the two kinds of copy; the program
		// file is the same.
		if (layerApplication)
			WriteSignature(path, kRecorderSignature);
		return path;
	}

	// What the recorder at the path wrote, once it has.
	static std::string Record(const std::string& app)
	{
		// The wait ends as soon as the file exists. A test that launches the same copy twice must
		// therefore remove the old record first or poll for the new contents, or it reads the
		// first launch's text.
		const std::string record = app + ".record";
		struct stat st;
		EXPECT_TRUE(test_wait::WaitUntil([&] { return stat(record.c_str(), &st) == 0; })) << record;
		return test_home::ReadFile(record);
	}

	std::string fFolder;
};

// Names that a shell would take apart, or a program for options.
const std::vector<std::string> kAwkwardNames = {
    "two words.txt", "it's \"quoted\".txt", "--", "-rf", "$HOME and $(touch pwned) `x`.txt",
};

} // namespace

TEST_F(LauncherTest, DocumentsOpenInTheApplicationTheirTypeIsBoundTo)
{
	const std::string app = InstallRecorder(fFolder + "/apps/Recorder App", true);
	BindType(kBoundType, kRecorderSignature, app);
	std::vector<std::string> paths;
	for (const std::string& name : kAwkwardNames)
		paths.push_back(Document(fFolder + "/" + name, kBoundType));

	// The application itself, listed among the documents, is no document.
	std::vector<std::string> listed = paths;
	// The application goes in second place, between the first and second document. The record must
	// still hold just the document lines, in their order, so leaving it out may not disturb its
	// neighbours.
	listed.insert(listed.begin() + 1, app);
	YMessage documents = Documents(listed);
	ASSERT_EQ(OrchardLaunch(&documents, false, true), Y_OK);
	std::string expected;
	for (const std::string& path : paths)
		expected += "ref " + path + "\n";
	EXPECT_EQ(Record(app), expected);
	struct stat st;
	EXPECT_NE(stat((fFolder + "/pwned").c_str(), &st), 0);
}

TEST_F(LauncherTest, AProgramThatTakesNoMessagesGetsThePathsAsWholeArguments)
{
	// The program's own path has a space and a dollar sign, so it must stay whole and unexpanded
	// just like the arguments. No type is bound here; the application is given by its ref.
	const std::string app = InstallRecorder(fFolder + "/bin/plain $program", false);
	std::vector<std::string> paths;
	for (const std::string& name : kAwkwardNames)
		paths.push_back(Document(fFolder + "/" + name, kBoundType));
	YMessage documents = Documents(paths);
	entry_ref appRef = RefOf(app);
	ASSERT_EQ(OrchardLaunch(&appRef, &documents, false, true), Y_OK);
	// Arguments are expected as full paths: the file "-rf" arrives as the folder's path followed
	// by "/-rf", which does not start with a dash.
	std::string expected;
	for (const std::string& path : paths)
		expected += "argv " + path + "\n";
	EXPECT_EQ(Record(app), expected);
}

TEST_F(LauncherTest, ADocumentWithoutAnApplicationOpensInTheDesktopsProgram)
{
	const std::string app = InstallRecorder(fFolder + "/desktop/recorder", false);
	const std::string applications = test_home::Root() + "/data/applications";
	std::filesystem::create_directories(applications);
	// The program's path is quoted because Exec is split at spaces. %F stands for the whole list
	// of files, so one start gets both documents after the fixed option, which makes three
	// recorded lines.
	test_home::WriteFile(applications + "/orchard-launch-recorder.desktop",
	                     "[Desktop Entry]\nType=Application\nName=Recorder\nExec=\"" + app +
	                         "\" --from-desktop %F\nMimeType=text/x-orchard-desktop;\n");
	std::vector<std::string> paths = {
	    Document(fFolder + "/first one.txt", "text/x-orchard-desktop"),
	    Document(fFolder + "/-second", "text/x-orchard-desktop"),
	};
	YMessage documents = Documents(paths);
	ASSERT_EQ(OrchardLaunch(&documents, false, true), Y_OK);
	EXPECT_EQ(Record(app), "argv --from-desktop\nargv " + paths[0] + "\nargv " + paths[1] + "\n");
}

TEST_F(LauncherTest, AGenericDocumentIsIdentifiedAgainAndThenOpens)
{
	const std::string app = InstallRecorder(fFolder + "/apps/Recorder", true);
	BindType(kBoundType, kRecorderSignature, app);
	const char* extensions[] = {"orchlaunch"};
	YMessage list;
	list.AddString("extensions", extensions[0]);
	ASSERT_EQ(YMimeType(kBoundType).SetFileExtensions(&list), Y_OK);
	// The stored type says nothing about the contents, and only the extension leads to the bound
	// type. The launch has to look past the stored type to find the recorder.
	const std::string document =
	    Document(fFolder + "/notes.orchlaunch", "application/octet-stream");

	YMessage documents = Documents({document});
	ASSERT_EQ(OrchardLaunch(&documents, false, false), Y_OK);
	EXPECT_EQ(Record(app), "ref " + document + "\n");
	// Identifying the document also changes it: the type found is stored on the file in place of
	// the generic one.
	char type[Y_MIME_TYPE_LENGTH];
	YNode node(document.c_str());
	ASSERT_EQ(YNodeInfo(&node).GetType(type), Y_OK);
	EXPECT_STREQ(type, kBoundType);
}

TEST_F(LauncherTest, ALaunchFromAFolderClosesItsWindowOnlyWhenItStarted)
{
	ClosingHooks hooks;
	ShellHooks::Install(&hooks);
	const std::string app = InstallRecorder(fFolder + "/apps/Recorder", true);
	const std::string document = Document(fFolder + "/doc.txt", kBoundType);
	const node_ref folder = NodeOf(fFolder);
	YMessage documents = Documents({document});
	documents.AddData("nodeRefsToClose", Y_RAW_TYPE, &folder, sizeof(folder));
	entry_ref appRef = RefOf(app);
	ASSERT_EQ(OrchardLaunch(&appRef, &documents, false, false), Y_OK);
	// The application gets the message as it was given.
	EXPECT_EQ(Record(app), "ref " + document + "\nclose\n");
	ASSERT_EQ(hooks.Closed().size(), 1u);
	EXPECT_EQ(hooks.Closed()[0], folder);

	// An item of another size names no folder; a failed launch closes
	// nothing.
	YMessage shortItem = Documents({document});
	shortItem.AddData("nodeRefsToClose", Y_RAW_TYPE, &folder, 8);
	// Both launches are expected to write the same text. With the old record left in place, the
	// check below would pass even if the second launch did nothing.
	std::filesystem::remove(app + ".record");
	ASSERT_EQ(OrchardLaunch(&appRef, &shortItem, false, false), Y_OK);
	// "close" is still recorded: the short item is passed on to the application although it closes
	// no window.
	EXPECT_EQ(Record(app), "ref " + document + "\nclose\n");
	entry_ref missing = RefOf(fFolder + "/apps/none");
	std::thread failing(
	    [&] { EXPECT_NE(OrchardLaunch(&missing, &documents, false, false), Y_OK); });
	// The failing launch carries the full-sized folder item, so a close made regardless of the
	// outcome would raise the count below to 2.
	EXPECT_FALSE(AnswerAlert().text.empty());
	failing.join();
	EXPECT_EQ(hooks.Closed().size(), 1u);
}

TEST_F(LauncherTest, AnApplicationAlreadyRunningTakesTheDocumentsAsALaunch)
{
	ClosingHooks hooks;
	ShellHooks::Install(&hooks);
	const std::string app = InstallRecorder(fFolder + "/apps/Only One", true);
	// The flag allows one running instance for the signature, so a second launch has to reach the
	// first process rather than start another.
	uint32 flags = Y_EXCLUSIVE_LAUNCH;
	YNode node(app.c_str());
	ASSERT_EQ(node.WriteAttr(Y_APP_FLAGS_ATTRIBUTE, Y_APP_FLAGS_TYPE, 0, &flags, sizeof(flags)),
	          static_cast<ssize_t>(sizeof(flags)));
	entry_ref appRef = RefOf(app);
	const std::string first = Document(fFolder + "/first.txt", kBoundType);
	const std::string second = Document(fFolder + "/second.txt", kBoundType);
	YMessage firstMessage = Documents({first});
	ASSERT_EQ(OrchardLaunch(&appRef, &firstMessage, false, true), Y_OK);
	// Reading the record also makes sure that the first instance is up and has its document before
	// the second launch begins.
	EXPECT_EQ(Record(app), "ref " + first + "\n");

	// No retry, no alert: the running one gets the message, and the folder
	// it came from closes.
	const node_ref folder = NodeOf(fFolder);
	YMessage secondMessage = Documents({second});
	secondMessage.AddData("nodeRefsToClose", Y_RAW_TYPE, &folder, sizeof(folder));
	ASSERT_EQ(OrchardLaunch(&appRef, &secondMessage, false, true), Y_OK);
	const std::string both = "ref " + first + "\nref " + second + "\nclose\n";
	// The record exists since the first launch, so its contents are polled, not its presence. The
	// first document's line must still be there, as the same process adds to it.
	EXPECT_TRUE(test_wait::WaitUntil([&] { return test_home::ReadFile(app + ".record") == both; }))
	    << test_home::ReadFile(app + ".record");
	ASSERT_EQ(hooks.Closed().size(), 1u);
	EXPECT_EQ(hooks.Closed()[0], folder);
	YList teams;
	oz_roster->GetAppList(kRecorderSignature, &teams);
	EXPECT_EQ(teams.CountItems(), 1);
}

TEST_F(LauncherTest, EachFailureShowsItsAlert)
{
	RequestsApplication* application = new RequestsApplication;
	ASSERT_EQ(application->InitCheck(), Y_OK);
	// Names the looper's Run explicitly, so that the loop gets a thread of its own and this test
	// goes on. The result is a thread id, negative on failure.
	ASSERT_GE(application->YLooper::Run(), 0);

	// An application whose process ends before it is ready, with the
	// status of one the loader could not start, and without.
	const std::string failing = fFolder + "/apps/Failing";
	const std::string unloadable = fFolder + "/apps/Unloadable";
	std::filesystem::create_directories(fFolder + "/apps");
	// Status 3 leads to the general launch failure in the expected texts, and 127 to the missing
	// library.
	test_home::WriteFile(failing, "#!/bin/sh\nexit 3\n");
	test_home::WriteFile(unloadable, "#!/bin/sh\nexit 127\n");
	chmod(failing.c_str(), 0755);
	chmod(unloadable.c_str(), 0755);
	WriteSignature(failing, "application/x-vnd.Orchard-Failing");
	WriteSignature(unloadable, "application/x-vnd.Orchard-Unloadable");
	BindType("text/x-orchard-fails", "application/x-vnd.Orchard-Failing", failing);
	BindType("text/x-orchard-unloadable", "application/x-vnd.Orchard-Unloadable", unloadable);

	// An application in the Trash.
	YPath trash;
	ASSERT_EQ(find_directory(Y_TRASH_DIRECTORY, &trash, true), Y_OK);
	const std::string trashed = InstallRecorder(std::string(trash.Path()) + "/Recorder", true);
	// The recorder's signature is hinted only at the copy in the Trash, so the launch has no other
	// copy to fall back on.
	BindType("text/x-orchard-trashed", kRecorderSignature, trashed);

	// A document marked executable that is no program.
	const std::string marked = fFolder + "/marked.txt";
	test_home::WriteFile(marked, "just text\n");
	chmod(marked.c_str(), 0755);

	const std::string cancel = "Cancel";
	const std::string find = "Find";
	const std::string launchFailed = status_string(Y_LAUNCH_FAILED);
	const std::string missingLibrary = status_string(Y_MISSING_LIBRARY);
	const std::string noApp = status_string(Y_LAUNCH_FAILED_NO_PREFERRED_APP);
	entry_ref failingRef = RefOf(failing);
	struct Case
	{
		const char* what;
		std::vector<std::string> documents;
		std::function<status_t(const YMessage&)> launch;
		std::string text;
		std::vector<std::string> buttons;
	};
	// The last argument allows "Find" in the alert. The "no offer" case passes false for a similar
	// document and gets "Cancel" alone.
	auto documents = [](const YMessage& message) { return OrchardLaunch(&message, false, true); };
	// The documents are created while the table is built, before the first launch. Texts without
	// an offer end in a space, because the sentence about finding an application is appended
	// directly after it.
	const Case cases[] = {
	    {"no application",
	     {Document(fFolder + "/odd.nobody", "text/x-orchard-nobody")},
	     documents,
	     "Could not find an application to open \"odd.nobody\" (" + noApp + "). " +
	         kFindApplicationStr,
	     {cancel, find}},
	    {"application fails",
	     {Document(fFolder + "/a.fails", "text/x-orchard-fails")},
	     documents,
	     "Could not open \"a.fails\" with application \"Failing\" (" + launchFailed + "). " +
	         kFindAlternativeStr,
	     {cancel, find}},
	    {"library missing",
	     {Document(fFolder + "/b.unloadable", "text/x-orchard-unloadable")},
	     documents,
	     "Could not open \"b.unloadable\" with application \"Unloadable\" (" + missingLibrary +
	         "). " + kFindAlternativeStr,
	     {cancel, find}},
	    {"application in the Trash",
	     {Document(fFolder + "/c.trashed", "text/x-orchard-trashed")},
	     documents,
	     "Could not open \"c.trashed\" because application \"Recorder\" is in the trash. " +
	         std::string(kFindAlternativeStr),
	     {cancel, find}},
	    {"marked executable",
	     {marked},
	     documents,
	     "Could not open \"marked.txt\". The file is mistakenly marked as executable. ",
	     {cancel}},
	    {"no offer",
	     {Document(fFolder + "/d.fails", "text/x-orchard-fails")},
	     [](const YMessage& message) { return OrchardLaunch(&message, false, false); },
	     "Could not open \"d.fails\" with application \"Failing\" (" + launchFailed + "). ",
	     {cancel}},
	    {"an application alone",
	     {},
	     [&](const YMessage&) { return OrchardLaunch(&failingRef, false); },
	     "Could not open \"Failing\" (" + launchFailed + "). ",
	     {cancel}},
	    {"an application with documents",
	     {Document(fFolder + "/e.fails", "text/x-orchard-fails")},
	     [&](const YMessage& message) { return OrchardLaunch(&failingRef, &message, false, true); },
	     "Could not open \"Failing\" (" + launchFailed + "). " + kFindAlternativeStr,
	     {cancel, find}},
	    {"never Find for its code",
	     {Document(fFolder + "/f.fails", "text/x-orchard-fails")},
	     [](const YMessage& given) {
		     YMessage message(given);
		     // The message's code wins over the last argument: "Find" is allowed by the call below
		     // and is still missing from the alert.
		     message.what = kLaunchWithoutFind;
		     return OrchardLaunch(&message, false, true);
	     },
	     "Could not open \"f.fails\" with application \"Failing\" (" + launchFailed + "). ",
	     {cancel}},
	};
	// Counts the cases so far whose alert had "Find"; it stands at 5 after the loop.
	size_t requests = 0;
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		YMessage message = Documents(c.documents);
		status_t status = Y_OK;
		// The launch waits for its alert to be answered, so it cannot run on the thread that
		// answers. `status` is read only after the join and needs no lock.
		std::thread launching([&] { status = c.launch(message); });
		AlertSeen seen = AnswerAlert();
		launching.join();
		EXPECT_NE(status, Y_OK);
		EXPECT_EQ(seen.text, c.text);
		EXPECT_EQ(seen.buttons, c.buttons);
		// The default button is the rightmost: "Find" where there are two, "Cancel" where there is
		// one. A lone "Cancel" must send no request.
		if (seen.buttons.size() < 2)
			continue;
		// "Find" asked for the open-with window for the documents as given.
		requests++;
		// The count is compared for equality, so a stray request from an earlier "Cancel" case
		// would show up here as well.
		ASSERT_TRUE(WaitFor([&] { return application->Requests().size() == requests; }));
		YMessage request = application->Requests().back();
		EXPECT_EQ(request.what, Y_REFS_RECEIVED);
		// Only the presence of the field is checked; its value does not matter.
		int32 selector = -1;
		EXPECT_EQ(request.FindInt32("launchUsingSelector", &selector), Y_OK);
		entry_ref ref;
		for (size_t i = 0; i < c.documents.size(); i++) {
			ASSERT_EQ(request.FindRef("refs", static_cast<int32>(i), &ref), Y_OK);
			EXPECT_EQ(ref, RefOf(c.documents[i]));
		}
	}

	// On a thread of its own, from a message the call deletes at once.
	YMessage* owned = new YMessage(Documents({fFolder + "/a.fails"}));
	// No status comes back from this call, so the alert and the request it leads to are what shows
	// the outcome. "Find" is offered here without an argument asking for it.
	FSLaunchItem(&failingRef, owned, 0);
	EXPECT_EQ(AnswerAlert().text, "Could not open \"Failing\" (" + launchFailed + "). " +
	                                  std::string(kFindAlternativeStr));
	ASSERT_TRUE(WaitFor([&] { return application->Requests().size() == requests + 1; }));

	// Quit needs the looper locked. The object deletes itself, so the pointer is not used
	// afterwards and the wait watches the global instead.
	ASSERT_TRUE(application->Lock());
	application->Quit();
	EXPECT_TRUE(WaitFor([] { return oz_app == nullptr; }));
}
