// What the tests of the controls share: a shown window on the offscreen
// display that keeps the messages its controls send it, and a private home
// (so that the clipboard the tests use is not the user's).
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "app/AppTestSupport.h"
#include "app/Message.h"
#include "interface/Window.h"
#include "interface/WindowTestSupport.h"
#include "kernel/OS.h"

namespace controls_test {

// Test messages have codes whose first character is 't'.
inline bool IsTestCode(uint32 what)
{
	return (what >> 24) == 't';
}

class RecordingWindow : public YWindow
{
public:
	RecordingWindow(YRect frame) : YWindow(frame, "controls test", Y_TITLED_WINDOW, 0) {}

	void MessageReceived(YMessage* message) override
	{
		if (!IsTestCode(message->what)) {
			YWindow::MessageReceived(message);
			return;
		}
		std::lock_guard<std::mutex> hold(fLock);
		fReceived.push_back(*message);
	}

	std::vector<YMessage> Received(uint32 what)
	{
		std::lock_guard<std::mutex> hold(fLock);
		std::vector<YMessage> found;
		for (const YMessage& message : fReceived) {
			if (message.what == what)
				found.push_back(message);
		}
		return found;
	}

	void Forget()
	{
		std::lock_guard<std::mutex> hold(fLock);
		fReceived.clear();
	}

private:
	std::mutex fLock;
	std::vector<YMessage> fReceived;
};

// A window at (100, 100) of the screen, 300 x 240, shown and running.
class WindowFixture : public testing::Test
{
protected:
	void SetUp() override
	{
		window = new RecordingWindow(YRect(100, 100, 399, 339));
		window->Show();
		ASSERT_TRUE(layer_test::Settle(window));
		// Active, as the display tells a window that the user brought forward.
		YMessage activated(Y_WINDOW_ACTIVATED);
		activated.AddBool("active", true);
		window->PostMessage(&activated);
		ASSERT_TRUE(layer_test::Settle(window));
	}

	// No window thread outlives the test: what it still draws or deletes
	// would meet the next test, or the end of the process.
	void TearDown() override
	{
		thread_id thread = window->Thread();
		EXPECT_TRUE(layer_test::Close(window));
		status_t result;
		wait_for_thread(thread, &result);
	}

	// Adds the view to the window, under its lock.
	template <typename View> View* Add(View* view)
	{
		window->Lock();
		window->AddChild(view);
		window->Unlock();
		return view;
	}

	// The messages of that code the window got, once it handled what was
	// posted before, and what that posted in turn (a field's commit posts to
	// its control, which posts its own message).
	std::vector<YMessage> Received(uint32 what)
	{
		for (int i = 0; i < 3; i++)
			EXPECT_TRUE(layer_test::Settle(window));
		return window->Received(what);
	}

	RecordingWindow* window = nullptr;
};

} // namespace controls_test
