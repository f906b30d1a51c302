// Alerts answered by injected keys and clicks, synchronously and through an
// invoker, and laid out with the default button rightmost; their buttons are
// real buttons, which a disabled state keeps from answering.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/Invoker.h"
#include "app/Looper.h"
#include "app/Message.h"
#include "interface/Alert.h"
#include "interface/Button.h"
#include "interface/Screen.h"
#include "interface/WindowTestSupport.h"

using namespace layer_test;

namespace {

void PressKey(const YMessenger& alert, const char* bytes)
{
	YMessage* message = make_key_message(Y_KEY_DOWN, bytes, 0, uint8(bytes[0]));
	alert.SendMessage(message, static_cast<YHandler*>(nullptr));
	delete message;
}

void ClickAt(const YMessenger& alert, YPoint inWindow, YPoint screen)
{
	for (uint32 what : {Y_MOUSE_DOWN, Y_MOUSE_UP}) {
		YMessage* message = make_mouse_message(
		    what, inWindow, screen, what == Y_MOUSE_DOWN ? Y_PRIMARY_MOUSE_BUTTON : 0, 0);
		alert.SendMessage(message, static_cast<YHandler*>(nullptr));
		delete message;
	}
}

YAlert* MakeAlert()
{
	return new YAlert("", "Do you really want to delete \"notes.txt\"? It cannot be undone.",
	                  "Cancel", "Delete", nullptr, Y_WIDTH_AS_USUAL, Y_WARNING_ALERT);
}

// Remembers the messages a looper gets.
class Recorder : public YLooper
{
public:
	Recorder() : YLooper("recorder") {}
	void MessageReceived(YMessage* message) override
	{
		int32 which = -1;
		if (message->what == 'ALRT' && message->FindInt32("which", &which) == Y_OK)
			answer = which;
	}
	std::atomic<int32> answer{-1};
};

} // namespace

TEST(Alert, KeysAnswerIt)
{
	struct Row
	{
		const char* key;
		int32 expected;
	};
	// Escape is the Cancel button's shortcut, Enter the default button, 'd'
	// nothing: Enter after it answers.
	const Row rows[] = {{"\x1b", 0}, {"\n", 1}, {"d", 1}};
	for (const Row& row : rows) {
		YAlert* alert = MakeAlert();
		alert->SetShortcut(0, Y_ESCAPE);
		YMessenger messenger(alert, alert);
		std::thread answerer([&] {
			PressKey(messenger, row.key);
			if (row.key[0] == 'd')
				PressKey(messenger, "\n");
		});
		EXPECT_EQ(alert->Go(), row.expected) << "key " << int(row.key[0]);
		answerer.join();
		EXPECT_TRUE(WaitFor([&] { return !messenger.IsValid(); }));
	}
}

TEST(Alert, AClickOnAButtonAnswersIt)
{
	YAlert* alert =
	    new YAlert("", "Pick one.", "One", "Two", "Three", Y_WIDTH_FROM_WIDEST, Y_INFO_ALERT);
	// Made on this thread, the alert is locked by it until it runs.
	ASSERT_TRUE(alert->IsLocked());
	YView* one = alert->FindView("One");
	YView* two = alert->FindView("Two");
	YView* three = alert->FindView("Three");
	ASSERT_TRUE(one != nullptr && two != nullptr && three != nullptr);
	// One width for all; left to right in order, inside the window.
	EXPECT_EQ(one->Frame().Width(), three->Frame().Width());
	EXPECT_LT(one->Frame().right, two->Frame().left);
	EXPECT_LT(two->Frame().right, three->Frame().left);
	EXPECT_LE(three->ConvertToParent(three->Bounds()).right, alert->Bounds().right);
	YPoint screen = two->ConvertToScreen(YPoint(5, 5));
	YPoint inWindow = alert->ConvertFromScreen(screen);

	YMessenger messenger(alert, alert);
	std::thread clicker([&] { ClickAt(messenger, inWindow, screen); });
	EXPECT_EQ(alert->Go(), 1);
	clicker.join();
}

TEST(Alert, ItsButtonsAreRealButtonsAndADisabledOneDoesNotAnswer)
{
	YAlert* alert = MakeAlert();
	ASSERT_EQ(alert->CountButtons(), 2);
	YButton* cancel = alert->ButtonAt(0);
	YButton* remove = alert->ButtonAt(1);
	ASSERT_TRUE(cancel != nullptr && remove != nullptr);
	EXPECT_EQ(alert->ButtonAt(-1), nullptr);
	EXPECT_EQ(alert->ButtonAt(2), nullptr);
	EXPECT_STREQ(cancel->Label(), "Cancel");
	EXPECT_STREQ(remove->Label(), "Delete");
	// The rightmost is the window's default button.
	EXPECT_TRUE(remove->IsDefault());
	EXPECT_FALSE(cancel->IsDefault());
	EXPECT_EQ(alert->DefaultButton(), remove);

	// Disabled, "Delete" takes neither a click, nor Enter, nor its shortcut;
	// Escape then answers "Cancel".
	remove->SetEnabled(false);
	alert->SetShortcut(1, 'd');
	alert->SetShortcut(0, Y_ESCAPE);
	YPoint screen = remove->ConvertToScreen(YPoint(5, 5));
	YPoint inWindow = alert->ConvertFromScreen(screen);
	YMessenger messenger(alert, alert);
	std::thread answerer([&] {
		ClickAt(messenger, inWindow, screen);
		PressKey(messenger, "\n");
		PressKey(messenger, "d");
		PressKey(messenger, "\x1b");
	});
	EXPECT_EQ(alert->Go(), 0);
	answerer.join();
	EXPECT_TRUE(WaitFor([&] { return !messenger.IsValid(); }));

	// Enabled again, its shortcut answers.
	alert = MakeAlert();
	alert->ButtonAt(1)->SetEnabled(false);
	alert->ButtonAt(1)->SetEnabled(true);
	alert->SetShortcut(1, 'd');
	YMessenger second(alert, alert);
	std::thread presser([&] { PressKey(second, "D"); });
	EXPECT_EQ(alert->Go(), 1);
	presser.join();
}

TEST(Alert, AsynchronousAnswersComeThroughTheInvoker)
{
	Recorder* recorder = new Recorder;
	recorder->Run();
	YAlert* alert = MakeAlert();
	YMessenger messenger(alert, alert);
	ASSERT_EQ(alert->Go(new YInvoker(new YMessage('ALRT'), recorder)), Y_OK);
	PressKey(messenger, "\n");
	EXPECT_TRUE(WaitFor([&] { return recorder->answer == 1; }));
	EXPECT_TRUE(WaitFor([&] { return !messenger.IsValid(); }));
	recorder->Lock();
	recorder->Quit();
}

TEST(Alert, StandsInTheUpperMiddleOfTheScreen)
{
	YAlert* alert = MakeAlert();
	YRect frame = alert->Frame();
	YPoint expected = YAlert::AlertPosition(frame.Width() + 1, frame.Height() + 1);
	EXPECT_EQ(frame.LeftTop(), expected);
	YRect screen = YScreen().Frame();
	EXPECT_NEAR(frame.left - screen.left, screen.right - frame.right, 2);
	EXPECT_LT(frame.top - screen.top, screen.bottom - frame.bottom);
	EXPECT_EQ(alert->CountButtons(), 2);
	EXPECT_EQ(alert->Type(), Y_WARNING_ALERT);
	alert->Quit();
}
