/*
 * Tests how threads started from function objects are named, given their arguments, asked to quit,
 * killed and deleted. The helpers at the top run on the launched threads and write what they see
 * into variables on the test's stack, which the test reads only after a latch or the thread's end
 * has confirmed the step. Threads from LaunchInNewThread delete themselves; those launched with a
 * final false stay with the test, which deletes them.
 */
#include "services/ThreadMagic.h"

#include "Wait.h"
#include "kernel/OS.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>

using namespace YPrivate;

namespace {

constexpr bigtime_t kGenerousWait = test_wait::kPatience;

// What a thread tells the test once it has happened.
using Signal = test_wait::Latch;

std::string CurrentThreadName()
{
	thread_info info;
	// A failed lookup leaves info unset, so a fixed text stands in for the name.
	if (get_thread_info(find_thread(nullptr), &info) != Y_OK)
		return "<none>";
	return info.name;
}

struct NameProbe
{
	std::string name;
	thread_id id = -1;
	int32 priority = -1;
	Thread* current = nullptr;
	Signal done;
};

void ProbeThread(NameProbe* probe)
{
	thread_info info;
	get_thread_info(find_thread(nullptr), &info);
	probe->name = info.name;
	probe->id = info.thread;
	probe->priority = info.priority;
	probe->current = Thread::Current();
	// Counted down last: the test reads the other fields as soon as its Wait returns, and may then
	// let the probe go out of scope.
	probe->done.CountDown();
}

// Reports its name and then waits until the test lets it end.
class NamedPrimitive : public ThreadPrimitive
{
public:
	explicit NamedPrimitive(const char* name) : ThreadPrimitive(Y_NORMAL_PRIORITY, name) {}
	// Joins here and not in a base destructor, because Run still uses the name and latches below,
	// which are destroyed once this body ends.
	~NamedPrimitive() override { StopAndJoin(); }
	void Run() override
	{
		name = CurrentThreadName();
		started.CountDown();
		release.Wait();
	}

	std::string name;
	Signal started;
	Signal release;
};

// Waits until it is asked to stop (killed) or a long time has passed.
void WaitForKill(std::atomic<bool>* sawKill, Signal* started)
{
	started->CountDown();
	// A kill ends this sleep early; without one it lasts the full time, which the quit test's time
	// check would notice.
	snooze(kGenerousWait);
	*sawKill = has_pending_kill();
}

} // namespace

TEST(ThreadMagicTest, LaunchRunsNamedSelfDeletingThread)
{
	NameProbe probe;
	auto keepAlive = std::make_shared<int>(0);
	// Expires only when the last shared copy is gone, so it shows when the thread's function
	// object has been destroyed without keeping it alive.
	std::weak_ptr<int> watch = keepAlive;
	LaunchInNewThread("FS copy thread", Y_NORMAL_PRIORITY, &ProbeThread, &probe);
	// A copy of an argument that the self-deleting thread's function object holds.
	NameProbe second;
	LaunchInNewThread(
	    "LaunchTask", Y_NORMAL_PRIORITY,
	    +[](std::shared_ptr<int>, NameProbe* probe) { ProbeThread(probe); }, keepAlive, &second);
	// From here the copies made for the thread are the only owners.
	keepAlive.reset();

	ASSERT_TRUE(probe.done.Wait());
	EXPECT_EQ(probe.name, "FS copy thread");
	EXPECT_EQ(probe.priority, Y_NORMAL_PRIORITY);
	EXPECT_NE(probe.current, nullptr);

	// The thread ends and its function object, with its copies, goes with it.
	ASSERT_TRUE(second.done.Wait());
	EXPECT_EQ(wait_for_thread(second.id, nullptr), Y_OK);
	EXPECT_TRUE(test_wait::WaitUntil([&] { return watch.expired(); }));
}

TEST(ThreadMagicTest, NullNamesGiveTheDefaultNames)
{
	NameProbe probe;
	// The final true makes the thread delete itself, so the returned pointer is not kept.
	Thread::Launch(NewFunctionObject(&ProbeThread, &probe), nullptr, Y_NORMAL_PRIORITY, true);
	ASSERT_TRUE(probe.done.Wait());
	EXPECT_EQ(probe.name, "Some unnamed Thread");

	struct PeriodicProbe
	{
		static bool Once(NameProbe* probe)
		{
			ProbeThread(probe);
			// False ends the thread after one call.
			return false;
		}
	};
	NameProbe periodic;
	PeriodicThread::Launch(NewFunctionObject(&PeriodicProbe::Once, &periodic), 1000);
	ASSERT_TRUE(periodic.done.Wait());
	EXPECT_EQ(periodic.name, "Some unnamed PeriodicThread");

	NamedPrimitive primitive(nullptr);
	primitive.Go();
	ASSERT_TRUE(primitive.started.Wait());
	EXPECT_EQ(primitive.name, "Unnamed");
	// Run waits on this latch, so it must be released before waiting for the thread to end.
	primitive.release.CountDown();
	EXPECT_TRUE(primitive.WaitForThreadWithTimeout(kGenerousWait));
}

