// A thread of this process as the kernel kit keeps it; see ThreadRecord.h.
#include "kernel/ThreadRecord.h"

#include "kernel/ObjectName.h"
#include "kernel/ProcFiles.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <pthread.h>
#include <unistd.h>

namespace YPrivate {

namespace {

// Deadlines beyond this (about 30 years of uptime) are waited for without a
// deadline: the host clock's nanoseconds would overflow.
constexpr bigtime_t kFarFuture = 1'000'000'000'000'000LL;

// The host names threads in 16 bytes at most.
constexpr size_t kHostNameLength = 16;

// Cuts to 15 characters and a closing null, as the host refuses longer names: "background-worker"
// becomes "background-work". Names the calling thread only.
void set_host_name(const char* name)
{
	char hostName[kHostNameLength];
	strncpy(hostName, name, sizeof(hostName) - 1);
	hostName[sizeof(hostName) - 1] = '\0';
	pthread_setname_np(pthread_self(), hostName);
}

} // namespace

bigtime_t deadline_after(bigtime_t timeout)
{
	bigtime_t now = system_time();
	if (timeout <= 0)
		return now;
	// Compared by subtraction so that now + timeout cannot overflow. At time 100, a timeout of 50
	// gives 150.
	return timeout >= Y_INFINITE_TIMEOUT - now ? Y_INFINITE_TIMEOUT : now + timeout;
}

void Waiter::Wake(status_t wakeResult)
{
	ThreadRecord* waiting = thread;
	std::lock_guard lock(waiting->fWaitLock);
	// Set under the waiting thread's own lock, so Block() cannot test the flag, miss the change
	// and then sleep through the notification.
	woken = true;
	result = wakeResult;
	// Under the lock: once it is let go, the waiting thread may end and free its record.
	waiting->fCondition.notify_one();
}

ThreadRecord::ThreadRecord(thread_id id, const char* name, int32 priority, bool started)
    : fId(id), fTeam(getpid()), fPriority(priority), fStarted(started), fBegun(started)
{
	copy_object_name(fName, name);
}

void ThreadRecord::Attach()
{
	void* stackBase = nullptr;
	void* stackEnd = nullptr;
	pthread_attr_t attributes;
	// If the host cannot tell, both stack bounds stay null.
	if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
		size_t size = 0;
		if (pthread_attr_getstack(&attributes, &stackBase, &size) == 0)
			stackEnd = static_cast<char*>(stackBase) + size;
		pthread_attr_destroy(&attributes);
	}

	std::lock_guard lock(fWaitLock);
	fHostId = gettid();
	fStackBase = stackBase;
	fStackEnd = stackEnd;
	if (fName[0] != '\0')
		set_host_name(fName);
	else {
		// A thread the kit did not spawn keeps the name the host knows it by.
		char hostName[kHostNameLength] = {};
		if (pthread_getname_np(pthread_self(), hostName, sizeof(hostName)) == 0)
			copy_object_name(fName, hostName);
	}
}

bool ThreadRecord::WaitForStart()
{
	std::unique_lock lock(fWaitLock);
	// The condition also covers a resume or kill that came before the thread got here.
	fCondition.wait(lock, [this] { return fStarted; });
	fBegun = true;
	return !fKillPending;
}

void ThreadRecord::ParkLocked(std::unique_lock<std::mutex>& lock)
{
	fParked = true;
	// The wait releases the lock, which lets Resume() or RequestKill() in.
	fCondition.wait(lock, [this] { return !fSuspendRequested || fKillPending; });
	fParked = false;
}

// The tests run in order of precedence: woken, killed, suspended, interrupted, timed out. Each
// return from the condition variable starts them afresh, because wakes, suspensions, resumes and
// kills all share it. On any result but Y_OK the caller must still take its waiter off the
// object's queue.
status_t ThreadRecord::Block(const Waiter& waiter, bigtime_t deadline, uint32 flags,
                             thread_state state, sem_id sem)
{
	const bool suspendInterrupts = (flags & Y_CAN_INTERRUPT) != 0;
	const bool killInterrupts = (flags & (Y_CAN_INTERRUPT | Y_KILL_CAN_INTERRUPT)) != 0;
	const bool timed = deadline < kFarFuture;
	// Reads the deadline as microseconds on the steady clock, so system_time() must count from the
	// same origin.
	const auto until =
	    std::chrono::steady_clock::time_point(std::chrono::microseconds(timed ? deadline : 0));

	std::unique_lock lock(fWaitLock);
	fWaitState = state;
	fWaitSem = sem;
	fWaitInterrupted = false;
	status_t result;
	for (;;) {
		// Tested first because the waker has already taken the waiter off its queue; reporting an
		// interruption instead would lose that wake.
		if (waiter.woken) {
			result = Y_OK;
			break;
		}
		if (fKillPending && killInterrupts) {
			result = Y_INTERRUPTED;
			break;
		}
		if (fSuspendRequested) {
			ParkLocked(lock);
			fWaitInterrupted = true;
			// Goes back to the top, since a wake or kill may have come while the thread was
			// parked.
			continue;
		}
		// Without Y_CAN_INTERRUPT the wait simply carries on after the resume.
		if (fWaitInterrupted && suspendInterrupts) {
			result = Y_INTERRUPTED;
			break;
		}
		if (!timed)
			fCondition.wait(lock);
		else if (system_time() >= deadline) {
			// Checked before sleeping, so a deadline already past, as from a zero timeout, makes
			// the call a poll.
			result = Y_TIMED_OUT;
			break;
		} else
			fCondition.wait_until(lock, until);
	}
	fWaitState = kNotWaiting;
	fWaitSem = -1;
	fWaitInterrupted = false;
	return result;
}

