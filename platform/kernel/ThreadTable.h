// The table of this process's threads: each thread the kit knows by its id,
// the calling thread's own record (made on first use for a thread the kit did
// not spawn: the main thread, or one of std::thread or Qt), and the return
// values of threads that ended lately, for those who wait for them late.
#pragma once

#include "kernel/ThreadRecord.h"

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <utility>

namespace YPrivate {

class ThreadTable
{
public:
	// The one table of the process. It is never destroyed, so that threads still
	// running while the process exits find it.
	static ThreadTable& Default();

	// A record for a thread about to be spawned, not yet started.
	std::shared_ptr<ThreadRecord> Add(const char* name, int32 priority);
	// Drops the record of a thread that could not be made.
	void Discard(thread_id id);
	// The thread's record, while it runs and until its end has been noted here.
	std::shared_ptr<ThreadRecord> Find(thread_id id);
	// The same, null once the thread has ended.
	std::shared_ptr<ThreadRecord> FindLive(thread_id id);
	// The first thread (lowest id) of that name, or Y_NAME_NOT_FOUND.
	thread_id FindByName(const char* name);
	// The live thread with the lowest id above the given one, or null.
	std::shared_ptr<ThreadRecord> NextAfter(thread_id id);
	// The return value of a thread that ended lately.
	bool EndedStatus(thread_id id, status_t* status);

	// The calling thread's record.
	ThreadRecord& Current();
	// Makes the record the calling thread's; the first step of a spawned thread.
	void AttachCurrent(ThreadRecord* record);

private:
	ThreadTable();

	static void CurrentThreadEnded(void* record);
	thread_id NextIdLocked();
	void Remove(ThreadRecord* record);

	// Holds the calling thread's record (borrowed: fThreads owns it); its
	// destructor ends the record when the thread ends, after the thread's
	// other specific data is gone.
	pthread_key_t fCurrentKey;

	std::mutex fLock;
	std::map<thread_id, std::shared_ptr<ThreadRecord>> fThreads;
	thread_id fNextId = 1;
	std::deque<std::pair<thread_id, status_t>> fEnded;
};

} // namespace YPrivate
