#include "storage/FolderRegistry.h"

#include "app/Refs.h"
#include "storage/HostFiles.h"
#include "storage/MountTable.h"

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

void install_path_hooks()
{
	set_entry_ref_path_hooks(folder_path_hook, learn_folder_hook);
}

// Installed when the program starts, and again on the registry's first use
// in case another kit's start-up put its own back.
const bool sHooksInstalled = (install_path_hooks(), true);

} // namespace

FolderRegistry& FolderRegistry::Default()
{
	static FolderRegistry* registry = [] {
		install_path_hooks();
		return new FolderRegistry; // lives to the end of the process
	}();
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
	Key key{device, node};
	auto found = fNodes.find(key);
	if (found != fNodes.end()) {
		found->second.folder = Key{folderDevice, folder};
		found->second.name = name;
		_Touch(fNodeAges, found->second.age);
		return;
	}
	fNodeAges.push_back(key);
	fNodes[key] = Node{Key{folderDevice, folder}, name, std::prev(fNodeAges.end())};
	while (fNodes.size() > kMaxNodes) {
		fNodes.erase(fNodeAges.front());
		fNodeAges.pop_front();
	}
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
	auto other = fNodes.find(key);
	if (other != fNodes.end()) {
		fNodeAges.erase(other->second.age);
		fNodes.erase(other);
	}
}

bool FolderRegistry::_SearchFolder(const std::string& folder, const Key& key, std::string* found)
{
	UniqueFd fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
	if (!fd.IsValid())
		return false;
	FolderReader reader(fd.Get());
	const char* name;
	inode_t inode;
	unsigned char type;
	while (reader.Next(&name, &inode, &type) == Y_OK) {
		if (inode != key.node)
			continue;
		std::string candidate = join_path(folder, name);
		if (_Holds(candidate, key)) {
			*found = candidate;
			return true;
		}
	}
	return false;
}

bool FolderRegistry::_SearchBelow(const std::string& top, const Key& key, std::string* found)
{
	// Breadth first, a bounded number of folders, on the node's device only.
	std::vector<std::string> queue{top};
	for (size_t next = 0; next < queue.size() && next < kMaxFoldersSearched; next++) {
		UniqueFd fd(open(queue[next].c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
		if (!fd.IsValid())
			continue;
		struct stat folder;
		if (fstat(fd.Get(), &folder) != 0 || device_from_host(folder.st_dev) != key.device)
			continue;
		FolderReader reader(fd.Get());
		const char* name;
		inode_t inode;
		unsigned char type;
		while (reader.Next(&name, &inode, &type) == Y_OK) {
			std::string child = join_path(queue[next], name);
			if (inode == key.node && _Holds(child, key)) {
				*found = child;
				return true;
			}
			if (type == FolderReader::kFolderType && queue.size() < kMaxFoldersSearched)
				queue.push_back(child);
		}
	}
	return false;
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

	std::vector<std::string> candidates;
	std::vector<std::string> folders;
	{
		std::lock_guard<std::mutex> lock(fLock);
		// A folder above it moved, and its new place is known.
		for (size_t slash = stalePath.rfind('/'); slash != std::string::npos && slash > 0;
		     slash = stalePath.rfind('/', slash - 1)) {
			auto ancestor = fByPath.find(stalePath.substr(0, slash));
			if (ancestor == fByPath.end())
				continue;
			auto known = fFolders.find(ancestor->second);
			if (known != fFolders.end() && known->second.path != ancestor->first)
				candidates.push_back(known->second.path + stalePath.substr(slash));
		}
		// Recently seen folders of its device, newest first.
		for (auto age = fFolderAges.rbegin();
		     age != fFolderAges.rend() && folders.size() < kMaxFoldersSearched; ++age) {
			if (age->device == key.device && !(*age == key))
				folders.push_back(fFolders[*age].path);
		}
	}
	for (const std::string& candidate : candidates) {
		if (_Holds(candidate, key)) {
			*found = candidate;
			return true;
		}
	}
	// Renamed in its old folder, or moved into a folder near it.
	if (!stalePath.empty() && stalePath != "/") {
		std::string folder, leaf;
		split_path(stalePath, &folder, &leaf);
		if (_SearchBelow(folder, key, found))
			return true;
	}
	for (const std::string& folder : folders) {
		if (_SearchFolder(folder, key, found))
			return true;
	}
	return false;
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
	if (isFolder || known.name.empty())
		return FolderPath(device, node, path);

	std::string folder;
	status_t status = FolderPath(known.folder.device, known.folder.node, &folder);
	if (status == Y_OK) {
		std::string candidate = join_path(folder, known.name);
		if (_Holds(candidate, key)) {
			*path = candidate;
			return Y_OK;
		}
		// Renamed in its folder.
		if (_SearchFolder(folder, key, &candidate)) {
			std::string leaf;
			split_path(candidate, &folder, &leaf);
			RememberNode(device, node, known.folder.device, known.folder.node, leaf);
			*path = candidate;
			return Y_OK;
		}
	}
	Forget(device, node);
	return Y_ENTRY_NOT_FOUND;
}

} // namespace YPrivate
