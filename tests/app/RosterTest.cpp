// The roster between real processes: launching the test application by
// signature, reaching it, its answers and notices, single launch, the launch
// statuses, running programs directly, and the recent lists.
#include "app/Roster.h"

#include "RemoteAppSupport.h"
#include "app/AppDefs.h"
#include "app/Handler.h"
#include "app/Messenger.h"
#include "app/RefPaths.h"
#include "storage/RosterHooks.h"
#include "support/Errors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

using app_test::kTestAppPath;
using app_test::kTestAppSignature;
using app_test::RemoteAppTest;
using app_test::RunningLooper;
using app_test::wait_until;

// Handed to posix_spawn so that directly started programs get this process's environment, as the
// test's folders must be the same for both.
extern char** environ;

namespace {

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. On failure the
// path is reported and the ref is returned as it stands.
entry_ref ref_for(const std::string& path)
{
	entry_ref ref;
	EXPECT_EQ(YAppPrivate::ref_for_path(path.c_str(), &ref), Y_OK) << path;
	return ref;
}

void write_file(const std::string& path, const std::string& content, mode_t mode = 0644)
{
	// The temporary stream is destroyed at the end of this statement, so the content is written
	// and the file closed before the mode changes. Using chmod also keeps the umask from altering
	// the mode.
	std::ofstream(path) << content;
	chmod(path.c_str(), mode);
}

// The roster's own answers, without the storage kit's: this program links
// and starts that kit, whose answers would open documents in the desktop's
// programs.
class RosterTest : public RemoteAppTest
{
protected:
	// The hooks are process-wide, so they are removed for each test and put back in TearDown for
	// whatever runs next in this program.
	void SetUp() override
	{
		RemoteAppTest::SetUp();
		set_roster_hooks(nullptr);
	}
	void TearDown() override
	{
		YPrivate::install_roster_hooks();
		RemoteAppTest::TearDown();
	}
};

TEST_F(RosterTest, LaunchedBySignatureReachedAndNotifying)
{
	EXPECT_FALSE(oz_roster->IsRunning(kTestAppSignature));
	team_id team = -1;
	// The cast chooses the overload that takes a message, since a bare nullptr would not say which
	// one is meant.
	ASSERT_EQ(oz_roster->Launch(kTestAppSignature, static_cast<YMessage*>(nullptr), &team), Y_OK);
	ASSERT_GT(team, 0);
	EXPECT_TRUE(oz_roster->IsRunning(kTestAppSignature));
	EXPECT_EQ(oz_roster->TeamFor(kTestAppSignature), team);

	YMessenger app(kTestAppSignature);
	ASSERT_TRUE(app.IsValid());
	EXPECT_FALSE(app.IsTargetLocal());
	EXPECT_EQ(app.Team(), team);
	YMessage pong = Ping();
	EXPECT_EQ(pong.what, uint32('pong'));
	int32 answeredBy = 0;
	EXPECT_EQ(pong.FindInt32("team", &answeredBy), Y_OK);
	// The application fills "team" from getpid(), so this shows that the process the roster
	// reported is the one that answered.
	EXPECT_EQ(answeredBy, team);
	bool remote = false;
	EXPECT_EQ(pong.FindBool("remote", &remote), Y_OK);
	EXPECT_TRUE(remote);
	// Without arguments or a launch message, the application records neither "argv" nor "refs".
	EXPECT_EQ(Strings(pong, "event"), std::vector<std::string>{"ready"});

	// This process watches the other one's notices.
	RunningLooper watcher;
	// Watching must begin before 'ntfy' is sent, or the notice could go out with nobody listening.
	ASSERT_EQ(watcher.recorder->StartWatching(app, 'tick'), Y_OK);
	YMessage notify('ntfy');
	notify.AddInt32("value", 99);
	ASSERT_EQ(app.SendMessage(&notify), Y_OK);
	ASSERT_TRUE(watcher.recorder->WaitFor(1));
	// The application turns 'ntfy' with 99 into a notice for 'tick'. It arrives with the general
	// notice command, and 'tick' has moved into the Y_OBSERVE_WHAT_CHANGE field beside the
	// untouched value.
	YMessage notice = watcher.recorder->Messages()[0];
	EXPECT_EQ(notice.what, Y_OBSERVER_NOTICE_CHANGE);
	int32 code, value;
	EXPECT_EQ(notice.FindInt32(Y_OBSERVE_WHAT_CHANGE, &code), Y_OK);
	EXPECT_EQ(code, int32('tick'));
	EXPECT_EQ(notice.FindInt32("value", &value), Y_OK);
	EXPECT_EQ(value, 99);

	app_info info;
	ASSERT_EQ(oz_roster->GetAppInfo(kTestAppSignature, &info), Y_OK);
	EXPECT_EQ(info.team, team);
	EXPECT_STREQ(info.signature, kTestAppSignature);
	// The mask leaves only the launch mode, so other flag bits do not disturb the comparison.
	EXPECT_EQ(info.flags & Y_LAUNCH_MASK, uint32(Y_SINGLE_LAUNCH));
	EXPECT_EQ(oz_roster->GetRunningAppInfo(team, &info), Y_OK);
	entry_ref executable = ref_for(kTestAppPath);
	EXPECT_EQ(info.ref, executable);
	EXPECT_TRUE(oz_roster->IsRunning(&executable));
	YList teams;
	oz_roster->GetAppList(&teams);
	// The list stores untyped pointers, and each item is a team number cast to one. It must not be
	// dereferenced.
	EXPECT_TRUE(teams.HasItem(reinterpret_cast<void*>(static_cast<intptr_t>(team))));
	ASSERT_EQ(oz_roster->ActivateApp(team), Y_OK);
	ASSERT_EQ(oz_roster->GetActiveAppInfo(&info), Y_OK);
	EXPECT_EQ(info.team, team);

	// Quitting ends the process and its registration.
	YMessage reply;
	ASSERT_EQ(app.SendMessage(Y_QUIT_REQUESTED, &reply), Y_OK);
	EXPECT_TRUE(wait_until([&] { return !app.IsValid(); }));
	EXPECT_FALSE(oz_roster->IsRunning(kTestAppSignature));
	// Once the process is gone (the roster reaps it), sends fail.
	EXPECT_TRUE(wait_until([&] { return kill(team, 0) != 0; }));
	EXPECT_EQ(app.SendMessage('ping', &reply), Y_BAD_PORT_ID);
}

TEST_F(RosterTest, TheLaunchMessageArrivesBeforeReadyToRun)
{
	std::string document = test_home::Path("letter.txt");
	write_file(document, "dear");
	entry_ref ref = ref_for(document);
	YMessage open(Y_REFS_RECEIVED);
	open.AddRef("refs", &ref);
	team_id team;
	ASSERT_EQ(oz_roster->Launch(kTestAppSignature, &open, &team), Y_OK);
	YMessage pong = Ping();
	// The events are recorded in the order the application's hooks ran, so this compares the order
	// and not just the presence of both.
	EXPECT_EQ(Strings(pong, "event"), (std::vector<std::string>{"refs", "ready"}));
	EXPECT_EQ(Strings(pong, "ref"), std::vector<std::string>{"letter.txt"});
	// The launch file is gone once the application has read it.
	EXPECT_TRUE(wait_until([&] {
		std::string folder = test_home::Path("runtime/orchard-layer");
		DIR* dir = opendir(folder.c_str());
		bool found = false;
		// A folder that cannot be opened ends the loop at once and counts as holding no launch
		// file. The 7 is the length of "launch-", so the rest of the name does not matter.
		while (struct dirent* entry = dir != nullptr ? readdir(dir) : nullptr)
			found = found || strncmp(entry->d_name, "launch-", 7) == 0;
		if (dir != nullptr)
			closedir(dir);
		return !found;
	}));
}

TEST_F(RosterTest, ASingleLaunchApplicationTakesTheSecondStart)
{
	team_id first;
	const char* arguments[] = {"one"};
	ASSERT_EQ(oz_roster->Launch(kTestAppSignature, 1, arguments, &first), Y_OK);
	// The application skips argv[0], its own path, and keeps only what follows.
	EXPECT_EQ(Strings(Ping(), "argv"), std::vector<std::string>{"one"});

	// Through the roster: the running instance gets the arguments.
	team_id again = -1;
	const char* more[] = {"two"};
	// The status is not Y_OK although the arguments were delivered, and the team is still filled
	// in. Callers have to treat this result as reaching the application.
	EXPECT_EQ(oz_roster->Launch(kTestAppSignature, 1, more, &again), Y_ALREADY_RUNNING);
	EXPECT_EQ(again, first);

	// Started directly: the new process hands over and exits.
	pid_t child;
	// The first entry is the program's path by convention and the null ends the list. The casts
	// are needed because posix_spawn takes pointers to non-const characters.
	char* argv[] = {const_cast<char*>(kTestAppPath), const_cast<char*>("three"), nullptr};
	ASSERT_EQ(posix_spawn(&child, kTestAppPath, nullptr, nullptr, argv, environ), 0);
	int status = -1;
	// Waiting for the exit puts the handover before the next ping, so "three" should already be
	// recorded when the running instance answers.
	ASSERT_EQ(waitpid(child, &status, 0), child);
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
	// One instance has collected all three starts in order. A second instance would have held only
	// its own argument.
	EXPECT_EQ(Strings(Ping(), "argv"), (std::vector<std::string>{"one", "two", "three"}));
	YList teams;
	oz_roster->GetAppList(kTestAppSignature, &teams);
	EXPECT_EQ(teams.CountItems(), 1);
}

TEST_F(RosterTest, LaunchStatuses)
{
	std::string notExecutable = test_home::Path("garbage");
	// The execute permission is given so that the launch fails because of the content and not
	// because of the mode.
	write_file(notExecutable, "\x7f garbage, neither a program nor a script", 0755);
	std::string document = test_home::Path("notes.txt");
	write_file(document, "notes");
	entry_ref garbage = ref_for(notExecutable);
	entry_ref notes = ref_for(document);
	// Shares the folder of the notes and changes only the leaf name, giving a ref to a file that
	// does not exist in a folder that does.
	entry_ref missing = notes;
	missing.set_name("missing");
	team_id team;
	EXPECT_EQ(oz_roster->Launch("application/x-vnd.nobody", static_cast<YMessage*>(nullptr), &team),
	          Y_LAUNCH_FAILED_APP_NOT_FOUND);
	EXPECT_EQ(oz_roster->Launch(&garbage, static_cast<YMessage*>(nullptr), &team),
	          Y_LAUNCH_FAILED_EXECUTABLE);
	EXPECT_EQ(oz_roster->Launch(&missing, static_cast<YMessage*>(nullptr), &team),
	          Y_LAUNCH_FAILED_APP_NOT_FOUND);
	// Without the MIME database nobody opens a plain document.
	EXPECT_EQ(oz_roster->Launch(&notes, static_cast<YMessage*>(nullptr), &team),
	          Y_LAUNCH_FAILED_NO_PREFERRED_APP);
	entry_ref app;
	EXPECT_EQ(oz_roster->FindApp(kTestAppSignature, &app), Y_OK);
	EXPECT_EQ(app, ref_for(kTestAppPath));
	// FindApp only names the file that would be started, so it succeeds for the same ref that
	// Launch could not run.
	EXPECT_EQ(oz_roster->FindApp(&garbage, &app), Y_OK);
	EXPECT_EQ(app, garbage);
}

TEST_F(RosterTest, ProgramsRunWithTheirArgumentsInTheirFolder)
{
	// A name that a shell would split is one argument here.
	std::string folder = test_home::Path("work; folder");
	mkdir(folder.c_str(), 0700);
	entry_ref touch = ref_for("/usr/bin/touch");
	// The name is relative, so the file appears in the folder only if the program was started
	// there. The semicolon, the substitution, the space and the quotes must all reach it unchanged
	// in one argument.
	const char* arguments[] = {"made;$(echo not run) 'file'"};
	team_id team = -1;
	ASSERT_EQ(oz_roster->Launch(&touch, 1, arguments, &team, folder.c_str()), Y_OK);
	EXPECT_GT(team, 0);
	EXPECT_TRUE(wait_until(
	    [&] { return access((folder + "/made;$(echo not run) 'file'").c_str(), F_OK) == 0; }));
}

TEST_F(RosterTest, RecordsOfDeadProcessesAreIgnoredAndRemoved)
{
	pid_t child;
	char* argv[] = {const_cast<char*>(kTestAppPath), nullptr};
	// Started directly, so it is this process's own child and can be waited for below, without the
	// roster taking part in its end.
	ASSERT_EQ(posix_spawn(&child, kTestAppPath, nullptr, nullptr, argv, environ), 0);
	ASSERT_TRUE(wait_until([] { return oz_roster->IsRunning(kTestAppSignature); }));
	YMessenger app(kTestAppSignature);
	// SIGKILL cannot be handled, so the application has no chance to remove its record. The
	// waitpid then clears the exited process, which would otherwise still count as existing.
	kill(child, SIGKILL);
	waitpid(child, nullptr, 0);
	std::string record =
	    test_home::Path("runtime/orchard-layer/app-" + std::to_string(child) + ".rec");
	// Must come before the IsRunning call, because that query is what discovers the dead process
	// and removes its record.
	EXPECT_EQ(access(record.c_str(), F_OK), 0);
	EXPECT_FALSE(oz_roster->IsRunning(kTestAppSignature));
	EXPECT_NE(access(record.c_str(), F_OK), 0);
	EXPECT_FALSE(app.IsValid());
	EXPECT_EQ(app.SendMessage('ping'), Y_BAD_PORT_ID);
}

TEST_F(RosterTest, RecentListsFilterAndKeepOrder)
{
	// The lists start empty, whatever the program's earlier tests launched.
	test_home::FreshFolder("config/orchard-layer");
	std::string text = test_home::Path("a.txt"), image = test_home::Path("b.png"),
	            gone = test_home::Path("c");
	write_file(text, "a");
	write_file(image, "b");
	write_file(gone, "c");
	// The sizes include the terminating zero: 10 characters and 1 for "text/plain", 9 and 1 for
	// "image/png".
	app_test::set_typed_attribute(text.c_str(), "OPAL:TYPE", Y_MIME_STRING_TYPE, "text/plain", 11);
	app_test::set_typed_attribute(image.c_str(), "OPAL:TYPE", Y_MIME_STRING_TYPE, "image/png", 10);
	entry_ref textRef = ref_for(text), imageRef = ref_for(image), goneRef = ref_for(gone);
	oz_roster->AddToRecentDocuments(&textRef, "application/x-vnd.editor");
	oz_roster->AddToRecentDocuments(&imageRef, "application/x-vnd.viewer");
	oz_roster->AddToRecentDocuments(&goneRef, "application/x-vnd.editor");
	// Adding the text again moves it to the front instead of listing it twice. Newest first, the
	// order is now a.txt, c, b.png, and deleting c leaves a.txt and b.png in the results.
	oz_roster->AddToRecentDocuments(&textRef, "application/x-vnd.editor");
	unlink(gone.c_str());

	auto names = [](const YMessage& refs) {
		std::vector<std::string> found;
		entry_ref ref;
		// The index grows until FindRef fails, so an empty result gives an empty vector.
		for (int32 i = 0; refs.FindRef("refs", i, &ref) == Y_OK; i++)
			found.push_back(ref.name);
		return found;
	};
	YMessage all, texts, viewer, one, supertype;
	oz_roster->GetRecentDocuments(&all, 10);
	EXPECT_EQ(names(all), (std::vector<std::string>{"a.txt", "b.png"}));
	oz_roster->GetRecentDocuments(&texts, 10, "text/plain");
	EXPECT_EQ(names(texts), std::vector<std::string>{"a.txt"});
	// A type without a slash stands for its whole group, so "image" finds the file typed
	// "image/png".
	oz_roster->GetRecentDocuments(&supertype, 10, "image");
	EXPECT_EQ(names(supertype), std::vector<std::string>{"b.png"});
	// The null type leaves that filter out, and only the application that was given when the
	// document was added decides.
	oz_roster->GetRecentDocuments(&viewer, 10, nullptr, "application/x-vnd.viewer");
	EXPECT_EQ(names(viewer), std::vector<std::string>{"b.png"});
	oz_roster->GetRecentDocuments(&one, 1);
	EXPECT_EQ(names(one).size(), 1u);

	entry_ref folder = ref_for(test_home::Path("config"));
	oz_roster->AddToRecentFolders(&folder, "application/x-vnd.editor");
	YMessage folders;
	oz_roster->GetRecentFolders(&folders, 5);
	EXPECT_EQ(names(folders), std::vector<std::string>{"config"});
	// The lists live in the user's settings folder.
	EXPECT_EQ(access(test_home::Path("config/orchard-layer/RecentItems").c_str(), F_OK), 0);

	team_id team;
	// The launch itself puts the application on the recent list. As the settings folder was
	// emptied at the start, it is the only entry.
	ASSERT_EQ(oz_roster->Launch(kTestAppSignature, static_cast<YMessage*>(nullptr), &team), Y_OK);
	YMessage apps;
	oz_roster->GetRecentApps(&apps, 5);
	EXPECT_EQ(names(apps).size(), 1u);
}

} // namespace
