// Internal: what keeps a live query current. It watches every folder the
// query walked (inotify, an instance of its own, so that live queries do not
// use up the node monitor's watches), keeps the set of matching entries, and
// on each change re-evaluates the entries concerned (a new folder is walked)
// and sends its target 'QUPD' for every entry that starts or stops matching.
// When the kernel drops events, or a folder could not be watched, it walks
// the tree again and sends the difference.
// FIXME: an attribute written only to the attribute store (no room on the
// node) changes nothing inotify sees; such writes should reach live queries
// through the layer's attribute notices.
#pragma once

#include "app/Messenger.h"
#include "storage/QueryWalker.h"

#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace YPrivate {

class QueryLive : private QueryWalker::Visitor
{
public:
	// The walker is borrowed and must outlive this.
	QueryLive(const QueryWalker& walker, const QueryFolder& root, YMessenger target);
	~QueryLive() override;

	status_t Init();
	// Starts sending updates; the walk that found the first results may
	// still run.
	void Start();

	// From the walk's threads: a folder to watch, and a matching entry; the
	// latter answers false when the entry is known already (so that an entry
	// is reported once, by the walk or by an update).
	void Watch(const QueryFolder& folder);
	bool AddMatch(const QueryFolder& folder, const char* name, inode_t node);

	// While a folder could not be watched the tree is walked again this often
	// (or less often, for a tree that takes long to walk).
	static constexpr bigtime_t kRescanInterval = 2000000;
	// How long an update may wait for room in the target's queue.
	static constexpr bigtime_t kSendTimeout = 1000000;

private:
	struct Match
	{
		inode_t node;
		std::string folderPath;
	};
	typedef std::pair<inode_t, std::string> Key; // folder inode, name

	void EntryMatched(const QueryFolder& folder, const char* name, inode_t node) override;
	void FolderFound(const QueryFolder& folder) override { Watch(folder); }
	bool Canceled() const override;

	void _Run();
	void _HandleEvents(const char* buffer, ssize_t length);
	void _Update(const QueryFolder& folder, const std::string& name, bool walkFolder);
	void _Removed(const QueryFolder& folder, const std::string& name, bool isFolder);
	void _Rescan();
	void _Send(int32 opcode, inode_t folder, inode_t node, const std::string& name);

	const QueryWalker& fWalker;
	QueryFolder fRoot;
	YMessenger fTarget;
	int fInotify;
	int fStop; // an eventfd that ends the thread
	std::thread fThread;

	std::mutex fLock;
	std::map<Key, Match> fMatches;
	std::unordered_map<int, QueryFolder> fWatches; // by watch descriptor
	bool fIncomplete;                              // a folder could not be watched
	// While rescanning: the matches found again.
	std::map<Key, Match>* fRescanSeen;
};

} // namespace YPrivate
