/*
 * Watches nodes for messengers through one inotify descriptor and tells them of changes. A node
 * normally rides on the kernel watch of the folder holding it; a folder watched for its entries,
 * or a volume's root, gets a watch of its own. The reader thread in _Run turns kernel records into
 * calls of _ChildEvent and _SelfEvent, which update the listings and send notices through _Tell
 * and _Post to fOutbox. fLock guards the shared maps, fPass numbers the rounds of work for which a
 * checked path holds good, and _Settle ends a round by releasing unused folders.
 */
#include "storage/NodeMonitorInotify.h"

#include "kernel/OS.h"
#include "storage/FolderRegistry.h"
#include "storage/MountTable.h"
#include "storage/NodeMonitor.h"
#include "storage/StorageKitStart.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace YPrivate {

namespace {

// How long a "moved from" waits for the "moved to" that makes it a move
// between watched folders.
const int kMovePairWaitMs = 20;
// inotify cannot tell an attribute change from a chmod: right after the
// layer's own (named) attribute notice, the nameless one it causes is dropped.
const bigtime_t kOwnWriteWindow = 500000;
// A device mounted in several places counts once: mounts on devices 5, 5 and 8 give {5, 8}.
std::set<device_t> mounted_devices(const std::vector<MountEntry>& mounts)
{
	std::set<device_t> devices;
	for (const MountEntry& mount : mounts)
		devices.insert(mount.device);
	return devices;
}

std::string read_all(int fd)
{
	std::string text;
	char buffer[8192];
	// The descriptor stays open for poll and is read again at each change, so without going back
	// to the start the second reading would be empty.
	lseek(fd, 0, SEEK_SET);
	ssize_t length;
	while ((length = read(fd, buffer, sizeof(buffer))) > 0)
		text.append(buffer, length);
	return text;
}

// The monitor, once Default() has made it.
std::atomic<NodeMonitor*> sRunning{nullptr};

} // namespace

// An inode number is unique only within its device, so both must match.
bool stat_holds(const struct stat& st, const node_ref& node)
{
	return device_from_host(st.st_dev) == node.device &&
	       static_cast<inode_t>(st.st_ino) == node.node;
}

// One message is shared by all the targets it is posted to, so fields may be added only before the
// first post.
std::shared_ptr<YMessage> make_notice(int32 opcode, device_t device)
{
	auto message = std::make_shared<YMessage>(Y_NODE_MONITOR);
	message->AddInt32("opcode", opcode);
	message->AddInt32("device", device);
	return message;
}

std::shared_ptr<YMessage> entry_notice(int32 opcode, device_t device, inode_t folder, inode_t node,
                                       const std::string& name)
{
	std::shared_ptr<YMessage> message = make_notice(opcode, device);
	message->AddInt64("directory", folder);
	message->AddInt64("node", node);
	message->AddString("name", name.c_str());
	return message;
}

// The name is the one after the move. One device serves both folders, since a rename cannot cross
// file systems.
std::shared_ptr<YMessage> moved_notice(device_t device, inode_t from, inode_t to, inode_t node,
                                       const std::string& name)
{
	std::shared_ptr<YMessage> message = make_notice(Y_ENTRY_MOVED, device);
	message->AddInt64("from directory", from);
	message->AddInt64("to directory", to);
	message->AddInt64("node", node);
	message->AddString("name", name.c_str());
	return message;
}

std::shared_ptr<YMessage> node_notice(int32 opcode, device_t device, inode_t node)
{
	std::shared_ptr<YMessage> message = make_notice(opcode, device);
	message->AddInt64("node", node);
	return message;
}

// The first call makes the monitor and starts its thread. It is never deleted, because the
// detached thread goes on using it.
NodeMonitor& NodeMonitor::Default()
{
	require_storage_kit("The node monitor");
	static NodeMonitor* monitor = [] {
		NodeMonitor* made = new NodeMonitor; // lives to the end of the process
		sRunning.store(made, std::memory_order_release);
		return made;
	}();
	return *monitor;
}

// Does not make a monitor: while none exists, nobody can be watching. The acquire here pairs with
// the release in Default(), so a monitor that is seen is fully built.
void NodeMonitor::NoticeAttributeWritten(device_t device, inode_t node, const char* name)
{
	if (NodeMonitor* monitor = sRunning.load(std::memory_order_acquire))
		monitor->AttributeWritten(device, node, name);
}

NodeMonitor::NodeMonitor() : fOutbox(*this), fLimit(Y_DEFAULT_NODE_MONITOR_LIMIT)
{
	fInotify.Reset(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
	fMountInfo.Reset(open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC));
	// What is mounted already is recorded first, so that only later mounts are announced.
	if (fMountInfo.IsValid())
		fMountedDevices = mounted_devices(parse_mountinfo(read_all(fMountInfo.Get())));
	// The thread starts last, when the members it reads are set. Without inotify there is no
	// thread, and Watch answers Y_UNSUPPORTED.
	if (fInotify.IsValid()) {
		std::thread reader([this] { _Run(); });
		pthread_setname_np(reader.native_handle(), "node monitor");
		reader.detach();
	}
}

// #pragma mark - Watching

uint32 NodeMonitor::_FlagsOf(const NodeWatch& watch) const
{
	// The kernel watch has to serve all watchers of the node together, so their flags are joined.
	uint32 flags = 0;
	for (const Watcher& watcher : watch.watchers)
		flags |= watcher.flags;
	return flags;
}

