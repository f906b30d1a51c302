// The display thread's queue, and native windows: what they show and what they
// report, driven through Qt's own events.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWindow>

#include <atomic>
#include <mutex>
#include <vector>

#include "display/Display.h"
#include "display/LayerTest.h"
#include "display/NativeWindow.h"

using namespace display;
using layer_test::OnDisplay;
using layer_test::WaitFor;

namespace {

// Collects input events for a test to look at. The display thread adds events while the test's
// thread searches, clears or counts them, so each access holds fLock.
class RecordingClient : public WindowClient
{
public:
	void HandleNativeInput(const InputEvent& event) override
	{
		std::lock_guard<std::mutex> hold(fLock);
		fEvents.push_back(event);
	}

	// The first recorded event of the kind, waited for.
	bool Find(InputEvent::Kind kind, InputEvent* found)
	{
		// The lock is taken anew for each try and let go in between, so the handler can add the
		// awaited event. Events stay in the list: an earlier one of the same kind is found again
		// unless Clear() comes first.
		return WaitFor([&] {
			std::lock_guard<std::mutex> hold(fLock);
			for (const InputEvent& event : fEvents) {
				if (event.kind == kind) {
					*found = event;
					return true;
				}
			}
			return false;
		});
	}

	void Clear()
	{
		std::lock_guard<std::mutex> hold(fLock);
		fEvents.clear();
	}

	size_t Count()
	{
		std::lock_guard<std::mutex> hold(fLock);
		return fEvents.size();
	}

private:
	std::mutex fLock;
	std::vector<InputEvent> fEvents;
};

// Looks through Qt's own window list, so it is called on the display thread. It gives the first
// window with the title, or null, which is why each test needs a title of its own.
QWindow* FindWindow(const char* title)
{
	for (QWindow* window : QGuiApplication::topLevelWindows()) {
		if (window->title() == QLatin1String(title))
			return window;
	}
	return nullptr;
}

} // namespace

TEST(DisplayQueue, RunsTasksInOrderOnTheDisplayThread)
{
	EXPECT_FALSE(IsDisplayThread());
	std::vector<int> order;
	std::atomic<bool> onDisplay{true};
	for (int i = 0; i < 50; i++) {
		Perform([&order, &onDisplay, i] {
			onDisplay = onDisplay && IsDisplayThread();
			order.push_back(i);
		});
	}
	// A task performed from the display thread runs at once, inside its caller.
	bool nestedRanInside = false;
	// This task queues behind the 50 above, so once it has run they are done too, and order can be
	// read here without a lock.
	ASSERT_TRUE(PerformAndWait(
	    [&] {
		    bool ran = false;
		    Perform([&ran] { ran = true; });
		    nestedRanInside = ran;
	    },
	    layer_test::kWaitTimeout));
	EXPECT_TRUE(nestedRanInside);
	ASSERT_EQ(order.size(), 50u);
	for (int i = 0; i < 50; i++)
		EXPECT_EQ(order[i], i);
	EXPECT_TRUE(onDisplay);
}

TEST(NativeWindow, ShowsWhatItsThreadPresents)
{
	RecordingClient client;
	// Edges are inclusive: 120 to 159 is 40 pixels wide and 110 to 139 is 30 high.
	IntRect frame{120, 110, 159, 139};
	NativeWindow window(&client, frame, "presenting", WindowStyle());
	window.Show();

	// Red, with a blue square whose left top is at (10, 5).
	const int32 width = frame.Width(), height = frame.Height();
	std::vector<uint32> pixels(size_t(width) * height, 0xffff0000);
	for (int32 y = 5; y < 15; y++)
		for (int32 x = 10; x < 20; x++)
			pixels[size_t(y) * width + x] = 0xff0000ff;
	PixelBuffer buffer{reinterpret_cast<const uint8*>(pixels.data()), width, height, width * 4};
	IntRect all{0, 0, width - 1, height - 1};
	window.Present(buffer, &all, 1);

	std::vector<uint32> screen;
	int32 screenWidth = 0, screenHeight = 0;
	auto at = [&](int32 x, int32 y) { return screen[size_t(y) * screenWidth + x] & 0xffffff; };
	bool shown = WaitFor([&] {
		// A failed grab or a small screen returns before at() would index outside the pixels.
		if (!GrabScreen(&screen, &screenWidth, &screenHeight) || screenWidth < 200)
			return false;
		// Screen points are the window's left top plus the pixel: the square's first pixel (10, 5)
		// is at (130, 115), its last (19, 14) at (139, 124), and (140, 125) is red again.
		return at(121, 111) == 0xff0000 && at(130, 115) == 0x0000ff && at(139, 124) == 0x0000ff &&
		       at(140, 125) == 0xff0000;
	});
	EXPECT_TRUE(shown);

	// A partial update changes only its rectangle.
	for (uint32& pixel : pixels)
		pixel = 0xff00ff00;
	// The rectangle covers pixels 0 and 1 each way. The whole buffer is green now, so red at (122,
	// 112), which is pixel (2, 2), shows that the update stopped at its edge.
	IntRect corner{0, 0, 1, 1};
	window.Present(buffer, &corner, 1);
	shown = WaitFor([&] {
		GrabScreen(&screen, &screenWidth, &screenHeight);
		return at(121, 111) == 0x00ff00 && at(122, 112) == 0xff0000;
	});
	EXPECT_TRUE(shown);
}

