// Internal: the process-wide registry from a node to its path, the one the
// whole layer shares (the app kit reaches it through the path hooks of
// app/Refs.h, which the storage kit's start installs). Linux cannot open a node by its
// inode, yet entry_refs and node_refs name folders by inode, so every folder
// path the layer meets is kept here, and, for nodes of other kinds, the folder
// and name under which the layer last saw them (a folder listing tells them
// all). Every look-up checks that the path still holds that node, and looks
// for it again (from the folders it knows) when it does not.
//
// A listing tells every entry, so remembering one costs a few nanoseconds:
// each listed folder keeps its listing as the folder gave it, an array of
// (node, name offset) with the names in one arena, and a listing hands over
// a batch of entries under one lock. A batch is laid over the listing where
// the last one ended (or at the start, when it begins a new pass): while the
// folder is unchanged it only compares, in order, entries already there;
// from the first that differs on, the listing is cut and the batch appended.
// A hash from a node to (listing, position) is brought up to date only when
// a look-up needs it, from the parts of the listings that changed, oldest
// listing first; a position it gives is checked against the listing, so a
// stale one is a miss. Nodes seen one at a time (opened, or made in a
// watched folder) are kept by node; where both know a node, the more recent
// wins.
//
// Memory is bounded: past kMaxFolders folders and kMaxNodes other nodes the
// least recently seen are forgotten (whole listings, oldest first). That never
// breaks a node in use: a forgotten node is looked for again, and the node
// monitor keeps the folder and name of every node it watches, and the listing
// of every folder it watches, itself.
#pragma once

#include "support/Errors.h"
#include "support/SupportDefs.h"

#include <list>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace YPrivate {

// Installs the registry as the app kit's path hooks (the storage kit's start
// does).
void install_folder_path_hooks();

class FolderRegistry
{
public:
	static FolderRegistry& Default();

	// A folder is at this (canonical) path.
	void RememberFolder(device_t device, inode_t node, const std::string& path);
	// A node other than a folder was found in a folder under a name.
	void RememberNode(device_t device, inode_t node, device_t folderDevice, inode_t folder,
	                  const std::string& name);
	// One entry of a folder listing; the name need not be NUL-terminated.
	struct Listed
	{
		device_t device;
		inode_t node;
		const char* name;
		size_t length;
	};
	// A listing of a folder gave these entries (of any kind), in this order.
	void RememberListed(device_t folderDevice, inode_t folder, const Listed* entries, size_t count);
	// A folder moved: its path, and those of the folders below it, change.
	void FolderMoved(device_t device, inode_t node, const std::string& newPath);
	void Forget(device_t device, inode_t node);

	// The folder's path now; Y_ENTRY_NOT_FOUND when it cannot be found.
	status_t FolderPath(device_t device, inode_t node, std::string* path);
	// The path of any node: a folder's, or that of a node seen in a folder,
	// or, for one never seen, where a search of the known folders finds it.
	status_t NodePath(device_t device, inode_t node, std::string* path);
	// Where a node other than a folder was last seen, unchecked; false when
	// the registry does not know it.
	bool LastSeen(device_t device, inode_t node, device_t* folderDevice, inode_t* folder,
	              std::string* name);
	// Looks for nodes of a device that left the folder at `folder`: renamed
	// there, moved into a folder below it or into a folder the registry knows.
	// Gives the path of each one found, by inode.
	std::unordered_map<inode_t, std::string> FindMoved(device_t device, const std::string& folder,
	                                                   const std::unordered_set<inode_t>& nodes);

	static constexpr size_t kMaxFolders = 1 << 18;
	static constexpr size_t kMaxNodes = 1 << 18;

private:
	struct Key
	{
		device_t device;
		inode_t node;
		bool operator==(const Key& other) const = default;
	};
	struct KeyHash
	{
		size_t operator()(const Key& key) const
		{
			return std::hash<int64>()(key.node) ^ (std::hash<int32>()(key.device) << 1);
		}
	};
	struct Folder
	{
		std::string path;
		std::list<Key>::iterator age;
	};
	struct Node
	{
		Key folder;
		std::string name;
		uint64 seen; // when last seen, on fNodeClock
	};
	// A folder's entries as its listing gave them.
	struct Child
	{
		inode_t node;    // kForgotten once forgotten
		device_t device; // that of a volume mounted there, else the folder's
		uint32 name;     // offset in names of its length byte; rising
	};
	struct Listing
	{
		Key folder;
		std::vector<Child> children;
		std::string names;
		size_t next = 0;      // where the next batch is expected
		size_t unindexed = 0; // children from here on are not yet in fIndex
		bool pending = false; // in fPending
		uint64 seen = 0;      // when last listed
	};
	static constexpr inode_t kForgotten = -1;
	// A slot of fIndex; free when listing is 0.
	struct IndexSlot
	{
		inode_t node;
		device_t device;
		uint32 listing;
		uint32 position;
	};
	static constexpr size_t kMinIndexSlots = 1024;
	// Names are kept behind a length byte; a longer one is kept as none.
	static constexpr size_t kMaxName = 255;

	// The nodes one search looks for, and where it found them.
	struct Search
	{
		device_t device;
		std::unordered_set<inode_t> wanted;
		std::unordered_map<inode_t, std::string> found;
		bool Done() const { return found.size() == wanted.size(); }
	};

	FolderRegistry() = default;

	bool _Holds(const std::string& path, const Key& key) const;
	void _Remember(const Key& key, const std::string& path);
	void _Touch(std::list<Key>& ages, std::list<Key>::iterator& age);
	void _ForgetOldestNodes();
	void _ForgetOldestListings();
	static bool _Same(const Listing& listing, size_t at, const Listed& entry);
	void _Append(Listing& listing, const Listed& entry);
	void _Cut(Listing& listing, size_t at);
	size_t _IndexHome(device_t device, inode_t node) const;
	IndexSlot& _IndexProbe(device_t device, inode_t node);
	void _IndexPut(device_t device, inode_t node, uint32 listing, uint32 position);
	void _IndexPending();
	void _Reindex(size_t slots);
	Child* _Listed(device_t device, inode_t node, const Listing** listing);
	bool _LastSeen(const Key& key, Key* folder, std::string* name);
	bool _Search(const Key& key, const std::string& stalePath, std::string* found);
	void _SearchFolder(const std::string& folder, Search& search);
	void _SearchBelow(const std::string& top, Search& search);
	void _SearchKnown(Search& search, const Key* except);

	std::mutex fLock;
	std::unordered_map<Key, Folder, KeyHash> fFolders;
	std::unordered_map<std::string, Key> fByPath;
	std::list<Key> fFolderAges; // least recently used first
	std::unordered_map<Key, Node, KeyHash> fNodes;
	uint64 fNodeClock = 0; // counts single nodes and listing batches

	// By id, never 0 (a wrapped id is caught by the check of the node).
	std::unordered_map<uint32, Listing> fListings;
	std::unordered_map<Key, uint32, KeyHash> fListingOf;
	uint32 fNextListing = 1;
	size_t fListedCount = 0;      // children of all listings
	std::vector<uint32> fPending; // listings with children not in fIndex
	std::vector<IndexSlot> fIndex;
	int fIndexShift = 64;
	size_t fIndexCount = 0;
};

} // namespace YPrivate
