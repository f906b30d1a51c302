#include "services/TaskLoop.h"

#include "PulseDriver.h"
#include "Wait.h"

#include "kernel/OS.h"
#include "support/Locker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace YPrivate;

namespace {

using test_wait::WaitUntil;

std::string CurrentThreadName()
{
	thread_info info;
	if (get_thread_info(find_thread(nullptr), &info) != Y_OK)
		return "<none>";
	return info.name;
}

// What the tasks of a test saw: each call's time and thread, in order.
struct Record
{
	void Note()
	{
		std::lock_guard<std::mutex> lock(mutex);
		times.push_back(system_time());
		threads.push_back(CurrentThreadName());
	}
	size_t Count()
	{
		std::lock_guard<std::mutex> lock(mutex);
		return times.size();
	}
	bigtime_t TimeAt(size_t index)
	{
		std::lock_guard<std::mutex> lock(mutex);
		return times.at(index);
	}
	std::string ThreadAt(size_t index)
	{
		std::lock_guard<std::mutex> lock(mutex);
		return threads.at(index);
	}

	std::mutex mutex;
	std::vector<bigtime_t> times;
	std::vector<std::string> threads;
};

// The function objects' arguments hold a token: once the loop has deleted a
// function object, only the test's weak handle to the token is left.
using Token = std::shared_ptr<int>;

void NoteOnce(Record* record, Token)
{
	record->Note();
}

// Answers true (finished) on the call numbered `finishAt` (0: never).
bool NoteUntil(Record* record, size_t finishAt, Token)
{
	record->Note();
	return finishAt != 0 && record->Count() >= finishAt;
}

// A loop under test with whatever drives it: nothing for the stand-alone loop
// (its own thread), a looper's pulse for the piggyback loop.
struct StandAloneKind
{
	StandAloneKind() : loop(new StandAloneTaskLoop(true, 400000)) {}
	TaskLoop* Loop() { return loop.get(); }
	std::string ExpectedThread() const { return "OrchardTaskLoop"; }

	std::unique_ptr<StandAloneTaskLoop> loop;
};

struct PiggybackKind
{
	PiggybackKind() : loop(new PiggybackTaskLoop(10000)), driver(loop.get()) {}
	TaskLoop* Loop() { return loop.get(); }
	std::string ExpectedThread() const { return PulseDriver::kThreadName; }

	std::unique_ptr<PiggybackTaskLoop> loop;
	PulseDriver driver;
};

template <class Kind> class TaskLoopKinds : public testing::Test
{
protected:
	TaskLoop* Loop() { return fKind.Loop(); }

	// A later event for checks that a task did not run again: a one-shot
	// task due after `delay` has run on the loop.
	bool RunMarker(bigtime_t delay)
	{
		size_t before = fMarker.Count();
		Loop()->RunLater(NewFunctionObject(&NoteOnce, &fMarker, Token()), delay);
		return WaitUntil([&] { return fMarker.Count() > before; });
	}

	Kind fKind;
	Record fRecord;
	Record fMarker;
};

using Kinds = testing::Types<StandAloneKind, PiggybackKind>;
TYPED_TEST_SUITE(TaskLoopKinds, Kinds);

} // namespace

TYPED_TEST(TaskLoopKinds, OneShotRunsOnceOnTheLoopsThreadAndIsDeleted)
{
	Token token = std::make_shared<int>(0);
	std::weak_ptr<int> watch = token;
	bigtime_t start = system_time();
	this->Loop()->RunLater(NewFunctionObject(&NoteOnce, &this->fRecord, token), 0);
	this->Loop()->RunLater(NewFunctionObject(&NoteOnce, &this->fRecord, token), 150000);
	token.reset();

	ASSERT_TRUE(WaitUntil([&] { return watch.expired(); }));
	ASSERT_EQ(this->fRecord.Count(), 2u);
	EXPECT_EQ(this->fRecord.ThreadAt(0), this->fKind.ExpectedThread());
	EXPECT_GE(this->fRecord.TimeAt(1) - start, 150000);
	// A marker run after them: neither has run again meanwhile.
	ASSERT_TRUE(this->RunMarker(0));
	EXPECT_EQ(this->fRecord.Count(), 2u);
}

