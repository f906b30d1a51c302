// The node monitor's watched folders: their kernel watches, paths and
// listings, and letting go of those nothing needs any more.
#include "storage/FolderRegistry.h"
#include "storage/NodeMonitor.h"
#include "storage/NodeMonitorInotify.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>
#include <vector>

namespace YPrivate {

// Gives the record of a watched folder, making the kernel watch and the listing if there is none.
// A new record is only provisional: the caller must make a node ride on it or mark the folder's
// node as own before _Settle runs, or it is removed again.
status_t NodeMonitor::_WatchFolder(const node_ref& folder, const std::string& knownPath,
                                   FolderWatch** watch)
{
	auto found = fFolders.find(folder);
	if (found != fFolders.end()) {
		*watch = &found->second;
		return Y_OK;
	}
	std::string path = knownPath;
	if (path.empty() &&
	    FolderRegistry::Default().FolderPath(folder.device, folder.node, &path) != Y_OK)
		return Y_ENTRY_NOT_FOUND;
	int wd = inotify_add_watch(fInotify.Get(), path.c_str(),
	                           kFolderWatchMask | IN_ONLYDIR | IN_DONT_FOLLOW);
	if (wd < 0) {
		// inotify's own limit is the user's, across processes.
		return errno == ENOSPC    ? Y_NO_MEMORY
		       : errno == ENOTDIR ? Y_ENTRY_NOT_FOUND
		                          : status_from_errno(errno);
	}
	// The path must still hold the folder it held a moment ago.
	struct stat st;
	// The kernel watches whatever folder the path led to, so one swapped in meanwhile must be let
	// go. inotify hands out the existing descriptor for a folder it watches already; one found in
	// fByWd thus belongs to another record and is not removed.
	if (lstat(path.c_str(), &st) != 0 || !stat_holds(st, folder) || fByWd.count(wd) > 0) {
		if (fByWd.count(wd) == 0)
			inotify_rm_watch(fInotify.Get(), wd);
		return Y_ENTRY_NOT_FOUND;
	}
	FolderWatch& made = fFolders[folder];
	made.wd = wd;
	made.mask = kFolderWatchMask;
	made.path = path;
	made.checked = fPass;
	fByWd[wd] = folder;
	// The folder is listed after its watch is in place, so an entry made in between shows up as an
	// event rather than being missed. If the listing fails, the watch still stands with no
	// entries.
	Listing listing;
	if (_ReadListing(path, &listing) == Y_OK)
		_TakeListing(folder, made, listing);
	fMaybeUnused.insert(folder); // unless a watch comes to need it
	*watch = &made;
	return Y_OK;
}

// Asks the kernel only for the events that present watchers need, and does nothing when the mask
// stays the same. IN_MODIFY comes with every write to an entry, so it is requested only while some
// rider watches stat changes.
status_t NodeMonitor::_SetMask(const node_ref& folder, FolderWatch& watch)
{
	uint32 mask = kFolderWatchMask;
	auto self = fNodes.find(folder);
	if (watch.ridersAttrib > 0 || (self != fNodes.end() && self->second.own &&
	                               (self->second.flags & (Y_WATCH_STAT | Y_WATCH_ATTR)) != 0))
		mask |= IN_ATTRIB;
	if (watch.ridersStat > 0)
		mask |= IN_MODIFY;
	if (mask == watch.mask)
		return Y_OK;
	std::string path = _Path(folder, watch);
	if (path.empty())
		return Y_ENTRY_NOT_FOUND;
	int wd = inotify_add_watch(fInotify.Get(), path.c_str(), mask | IN_ONLYDIR | IN_DONT_FOLLOW);
	// For the same folder inotify replaces the mask and returns the same descriptor. Another
	// descriptor means the path now leads to a different folder, and watch.mask stays as it was so
	// that a later call tries again.
	if (wd != watch.wd) {
		if (wd >= 0 && fByWd.count(wd) == 0)
			inotify_rm_watch(fInotify.Get(), wd);
		return wd < 0 && errno == ENOSPC ? Y_NO_MEMORY : Y_ENTRY_NOT_FOUND;
	}
	watch.mask = mask;
	return Y_OK;
}

// Checks the remembered path against the disk at most once a pass after it proves right: with
// fPass at 7, a record checked at 7 is answered without a system call, and pass 8 looks again. An
// empty string means the folder cannot be found.
std::string NodeMonitor::_Path(const node_ref& folder, FolderWatch& watch)
{
	if (watch.checked == fPass)
		return watch.path;
	struct stat st;
	if (lstat(watch.path.c_str(), &st) != 0 || !stat_holds(st, folder)) {
		// Moved, or a folder above it did.
		std::string path;
		if (FolderRegistry::Default().FolderPath(folder.device, folder.node, &path) != Y_OK)
			return std::string();
		watch.path = path;
	}
	watch.checked = fPass;
	return watch.path;
}

// fListed points at the entry inside watch.entries. If the name held another node, that one must
// be unlisted first, as _ChildEvent and _Ride do, or its record would lead to this entry.
void NodeMonitor::_List(const node_ref& folder, FolderWatch& watch, const std::string& name,
                        const Entry& entry)
{
	auto listed = watch.entries.insert_or_assign(name, entry).first;
	fListed[node_ref(folder.device, entry.node)] = Listed{folder, &*listed};
}

// A node with hard links has several entries but one record in fListed. With names a and b where
// the record leads to b, unlisting a leaves it alone. The address is compared before the entry is
// erased.
void NodeMonitor::_Unlist(const node_ref& folder, FolderWatch& watch, Listing::iterator entry)
{
	auto listed = fListed.find(node_ref(folder.device, entry->second.node));
	if (listed != fListed.end() && listed->second.folder == folder &&
	    listed->second.entry == &*entry)
		fListed.erase(listed);
	watch.entries.erase(entry);
}

status_t NodeMonitor::_ReadListing(const std::string& path, Listing* listing)
{
	UniqueFd folder(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
	if (!folder.IsValid())
		return status_from_errno(errno);
	FolderReader reader(folder.Get());
	const char* name;
	inode_t inode;
	unsigned char type;
	status_t status;
	while ((status = reader.Next(&name, &inode, &type)) == Y_OK) {
		bool isFolder = type == FolderReader::kFolderType;
		struct stat st;
		if (type == 0 && fstatat(folder.Get(), name, &st, AT_SYMLINK_NOFOLLOW) == 0)
			isFolder = S_ISDIR(st.st_mode); // a file system that does not tell the type
		listing->emplace(name, Entry{inode, isFolder});
	}
	if (status != Y_ENTRY_NOT_FOUND)
		return status;
	// A folder read while an entry is renamed in it may show the entry under
	// both names: what the names hold now decides (hard links keep both).
	std::unordered_set<inode_t> seen;
	seen.reserve(listing->size());
	std::vector<inode_t> twice;
	for (const auto& entry : *listing) {
		// If node 40 shows as both "old" and "new" in mid-rename, its second insertion fails and
		// 40 goes into twice. Both names are then stat-ed, and "old", which no longer holds 40, is
		// erased.
		if (!seen.insert(entry.second.node).second)
			twice.push_back(entry.second.node);
	}
	if (twice.empty())
		return Y_OK;
	std::unordered_set<inode_t> check(twice.begin(), twice.end());
	for (auto entry = listing->begin(); entry != listing->end();) {
		struct stat st;
		if (check.count(entry->second.node) > 0 &&
		    (fstatat(folder.Get(), entry->first.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
		     static_cast<inode_t>(st.st_ino) != entry->second.node))
			entry = listing->erase(entry);
		else
			++entry;
	}
	return Y_OK;
}

void NodeMonitor::_TakeListing(const node_ref& folder, FolderWatch& watch, Listing& listing)
{
	// The old entries leave fListed first, since its pointers into them would dangle once the new
	// listing takes their place.
	while (!watch.entries.empty())
		_Unlist(folder, watch, watch.entries.begin());
	watch.entries = std::move(listing);
	fListed.reserve(fListed.size() + watch.entries.size());
	for (const auto& entry : watch.entries)
		fListed[node_ref(folder.device, entry.second.node)] = Listed{folder, &entry};
}

void NodeMonitor::_FolderEnded(const node_ref& folder)
{
	auto found = fFolders.find(folder);
	if (found == fFolders.end())
		return;
	// The folder is gone, or its volume: so are the nodes riding on it.
	fByWd.erase(found->second.wd);
	std::vector<node_ref> riders;
	while (!found->second.entries.empty()) {
		node_ref child(folder.device, found->second.entries.begin()->second.node);
		auto watch = fNodes.find(child);
		if (watch != fNodes.end() && watch->second.riding && watch->second.parent == folder)
			riders.push_back(child);
		_Unlist(folder, found->second, found->second.entries.begin());
	}
	fFolders.erase(found);
	// The riders are dropped only after the folder's record is erased, so _Unride finds no folder
	// and does not mark it as maybe unused.
	for (const node_ref& child : riders)
		_Drop(child);
	auto self = fNodes.find(folder);
	if (self != fNodes.end() && self->second.own) {
		self->second.own = false;
		_Drop(folder);
	}
}

// Closes an operation that may have changed watches, with fLock held. Waiting until now lets a
// folder lose its last rider and gain another without its kernel watch being removed and made
// again. Folders still needed get their mask recomputed instead.
void NodeMonitor::_Settle()
{
	for (const node_ref& folder : fMaybeUnused) {
		auto found = fFolders.find(folder);
		if (found == fFolders.end())
			continue;
		auto self = fNodes.find(folder);
		if (found->second.riders > 0 || (self != fNodes.end() && self->second.own)) {
			_SetMask(folder, found->second);
			continue;
		}
		inotify_rm_watch(fInotify.Get(), found->second.wd);
		fByWd.erase(found->second.wd);
		while (!found->second.entries.empty())
			_Unlist(folder, found->second, found->second.entries.begin());
		fFolders.erase(found);
	}
	fMaybeUnused.clear();
	for (const YMessenger& target : fOverfull) {
		// A target already behind keeps its older snapshot, which marks what it was last told.
		if (fBehind.count(target) == 0) {
			fBehind.emplace(target, _Snapshot(target));
			fOutbox.MarkBehind(target);
		}
	}
	fOverfull.clear();
}

} // namespace YPrivate
