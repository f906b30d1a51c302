// Task loops: work that must happen later, repeatedly, only while the machine
// is idle, or once after a burst of like requests is handed to a loop as a
// delayed task. The loop owns every task and its function object, runs each task
// when it is due and deletes it once it reports that it is finished.
// StandAloneTaskLoop runs its tasks on a thread of its own; PiggybackTaskLoop
// has no thread and runs them from its owner's pulse.
#pragma once

#include "services/FunctionObject.h"
#include "services/ObjectList.h"

#include "kernel/OS.h"
#include "support/Locker.h"
#include "support/SupportDefs.h"

namespace YPrivate {

// The base of all tasks: due from its run-after time (absolute, µs).
class DelayedTask
{
public:
	explicit DelayedTask(bigtime_t delay);
	virtual ~DelayedTask();

	// Runs the task when it is due; true when it is finished and may go.
	virtual bool RunIfNeeded(bigtime_t now) = 0;

	bigtime_t RunAfter() const { return fRunAfter; }

protected:
	bigtime_t fRunAfter;
};

// Calls its function object once, when due.
class OneShotDelayedTask : public DelayedTask
{
public:
	OneShotDelayedTask(FunctionObject* functionObject, bigtime_t delay);
	~OneShotDelayedTask() override;

	bool RunIfNeeded(bigtime_t now) override;

protected:
	FunctionObject* fFunctionObject; // owned
};

// Calls its function object every period once due, until it answers true.
class PeriodicDelayedTask : public DelayedTask
{
public:
	PeriodicDelayedTask(FunctionObjectWithResult<bool>* functionObject, bigtime_t initialDelay,
	                    bigtime_t period);
	~PeriodicDelayedTask() override;

	bool RunIfNeeded(bigtime_t now) override;

protected:
	bigtime_t fPeriod;
	FunctionObjectWithResult<bool>* fFunctionObject; // owned
};

// A periodic task that also ends at its first call after the timeout.
class PeriodicDelayedTaskWithTimeout : public PeriodicDelayedTask
{
public:
	PeriodicDelayedTaskWithTimeout(FunctionObjectWithResult<bool>* functionObject,
	                               bigtime_t initialDelay, bigtime_t period, bigtime_t timeout);

	bool RunIfNeeded(bigtime_t now) override;

protected:
	bigtime_t fTimeoutAfter; // absolute
};

// A periodic task (period = its heart beat) that calls its function object only
// while both the processors and the user have been idle for the idle time.
class RunWhenIdleTask : public PeriodicDelayedTask
{
public:
	RunWhenIdleTask(FunctionObjectWithResult<bool>* functionObject, bigtime_t initialDelay,
	                bigtime_t idleTime, bigtime_t heartBeat);

	bool RunIfNeeded(bigtime_t now) override;

protected:
	// The average time each processor has spent busy (µs).
	virtual bigtime_t SampleProcessors() const;

private:
	enum State { kNotStarted = 0, kIdleTimerRunning = 1, kRunning = 2 };

	void _ResetIdleTimer(bigtime_t now);
	bool _IsIdle(bigtime_t now, float allowance);

	bigtime_t fIdleTime;
	int32 fState;
	bigtime_t fLastCheckTime;
	bigtime_t fLastCPUTime;
	bigtime_t fIdleTimerStart;
};

// A one-shot task that can absorb later like requests (its function object is
// an AccumulatingFunctionObject), each of which moves its run time on.
class AccumulatedOneShotDelayedTask : public OneShotDelayedTask
{
public:
	// Limits of 0 mean no limit.
	AccumulatedOneShotDelayedTask(AccumulatingFunctionObject* functionObject, bigtime_t delay,
	                              bigtime_t maxAccumulatingTime, int32 maxAccumulateCount);

	// Whether this task may absorb the request now.
	bool CanAccumulate(const AccumulatingFunctionObject* other, bigtime_t now) const;
	// Absorbs the request: due `delay` from now again, one more in the count.
	virtual void Accumulate(AccumulatingFunctionObject* other, bigtime_t delay);

private:
	int32 fMaxAccumulateCount;
	int32 fAccumulateCount;
	bigtime_t fMaxAccumulatingTime;
	bigtime_t fInitialTime;
};

class TaskLoop
{
public:
	explicit TaskLoop(bigtime_t heartBeat = 10000);
	TaskLoop(const TaskLoop&) = delete;
	TaskLoop& operator=(const TaskLoop&) = delete;
	virtual ~TaskLoop();