const NodeMonitor::Watcher* NodeMonitor::_WatcherOf(const node_ref& node,
                                                    const YMessenger& target) const
{
	auto found = fNodes.find(node);
	if (found == fNodes.end())
		return nullptr;
	for (const Watcher& watcher : found->second.watchers) {
		if (watcher.target == target)
			return &watcher;
	}
	return nullptr;
}

NodeMonitor::Watcher* NodeMonitor::_WatcherOf(const node_ref& node, const YMessenger& target)
{
	return const_cast<Watcher*>(std::as_const(*this)._WatcherOf(node, target));
}

// Adds, widens or gives back one target's watch on a node. Calls are counted: a target that
// watched a node twice has a count of 2, so the first stop leaves it watching and the second
// removes it.
status_t NodeMonitor::Watch(const node_ref* node, uint32 flags, const YMessenger& target)
{
	if (!target.IsValid())
		return Y_BAD_VALUE;
	if (!fInotify.IsValid())
		return Y_UNSUPPORTED;
	std::lock_guard<std::mutex> lock(fLock);
	fPass++;
	if ((flags & Y_WATCH_MOUNT) != 0)
		fMountWatchers[target]++;
	if (node == nullptr) {
		// With no node, a stop gives back one of the target's counted requests for mount notices.
		if (flags == Y_STOP_WATCHING) {
			auto found = fMountWatchers.find(target);
			if (found == fMountWatchers.end())
				return Y_BAD_VALUE;
			if (--found->second == 0)
				fMountWatchers.erase(found);
			return Y_OK;
		}
		return (flags & ~Y_WATCH_MOUNT) == 0 ? Y_OK : Y_BAD_VALUE;
	}

	flags &= Y_WATCH_ALL;
	Watcher* watcher = _WatcherOf(*node, target);
	if (flags == Y_STOP_WATCHING) {
		if (watcher == nullptr)
			return Y_BAD_VALUE;
		if (--watcher->count == 0)
			_Forget(*node, target);
		_Settle();
		return Y_OK;
	}
	// The limit counts pairs of node and target, so a target watching the same node again is not
	// held to it.
	if (watcher == nullptr && fWatchCount >= fLimit)
		return Y_NO_MEMORY;
	NodeWatch& watch = fNodes[*node];
	if (watcher == nullptr) {
		watch.watchers.push_back(Watcher{target, flags, 1});
		fWatchCount++;
	} else {
		watcher->flags |= flags;
		watcher->count++;
	}
	// The pointer to the watcher is looked up again after this, because push_back may have moved
	// the vector's elements and _Establish may have released the record.
	status_t status = _Establish(*node, watch);
	// Establishing leaves the node's record where it is.
	watcher = _WatcherOf(*node, target);
	if (status != Y_OK) {
		if (watcher != nullptr && --watcher->count == 0)
			_Forget(*node, target);
	} else if (auto behind = fBehind.find(target); behind != fBehind.end() && watcher != nullptr) {
		// A target that fell behind learns of this node's changes from now on.
		behind->second.places.emplace(*node, std::make_pair(watch.parent, watch.name));
		// The folder's present entries become the state that later changes are measured against
		// for this target.
		auto folder = fFolders.find(*node);
		if ((watcher->flags & Y_WATCH_DIRECTORY) != 0 && folder != fFolders.end())
			behind->second.folders.emplace(*node, folder->second.entries);
	}
	_Settle();
	return status;
}

status_t NodeMonitor::StopWatching(const YMessenger& target)
{
	std::lock_guard<std::mutex> lock(fLock);
	fPass++;
	fMountWatchers.erase(target);
	// The nodes are gathered first, since _Forget may erase from fNodes, which must not happen
	// during the walk. Here the target is removed whatever its counts are.
	std::vector<node_ref> touched;
	for (const auto& node : fNodes) {
		for (const Watcher& watcher : node.second.watchers) {
			if (watcher.target == target)
				touched.push_back(node.first);
		}
	}
	for (const node_ref& node : touched)
		_Forget(node, target);
	fBehind.erase(target);
	fOverfull.erase(target);
	fOutbox.Drop(target);
	_Settle();
	return Y_OK;
}

int32 NodeMonitor::Limit()
{
	std::lock_guard<std::mutex> lock(fLock);
	return fLimit;
}

status_t NodeMonitor::SetLimit(int32 limit)
{
	if (limit < 1)
		return Y_BAD_VALUE;
	// A limit lower than the present count drops no watch; it only makes Watch refuse new ones.
	std::lock_guard<std::mutex> lock(fLock);
	fLimit = limit;
	return Y_OK;
}

// Removes the target from the node whatever its count. If others remain, _Establish runs again,
// since their joined flags may need less: a folder of its own may go back to riding.
void NodeMonitor::_Forget(const node_ref& node, const YMessenger& target)
{
	auto found = fNodes.find(node);
	if (found == fNodes.end())
		return;
	std::vector<Watcher>& watchers = found->second.watchers;
	for (auto it = watchers.begin(); it != watchers.end(); ++it) {
		if (it->target == target) {
			watchers.erase(it);
			fWatchCount--;
			break;
		}
	}
	auto behind = fBehind.find(target);
	if (behind != fBehind.end()) {
		// Nothing is owed to it of a node it no longer watches.
		behind->second.places.erase(node);
		behind->second.folders.erase(node);
		behind->second.changed.erase(node);
	}
	if (watchers.empty())
		_Release(node);
	else
		_Establish(node);
}

