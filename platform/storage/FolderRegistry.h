// Internal: the process-wide registry from a node to its path, the one the
// whole layer shares (the app kit reaches it through the path hooks of
// app/Refs.h, which the storage kit's start installs). Linux cannot open a node by its
// inode, yet entry_refs and node_refs name folders by inode, so every folder
// path the layer meets is kept here, and, for nodes of other kinds, the folder
// and name under which the layer last saw them (a folder listing tells them
// all). Every look-up checks that the path still holds that node, and looks
// for it again (from the folders it knows) when it does not.
//
// Memory is bounded: past kMaxFolders folders and kMaxNodes other nodes the
// least recently seen are forgotten. That never breaks a node in use: a
// forgotten node is looked for again, and the node monitor keeps the folder
// and name of every node it watches, and the listing of every folder it
// watches, itself.
#pragma once

#include "support/Errors.h"
#include "support/SupportDefs.h"

#include <list>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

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
		uint64 seen; // when last seen, in RememberNode calls
	};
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
	bool _Search(const Key& key, const std::string& stalePath, std::string* found);
	void _SearchFolder(const std::string& folder, Search& search);
	void _SearchBelow(const std::string& top, Search& search);
	void _SearchKnown(Search& search, const Key* except);

	std::mutex fLock;
	std::unordered_map<Key, Folder, KeyHash> fFolders;
	std::unordered_map<std::string, Key> fByPath;
	std::list<Key> fFolderAges; // least recently used first
	std::unordered_map<Key, Node, KeyHash> fNodes;
	uint64 fNodeClock = 0;
};

} // namespace YPrivate
