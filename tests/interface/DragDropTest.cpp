// Drag and drop: a message dragged from a view of one window passes over a
// view of another, which sees it in MouseMoved and then gets it dropped with
// its point and offset, and answers the dragging view; within this process and
// into another process built on the layer.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "app/Application.h"
#include "app/Message.h"
#include "interface/Bitmap.h"
#include "interface/WindowTestSupport.h"

extern char** environ;

using namespace layer_test;

namespace {

const uint32 kReplyCode = 'DROK';

// Starts a drag when pressed and keeps the replies it gets.
class SourceView : public YView
{
public:
	SourceView() : YView(YRect(0, 0, 79, 59), "source", Y_FOLLOW_NONE, Y_WILL_DRAW) {}
	void MouseDown(YPoint where) override
	{
		YMessage drag('DATA');
		drag.AddString("payload", "seven apples");
		YBitmap* picture = new YBitmap(YRect(0, 0, 15, 15), Y_RGBA32);
		DragMessage(&drag, picture, Y_OP_ALPHA, YPoint(3, 4));
		Y_UNUSED(where);
	}
	void MessageReceived(YMessage* message) override
	{
		if (message->what == kReplyCode) {
			std::lock_guard<std::mutex> hold(lock);
			replies++;
			message->FindString("seen", &seen);
			return;
		}
		YView::MessageReceived(message);
	}
	std::mutex lock;
	int replies = 0;
	YString seen;
};

// Watches drags pass and takes drops.
class TargetView : public YView
{
public:
	TargetView() : YView(YRect(0, 0, 79, 59), "target", Y_FOLLOW_NONE, Y_WILL_DRAW) {}
	void MouseMoved(YPoint, uint32 transit, const YMessage* drag) override
	{
		const char* payload = nullptr;
		if (drag != nullptr && drag->FindString("payload", &payload) == Y_OK)
			transits.push_back(transit);
	}
	void MessageReceived(YMessage* message) override
	{
		if (!message->WasDropped()) {
			YView::MessageReceived(message);
			return;
		}
		drops++;
		YPoint offset;
		dropPoint = message->DropPoint(&offset);
		dropOffset = offset;
		message->FindPoint("_drop_point_", &fieldPoint);
		message->FindString("payload", &payload);
		YMessage reply(kReplyCode);
		reply.AddString("seen", payload);
		message->SendReply(&reply);
	}
	std::vector<uint32> transits;
	int drops = 0;
	YPoint dropPoint, dropOffset, fieldPoint;
	YString payload;
};

YWindow* ShowWindow(YRect frame, YView* view)
{
	YWindow* window = new YWindow(frame, "drag test", Y_TITLED_WINDOW, 0);
	window->AddChild(view);
	window->Show();
	return window;
}

// Moves the pointer, still pressed, to a point of the screen: the source
// window follows it, as a window does while its button is held.
void DragTo(YWindow* source, YPoint screen)
{
	source->Lock();
	YPoint inWindow = source->ConvertFromScreen(screen);
	source->Unlock();
	PostMouse(source, Y_MOUSE_MOVED, inWindow, screen, Y_PRIMARY_MOUSE_BUTTON);
}

void ReleaseAt(YWindow* source, YPoint screen)
{
	source->Lock();
	YPoint inWindow = source->ConvertFromScreen(screen);
	source->Unlock();
	PostMouse(source, Y_MOUSE_UP, inWindow, screen, 0);
}

} // namespace

