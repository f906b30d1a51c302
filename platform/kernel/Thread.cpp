// The kit's threads: spawning, starting, suspending, waiting, stopping, naming
// and describing them, and their mailboxes. The bookkeeping is ThreadRecord's
// and ThreadTable's; this file checks the calls and finds the records.
#include "kernel/OS.h"

#include "kernel/ThreadTable.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>
#include <pthread.h>
#include <unistd.h>

using YPrivate::ThreadRecord;
using YPrivate::ThreadTable;

namespace {

// What a new thread needs before it has a record of its own to run from.
struct ThreadStart
{
	// A reference shared with the table, which has its own from Add().
	std::shared_ptr<ThreadRecord> record;
	thread_func func;
	void* data;
};

int32 valid_priority(int32 priority)
{
	// Out-of-range values are pulled to the nearest limit, so 0 becomes 1.
	return std::clamp(priority, static_cast<int32>(1), Y_REAL_TIME_PRIORITY);
}

void* run_spawned_thread(void* argument)
{
	std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(argument));
	// The table keeps the record until the thread has ended.
	ThreadRecord* record = start->record.get();
	thread_func func = start->func;
	void* data = start->data;
	// Freed before the thread waits at its gate. From here the raw record pointer relies on the
	// table's reference.
	start.reset();

	// Must come before anything that asks for Current(), which would otherwise make a second
	// record for this thread.
	ThreadTable::Default().AttachCurrent(record);
	// A thread killed before it began skips its function and ends with Y_INTERRUPTED.
	status_t result = record->WaitForStart() ? func(data) : Y_INTERRUPTED;
	record->SetExitStatus(result);
	return nullptr;
}

bool is_this_team(team_id team)
{
	return team == 0 || team == current_team();
}

} // namespace

// Returns the new id or an error code. The thread is created at once but runs func only after
// resume_thread() or wait_for_thread() opens its gate.
thread_id spawn_thread(thread_func func, const char* name, int32 priority, void* data)
{
	if (func == nullptr)
		return Y_BAD_VALUE;
	ThreadTable& table = ThreadTable::Default();
	std::unique_ptr<ThreadStart> start;
	try {
		start.reset(new ThreadStart{table.Add(name, valid_priority(priority)), func, data});
	} catch (const std::bad_alloc&) {
		return Y_NO_MEMORY;
	}
	// Read now, because once pthread_create succeeds the new thread may already have freed the
	// start block.
	thread_id id = start->record->Id();

	pthread_attr_t attributes;
	pthread_attr_init(&attributes);
	// Waiting for a thread goes through its record and not pthread_join, so the host need not keep
	// it after its end.
	pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
	pthread_t thread;
	int error = pthread_create(&thread, &attributes, run_spawned_thread, start.get());
	pthread_attr_destroy(&attributes);
	if (error != 0) {
		start.reset();
		// No thread will ever run from this record, so its id must not stay findable.
		table.Discard(id);
		return error == EAGAIN ? Y_NO_MORE_THREADS : status_from_errno(error);
	}
	start.release(); // the new thread owns it now
	return id;
}

status_t resume_thread(thread_id thread)
{
	std::shared_ptr<ThreadRecord> record = ThreadTable::Default().FindLive(thread);
	return record != nullptr ? record->Resume() : Y_BAD_THREAD_ID;
}

status_t suspend_thread(thread_id thread)
{
	ThreadTable& table = ThreadTable::Default();
	ThreadRecord& self = table.Current();
	// Suspending oneself blocks here at once. For another thread it is a request, which takes hold
	// when that thread is in, or next enters, a wait of the kit.
	if (thread == self.Id())
		return self.SuspendSelf();
	std::shared_ptr<ThreadRecord> record = table.FindLive(thread);
	return record != nullptr ? record->RequestSuspend() : Y_BAD_THREAD_ID;
}

status_t wait_for_thread(thread_id thread, status_t* returnValue)
{
	ThreadTable& table = ThreadTable::Default();
	ThreadRecord& self = table.Current();
	// Find() rather than FindLive(): a thread that has ended but is still in the table can be
	// joined and gives its status at once.
	if (std::shared_ptr<ThreadRecord> record = table.Find(thread))
		return record->Join(self, returnValue);
	status_t ended;
	// The table moves a thread to its list of ended ones under a single lock, so one missed by
	// Find() because it just ended is found here, until newer ends push it out.
	if (!table.EndedStatus(thread, &ended))
		return Y_BAD_THREAD_ID;
	if (returnValue != nullptr)
		*returnValue = ended;
	return Y_OK;
}

