// Internal: one fetched query. A thread walks the volume (the walk itself
// spreads over several) and queues what it finds for the reader; a live
// query's watcher then takes over.
#pragma once

#include "app/Messenger.h"
#include "storage/QueryLive.h"
#include "storage/QueryWalker.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace YPrivate {

struct QueryResult
{
	std::string folderPath;
	inode_t folder;
	inode_t node;
	std::string name;
};

class QueryRun : private QueryWalker::Visitor
{
public:
	QueryRun(device_t device, const QueryFolder& root, std::unique_ptr<QueryPredicate> predicate,
	         YMessenger target);
	~QueryRun() override;

	status_t Start();
	// The next result, waiting for one when `wait` is set:
	// Y_ENTRY_NOT_FOUND once the walk is done and every result was taken
	// (Y_WOULD_BLOCK when none is there yet and `wait` is not set).
	status_t Next(QueryResult* result, bool wait);
	// Gives a result back, to come first again.
	void PutBack(QueryResult&& result);

private:
	void FolderFound(const QueryFolder& folder) override;
	void EntryMatched(const QueryFolder& folder, const char* name, inode_t node) override;
	bool Canceled() const override { return fCanceled.load(std::memory_order_relaxed); }

	device_t fDevice;
	QueryFolder fRoot;
	std::unique_ptr<QueryPredicate> fPredicate;
	QueryWalker fWalker;
	YMessenger fTarget;
	std::unique_ptr<QueryLive> fLive;

	std::atomic<bool> fCanceled;
	std::thread fThread;
	std::mutex fLock;
	std::condition_variable fResultsReady;
	std::deque<QueryResult> fResults;
	bool fDone;
};

} // namespace YPrivate
