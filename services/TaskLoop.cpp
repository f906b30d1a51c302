/*
 * Runs deferred work from a task list that several threads may fill. AddTask queues under fLock
 * and calls StartPulsingIfNeeded, which spawns a thread in one kind of loop and sets a flag in the
 * other. RunTasks takes out what is due, runs it without the lock and puts back what is
 * unfinished. A task says through RunIfNeeded whether it may be deleted, and a repeating one moves
 * its own fRunAfter on. Where AddTask cannot take fLock, it deletes the task instead of queueing
 * it.
 */
#include "services/TaskLoop.h"

#include "support/Autolock.h"

#include <algorithm>
#include <vector>

namespace YPrivate {

namespace {

// How long before a task is due its loop's thread wakes, and how long it sleeps
// when it is already that close.
constexpr bigtime_t kWakeAhead = 1000;
// Busy fractions of a processor: at most this counts as idle, and a running idle
// task's own load is allowed this much on top.
constexpr float kIdleBusyFraction = 0.15f;
constexpr float kRunningAllowance = 0.15f;

} // namespace

// #pragma mark - DelayedTask

DelayedTask::DelayedTask(bigtime_t delay) : fRunAfter(system_time() + delay) {}

DelayedTask::~DelayedTask() {}

// #pragma mark - OneShotDelayedTask

OneShotDelayedTask::OneShotDelayedTask(FunctionObject* functionObject, bigtime_t delay)
    : DelayedTask(delay), fFunctionObject(functionObject)
{
}

OneShotDelayedTask::~OneShotDelayedTask()
{
	delete fFunctionObject;
}

bool OneShotDelayedTask::RunIfNeeded(bigtime_t now)
{
	if (now < fRunAfter)
		return false;
	(*fFunctionObject)();
	return true;
}

// #pragma mark - PeriodicDelayedTask

PeriodicDelayedTask::PeriodicDelayedTask(FunctionObjectWithResult<bool>* functionObject,
                                         bigtime_t initialDelay, bigtime_t period)
    : DelayedTask(initialDelay), fPeriod(period), fFunctionObject(functionObject)
{
}

PeriodicDelayedTask::~PeriodicDelayedTask()
{
	delete fFunctionObject;
}

bool PeriodicDelayedTask::RunIfNeeded(bigtime_t now)
{
	if (now < fRunAfter)
		return false;
	// The next run counts from this pass, not from the time the task was due, so missed runs are
	// not made up: due at 1,000,000 but run at 1,200,000 with a period of 500,000, it comes round
	// at 1,700,000.
	fRunAfter = now + fPeriod;
	(*fFunctionObject)();
	return fFunctionObject->result;
}

// #pragma mark - PeriodicDelayedTaskWithTimeout

PeriodicDelayedTaskWithTimeout::PeriodicDelayedTaskWithTimeout(
    FunctionObjectWithResult<bool>* functionObject, bigtime_t initialDelay, bigtime_t period,
    bigtime_t timeout)
    : PeriodicDelayedTask(functionObject, initialDelay, period),
      fTimeoutAfter(system_time() + timeout)
{
}

bool PeriodicDelayedTaskWithTimeout::RunIfNeeded(bigtime_t now)
{
	if (now < fRunAfter)
		return false;
	fRunAfter = now + fPeriod;
	(*fFunctionObject)();
	// The timeout is tested after the call, so the function object gets one call even when the
	// timeout is shorter than the initial delay.
	return fFunctionObject->result || now > fTimeoutAfter;
}

// #pragma mark - RunWhenIdleTask

RunWhenIdleTask::RunWhenIdleTask(FunctionObjectWithResult<bool>* functionObject,
                                 bigtime_t initialDelay, bigtime_t idleTime, bigtime_t heartBeat)
    : PeriodicDelayedTask(functionObject, initialDelay, heartBeat), fIdleTime(idleTime),
      fState(kNotStarted), fLastCheckTime(0), fLastCPUTime(0), fIdleTimerStart(0)
{
}

bool RunWhenIdleTask::RunIfNeeded(bigtime_t now)
{
	if (now < fRunAfter)
		return false;
	fRunAfter = now + fPeriod;

	switch (fState) {
	// The first due pass calls nothing: it takes the processor sample that the next pass compares
	// with.
	case kNotStarted:
		_ResetIdleTimer(now);
		return false;
	case kIdleTimerRunning:
		if (!_IsIdle(now, 0))
			return false;
		fState = kRunning;
		(*fFunctionObject)();
		return fFunctionObject->result;
	default:
		if (_IsIdle(now, kRunningAllowance)) {
			(*fFunctionObject)();
			return fFunctionObject->result;
		}
		_ResetIdleTimer(now);
		return false;
	}
}

void RunWhenIdleTask::_ResetIdleTimer(bigtime_t now)
{
	fLastCPUTime = SampleProcessors();
	fLastCheckTime = now;
	fIdleTimerStart = now;
	fState = kIdleTimerRunning;
}

// Measures the load since the previous check and moves the baseline on, even when the answer is
// false. A sample that grew by 250,000 in 1,000,000 µs is a load of 0.25, too busy for work to
// start; with the running allowance it counts as 0.10 and passes the 0.15 limit.
bool RunWhenIdleTask::_IsIdle(bigtime_t now, float allowance)
{
	bigtime_t sample = SampleProcessors();
	bigtime_t elapsed = now - fLastCheckTime;
	// No time between two checks tells nothing: count it as busy.
	double busy =
	    elapsed > 0 ? static_cast<double>(sample - fLastCPUTime) / elapsed - allowance : 1.0;
	fLastCPUTime = sample;
	fLastCheckTime = now;
	return busy <= kIdleBusyFraction && now - fIdleTimerStart >= fIdleTime &&
	       idle_time() >= fIdleTime;
}

// Averages over the processors, so one fully busy out of four counts as 0.25. A failed query
// repeats the last sample, which makes the difference in _IsIdle zero.
bigtime_t RunWhenIdleTask::SampleProcessors() const
{
	system_info info;
	if (get_system_info(&info) != Y_OK || info.cpu_count <= 0)
		return fLastCPUTime;
	std::vector<cpu_info> cpus(info.cpu_count);
	if (get_cpu_info(0, info.cpu_count, cpus.data()) != Y_OK)
		return fLastCPUTime;
	bigtime_t total = 0;
	for (const cpu_info& cpu : cpus)
		total += cpu.active_time;
	return total / info.cpu_count;
}

// #pragma mark - AccumulatedOneShotDelayedTask

AccumulatedOneShotDelayedTask::AccumulatedOneShotDelayedTask(
    AccumulatingFunctionObject* functionObject, bigtime_t delay, bigtime_t maxAccumulatingTime,
    int32 maxAccumulateCount)
    : OneShotDelayedTask(functionObject, delay), fMaxAccumulateCount(maxAccumulateCount),
      fAccumulateCount(1), fMaxAccumulatingTime(maxAccumulatingTime), fInitialTime(system_time())
{
}

bool AccumulatedOneShotDelayedTask::CanAccumulate(const AccumulatingFunctionObject* other,
                                                  bigtime_t now) const
{
	if (fMaxAccumulateCount != 0 && fAccumulateCount > fMaxAccumulateCount)
		return false;
	// This limit ends the merging but does not cap the wait: with a delay of 100 and a limit of
	// 1000, a request merged at age 990 still moves the run to 1090.
	if (fMaxAccumulatingTime != 0 && now > fInitialTime + fMaxAccumulatingTime)
		return false;
	return static_cast<AccumulatingFunctionObject*>(fFunctionObject)->CanAccumulate(other);
}

void AccumulatedOneShotDelayedTask::Accumulate(AccumulatingFunctionObject* other, bigtime_t delay)
{
	fRunAfter = system_time() + delay;
	fAccumulateCount++;
	static_cast<AccumulatingFunctionObject*>(fFunctionObject)->Accumulate(other);
}

// #pragma mark - TaskLoop

TaskLoop::TaskLoop(bigtime_t heartBeat)
    : fLock("TaskLoop"), fTaskList(10, true), fHeartBeat(heartBeat)
{
}

TaskLoop::~TaskLoop() {}

void TaskLoop::RunLater(DelayedTask* task)
{
	AddTask(task);
}

void TaskLoop::RunLater(FunctionObject* functionObject, bigtime_t delay)
{
	AddTask(new OneShotDelayedTask(functionObject, delay));
}

void TaskLoop::RunLater(FunctionObjectWithResult<bool>* functionObject, bigtime_t delay,
                        bigtime_t period)
{
	AddTask(new PeriodicDelayedTask(functionObject, delay, period));
}

void TaskLoop::RunLater(FunctionObjectWithResult<bool>* functionObject, bigtime_t delay,
                        bigtime_t period, bigtime_t timeout)
{
	AddTask(new PeriodicDelayedTaskWithTimeout(functionObject, delay, period, timeout));
}

void TaskLoop::RunWhenIdle(FunctionObjectWithResult<bool>* functionObject, bigtime_t initialDelay,
                           bigtime_t idleTime, bigtime_t heartBeat)
{
	AddTask(new RunWhenIdleTask(functionObject, initialDelay, idleTime, heartBeat));
}

// The search and the merge share one lock, so RunTasks cannot take the task out halfway through. A
// task it has already taken out is not found here, and the request gets a new one.
void TaskLoop::AccumulatedRunLater(AccumulatingFunctionObject* functionObject, bigtime_t delay,
                                   bigtime_t maxAccumulatingTime, int32 maxAccumulateCount)
{
	{
		YAutolock lock(fLock);
		if (!lock.IsLocked()) {
			delete functionObject;
			return;
		}
		bigtime_t now = system_time();
		int32 count = fTaskList.CountItems();
		for (int32 index = 0; index < count; index++) {
			auto* task = dynamic_cast<AccumulatedOneShotDelayedTask*>(fTaskList.ItemAt(index));
			if (task != nullptr && task->CanAccumulate(functionObject, now)) {
				task->Accumulate(functionObject, delay);
				delete functionObject;
				return;
			}
		}
	}
	AddTask(new AccumulatedOneShotDelayedTask(functionObject, delay, maxAccumulatingTime,
	                                          maxAccumulateCount));
}

void TaskLoop::AddTask(DelayedTask* task)
{
	YAutolock lock(fLock);
	if (!lock.IsLocked()) {
		delete task;
		return;
	}
	fTaskList.AddItem(task);
	// Called with fLock held, which protects the thread id or pulse flag that the derived loops
	// change here.
	StartPulsingIfNeeded();
}

bool TaskLoop::RemoveTask(DelayedTask* task)
{
	YAutolock lock(fLock);
	if (!lock.IsLocked())
		return false;
	return fTaskList.RemoveItem(task, true);
}

bigtime_t TaskLoop::LatestRunTime() const
{
	YAutolock lock(fLock);
	return _LatestRunTimeLocked();
}

bigtime_t TaskLoop::_LatestRunTimeLocked() const
{
	bigtime_t earliest = Y_INT64_MAX;
	int32 count = fTaskList.CountItems();
	for (int32 index = 0; index < count; index++)
		earliest = std::min(earliest, fTaskList.ItemAt(index)->RunAfter());
	return earliest;
}

bool TaskLoop::Pulse()
{
	return RunTasks() == 0 && !KeepPulsingWhenEmpty();
}

int32 TaskLoop::RunTasks()
{
	// One time serves the whole pass, so a task picked as due still counts as due in RunIfNeeded,
	// however long the tasks before it took.
	bigtime_t now = system_time();

	// Take the due tasks out under the lock and run them without it.
	std::vector<DelayedTask*> due;
	{
		YAutolock lock(fLock);
		if (!lock.IsLocked())
			return 0;
		for (int32 index = 0; index < fTaskList.CountItems();) {
			DelayedTask* task = fTaskList.ItemAt(index);
			if (task->RunAfter() <= now) {
				fTaskList.RemoveItemAt(index);
				due.push_back(task);
			} else
				index++;
		}
	}

	std::vector<DelayedTask*> unfinished;
	for (DelayedTask* task : due) {
		if (task->RunIfNeeded(now))
			delete task;
		else
			unfinished.push_back(task);
	}

	YAutolock lock(fLock);
	if (!lock.IsLocked()) {
		// These tasks are no longer in the list, so nothing else would free them.
		for (DelayedTask* task : unfinished)
			delete task;
		return 0;
	}
	// Back in front, in their order, ahead of the tasks added meanwhile.
	for (size_t index = 0; index < unfinished.size(); index++)
		fTaskList.AddItem(unfinished[index], static_cast<int32>(index));
	return fTaskList.CountItems();
}

// #pragma mark - StandAloneTaskLoop

StandAloneTaskLoop::StandAloneTaskLoop(bool keepThread, bigtime_t heartBeat)
    : TaskLoop(heartBeat), fNeedToQuit(false), fThreadID(-1), fLastThreadID(-1),
      fKeepThread(keepThread), fWakeUp(create_sem(0, "OrchardTaskLoop wake-up"))
{
}

// The flag is set before the semaphore is released, so the thread either reads it before sleeping
// or is woken to read it. The wait uses fLastThreadID because fThreadID turns -1 shortly before
// the thread has really ended. A thread cannot wait for itself, hence the comparison with the
// caller's id.
StandAloneTaskLoop::~StandAloneTaskLoop()
{
	thread_id thread;
	{
		YAutolock lock(fLock);
		fNeedToQuit = true;
		thread = fLastThreadID;
	}
	release_sem(fWakeUp);
	// Never free the list and the locker while the thread can still touch them.
	if (thread >= 0 && thread != find_thread(nullptr))
		wait_for_thread(thread, nullptr);
	delete_sem(fWakeUp);
}

void StandAloneTaskLoop::AddTask(DelayedTask* task)
{
	TaskLoop::AddTask(task);
	release_sem(fWakeUp);
}

void StandAloneTaskLoop::StartPulsingIfNeeded()
{
	if (fThreadID >= 0 || fNeedToQuit)
		return;
	// A spawned thread starts suspended, so both ids are stored before it runs. When spawning
	// fails, fThreadID stays -1, the task stays queued and the next AddTask tries again.
	thread_id thread = spawn_thread(&_RunBinder, "OrchardTaskLoop", Y_LOW_PRIORITY, this);
	if (thread < 0)
		return;
	fThreadID = thread;
	fLastThreadID = thread;
	resume_thread(thread);
}

status_t StandAloneTaskLoop::_RunBinder(void* castToThis)
{
	static_cast<StandAloneTaskLoop*>(castToThis)->_Run();
	return Y_OK;
}

void StandAloneTaskLoop::_Run()
{
	while (true) {
		{
			YAutolock lock(fLock);
			if (!lock.IsLocked())
				return;
			if (fNeedToQuit) {
				fThreadID = -1;
				return;
			}
		}

		RunTasks();

		bigtime_t wakeUp;
		bigtime_t now;
		{
			YAutolock lock(fLock);
			if (!lock.IsLocked())
				return;
			// The test for an empty list and the reset of fThreadID share one lock, so a task
			// added at this moment is either seen here or finds -1 and starts a thread.
			if (fNeedToQuit || (fTaskList.IsEmpty() && !fKeepThread)) {
				// The next AddTask starts a new thread.
				fThreadID = -1;
				return;
			}
			now = system_time();
			wakeUp = now + fHeartBeat;
			// At 5,000,000, with a heart beat of 400,000 and a task due at 5,200,000, the sleep
			// ends at 5,199,000. Nothing is due yet on that turn, and the short relative sleep
			// below covers the rest.
			if (!fTaskList.IsEmpty())
				wakeUp = std::min(wakeUp, _LatestRunTimeLocked() - kWakeAhead);
		}

		// A task added meanwhile has released the semaphore, which ends the
		// sleep at once; what was released before is used up with it.
		if (now < wakeUp)
			acquire_sem_etc(fWakeUp, 1, Y_ABSOLUTE_TIMEOUT, wakeUp);
		else
			acquire_sem_etc(fWakeUp, 1, Y_RELATIVE_TIMEOUT, kWakeAhead);
		// Several AddTask calls can leave several counts. Dropping them loses no task, because the
		// next turn reads the list again before it sleeps.
		while (acquire_sem_etc(fWakeUp, 1, Y_RELATIVE_TIMEOUT, 0) == Y_OK) {
		}
	}
}

// #pragma mark - PiggybackTaskLoop

PiggybackTaskLoop::PiggybackTaskLoop(bigtime_t heartBeat)
    : TaskLoop(heartBeat), fNextHeartBeatTime(0), fPulseMe(false)
{
}

PiggybackTaskLoop::~PiggybackTaskLoop() {}

// The heart beat is counted from before the tasks ran: after a run at 3,000,000 with a heart beat
// of 100,000, pulses up to and including 3,100,000 do nothing. The time starts at 0, so the first
// pulse after a task is queued is not held back.
void PiggybackTaskLoop::PulseMe()
{
	{
		YAutolock lock(fLock);
		if (!lock.IsLocked() || !fPulseMe)
			return;
	}
	bigtime_t now = system_time();
	if (now <= fNextHeartBeatTime)
		return;

	RunTasks();

	YAutolock lock(fLock);
	if (!lock.IsLocked())
		return;
	// Checked under the lock, so that a task added meanwhile keeps the pulse on.
	if (fTaskList.IsEmpty())
		fPulseMe = false;
	fNextHeartBeatTime = now + fHeartBeat;
}

} // namespace YPrivate