TEST(NativeWindow, ReportsQtInputInItsOwnTerms)
{
	RecordingClient client;
	NativeWindow window(&client, IntRect{40, 50, 139, 129}, "input", WindowStyle());
	window.Show();
	QWindow* qtWindow = nullptr;
	ASSERT_TRUE(WaitFor([&] {
		OnDisplay([&] { qtWindow = FindWindow("input"); });
		return qtWindow != nullptr;
	}));

	OnDisplay([&] {
		QMouseEvent press(QEvent::MouseButtonPress, QPointF(7.6, 9.2), QPointF(47.6, 59.2),
		                  Qt::RightButton, Qt::RightButton, Qt::ShiftModifier);
		QCoreApplication::sendEvent(qtWindow, &press);
	});
	InputEvent event;
	ASSERT_TRUE(client.Find(InputEvent::kMouseDown, &event));
	// 7.6 is cut to 7, not rounded to 8.
	EXPECT_EQ(event.x, 7);
	EXPECT_EQ(event.y, 9);
	EXPECT_EQ(event.screenX, 47);
	EXPECT_EQ(event.buttons, 2u);
	EXPECT_EQ(event.modifiers, uint32(kHostShift));

	OnDisplay([&] {
		QKeyEvent control(QEvent::KeyPress, Qt::Key_W, Qt::ControlModifier, "\x17");
		QCoreApplication::sendEvent(qtWindow, &control);
	});
	ASSERT_TRUE(client.Find(InputEvent::kKeyDown, &event));
	EXPECT_EQ(event.key, HostKey::kCharacter);
	// Control turns W, 0x57, into the control character 0x17; plainText has the letter without
	// that.
	EXPECT_EQ(event.text, "\x17");
	EXPECT_EQ(event.plainText, "w");
	EXPECT_EQ(event.modifiers, uint32(kHostControl));

	// Without this, Find would return the W press again.
	client.Clear();
	OnDisplay([&] {
		QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
		QCoreApplication::sendEvent(qtWindow, &left);
		QWheelEvent wheel(QPointF(5, 5), QPointF(45, 55), QPoint(), QPoint(0, -240), Qt::NoButton,
		                  Qt::NoModifier, Qt::NoScrollPhase, false);
		QCoreApplication::sendEvent(qtWindow, &wheel);
	});
	ASSERT_TRUE(client.Find(InputEvent::kKeyDown, &event));
	EXPECT_EQ(event.key, HostKey::kLeft);
	EXPECT_TRUE(event.plainText.empty());
	ASSERT_TRUE(client.Find(InputEvent::kWheel, &event));
	// Qt counts 120 for a wheel notch and gives negative values towards the user: -240 becomes 2
	// notches, with the sign turned.
	EXPECT_EQ(event.wheelY, 2.0f);

	// Closing is only asked for: the window stays until its owner decides.
	OnDisplay([&] { qtWindow->close(); });
	ASSERT_TRUE(client.Find(InputEvent::kCloseRequested, &event));
	bool stillThere = false;
	OnDisplay([&] { stillThere = FindWindow("input") != nullptr; });
	EXPECT_TRUE(stillThere);
}

TEST(NativeWindow, DetachedClientHearsNothingMore)
{
	RecordingClient client;
	auto window =
	    std::make_unique<NativeWindow>(&client, IntRect{10, 10, 49, 49}, "detached", WindowStyle());
	window->Show();
	QWindow* qtWindow = nullptr;
	ASSERT_TRUE(WaitFor([&] {
		OnDisplay([&] { qtWindow = FindWindow("detached"); });
		return qtWindow != nullptr;
	}));
	window->Detach();
	// Clearing after Detach() drops what came in while the window was shown, so the count below
	// covers only the press.
	client.Clear();
	OnDisplay([&] {
		QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(11, 11), Qt::LeftButton,
		                  Qt::LeftButton, Qt::NoModifier);
		QCoreApplication::sendEvent(qtWindow, &press);
	});
	// Qt delivers a sent event before sendEvent returns.
	EXPECT_EQ(client.Count(), 0u);
	window.reset();
	bool gone = false;
	// There is no polling here: whatever reset() queued for the display thread runs before this
	// task.
	OnDisplay([&] { gone = FindWindow("detached") == nullptr; });
	EXPECT_TRUE(gone);
}