status_t ThreadRecord::SuspendSelf()
{
	std::unique_lock lock(fWaitLock);
	// An earlier resume cancels this suspension. Without the permit, a resume that just beat the
	// suspension would be lost and the thread left parked.
	if (fResumePermit) {
		fResumePermit = false;
		return Y_OK;
	}
	if (fKillPending)
		return Y_INTERRUPTED;
	fSuspendRequested = true;
	ParkLocked(lock);
	return fKillPending ? Y_INTERRUPTED : Y_OK;
}

bool ThreadRecord::KillPending()
{
	std::lock_guard lock(fWaitLock);
	return fKillPending;
}

void ThreadRecord::SetExitStatus(status_t status)
{
	std::lock_guard lock(fObjectLock);
	fExitStatus = status;
}

status_t ThreadRecord::ExitStatus()
{
	std::lock_guard lock(fObjectLock);
	return fExitStatus;
}

void ThreadRecord::End()
{
	// Join() and Send() test fEnded and queue themselves under this same lock, so no waiter can
	// slip in after the queues are emptied.
	std::lock_guard lock(fObjectLock);
	fEnded.store(true, std::memory_order_release);
	for (Waiter* joiner : fJoiners)
		joiner->Wake(Y_OK);
	fJoiners.clear();
	// Y_OK only sends them round the loop in Send(), where they find the thread ended.
	for (Waiter* sender : fSenders)
		sender->Wake(Y_OK);
	fSenders.clear();
}

// Each call does one thing: opens the gate, lifts a suspension, or leaves a permit. Permits do not
// add up, so two early resumes cancel one suspension.
status_t ThreadRecord::Resume()
{
	std::lock_guard lock(fWaitLock);
	if (!fStarted)
		fStarted = true;
	else if (fSuspendRequested)
		fSuspendRequested = false;
	else
		fResumePermit = true;
	fCondition.notify_one();
	return Y_OK;
}

status_t ThreadRecord::RequestSuspend()
{
	std::lock_guard lock(fWaitLock);
	// A thread that has not started is suspended already; a killed one is let go.
	if (!fStarted || fKillPending)
		return Y_OK;
	fSuspendRequested = true;
	// A thread outside the kit's waits is not stopped here; the request stays set until its next
	// Block().
	if (fWaitState != kNotWaiting) {
		fWaitInterrupted = true;
		fCondition.notify_one();
	}
	return Y_OK;
}

void ThreadRecord::RequestKill()
{
	std::lock_guard lock(fWaitLock);
	fKillPending = true;
	// Lifts any suspension and opens the gate, so the thread can get to where it notices the kill.
	fSuspendRequested = false;
	fStarted = true;
	fCondition.notify_one();
}

void ThreadRecord::Rename(const char* name)
{
	std::lock_guard lock(fWaitLock);
	copy_object_name(fName, name);
	// The host name can only be set safely on the thread itself.
	if (fHostId == gettid())
		set_host_name(fName);
}

int32 ThreadRecord::SetPriority(int32 priority)
{
	std::lock_guard lock(fWaitLock);
	int32 previous = fPriority;
	fPriority = priority;
	return previous;
}

bool ThreadRecord::HasName(const char* name)
{
	std::lock_guard lock(fWaitLock);
	return strncmp(fName, name, Y_OS_NAME_MAX) == 0;
}

void ThreadRecord::GetInfo(const ThreadRecord& caller, thread_info* info)
{
	memset(info, 0, sizeof(*info));
	pid_t hostId;
	bool inKitWait;
	{
		std::lock_guard lock(fWaitLock);
		info->thread = fId;
		info->team = fTeam;
		memcpy(info->name, fName, sizeof(info->name));
		info->priority = fPriority;
		info->sem = fWaitSem;
		info->stack_base = fStackBase;
		info->stack_end = fStackEnd;
		// Tested before the wait state, because a thread parked inside Block() still has its wait
		// state set.
		if (!fStarted || fParked)
			info->state = Y_THREAD_SUSPENDED;
		else if (fWaitState != kNotWaiting)
			info->state = static_cast<thread_state>(fWaitState);
		else if (!fBegun)
			info->state = Y_THREAD_READY;
		else
			info->state = Y_THREAD_RUNNING;
		inKitWait = info->state != Y_THREAD_RUNNING;
		hostId = fHostId;
	}
	TaskTimes times;
	// The host id is zero until the thread has attached; then, or if the read fails, the times
	// stay zero. Read after the lock is released, using the copied id.
	if (hostId != 0 && read_task_times(hostId, &times)) {
		info->user_time = times.user_time;
		info->kernel_time = times.kernel_time;
		// A thread outside the kit's waits may still be blocked, in a read or
		// on a host lock, say.
		if (!inKitWait && &caller != this && !times.running)
			info->state = Y_THREAD_WAITING;
	}
}