status_t NodeMonitor::_Establish(const node_ref& node)
{
	auto found = fNodes.find(node);
	return found != fNodes.end() ? _Establish(node, found->second) : Y_OK;
}

// Brings the kernel side in line with the joined flags of the node's watchers. The node ends up
// with its own watch or riding on its folder's, and a node that changes from one to the other has
// the old folder marked for _Settle.
status_t NodeMonitor::_Establish(const node_ref& node, NodeWatch& watch)
{
	uint32 flags = _FlagsOf(watch);
	if (flags == 0) {
		_Release(node);
		return Y_OK;
	}
	if (node.device == Y_VOLUMES_ROOT_DEVICE) {
		watch.flags = flags; // the virtual folder changes only by mounts
		return Y_OK;
	}
	std::string path;
	bool listed = false;
	// A node that rides or has its own watch has a known place already, which the move handling
	// keeps up to date.
	if (!watch.riding && !watch.own) {
		status_t status = _Locate(node, watch, &path, &listed);
		if (status != Y_OK)
			return status;
	}

	// A volume's root has no folder on its volume to ride on.
	bool own =
	    watch.parent.device != node.device || (watch.isFolder && (flags & Y_WATCH_DIRECTORY) != 0);
	if (own) {
		if (!watch.isFolder) {
			// FIXME: a file mounted over another (a bind mount) cannot be watched.
			return Y_UNSUPPORTED;
		}
		FolderWatch* folder;
		status_t status = _WatchFolder(node, path, &folder);
		if (status != Y_OK)
			return status;
		watch.own = true;
		// The node leaves with its old flags, the ones it was counted with; the new ones would
		// leave the folder's counts wrong.
		if (watch.riding)
			_Unride(watch, watch.flags);
		// Stored before _SetMask, which reads these flags from the node's record to decide on
		// IN_ATTRIB.
		watch.flags = flags;
		return _SetMask(node, *folder);
	}
	if (watch.own) {
		watch.own = false;
		fMaybeUnused.insert(node);
	}
	if (watch.riding) {
		if (watch.flags != flags) {
			FolderWatch& folder = fFolders[watch.parent];
			// The old flags are taken out and the new ones counted in. A lone rider going from
			// stat to name watching leaves riders at 1 and brings ridersStat and ridersAttrib from
			// 1 to 0, so IN_MODIFY can go.
			_CountRider(folder, watch.flags, -1);
			_CountRider(folder, flags, 1);
			watch.flags = flags;
			fMaybeUnused.insert(watch.parent); // the mask may shrink
			return _SetMask(watch.parent, folder);
		}
		return Y_OK;
	}
	watch.flags = flags;
	// A listed node's folder is in fFolders by definition; otherwise its folder needs a watch
	// first.
	if (!listed) {
		std::string folderPath, leaf;
		split_path(path, &folderPath, &leaf);
		FolderWatch* folder;
		status_t status = _WatchFolder(watch.parent, folderPath, &folder);
		if (status != Y_OK)
			return status;
	}
	return _Ride(node, watch, flags, listed);
}

// Finds the folder and name that hold the node, trying the cheapest source first: the listings,
// then where the registry last saw it, then the registry's search for its path. The last two are
// checked by lstat, since the name may hold another node by now.
status_t NodeMonitor::_Locate(const node_ref& node, NodeWatch& watch, std::string* path,
                              bool* isListed)
{
	// Listed in a folder watched already: no system call at all.
	*isListed = false;
	auto listed = fListed.find(node);
	if (listed != fListed.end()) {
		watch.parent = listed->second.folder;
		watch.name = listed->second.entry->first;
		watch.isFolder = listed->second.entry->second.isFolder;
		// Only a watch of its own needs the path, and only a folder can have one, so other listed
		// nodes leave it empty.
		if (watch.isFolder) {
			std::string above = _Path(watch.parent, fFolders.find(watch.parent)->second);
			if (!above.empty())
				*path = join_path(above, watch.name);
		}
		*isListed = true;
		return Y_OK;
	}

	// Where a folder listing (or another look) last showed it.
	FolderRegistry& registry = FolderRegistry::Default();
	device_t folderDevice;
	inode_t folderNode;
	std::string name;
	struct stat st;
	if (registry.LastSeen(node.device, node.node, &folderDevice, &folderNode, &name)) {
		node_ref folder(folderDevice, folderNode);
		auto watched = fFolders.find(folder);
		std::string folderPath;
		if (watched != fFolders.end())
			folderPath = _Path(folder, watched->second);
		if (!folderPath.empty() ||
		    registry.FolderPath(folderDevice, folderNode, &folderPath) == Y_OK) {
			std::string candidate = join_path(folderPath, name);
			if (lstat(candidate.c_str(), &st) == 0 && stat_holds(st, node)) {
				watch.parent = node_ref(folderDevice, folderNode);
				watch.name = name;
				watch.isFolder = S_ISDIR(st.st_mode);
				*path = candidate;
				return Y_OK;
			}
		}
	}

	std::string found;
	if (registry.NodePath(node.device, node.node, &found) != Y_OK ||
	    lstat(found.c_str(), &st) != 0 || !stat_holds(st, node))
		return Y_ENTRY_NOT_FOUND;
	watch.isFolder = S_ISDIR(st.st_mode);
	*path = found;
	// The root has no folder above it. The virtual folder stands in as its parent, and the
	// differing device makes _Establish give it a watch of its own.
	if (found == "/") {
		watch.parent = node_ref(Y_VOLUMES_ROOT_DEVICE, Y_VOLUMES_ROOT_NODE);
		watch.name.assign(1, '/');
		return Y_OK;
	}
	std::string folderPath, leaf;
	split_path(found, &folderPath, &leaf);
	struct stat above;
	if (leaf.empty() || stat(folderPath.c_str(), &above) != 0)
		return Y_ENTRY_NOT_FOUND;
	// The folder a volume's root is mounted on is on another volume.
	watch.parent = node_ref(device_from_host(above.st_dev), above.st_ino);
	watch.name = leaf;
	// Remembering the folder now lets a later FolderPath for it start from a path that has just
	// been seen.
	if (watch.parent.device == node.device)
		registry.RememberFolder(watch.parent.device, watch.parent.node, folderPath);
	return Y_OK;
}