TYPED_TEST(TaskLoopKinds, PeriodicTaskRunsUntilItAnswersTrue)
{
	Token token = std::make_shared<int>(0);
	std::weak_ptr<int> watch = token;
	this->Loop()->RunLater(NewFunctionObject(&NoteUntil, &this->fRecord, size_t(3), token), 0,
	                       20000);
	token.reset();

	ASSERT_TRUE(WaitUntil([&] { return watch.expired(); }));
	EXPECT_EQ(this->fRecord.Count(), 3u);
	// The period is kept (with room for a late first call).
	EXPECT_GE(this->fRecord.TimeAt(2) - this->fRecord.TimeAt(0), 30000);
	// A marker due two periods from now: a task still running would have been
	// due, and run, before it.
	ASSERT_TRUE(this->RunMarker(40000));
	EXPECT_EQ(this->fRecord.Count(), 3u);
}

TYPED_TEST(TaskLoopKinds, PeriodicTaskWithTimeoutEndsAtFirstCallAfterIt)
{
	Token token = std::make_shared<int>(0);
	std::weak_ptr<int> watch = token;
	bigtime_t start = system_time();
	const bigtime_t timeout = 120000;
	this->Loop()->RunLater(NewFunctionObject(&NoteUntil, &this->fRecord, size_t(0), token), 0,
	                       20000, timeout);
	token.reset();

	ASSERT_TRUE(WaitUntil([&] { return watch.expired(); }));
	size_t calls = this->fRecord.Count();
	ASSERT_GE(calls, 2u);
	EXPECT_GT(this->fRecord.TimeAt(calls - 1) - start, timeout);
}

TEST(TaskLoopTest, PeriodicTaskWithTimeoutAtChosenTimes)
{
	// Driven with chosen times, far from the boundaries: the task is finished at
	// the first call after the timeout, and only then.
	Record record;
	bigtime_t created = system_time();
	PeriodicDelayedTaskWithTimeout task(NewFunctionObject(&NoteUntil, &record, size_t(0), Token()),
	                                    0, 1000, 1000000);
	EXPECT_FALSE(task.RunIfNeeded(created + 100000));
	EXPECT_FALSE(task.RunIfNeeded(created + 100500)); // before its period: no call
	EXPECT_FALSE(task.RunIfNeeded(created + 900000));
	EXPECT_TRUE(task.RunIfNeeded(created + 2000000));
	EXPECT_EQ(record.Count(), 3u);
}

namespace {

// An idle task whose processors are always quiet, so that only the user's
// input and the idle time decide; the real sample depends on the machine's load.
class QuietIdleTask : public RunWhenIdleTask
{
public:
	using RunWhenIdleTask::RunWhenIdleTask;

protected:
	bigtime_t SampleProcessors() const override { return 0; }
};

} // namespace

TYPED_TEST(TaskLoopKinds, IdleTaskWaitsForTheUserToBeIdle)
{
	const bigtime_t idleTime = 100000;
	Token token = std::make_shared<int>(0);
	std::weak_ptr<int> watch = token;

	// The user types every few milliseconds: the task never runs.
	set_last_input_time(system_time());
	bigtime_t start = system_time();
	this->Loop()->RunLater(new QuietIdleTask(
	    NewFunctionObject(&NoteUntil, &this->fRecord, size_t(1), token), 0, idleTime, 10000));
	token.reset();
	while (system_time() - start < 3 * idleTime) {
		set_last_input_time(system_time());
		snooze(5000);
	}
	EXPECT_EQ(this->fRecord.Count(), 0u);

	// Once the user stops, it runs after the idle time, once.
	bigtime_t lastInput = system_time();
	set_last_input_time(lastInput);
	ASSERT_TRUE(WaitUntil([&] { return watch.expired(); }));
	ASSERT_EQ(this->fRecord.Count(), 1u);
	EXPECT_GE(this->fRecord.TimeAt(0) - lastInput, idleTime);
}

