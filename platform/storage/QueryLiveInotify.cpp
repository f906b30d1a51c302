#include "storage/QueryLive.h"

#include "app/AppDefs.h"
#include "app/Message.h"
#include "kernel/OS.h"
#include "storage/FolderRegistry.h"
#include "storage/NodeMonitor.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>
#include <vector>

namespace YPrivate {

namespace {

const uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB |
                            IN_CLOSE_WRITE | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;

bool is_below(const std::string& path, const std::string& folder)
{
	return path.size() >= folder.size() && path.compare(0, folder.size(), folder) == 0 &&
	       (path.size() == folder.size() || path[folder.size()] == '/');
}

} // namespace

QueryLive::QueryLive(const QueryWalker& walker, const QueryFolder& root, YMessenger target)
    : fWalker(walker), fRoot(root), fTarget(target), fInotify(-1), fStop(-1), fIncomplete(false),
      fRescanSeen(nullptr)
{
}

QueryLive::~QueryLive()
{
	if (fThread.joinable()) {
		uint64_t one = 1;
		ssize_t written = write(fStop, &one, sizeof(one));
		(void)written;
		fThread.join();
	}
	if (fInotify >= 0)
		close(fInotify);
	if (fStop >= 0)
		close(fStop);
}

status_t QueryLive::Init()
{
	fInotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
	if (fInotify < 0)
		return status_from_errno(errno);
	fStop = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
	if (fStop < 0)
		return status_from_errno(errno);
	return Y_OK;
}

void QueryLive::Start()
{
	fThread = std::thread([this] { _Run(); });
}

void QueryLive::Watch(const QueryFolder& folder)
{
	int watch = inotify_add_watch(fInotify, folder.path.c_str(), kWatchMask);
	std::lock_guard<std::mutex> lock(fLock);
	if (watch < 0) {
		if (errno == ENOSPC || errno == ENOMEM)
			fIncomplete = true;
		return;
	}
	fWatches[watch] = folder;
}

bool QueryLive::AddMatch(const QueryFolder& folder, const char* name, inode_t node)
{
	std::lock_guard<std::mutex> lock(fLock);
	Key key(folder.node, name);
	if (fRescanSeen != nullptr)
		(*fRescanSeen)[key] = Match{node, folder.path};
	return fMatches.emplace(key, Match{node, folder.path}).second;
}

// Entries found by walks of the live thread itself (new folders, rescans).
void QueryLive::EntryMatched(const QueryFolder& folder, const char* name, inode_t node)
{
	if (AddMatch(folder, name, node)) {
		FolderRegistry::Default().RememberFolder(fWalker.Device(), folder.node, folder.path);
		_Send(Y_ENTRY_CREATED, folder.node, node, name);
	}
}

bool QueryLive::Canceled() const
{
	uint64_t value;
	(void)value;
	struct pollfd stop = {fStop, POLLIN, 0};
	return poll(&stop, 1, 0) > 0;
}

void QueryLive::_Run()
{
	std::vector<char> buffer(64 * 1024);
	bigtime_t nextRescan = system_time() + kRescanInterval;
	while (true) {
		struct pollfd fds[2] = {{fInotify, POLLIN, 0}, {fStop, POLLIN, 0}};
		bool incomplete;
		{
			std::lock_guard<std::mutex> lock(fLock);
			incomplete = fIncomplete;
		}
		int timeout = -1;
		if (incomplete)
			timeout = static_cast<int>(std::max<bigtime_t>(0, nextRescan - system_time()) / 1000);
		int ready = poll(fds, 2, timeout);
		if (ready < 0 && errno != EINTR)
			return;
		if ((fds[1].revents & POLLIN) != 0)
			return;
		if ((fds[0].revents & POLLIN) != 0) {
			ssize_t length;
			while ((length = read(fInotify, buffer.data(), buffer.size())) > 0)
				_HandleEvents(buffer.data(), length);
		}
		if (incomplete && system_time() >= nextRescan) {
			// A large tree is walked again less often: at most a tenth of the time.
			bigtime_t start = system_time();
			_Rescan();
			bigtime_t took = system_time() - start;
			nextRescan = system_time() + std::max(kRescanInterval, 10 * took);
		}
	}
}

void QueryLive::_HandleEvents(const char* buffer, ssize_t length)
{
	for (ssize_t offset = 0; offset < length;) {
		const inotify_event* event = reinterpret_cast<const inotify_event*>(buffer + offset);
		offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
		if ((event->mask & IN_Q_OVERFLOW) != 0) {
			_Rescan();
			continue;
		}
		QueryFolder folder;
		{
			std::lock_guard<std::mutex> lock(fLock);
			auto found = fWatches.find(event->wd);
			if (found == fWatches.end())
				continue;
			if ((event->mask & IN_IGNORED) != 0) {
				fWatches.erase(found);
				continue;
			}
			folder = found->second;
		}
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
	bool matches = fWalker.Evaluate(folder, name.c_str(), &node, &enterable);
	Key key(folder.node, name);
	bool wasMatch;
	inode_t oldNode = -1;
	{
		std::lock_guard<std::mutex> lock(fLock);
		auto found = fMatches.find(key);
		wasMatch = found != fMatches.end();
		if (wasMatch)
			oldNode = found->second.node;
		if (matches && !wasMatch)
			fMatches.emplace(key, Match{node, folder.path});
		else if (!matches && wasMatch)
			fMatches.erase(found);
	}
	if (matches && !wasMatch) {
		FolderRegistry::Default().RememberFolder(fWalker.Device(), folder.node, folder.path);
		_Send(Y_ENTRY_CREATED, folder.node, node, name);
	} else if (!matches && wasMatch) {
		_Send(Y_ENTRY_REMOVED, folder.node, oldNode, name);
	}
	if (walkFolder && enterable) {
		QueryFolder child{join_query_path(folder.path, name.c_str()), node};
		Watch(child);
		fWalker.Walk(child, 1, *this);
	}
}

void QueryLive::_Removed(const QueryFolder& folder, const std::string& name, bool isFolder)
{
	std::vector<std::pair<Key, Match>> gone;
	{
		std::lock_guard<std::mutex> lock(fLock);
		auto found = fMatches.find(Key(folder.node, name));
		if (found != fMatches.end()) {
			gone.push_back(*found);
			fMatches.erase(found);
		}
		if (isFolder) {
			// Everything below the folder went with it.
			std::string path = join_query_path(folder.path, name.c_str());
			for (auto it = fMatches.begin(); it != fMatches.end();) {
				if (is_below(it->second.folderPath, path)) {
					gone.push_back(*it);
					it = fMatches.erase(it);
				} else {
					++it;
				}
			}
			for (auto it = fWatches.begin(); it != fWatches.end();) {
				if (is_below(it->second.path, path)) {
					inotify_rm_watch(fInotify, it->first);
					it = fWatches.erase(it);
				} else {
					++it;
				}
			}
		}
	}
	for (const auto& [key, match] : gone)
		_Send(Y_ENTRY_REMOVED, key.first, match.node, key.second);
}

void QueryLive::_Rescan()
{
	std::map<Key, Match> seen;
	{
		std::lock_guard<std::mutex> lock(fLock);
		fIncomplete = false;
		fRescanSeen = &seen;
	}
	// New matches are sent as the walk finds them (EntryMatched).
	fWalker.Walk(fRoot, QueryWalker::DefaultThreads(), *this);
	std::vector<std::pair<Key, Match>> gone;
	{
		std::lock_guard<std::mutex> lock(fLock);
		fRescanSeen = nullptr;
		for (auto it = fMatches.begin(); it != fMatches.end();) {
			if (seen.count(it->first) == 0) {
				gone.push_back(*it);
				it = fMatches.erase(it);
			} else {
				++it;
			}
		}
	}
	for (const auto& [key, match] : gone)
		_Send(Y_ENTRY_REMOVED, key.first, match.node, key.second);
}

void QueryLive::_Send(int32 opcode, inode_t folder, inode_t node, const std::string& name)
{
	YMessage update(Y_QUERY_UPDATE);
	update.AddInt32("opcode", opcode);
	update.AddInt32("device", fWalker.Device());
	update.AddInt64("directory", folder);
	update.AddInt64("node", node);
	update.AddString("name", name.c_str());
	fTarget.SendMessage(&update, static_cast<YHandler*>(nullptr), kSendTimeout);
}

} // namespace YPrivate
