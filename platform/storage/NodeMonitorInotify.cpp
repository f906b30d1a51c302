#include "storage/NodeMonitor.h"

#include "app/Message.h"
#include "app/Refs.h"
#include "kernel/OS.h"
#include "storage/AttributeNotices.h"
#include "storage/FolderRegistry.h"
#include "storage/HostFiles.h"
#include "storage/MountTable.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <set>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace YPrivate {

namespace {

// A target that takes no notice for this long loses it, so that one stuck
// window does not hold up every other's.
const bigtime_t kSendTimeout = 1000000;
// How long a "moved from" waits for the "moved to" that makes it a move
// between watched folders.
const int kMovePairWaitMs = 20;
// inotify cannot tell an attribute change from a chmod: right after the
// layer's own (named) attribute notice, the nameless one it causes is dropped.
const bigtime_t kOwnWriteWindow = 500000;

struct Delivery
{
	YMessenger target;
	YMessage message;
};

YMessage notice(int32 opcode, device_t device)
{
	YMessage message(Y_NODE_MONITOR);
	message.AddInt32("opcode", opcode);
	message.AddInt32("device", device);
	return message;
}

class NodeMonitor
{
public:
	static NodeMonitor& Default()
	{
		static NodeMonitor* monitor = new NodeMonitor; // lives to the end of the process
		return *monitor;
	}

	status_t Watch(const node_ref* node, uint32 flags, const YMessenger& target);
	status_t StopWatching(const YMessenger& target);
	int32 Limit();
	status_t SetLimit(int32 limit);
	void AttributeWritten(device_t device, inode_t node, const char* name);

private:
	struct NodeWatch
	{
		int wd = -1;
		uint32 mask = 0;
		UniqueFd pathFd; // with Y_WATCH_NAME: follows the node wherever it goes
		bool isFolder = false;
		node_ref parent; // its folder and name there, as last known
		std::string name;
		bool hasEntries = false; // a folder's entries, for Y_WATCH_DIRECTORY
		std::unordered_map<std::string, inode_t> entries;
		bool removalSent = false;
		bigtime_t ownAttributeWrite = 0;
	};
	struct Watcher
	{
		uint32 flags;
		int32 count;
	};
	struct PendingMove
	{
		node_ref from;
		std::string name;
		inode_t node;
		bool isFolder;
		bigtime_t when;
	};

	NodeMonitor();
	void _Run();
	uint32 _FlagsFor(const node_ref& node) const;
	status_t _Establish(const node_ref& node);
	void _Drop(const node_ref& node);
	// Ends one target's watch of a node, and the node's watch with the last.
	void _Forget(const node_ref& node, const YMessenger& target);
	std::string _PathOf(const node_ref& node, const NodeWatch& watch) const;
	void _TakeEntries(NodeWatch& watch, const std::string& path);
	void _Deliver(std::vector<Delivery>& out, const node_ref& node, uint32 flags,
	              const YMessage& message, std::set<YMessenger>& reached) const;
	void _HandleEvent(const inotify_event& event, std::vector<Delivery>& out,
	                  std::set<node_ref>& moved, std::set<node_ref>& statSent);
	void _ChildEvent(const node_ref& folder, NodeWatch& watch, const inotify_event& event,
	                 std::vector<Delivery>& out, std::set<node_ref>& moved);
	bool _FollowMove(const node_ref& node, NodeWatch& watch, const node_ref* from,
	                 std::vector<Delivery>& out);
	void _FlushMoves(std::vector<Delivery>& out);
	void _MountsChanged(std::vector<Delivery>& out);
	void _Send(std::vector<Delivery>& deliveries);

