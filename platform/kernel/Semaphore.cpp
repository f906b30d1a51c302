// The kit's counting semaphores: records in a table by id, so that a stale or
// twice-deleted id fails cleanly instead of touching freed memory. Waiters
// queue in order and block through their thread's record, so suspension and
// kill_thread() reach them.
#include "kernel/OS.h"

#include "kernel/ObjectName.h"
#include "kernel/ThreadTable.h"

#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <new>
#include <unistd.h>
#include <unordered_map>

using YPrivate::ThreadRecord;
using YPrivate::ThreadTable;
using YPrivate::Waiter;

namespace {

// How many semaphores may exist at once: a program that leaks them fails
// rather than eating the machine's memory.
constexpr size_t kMaxSemaphores = 1 << 17;

struct Semaphore
{
	Semaphore(sem_id semId, int32 initialCount, const char* semName)
	    : id(semId), count(initialCount)
	{
		YPrivate::copy_object_name(name, semName);
	}

	// Hands the count to the waiters at the head of the queue while it suffices.
	void GrantLocked()
	{
		while (!waiters.empty() && waiters.front()->count <= count) {
			Waiter* waiter = waiters.front();
			waiters.pop_front();
			count -= waiter->count;
			latestHolder = waiter->thread->Id();
			waiter->Wake(Y_OK);
		}
	}

	const sem_id id;
	std::mutex lock;
	// The fields below are guarded by the lock.
	int32 count;
	char name[Y_OS_NAME_MAX];
	thread_id latestHolder = -1;
	bool deleted = false;
	std::list<Waiter*> waiters;
};

class SemaphoreTable
{
public:
	// Never deleted, like the thread table, for threads still running at exit.
	static SemaphoreTable& Default()
	{
		static SemaphoreTable* sTable = new SemaphoreTable;
		return *sTable;
	}

	sem_id Create(int32 count, const char* name)
	{
		std::lock_guard lock(fLock);
		if (fSemaphores.size() >= kMaxSemaphores)
			return Y_NO_MORE_SEMS;
		// Ids count up and come round only after 2^31 semaphores, skipping live ones.
		sem_id id;
		do {
			id = fNextId;
			fNextId = fNextId == Y_INT32_MAX ? 1 : fNextId + 1;
		} while (fSemaphores.find(id) != fSemaphores.end());
		fSemaphores.emplace(id, std::make_shared<Semaphore>(id, count, name));
		return id;
	}

	std::shared_ptr<Semaphore> Find(sem_id id)
	{
		std::lock_guard lock(fLock);
		auto found = fSemaphores.find(id);
		return found == fSemaphores.end() ? nullptr : found->second;
	}

	// Takes the semaphore out of the table: later look-ups fail.
	std::shared_ptr<Semaphore> Take(sem_id id)
	{
		std::lock_guard lock(fLock);
		auto found = fSemaphores.find(id);
		if (found == fSemaphores.end())
			return nullptr;
		std::shared_ptr<Semaphore> semaphore = std::move(found->second);
		fSemaphores.erase(found);
		return semaphore;
	}

private:
	std::mutex fLock;
	std::unordered_map<sem_id, std::shared_ptr<Semaphore>> fSemaphores;
	sem_id fNextId = 1;
};

} // namespace

sem_id create_sem(int32 count, const char* name)
{
	if (count < 0)
		return Y_BAD_VALUE;
	try {
		return SemaphoreTable::Default().Create(count, name);
	} catch (const std::bad_alloc&) {
		return Y_NO_MEMORY;
	}
}

status_t delete_sem(sem_id sem)
{
	std::shared_ptr<Semaphore> semaphore = SemaphoreTable::Default().Take(sem);
	if (semaphore == nullptr)
		return Y_BAD_SEM_ID;
	std::lock_guard lock(semaphore->lock);
	semaphore->deleted = true;
	for (Waiter* waiter : semaphore->waiters)
		waiter->Wake(Y_BAD_SEM_ID);
	semaphore->waiters.clear();
	return Y_OK;
}

