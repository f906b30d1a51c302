// An application run as a program runs it, with the display on the main
// thread: the display is up before the application's thread begins, the
// application's cursor reaches its windows, and no window's thread outlives
// the run.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <pthread.h>
#include <vector>

#include "TemporaryHome.h"
#include "app/Application.h"
#include "display/Display.h"
#include "display/NativeWindow.h"
#include "interface/Cursor.h"
#include "interface/WindowHost.h"
#include "interface/WindowPrivate.h"
#include "interface/WindowTestSupport.h"

using display::CursorImage;
using interface_private::WindowAccess;
using namespace layer_test;

namespace {

// Runs the body on the application's thread once it is ready, then quits.
class BodyApplication : public YApplication
{
public:
	explicit BodyApplication(std::function<void()> body)
	    : YApplication("application/x-vnd.Oz-display-test"), fBody(std::move(body))
	{
	}

	void ReadyToRun() override
	{
		fBody();
		Quit();
	}

private:
	std::function<void()> fBody;
};

void RunApplication(std::function<void()> body)
{
	setenv("QT_QPA_PLATFORM", "offscreen", 0);
	BodyApplication application(std::move(body));
	ASSERT_EQ(application.InitCheck(), Y_OK);
	application.Run();
}

// 16 x 16, one bit, hot spot at row 7, column 7: a black square in a white
// frame.
std::vector<uint8> SquareCursor()
{
	std::vector<uint8> data = {16, 1, 7, 7};
	for (int row = 0; row < 16; row++) {
		bool inside = row >= 4 && row < 12;
		data.push_back(inside ? 0x0f : 0);
		data.push_back(inside ? 0xf0 : 0);
	}
	for (int row = 0; row < 16; row++) {
		bool frame = row >= 3 && row < 13;
		data.push_back(frame ? 0x1f : 0);
		data.push_back(frame ? 0xf8 : 0);
	}
	return data;
}

} // namespace

TEST(ApplicationDisplay, TheDisplayIsUpBeforeTheApplicationsThreadBegins)
{
	bool available = false, onDisplayThread = true;
	RunApplication([&] {
		available = display::IsAvailable();
		onDisplayThread = display::IsDisplayThread();
	});
	EXPECT_TRUE(available);
	EXPECT_FALSE(onDisplayThread);
}

TEST(ApplicationDisplay, TheApplicationsCursorShowsWhereNoViewHasItsOwn)
{
	std::vector<CursorImage::Shape> shapes;
	RunApplication([&] {
		// Up already; the loop may yet have to begin turning.
		EXPECT_TRUE(WaitFor([] { return display::IsRunning(); }));
		YWindow* window = new YWindow(YRect(50, 50, 249, 149), "cursor", Y_TITLED_WINDOW, 0);
		YView* plain = new YView(YRect(0, 0, 99, 99), "plain", Y_FOLLOW_NONE, Y_WILL_DRAW);
		YView* text = new YView(YRect(100, 0, 199, 99), "text", Y_FOLLOW_NONE, Y_WILL_DRAW);
		window->AddChild(plain);
		window->AddChild(text);
		text->SetViewCursor(Y_CURSOR_I_BEAM);
		window->Show();
		EXPECT_TRUE(Settle(window));
		window->Lock();
		display::NativeWindow& native = WindowAccess::Host(window).Native();
		window->Unlock();
		shapes.push_back(native.CursorShape());

		const YCursor crossHair(Y_CURSOR_ID_CROSS_HAIR);
		oz_app->SetCursor(&crossHair);
		shapes.push_back(native.CursorShape());
		std::vector<uint8> square = SquareCursor();
		oz_app->SetCursor(square.data());
		shapes.push_back(native.CursorShape());

		// Over a view with a cursor of its own, that one shows, whatever the
		// application sets; elsewhere the application's.
		MouseMove(text, YPoint(10, 10));
		EXPECT_TRUE(Settle(window));
		const YCursor move(Y_CURSOR_ID_MOVE);
		oz_app->SetCursor(&move, false);
		shapes.push_back(native.CursorShape());
		MouseMove(plain, YPoint(10, 10));
		EXPECT_TRUE(Settle(window));
		shapes.push_back(native.CursorShape());
		EXPECT_TRUE(Close(window));
	});
	EXPECT_EQ(shapes, (std::vector<CursorImage::Shape>{CursorImage::kArrow, CursorImage::kCrossHair,
	                                                   CursorImage::kCustom, CursorImage::kIBeam,
	                                                   CursorImage::kMove}));
}

namespace {

// A library's per-thread data on a window's thread, whose teardown, as the
// thread ends, takes a while (as Qt's own does).
struct SlowTeardown
{
	static void Destroy(void* data)
	{
		snooze(20000); // the teardown's own work
		static_cast<SlowTeardown*>(data)->done = true;
	}
	std::atomic<bool> done{false};
};

// Gives its thread the slow per-thread data when asked.
class TeardownWindow : public YWindow
{
public:
	TeardownWindow(pthread_key_t key, SlowTeardown* teardown)
	    : YWindow(YRect(200, 50, 299, 149), "left", Y_TITLED_WINDOW, 0), fKey(key),
	      fTeardown(teardown)
	{
	}
	void MessageReceived(YMessage* message) override
	{
		if (message->what == 'tTSD')
			pthread_setspecific(fKey, fTeardown);
		else
			YWindow::MessageReceived(message);
	}

private:
	pthread_key_t fKey;
	SlowTeardown* fTeardown;
};

} // namespace

TEST(ApplicationDisplay, EveryWindowsThreadHasEndedWhenRunReturns)
{
	// One window closed while the application runs, one left for quitting to
	// close: as Run returns, the program may exit, so neither thread may
	// still be ending, not even in a library's per-thread teardown.
	pthread_key_t key;
	ASSERT_EQ(pthread_key_create(&key, &SlowTeardown::Destroy), 0);
	SlowTeardown teardown;
	thread_id closed = -1, left = -1;
	RunApplication([&] {
		EXPECT_TRUE(WaitFor([] { return display::IsRunning(); }));
		YWindow* first = new YWindow(YRect(50, 50, 149, 149), "closed", Y_TITLED_WINDOW, 0);
		YWindow* second = new TeardownWindow(key, &teardown);
		first->Show();
		second->Show();
		second->PostMessage('tTSD');
		EXPECT_TRUE(Settle(first));
		EXPECT_TRUE(Settle(second));
		closed = first->Thread();
		left = second->Thread();
		EXPECT_TRUE(Close(first));
	});
	ASSERT_GT(closed, 0);
	ASSERT_GT(left, 0);
	thread_info info;
	EXPECT_EQ(get_thread_info(closed, &info), Y_BAD_THREAD_ID);
	EXPECT_EQ(get_thread_info(left, &info), Y_BAD_THREAD_ID);
	EXPECT_TRUE(teardown.done);
	pthread_key_delete(key);
}