status_t ThreadRecord::Join(ThreadRecord& self, status_t* exitStatus)
{
	if (&self == this)
		return Y_BAD_THREAD_ID;
	{
		// Waiting for a thread that was never started would never end.
		std::lock_guard lock(fWaitLock);
		if (!fStarted) {
			fStarted = true;
			fCondition.notify_one();
		}
	}
	Waiter waiter(&self);
	{
		std::lock_guard lock(fObjectLock);
		if (fEnded.load(std::memory_order_relaxed)) {
			if (exitStatus != nullptr)
				*exitStatus = fExitStatus;
			return Y_OK;
		}
		fJoiners.push_back(&waiter);
	}
	status_t status =
	    self.Block(waiter, Y_INFINITE_TIMEOUT, Y_KILL_CAN_INTERRUPT, Y_THREAD_WAITING);
	std::lock_guard lock(fObjectLock);
	// End() may have woken the waiter after Block() gave up but before the lock was taken; that
	// counts as a successful join. Otherwise the waiter must leave the queue, as it lies on this
	// stack.
	if (!waiter.woken) {
		fJoiners.remove(&waiter);
		return status;
	}
	if (exitStatus != nullptr)
		*exitStatus = fExitStatus;
	return Y_OK;
}

status_t ThreadRecord::Send(ThreadRecord& sender, int32 code, const void* buffer, size_t size)
{
	for (;;) {
		// A fresh waiter each round, since a woken one stays woken and would not block again.
		Waiter waiter(&sender);
		{
			std::lock_guard lock(fObjectLock);
			if (fEnded.load(std::memory_order_relaxed))
				return Y_BAD_THREAD_ID;
			if (!fMailFull) {
				try {
					// Copied before the mailbox is marked full, so running out of memory leaves it
					// empty.
					fMailData.assign(static_cast<const char*>(buffer),
					                 static_cast<const char*>(buffer) + size);
				} catch (const std::bad_alloc&) {
					return Y_NO_MEMORY;
				}
				fMailFull = true;
				fMailCode = code;
				fMailSender = sender.Id();
				if (fReceiver != nullptr) {
					fReceiver->Wake(Y_OK);
					fReceiver = nullptr;
				}
				return Y_OK;
			}
			// Nobody else would ever empty one's own full mailbox.
			if (&sender == this)
				return Y_WOULD_BLOCK;
			fSenders.push_back(&waiter);
		}
		status_t status =
		    sender.Block(waiter, Y_INFINITE_TIMEOUT, Y_KILL_CAN_INTERRUPT, Y_THREAD_WAITING);
		if (status != Y_OK) {
			std::lock_guard lock(fObjectLock);
			if (!waiter.woken) {
				fSenders.remove(&waiter);
				return status;
			}
		}
		// Woken: the slot was emptied or the thread ended; look again.
	}
}

int32 ThreadRecord::Receive(thread_id* sender, void* buffer, size_t size)
{
	Waiter waiter(this);
	bool mustWait;
	{
		std::lock_guard lock(fObjectLock);
		mustWait = !fMailFull;
		// Registered under the same lock as the test, so a message cannot arrive unnoticed between
		// the two.
		if (mustWait)
			fReceiver = &waiter;
	}
	if (mustWait) {
		status_t status =
		    Block(waiter, Y_INFINITE_TIMEOUT, Y_KILL_CAN_INTERRUPT, Y_THREAD_RECEIVING);
		if (status != Y_OK) {
			std::lock_guard lock(fObjectLock);
			// If a sender got in first, the message is there and is taken despite the
			// interruption.
			if (!waiter.woken) {
				fReceiver = nullptr;
				return status;
			}
		}
	}

	std::lock_guard lock(fObjectLock);
	// A longer message is cut to the buffer and the rest is dropped: 10 bytes into a buffer of 4
	// deliver 4.
	if (buffer != nullptr)
		memcpy(buffer, fMailData.data(), std::min(size, fMailData.size()));
	if (sender != nullptr)
		*sender = fMailSender;
	int32 code = fMailCode;
	fMailFull = false;
	fMailData.clear();
	// One free slot wakes one sender, the longest waiting. The slot is not reserved: another
	// sender may fill it first, and the woken one then queues again at the back.
	if (!fSenders.empty()) {
		fSenders.front()->Wake(Y_OK);
		fSenders.pop_front();
	}
	return code;
}

bool ThreadRecord::HasData()
{
	std::lock_guard lock(fObjectLock);
	return fMailFull;
}

} // namespace YPrivate
