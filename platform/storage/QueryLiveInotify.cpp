/*
 * Runs the thread that turns inotify events into updates for the query's target. Init() opens the
 * descriptors, Start() launches _Run(), and the first walk's threads meanwhile call Watch() and
 * FirstMatch(), ending with FirstWalkDone(). Events lead to _Update() or _Removed(), which change
 * fEntries and put the key in line through _Changed(); _Flush() then sends the difference between
 * node and told. State shared with the walk is guarded by fLock, which is released for walks,
 * evaluations and sends.
 */
#include "storage/QueryLive.h"

#include "app/AppDefs.h"
#include "app/Message.h"
#include "storage/FolderRegistry.h"
#include "storage/HostFiles.h"
#include "storage/NodeMonitor.h"

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <poll.h>
#include <string_view>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>
#include <vector>

namespace YPrivate {

namespace {

// IN_CLOSE_WRITE reports a written file once, when its writer closes it, instead of at each write.
// IN_EXCL_UNLINK stops events for files that are already unlinked but still open.
const uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB |
                            IN_CLOSE_WRITE | IN_ONLYDIR | IN_EXCL_UNLINK;

// A folder counts as below itself. The slash test keeps siblings apart: /a/bc starts with /a/b but
// is not below it.
bool is_below(const std::string& path, const std::string& folder)
{
	return path.size() >= folder.size() && path.compare(0, folder.size(), folder) == 0 &&
	       (path.size() == folder.size() || path[folder.size()] == '/');
}

void signal_eventfd(int fd)
{
	uint64_t one = 1;
	// The result can be ignored: the write would only block on a full counter, and then the
	// descriptor is readable anyway.
	ssize_t written = write(fd, &one, sizeof(one));
	(void)written;
}

} // namespace

QueryLive::QueryLive(const QueryWalker& walker, const QueryFolder& root, YMessenger target,
                     FirstResults& results)
    : fWalker(walker), fRoot(root), fTarget(target), fFirstResults(results), fInotify(-1),
      fStop(-1), fWake(-1), fIncomplete(false), fRescanWanted(false), fFirstWalk(true),
      fDroppedDuringWalk(false), fRescanSeen(nullptr)
{
}

QueryLive::~QueryLive()
{
	// The thread must end before the descriptors it polls are closed. It exists only if Start()
	// was called.
	if (fThread.joinable()) {
		signal_eventfd(fStop);
		fThread.join();
	}
	for (int fd : {fInotify, fStop, fWake}) {
		if (fd >= 0)
			close(fd);
	}
}

// On failure, descriptors opened so far stay in their fields, and the destructor closes them.
status_t QueryLive::Init()
{
	fInotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
	if (fInotify < 0)
		return status_from_errno(errno);
	fStop = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
	fWake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
	if (fStop < 0 || fWake < 0)
		return status_from_errno(errno);
	return Y_OK;
}

void QueryLive::Start()
{
	fThread = std::thread([this] { _Run(); });
}

void QueryLive::Watch(const QueryFolder& folder, int fd)
{
	// Through the open descriptor the watch is on the very folder being read,
	// whatever has taken its path meanwhile.
	int watch = inotify_add_watch(fInotify, proc_fd_path(fd).c_str(), kWatchMask);
	// Saved before taking the lock, which might change errno.
	int error = errno;
	std::lock_guard<std::mutex> lock(fLock);
	if (watch < 0) {
		if (error == ENOSPC || error == ENOMEM)
			fIncomplete = true;
		return;
	}
	// inotify gives the same descriptor for a folder it already watches, so walking a folder again
	// renews its path here and does not add a second watch.
	fWatches[watch] = folder;
}

bool QueryLive::_BelowGoneFolder(const std::string& path) const
{
	if (fGoneFolders.empty())
		return false;
	// The path itself, then each folder above it.
	std::string_view rest(path);
	// For /a/b/c this looks up /a/b/c, /a/b and /a. The caller holds fLock.
	for (size_t end = rest.size(); end != std::string_view::npos && end > 0;
	     end = rest.rfind('/', end - 1)) {
		if (fGoneFolders.count(rest.substr(0, end)) != 0)
			return true;
	}
	return false;
}

void QueryLive::FirstMatch(const QueryFolder& folder, const char* name, inode_t node)
{
	std::lock_guard<std::mutex> lock(fLock);
	Key key(folder.node, name);
	// The watcher has the last word on what it handled while the walk ran.
	if (fHandled.count(key) != 0 || _BelowGoneFolder(folder.path))
		return;
	Entry& entry = fEntries[key];
	if (entry.node >= 0)
		return; // reported already
	entry.node = node;
	entry.folderPath = folder.path;
	if (entry.told < 0) {
		entry.told = node;
		// Stored as the number plus one, so that 0 can mean that no queued result told it: result
		// 0 is kept as 1.
		entry.queued = 1 + fFirstResults.Queue(folder, name, node);
		return;
	}
	// The target still holds an earlier entry of that name.
	_Changed(key);
	_Wake();
}

void QueryLive::FirstWalkDone()
{
	std::lock_guard<std::mutex> lock(fLock);
	// From here on no walk can report stale entries, so the notes about handled entries and gone
	// folders are no longer needed.
	fFirstWalk = false;
	fHandled.clear();
	fGoneFolders.clear();
	if (fDroppedDuringWalk) {
		// The walk may have reported entries whose removal the kernel dropped.
		fRescanWanted = true;
		_Wake();
	}
}

void QueryLive::_Changed(const Key& key)
{
	// A key stands in line once however often its entry changes, which merges changes until
	// _Flush() gets to it. Callers hold fLock.
	if (fChanged.insert(key).second)
		fChangedOrder.push_back(key);
}

void QueryLive::_Unmatch(EntryIterator entry)
{
	if (entry->second.node < 0)
		return;
	// Queued before a possible erase, because the key is read from the entry itself. If the entry
	// goes, _Flush() finds nothing under the key and drops it.
	_Changed(entry->first);
	if (entry->second.told < 0) {
		fEntries.erase(entry);
		return;
	}
	entry->second.node = -1;
	entry->second.folderPath.clear();
}

void QueryLive::_Wake()
{
	signal_eventfd(fWake);
}

// Entries found by walks of the live thread itself (new folders, rescans).
void QueryLive::EntryMatched(const QueryFolder& folder, const char* name, inode_t node)
{
	std::lock_guard<std::mutex> lock(fLock);
	Key key(folder.node, name);
	// Noted before the check for an unchanged entry, or _Rescan() would take entries that still
	// match for vanished ones.
	if (fRescanSeen != nullptr)
		fRescanSeen->insert(key);
	Entry& entry = fEntries[key];
	if (entry.node == node)
		return;
	entry.node = node;
	entry.folderPath = folder.path;
	_Changed(key);
}

bool QueryLive::Canceled() const
{
	struct pollfd stop = {fStop, POLLIN, 0};
	// _Run() never reads fStop, so once signalled it stays readable, and both this check and the
	// main loop see it.
	return poll(&stop, 1, 0) > 0;
}

void QueryLive::_Run()
{
	std::vector<char> buffer(64 * 1024);
	bigtime_t nextRescan = system_time() + kRescanInterval;
	bigtime_t retryInterval = 0; // > 0 while the target's queue is full
	bigtime_t nextRetry = 0;
	while (true) {
		bool incomplete;
		{
			std::lock_guard<std::mutex> lock(fLock);
			incomplete = fIncomplete;
		}
		bigtime_t wakeAt = Y_INFINITE_TIMEOUT;
		if (incomplete)
			wakeAt = nextRescan;
		if (retryInterval > 0)
			wakeAt = std::min(wakeAt, nextRetry);
		int timeout = -1;
		// Microseconds to poll's milliseconds, rounded up: 1500 gives (1500 + 999) / 1000 = 2.
		// Rounding down would wake too early and spin until the time came.
		if (wakeAt != Y_INFINITE_TIMEOUT)
			timeout =
			    static_cast<int>((std::max<bigtime_t>(0, wakeAt - system_time()) + 999) / 1000);
		struct pollfd fds[3] = {{fInotify, POLLIN, 0}, {fStop, POLLIN, 0}, {fWake, POLLIN, 0}};
		int ready = poll(fds, 3, timeout);
		if (ready < 0 && errno != EINTR)
			return;
		if ((fds[1].revents & POLLIN) != 0)
			return;
		if ((fds[2].revents & POLLIN) != 0) {
			uint64_t count;
			// Reading sets the counter back to zero; otherwise poll would return at once from then
			// on.
			ssize_t got = read(fWake, &count, sizeof(count));
			(void)got;
		}
		if ((fds[0].revents & POLLIN) != 0) {
			ssize_t length;
			while ((length = read(fInotify, buffer.data(), buffer.size())) > 0)
				_HandleEvents(buffer.data(), length);
		}
		bool rescan;
		{
			std::lock_guard<std::mutex> lock(fLock);
			// Taken and cleared before the walk, so a request made during it leads to another one.
			rescan = fRescanWanted;
			fRescanWanted = false;
		}
		if (rescan || (incomplete && system_time() >= nextRescan)) {
			// A large tree is walked again less often: at most a tenth of the time.
			bigtime_t start = system_time();
			_Rescan();
			bigtime_t took = system_time() - start;
			// A walk of 3 seconds is followed by a pause of 30; one of a tenth of a second by the
			// minimum of 2 seconds.
			nextRescan = system_time() + std::max(kRescanInterval, 10 * took);
		}
		// A target that had no room is not tried again before its time.
		if (retryInterval > 0 && system_time() < nextRetry)
			continue;
		int delivered = _Flush();
		if (delivered < 0) {
			retryInterval = 0;
		} else {
			// A target that reads is tried again soon; one that does not, less
			// and less often.
			retryInterval = delivered > 0 || retryInterval == 0
			                    ? kRetryInterval
			                    : std::min(2 * retryInterval, kMaxRetryInterval);
			// With nothing delivered the waits are 5, 10, 20, 40, 80, 160 and then 200 ms; a
			// single delivered update brings them back to 5.
			nextRetry = system_time() + retryInterval;
		}
	}
}

void QueryLive::_HandleEvents(const char* buffer, ssize_t length)
{
	for (ssize_t offset = 0; offset < length;) {
		const inotify_event* event = reinterpret_cast<const inotify_event*>(buffer + offset);
		offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
		// An overflow event belongs to no watch, so it has to be handled before the lookup by
		// descriptor.
		if ((event->mask & IN_Q_OVERFLOW) != 0) {
			{
				std::lock_guard<std::mutex> lock(fLock);
				if (fFirstWalk)
					fDroppedDuringWalk = true;
			}
			_Rescan();
			continue;
		}
		QueryFolder folder;
		{
			std::lock_guard<std::mutex> lock(fLock);
			auto found = fWatches.find(event->wd);
			// Events can still be in the buffer for a watch that _Removed() has dropped.
			if (found == fWatches.end())
				continue;
			if ((event->mask & IN_IGNORED) != 0) {
				fWatches.erase(found);
				continue;
			}
			// Copied, since the first walk's threads may change fWatches once the lock is
			// released.
			folder = found->second;
		}
		// Without a name the event is about the watched folder itself, not an entry in it.
		if (event->len == 0)
			continue;
		std::string name(event->name);
		bool isFolder = (event->mask & IN_ISDIR) != 0;
		if ((event->mask & (IN_DELETE | IN_MOVED_FROM)) != 0)
			_Removed(folder, name, isFolder);
		if ((event->mask & (IN_CREATE | IN_MOVED_TO)) != 0)
			_Update(folder, name, isFolder);
		else if ((event->mask & (IN_ATTRIB | IN_CLOSE_WRITE)) != 0)
			_Update(folder, name, false);
	}
}

void QueryLive::_Update(const QueryFolder& folder, const std::string& name, bool walkFolder)
{
	inode_t node = -1;
	bool enterable = false;
	// Evaluated without the lock, so that file access does not hold up the walk's threads.
	bool matches = fWalker.Evaluate(folder, name.c_str(), &node, &enterable);
	{
		std::lock_guard<std::mutex> lock(fLock);
		Key key(folder.node, name);
		// Noted even when the entry does not match: the walk may still bring a match it read
		// earlier.
		if (fFirstWalk)
			fHandled.insert(key);
		if (matches) {
			Entry& entry = fEntries[key];
			if (entry.node != node) {
				entry.node = node;
				entry.folderPath = folder.path;
				_Changed(key);
			}
		} else {
			auto found = fEntries.find(key);
			if (found != fEntries.end())
				_Unmatch(found);
		}
	}
	if (walkFolder && enterable) {
		// The walk watches the folder before it reads it.
		QueryFolder child{join_query_path(folder.path, name.c_str()), node};
		// Finds what was put into the folder before its watch existed; results come back through
		// FolderFound() and EntryMatched().
		fWalker.Walk(child, 1, *this);
	}
}

void QueryLive::_Removed(const QueryFolder& folder, const std::string& name, bool isFolder)
{
	std::lock_guard<std::mutex> lock(fLock);
	Key key(folder.node, name);
	std::string path = join_query_path(folder.path, name.c_str());
	if (fFirstWalk) {
		fHandled.insert(key);
		if (isFolder)
			fGoneFolders.insert(path);
	}
	auto found = fEntries.find(key);
	if (found != fEntries.end())
		_Unmatch(found);
	if (!isFolder)
		return;
	// Everything below the folder went with it.
	for (auto it = fEntries.begin(); it != fEntries.end();) {
		auto next = std::next(it);
		if (it->second.node >= 0 && is_below(it->second.folderPath, path))
			_Unmatch(it);
		it = next;
	}
	for (auto it = fWatches.begin(); it != fWatches.end();) {
		if (is_below(it->second.path, path)) {
			// A folder moved away lives on with its watch, which would go on reporting under the
			// old path. If it moved within the tree, its arrival makes _Update() walk and watch it
			// anew.
			inotify_rm_watch(fInotify, it->first);
			it = fWatches.erase(it);
		} else {
			++it;
		}
	}
}

void QueryLive::_Rescan()
{
	std::set<Key> seen;
	{
		std::lock_guard<std::mutex> lock(fLock);
		// Cleared before the walk, so that Watch() can set it again if a folder still cannot be
		// watched.
		fIncomplete = false;
		fRescanSeen = &seen;
	}
	// The lock must be free here, as the walk's callbacks take it.
	fWalker.Walk(fRoot, QueryWalker::DefaultThreads(), *this);
	std::lock_guard<std::mutex> lock(fLock);
	fRescanSeen = nullptr;
	for (auto it = fEntries.begin(); it != fEntries.end();) {
		auto next = std::next(it);
		if (seen.count(it->first) == 0)
			_Unmatch(it);
		it = next;
	}
}

// Works on the oldest key until told equals node, one message a round. With told 5 and node 7 it
// sends the removal of 5, then the creation of 7, then drops the key.
int QueryLive::_Flush()
{
	int delivered = 0;
	while (true) {
		Key key;
		int32 opcode;
		inode_t node;
		std::string folderPath;
		{
			std::lock_guard<std::mutex> lock(fLock);
			if (fChangedOrder.empty())
				return -1;
			key = fChangedOrder.front();
			auto found = fEntries.find(key);
			Entry* entry = found != fEntries.end() ? &found->second : nullptr;
			if (entry != nullptr && entry->told >= 0 && entry->told != entry->node) {
				if (entry->queued > 0 && fFirstResults.Withdraw(entry->queued - 1)) {
					// The reader never had it: there is nothing to take back.
					entry->told = -1;
					entry->queued = 0;
					if (entry->node < 0)
						fEntries.erase(found);
					continue;
				}
				opcode = Y_ENTRY_REMOVED;
				node = entry->told;
			} else if (entry != nullptr && entry->told < 0 && entry->node >= 0) {
				opcode = Y_ENTRY_CREATED;
				node = entry->node;
				folderPath = entry->folderPath;
			} else {
				fChanged.erase(key);
				fChangedOrder.pop_front();
				continue;
			}
		}
		if (opcode == Y_ENTRY_CREATED)
			FolderRegistry::Default().RememberFolder(fWalker.Device(), key.first, folderPath);
		// Sent without the lock, because a remote target may take up to kRemoteSendTimeout. On a
		// full queue the key stays in front for the next try.
		status_t status = _Send(opcode, key.first, node, key.second);
		std::lock_guard<std::mutex> lock(fLock);
		if (status == Y_WOULD_BLOCK || status == Y_TIMED_OUT)
			return delivered;
		if (status != Y_OK) {
			// The target is gone: there is nobody left to tell.
			fChanged.clear();
			fChangedOrder.clear();
			return -1;
		}
		delivered++;
		// Only this thread removes entries: the entry is still there.
		Entry& entry = fEntries[key];
		if (opcode == Y_ENTRY_REMOVED) {
			entry.told = -1;
			entry.queued = 0;
			if (entry.node < 0)
				fEntries.erase(key);
		} else {
			// The node that was sent, not the entry's present one: if that changed during the
			// send, the two differ and the next round tells it.
			entry.told = node;
		}
	}
}

status_t QueryLive::_Send(int32 opcode, inode_t folder, inode_t node, const std::string& name)
{
	YMessage update(Y_QUERY_UPDATE);
	update.AddInt32("opcode", opcode);
	update.AddInt32("device", fWalker.Device());
	update.AddInt64("directory", folder);
	update.AddInt64("node", node);
	update.AddString("name", name.c_str());
	// A local target is never waited on; one in another process is reached
	// through its socket, which cannot say later that it had no room.
	bigtime_t timeout = fTarget.IsTargetLocal() ? 0 : kRemoteSendTimeout;
	return fTarget.SendMessage(&update, static_cast<YHandler*>(nullptr), timeout);
}

} // namespace YPrivate