status_t kill_thread(thread_id thread)
{
	std::shared_ptr<ThreadRecord> record = ThreadTable::Default().FindLive(thread);
	if (record == nullptr)
		return Y_BAD_THREAD_ID;
	// Only a request: a thread busy in its own code goes on until it checks has_pending_kill() or
	// enters a wait that a kill may interrupt.
	record->RequestKill();
	return Y_OK;
}

bool has_pending_kill()
{
	return ThreadTable::Default().Current().KillPending();
}

void exit_thread(status_t returnValue)
{
	// Stored before pthread_exit, whose clean-up marks the record ended and lets the waiters read
	// the status.
	ThreadTable::Default().Current().SetExitStatus(returnValue);
	pthread_exit(nullptr);
}

thread_id find_thread(const char* name)
{
	ThreadTable& table = ThreadTable::Default();
	return name == nullptr ? table.Current().Id() : table.FindByName(name);
}

status_t rename_thread(thread_id thread, const char* name)
{
	if (name == nullptr)
		return Y_BAD_VALUE;
	std::shared_ptr<ThreadRecord> record = ThreadTable::Default().FindLive(thread);
	if (record == nullptr)
		return Y_BAD_THREAD_ID;
	record->Rename(name);
	return Y_OK;
}

status_t set_thread_priority(thread_id thread, int32 priority)
{
	std::shared_ptr<ThreadRecord> record = ThreadTable::Default().FindLive(thread);
	if (record == nullptr)
		return Y_BAD_THREAD_ID;
	// Success gives the previous priority, not Y_OK.
	return record->SetPriority(valid_priority(priority));
}

status_t get_thread_info(thread_id thread, thread_info* info)
{
	if (info == nullptr)
		return Y_BAD_VALUE;
	ThreadTable& table = ThreadTable::Default();
	ThreadRecord& self = table.Current();
	std::shared_ptr<ThreadRecord> record = table.FindLive(thread);
	if (record == nullptr)
		return Y_BAD_THREAD_ID;
	record->GetInfo(self, info);
	return Y_OK;
}

status_t get_next_thread_info(team_id team, int32* cookie, thread_info* info)
{
	if (cookie == nullptr || info == nullptr)
		return Y_BAD_VALUE;
	if (!is_this_team(team))
		return Y_BAD_TEAM_ID;
	ThreadTable& table = ThreadTable::Default();
	// Gives the calling thread a record if it had none, so the walk can include it.
	ThreadRecord& self = table.Current();
	// The cookie is the last id returned, and the search takes the next higher live one: with
	// threads 1, 4 and 9, cookie 4 leads to 9. Threads that end between calls do not upset the
	// walk.
	std::shared_ptr<ThreadRecord> record = table.NextAfter(*cookie);
	// The end of the list gives the same code as a bad argument.
	if (record == nullptr)
		return Y_BAD_VALUE;
	record->GetInfo(self, info);
	*cookie = record->Id();
	return Y_OK;
}

team_id current_team()
{
	return getpid();
}

status_t send_data(thread_id thread, int32 code, const void* buffer, size_t size)
{
	// A null buffer of size zero is allowed and sends the code alone.
	if (buffer == nullptr && size > 0)
		return Y_BAD_VALUE;
	ThreadTable& table = ThreadTable::Default();
	ThreadRecord& self = table.Current();
	std::shared_ptr<ThreadRecord> record = table.FindLive(thread);
	if (record == nullptr)
		return Y_BAD_THREAD_ID;
	// Waits while the mailbox is full, unless the thread is writing to itself.
	return record->Send(self, code, buffer, size);
}

int32 receive_data(thread_id* sender, void* buffer, size_t size)
{
	return ThreadTable::Default().Current().Receive(sender, buffer, size);
}

bool has_data(thread_id thread)
{
	std::shared_ptr<ThreadRecord> record = ThreadTable::Default().FindLive(thread);
	return record != nullptr && record->HasData();
}
