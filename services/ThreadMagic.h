// Threads that run function objects, so that work which must not block a
// window runs elsewhere: ThreadPrimitive (a named platform thread), Thread (runs
// one function object, optionally deleting itself and it when done) and
// PeriodicThread (calls one repeatedly). LaunchInNewThread is the one-call
// form; ExecuteThreadSequence runs a list of function objects in order.
#pragma once

#include "services/FunctionObject.h"

#include "kernel/OS.h"
#include "support/SupportDefs.h"

#include <atomic>
#include <exception>
#include <utility>
#include <vector>

namespace YPrivate {

// Thrown when the platform cannot spawn a thread.
class ThreadException : public std::exception
{
public:
	explicit ThreadException(const char* message) : fMessage(message) {}
	const char* what() const noexcept override { return fMessage; }

private:
	const char* fMessage;
};

class ThreadPrimitive
{
public:
	// The name is not copied: it must outlive the thread (a literal, in practice).
	explicit ThreadPrimitive(int32 priority = Y_LOW_PRIORITY, const char* name = nullptr);
	ThreadPrimitive(const ThreadPrimitive&) = delete;
	ThreadPrimitive& operator=(const ThreadPrimitive&) = delete;
	// Asks the platform thread to stop when it still runs (kills are cooperative
	// on this platform) and waits for it to end, so that it never runs on a
	// destroyed object; a thread destroying its own object skips both.
	virtual ~ThreadPrimitive();

	virtual void Run() = 0;
	virtual void Kill();

	// Spawns and starts the thread ("Unnamed" when no name was given) and gives
	// its id; throws ThreadException when it cannot be spawned.
	thread_id Go();
	thread_id ThreadID() const { return fThreadID; }
	// The platform's state of the thread, or the error of asking for it.
	int32 State() const;
	// Polls every 100 000 µs: true as soon as the thread no longer exists, false
	// once the polls made times 100 000 µs exceed the timeout.
	bool WaitForThreadWithTimeout(bigtime_t timeout) const;

	static constexpr bigtime_t kPollInterval = 100000;

protected:
	// Whether the calling thread is this object's thread.
	bool IsCurrentThread() const;
	// Asks the thread to stop and waits until it has (not from the thread itself).
	void StopAndJoin();

	const char* fName;
	thread_id fThreadID;
	int32 fPriority;

private:
	static status_t _RunBinder(void* castToThis);
};

class Thread : public ThreadPrimitive
{
public:
	// Creates the thread object ("Some unnamed Thread" when the name is null) and
	// starts it. Throws ThreadException when the thread cannot be spawned; the
	// thread object and the function object are deleted then.
	static Thread* Launch(FunctionObject* functionObject, const char* name = nullptr,
	                      int32 priority = Y_LOW_PRIORITY, bool deleteWhenDone = true);

	// The Thread whose function object runs on the calling thread, or null.
	static Thread* Current();

	// Stops and waits for a thread that still runs, then deletes the function
	// object.
	~Thread() override;

	void Run() override;
	void Kill() override;

	// Sets the advisory quit flag and polls every 100 000 µs: true as soon as the
	// thread is gone; after the timeout, when kill is true, asks the thread to
	// stop and answers true, else false.
	virtual bool RequestToQuit(bigtime_t timeout, bool kill);
	bool QuitRequested() const { return fQuitRequested; }
	bool IsDone() const { return fDone; }

protected:
	Thread(FunctionObject* functionObject, const char* name, int32 priority, bool deleteWhenDone);
	// Starts the thread; on failure deletes this object and rethrows.
	void _GoOrDelete();

	FunctionObject* fFunctionObject; // owned
	std::atomic<bool> fQuitRequested;
	bool fDeleteSelfWhenDone;
	std::atomic<bool> fDone;
};

class PeriodicThread : public Thread
{
public:
	// Calls the function object every period (µs) until it answers false or a
	// quit is requested ("Some unnamed PeriodicThread" when the name is null).
	static PeriodicThread* Launch(FunctionObjectWithResult<bool>* functionObject, bigtime_t period,
	                              const char* name = nullptr, int32 priority = Y_LOW_PRIORITY,
	                              bool deleteWhenDone = true);

	~PeriodicThread() override;

	void Run() override;
	// Sets the quit flag and wakes the thread from its sleep; then polls (every
	// half period, at most every 100 000 µs) until the thread is gone
	// (self-deleting) or done, or until the timeout has passed (then asks it to
	// stop when kill is true). True for a self-deleting thread, else whether it
	// is done.
	bool RequestToQuit(bigtime_t timeout, bool kill) override;

protected:
	PeriodicThread(FunctionObjectWithResult<bool>* functionObject, bigtime_t period,
	               const char* name, int32 priority, bool deleteWhenDone);

	bigtime_t fPeriod;
	FunctionObjectWithResult<bool>* fPeriodicFunction; // the base's function object
	sem_id fWakeUp; // released to end the sleep between calls early
};

// Runs a new self-deleting thread (priority and name as given) that calls a free
// function with copies of the arguments. The caller must not touch the
// returned object: it deletes itself when the call returns. Throws
// ThreadException when the thread cannot be spawned.
template <class Function, class... Args>
requires(!std::is_member_function_pointer_v<Function>) Thread* LaunchInNewThread(const char* name,
                                                                                 int32 priority,
                                                                                 Function function,
                                                                                 Args&&... args)
{
	return Thread::Launch(NewFunctionObject(function, std::forward<Args>(args)...), name, priority,
	                      true);
}

// The same for a member function of an object, which must outlive the call.
template <class Object, class Function, class... Args>
requires(std::is_member_function_pointer_v<Function>&& std::is_class_v<Object>)
    Thread* LaunchInNewThread(const char* name, int32 priority, Object* object, Function function,
                              Args&&... args)
{
	return Thread::Launch(NewFunctionObject(object, function, std::forward<Args>(args)...), name,
	                      priority, true);
}

// Calls the function objects in order, deleting each right after its call.
void ExecuteThreadSequence(std::vector<FunctionObject*>& sequence);

} // namespace YPrivate