// Stat watchers count in both special counters, because a stat change can arrive as IN_MODIFY or
// IN_ATTRIB; attribute watchers need only IN_ATTRIB. A call with -1 must repeat the flags of the
// call with 1.
void NodeMonitor::_CountRider(FolderWatch& folder, uint32 flags, int32 sign)
{
	folder.riders += sign;
	if ((flags & Y_WATCH_STAT) != 0)
		folder.ridersStat += sign;
	if ((flags & (Y_WATCH_STAT | Y_WATCH_ATTR)) != 0)
		folder.ridersAttrib += sign;
}

// Makes the node depend on its folder's kernel watch. The folder must be in fFolders and the node
// must not be riding yet, or it would be counted twice.
status_t NodeMonitor::_Ride(const node_ref& node, NodeWatch& watch, uint32 flags, bool listed)
{
	auto folder = fFolders.find(watch.parent);
	if (folder == fFolders.end())
		return Y_ENTRY_NOT_FOUND;
	auto entry = listed ? folder->second.entries.end() : folder->second.entries.find(watch.name);
	if (!listed && (entry == folder->second.entries.end() || entry->second.node != node.node)) {
		// Made or moved there a moment ago, its event still to come: the
		// disk decides.
		std::string above = _Path(watch.parent, folder->second);
		struct stat st;
		if (above.empty() || lstat(join_path(above, watch.name).c_str(), &st) != 0 ||
		    !stat_holds(st, node)) {
			fMaybeUnused.insert(watch.parent);
			return Y_ENTRY_NOT_FOUND;
		}
		if (entry != folder->second.entries.end()) {
			// The listing still shows the node that held the name before, so its watchers are told
			// it is gone. Dropping it only marks folders in fMaybeUnused, so the folder iterator
			// stays valid.
			Change gone{watch.parent, watch.name, entry->second.node, entry->second.isFolder};
			_Unlist(watch.parent, folder->second, entry);
			Audience audience;
			_Removed(gone, audience);
		}
		// The last value marks the entry as early, listed ahead of its event. _ChildEvent then
		// knows that a removal under this name may concern the previous holder.
		_List(watch.parent, folder->second, watch.name, Entry{node.node, watch.isFolder, true});
	}
	watch.riding = true;
	_CountRider(folder->second, flags, 1);
	return _SetMask(watch.parent, folder->second);
}

// The flags must be those the node was counted with. A folder that has ended is no longer in
// fFolders and needs no counting.
void NodeMonitor::_Unride(NodeWatch& watch, uint32 flags)
{
	watch.riding = false;
	auto folder = fFolders.find(watch.parent);
	if (folder == fFolders.end())
		return;
	_CountRider(folder->second, flags, -1);
	fMaybeUnused.insert(watch.parent);
}

// Erases the record and its hold on folders but leaves fWatchCount alone: _Forget has lowered it
// for each watcher already, and _Drop does so itself.
void NodeMonitor::_Release(const node_ref& node)
{
	auto found = fNodes.find(node);
	if (found == fNodes.end())
		return;
	if (found->second.riding)
		_Unride(found->second, found->second.flags);
	if (found->second.own)
		fMaybeUnused.insert(node);
	fNodes.erase(found);
}

void NodeMonitor::_Drop(const node_ref& node)
{
	auto found = fNodes.find(node);
	if (found == fNodes.end())
		return;
	// The watchers are still in the record here, so all are given back at once: three watchers
	// lower the count by 3.
	fWatchCount -= static_cast<int32>(found->second.watchers.size());
	_Release(node);
}

status_t NodeMonitor::_Relocate(const node_ref& node, NodeWatch& watch, const node_ref& folder,
                                const std::string& name)
{
	// With its own watch, or within the same folder, only the place changes and no count moves.
	if (!watch.riding || watch.parent == folder) {
		watch.parent = folder;
		watch.name = name;
		return Y_OK;
	}
	// Must come before the parent is overwritten, since _Unride finds the old folder through it.
	_Unride(watch, watch.flags);
	watch.parent = folder;
	watch.name = name;
	FolderWatch* watched;
	status_t status = _WatchFolder(folder, std::string(), &watched);
	if (status != Y_OK)
		return status;
	// The new folder may have been unwatched until now; riding on it keeps the moved node in
	// sight.
	return _Ride(node, watch, watch.flags);
}