TEST(ThreadMagicTest, ReferenceArgumentIsCopiedAtLaunch)
{
	struct Reader
	{
		static void Read(int32& value, Signal* go, std::atomic<int32>* seen, Signal* done)
		{
			// Holds the read back until the test has changed its own variable to 99; seeing 7 then
			// proves that the reference is bound to the launch's copy.
			go->Wait();
			*seen = value;
			done->CountDown();
		}
	};
	int32 value = 7;
	Signal go, done;
	std::atomic<int32> seen{-1};
	LaunchInNewThread("reader", Y_NORMAL_PRIORITY, &Reader::Read, value, &go, &seen, &done);
	value = 99;
	go.CountDown();
	ASSERT_TRUE(done.Wait());
	EXPECT_EQ(seen, 7);
}

TEST(ThreadMagicTest, RequestToQuitWaitsOnePollThenKillsWhenAsked)
{
	std::atomic<bool> sawKill{false};
	Signal started;
	Thread* thread = Thread::Launch(NewFunctionObject(&WaitForKill, &sawKill, &started), "sleeper",
	                                Y_NORMAL_PRIORITY, false);
	ASSERT_TRUE(started.Wait());
	bigtime_t start = system_time();
	// WaitForKill never looks at the quit request, so this fails, yet even a timeout of 0 costs
	// one poll interval. The request itself stays set.
	EXPECT_FALSE(thread->RequestToQuit(0, false));
	EXPECT_GE(system_time() - start, ThreadPrimitive::kPollInterval);
	EXPECT_TRUE(thread->QuitRequested());
	EXPECT_FALSE(thread->WaitForThreadWithTimeout(0));

	EXPECT_TRUE(thread->RequestToQuit(0, true));
	EXPECT_TRUE(thread->WaitForThreadWithTimeout(kGenerousWait));
	EXPECT_TRUE(sawKill);
	// The platform thread has ended: the kill ended its sleep early.
	EXPECT_LT(system_time() - start, kGenerousWait);
	delete thread;
}

TEST(ThreadMagicTest, DeletingARunningThreadStopsItFirst)
{
	std::atomic<bool> sawKill{false};
	Signal started;
	Thread* thread = Thread::Launch(NewFunctionObject(&WaitForKill, &sawKill, &started), "doomed",
	                                Y_NORMAL_PRIORITY, false);
	ASSERT_TRUE(started.Wait());
	// Taken before the delete, since the object cannot be asked afterwards.
	thread_id id = thread->ThreadID();
	delete thread;
	thread_info info;
	EXPECT_NE(get_thread_info(id, &info), Y_OK);
	EXPECT_TRUE(sawKill);
}

TEST(ThreadMagicTest, PeriodicThreadRunsUntilFalseAndWakesForQuit)
{
	struct Calls
	{
		static bool Count(std::atomic<int32>* calls, int32 stopAt, Signal* each)
		{
			// The count after this call decides: with stopAt 1 the first call gives 1 < 1, false,
			// and the thread ends; with 1000 it goes on to sleep.
			int32 call = ++*calls;
			each->CountDown();
			return call < stopAt;
		}
	};
	std::atomic<int32> calls{0};
	Signal each;
	PeriodicThread* once = PeriodicThread::Launch(
	    NewFunctionObject(&Calls::Count, &calls, 1, &each), 1000, "once", Y_NORMAL_PRIORITY, false);
	ASSERT_TRUE(once->WaitForThreadWithTimeout(kGenerousWait));
	EXPECT_EQ(calls, 1);
	delete once;

	// A long period: asking to quit ends the sleep at once.
	std::atomic<int32> slowCalls{0};
	Signal slowCall;
	PeriodicThread* slow =
	    PeriodicThread::Launch(NewFunctionObject(&Calls::Count, &slowCalls, 1000, &slowCall),
	                           60000000, "slow", Y_NORMAL_PRIORITY, false);
	// The first call must have happened before the quit request, or the count of 1 below would not
	// be certain.
	ASSERT_TRUE(slowCall.Wait());
	bigtime_t start = system_time();
	EXPECT_TRUE(slow->RequestToQuit(kGenerousWait, false));
	EXPECT_LT(system_time() - start, kGenerousWait);
	EXPECT_TRUE(slow->IsDone());
	EXPECT_EQ(slowCalls, 1);
	delete slow;
}

TEST(ThreadMagicTest, ExecuteThreadSequenceCallsInOrderAndDeletes)
{
	std::vector<FunctionObject*> empty;
	ExecuteThreadSequence(empty);
	EXPECT_TRUE(empty.empty());

	struct Step
	{
		static void Log(std::string* log, char c, std::shared_ptr<int>) { *log += c; }
	};
	std::string log;
	auto alive = std::make_shared<int>(0);
	std::vector<FunctionObject*> sequence;
	for (char c : {'a', 'b', 'c'})
		sequence.push_back(NewFunctionObject(&Step::Log, &log, c, alive));
	// The local pointer and one copy in each of the three function objects.
	EXPECT_EQ(alive.use_count(), 4);

	Signal done;
	struct Runner
	{
		static void Run(std::vector<FunctionObject*>& sequence, Signal* done)
		{
			ExecuteThreadSequence(sequence);
			done->CountDown();
		}
	};
	// The runner gets a copy of the vector, but the pointers are the same: once it has run, those
	// in the local vector are stale.
	LaunchInNewThread("Some tasklist", Y_NORMAL_PRIORITY, &Runner::Run, sequence, &done);
	ASSERT_TRUE(done.Wait());
	EXPECT_EQ(log, "abc");
	EXPECT_EQ(alive.use_count(), 1);
}
