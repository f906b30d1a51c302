// Internal: one fetched query. A thread walks the volume (the walk itself
// spreads over several) and queues what it finds for the reader; a live
// query's watcher then takes over. While the first results wait for the
// reader, the watcher can take back one that stopped matching, so that the
// reader is never given an entry that it would then not hear of again.
#pragma once

#include "app/Messenger.h"
#include "storage/QueryLive.h"
#include "storage/QueryWalker.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace YPrivate {

struct QueryResult
{
	std::string folderPath;
	inode_t folder;
	inode_t node;
	std::string name;
};

class QueryRun : private QueryWalker::Visitor, private QueryLive::FirstResults
{
public:
	QueryRun(device_t device, const QueryFolder& root, std::unique_ptr<QueryPredicate> predicate,
	         YMessenger target);
	~QueryRun() override;

	status_t Start();
	// The next result, waiting for one when `wait` is set:
	// Y_ENTRY_NOT_FOUND once the walk is done and every result was taken
	// (Y_WOULD_BLOCK when none is there yet and `wait` is not set), Y_BAD_VALUE
	// when the next one's name is longer than maxNameLength (it stays first).
	status_t Next(QueryResult* result, bool wait, size_t maxNameLength = SIZE_MAX);

private:
	struct Queued
	{
		QueryResult result;
		uint64 number;
	};

	void FolderFound(const QueryFolder& folder, int fd) override;
	void EntryMatched(const QueryFolder& folder, const char* name, inode_t node) override;
	bool Canceled() const override { return fCanceled.load(std::memory_order_relaxed); }
	uint64 Queue(const QueryFolder& folder, const char* name, inode_t node) override;
	bool Withdraw(uint64 number) override;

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
	std::deque<Queued> fResults; // numbered from 0 in the order they came
	uint64 fNextNumber;
	uint64 fTaken; // the reader has taken (or passed over) the results before this
	std::set<uint64> fWithdrawn;
	bool fDone;
};

} // namespace YPrivate
