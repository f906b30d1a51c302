#include "storage/QueryRun.h"

#include "storage/FolderRegistry.h"

namespace YPrivate {

QueryRun::QueryRun(device_t device, const QueryFolder& root,
                   std::unique_ptr<QueryPredicate> predicate, YMessenger target)
    : fDevice(device), fRoot(root), fPredicate(std::move(predicate)), fWalker(device, *fPredicate),
      fTarget(target), fCanceled(false), fDone(false)
{
}

QueryRun::~QueryRun()
{
	fCanceled = true;
	if (fThread.joinable())
		fThread.join();
	fLive.reset();
}

status_t QueryRun::Start()
{
	if (fTarget.IsValid()) {
		fLive = std::make_unique<QueryLive>(fWalker, fRoot, fTarget);
		status_t status = fLive->Init();
		if (status != Y_OK)
			return status;
		fLive->Watch(fRoot);
		fLive->Start();
	}
	fThread = std::thread([this] {
		fWalker.Walk(fRoot, QueryWalker::DefaultThreads(), *this);
		std::lock_guard<std::mutex> lock(fLock);
		fDone = true;
		fResultsReady.notify_all();
	});
	return Y_OK;
}

void QueryRun::FolderFound(const QueryFolder& folder)
{
	if (fLive)
		fLive->Watch(folder);
}

void QueryRun::EntryMatched(const QueryFolder& folder, const char* name, inode_t node)
{
	if (fLive && !fLive->AddMatch(folder, name, node))
		return;
	// Results come folder by folder: the registry learns each folder once.
	thread_local inode_t sRemembered = -1;
	if (sRemembered != folder.node) {
		FolderRegistry::Default().RememberFolder(fDevice, folder.node, folder.path);
		sRemembered = folder.node;
	}
	std::lock_guard<std::mutex> lock(fLock);
	fResults.push_back(QueryResult{folder.path, folder.node, node, name});
	if (fResults.size() == 1)
		fResultsReady.notify_one();
}

status_t QueryRun::Next(QueryResult* result, bool wait)
{
	std::unique_lock<std::mutex> lock(fLock);
	if (wait)
		fResultsReady.wait(lock, [this] { return !fResults.empty() || fDone; });
	if (fResults.empty())
		return fDone ? Y_ENTRY_NOT_FOUND : Y_WOULD_BLOCK;
	*result = std::move(fResults.front());
	fResults.pop_front();
	return Y_OK;
}

void QueryRun::PutBack(QueryResult&& result)
{
	std::lock_guard<std::mutex> lock(fLock);
	fResults.push_front(std::move(result));
}

} // namespace YPrivate