status_t acquire_sem(sem_id sem)
{
	return acquire_sem_etc(sem, 1, 0, 0);
}

status_t acquire_sem_etc(sem_id sem, int32 count, uint32 flags, bigtime_t timeout)
{
	if (count < 1)
		return Y_BAD_VALUE;
	std::shared_ptr<Semaphore> semaphore = SemaphoreTable::Default().Find(sem);
	if (semaphore == nullptr)
		return Y_BAD_SEM_ID;
	ThreadRecord& self = ThreadTable::Default().Current();

	bool tryOnly = false;
	bigtime_t deadline = Y_INFINITE_TIMEOUT;
	if ((flags & Y_RELATIVE_TIMEOUT) != 0) {
		tryOnly = timeout <= 0;
		deadline = YPrivate::deadline_after(timeout);
	} else if ((flags & Y_ABSOLUTE_TIMEOUT) != 0)
		deadline = timeout;

	Waiter waiter(&self, count);
	{
		std::lock_guard lock(semaphore->lock);
		if (semaphore->deleted)
			return Y_BAD_SEM_ID;
		// Nobody passes a thread already waiting.
		if (semaphore->waiters.empty() && semaphore->count >= count) {
			semaphore->count -= count;
			semaphore->latestHolder = self.Id();
			return Y_OK;
		}
		if (tryOnly)
			return Y_WOULD_BLOCK;
		semaphore->waiters.push_back(&waiter);
	}

	status_t status = self.Block(waiter, deadline, flags, Y_THREAD_WAITING, sem);
	if (status == Y_OK)
		return waiter.result;
	std::lock_guard lock(semaphore->lock);
	if (waiter.woken)
		return waiter.result;
	semaphore->waiters.remove(&waiter);
	// A large request that gave up may have held back smaller ones behind it.
	semaphore->GrantLocked();
	return status;
}

status_t release_sem(sem_id sem)
{
	return release_sem_etc(sem, 1, 0);
}

status_t release_sem_etc(sem_id sem, int32 count, uint32 flags)
{
	// Nothing is rescheduled here anyway: Y_DO_NOT_RESCHEDULE asks for nothing more.
	Y_UNUSED(flags);
	if (count < 1)
		return Y_BAD_VALUE;
	std::shared_ptr<Semaphore> semaphore = SemaphoreTable::Default().Find(sem);
	if (semaphore == nullptr)
		return Y_BAD_SEM_ID;
	std::lock_guard lock(semaphore->lock);
	if (semaphore->deleted)
		return Y_BAD_SEM_ID;
	if (static_cast<int64>(semaphore->count) + count > Y_INT32_MAX)
		return Y_BAD_VALUE;
	semaphore->count += count;
	semaphore->GrantLocked();
	return Y_OK;
}

status_t get_sem_count(sem_id sem, int32* count)
{
	if (count == nullptr)
		return Y_BAD_VALUE;
	std::shared_ptr<Semaphore> semaphore = SemaphoreTable::Default().Find(sem);
	if (semaphore == nullptr)
		return Y_BAD_SEM_ID;
	std::lock_guard lock(semaphore->lock);
	int64 value = semaphore->count;
	for (const Waiter* waiter : semaphore->waiters)
		value -= waiter->count;
	*count = static_cast<int32>(value < Y_INT32_MIN ? Y_INT32_MIN : value);
	return Y_OK;
}

status_t get_sem_info(sem_id sem, sem_info* info)
{
	if (info == nullptr)
		return Y_BAD_VALUE;
	std::shared_ptr<Semaphore> semaphore = SemaphoreTable::Default().Find(sem);
	if (semaphore == nullptr)
		return Y_BAD_SEM_ID;
	std::lock_guard lock(semaphore->lock);
	memset(info, 0, sizeof(*info));
	info->sem = semaphore->id;
	info->team = getpid();
	memcpy(info->name, semaphore->name, sizeof(info->name));
	info->count = semaphore->count;
	info->latest_holder = semaphore->latestHolder;
	return Y_OK;
}