TEST(TaskLoopTest, IdleTaskSamplesTheRealProcessors)
{
	// The real sample grows with the machine's work and never runs backwards.
	struct Probe : RunWhenIdleTask
	{
		using RunWhenIdleTask::RunWhenIdleTask;
		bigtime_t Sample() const { return SampleProcessors(); }
	};
	Probe probe(new FunctionObjectWithResult<bool>(), 0, 0, 10000);
	bigtime_t first = probe.Sample();
	volatile uint64 spin = 0;
	for (bigtime_t end = system_time() + 50000; system_time() < end;)
		spin = spin + 1;
	bigtime_t second = probe.Sample();
	EXPECT_GT(first, 0);
	EXPECT_GE(second, first);
}

TEST(TaskLoopTest, TaskAddedWhileTheLoopSleepsRunsOnTime)
{
	// A long heart beat and a task due much later: the thread sleeps long.
	const bigtime_t heartBeat = 30000000;
	StandAloneTaskLoop loop(true, heartBeat);
	Record record;
	loop.RunLater(NewFunctionObject(&NoteOnce, &record, Token()), 60000000);
	thread_id thread = find_thread("OrchardTaskLoop");
	ASSERT_GE(thread, 0);
	ASSERT_TRUE(WaitUntil([&] {
		thread_info info;
		return get_thread_info(thread, &info) == Y_OK &&
		       (info.state == Y_THREAD_WAITING || info.state == Y_THREAD_ASLEEP);
	}));

	bigtime_t added = system_time();
	loop.RunLater(NewFunctionObject(&NoteOnce, &record, Token()), 100000);
	ASSERT_TRUE(WaitUntil([&] { return record.Count() == 1; }));
	bigtime_t ranAfter = record.TimeAt(0) - added;
	EXPECT_GE(ranAfter, 100000);
	EXPECT_LT(ranAfter, 5000000);
}

TEST(TaskLoopTest, LatestRunTimeIsTheEarliestDueTime)
{
	PiggybackTaskLoop loop(100000);
	EXPECT_EQ(loop.LatestRunTime(), Y_INT64_MAX);
	Record record;
	bigtime_t before = system_time();
	loop.RunLater(NewFunctionObject(&NoteOnce, &record, Token()), 5000000);
	loop.RunLater(NewFunctionObject(&NoteOnce, &record, Token()), 1000000);
	bigtime_t latest = loop.LatestRunTime();
	EXPECT_GE(latest, before + 1000000);
	EXPECT_LT(latest, before + 5000000);
	// Not due: a pulse runs nothing, and pulsing must go on.
	EXPECT_FALSE(loop.Pulse());
	EXPECT_EQ(record.Count(), 0u);
}

namespace {

// Merges requests by summing their amounts; a request with another key is not
// merged.
class SumRequest : public AccumulatingFunctionObject
{
public:
	SumRequest(std::vector<int>* runs, int key, int amount, std::atomic<int>* alive,
	           bigtime_t* ranAt = nullptr)
	    : fRuns(runs), fKey(key), fAmount(amount), fAlive(alive), fRanAt(ranAt)
	{
		++*fAlive;
	}
	~SumRequest() override { --*fAlive; }

	void operator()() override
	{
		fRuns->push_back(fAmount);
		if (fRanAt != nullptr)
			*fRanAt = system_time();
	}
	bool CanAccumulate(const AccumulatingFunctionObject* other) const override
	{
		auto* request = dynamic_cast<const SumRequest*>(other);
		return request != nullptr && request->fKey == fKey;
	}
	void Accumulate(AccumulatingFunctionObject* other) override
	{
		fAmount += static_cast<SumRequest*>(other)->fAmount;
	}

private:
	std::vector<int>* fRuns;
	int fKey;
	int fAmount;
	std::atomic<int>* fAlive;
	bigtime_t* fRanAt;
};

// Pulses a loop by hand until nothing is left or the time is up.
void PulseUntilEmpty(TaskLoop& loop)
{
	WaitUntil([&] { return loop.Pulse(); });
}

} // namespace