	mutable std::mutex fLock;
	UniqueFd fInotify;
	UniqueFd fMountInfo;
	// The watches of each node, by target; fWatchCount counts them all.
	std::map<node_ref, std::map<YMessenger, Watcher>> fWatchers;
	int32 fWatchCount = 0;
	std::map<YMessenger, int32> fMountWatchers;
	std::map<node_ref, NodeWatch> fNodes;
	std::unordered_map<int, node_ref> fByWd;
	std::map<uint32, PendingMove> fPendingMoves;
	std::set<device_t> fMountedDevices;
	int32 fLimit;
};

void attribute_hook(device_t device, inode_t node, const char* name)
{
	NodeMonitor::Default().AttributeWritten(device, node, name);
}

uint32 inotify_mask(uint32 flags, bool folder)
{
	uint32 mask = IN_DELETE_SELF | IN_MOVE_SELF;
	// A file watched by name is held by a descriptor, which keeps its removal
	// from being told: the change of its link count tells it instead.
	if ((flags & (Y_WATCH_STAT | Y_WATCH_ATTR)) != 0 || ((flags & Y_WATCH_NAME) != 0 && !folder))
		mask |= IN_ATTRIB;
	if ((flags & Y_WATCH_STAT) != 0 && !folder)
		mask |= IN_MODIFY;
	if ((flags & Y_WATCH_DIRECTORY) != 0 && folder)
		mask |= IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
	return mask;
}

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
	lseek(fd, 0, SEEK_SET);
	ssize_t length;
	while ((length = read(fd, buffer, sizeof(buffer))) > 0)
		text.append(buffer, length);
	return text;
}

NodeMonitor::NodeMonitor() : fLimit(Y_DEFAULT_NODE_MONITOR_LIMIT)
{
	fInotify.Reset(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
	fMountInfo.Reset(open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC));
	if (fMountInfo.IsValid())
		fMountedDevices = mounted_devices(parse_mountinfo(read_all(fMountInfo.Get())));
	set_attribute_notice_hook(attribute_hook);
	if (fInotify.IsValid())
		std::thread([this] { _Run(); }).detach();
}

uint32 NodeMonitor::_FlagsFor(const node_ref& node) const
{
	uint32 flags = 0;
	auto found = fWatchers.find(node);
	if (found != fWatchers.end()) {
		for (const auto& watcher : found->second)
			flags |= watcher.second.flags;
	}
	return flags;
}

std::string NodeMonitor::_PathOf(const node_ref& node, const NodeWatch& watch) const
{
	std::string path;
	if (watch.pathFd.IsValid() && fd_path(watch.pathFd.Get(), &path) == Y_OK)
		return path;
	if (FolderRegistry::Default().NodePath(node.device, node.node, &path) == Y_OK)
		return path;
	return std::string();
}

