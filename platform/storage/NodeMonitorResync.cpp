// The node monitor making good what the kernel or a target missed: entries
// that left for where no watch sees, the kernel's queue overflowing, and
// targets that fell behind. Each compares what was told with what is there
// and tells the difference in ordinary notices.
#include "storage/FolderRegistry.h"
#include "storage/NodeMonitor.h"
#include "storage/NodeMonitorInotify.h"

#include <sys/stat.h>
#include <unordered_set>

namespace YPrivate {

// Decides the fate of entries that left a watched folder with no arrival to match. A node watched
// itself is followed by _FollowMove, a node whose watch is riding is searched for, and one with
// neither is told as removed at once. The searched ones are grouped by the folder they left, so
// FindMoved runs once for each such folder rather than once for each entry.
void NodeMonitor::_Vanished(std::vector<Change>& gone)
{
	// The watched nodes among them are looked for, by the folder they left.
	std::map<node_ref, std::unordered_set<inode_t>> sought;
	for (const Change& entry : gone) {
		node_ref child(entry.folder.device, entry.node);
		auto watch = fNodes.find(child);
		Audience audience;
		if (watch != fNodes.end() && watch->second.own) {
			// A folder watched itself: its own watch and the registry follow it.
			if (!_FollowMove(child, watch->second, &entry.folder))
				_Removed(entry, audience);
		} else if (watch != fNodes.end() && watch->second.riding) {
			sought[entry.folder].insert(entry.node);
		} else {
			_Removed(entry, audience);
		}
	}
	for (const auto& folder : sought) {
		// Stays empty when the folder is no longer in fFolders or has no path, and then each of
		// its entries ends in _Removed.
		std::unordered_map<inode_t, std::string> found;
		auto watched = fFolders.find(folder.first);
		std::string path = watched != fFolders.end() ? _Path(folder.first, watched->second) : "";
		if (!path.empty())
			found = FolderRegistry::Default().FindMoved(folder.first.device, path, folder.second);
		// The sought sets hold inodes alone, so gone is walked again for the name and kind a
		// notice needs.
		for (const Change& entry : gone) {
			if (entry.folder != folder.first || folder.second.count(entry.node) == 0)
				continue;
			Audience audience;
			auto where = found.find(entry.node);
			Change to;
			// The path found may be stale by now, so the disk is asked again. If another node sits
			// there, the entry counts as removed rather than moved.
			if (where != found.end() && _EntryAt(where->second, entry.folder.device, &to) &&
			    to.node == entry.node)
				_Moved(entry, to, audience);
			else
				_Removed(entry, audience);
		}
	}
}

// Appends to gone and came without clearing them, so the caller can gather several folders. A name
// that now leads to another node lands in both: a with node 5 replaced by a with node 7 gives gone
// a/5 and came a/7. A rename of node 5 from a to b gives gone a/5 and came b/5, which _Pair joins
// into one move.
void NodeMonitor::_Compare(const node_ref& folder, const Listing& before, const Listing& now,
                           std::vector<Change>& gone, std::vector<Change>& came)
{
	for (const auto& entry : before) {
		auto still = now.find(entry.first);
		if (still == now.end() || still->second.node != entry.second.node)
			gone.push_back(Change{folder, entry.first, entry.second.node, entry.second.isFolder});
	}
	for (const auto& entry : now) {
		auto was = before.find(entry.first);
		if (was == before.end() || was->second.node != entry.second.node)
			came.push_back(Change{folder, entry.first, entry.second.node, entry.second.isFolder});
	}
}

// Tells moves and creations itself, and leaves in gone the entries that found no partner, for the
// caller to settle. The list of arrivals is not changed.
void NodeMonitor::_Pair(std::vector<Change>& gone, std::vector<Change>& came, Audience& audience)
{
	// An entry gone from one place and come to another moved.
	std::unordered_map<node_ref, size_t, NodeRefHash> cameAt;
	// emplace keeps the first arrival of a node that came under several names. With gone a/5 and
	// came b/5 and c/5, a is told as moved to b, and c as created.
	for (size_t i = 0; i < came.size(); i++)
		cameAt.emplace(node_ref(came[i].folder.device, came[i].node), i);
	std::vector<bool> paired(came.size(), false);
	std::vector<Change> left;
	for (const Change& entry : gone) {
		auto to = cameAt.find(node_ref(entry.folder.device, entry.node));
		// An arrival serves one departure. When a node lost two names and gained one, the second
		// departure stays in gone.
		if (to == cameAt.end() || paired[to->second]) {
			left.push_back(entry);
			continue;
		}
		paired[to->second] = true;
		Audience one{{}, audience.only};
		_Moved(entry, came[to->second], one);
	}
	for (size_t i = 0; i < came.size(); i++) {
		if (paired[i])
			continue;
		const Change& entry = came[i];
		Audience one{{}, audience.only};
		_Tell(entry.folder, Y_WATCH_DIRECTORY,
		      entry_notice(Y_ENTRY_CREATED, entry.folder.device, entry.folder.node, entry.node,
		                   entry.name),
		      one);
	}
	gone.swap(left);
}

// Works in a fixed order: gather all differences, pair them, settle the rest, then handle the
// folders that could not be read and the watched nodes themselves. Each later step relies on what
// the earlier ones have already told.
void NodeMonitor::_Rescan()
{
	// The kernel dropped events: every watched folder is read again, and the
	// difference with what was told is told. Moves that waited for their
	// other half lost it with the queue.
	std::vector<Change> gone, came;
	// The waiting halves count as departures, so an arrival found in the listings below can still
	// complete the move.
	for (const auto& move : fPendingMoves) {
		gone.push_back(
		    Change{move.second.from, move.second.name, move.second.node, move.second.isFolder});
	}
	fPendingMoves.clear();
	std::vector<node_ref> lost;
	for (auto& folder : fFolders) {
		folder.second.checked = 0;
		std::string path = _Path(folder.first, folder.second);
		Listing now;
		// A folder that can't be read is compared as an empty one, so its former entries all count
		// as gone. They may still pair with arrivals in another folder.
		if (path.empty() || _ReadListing(path, &now) != Y_OK) {
			lost.push_back(folder.first);
			now.clear();
		}
		// The comparison needs the old entries, so it comes before _TakeListing is given the new
		// ones.
		_Compare(folder.first, folder.second.entries, now, gone, came);
		_TakeListing(folder.first, folder.second, now);
	}
	Audience all;
	// Pairing waits until every folder is compared, because a move between two watched folders
	// shows as a departure in one and an arrival in the other, in whatever order they are read.
	_Pair(gone, came, all);
	_Vanished(gone);

	// Tells the end of an unreadable folder to those who watch the folder itself. The node is
	// looked up afresh after the calls above, and skipped if its removal was already sent.
	for (const node_ref& folder : lost) {
		auto self = fNodes.find(folder);
		if (self == fNodes.end() || !self->second.own || self->second.removalSent)
			continue;
		Audience audience;
		_Tell(folder, Y_WATCH_ALL,
		      entry_notice(Y_ENTRY_REMOVED, folder.device, self->second.parent.node, folder.node,
		                   self->second.name),
		      audience);
		// Prevents a second removal notice, and keeps the loop below from trying to follow this
		// folder.
		self->second.removalSent = true;
	}
	// The keys are copied first, so no iterator into fNodes is held across _FollowMove and _Tell.
	// Each node is then looked up again and skipped if it is gone.
	std::vector<node_ref> watched;
	for (auto& node : fNodes) {
		if (node.first.device != Y_VOLUMES_ROOT_DEVICE)
			watched.push_back(node.first);
	}
	for (const node_ref& node : watched) {
		auto watch = fNodes.find(node);
		if (watch == fNodes.end())
			continue;
		// A folder watched itself may have moved where no watched folder saw.
		if (watch->second.own && !watch->second.removalSent)
			_FollowMove(node, watch->second, nullptr);
		// Whether its stat or attributes changed meanwhile, nothing tells.
		Audience stat, attributes;
		_Tell(node, Y_WATCH_STAT, node_notice(Y_STAT_CHANGED, node.device, node.node), stat,
		      kStatNotice);
		_Tell(node, Y_WATCH_ATTR, node_notice(Y_ATTR_CHANGED, node.device, node.node), attributes,
		      kAttrNotice);
	}
}

// Copies what the target's watches look like now: the parent and name of each node it watches, and
// the entries of each folder it watches with Y_WATCH_DIRECTORY. They must be copies, as _Resync
// later compares them with the live maps.
NodeMonitor::Behind NodeMonitor::_Snapshot(const YMessenger& target) const
{
	Behind behind;
	for (const auto& node : fNodes) {
		const Watcher* watcher = nullptr;
		for (const Watcher& candidate : node.second.watchers) {
			if (candidate.target == target)
				watcher = &candidate;
		}
		if (watcher == nullptr)
			continue;
		behind.places.emplace(node.first, std::make_pair(node.second.parent, node.second.name));
		auto folder = fFolders.find(node.first);
		if ((watcher->flags & Y_WATCH_DIRECTORY) != 0 && folder != fFolders.end())
			behind.folders.emplace(node.first, folder->second.entries);
	}
	return behind;
}

// Tells one target the net difference between its snapshot and the present. Steps in between
// vanish: a file created and removed meanwhile gives no notice, and a file renamed from a to b to
// c gives one move from a to c.
void NodeMonitor::_Resync(const YMessenger& target, Behind& behind)
{
	Audience audience{{}, &target};
	std::vector<Change> gone, came;
	for (const auto& folder : behind.folders) {
		const Watcher* watcher = _WatcherOf(folder.first, target);
		if (watcher == nullptr || (watcher->flags & Y_WATCH_DIRECTORY) == 0)
			continue; // it stopped watching
		// A folder no longer in fFolders is compared with an empty listing, so all its remembered
		// entries count as gone.
		auto now = fFolders.find(folder.first);
		_Compare(folder.first, folder.second,
		         now != fFolders.end() ? now->second.entries : Listing(), gone, came);
	}
	// Filled before _Pair, which cuts gone down to the unpaired entries. The loop over places
	// skips these nodes, as the folder comparison already accounts for their move or removal.
	std::set<node_ref> told;
	for (const Change& entry : gone)
		told.insert(node_ref(entry.folder.device, entry.node));
	for (const Change& entry : came)
		told.insert(node_ref(entry.folder.device, entry.node));
	_Pair(gone, came, audience);
	for (const Change& entry : gone) {
		Audience one{{}, &target};
		_Removed(entry, one);
	}

	for (const auto& place : behind.places) {
		const node_ref& node = place.first;
		if (told.count(node) > 0)
			continue;
		auto watch = fNodes.find(node);
		// With no entry left in fNodes, the notice goes straight to the target, built from the
		// parent and name in the snapshot.
		if (watch == fNodes.end()) {
			// Removed meanwhile, which ended its watches.
			_Post(target,
			      entry_notice(Y_ENTRY_REMOVED, node.device, place.second.first.node, node.node,
			                   place.second.second),
			      kEntryNotice, node);
			continue;
		}
		// Catches moves that no folder comparison showed, such as those of a node whose folder the
		// target doesn't watch. A plain rename counts too: the same parent with another name gives
		// a notice with equal source and destination folders.
		if (watch->second.parent != place.second.first ||
		    watch->second.name != place.second.second) {
			Audience one{{}, &target};
			_Tell(node, Y_WATCH_NAME,
			      moved_notice(node.device, place.second.first.node, watch->second.parent.node,
			                   node.node, watch->second.name),
			      one);
		}
	}
	// Both bits may be set for a node, which then gets one notice of each kind.
	for (const auto& changed : behind.changed) {
		const node_ref& node = changed.first;
		if ((changed.second & Y_WATCH_STAT) != 0) {
			Audience one{{}, &target};
			_Tell(node, Y_WATCH_STAT, node_notice(Y_STAT_CHANGED, node.device, node.node), one,
			      kStatNotice);
		}
		if ((changed.second & Y_WATCH_ATTR) != 0) {
			Audience one{{}, &target};
			_Tell(node, Y_WATCH_ATTR, node_notice(Y_ATTR_CHANGED, node.device, node.node), one,
			      kAttrNotice);
		}
	}
}

// Fills change with what is at path now, and leaves it alone on failure. lstat takes a symbolic
// link as the entry itself, while stat on the folder follows links to the real one. Both must lie
// on the given device, so a mount point found at the path is refused.
bool NodeMonitor::_EntryAt(const std::string& path, device_t device, Change* change)
{
	std::string folder, leaf;
	split_path(path, &folder, &leaf);
	struct stat st, above;
	if (leaf.empty() || lstat(path.c_str(), &st) != 0 || stat(folder.c_str(), &above) != 0 ||
	    device_from_host(above.st_dev) != device || device_from_host(st.st_dev) != device)
		return false;
	*change = Change{node_ref(device, above.st_ino), leaf, static_cast<inode_t>(st.st_ino),
	                 S_ISDIR(st.st_mode)};
	// Where a watch that follows it will find its folder.
	FolderRegistry::Default().RememberFolder(device, above.st_ino, folder);
	return true;
}

} // namespace YPrivate
