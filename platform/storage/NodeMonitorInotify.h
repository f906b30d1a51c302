// Internal: the node monitor of NodeMonitor.h on inotify.
//
// The kernel watches folders only. A folder is watched for the watchers of
// its entries (Y_WATCH_DIRECTORY) and for every watched node in it: a watch
// of a node rides on the watch of its folder, which reports its children's
// changes by name, so that kernel watches grow with the folders shown, never
// with the entries, and no node is held by a descriptor. A node the kernel
// watches itself is a folder whose entries are watched, or one with no
// folder above it on its volume (a volume's root). Each watched folder's
// listing is kept: it turns the name in an event into the node, and a
// node_ref into its folder and name.
//
// One reader thread takes the kernel's events and queues notices in a
// NoticeOutbox, whose own thread delivers them. Moves are paired by cookie;
// an entry that leaves for a place no watch sees is looked for in the folders
// the registry knows, and followed there when found. Kernel queue overflows
// and targets that fell behind are made good by comparing listings
// (NodeMonitorResync.cpp); the watched folders are NodeMonitorFolders.cpp.
#pragma once

#include "app/Message.h"
#include "app/Messenger.h"
#include "app/Refs.h"
#include "storage/HostFiles.h"
#include "storage/NoticeOutbox.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unordered_map>
#include <vector>

namespace YPrivate {

struct NodeRefHash
{
	size_t operator()(const node_ref& ref) const
	{
		return std::hash<int64>()(ref.node) * 31 + std::hash<int32>()(ref.device);
	}
};

// What every watched folder is watched for: enough to keep its listing and
// its path right.
constexpr uint32 kFolderWatchMask =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;

// Whether a stat record is the node's.
bool stat_holds(const struct stat& st, const node_ref& node);

// The notices of NodeMonitor.h.
std::shared_ptr<YMessage> make_notice(int32 opcode, device_t device);
std::shared_ptr<YMessage> entry_notice(int32 opcode, device_t device, inode_t folder, inode_t node,
                                       const std::string& name);
std::shared_ptr<YMessage> moved_notice(device_t device, inode_t from, inode_t to, inode_t node,
                                       const std::string& name);
std::shared_ptr<YMessage> node_notice(int32 opcode, device_t device, inode_t node);

class NodeMonitor : public NoticeOutbox::Owner
{
public:
	static NodeMonitor& Default();
	// The attribute notice hook (AttributeNotices.h) the storage kit's start
	// installs: tells the monitor, once there is one; before, nobody watches.
	static void NoticeAttributeWritten(device_t device, inode_t node, const char* name);

	status_t Watch(const node_ref* node, uint32 flags, const YMessenger& target);
	status_t StopWatching(const YMessenger& target);
	int32 Limit();
	status_t SetLimit(int32 limit);
	void AttributeWritten(device_t device, inode_t node, const char* name);

	void CaughtUp(const YMessenger& target) override;
	void TargetGone(const YMessenger& target) override;

private:
	struct Watcher
	{
		YMessenger target;
		uint32 flags;
		int32 count;
	};
	// A watched node.
	struct NodeWatch
	{
		std::vector<Watcher> watchers;
		uint32 flags = 0; // all its watchers'
		bool isFolder = false;
		bool riding = false; // told of by name on its folder's watch
		bool own = false;    // the kernel watches it itself
		node_ref parent;     // its folder and name there, as last known
		std::string name;
		bool removalSent = false;
		bigtime_t ownAttributeWrite = 0;
	};
	struct Entry
	{
		inode_t node;
		bool isFolder;
		bool early = false; // listed from the disk before its event came
	};
	typedef std::unordered_map<std::string, Entry> Listing;
	// A folder the kernel watches.
	struct FolderWatch
	{
		int wd = -1;
		uint32 mask = 0;
		std::string path;
		uint64 checked = 0; // the pass in which the path was last found to hold it
		Listing entries;
		int32 riders = 0;       // watched nodes riding on it
		int32 ridersStat = 0;   // ... that watch their stat (IN_MODIFY)
		int32 ridersAttrib = 0; // ... that watch their stat or attributes (IN_ATTRIB)
	};
	// Where a node is listed: the folder, and its entry in the folder's listing.
	struct Listed
	{
		node_ref folder;
		const Listing::value_type* entry;
	};
	struct PendingMove
	{
		node_ref from;
		std::string name;
		inode_t node;
		bool isFolder;
		bigtime_t when;
	};
	// An entry that left a folder, or came into one.
	struct Change
	{
		node_ref folder;
		std::string name;
		inode_t node;
		bool isFolder;
	};
	// What a target that fell behind had been told when it did.
	struct Behind
	{
		std::unordered_map<node_ref, Listing, NodeRefHash> folders; // its Y_WATCH_DIRECTORY folders
		std::unordered_map<node_ref, std::pair<node_ref, std::string>, NodeRefHash> places;
		std::unordered_map<node_ref, uint32, NodeRefHash> changed; // stat or attributes since
	};
	// Who a notice goes to: each target once, or one target only.
	struct Audience
	{
		std::set<YMessenger> reached;
		const YMessenger* only = nullptr;
	};
	// What one pass over the kernel's events told already. Stat and attribute
	// notices are merged within one read of the queue only: a notice goes out
	// at once, so an event in a later read may answer it.
	struct Pass
	{
		std::set<node_ref> moved;
		std::set<node_ref> statSent;
		std::set<node_ref> attributesSent;
	};
	enum Kind { kEntryNotice, kStatNotice, kAttrNotice };

