// A thread of this process as the kernel kit keeps it: its id, name and
// priority, its start gate, its suspension and stop requests, its end and its
// mailbox. Every wait of the kit blocks through Block(), so semaphores, sleeps,
// joins and the mailbox all honour suspension and kill_thread() the same way.
#pragma once

#include "kernel/OS.h"

#include <atomic>
#include <condition_variable>
#include <list>
#include <mutex>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace YPrivate {

class ThreadRecord;

// system_time() + timeout, held at Y_INFINITE_TIMEOUT rather than overflowing.
bigtime_t deadline_after(bigtime_t timeout);

// One thread blocked on a kernel object (a semaphore, a thread's end, a mailbox).
// It lives on the waiting thread's stack and sits in the object's queue, which
// the object's lock guards. The waker takes it off the queue and calls wake(),
// still holding the object's lock; the waiting thread, when it gives up, takes
// the object's lock and leaves the queue itself unless it was woken meanwhile.
struct Waiter
{
	explicit Waiter(ThreadRecord* waitingThread, int32 waitCount = 1)
	    : thread(waitingThread), count(waitCount)
	{
	}

	// Sets the result and lets the waiting thread go. The entry is not touched
	// afterwards: its thread may return and free it at once.
	void Wake(status_t wakeResult);

	ThreadRecord* thread;
	int32 count;
	// Written by Wake() under both the object's lock and the thread's own lock.
	bool woken = false;
	status_t result = Y_OK;
};

class ThreadRecord
{
public:
	// A record for a thread spawned through the kit (not yet started), or for a
	// thread that is already running (started).
	ThreadRecord(thread_id id, const char* name, int32 priority, bool started);
	ThreadRecord(const ThreadRecord&) = delete;
	ThreadRecord& operator=(const ThreadRecord&) = delete;

	thread_id Id() const { return fId; }

	// ---- On the thread itself
	// Notes the host thread's id, stack and name; called first on the thread.
	void Attach();
	// The start gate of a spawned thread: waits for resume_thread(). False when
	// the thread was killed before it began.
	bool WaitForStart();
	// Blocks the calling thread, whose record this is, until the waiter is
	// woken, the deadline passes (system_time(); Y_INFINITE_TIMEOUT for none:
	// then Y_TIMED_OUT), or an interruption that the flags allow (Y_INTERRUPTED).
	// A suspension requested meanwhile holds the thread here until it is resumed.
	status_t Block(const Waiter& waiter, bigtime_t deadline, uint32 flags, thread_state state,
	               sem_id sem = -1);
	status_t SuspendSelf();
	bool KillPending();
	void SetExitStatus(status_t status);
	status_t ExitStatus();
	// Marks the thread ended and wakes every thread waiting for it or for room
	// in its mailbox. Called last on the thread.
	void End();
	// True the first time it is asked, as the thread's specific data is
	// destroyed: its end then waits for the next pass (see ThreadTable).
	bool PutOffEnd() { return !std::exchange(fEndPutOff, true); }

	// ---- From any thread
	status_t Resume();
	status_t RequestSuspend();
	void RequestKill();
	void Rename(const char* name);
	int32 SetPriority(int32 priority);
	bool Ended() const { return fEnded.load(std::memory_order_acquire); }
	// Fills the information; `caller` is the record of the calling thread.
	void GetInfo(const ThreadRecord& caller, thread_info* info);
	bool HasName(const char* name);

	// Waits, as `self`, for this thread to end.
	status_t Join(ThreadRecord& self, status_t* exitStatus);
	// Puts data in this thread's mailbox, waiting as `sender` for room.
	status_t Send(ThreadRecord& sender, int32 code, const void* buffer, size_t size);
	// Takes data out of this thread's mailbox; called by the thread itself.
	int32 Receive(thread_id* sender, void* buffer, size_t size);
	bool HasData();

private:
	friend struct Waiter;

	// A wait state that means "not waiting in the kit".
	static constexpr int kNotWaiting = 0;

	// Holds the thread while a suspension is requested; fWaitLock is held.
	void ParkLocked(std::unique_lock<std::mutex>& lock);

	const thread_id fId;
	const team_id fTeam;

	// Guards the thread's own state below; the innermost lock of the kit:
	// nothing else is locked while it is held.
	std::mutex fWaitLock;
	// Only this thread waits on it.
	std::condition_variable fCondition;
	char fName[Y_OS_NAME_MAX];
	int32 fPriority;
	pid_t fHostId = 0;
	void* fStackBase = nullptr;
	void* fStackEnd = nullptr;
	bool fStarted;
	bool fBegun;
	bool fSuspendRequested = false;
	bool fParked = false;
	// A resume that came while no suspension was pending.
	bool fResumePermit = false;
	bool fKillPending = false;
	// Set when a suspension arrives while the thread waits in the kit, so the
	// wait ends even when the resume comes before the thread saw the suspension.
	bool fWaitInterrupted = false;
	int fWaitState = kNotWaiting;
	sem_id fWaitSem = -1;
	// The thread's own, as it ends.
	bool fEndPutOff = false;

	// Guards the end and the mailbox, and the queues of threads waiting on them.
	std::mutex fObjectLock;
	std::atomic<bool> fEnded{false};
	status_t fExitStatus = Y_OK;
	std::list<Waiter*> fJoiners;
	bool fMailFull = false;
	int32 fMailCode = 0;
	thread_id fMailSender = -1;
	std::vector<char> fMailData;
	Waiter* fReceiver = nullptr;
	std::list<Waiter*> fSenders;
};

} // namespace YPrivate