// #pragma mark - Notices

void NodeMonitor::_Post(const YMessenger& target, const std::shared_ptr<YMessage>& notice,
                        Kind kind, const node_ref& node)
{
	// A target that is behind gets no message. Stat and attribute changes leave a flag for the
	// node, however many there are; other notices leave no mark here.
	auto behind = fBehind.find(target);
	if (behind != fBehind.end()) {
		// Made good when it has caught up.
		if (kind == kStatNotice)
			behind->second.changed[node] |= Y_WATCH_STAT;
		else if (kind == kAttrNotice)
			behind->second.changed[node] |= Y_WATCH_ATTR;
		return;
	}
	// The target is only noted here, because the maps may be half changed; _Settle takes its
	// snapshot once they agree again.
	if (fOutbox.Post(target, notice))
		fOverfull.insert(target);
}

void NodeMonitor::_Tell(const node_ref& node, uint32 flags, const std::shared_ptr<YMessage>& notice,
                        Audience& audience, Kind kind)
{
	auto found = fNodes.find(node);
	if (found == fNodes.end())
		return;
	for (const Watcher& watcher : found->second.watchers) {
		// The insertion into reached stands last, so a target is entered only when it is really
		// told. Sharing one Audience between calls gives a target that watches both a file and its
		// folder a single notice.
		if ((watcher.flags & flags) == 0 ||
		    (audience.only != nullptr && watcher.target != *audience.only) ||
		    !audience.reached.insert(watcher.target).second)
			continue;
		_Post(watcher.target, notice, kind, node);
	}
}

// Tells the folder's watchers and then the node's own that an entry is gone, and lets the node go.
// With audience.only set it only informs that one target and changes nothing.
void NodeMonitor::_Removed(const Change& gone, Audience& audience)
{
	node_ref child(gone.folder.device, gone.node);
	std::shared_ptr<YMessage> notice =
	    entry_notice(Y_ENTRY_REMOVED, gone.folder.device, gone.folder.node, gone.node, gone.name);
	_Tell(gone.folder, Y_WATCH_DIRECTORY, notice, audience);
	auto watch = fNodes.find(child);
	if (watch != fNodes.end() && !watch->second.removalSent)
		_Tell(child, Y_WATCH_ALL, notice, audience);
	if (audience.only != nullptr)
		return; // telling one target what the monitor knows already
	if (watch != fNodes.end()) {
		// A folder with its own watch keeps its record until the kernel's last event; this flag
		// stops _SelfEvent from announcing the same removal again.
		watch->second.removalSent = true;
		// A folder watched itself ends with its kernel watch.
		if (!watch->second.own)
			_Drop(child);
	}
	FolderRegistry::Default().Forget(child.device, child.node);
}

// Tells of a move once to those watching either folder or the node's name, then carries the node's
// record to its new place.
void NodeMonitor::_Moved(const Change& gone, const Change& to, Audience& audience)
{
	node_ref child(to.folder.device, to.node);
	std::shared_ptr<YMessage> notice =
	    moved_notice(child.device, gone.folder.node, to.folder.node, child.node, to.name);
	_Tell(gone.folder, Y_WATCH_DIRECTORY, notice, audience);
	_Tell(to.folder, Y_WATCH_DIRECTORY, notice, audience);
	_Tell(child, Y_WATCH_NAME, notice, audience);
	if (audience.only != nullptr)
		return;
	auto watch = fNodes.find(child);
	if (watch != fNodes.end() && _Relocate(child, watch->second, to.folder, to.name) != Y_OK) {
		// Out of reach where it went: its watchers are told it is gone.
		Audience all;
		// A fresh Audience is needed, since the targets just told of the move would otherwise be
		// skipped.
		_Tell(child, Y_WATCH_ALL,
		      entry_notice(Y_ENTRY_REMOVED, child.device, to.folder.node, child.node, to.name),
		      all);
		_Drop(child);
	}
	if (to.isFolder) {
		auto folder = fFolders.find(to.folder);
		std::string above = folder != fFolders.end() ? _Path(to.folder, folder->second) : "";
		if (!above.empty()) {
			std::string path = join_path(above, to.name);
			FolderRegistry::Default().FolderMoved(child.device, child.node, path);
			auto moved = fFolders.find(child);
			if (moved != fFolders.end()) {
				// The folder's own record gets the new path at once and counts as checked for this
				// pass.
				moved->second.path = path;
				moved->second.checked = fPass;
			}
		}
	}
}

// Handles the move of a folder that was not seen arriving anywhere: the new place comes from the
// registry. from is the folder it was seen leaving, or null when the departure was not seen
// either. False means that it could not be found.
bool NodeMonitor::_FollowMove(const node_ref& node, NodeWatch& watch, const node_ref* from)
{
	std::string path;
	if (FolderRegistry::Default().FolderPath(node.device, node.node, &path) != Y_OK)
		return false;
	std::string folder, leaf;
	split_path(path, &folder, &leaf);
	struct stat above;
	if (leaf.empty() || stat(folder.c_str(), &above) != 0)
		return false;
	node_ref to(device_from_host(above.st_dev), above.st_ino);
	node_ref oldFolder = from != nullptr ? *from : watch.parent;
	auto self = fFolders.find(node);
	// The path is refreshed even when the name and parent prove unchanged.
	if (self != fFolders.end()) {
		self->second.path = path;
		self->second.checked = fPass;
	}
	if (to == watch.parent && leaf == watch.name && from == nullptr)
		return true; // nothing changed
	Audience audience;
	std::shared_ptr<YMessage> notice =
	    moved_notice(node.device, oldFolder.node, to.node, node.node, leaf);
	_Tell(node, Y_WATCH_NAME, notice, audience);
	_Tell(oldFolder, Y_WATCH_DIRECTORY, notice, audience);
	_Tell(to, Y_WATCH_DIRECTORY, notice, audience);
	watch.parent = to;
	watch.name = leaf;
	FolderRegistry::Default().FolderMoved(node.device, node.node, path);
	return true;
}