	NodeMonitor();
	void _Run();
	void _HandleEvent(const inotify_event& event, Pass& pass);
	void _ChildEvent(const node_ref& folder, FolderWatch& watch, const inotify_event& event,
	                 Pass& pass);
	void _SelfEvent(const node_ref& folder, FolderWatch& watch, uint32 mask, Pass& pass);
	void _StatChanged(const node_ref& node, NodeWatch& watch, uint32 mask, Pass& pass);
	void _FlushMoves(bool all);
	void _MountsChanged();

	// Watching.
	uint32 _FlagsOf(const NodeWatch& watch) const;
	status_t _Establish(const node_ref& node);
	status_t _Establish(const node_ref& node, NodeWatch& watch);
	// Finds the folder and name of a node; `listed` when a watched folder's
	// listing holds it.
	status_t _Locate(const node_ref& node, NodeWatch& watch, std::string* path, bool* listed);
	// `listed`: the folder's listing showed it just now.
	status_t _Ride(const node_ref& node, NodeWatch& watch, uint32 flags, bool listed = false);
	void _Unride(NodeWatch& watch, uint32 flags);
	void _CountRider(FolderWatch& folder, uint32 flags, int32 sign);
	void _Forget(const node_ref& node, const YMessenger& target);
	void _Release(const node_ref& node);
	// A watched node is gone: its watches end.
	void _Drop(const node_ref& node);
	// Moves a watched node's record to a new folder and name.
	status_t _Relocate(const node_ref& node, NodeWatch& watch, const node_ref& folder,
	                   const std::string& name);

	// Watched folders.
	status_t _WatchFolder(const node_ref& folder, const std::string& knownPath,
	                      FolderWatch** watch);
	status_t _SetMask(const node_ref& folder, FolderWatch& watch);
	std::string _Path(const node_ref& folder, FolderWatch& watch);
	void _List(const node_ref& folder, FolderWatch& watch, const std::string& name,
	           const Entry& entry);
	void _Unlist(const node_ref& folder, FolderWatch& watch, Listing::iterator entry);
	status_t _ReadListing(const std::string& path, Listing* listing);
	void _TakeListing(const node_ref& folder, FolderWatch& watch, Listing& listing);
	void _FolderEnded(const node_ref& folder);
	// Lets go of the folders nothing needs any more, and holds back the
	// targets that fell behind.
	void _Settle();

	// Notices.
	void _Tell(const node_ref& node, uint32 flags, const std::shared_ptr<YMessage>& notice,
	           Audience& audience, Kind kind = kEntryNotice);
	void _Post(const YMessenger& target, const std::shared_ptr<YMessage>& notice, Kind kind,
	           const node_ref& node);
	// Tells of an entry that left a folder for good.
	void _Removed(const Change& gone, Audience& audience);
	// Tells of an entry that left `gone.folder` for `to` (with its new name),
	// and follows a watched node there.
	void _Moved(const Change& gone, const Change& to, Audience& audience);
	bool _FollowMove(const node_ref& node, NodeWatch& watch, const node_ref* from);

	// Making good (NodeMonitorResync.cpp).
	void _Vanished(std::vector<Change>& gone);
	// The entry at a path, as a change of the folder that holds it; false when
	// it is not there, or not on that volume.
	static bool _EntryAt(const std::string& path, device_t device, Change* change);
	void _Rescan();
	static void _Compare(const node_ref& folder, const Listing& before, const Listing& now,
	                     std::vector<Change>& gone, std::vector<Change>& came);
	void _Pair(std::vector<Change>& gone, std::vector<Change>& came, Audience& audience);
	Behind _Snapshot(const YMessenger& target) const;
	void _Resync(const YMessenger& target, Behind& behind);
	const Watcher* _WatcherOf(const node_ref& node, const YMessenger& target) const;
	Watcher* _WatcherOf(const node_ref& node, const YMessenger& target);

	std::mutex fLock;
	UniqueFd fInotify;
	UniqueFd fMountInfo;
	NoticeOutbox fOutbox;
	std::unordered_map<node_ref, NodeWatch, NodeRefHash> fNodes;
	int32 fWatchCount = 0; // (node, target) pairs
	int32 fLimit;
	std::unordered_map<node_ref, FolderWatch, NodeRefHash> fFolders;
	std::unordered_map<int, node_ref> fByWd;
	std::unordered_map<node_ref, Listed, NodeRefHash> fListed;
	std::set<node_ref> fMaybeUnused;
	uint64 fPass = 1;
	std::map<uint32, PendingMove> fPendingMoves;
	std::map<YMessenger, int32> fMountWatchers;
	std::set<device_t> fMountedDevices;
	std::map<YMessenger, Behind> fBehind;
	std::set<YMessenger> fOverfull;
};

} // namespace YPrivate
