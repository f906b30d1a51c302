// The table of this process's threads; see ThreadTable.h.
#include "kernel/ThreadTable.h"

#include <cstdlib>

namespace YPrivate {

namespace {

// How many return values of ended threads are kept for late waiters.
constexpr size_t kEndedThreadsKept = 1024;

} // namespace

ThreadTable& ThreadTable::Default()
{
	// Never deleted: see the header.
	static ThreadTable* sTable = new ThreadTable;
	return *sTable;
}

ThreadTable::ThreadTable()
{
	if (pthread_key_create(&fCurrentKey, &ThreadTable::CurrentThreadEnded) != 0)
		abort();
}

thread_id ThreadTable::NextIdLocked()
{
	// Ids count up and come round again only after 2^31 threads, skipping live ones.
	for (;;) {
		thread_id id = fNextId;
		fNextId = fNextId == Y_INT32_MAX ? 1 : fNextId + 1;
		if (fThreads.find(id) == fThreads.end())
			return id;
	}
}

std::shared_ptr<ThreadRecord> ThreadTable::Add(const char* name, int32 priority)
{
	std::lock_guard lock(fLock);
	thread_id id = NextIdLocked();
	auto record = std::make_shared<ThreadRecord>(id, name, priority, false);
	fThreads.emplace(id, record);
	return record;
}

void ThreadTable::Discard(thread_id id)
{
	std::lock_guard lock(fLock);
	fThreads.erase(id);
}

std::shared_ptr<ThreadRecord> ThreadTable::Find(thread_id id)
{
	std::lock_guard lock(fLock);
	auto found = fThreads.find(id);
	return found == fThreads.end() ? nullptr : found->second;
}

std::shared_ptr<ThreadRecord> ThreadTable::FindLive(thread_id id)
{
	std::shared_ptr<ThreadRecord> record = Find(id);
	return record != nullptr && !record->Ended() ? record : nullptr;
}

thread_id ThreadTable::FindByName(const char* name)
{
	std::lock_guard lock(fLock);
	for (const auto& [id, record] : fThreads) {
		if (!record->Ended() && record->HasName(name))
			return id;
	}
	return Y_NAME_NOT_FOUND;
}

std::shared_ptr<ThreadRecord> ThreadTable::NextAfter(thread_id id)
{
	std::lock_guard lock(fLock);
	for (auto next = fThreads.upper_bound(id); next != fThreads.end(); ++next) {
		if (!next->second->Ended())
			return next->second;
	}
	return nullptr;
}

bool ThreadTable::EndedStatus(thread_id id, status_t* status)
{
	std::lock_guard lock(fLock);
	for (const auto& [endedId, endedStatus] : fEnded) {
		if (endedId == id) {
			*status = endedStatus;
			return true;
		}
	}
	return false;
}

ThreadRecord& ThreadTable::Current()
{
	if (void* current = pthread_getspecific(fCurrentKey))
		return *static_cast<ThreadRecord*>(current);

	std::shared_ptr<ThreadRecord> record;
	{
		std::lock_guard lock(fLock);
		thread_id id = NextIdLocked();
		record = std::make_shared<ThreadRecord>(id, nullptr, Y_NORMAL_PRIORITY, true);
		fThreads.emplace(id, record);
	}
	AttachCurrent(record.get());
	return *record;
}

void ThreadTable::AttachCurrent(ThreadRecord* record)
{
	pthread_setspecific(fCurrentKey, record);
	record->Attach();
}

void ThreadTable::CurrentThreadEnded(void* current)
{
	auto* record = static_cast<ThreadRecord*>(current);
	// The thread's other specific data (Qt's per-thread data among it) is
	// destroyed in the same pass as this, in the order the keys were made.
	// Setting the key again brings another pass, after all of them: a thread
	// that waits for this one, and may then let the process exit, never
	// returns while this one still tears down what the exit would tear down.
	if (record->PutOffEnd()) {
		pthread_setspecific(Default().fCurrentKey, record);
		return;
	}
	record->End();
	Default().Remove(record);
}

void ThreadTable::Remove(ThreadRecord* record)
{
	status_t exitStatus = record->ExitStatus();
	std::lock_guard lock(fLock);
	if (fEnded.size() == kEndedThreadsKept)
		fEnded.pop_front();
	fEnded.emplace_back(record->Id(), exitStatus);
	// The last reference may go here; waiters that still use the record hold their own.
	fThreads.erase(record->Id());
}

} // namespace YPrivate