void NodeMonitor::AttributeWritten(device_t device, inode_t node, const char* name)
{
	std::lock_guard<std::mutex> lock(fLock);
	node_ref ref(device, node);
	auto watch = fNodes.find(ref);
	if (watch == fNodes.end())
		return;
	// Recorded whoever is watching, so that _StatChanged can recognise the kernel's event for this
	// same write.
	watch->second.ownAttributeWrite = system_time();
	std::shared_ptr<YMessage> notice = node_notice(Y_ATTR_CHANGED, device, node);
	notice->AddString("attr", name);
	Audience audience;
	_Tell(ref, Y_WATCH_ATTR, notice, audience, kAttrNotice);
	_Settle();
}

// #pragma mark - Events

void NodeMonitor::_StatChanged(const node_ref& node, NodeWatch& watch, uint32 mask, Pass& pass)
{
	// Repeated changes give one notice per node until _Run clears the set, so a burst of writes
	// read together is told once.
	if (pass.statSent.insert(node).second) {
		Audience audience;
		_Tell(node, Y_WATCH_STAT, node_notice(Y_STAT_CHANGED, node.device, node.node), audience,
		      kStatNotice);
	}
	// Perhaps another program's attribute: which one, inotify does not say.
	if ((mask & IN_ATTRIB) != 0 && system_time() - watch.ownAttributeWrite > kOwnWriteWindow &&
	    pass.attributesSent.insert(node).second) {
		// Times are in microseconds: after a named write at 1000000, an event at 1200000 falls
		// inside the window of 500000 and is dropped, while one at 1600000 gets here. The separate
		// Audience lets a target that watches both kinds receive both notices.
		Audience audience;
		_Tell(node, Y_WATCH_ATTR, node_notice(Y_ATTR_CHANGED, node.device, node.node), audience,
		      kAttrNotice);
	}
}

// Brings the listing up to date with an event about a named entry and tells of the change. The
// event carries just the name, so arrivals are looked up on disk and departures in the listing.
void NodeMonitor::_ChildEvent(const node_ref& folder, FolderWatch& watch,
                              const inotify_event& event, Pass& pass)
{
	std::string name = event.name;
	Audience audience;
	if ((event.mask & (IN_CREATE | IN_MOVED_TO)) != 0) {
		std::string folderPath = _Path(folder, watch);
		if (folderPath.empty())
			return;
		std::string path = join_path(folderPath, name);
		struct stat st;
		if (lstat(path.c_str(), &st) != 0)
			return; // gone again already: its removal follows
		Change came{folder, name, static_cast<inode_t>(st.st_ino), S_ISDIR(st.st_mode)};
		auto replaced = watch.entries.find(name);
		// A rename onto an existing name brings no deletion event for the node that was there, so
		// its removal is told here. It has its own Audience so that the same targets still hear of
		// the arrival.
		if (replaced != watch.entries.end() && replaced->second.node != came.node) {
			Change gone{folder, name, replaced->second.node, replaced->second.isFolder};
			_Unlist(folder, watch, replaced);
			Audience others;
			_Removed(gone, others);
		}
		_List(folder, watch, name, Entry{came.node, came.isFolder});
		if (came.isFolder)
			FolderRegistry::Default().RememberFolder(folder.device, came.node, path);
		else
			FolderRegistry::Default().RememberNode(folder.device, came.node, folder.device,
			                                       folder.node, name);

		// Both halves of a rename carry the same cookie. If node 12 left with cookie 7 and the
		// name arriving with cookie 7 holds 12, one move is told; if another node is there, the
		// arrival counts as new and the departure waits for _FlushMoves.
		auto pending = fPendingMoves.find(event.cookie);
		if ((event.mask & IN_MOVED_TO) != 0 && pending != fPendingMoves.end() &&
		    pending->second.node == came.node) {
			Change gone{pending->second.from, pending->second.name, came.node, came.isFolder};
			fPendingMoves.erase(pending);
			_Moved(gone, came, audience);
			// A moved folder with its own watch also reports the move itself; this keeps
			// _SelfEvent from telling it twice.
			pass.moved.insert(node_ref(folder.device, came.node));
			return;
		}
		// Made here, or moved in from where no watch sees.
		_Tell(folder, Y_WATCH_DIRECTORY,
		      entry_notice(Y_ENTRY_CREATED, folder.device, folder.node, came.node, name), audience);
		return;
	}

	auto entry = watch.entries.find(name);
	if (entry == watch.entries.end())
		return; // never seen: nobody was told of it either
	node_ref child(folder.device, entry->second.node);
	if ((event.mask & (IN_DELETE | IN_MOVED_FROM)) != 0) {
		struct stat st;
		std::string folderPath;
		if (entry->second.early && !(folderPath = _Path(folder, watch)).empty() &&
		    lstat(join_path(folderPath, name).c_str(), &st) == 0 && stat_holds(st, child))
			return; // about the entry that held the name before the one listed

		// Copied before _Unlist erases the entry it comes from.
		Change gone{folder, name, entry->second.node, entry->second.isFolder};
		_Unlist(folder, watch, entry);
		// The entry leaves the listing now, but nobody is told until its other half arrives or the
		// wait runs out.
		if ((event.mask & IN_MOVED_FROM) != 0)
			fPendingMoves[event.cookie] =
			    PendingMove{folder, name, gone.node, gone.isFolder, system_time()};
		else
			_Removed(gone, audience);
		return;
	}
	// A change of an entry's stat record or attributes.
	auto node = fNodes.find(child);
	// A folder with its own watch reports its changes through _SelfEvent, so the event from its
	// parent is passed over.
	if (node != fNodes.end() && node->second.riding && node->second.parent == folder)
		_StatChanged(child, node->second, event.mask, pass);
}

