// The override alert on the offscreen display: buttons that follow the
// modifier keys, its place over the caller's window or the screen, and the
// confirmation before a well-known folder of a temporary home is renamed,
// answered by injected input.
#include "fileops/OverrideAlert.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "TemporaryHome.h"
#include "app/AppDefs.h"
#include "app/Message.h"
#include "fileops/FSUtils.h"
#include "interface/Button.h"
#include "interface/InputMessages.h"
#include "interface/InputState.h"
#include "interface/Screen.h"
#include "interface/WindowTestSupport.h"
#include "storage/Entry.h"
#include "storage/FindDirectory.h"
#include "storage/Path.h"

using namespace YPrivate;
using namespace layer_test;

namespace {

const char* const kText = "If you rename the folder, Opal may not behave properly!";

// A key message as the display sends it for a key, or for a modifier key of
// its own (no bytes).
void SendKey(const YMessenger& window, uint32 what, const char* bytes, uint32 modifiers)
{
	set_modifiers_state(modifiers);
	YMessage* message = make_key_message(what, bytes, modifiers,
	                                     bytes != nullptr ? uint8(bytes[0]) : 0, 0, false, 0);
	window.SendMessage(message, static_cast<YHandler*>(nullptr), kWaitTimeout);
	delete message;
}

// Whether each button of the alert is enabled, read under its lock.
std::vector<bool> Enabled(YAlert* alert)
{
	std::vector<bool> enabled;
	EXPECT_TRUE(alert->Lock());
	for (int32 i = 0; i < alert->CountButtons(); i++)
		enabled.push_back(alert->ButtonAt(i)->IsEnabled());
	alert->Unlock();
	return enabled;
}

// An alert shown without waiting for it; Close takes it away.
OverrideAlert* ShowAlert(uint32 mask0, uint32 mask1 = 0, uint32 mask2 = 0,
                         const char* third = nullptr)
{
	OverrideAlert* alert = new OverrideAlert("", kText, "Do it", mask0, "Cancel", mask1, third,
	                                         mask2, Y_WIDTH_AS_USUAL, Y_WARNING_ALERT);
	EXPECT_EQ(alert->Go(nullptr), Y_OK);
	EXPECT_TRUE(Settle(alert));
	return alert;
}

class OverrideAlertTest : public testing::Test
{
protected:
	void SetUp() override { set_modifiers_state(0); }
	void TearDown() override { set_modifiers_state(0); }
};

} // namespace

TEST_F(OverrideAlertTest, TheGuardedButtonFollowsShift)
{
	// Opened without Shift: "Do it" is disabled, "Cancel" is not.
	OverrideAlert* alert = ShowAlert(Y_SHIFT_KEY);
	YMessenger messenger(alert, alert);
	EXPECT_EQ(Enabled(alert), (std::vector<bool>{false, true}));
	// Shift pressed, then a key typed with it, then Shift released.
	SendKey(messenger, Y_UNMAPPED_KEY_DOWN, nullptr, Y_SHIFT_KEY);
	ASSERT_TRUE(Settle(alert));
	EXPECT_EQ(Enabled(alert), (std::vector<bool>{true, true}));
	SendKey(messenger, Y_KEY_DOWN, "A", Y_SHIFT_KEY);
	SendKey(messenger, Y_KEY_UP, "A", Y_SHIFT_KEY);
	ASSERT_TRUE(Settle(alert));
	EXPECT_EQ(Enabled(alert), (std::vector<bool>{true, true}));
	SendKey(messenger, Y_UNMAPPED_KEY_UP, nullptr, 0);
	ASSERT_TRUE(Settle(alert));
	EXPECT_EQ(Enabled(alert), (std::vector<bool>{false, true}));

	// A key with the modifiers last seen changes nothing, even what the
	// program set meanwhile; new modifiers set the buttons again.
	ASSERT_TRUE(alert->Lock());
	alert->ButtonAt(0)->SetEnabled(true);
	alert->Unlock();
	SendKey(messenger, Y_KEY_DOWN, "a", 0);
	ASSERT_TRUE(Settle(alert));
	EXPECT_EQ(Enabled(alert), (std::vector<bool>{true, true}));
	SendKey(messenger, Y_UNMAPPED_KEY_DOWN, nullptr, Y_COMMAND_KEY);
	ASSERT_TRUE(Settle(alert));
	EXPECT_EQ(Enabled(alert), (std::vector<bool>{false, true}));
	EXPECT_TRUE(Close(alert));

	// Opened with Shift already held: enabled from the start.
	set_modifiers_state(Y_SHIFT_KEY);
	alert = ShowAlert(Y_SHIFT_KEY);
	EXPECT_EQ(Enabled(alert), (std::vector<bool>{true, true}));
	EXPECT_TRUE(Close(alert));
}