TEST(TaskLoopTest, AccumulatedRequestsRunOnceAfterTheLast)
{
	PiggybackTaskLoop loop(0);
	std::vector<int> runs;
	std::atomic<int> alive{0};
	bigtime_t last = 0;
	bigtime_t ranAt = 0;
	for (int request = 0; request < 10; request++) {
		loop.AccumulatedRunLater(new SumRequest(&runs, 1, 1, &alive, &ranAt), 200000, 5000000, 0);
		last = system_time();
		snooze(10000);
	}
	// A request of another kind is not merged.
	loop.AccumulatedRunLater(new SumRequest(&runs, 2, 100, &alive), 200000, 5000000, 0);
	EXPECT_EQ(alive, 2);

	WaitUntil([&] {
		loop.Pulse();
		return !runs.empty();
	});
	ASSERT_FALSE(runs.empty());
	EXPECT_GE(ranAt - last, 200000);
	PulseUntilEmpty(loop);
	EXPECT_EQ(runs, (std::vector<int>{10, 100}));
	EXPECT_EQ(alive, 0);
}

TEST(TaskLoopTest, AccumulationLimits)
{
	struct Case
	{
		const char* what;
		bigtime_t maxTime;
		int32 maxCount;
		bigtime_t gap; // between the requests
		std::vector<int> runs;
	};
	const Case cases[] = {
	    // The count starts at 1: the 2nd and 3rd merge (1, then 2, is not above 2).
	    {"count limit", 0, 2, 0, {3, 1}},
	    {"no limits", 0, 0, 0, {4}},
	    // Requests after the accumulating window start a new task.
	    {"time window", 50000, 0, 60000, {1, 1, 1, 1}},
	};
	for (const Case& test : cases) {
		PiggybackTaskLoop loop(0);
		std::vector<int> runs;
		std::atomic<int> alive{0};
		for (int request = 0; request < 4; request++) {
			loop.AccumulatedRunLater(new SumRequest(&runs, 1, 1, &alive), 20000, test.maxTime,
			                         test.maxCount);
			if (test.gap > 0)
				snooze(test.gap);
		}
		PulseUntilEmpty(loop);
		EXPECT_EQ(runs, test.runs) << test.what;
		EXPECT_EQ(alive, 0) << test.what;
	}
}

TEST(TaskLoopTest, DestroyingWaitsForTheRunningTaskAndDeletesTheRest)
{
	std::atomic<bool> started{false}, finished{false};
	struct Slow
	{
		static void Run(std::atomic<bool>* started, std::atomic<bool>* finished)
		{
			*started = true;
			snooze(200000);
			*finished = true;
		}
	};
	Token token = std::make_shared<int>(0);
	std::weak_ptr<int> watch = token;
	Record record;
	{
		StandAloneTaskLoop loop(true, 400000);
		loop.RunLater(NewFunctionObject(&Slow::Run, &started, &finished), 0);
		loop.RunLater(NewFunctionObject(&NoteOnce, &record, token), 60000000);
		token.reset();
		ASSERT_TRUE(WaitUntil([&] { return started.load(); }));
	}
	EXPECT_TRUE(finished);
	EXPECT_TRUE(watch.expired());
	EXPECT_EQ(record.Count(), 0u);
}

TEST(TaskLoopTest, SchedulingWhileATaskWaitsForTheSchedulersLock)
{
	// A task that locks what the scheduling thread holds (a window, say) must
	// not keep that thread from scheduling.
	YLocker window("window");
	ASSERT_TRUE(window.Lock());
	StandAloneTaskLoop loop(true, 400000);
	std::atomic<bool> taskStarted{false}, taskLocked{false};
	struct LockWindow
	{
		static void Run(YLocker* window, std::atomic<bool>* started, std::atomic<bool>* locked)
		{
			*started = true;
			if (window->Lock()) {
				*locked = true;
				window->Unlock();
			}
		}
	};
	loop.RunLater(NewFunctionObject(&LockWindow::Run, &window, &taskStarted, &taskLocked), 0);
	ASSERT_TRUE(WaitUntil([&] { return taskStarted.load(); }));

	Record record;
	auto scheduled = std::async(std::launch::async, [&] {
		loop.RunLater(NewFunctionObject(&NoteOnce, &record, Token()), 0);
	});
	bool returned = scheduled.wait_for(std::chrono::microseconds(test_wait::kPatience)) ==
	                std::future_status::ready;
	window.Unlock();
	EXPECT_TRUE(returned);
	ASSERT_TRUE(WaitUntil([&] { return taskLocked.load() && record.Count() == 1; }));
}
