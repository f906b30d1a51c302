// Internal: what keeps a live query current. It watches every folder the
// query walked (inotify, an instance of its own, so that live queries do not
// use up the node monitor's watches), keeps the set of matching entries, and
// on each change re-evaluates the entries concerned (a new folder is walked)
// and tells its target with 'QUPD' of every entry that starts or stops
// matching. When the kernel drops events, or a folder could not be watched,
// it walks the tree again and tells the difference.
//
// What the target has been told (the first results queued for its reader,
// then the updates) is kept beside what matches, and only the difference is
// sent: a target whose queue is full is not waited on but tried again a
// little later, the changes meanwhile merged, so that once changes stop the
// target holds exactly what matches.
//
// While the first walk runs, the watcher may handle an entry's removal (or
// any change) before the walk reports that entry from the folder it read
// earlier. Every entry an event was handled for meanwhile, and every entry
// below a folder that went, is then the watcher's to report, not the walk's.
//
// FIXME: an attribute written only to the attribute store (no room on the
// node) changes nothing inotify sees; such writes should reach live queries
// through the layer's attribute notices.
// FIXME: a target in another process whose queue stays full drops updates
// in that process, which the sender does not learn of.
#pragma once

#include "app/Messenger.h"
#include "kernel/OS.h"
#include "storage/QueryWalker.h"

#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>

namespace YPrivate {

class QueryLive : private QueryWalker::Visitor
{
public:
	// The first results, as the reader has not yet taken them; called with
	// the live query's lock held.
	class FirstResults
	{
	public:
		virtual ~FirstResults() = default;
		// Queues a result; gives its number.
		virtual uint64 Queue(const QueryFolder& folder, const char* name, inode_t node) = 0;
		// Takes a result back; false when the reader has it already.
		virtual bool Withdraw(uint64 number) = 0;
	};

	// The walker and the results are borrowed and must outlive this.
	QueryLive(const QueryWalker& walker, const QueryFolder& root, YMessenger target,
	          FirstResults& results);
	~QueryLive() override;

	status_t Init();
	// Starts watching; the first walk runs meanwhile.
	void Start();

	// From the first walk's threads: a folder about to be read (open as fd),
	// a matching entry, and the end of the walk.
	void Watch(const QueryFolder& folder, int fd);
	void FirstMatch(const QueryFolder& folder, const char* name, inode_t node);
	void FirstWalkDone();

	// While a folder could not be watched the tree is walked again this often
	// (or less often, for a tree that takes long to walk).
	static constexpr bigtime_t kRescanInterval = 2000000;
	// How long an update to a target in another process may wait on the way.
	static constexpr bigtime_t kRemoteSendTimeout = 1000000;
	// A target whose queue is full is tried again after this, then after
	// twice as long each time, up to kMaxRetryInterval.
	static constexpr bigtime_t kRetryInterval = 5000;
	static constexpr bigtime_t kMaxRetryInterval = 200000;

private:
	// An entry that matches, or that the target holds, or both.
	struct Entry
	{
		inode_t node = -1;      // the matching node, or -1 when it does not match
		std::string folderPath; // where it matches
		inode_t told = -1;      // the node the target holds, or -1 when none
		uint64 queued = 0;      // 1 + the number of the first result that told it, or 0
	};
	typedef std::pair<inode_t, std::string> Key; // folder inode, name
	typedef std::map<Key, Entry>::iterator EntryIterator;

	void EntryMatched(const QueryFolder& folder, const char* name, inode_t node) override;
	void FolderFound(const QueryFolder& folder, int fd) override { Watch(folder, fd); }
	bool Canceled() const override;

	void _Run();
	void _HandleEvents(const char* buffer, ssize_t length);
	void _Update(const QueryFolder& folder, const std::string& name, bool walkFolder);
	void _Removed(const QueryFolder& folder, const std::string& name, bool isFolder);
	void _Rescan();
	// Tells the target what it has not been told. Gives -1 when all is told,
	// else (its queue is full: what is left waits for the next try) how many
	// updates went.
	int _Flush();
	status_t _Send(int32 opcode, inode_t folder, inode_t node, const std::string& name);
	void _Changed(const Key& key);
	// The entry matches no more (it is forgotten unless the target holds it).
	void _Unmatch(EntryIterator entry);
	bool _BelowGoneFolder(const std::string& path) const;
	void _Wake();

	const QueryWalker& fWalker;
	QueryFolder fRoot;
	YMessenger fTarget;
	FirstResults& fFirstResults;
	int fInotify;
	int fStop; // an eventfd that ends the thread
	int fWake; // an eventfd that makes the thread look at fChanged and fRescanWanted
	std::thread fThread;

	std::mutex fLock;
	std::map<Key, Entry> fEntries;
	std::deque<Key> fChangedOrder; // entries whose node and told may differ, oldest first
	std::set<Key> fChanged;
	std::unordered_map<int, QueryFolder> fWatches; // by watch descriptor
	bool fIncomplete;                              // a folder could not be watched
	bool fRescanWanted;
	// While the first walk runs: the entries events were handled for, the
	// folders that went, and whether the kernel dropped events.
	bool fFirstWalk;
	std::set<Key> fHandled;
	std::set<std::string, std::less<>> fGoneFolders;
	bool fDroppedDuringWalk;
	// While rescanning: the matches found again.
	std::set<Key>* fRescanSeen;
};

} // namespace YPrivate