TEST_F(OverrideAlertTest, EachMaskNeedsAllItsKeys)
{
	struct Case
	{
		uint32 held;
		std::vector<bool> enabled;
	};
	// Masks: none, Shift and Command, Option.
	const Case cases[] = {
	    {0, {true, false, false}},
	    {Y_SHIFT_KEY, {true, false, false}},
	    {Y_COMMAND_KEY, {true, false, false}},
	    {Y_SHIFT_KEY | Y_COMMAND_KEY, {true, true, false}},
	    {Y_SHIFT_KEY | Y_COMMAND_KEY | Y_OPTION_KEY | Y_CAPS_LOCK, {true, true, true}},
	    {Y_OPTION_KEY, {true, false, true}},
	};
	OverrideAlert* alert = ShowAlert(0, Y_SHIFT_KEY | Y_COMMAND_KEY, Y_OPTION_KEY, "Other");
	YMessenger messenger(alert, alert);
	EXPECT_EQ(Enabled(alert), cases[0].enabled);
	for (const Case& c : cases) {
		SCOPED_TRACE(c.held);
		SendKey(messenger, Y_UNMAPPED_KEY_DOWN, nullptr, c.held);
		ASSERT_TRUE(Settle(alert));
		EXPECT_EQ(Enabled(alert), c.enabled);
	}
	EXPECT_TRUE(Close(alert));
}

namespace {

// A window that runs a task on its own thread, for the test to wait on.
class CallerWindow : public YWindow
{
public:
	CallerWindow() : YWindow(YRect(100, 100, 500, 400), "caller", Y_TITLED_WINDOW, Y_NOT_RESIZABLE)
	{
	}

	void MessageReceived(YMessage* message) override
	{
		if (message->what != 'tRUN') {
			YWindow::MessageReceived(message);
			return;
		}
		task();
		message->SendReply('tDON');
	}

	void RunHere(std::function<void()> what)
	{
		task = std::move(what);
		YMessage run('tRUN'), reply;
		EXPECT_EQ(YMessenger(this, this).SendMessage(&run, &reply, kWaitTimeout, kWaitTimeout),
		          Y_OK);
	}

	std::function<void()> task;
};

} // namespace

TEST_F(OverrideAlertTest, ItStandsOverTheCallersWindowOrTheScreen)
{
	// Over the window (100, 100)-(500, 400): x = 300 - ceil(width / 2), y =
	// (3 * 100 + 400) / 4 - ceil(height / 3).
	CallerWindow* caller = new CallerWindow;
	caller->Show();
	YPoint overWindow;
	YRect alertFrame;
	caller->RunHere([&] {
		overWindow = OverrideAlert::OverPosition(101, 50);
		OverrideAlert* alert = new OverrideAlert("", kText, "Do it", 0, "Cancel", 0, nullptr, 0);
		alertFrame = alert->Frame();
		alert->Quit();
	});
	EXPECT_EQ(overWindow, YPoint(249, 158));
	EXPECT_EQ(alertFrame.left, 300 - std::ceil(alertFrame.Width() / 2));
	EXPECT_EQ(alertFrame.top, 175 - std::ceil(alertFrame.Height() / 3));
	EXPECT_TRUE(Close(caller));

	// From a thread without a window, over the screen.
	YRect screen = YScreen().Frame();
	ASSERT_TRUE(screen.IsValid());
	float x = (screen.left + screen.right) / 2 - 51;
	float y = (3 * screen.top + screen.bottom) / 4 - 17;
	EXPECT_EQ(OverrideAlert::OverPosition(101, 50), YPoint(x, y));
	std::thread plain([&] { EXPECT_EQ(OverrideAlert::OverPosition(101, 50), YPoint(x, y)); });
	plain.join();
}

