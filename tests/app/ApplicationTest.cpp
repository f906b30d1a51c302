// The application object in this process: its hooks, the pulse, quitting that
// asks the windows and ends the other loopers, the display hook, and its
// registration.
#include "app/Application.h"

#include "AppTestSupport.h"
#include "app/AppDefs.h"
#include "app/Clipboard.h"
#include "app/DisplayHook.h"
#include "app/Roster.h"
#include "support/Errors.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

using app_test::wait_until;

namespace {

// Every application in these tests registers under this one signature, so each must be gone before
// the next test makes its own: a second one gets Y_NAME_IN_USE.
constexpr const char* kSignature = "application/x-vnd.Orchard-ApplicationTest";

// Stands for a window: a looper the application counts and asks to quit.
class FakeWindow : public YLooper
{
public:
	FakeWindow(std::atomic<bool>* allow, std::atomic<int>* asked)
	    : YLooper("window"), fAllow(allow), fAsked(asked)
	{
		MarkAsWindow();
	}
	bool QuitRequested() override
	{
		(*fAsked)++;
		return *fAllow;
	}
	// Both point at members of the application, so it must outlive the window. They are atomic
	// because the window's looper has a thread of its own.
	std::atomic<bool>* fAllow;
	std::atomic<int>* fAsked;
};

class HookedApplication : public YApplication
{
public:
	HookedApplication() : YApplication(kSignature) {}

	// Starts the two loopers that quitting has to end. Messengers to them are kept because a
	// looper is deleted when it ends, so the test can ask IsValid() later but not follow the raw
	// pointers.
	void ReadyToRun() override
	{
		readyThread = find_thread(nullptr);
		events.push_back("ready");
		window = new FakeWindow(&allowQuit, &asked);
		windowMessenger = YMessenger(nullptr, window);
		window->Run();
		helper = new YLooper("helper");
		helperMessenger = YMessenger(nullptr, helper);
		helper->Run();
		SetPulseRate(5000);
	}
	void Pulse() override
	{
		// Equality lets exactly one pulse post the request; with >=, later pulses would add events
		// and break the exact list the test expects.
		if (++pulses == 3) {
			events.push_back("pulse");
			PostMessage(Y_QUIT_REQUESTED);
		}
	}
	// Runs twice. First allowQuit is false, the window refuses and the request is posted again;
	// the second time the window agrees and Run() can end. Setting allowQuit before the base call
	// would let the first request through.
	bool QuitRequested() override
	{
		events.push_back("quit?");
		bool quit = YApplication::QuitRequested();
		// The first request is refused by the window; the next one is let through.
		allowQuit = true;
		if (!quit)
			PostMessage(Y_QUIT_REQUESTED);
		return quit;
	}

	std::vector<std::string> events;
	std::atomic<int> pulses{0};
	std::atomic<int> asked{0};
	std::atomic<bool> allowQuit{false};
	thread_id readyThread = -1;
	FakeWindow* window = nullptr;
	YLooper* helper = nullptr;
	YMessenger windowMessenger, helperMessenger;
};

TEST(ApplicationTest, HooksPulseAndQuittingThatEndsTheLoopers)
{
	HookedApplication application;
	ASSERT_EQ(application.InitCheck(), Y_OK);
	EXPECT_EQ(oz_app, &application);
	EXPECT_TRUE(application.IsLaunching());
	EXPECT_STREQ(application.Signature(), kSignature);
	EXPECT_NE(oz_clipboard, nullptr);
	application.Run();
	EXPECT_EQ(application.readyThread, find_thread(nullptr));
	EXPECT_EQ(application.events, (std::vector<std::string>{"ready", "pulse", "quit?", "quit?"}));
	// One refusal and one consent.
	EXPECT_EQ(application.asked, 2);
	EXPECT_FALSE(application.windowMessenger.IsValid());
	EXPECT_FALSE(application.helperMessenger.IsValid());
	EXPECT_EQ(application.CountWindows(), 0);
}

TEST(ApplicationTest, RegistrationMakesItReachableBySignature)
{
	YApplication application(kSignature);
	ASSERT_EQ(application.InitCheck(), Y_OK);
	EXPECT_TRUE(oz_roster->IsRunning(kSignature));
	YMessenger messenger(kSignature);
	EXPECT_TRUE(messenger.IsTargetLocal());
	EXPECT_EQ(messenger, oz_app_messenger);
	app_info info;
	ASSERT_EQ(application.GetAppInfo(&info), Y_OK);
	EXPECT_EQ(info.team, getpid());
	EXPECT_STREQ(info.signature, kSignature);
	EXPECT_NE(info.ref.name, nullptr);

	status_t status;
	YApplication second(kSignature, &status);
	EXPECT_EQ(status, Y_NAME_IN_USE);
	EXPECT_EQ(oz_app, &application);
	YApplication bad("text/plain", &status);
	EXPECT_EQ(status, Y_BAD_VALUE);
	// Quit before Run: Run returns at once.
	application.Quit();
	application.Run();
}

// The hook's functions take no arguments, so what they share lives in globals. The flag is set
// under the lock and tested by the wait, so a quit that comes before display_run() waits is not
// lost.
std::mutex sDisplayLock;
std::condition_variable sDisplayChanged;
bool sDisplayQuit = false;
thread_id sDisplayThread = -1;

void display_run()
{
	sDisplayThread = find_thread(nullptr);
	std::unique_lock<std::mutex> guard(sDisplayLock);
	sDisplayChanged.wait(guard, [] { return sDisplayQuit; });
}

void display_quit()
{
	std::lock_guard<std::mutex> guard(sDisplayLock);
	sDisplayQuit = true;
	sDisplayChanged.notify_all();
}

class QuickApplication : public YApplication
{
public:
	QuickApplication() : YApplication(kSignature) {}
	void ReadyToRun() override
	{
		readyThread = find_thread(nullptr);
		Quit();
	}
	thread_id readyThread = -1;
};

// The display takes the thread that called Run(), and the message loop gets another. Quit() in
// ReadyToRun() has to lead to display_quit(), or display_run() would wait forever.
TEST(ApplicationTest, WithADisplayHookTheLoopRunsBesideTheDisplay)
{
	static const YDisplayHook hook = {display_run, display_quit};
	set_display_hook(&hook);
	QuickApplication application;
	application.Run();
	// Cleared so that applications made later in this process run without the display.
	set_display_hook(nullptr);
	EXPECT_EQ(sDisplayThread, find_thread(nullptr));
	EXPECT_NE(application.readyThread, find_thread(nullptr));
	// The check above would also pass if ReadyToRun() never ran, as -1 is the initial value.
	EXPECT_NE(application.readyThread, -1);
	EXPECT_TRUE(sDisplayQuit);
}

} // namespace