void NodeMonitor::_TakeEntries(NodeWatch& watch, const std::string& path)
{
	watch.entries.clear();
	UniqueFd folder(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
	if (!folder.IsValid())
		return;
	FolderReader reader(folder.Get());
	const char* name;
	inode_t inode;
	unsigned char type;
	while (reader.Next(&name, &inode, &type) == Y_OK)
		watch.entries[name] = inode;
	watch.hasEntries = true;
}

status_t NodeMonitor::_Establish(const node_ref& node)
{
	uint32 flags = _FlagsFor(node);
	if (flags == 0) {
		_Drop(node);
		return Y_OK;
	}
	if (node.device == Y_VOLUMES_ROOT_DEVICE) {
		fNodes[node]; // the virtual folder changes only by mounts
		return Y_OK;
	}

	auto existing = fNodes.find(node);
	bool isNew = existing == fNodes.end();
	NodeWatch fresh;
	NodeWatch& watch = isNew ? fresh : existing->second;
	std::string path = _PathOf(node, watch);
	if (path.empty())
		return Y_ENTRY_NOT_FOUND;
	struct stat st;
	if (lstat(path.c_str(), &st) != 0 || device_from_host(st.st_dev) != node.device ||
	    static_cast<inode_t>(st.st_ino) != node.node)
		return Y_ENTRY_NOT_FOUND;
	watch.isFolder = S_ISDIR(st.st_mode);

	uint32 mask = inotify_mask(flags, watch.isFolder);
	if ((mask & ~watch.mask) != 0 || watch.wd < 0) {
		mask |= watch.mask;
		int wd = inotify_add_watch(fInotify.Get(), path.c_str(), mask | IN_DONT_FOLLOW);
		if (wd < 0) {
			// inotify's own limit is the user's, across processes.
			return errno == ENOSPC ? Y_NO_MEMORY : status_from_errno(errno);
		}
		// The path must still hold the node it held a moment ago.
		if (lstat(path.c_str(), &st) != 0 || static_cast<inode_t>(st.st_ino) != node.node) {
			if (fByWd.count(wd) == 0)
				inotify_rm_watch(fInotify.Get(), wd);
			return Y_ENTRY_NOT_FOUND;
		}
		watch.wd = wd;
		watch.mask = mask;
	}
	// Files watched by name are followed by a descriptor. Not folders: a
	// descriptor would keep a removed folder from being told of, and the
	// folder registry finds a moved folder again.
	if ((flags & Y_WATCH_NAME) != 0 && !watch.isFolder && !watch.pathFd.IsValid()) {
		watch.pathFd.Reset(open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
		struct stat opened;
		if (watch.pathFd.IsValid() && (fstat(watch.pathFd.Get(), &opened) != 0 ||
		                               static_cast<inode_t>(opened.st_ino) != node.node))
			watch.pathFd.Reset();
	}
	if ((flags & Y_WATCH_DIRECTORY) != 0 && watch.isFolder && !watch.hasEntries)
		_TakeEntries(watch, path);
	if (isNew || watch.name.empty()) {
		std::string folder, leaf;
		split_path(path, &folder, &leaf);
		struct stat above;
		if (path == "/") {
			watch.parent = node_ref(Y_VOLUMES_ROOT_DEVICE, Y_VOLUMES_ROOT_NODE);
			watch.name.assign(1, '/');
		} else if (stat(folder.c_str(), &above) == 0) {
			watch.parent = node_ref(device_from_host(above.st_dev), above.st_ino);
			watch.name = leaf;
		}
	}
	if (isNew) {
		fByWd[watch.wd] = node;
		fNodes.emplace(node, std::move(fresh));
	}
	return Y_OK;
}

void NodeMonitor::_Forget(const node_ref& node, const YMessenger& target)
{
	auto found = fWatchers.find(node);
	if (found == fWatchers.end())
		return;
	if (found->second.erase(target) > 0)
		fWatchCount--;
	if (found->second.empty())
		fWatchers.erase(found);
	_Establish(node);
}

void NodeMonitor::_Drop(const node_ref& node)
{
	auto found = fNodes.find(node);
	if (found == fNodes.end())
		return;
	if (found->second.wd >= 0) {
		// Several node_refs never share a descriptor: one inode, one watch.
		fByWd.erase(found->second.wd);
		inotify_rm_watch(fInotify.Get(), found->second.wd);
	}
	fNodes.erase(found);
}

status_t NodeMonitor::Watch(const node_ref* node, uint32 flags, const YMessenger& target)
{
	if (!target.IsValid())
		return Y_BAD_VALUE;
	if (!fInotify.IsValid())
		return Y_UNSUPPORTED;
	std::lock_guard<std::mutex> lock(fLock);
	if ((flags & Y_WATCH_MOUNT) != 0)
		fMountWatchers[target]++;
	if (node == nullptr) {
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
	std::map<YMessenger, Watcher>& targets = fWatchers[*node];
	auto found = targets.find(target);
	if (flags == Y_STOP_WATCHING) {
		if (found == targets.end()) {
			if (targets.empty())
				fWatchers.erase(*node);
			return Y_BAD_VALUE;
		}
		if (--found->second.count == 0)
			_Forget(*node, target);
		return Y_OK;
	}
	if (found == targets.end()) {
		if (fWatchCount >= fLimit) {
			if (targets.empty())
				fWatchers.erase(*node);
			return Y_NO_MEMORY;
		}
		found = targets.emplace(target, Watcher{flags, 1}).first;
		fWatchCount++;
	} else {
		found->second.flags |= flags;
		found->second.count++;
	}
	status_t status = _Establish(*node);
	if (status != Y_OK && --found->second.count == 0)
		_Forget(*node, target);
	return status;
}

status_t NodeMonitor::StopWatching(const YMessenger& target)
{
	std::lock_guard<std::mutex> lock(fLock);
	fMountWatchers.erase(target);
	std::vector<node_ref> touched;
	for (const auto& node : fWatchers) {
		if (node.second.count(target) > 0)
			touched.push_back(node.first);
	}
	for (const node_ref& node : touched)
		_Forget(node, target);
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
	std::lock_guard<std::mutex> lock(fLock);
	fLimit = limit;
	return Y_OK;
}

void NodeMonitor::_Deliver(std::vector<Delivery>& out, const node_ref& node, uint32 flags,
                           const YMessage& message, std::set<YMessenger>& reached) const
{
	auto found = fWatchers.find(node);
	if (found == fWatchers.end())
		return;
	for (const auto& watcher : found->second) {
		if ((watcher.second.flags & flags) != 0 && reached.insert(watcher.first).second)
			out.push_back(Delivery{watcher.first, message});
	}
}

void NodeMonitor::AttributeWritten(device_t device, inode_t node, const char* name)
{
	std::vector<Delivery> out;
	{
		std::lock_guard<std::mutex> lock(fLock);
		node_ref ref(device, node);
		auto watch = fNodes.find(ref);
		if (watch == fNodes.end())
			return;
		watch->second.ownAttributeWrite = system_time();
		YMessage message = notice(Y_ATTR_CHANGED, device);
		message.AddInt64("node", node);
		message.AddString("attr", name);
		std::set<YMessenger> reached;
		_Deliver(out, ref, Y_WATCH_ATTR, message, reached);
	}
	_Send(out);
}

bool NodeMonitor::_FollowMove(const node_ref& node, NodeWatch& watch, const node_ref* from,
                              std::vector<Delivery>& out)
{
	std::string path;
	if (watch.pathFd.IsValid()) {
		if (fd_path(watch.pathFd.Get(), &path) != Y_OK)
			return false;
	} else if (!watch.isFolder ||
	           FolderRegistry::Default().FolderPath(node.device, node.node, &path) != Y_OK) {
		return false;
	}
	std::string folder, leaf;
	split_path(path, &folder, &leaf);
	struct stat above;
	if (leaf.empty() || stat(folder.c_str(), &above) != 0)
		return false;
	node_ref to(device_from_host(above.st_dev), above.st_ino);
	node_ref oldFolder = from != nullptr ? *from : watch.parent;
	if (to == watch.parent && leaf == watch.name && from == nullptr)
		return true; // nothing changed
	YMessage message = notice(Y_ENTRY_MOVED, node.device);
	message.AddInt64("from directory", oldFolder.node);
	message.AddInt64("to directory", to.node);
	message.AddInt64("node", node.node);
	message.AddString("name", leaf.c_str());
	std::set<YMessenger> reached;
	_Deliver(out, node, Y_WATCH_NAME, message, reached);
	_Deliver(out, oldFolder, Y_WATCH_DIRECTORY, message, reached);
	_Deliver(out, to, Y_WATCH_DIRECTORY, message, reached);
	watch.parent = to;
	watch.name = leaf;
	if (watch.isFolder)
		FolderRegistry::Default().FolderMoved(node.device, node.node, path);
	return true;
}

void NodeMonitor::_ChildEvent(const node_ref& folder, NodeWatch& watch, const inotify_event& event,
                              std::vector<Delivery>& out, std::set<node_ref>& moved)
{
	std::string name = event.name;
	std::string folderPath = _PathOf(folder, watch);
	std::set<YMessenger> reached;
	if ((event.mask & (IN_CREATE | IN_MOVED_TO)) != 0) {
		if (folderPath.empty())
			return;
		std::string path = join_path(folderPath, name);
		struct stat st;
		if (lstat(path.c_str(), &st) != 0)
			return; // gone again already: its removal follows
		node_ref child(device_from_host(st.st_dev), st.st_ino);
		watch.entries[name] = child.node;
		if (S_ISDIR(st.st_mode))
			FolderRegistry::Default().RememberFolder(child.device, child.node, path);
		else
			FolderRegistry::Default().RememberNode(child.device, child.node, folder.device,
			                                       folder.node, name);

		auto pending = fPendingMoves.find(event.cookie);
		if ((event.mask & IN_MOVED_TO) != 0 && pending != fPendingMoves.end()) {
			YMessage message = notice(Y_ENTRY_MOVED, child.device);
			message.AddInt64("from directory", pending->second.from.node);
			message.AddInt64("to directory", folder.node);
			message.AddInt64("node", child.node);
			message.AddString("name", name.c_str());
			_Deliver(out, pending->second.from, Y_WATCH_DIRECTORY, message, reached);
			_Deliver(out, folder, Y_WATCH_DIRECTORY, message, reached);
			_Deliver(out, child, Y_WATCH_NAME, message, reached);
			fPendingMoves.erase(pending);
			auto childWatch = fNodes.find(child);
			if (childWatch != fNodes.end()) {
				childWatch->second.parent = folder;
				childWatch->second.name = name;
			}
			if (S_ISDIR(st.st_mode))
				FolderRegistry::Default().FolderMoved(child.device, child.node, path);
			moved.insert(child);
			return;
		}
		// Made here, or moved in from where no watch sees.
		YMessage message = notice(Y_ENTRY_CREATED, child.device);
		message.AddInt64("directory", folder.node);
		message.AddInt64("node", child.node);
		message.AddString("name", name.c_str());
		_Deliver(out, folder, Y_WATCH_DIRECTORY, message, reached);
		return;
	}

	auto entry = watch.entries.find(name);
	if (entry == watch.entries.end())
		return; // never seen: nobody was told of it either
	node_ref child(folder.device, entry->second);
	watch.entries.erase(entry);
	if ((event.mask & IN_MOVED_FROM) != 0) {
		fPendingMoves[event.cookie] =
		    PendingMove{folder, name, child.node, (event.mask & IN_ISDIR) != 0, system_time()};
		return;
	}
	// IN_DELETE
	YMessage message = notice(Y_ENTRY_REMOVED, folder.device);
	message.AddInt64("directory", folder.node);
	message.AddInt64("node", child.node);
	message.AddString("name", name.c_str());
	_Deliver(out, folder, Y_WATCH_DIRECTORY, message, reached);
	auto childWatch = fNodes.find(child);
	if (childWatch != fNodes.end() && !childWatch->second.removalSent) {
		_Deliver(out, child, Y_WATCH_ALL, message, reached);
		childWatch->second.removalSent = true;
	}
	if ((event.mask & IN_ISDIR) != 0)
		FolderRegistry::Default().Forget(child.device, child.node);
}

void NodeMonitor::_HandleEvent(const inotify_event& event, std::vector<Delivery>& out,
                               std::set<node_ref>& moved, std::set<node_ref>& statSent)
{
	auto byWd = fByWd.find(event.wd);
	if (byWd == fByWd.end())
		return;
	node_ref node = byWd->second;
	auto found = fNodes.find(node);
	if (found == fNodes.end())
		return;
	NodeWatch& watch = found->second;

	if ((event.mask & IN_IGNORED) != 0) {
		// The kernel ended the watch: the node is gone, or its volume.
		fByWd.erase(byWd);
		fNodes.erase(found);
		auto watchers = fWatchers.find(node);
		if (watchers != fWatchers.end()) {
			fWatchCount -= static_cast<int32>(watchers->second.size());
			fWatchers.erase(watchers);
		}
		return;
	}
	if (event.len > 0 && event.name[0] != '\0') {
		// About an entry of a watched folder; changes of its own stat record
		// come on its own watch.
		if ((event.mask & (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO)) != 0 &&
		    watch.hasEntries)
			_ChildEvent(node, watch, event, out, moved);
		return;
	}

	std::set<YMessenger> reached;
	if ((event.mask & IN_MOVE_SELF) != 0 && moved.count(node) == 0) {
		// Moved where no folder watch saw it: the node's descriptor knows.
		for (auto it = fPendingMoves.begin(); it != fPendingMoves.end(); ++it) {
			if (it->second.node == node.node) {
				node_ref from = it->second.from;
				fPendingMoves.erase(it);
				_FollowMove(node, watch, &from, out);
				moved.insert(node);
				return;
			}
		}
		if (_FollowMove(node, watch, nullptr, out))
			moved.insert(node);
	}
	if ((event.mask & IN_DELETE_SELF) != 0 && !watch.removalSent) {
		YMessage message = notice(Y_ENTRY_REMOVED, node.device);
		message.AddInt64("directory", watch.parent.node);
		message.AddInt64("node", node.node);
		message.AddString("name", watch.name.c_str());
		_Deliver(out, node, Y_WATCH_ALL, message, reached);
		watch.removalSent = true;
	}
	if ((event.mask & (IN_ATTRIB | IN_MODIFY)) != 0 && statSent.insert(node).second) {
		YMessage stat = notice(Y_STAT_CHANGED, node.device);
		stat.AddInt64("node", node.node);
		_Deliver(out, node, Y_WATCH_STAT, stat, reached);
		if ((event.mask & IN_ATTRIB) != 0 &&
		    system_time() - watch.ownAttributeWrite > kOwnWriteWindow) {
			// Perhaps another program's attribute: which one, inotify does not say.
			YMessage attribute = notice(Y_ATTR_CHANGED, node.device);
			attribute.AddInt64("node", node.node);
			_Deliver(out, node, Y_WATCH_ATTR, attribute, reached);
		}
		// A link count of 0: removed while the descriptor holds it.
		struct stat st;
		if (watch.pathFd.IsValid() && !watch.removalSent && fstat(watch.pathFd.Get(), &st) == 0 &&
		    st.st_nlink == 0) {
			YMessage message = notice(Y_ENTRY_REMOVED, node.device);
			message.AddInt64("directory", watch.parent.node);
			message.AddInt64("node", node.node);
			message.AddString("name", watch.name.c_str());
			std::set<YMessenger> all;
			_Deliver(out, node, Y_WATCH_ALL, message, all);
			watch.removalSent = true;
		}
	}
}

void NodeMonitor::_FlushMoves(std::vector<Delivery>& out)
{
	bigtime_t now = system_time();
	for (auto it = fPendingMoves.begin(); it != fPendingMoves.end();) {
		if (now - it->second.when < kMovePairWaitMs * 1000) {
			++it;
			continue;
		}
		// Moved out of sight of every folder watch.
		PendingMove move = it->second;
		it = fPendingMoves.erase(it);
		node_ref child(move.from.device, move.node);
		auto childWatch = fNodes.find(child);
		if (childWatch != fNodes.end() && _FollowMove(child, childWatch->second, &move.from, out))
			continue;
		YMessage message = notice(Y_ENTRY_REMOVED, move.from.device);
		message.AddInt64("directory", move.from.node);
		message.AddInt64("node", move.node);
		message.AddString("name", move.name.c_str());
		std::set<YMessenger> reached;
		_Deliver(out, move.from, Y_WATCH_DIRECTORY, message, reached);
		_Deliver(out, child, Y_WATCH_ALL, message, reached);
	}
}

void NodeMonitor::_MountsChanged(std::vector<Delivery>& out)
{
	std::vector<MountEntry> mounts = parse_mountinfo(read_all(fMountInfo.Get()));
	std::set<device_t> devices = mounted_devices(mounts);
	for (const MountEntry& mount : mounts) {
		if (fMountedDevices.count(mount.device) > 0)
			continue;
		fMountedDevices.insert(mount.device);
		YMessage message(Y_NODE_MONITOR);
		message.AddInt32("opcode", Y_DEVICE_MOUNTED);
		message.AddInt32("new device", mount.device);
		// The folder it is mounted on, as its own folder lists it (the
		// node under the mount).
		std::string folder, leaf;
		split_path(mount.mountPoint, &folder, &leaf);
		UniqueFd above(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
		struct stat aboveStat;
		if (!leaf.empty() && above.IsValid() && fstat(above.Get(), &aboveStat) == 0) {
			FolderReader reader(above.Get());
			const char* name;
			inode_t inode;
			unsigned char type;
			while (reader.Next(&name, &inode, &type) == Y_OK) {
				if (leaf == name) {
					message.AddInt32("device", device_from_host(aboveStat.st_dev));
					message.AddInt64("directory", inode);
					break;
				}
			}
		}
		for (const auto& watcher : fMountWatchers)
			out.push_back(Delivery{watcher.first, message});
	}
	for (device_t device : fMountedDevices) {
		if (devices.count(device) > 0)
			continue;
		YMessage message = notice(Y_DEVICE_UNMOUNTED, device);
		for (const auto& watcher : fMountWatchers)
			out.push_back(Delivery{watcher.first, message});
	}
	fMountedDevices = devices;
}

void NodeMonitor::_Send(std::vector<Delivery>& deliveries)
{
	for (Delivery& delivery : deliveries) {
		status_t status = delivery.target.SendMessage(
		    &delivery.message, static_cast<YHandler*>(nullptr), kSendTimeout);
		if (status == Y_BAD_PORT_ID || status == Y_BAD_HANDLER)
			StopWatching(delivery.target); // the target is gone
	}
	deliveries.clear();
}

void NodeMonitor::_Run()
{
	std::vector<char> buffer(65536);
	std::vector<Delivery> out;
	while (true) {
		pollfd fds[2] = {{fInotify.Get(), POLLIN, 0}, {fMountInfo.Get(), POLLPRI, 0}};
		bool waiting;
		{
			std::lock_guard<std::mutex> lock(fLock);
			waiting = !fPendingMoves.empty();
		}
		int ready = poll(fds, fMountInfo.IsValid() ? 2 : 1, waiting ? kMovePairWaitMs : -1);
		if (ready < 0 && errno != EINTR)
			return;
		{
			std::lock_guard<std::mutex> lock(fLock);
			if ((fds[0].revents & POLLIN) != 0) {
				ssize_t length;
				std::set<node_ref> moved, statSent;
				while ((length = read(fInotify.Get(), buffer.data(), buffer.size())) > 0) {
					for (ssize_t i = 0; i < length;) {
						inotify_event event;
						memcpy(&event, buffer.data() + i, sizeof(event));
						// The name follows the fixed part; hand both over together.
						std::vector<char> whole(sizeof(inotify_event) + event.len + 1, 0);
						memcpy(whole.data(), buffer.data() + i, sizeof(inotify_event) + event.len);
						_HandleEvent(*reinterpret_cast<inotify_event*>(whole.data()), out, moved,
						             statSent);
						i += sizeof(inotify_event) + event.len;
					}
				}
			}
			_FlushMoves(out);
			if (fMountInfo.IsValid() && (fds[1].revents & (POLLPRI | POLLERR)) != 0)
				_MountsChanged(out);
		}
		_Send(out);
	}
}

} // namespace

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

int32 node_monitor_limit()
{
	return YPrivate::NodeMonitor::Default().Limit();
}

status_t set_node_monitor_limit(int32 limit)
{
	return YPrivate::NodeMonitor::Default().SetLimit(limit);
}