	// Every form takes over the task and the function object.
	void RunLater(DelayedTask* task);
	void RunLater(FunctionObject* functionObject, bigtime_t delay);
	// Every period from now + delay until the function object answers true.
	void RunLater(FunctionObjectWithResult<bool>* functionObject, bigtime_t delay,
	              bigtime_t period);
	// The same, ending at the first call after now + timeout.
	void RunLater(FunctionObjectWithResult<bool>* functionObject, bigtime_t delay, bigtime_t period,
	              bigtime_t timeout);
	void RunWhenIdle(FunctionObjectWithResult<bool>* functionObject, bigtime_t initialDelay,
	                 bigtime_t idleTime, bigtime_t heartBeat = 1000000);
	// Merges the request into a queued task that can absorb it, else queues a
	// new one due at now + delay. Limits of 0 mean no limit.
	void AccumulatedRunLater(AccumulatingFunctionObject* functionObject, bigtime_t delay,
	                         bigtime_t maxAccumulatingTime = 0, int32 maxAccumulateCount = 0);

	// Queues the task, or deletes it when the loop is going away.
	virtual void AddTask(DelayedTask* task);
	// Takes a queued task out and deletes it; false when it is not queued (a
	// task that is running at the moment is not queued).
	bool RemoveTask(DelayedTask* task);

	// The earliest run-after time of the queued tasks, Y_INT64_MAX when none.
	bigtime_t LatestRunTime() const;
	// Runs the due tasks once; true when pulsing may stop (no task is left and
	// the loop does not keep pulsing when empty).
	bool Pulse();

	bigtime_t HeartBeat() const { return fHeartBeat; }

protected:
	virtual bool KeepPulsingWhenEmpty() const = 0;
	virtual void StartPulsingIfNeeded() = 0;

	// Runs every due task once and deletes those that are finished; answers how
	// many tasks are left. The tasks run without the loop's lock, so that a task
	// may lock a window while the window's thread schedules on this loop; a task
	// may schedule further tasks on its own loop.
	int32 RunTasks();
	bigtime_t _LatestRunTimeLocked() const;

	mutable YLocker fLock;
	YObjectList<DelayedTask> fTaskList; // owns the queued tasks
	bigtime_t fHeartBeat;
};

// A task loop with its own thread, "OrchardTaskLoop" at priority 5, which sleeps
// until the next task is due or a heart beat has passed.
class StandAloneTaskLoop : public TaskLoop
{
public:
	// Without keepThread, the thread ends when no task is left and the next task
	// starts a new one.
	explicit StandAloneTaskLoop(bool keepThread = true, bigtime_t heartBeat = 400000);
	// Asks the thread to end after the task it may be running and waits for it;
	// then the tasks still queued are deleted with their function objects.
	~StandAloneTaskLoop() override;

	// Queues the task and wakes the sleeping thread, which then works out its
	// wake-up time with the new task.
	void AddTask(DelayedTask* task) override;

protected:
	bool KeepPulsingWhenEmpty() const override { return fKeepThread; }
	void StartPulsingIfNeeded() override;

private:
	static status_t _RunBinder(void* castToThis);
	void _Run();

	bool fNeedToQuit;
	thread_id fThreadID;     // -1 when no thread runs
	thread_id fLastThreadID; // the last thread spawned, waited for on destruction
	bool fKeepThread;
	sem_id fWakeUp;
};

// A task loop without a thread: its owner calls PulseMe from its window's pulse.
class PiggybackTaskLoop : public TaskLoop
{
public:
	explicit PiggybackTaskLoop(bigtime_t heartBeat = 100000);
	// The owner stops calling PulseMe first.
	~PiggybackTaskLoop() override;

	// Runs the due tasks when the loop has tasks and a heart beat has passed
	// since the last run.
	virtual void PulseMe();

protected:
	bool KeepPulsingWhenEmpty() const override { return false; }
	void StartPulsingIfNeeded() override { fPulseMe = true; }

private:
	bigtime_t fNextHeartBeatTime;
	bool fPulseMe;
};

} // namespace YPrivate