// Handles events about a watched folder itself. If the folder is watched only for its riders,
// there is nobody to tell, and a move just makes its path be looked for again.
void NodeMonitor::_SelfEvent(const node_ref& folder, FolderWatch& watch, uint32 mask, Pass& pass)
{
	if ((mask & IN_MOVE_SELF) != 0)
		watch.checked = 0; // its path is looked for again
	auto found = fNodes.find(folder);
	if (found == fNodes.end() || !found->second.own)
		return;
	NodeWatch& self = found->second;
	if ((mask & IN_MOVE_SELF) != 0 && pass.moved.count(folder) == 0) {
		// Moved where no folder watch saw it arrive.
		for (auto it = fPendingMoves.begin(); it != fPendingMoves.end(); ++it) {
			// The departure was seen but no arrival: the pending half is taken out, so that
			// _FlushMoves does not report the folder as gone.
			if (it->second.node == folder.node && it->second.from.device == folder.device) {
				node_ref from = it->second.from;
				fPendingMoves.erase(it);
				_FollowMove(folder, self, &from);
				pass.moved.insert(folder);
				return;
			}
		}
		if (_FollowMove(folder, self, nullptr))
			pass.moved.insert(folder);
	}
	// Watchers hear of the deletion now, while the records stay until IN_IGNORED brings
	// _FolderEnded.
	if ((mask & IN_DELETE_SELF) != 0 && !self.removalSent) {
		Audience audience;
		_Tell(
		    folder, Y_WATCH_ALL,
		    entry_notice(Y_ENTRY_REMOVED, folder.device, self.parent.node, folder.node, self.name),
		    audience);
		self.removalSent = true;
	}
	if ((mask & IN_ATTRIB) != 0)
		_StatChanged(folder, self, mask, pass);
}

void NodeMonitor::_HandleEvent(const inotify_event& event, Pass& pass)
{
	// The kernel dropped events, so the listings can no longer be relied on. Such a record belongs
	// to no watch and must be handled before the lookup by descriptor.
	if ((event.mask & IN_Q_OVERFLOW) != 0) {
		_Rescan();
		return;
	}
	auto byWd = fByWd.find(event.wd);
	// Events may still be queued for a watch that was removed, including the IN_IGNORED its
	// removal causes.
	if (byWd == fByWd.end())
		return;
	// A copy, because _FolderEnded erases the map element it comes from.
	node_ref folder = byWd->second;
	auto found = fFolders.find(folder);
	if (found == fFolders.end())
		return;
	if ((event.mask & IN_IGNORED) != 0) {
		_FolderEnded(folder); // the kernel ended the watch
		return;
	}
	// A name means that the event concerns an entry of the folder; without one it concerns the
	// folder itself.
	if (event.len > 0 && event.name[0] != '\0')
		_ChildEvent(folder, found->second, event, pass);
	else
		_SelfEvent(folder, found->second, event.mask, pass);
}

// Gives up on departures whose arrival was not seen in time. One from 1000000 is kept at 1015000,
// as 15000 is less than 20000 microseconds, and is taken out at 1021000. With all set, age does
// not matter.
void NodeMonitor::_FlushMoves(bool all)
{
	bigtime_t now = system_time();
	std::vector<Change> gone;
	for (auto it = fPendingMoves.begin(); it != fPendingMoves.end();) {
		if (!all && now - it->second.when < kMovePairWaitMs * 1000) {
			++it;
			continue;
		}
		const PendingMove& move = it->second;
		gone.push_back(Change{move.from, move.name, move.node, move.isFolder});
		it = fPendingMoves.erase(it);
	}
	if (!gone.empty())
		_Vanished(gone);
}