namespace {

// Whether the alert's first button ("Do it") is enabled.
bool DoItEnabled(const YMessenger& alert)
{
	YLooper* looper = nullptr;
	if (!alert.LockTarget())
		return false;
	alert.Target(&looper);
	bool enabled = static_cast<YAlert*>(looper)->ButtonAt(0)->IsEnabled();
	looper->Unlock();
	return enabled;
}

// Clicks "Do it" where it shows.
void ClickDoIt(const YMessenger& alert, uint32 modifiers)
{
	YLooper* looper = nullptr;
	ASSERT_TRUE(alert.LockTarget());
	alert.Target(&looper);
	YAlert* window = static_cast<YAlert*>(looper);
	YPoint screen = window->ButtonAt(0)->ConvertToScreen(YPoint(5, 5));
	YPoint inWindow = window->ConvertFromScreen(screen);
	looper->Unlock();
	for (uint32 what : {Y_MOUSE_DOWN, Y_MOUSE_UP}) {
		set_mouse_state(screen, what == Y_MOUSE_DOWN ? Y_PRIMARY_MOUSE_BUTTON : 0);
		YMessage* message = make_mouse_message(
		    what, inWindow, screen, what == Y_MOUSE_DOWN ? Y_PRIMARY_MOUSE_BUTTON : 0, modifiers);
		alert.SendMessage(message, static_cast<YHandler*>(nullptr), kWaitTimeout);
		delete message;
	}
}

// The folder renamed as the program renames one: only once confirmed.
bool RenameIfConfirmed(const std::string& from, const std::string& to, int32* state)
{
	YEntry entry(from.c_str());
	if (!ConfirmChangeIfWellKnownDirectory(&entry, "rename", false, state))
		return false;
	std::error_code error;
	std::filesystem::rename(from, to, error);
	return !error;
}

std::string FolderOf(directory_which which)
{
	YPath path;
	EXPECT_EQ(find_directory(which, &path), Y_OK);
	return path.Path();
}

} // namespace

TEST_F(OverrideAlertTest, RenamingAWellKnownFolderAsksFirst)
{
	const std::string config = FolderOf(Y_USER_CONFIG_DIRECTORY);
	const std::string moved = test_home::Root() + "/config-moved";
	std::filesystem::create_directories(config);
	struct Case
	{
		const char* what;
		std::function<void(const YMessenger&)> answer;
		bool renamed;
		int32 state;
	};
	const Case cases[] = {
	    // Enter presses the default button, "Cancel".
	    {"Enter", [](const YMessenger& alert) { SendKey(alert, Y_KEY_DOWN, "\n", 0); }, false,
	     kNotConfirmed},
	    // Tab moves the focus to "Do it", which Space presses.
	    {"Tab and Space",
	     [](const YMessenger& alert) {
		     EXPECT_TRUE(DoItEnabled(alert));
		     SendKey(alert, Y_KEY_DOWN, "\t", 0);
		     SendKey(alert, Y_KEY_DOWN, " ", 0);
	     },
	     true, kConfirmedHomeOnly},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		ASSERT_TRUE(std::filesystem::is_directory(config));
		std::thread answerer([&] {
			YMessenger alert = WaitForWindow<OverrideAlert>();
			ASSERT_TRUE(alert.IsValid());
			c.answer(alert);
		});
		int32 state = 7;
		EXPECT_EQ(RenameIfConfirmed(config, moved, &state), c.renamed);
		answerer.join();
		EXPECT_EQ(state, c.state);
		EXPECT_EQ(std::filesystem::is_directory(moved), c.renamed);
		if (c.renamed) {
			// Agreed to once, the plain warning is not given again.
			EXPECT_TRUE(RenameIfConfirmed(moved, config, &state));
			EXPECT_TRUE(std::filesystem::is_directory(config));
		}
	}

	// The OS folder needs Shift: a click on "Do it" without it does nothing
	// (Enter then cancels); with Shift down it agrees to everything.
	const std::string opalPath = FolderOf(Y_OS_DIRECTORY);
	if (!std::filesystem::is_directory(opalPath))
		GTEST_SKIP() << "no OS folder at " << opalPath;
	YEntry opal(opalPath.c_str());
	for (bool shift : {false, true}) {
		SCOPED_TRACE(shift);
		std::thread answerer([&] {
			YMessenger alert = WaitForWindow<OverrideAlert>();
			ASSERT_TRUE(alert.IsValid());
			EXPECT_FALSE(DoItEnabled(alert));
			if (shift) {
				SendKey(alert, Y_UNMAPPED_KEY_DOWN, nullptr, Y_SHIFT_KEY);
				EXPECT_TRUE(WaitFor([&] { return DoItEnabled(alert); }));
			}
			ClickDoIt(alert, shift ? Y_SHIFT_KEY : 0);
			if (!shift)
				SendKey(alert, Y_KEY_DOWN, "\n", 0);
		});
		int32 state = kConfirmedHomeOnly;
		EXPECT_EQ(ConfirmChangeIfWellKnownDirectory(&opal, "rename", false, &state), shift);
		answerer.join();
		EXPECT_EQ(state, shift ? kConfirmedAll : kNotConfirmed);
		set_modifiers_state(0);
	}
}
