#include "storage/FolderRegistry.h"

#include "app/Refs.h"
#include "storage/HostFiles.h"
#include "storage/MountTable.h"
#include "storage/StorageKitStart.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <vector>

namespace YPrivate {

namespace {

// How many known folders of the node's device a search reads through.
const size_t kMaxFoldersSearched = 256;

// A flattened entry_ref carries its folder's path, from here.
std::string folder_path_hook(const entry_ref& ref)
{
	std::string path;
	if (ref.device == Y_VOLUMES_ROOT_DEVICE ||
	    FolderRegistry::Default().FolderPath(ref.device, ref.directory, &path) != Y_OK)
		return std::string();
	return path;
}

// An entry_ref that came from another process tells where its folder is.
void learn_folder_hook(const entry_ref& ref, const char* folderPath)
{
	if (folderPath == nullptr || folderPath[0] != '/' || ref.device == Y_VOLUMES_ROOT_DEVICE)
		return;
	std::string clean;
	struct stat st;
	if (clean_path(folderPath, &clean) != Y_OK || lstat(clean.c_str(), &st) != 0 ||
	    !S_ISDIR(st.st_mode) || device_from_host(st.st_dev) != ref.device ||
	    static_cast<inode_t>(st.st_ino) != ref.directory)
		return; // believed only when the path holds that folder
	FolderRegistry::Default().RememberFolder(ref.device, ref.directory, clean);
}

} // namespace

void install_folder_path_hooks()
{
	set_entry_ref_path_hooks(folder_path_hook, learn_folder_hook);
}

FolderRegistry& FolderRegistry::Default()
{
	require_storage_kit("The folder registry");
	static FolderRegistry* registry = new FolderRegistry; // lives to the end of the process
	return *registry;
}

bool FolderRegistry::_Holds(const std::string& path, const Key& key) const
{
	struct stat st;
	return lstat(path.c_str(), &st) == 0 && device_from_host(st.st_dev) == key.device &&
	       static_cast<inode_t>(st.st_ino) == key.node;
}

void FolderRegistry::_Touch(std::list<Key>& ages, std::list<Key>::iterator& age)
{
	ages.splice(ages.end(), ages, age);
}

void FolderRegistry::_Remember(const Key& key, const std::string& path)
{
	auto found = fFolders.find(key);
	if (found != fFolders.end()) {
		if (found->second.path == path) {
			_Touch(fFolderAges, found->second.age);
			return;
		}
		auto byPath = fByPath.find(found->second.path);
		if (byPath != fByPath.end() && byPath->second == key)
			fByPath.erase(byPath);
		found->second.path = path;
		_Touch(fFolderAges, found->second.age);
	} else {
		fFolderAges.push_back(key);
		fFolders[key] = Folder{path, std::prev(fFolderAges.end())};
		while (fFolders.size() > kMaxFolders) {
			Key oldest = fFolderAges.front();
			fFolderAges.pop_front();
			auto gone = fFolders.find(oldest);
			auto byPath = fByPath.find(gone->second.path);
			if (byPath != fByPath.end() && byPath->second == oldest)
				fByPath.erase(byPath);
			fFolders.erase(gone);
		}
	}
	fByPath[path] = key;
}

void FolderRegistry::RememberFolder(device_t device, inode_t node, const std::string& path)
{
	std::lock_guard<std::mutex> lock(fLock);
	_Remember(Key{device, node}, path);
}

void FolderRegistry::FolderMoved(device_t device, inode_t node, const std::string& newPath)
{
	// The folders below it are found again from it when next looked up.
	RememberFolder(device, node, newPath);
}

void FolderRegistry::RememberNode(device_t device, inode_t node, device_t folderDevice,
                                  inode_t folder, const std::string& name)
{
	std::lock_guard<std::mutex> lock(fLock);
	Node& known = fNodes[Key{device, node}];
	known.folder = Key{folderDevice, folder};
	if (known.name != name)
		known.name = name;
	known.seen = ++fNodeClock;
	if (fNodes.size() > kMaxNodes)
		_ForgetOldestNodes();
}

void FolderRegistry::_ForgetOldestNodes()
{
	// A quarter at a time, so that the cost of choosing them is spread over
	// the nodes remembered meanwhile.
	std::vector<uint64> ages;
	ages.reserve(fNodes.size());
	for (const auto& node : fNodes)
		ages.push_back(node.second.seen);
	auto quarter = ages.begin() + static_cast<std::ptrdiff_t>(ages.size() / 4);
	std::nth_element(ages.begin(), quarter, ages.end());
	uint64 oldest = *quarter;
	for (auto it = fNodes.begin(); it != fNodes.end();)
		it = it->second.seen <= oldest ? fNodes.erase(it) : std::next(it);
}

bool FolderRegistry::LastSeen(device_t device, inode_t node, device_t* folderDevice,
                              inode_t* folder, std::string* name)
{
	std::lock_guard<std::mutex> lock(fLock);
	auto found = fNodes.find(Key{device, node});
	if (found == fNodes.end())
		return false;
	*folderDevice = found->second.folder.device;
	*folder = found->second.folder.node;
	*name = found->second.name;
	return true;
}

void FolderRegistry::Forget(device_t device, inode_t node)
{
	std::lock_guard<std::mutex> lock(fLock);
	Key key{device, node};
	auto folder = fFolders.find(key);
	if (folder != fFolders.end()) {
		auto byPath = fByPath.find(folder->second.path);
		if (byPath != fByPath.end() && byPath->second == key)
			fByPath.erase(byPath);
		fFolderAges.erase(folder->second.age);
		fFolders.erase(folder);
	}
	fNodes.erase(key);
}

void FolderRegistry::_SearchFolder(const std::string& folder, Search& search)
{
	UniqueFd fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
	if (!fd.IsValid())
		return;
	FolderReader reader(fd.Get());
	const char* name;
	inode_t inode;
	unsigned char type;
	while (!search.Done() && reader.Next(&name, &inode, &type) == Y_OK) {
		if (search.wanted.count(inode) == 0 || search.found.count(inode) > 0)
			continue;
		std::string candidate = join_path(folder, name);
		if (_Holds(candidate, Key{search.device, inode}))
			search.found.emplace(inode, std::move(candidate));
	}
}

void FolderRegistry::_SearchBelow(const std::string& top, Search& search)
{
	// Breadth first, a bounded number of folders, on the nodes' device only.
	std::vector<std::string> queue{top};
	for (size_t next = 0; next < queue.size() && next < kMaxFoldersSearched && !search.Done();
	     next++) {
		UniqueFd fd(open(queue[next].c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
		if (!fd.IsValid())
			continue;
		struct stat folder;
		if (fstat(fd.Get(), &folder) != 0 || device_from_host(folder.st_dev) != search.device)
			continue;
		FolderReader reader(fd.Get());
		const char* name;
		inode_t inode;
		unsigned char type;
		while (!search.Done() && reader.Next(&name, &inode, &type) == Y_OK) {
			std::string child = join_path(queue[next], name);
			if (search.wanted.count(inode) > 0 && search.found.count(inode) == 0 &&
			    _Holds(child, Key{search.device, inode}))
				search.found.emplace(inode, child);
			if (type == FolderReader::kFolderType && queue.size() < kMaxFoldersSearched)
				queue.push_back(std::move(child));
		}
	}
}

void FolderRegistry::_SearchKnown(Search& search, const Key* except)
{
	// Recently seen folders of the device, newest first.
	std::vector<std::string> folders;
	{
		std::lock_guard<std::mutex> lock(fLock);
		for (auto age = fFolderAges.rbegin();
		     age != fFolderAges.rend() && folders.size() < kMaxFoldersSearched; ++age) {
			if (age->device == search.device && (except == nullptr || !(*age == *except)))
				folders.push_back(fFolders[*age].path);
		}
	}
	for (size_t i = 0; i < folders.size() && !search.Done(); i++)
		_SearchFolder(folders[i], search);
}

bool FolderRegistry::_Search(const Key& key, const std::string& stalePath, std::string* found)
{
	// The root of a mounted file system.
	std::shared_ptr<const MountSnapshot> mounts = current_mounts();
	for (const MountEntry& mount : mounts->mounts) {
		if (mount.device == key.device && _Holds(mount.mountPoint, key)) {
			*found = mount.mountPoint;
			return true;
		}
	}

	// A folder above it moved, and its new place is known.
	std::vector<std::string> candidates;
	{
		std::lock_guard<std::mutex> lock(fLock);
		for (size_t slash = stalePath.rfind('/'); slash != std::string::npos && slash > 0;
		     slash = stalePath.rfind('/', slash - 1)) {
			auto ancestor = fByPath.find(stalePath.substr(0, slash));
			if (ancestor == fByPath.end())
				continue;
			auto known = fFolders.find(ancestor->second);
			if (known != fFolders.end() && known->second.path != ancestor->first)
				candidates.push_back(known->second.path + stalePath.substr(slash));
		}
	}
	for (const std::string& candidate : candidates) {
		if (_Holds(candidate, key)) {
			*found = candidate;
			return true;
		}
	}
	Search search{key.device, {key.node}, {}};
	// Renamed in its old folder, or moved into a folder near it.
	if (!stalePath.empty() && stalePath != "/") {
		std::string folder, leaf;
		split_path(stalePath, &folder, &leaf);
		_SearchBelow(folder, search);
	}
	if (!search.Done())
		_SearchKnown(search, &key);
	if (!search.Done())
		return false;
	*found = search.found.begin()->second;
	return true;
}

std::unordered_map<inode_t, std::string>
FolderRegistry::FindMoved(device_t device, const std::string& folder,
                          const std::unordered_set<inode_t>& nodes)
{
	Search search{device, nodes, {}};
	if (!search.Done())
		_SearchBelow(folder, search);
	if (!search.Done())
		_SearchKnown(search, nullptr);
	return std::move(search.found);
}

status_t FolderRegistry::FolderPath(device_t device, inode_t node, std::string* path)
{
	Key key{device, node};
	std::string known;
	{
		std::lock_guard<std::mutex> lock(fLock);
		auto found = fFolders.find(key);
		if (found != fFolders.end()) {
			known = found->second.path;
			_Touch(fFolderAges, found->second.age);
		}
	}
	if (!known.empty() && _Holds(known, key)) {
		*path = known;
		return Y_OK;
	}
	std::string found;
	if (!_Search(key, known, &found)) {
		if (!known.empty())
			Forget(device, node);
		return Y_ENTRY_NOT_FOUND;
	}
	struct stat st;
	if (lstat(found.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
		return Y_ENTRY_NOT_FOUND;
	RememberFolder(device, node, found);
	*path = found;
	return Y_OK;
}

status_t FolderRegistry::NodePath(device_t device, inode_t node, std::string* path)
{
	Key key{device, node};
	bool isFolder;
	Node known;
	{
		std::lock_guard<std::mutex> lock(fLock);
		isFolder = fFolders.count(key) > 0;
		auto found = fNodes.find(key);
		if (!isFolder && found != fNodes.end())
			known = found->second;
	}
	if (isFolder)
		return FolderPath(device, node, path);

	std::string stalePath;
	if (!known.name.empty()) {
		std::string folder;
		if (FolderPath(known.folder.device, known.folder.node, &folder) == Y_OK) {
			stalePath = join_path(folder, known.name);
			if (_Holds(stalePath, key)) {
				*path = stalePath;
				return Y_OK;
			}
		}
	}
	// Never seen, or no longer where it was: renamed in its folder, say.
	std::string found;
	struct stat st, above;
	std::string folder, leaf;
	if (_Search(key, stalePath, &found) && lstat(found.c_str(), &st) == 0) {
		split_path(found, &folder, &leaf);
		if (S_ISDIR(st.st_mode))
			RememberFolder(device, node, found);
		else if (!leaf.empty() && stat(folder.c_str(), &above) == 0)
			RememberNode(device, node, device_from_host(above.st_dev), above.st_ino, leaf);
		*path = found;
		return Y_OK;
	}
	Forget(device, node);
	return Y_ENTRY_NOT_FOUND;
}

} // namespace YPrivate