// Compares the mounts with the devices known before: with {5, 8} known and {5, 9} now mounted, 9
// is announced as mounted and 8 as unmounted.
void NodeMonitor::_MountsChanged()
{
	std::vector<MountEntry> mounts = parse_mountinfo(read_all(fMountInfo.Get()));
	std::set<device_t> devices = mounted_devices(mounts);
	std::vector<std::shared_ptr<YMessage>> notices;
	for (const MountEntry& mount : mounts) {
		if (fMountedDevices.count(mount.device) > 0)
			continue;
		// Entered at once, so that a second mount of the same device in this list makes no second
		// notice.
		fMountedDevices.insert(mount.device);
		auto message = std::make_shared<YMessage>(Y_NODE_MONITOR);
		message->AddInt32("opcode", Y_DEVICE_MOUNTED);
		message->AddInt32("new device", mount.device);
		// The folder it is mounted on, as its own folder lists it (the
		// node under the mount).
		std::string folder, leaf;
		split_path(mount.mountPoint, &folder, &leaf);
		UniqueFd above(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
		struct stat aboveStat;
		if (!leaf.empty() && above.IsValid() && fstat(above.Get(), &aboveStat) == 0) {
			// A stat of the mount point would give the mounted root, so the folder above is read
			// for the inode it lists. If that fails, the notice goes out without the folder's
			// fields.
			FolderReader reader(above.Get());
			const char* name;
			inode_t inode;
			unsigned char type;
			while (reader.Next(&name, &inode, &type) == Y_OK) {
				if (leaf == name) {
					message->AddInt32("device", device_from_host(aboveStat.st_dev));
					message->AddInt64("directory", inode);
					break;
				}
			}
		}
		notices.push_back(message);
	}
	for (device_t device : fMountedDevices) {
		if (devices.count(device) == 0)
			notices.push_back(make_notice(Y_DEVICE_UNMOUNTED, device));
	}
	fMountedDevices = devices;
	// Mount notices are few: they are never held back.
	for (const std::shared_ptr<YMessage>& notice : notices) {
		for (const auto& watcher : fMountWatchers) {
			if (fOutbox.Post(watcher.first, notice))
				fOverfull.insert(watcher.first);
		}
	}
}

// The reader thread: waits without the lock, then handles all that has arrived while holding it.
// An error of poll other than an interruption ends the thread.
void NodeMonitor::_Run()
{
	// Aligned for the records the kernel writes into it.
	std::vector<inotify_event> storage(65536 / sizeof(inotify_event));
	char* buffer = reinterpret_cast<char*>(storage.data());
	const size_t size = storage.size() * sizeof(inotify_event);
	while (true) {
		pollfd fds[2] = {{fInotify.Get(), POLLIN, 0}, {fMountInfo.Get(), POLLPRI, 0}};
		bool waiting;
		{
			std::lock_guard<std::mutex> lock(fLock);
			waiting = !fPendingMoves.empty();
		}
		// With a departure pending, the wait is cut to 20 ms so that _FlushMoves gets its turn
		// even if no event follows; otherwise it lasts until something happens.
		int ready = poll(fds, fMountInfo.IsValid() ? 2 : 1, waiting ? kMovePairWaitMs : -1);
		if (ready < 0 && errno != EINTR)
			return;
		std::lock_guard<std::mutex> lock(fLock);
		fPass++;
		if ((fds[0].revents & POLLIN) != 0) {
			Pass pass;
			ssize_t length;
			// The descriptor does not block, so reading goes on until the queue is empty.
			while ((length = read(fInotify.Get(), buffer, size)) > 0) {
				for (size_t at = 0; at + sizeof(inotify_event) <= static_cast<size_t>(length);) {
					const inotify_event* event =
					    reinterpret_cast<const inotify_event*>(buffer + at);
					// Records vary in length: a 16 byte header followed by 16 bytes of name makes
					// the next one start 32 bytes on.
					size_t record = sizeof(inotify_event) + event->len;
					if (at + record > static_cast<size_t>(length))
						break;
					// _ChildEvent takes the name as a C string, so a record whose name has no
					// terminator is passed over.
					if (event->len == 0 || memchr(event->name, '\0', event->len) != nullptr)
						_HandleEvent(*event, pass);
					at += record;
				}
				// Cleared for each buffer, so changes read later are told again. The moved set
				// lasts until the queue is empty, since a folder's own move event may come in a
				// later buffer than its arrival.
				pass.statSent.clear();
				pass.attributesSent.clear();
			}
		}
		// Runs after the queue is read, so an arrival already waiting there is matched before its
		// departure is given up.
		_FlushMoves(false);
		if (fMountInfo.IsValid() && (fds[1].revents & (POLLPRI | POLLERR)) != 0)
			_MountsChanged();
		_Settle();
	}
}

void NodeMonitor::CaughtUp(const YMessenger& target)
{
	std::lock_guard<std::mutex> lock(fLock);
	auto found = fBehind.find(target);
	if (found == fBehind.end())
		return;
	Behind behind = std::move(found->second);
	// The target leaves fBehind before the resync, or _Post would hold back the very notices that
	// bring it up to date.
	fBehind.erase(found);
	_Resync(target, behind);
	_Settle();
}

void NodeMonitor::TargetGone(const YMessenger& target)
{
	// StopWatching takes fLock, which is not recursive, so this must not be called with the lock
	// held.
	StopWatching(target);
}

} // namespace YPrivate

status_t watch_node(const node_ref* node, uint32 flags, YMessenger target)
{
	return YPrivate::NodeMonitor::Default().Watch(node, flags, target);
}

status_t stop_watching(YMessenger target)
{
	return YPrivate::NodeMonitor::Default().StopWatching(target);
}

status_t stop_watching(const YHandler* handler, const YLooper* looper)
{
	return stop_watching(YMessenger(handler, looper));
}

// Asking for the limit also makes the monitor if there is none yet.
int32 node_monitor_limit()
{
	return YPrivate::NodeMonitor::Default().Limit();
}

status_t set_node_monitor_limit(int32 limit)
{
	return YPrivate::NodeMonitor::Default().SetLimit(limit);
}
