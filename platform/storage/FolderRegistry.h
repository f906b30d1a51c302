// Internal: the process-wide registry from a node to its path. Linux cannot
// open a node by its inode, yet entry_refs and node_refs name folders by
// inode, so every folder path the layer meets is kept here (and, in a smaller
// table, the last place each recently seen file was found, for watching it).
// Every look-up checks that the path still holds that node, and looks for it
// again (from the folders it knows) when it does not.
#pragma once

#include "support/Errors.h"
#include "support/SupportDefs.h"

#include <list>
#include <mutex>
#include <string>
#include <unordered_map>

namespace YPrivate {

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
	// The path of any node: a folder's, or that of a recently seen node.
	status_t NodePath(device_t device, inode_t node, std::string* path);

	// How many folders may be kept before the least recently used go.
	static constexpr size_t kMaxFolders = 1 << 18;
	static constexpr size_t kMaxNodes = 1 << 16;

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
		std::list<Key>::iterator age;
	};

	FolderRegistry() = default;

	bool _Holds(const std::string& path, const Key& key) const;
	void _Remember(const Key& key, const std::string& path);
	void _Touch(std::list<Key>& ages, std::list<Key>::iterator& age);
	bool _Search(const Key& key, const std::string& stalePath, std::string* found);
	bool _SearchFolder(const std::string& folder, const Key& key, std::string* found);
	bool _SearchBelow(const std::string& top, const Key& key, std::string* found);

	std::mutex fLock;
	std::unordered_map<Key, Folder, KeyHash> fFolders;
	std::unordered_map<std::string, Key> fByPath;
	std::list<Key> fFolderAges; // least recently used first
	std::unordered_map<Key, Node, KeyHash> fNodes;
	std::list<Key> fNodeAges;
};

} // namespace YPrivate
