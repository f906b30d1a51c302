/*
 * Runs one query on its own thread and hands the results to a reader through a numbered queue.
 * Matches reported by the walk's threads go straight into the queue, or first through the live
 * part when there is a valid target. Next takes results from the front, and fLock guards the
 * queue, its counters and the done flag that the walk sets last.
 */
#include "storage/QueryRun.h"

#include "storage/FolderRegistry.h"

namespace YPrivate {

// fWalker keeps a reference to *fPredicate, so fPredicate must stay declared before it.
QueryRun::QueryRun(device_t device, const QueryFolder& root,
                   std::unique_ptr<QueryPredicate> predicate, YMessenger target)
    : fDevice(device), fRoot(root), fPredicate(std::move(predicate)), fWalker(device, *fPredicate),
      fTarget(target), fCanceled(false), fNextNumber(0), fTaken(0), fDone(false)
{
}

QueryRun::~QueryRun()
{
	fCanceled = true;
	if (fThread.joinable())
		fThread.join();
	// Goes after the join, as the walk thread uses fLive, and before the queue and lock it can
	// call into are destroyed.
	fLive.reset();
}

status_t QueryRun::Start()
{
	if (fTarget.IsValid()) {
		// The base is private, so the conversion has to happen here; make_unique could not do it.
		QueryLive::FirstResults& results = *this;
		fLive = std::make_unique<QueryLive>(fWalker, fRoot, fTarget, results);
		status_t status = fLive->Init();
		if (status != Y_OK)
			return status;
		fLive->Start();
	}
	fThread = std::thread([this] {
		fWalker.Walk(fRoot, QueryWalker::DefaultThreads(), *this);
		if (fLive)
			fLive->FirstWalkDone();
		std::lock_guard<std::mutex> lock(fLock);
		fDone = true;
		fResultsReady.notify_all();
	});
	return Y_OK;
}

void QueryRun::FolderFound(const QueryFolder& folder, int fd)
{
	if (fLive)
		fLive->Watch(folder, fd);
}

void QueryRun::EntryMatched(const QueryFolder& folder, const char* name, inode_t node)
{
	// A live query decides whether the entry is news, and queues it if so.
	if (fLive)
		fLive->FirstMatch(folder, name, node);
	else
		Queue(folder, name, node);
}

uint64 QueryRun::Queue(const QueryFolder& folder, const char* name, inode_t node)
{
	// Results come folder by folder: the registry learns each folder once.
	thread_local inode_t sRemembered = -1;
	if (sRemembered != folder.node) {
		FolderRegistry::Default().RememberFolder(fDevice, folder.node, folder.path);
		sRemembered = folder.node;
	}
	std::lock_guard<std::mutex> lock(fLock);
	uint64 number = fNextNumber++;
	fResults.push_back(Queued{QueryResult{folder.path, folder.node, node, name}, number});
	// A reader waits only while the queue is empty, so only the first entry needs a wake-up.
	if (fResults.size() == 1)
		fResultsReady.notify_one();
	return number;
}

bool QueryRun::Withdraw(uint64 number)
{
	std::lock_guard<std::mutex> lock(fLock);
	// With results 0 and 1 taken, fTaken is 2: number 1 is refused, while number 4 is noted and
	// dropped by Next when it reaches the front.
	if (number < fTaken)
		return false;
	fWithdrawn.insert(number);
	return true;
}

status_t QueryRun::Next(QueryResult* result, bool wait, size_t maxNameLength)
{
	std::unique_lock<std::mutex> lock(fLock);
	while (true) {
		while (!fResults.empty() && fWithdrawn.erase(fResults.front().number) > 0) {
			fTaken = fResults.front().number + 1;
			fResults.pop_front();
		}
		if (!fResults.empty())
			break;
		if (fDone)
			return Y_ENTRY_NOT_FOUND;
		if (!wait)
			return Y_WOULD_BLOCK;
		fResultsReady.wait(lock);
	}
	Queued& next = fResults.front();
	if (next.result.name.size() > maxNameLength)
		return Y_BAD_VALUE;
	fTaken = next.number + 1;
	*result = std::move(next.result);
	fResults.pop_front();
	return Y_OK;
}

} // namespace YPrivate
