#include "services/LockingFunctionObject.h"
#include "services/ThreadMagic.h"

#include "Wait.h"
#include "app/Handler.h"
#include "app/Looper.h"
#include "app/Messenger.h"
#include "kernel/OS.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace YPrivate;

namespace {

constexpr bigtime_t kGenerousWait = test_wait::kPatience;

// Stands for a view: records its calls and whether its looper was locked.
class CountingHandler : public YHandler
{
public:
	CountingHandler(std::atomic<int32>* calls, std::atomic<bool>* wasLocked)
	    : YHandler("counter"), fCalls(calls), fWasLocked(wasLocked)
	{
	}
	int32 Bump(int32 amount)
	{
		*fWasLocked = Looper() != nullptr && Looper()->IsLocked();
		*fCalls += amount;
		return *fCalls;
	}

private:
	std::atomic<int32>* fCalls;
	std::atomic<bool>* fWasLocked;
};

class OtherHandler : public YHandler
{
public:
	OtherHandler() : YHandler("other") {}
};

// Runs the function object on a thread of its own and waits for it.
void RunOnNamedThread(FunctionObject* functionObject)
{
	Thread* thread = Thread::Launch(functionObject, "LaunchTask", Y_NORMAL_PRIORITY, false);
	ASSERT_TRUE(thread->WaitForThreadWithTimeout(kGenerousWait));
	delete thread;
}

} // namespace

// A YLooper stands for the window: a window is a looper.
TEST(LockingFunctionObjectTest, CallsWithTheLooperLockedAndNothingOnceItIsGone)
{
	std::atomic<int32> calls{0};
	std::atomic<bool> wasLocked{false};
	YLooper* window = new YLooper("window");
	auto* handler = new CountingHandler(&calls, &wasLocked);
	window->AddHandler(handler);
	thread_id windowThread = window->Run();
	ASSERT_GE(windowThread, 0);

	FunctionObjectWithResult<int32>* bump =
	    NewLockingFunctionObject(handler, &CountingHandler::Bump, 5);
	RunOnNamedThread(NewLockingFunctionObject(handler, &CountingHandler::Bump, 2));
	EXPECT_EQ(calls, 2);
	EXPECT_TRUE(wasLocked);
	(*bump)();
	EXPECT_EQ(bump->result, 7);

	// The window quits: its looper is deleted on its own thread, and once that
	// thread has ended the handler belongs to no looper.
	ASSERT_TRUE(window->Lock());
	window->Quit();
	ASSERT_EQ(wait_for_thread(windowThread, nullptr), Y_OK);
	RunOnNamedThread(bump);
	EXPECT_EQ(calls, 7);
	delete handler;
}

TEST(LockingFunctionObjectTest, HandlerOfAnotherClassIsNotCalled)
{
	std::atomic<int32> calls{0};
	std::atomic<bool> wasLocked{false};
	YLooper* window = new YLooper("window");
	auto* other = new OtherHandler();
	window->AddHandler(other);
	thread_id windowThread = window->Run();
	ASSERT_GE(windowThread, 0);

	// Aimed at a CountingHandler, the messenger reaches an OtherHandler.
	RunOnNamedThread(NewLockingFunctionObject(other, &CountingHandler::Bump, 1));
	EXPECT_EQ(calls, 0);
	ASSERT_TRUE(window->Lock());
	window->Quit();
	ASSERT_EQ(wait_for_thread(windowThread, nullptr), Y_OK);
	delete other;
}