TEST(DragAndDrop, BetweenWindowsOfThisProcess)
{
	SourceView* source = new SourceView;
	TargetView* target = new TargetView;
	YWindow* from = ShowWindow(YRect(40, 420, 139, 499), source);
	YWindow* to = ShowWindow(YRect(240, 420, 339, 499), target);
	ASSERT_TRUE(Settle(from) && Settle(to));

	MouseDown(source, YPoint(10, 10));
	DragTo(from, YPoint(250, 430));
	DragTo(from, YPoint(255, 432));
	ASSERT_TRUE(Settle(from) && Settle(to));
	// Off the target again, and back.
	DragTo(from, YPoint(60, 430));
	ASSERT_TRUE(Settle(from) && Settle(to));
	DragTo(from, YPoint(260, 440));
	ReleaseAt(from, YPoint(260, 440));
	ASSERT_TRUE(Settle(from) && Settle(to));
	ASSERT_TRUE(WaitFor([&] {
		std::lock_guard<std::mutex> hold(source->lock);
		return source->replies == 1;
	}));

	to->Lock();
	EXPECT_EQ(target->transits,
	          (std::vector<uint32>{Y_ENTERED_VIEW, Y_INSIDE_VIEW, Y_EXITED_VIEW, Y_ENTERED_VIEW}));
	EXPECT_EQ(target->drops, 1);
	EXPECT_EQ(target->dropPoint, YPoint(260, 440));
	EXPECT_EQ(target->fieldPoint, YPoint(260, 440));
	EXPECT_EQ(target->dropOffset, YPoint(3, 4));
	EXPECT_STREQ(target->payload.String(), "seven apples");
	to->Unlock();
	std::lock_guard<std::mutex> hold(source->lock);
	EXPECT_STREQ(source->seen.String(), "seven apples");

	EXPECT_TRUE(Close(from));
	EXPECT_TRUE(Close(to));
}

namespace {

// A line the helper writes, waited for: each byte as the pipe has one.
bool ReadLine(int fd, std::string* line, bigtime_t timeout)
{
	line->clear();
	bigtime_t end = system_time() + timeout;
	for (;;) {
		char c;
		ssize_t got = read(fd, &c, 1);
		if (got == 1) {
			if (c == '\n')
				return true;
			*line += c;
			continue;
		}
		if (got == 0 || (errno != EAGAIN && errno != EINTR))
			return false;
		bigtime_t left = end - system_time();
		if (left <= 0)
			return false;
		struct pollfd readable = {fd, POLLIN, 0};
		poll(&readable, 1, int((left + 999) / 1000));
	}
}

} // namespace

TEST(DragAndDrop, IntoAWindowOfAnotherProcess)
{
	// This process listens for the other's answers as an application.
	YApplication* application = new YApplication("application/x-vnd.Oz-drag-source");
	ASSERT_EQ(application->InitCheck(), Y_OK);

	int output[2];
	ASSERT_EQ(pipe(output), 0);
	fcntl(output[0], F_SETFL, O_NONBLOCK);
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
	posix_spawn_file_actions_addclose(&actions, output[0]);
	const char* arguments[] = {DRAG_TARGET_HELPER, "400", "300", "479", "359", nullptr};
	pid_t helper = -1;
	ASSERT_EQ(posix_spawn(&helper, DRAG_TARGET_HELPER, &actions, nullptr,
	                      const_cast<char**>(arguments), environ),
	          0);
	posix_spawn_file_actions_destroy(&actions);
	close(output[1]);

	std::string line;
	ASSERT_TRUE(ReadLine(output[0], &line, kWaitTimeout));
	ASSERT_EQ(line, "ready");

	SourceView* source = new SourceView;
	YWindow* from = ShowWindow(YRect(40, 420, 139, 499), source);
	ASSERT_TRUE(Settle(from));
	MouseDown(source, YPoint(10, 10));
	DragTo(from, YPoint(410, 310));
	DragTo(from, YPoint(420, 320));
	ASSERT_TRUE(Settle(from));
	ReleaseAt(from, YPoint(420, 320));

	ASSERT_TRUE(ReadLine(output[0], &line, kWaitTimeout));
	EXPECT_EQ(line, "dropped seven apples remote=1 passed=1 point=420,320 offset=3,4");
	EXPECT_TRUE(WaitFor([&] {
		std::lock_guard<std::mutex> hold(source->lock);
		return source->replies == 1;
	}));
	{
		std::lock_guard<std::mutex> hold(source->lock);
		EXPECT_STREQ(source->seen.String(), "seven apples");
	}
	int status = -1;
	EXPECT_TRUE(WaitFor([&] { return waitpid(helper, &status, WNOHANG) == helper; }));
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
	close(output[0]);

	EXPECT_TRUE(Close(from));
	application->Lock();
	application->Quit();
}
