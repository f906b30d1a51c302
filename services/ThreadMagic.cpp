#include "services/ThreadMagic.h"

#include <algorithm>
#include <mutex>

namespace YPrivate {

namespace {

const char* const kSpawnFailed = "Failed to spawn thread in ThreadPrimitive";

// The thread-local slot that holds the Thread running on each thread; made once
// per process, whichever Thread comes first.
int32 ThreadSlot()
{
	static std::once_flag sOnce;
	static int32 sSlot = -1;
	std::call_once(sOnce, []() { sSlot = tls_allocate(); });
	return sSlot;
}

} // namespace

// #pragma mark - ThreadPrimitive

ThreadPrimitive::ThreadPrimitive(int32 priority, const char* name)
    : fName(name), fThreadID(-1), fPriority(priority)
{
}

ThreadPrimitive::~ThreadPrimitive()
{
	StopAndJoin();
}

thread_id ThreadPrimitive::Go()
{
	thread_id id = spawn_thread(&_RunBinder, fName != nullptr ? fName : "Unnamed", fPriority, this);
	if (id < 0)
		throw ThreadException(kSpawnFailed);
	// The thread waits, suspended, until its id has been recorded here.
	fThreadID = id;
	resume_thread(id);
	return id;
}

status_t ThreadPrimitive::_RunBinder(void* castToThis)
{
	static_cast<ThreadPrimitive*>(castToThis)->Run();
	return Y_OK;
}

void ThreadPrimitive::Kill()
{
	if (fThreadID > 0)
		kill_thread(fThreadID);
}

int32 ThreadPrimitive::State() const
{
	thread_info info;
	status_t status = get_thread_info(fThreadID, &info);
	return status == Y_OK ? static_cast<int32>(info.state) : status;
}

bool ThreadPrimitive::WaitForThreadWithTimeout(bigtime_t timeout) const
{
	thread_id id = fThreadID;
	thread_info info;
	for (bigtime_t polls = 0;; polls++) {
		if (get_thread_info(id, &info) != Y_OK)
			return true;
		if (polls * kPollInterval > timeout)
			return false;
		snooze(kPollInterval);
	}
}

bool ThreadPrimitive::IsCurrentThread() const
{
	return fThreadID > 0 && find_thread(nullptr) == fThreadID;
}

void ThreadPrimitive::StopAndJoin()
{
	if (fThreadID <= 0 || IsCurrentThread())
		return;
	kill_thread(fThreadID);
	wait_for_thread(fThreadID, nullptr);
	fThreadID = -1;
}

// #pragma mark - Thread

Thread::Thread(FunctionObject* functionObject, const char* name, int32 priority,
               bool deleteWhenDone)
    : ThreadPrimitive(priority, name), fFunctionObject(functionObject), fQuitRequested(false),
      fDeleteSelfWhenDone(deleteWhenDone), fDone(false)
{
}

Thread::~Thread()
{
	// The function object may still be running: stop the thread before it goes.
	StopAndJoin();
	delete fFunctionObject;
}

Thread* Thread::Launch(FunctionObject* functionObject, const char* name, int32 priority,
                       bool deleteWhenDone)
{
	Thread* thread = new Thread(functionObject, name != nullptr ? name : "Some unnamed Thread",
	                            priority, deleteWhenDone);
	thread->_GoOrDelete();
	return thread;
}

void Thread::_GoOrDelete()
{
	try {
		Go();
	} catch (...) {
		delete this;
		throw;
	}
}

Thread* Thread::Current()
{
	return static_cast<Thread*>(tls_get(ThreadSlot()));
}

void Thread::Run()
{
	tls_set(ThreadSlot(), this);
	(*fFunctionObject)();
	tls_set(ThreadSlot(), nullptr);
	fDone = true;
	if (fDeleteSelfWhenDone)
		delete this;
}

void Thread::Kill()
{
	fDone = true;
	ThreadPrimitive::Kill();
}

bool Thread::RequestToQuit(bigtime_t timeout, bool kill)
{
	// A self-deleting thread may be gone at any moment: work on copies.
	thread_id id = fThreadID;
	bool deletesItself = fDeleteSelfWhenDone;
	fQuitRequested = true;

	thread_info info;
	for (bigtime_t polls = 0;; polls++) {
		if (get_thread_info(id, &info) != Y_OK)
			return true;
		if (polls * kPollInterval > timeout)
			break;
		snooze(kPollInterval);
	}
	if (!kill)
		return false;
	if (deletesItself) {
		// It deletes itself, with its function object, once its run ends.
		kill_thread(id);
	} else {
		Kill();
	}
	return true;
}

// #pragma mark - PeriodicThread

PeriodicThread::PeriodicThread(FunctionObjectWithResult<bool>* functionObject, bigtime_t period,
                               const char* name, int32 priority, bool deleteWhenDone)
    : Thread(functionObject, name, priority, deleteWhenDone), fPeriod(period),
      fPeriodicFunction(functionObject), fWakeUp(create_sem(0, "PeriodicThread wake-up"))
{
}

PeriodicThread::~PeriodicThread()
{
	// The thread may still sleep on the semaphore: let it see the quit first.
	fQuitRequested = true;
	release_sem(fWakeUp);
	StopAndJoin();
	delete_sem(fWakeUp);
}

PeriodicThread* PeriodicThread::Launch(FunctionObjectWithResult<bool>* functionObject,
                                       bigtime_t period, const char* name, int32 priority,
                                       bool deleteWhenDone)
{
	PeriodicThread* thread = new PeriodicThread(
	    functionObject, period, name != nullptr ? name : "Some unnamed PeriodicThread", priority,
	    deleteWhenDone);
	thread->_GoOrDelete();
	return thread;
}

void PeriodicThread::Run()
{
	tls_set(ThreadSlot(), this);
	while (!fQuitRequested) {
		(*fPeriodicFunction)();
		if (!fPeriodicFunction->result)
			break;
		if (fPeriod != 0 && !fQuitRequested)
			acquire_sem_etc(fWakeUp, 1, Y_RELATIVE_TIMEOUT, fPeriod);
	}
	tls_set(ThreadSlot(), nullptr);
	fDone = true;
	if (fDeleteSelfWhenDone)
		delete this;
}

bool PeriodicThread::RequestToQuit(bigtime_t timeout, bool kill)
{
	// A self-deleting thread may be gone at any moment: work on copies.
	thread_id id = fThreadID;
	bool deletesItself = fDeleteSelfWhenDone;
	bigtime_t period = fPeriod > 0 ? fPeriod : kPollInterval;
	sem_id wakeUp = fWakeUp;
	fQuitRequested = true;
	// The semaphore outlives a self-deleting thread only as a stale id, which
	// the platform refuses harmlessly.
	release_sem(wakeUp);

	// Polls at most every 100 000 µs, so that a long period does not delay the
	// answer beyond the timeout.
	bigtime_t step = std::clamp<bigtime_t>(period / 2, 1000, kPollInterval);
	bigtime_t start = system_time();
	thread_info info;
	while (true) {
		if (deletesItself ? get_thread_info(id, &info) != Y_OK : fDone.load())
			return true;
		if (system_time() - start > timeout)
			break;
		snooze(step);
	}
	if (kill) {
		if (deletesItself)
			kill_thread(id);
		else
			Kill();
	}
	return deletesItself || fDone;
}

// #pragma mark - ExecuteThreadSequence

void ExecuteThreadSequence(std::vector<FunctionObject*>& sequence)
{
	for (FunctionObject*& functionObject : sequence) {
		(*functionObject)();
		delete functionObject;
		functionObject = nullptr;
	}
	sequence.clear();
}

} // namespace YPrivate
