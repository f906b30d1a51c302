/*
 * Finds where a node known only by device and inode number is now. Folders are remembered by path
 * in fFolders, other nodes by parent and name in fNodes, and whole folder listings in fListings
 * with the hash table fIndex over them. What is remembered is only a guess: FolderPath and
 * NodePath check it against the disk, search when it fails, and store what they find. fLock guards
 * all of these tables. The helpers that change or look up records expect it held, while the disk
 * searches take it themselves and must be called without it.
 */
#include "storage/FolderRegistry.h"

#include "app/Refs.h"
#include "storage/HostFiles.h"
#include "storage/MountTable.h"
#include "storage/StorageKitStart.h"

#include <algorithm>
#include <cstring>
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
	// An empty result means that the path is not known.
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
	// lstat does not follow a link at the end of the path, so a link to the folder is not accepted
	// in its place.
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
	// Device and inode must both match, since an inode number is unique only within its device. A
	// link is judged as itself, not by its target. No shared table is touched, so this can run
	// without the lock.
	return lstat(path.c_str(), &st) == 0 && device_from_host(st.st_dev) == key.device &&
	       static_cast<inode_t>(st.st_ino) == key.node;
}

void FolderRegistry::_Touch(std::list<Key>& ages, std::list<Key>::iterator& age)
{
	// Splicing within a list keeps its iterators valid, so the one stored in the folder's record
	// need not change. The back of the list is the newest.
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
		// Another folder may have taken this path since; its entry must then stay, hence the
		// comparison with key.
		auto byPath = fByPath.find(found->second.path);
		if (byPath != fByPath.end() && byPath->second == key)
			fByPath.erase(byPath);
		found->second.path = path;
		_Touch(fFolderAges, found->second.age);
	} else {
		fFolderAges.push_back(key);
		fFolders[key] = Folder{path, std::prev(fFolderAges.end())};
		while (fFolders.size() > kMaxFolders) {
			// A copy, because pop_front destroys the element while the key is still needed.
			Key oldest = fFolderAges.front();
			fFolderAges.pop_front();
			auto gone = fFolders.find(oldest);
			auto byPath = fByPath.find(gone->second.path);
			if (byPath != fByPath.end() && byPath->second == oldest)
				fByPath.erase(byPath);
			fFolders.erase(gone);
		}
	}
	// Takes the path over from any folder recorded there before. That folder keeps its own record
	// until a lookup finds it wrong.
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
	auto single = fNodes.find(key);
	if (single == fNodes.end()) {
		// A node opened just after its folder was listed (every entry of a
		// folder being shown) is known from the listing already: no record
		// of its own that would tell the same.
		const Listing* listing = nullptr;
		const Child* child = _Listed(device, node, &listing);
		if (child != nullptr && listing->folder == Key{folderDevice, folder}) {
			// A name is stored as one length byte followed by its characters. The byte is read as
			// unsigned, or lengths above 127 would turn negative.
			const char* listed = listing->names.data() + child->name;
			if (static_cast<unsigned char>(listed[0]) == name.size() &&
			    memcmp(listed + 1, name.data(), name.size()) == 0)
				return;
		}
	}
	Node& known = single != fNodes.end() ? single->second : fNodes[key];
	known.folder = Key{folderDevice, folder};
	if (known.name != name)
		known.name = name;
	// Records and listings draw from the same clock, so _LastSeen can tell which of the two is
	// newer.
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
	// With 1000 nodes this is position 250. nth_element puts there the value a full sort would,
	// without the cost of sorting, and the loop below erases it and all smaller ones: 251 nodes,
	// as no two share a clock value.
	auto quarter = ages.begin() + static_cast<std::ptrdiff_t>(ages.size() / 4);
	std::nth_element(ages.begin(), quarter, ages.end());
	uint64 oldest = *quarter;
	for (auto it = fNodes.begin(); it != fNodes.end();)
		it = it->second.seen <= oldest ? fNodes.erase(it) : std::next(it);
}

bool FolderRegistry::_Same(const Listing& listing, size_t at, const Listed& entry)
{
	// The position must be within the children; callers check that first.
	const Child& child = listing.children[at];
	const char* name = listing.names.data() + child.name;
	return child.node == entry.node && child.device == entry.device &&
	       static_cast<unsigned char>(name[0]) == entry.length &&
	       memcmp(name + 1, entry.name, entry.length) == 0;
}

void FolderRegistry::_Append(Listing& listing, const Listed& entry)
{
	// A name no file system gives is kept as none, so the positions still hold.
	size_t length = entry.length <= kMaxName ? entry.length : 0;
	// The offset is taken before the name is added. With an empty buffer "a.txt" gets offset 0 and
	// fills 6 bytes, so the next name starts at 6.
	listing.children.push_back(
	    Child{entry.node, entry.device, static_cast<uint32>(listing.names.size())});
	listing.names.push_back(static_cast<char>(length));
	listing.names.append(entry.name, length);
	fListedCount++;
}

// Drops the children from this position on, which must exist because its name offset is read.
// Names are cut first, while that offset is still there. Index slots pointing at dropped positions
// are left alone; _Listed finds them out.
void FolderRegistry::_Cut(Listing& listing, size_t at)
{
	fListedCount -= listing.children.size() - at;
	listing.names.resize(listing.children[at].name);
	listing.children.resize(at);
	listing.unindexed = std::min(listing.unindexed, at);
}

void FolderRegistry::RememberListed(device_t folderDevice, inode_t folder, const Listed* entries,
                                    size_t count)
{
	if (count == 0)
		return;
	std::lock_guard<std::mutex> lock(fLock);
	Key key{folderDevice, folder};
	auto of = fListingOf.find(key);
	uint32 id;
	if (of != fListingOf.end()) {
		id = of->second;
	} else {
		id = fNextListing++;
		// 0 marks an empty index slot, so it must not become an id when the counter wraps.
		if (fNextListing == 0)
			fNextListing = 1;
		fListingOf.emplace(key, id);
		fListings[id].folder = key;
	}
	Listing& listing = fListings[id];
	listing.seen = ++fNodeClock;

	// Where the last batch ended, or the start of a new pass.
	size_t at = listing.next;
	// Say 300 children are stored and next is 300: a batch whose first entry equals child 0 starts
	// again at 0 and is compared in place, where appending would double the listing.
	if (!(at < listing.children.size() && _Same(listing, at, entries[0])) &&
	    !listing.children.empty() && _Same(listing, 0, entries[0]))
		at = 0;
	if (at + count > kMaxNodes && !listing.children.empty()) {
		_Cut(listing, 0); // one folder larger than the bound: keep its latest part
		at = 0;
	}
	for (size_t i = 0; i < count; i++, at++) {
		if (at < listing.children.size()) {
			if (_Same(listing, at, entries[i]))
				continue;
			// From the first difference on, the stored order no longer holds, so the rest is
			// dropped and built up from the new entries.
			_Cut(listing, at);
		}
		_Append(listing, entries[i]);
	}
	listing.next = at;
	// Indexing waits until a lookup needs it. The pending flag keeps the id from being queued
	// twice.
	if (listing.unindexed < listing.children.size() && !listing.pending) {
		listing.pending = true;
		fPending.push_back(id);
	}
	if (fListedCount > kMaxNodes)
		_ForgetOldestListings();
}

void FolderRegistry::_ForgetOldestListings()
{
	std::vector<std::pair<uint64, uint32>> ages;
	ages.reserve(fListings.size());
	for (const auto& listing : fListings)
		ages.emplace_back(listing.second.seen, listing.first);
	std::sort(ages.begin(), ages.end());
	// Whole listings go, oldest first, until at most three quarters of the bound is left, so that
	// the next batch does not start this again. For a bound of 1000 that is 750.
	for (size_t i = 0; i < ages.size() && fListedCount > kMaxNodes / 4 * 3; i++) {
		auto gone = fListings.find(ages[i].second);
		fListedCount -= gone->second.children.size();
		fListingOf.erase(gone->second.folder);
		fListings.erase(gone); // what fIndex says of it is a miss from now on
	}
}

size_t FolderRegistry::_IndexHome(device_t device, inode_t node) const
{
	// The cast through uint32 keeps a negative device from spreading its sign over all the upper
	// bits.
	uint64 key =
	    static_cast<uint64>(node) ^ (static_cast<uint64>(static_cast<uint32>(device)) << 40);
	// The product's top bits choose the slot: with 1024 slots the shift is 54, which leaves 10
	// bits, 0 to 1023.
	return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> fIndexShift);
}

// Returns the node's slot, or the empty one where it would go. The mask needs a table size that is
// a power of two, and the loop ends only because _IndexPending keeps some slots empty. An empty
// table must not be probed.
FolderRegistry::IndexSlot& FolderRegistry::_IndexProbe(device_t device, inode_t node)
{
	size_t mask = fIndex.size() - 1;
	size_t at = _IndexHome(device, node);
	while (fIndex[at].listing != 0 && (fIndex[at].node != node || fIndex[at].device != device))
		at = (at + 1) & mask;
	return fIndex[at];
}

void FolderRegistry::_IndexPut(device_t device, inode_t node, uint32 listing, uint32 position)
{
	IndexSlot& slot = _IndexProbe(device, node);
	// Only a slot that was empty raises the count; a node already present is pointed to its newer
	// place.
	if (slot.listing == 0)
		fIndexCount++;
	slot = IndexSlot{node, device, listing, position};
}

void FolderRegistry::_Reindex(size_t slots)
{
	fIndex.assign(slots, IndexSlot{0, 0, 0, 0});
	int shift = 64;
	// Counts halvings: 1024 slots take ten, giving 64 - 10 = 54. The number of slots must be a
	// power of two.
	for (size_t size = slots; size > 1; size >>= 1)
		shift--;
	fIndexShift = shift;
	fIndexCount = 0;
	fPending.clear();
	for (const auto& listing : fListings)
		fPending.push_back(listing.first);
	// The slots were wiped, so each listing has to be entered again from its first child.
	for (auto& listing : fListings)
		listing.second.unindexed = 0;
}

// Enters the children added since the last lookup. Ids of listings dropped meanwhile are passed
// over, both in the count and in the filling.
void FolderRegistry::_IndexPending()
{
	if (fPending.empty())
		return;
	size_t adding = 0;
	for (uint32 id : fPending) {
		auto listing = fListings.find(id);
		if (listing != fListings.end())
			adding += listing->second.children.size() - listing->second.unindexed;
	}
	// Rebuilds when more than three quarters would be used: over 768 of 1024 slots. The first use
	// comes through here too, as the table then has no slots.
	if ((fIndexCount + adding) * 4 > fIndex.size() * 3) {
		// Stale slots go with the rebuild: at most half full after it.
		size_t slots = kMinIndexSlots;
		while (slots < 2 * fListedCount)
			slots *= 2;
		_Reindex(slots);
	}
	// Oldest listing first, so that a node in two takes its place in the newer.
	std::vector<std::pair<uint64, uint32>> order;
	order.reserve(fPending.size());
	for (uint32 id : fPending) {
		auto listing = fListings.find(id);
		if (listing != fListings.end())
			order.emplace_back(listing->second.seen, id);
	}
	fPending.clear();
	std::sort(order.begin(), order.end());
	for (const auto& one : order) {
		Listing& listing = fListings[one.second];
		for (size_t at = listing.unindexed; at < listing.children.size(); at++) {
			const Child& child = listing.children[at];
			// A forgotten child keeps its position in the listing but gets no slot.
			if (child.node != kForgotten)
				_IndexPut(child.device, child.node, one.second, static_cast<uint32>(at));
		}
		listing.unindexed = listing.children.size();
		listing.pending = false;
	}
}

// Finds a node's child record through the index, after bringing that up to date. A slot is only a
// hint: its listing may be gone, shorter, or hold another node at that position, and each of these
// counts as not found. The pointers returned hold only while the lock is kept and the listing is
// unchanged.
FolderRegistry::Child* FolderRegistry::_Listed(device_t device, inode_t node, const Listing** found)
{
	_IndexPending();
	if (fIndex.empty())
		return nullptr;
	const IndexSlot& slot = _IndexProbe(device, node);
	if (slot.listing == 0)
		return nullptr;
	auto listing = fListings.find(slot.listing);
	if (listing == fListings.end() || slot.position >= listing->second.children.size())
		return nullptr;
	Child& child = listing->second.children[slot.position];
	if (child.node != node || child.device != device)
		return nullptr; // the listing changed there since
	*found = &listing->second;
	return &child;
}

bool FolderRegistry::_LastSeen(const Key& key, Key* folder, std::string* name)
{
	const Listing* listing = nullptr;
	const Child* child = _Listed(key.device, key.node, &listing);
	auto single = fNodes.find(key);
	// A name stored as none is of no use, so the node's own record is tried instead. Otherwise the
	// newer wins: a listing seen at 9 goes before a record made at 7.
	if (child != nullptr && listing->names[child->name] != 0 &&
	    (single == fNodes.end() || listing->seen > single->second.seen)) {
		const char* known = listing->names.data() + child->name;
		*folder = listing->folder;
		name->assign(known + 1, static_cast<unsigned char>(known[0]));
		return true;
	}
	if (single == fNodes.end())
		return false;
	*folder = single->second.folder;
	*name = single->second.name;
	return true;
}

// Tells what was remembered without checking the disk; the node may have moved or gone since.
bool FolderRegistry::LastSeen(device_t device, inode_t node, device_t* folderDevice,
                              inode_t* folder, std::string* name)
{
	std::lock_guard<std::mutex> lock(fLock);
	Key known;
	if (!_LastSeen(Key{device, node}, &known, name))
		return false;
	*folderDevice = known.device;
	*folder = known.node;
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
	const Listing* listing;
	// Marked, not removed, because the index refers to children by position. When the folder is
	// listed again the mark matches no entry, so the listing is rebuilt from there.
	if (Child* child = _Listed(device, node, &listing))
		child->node = kForgotten;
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
		// The inode number from the directory costs nothing to compare, so the lstat in _Holds is
		// spent only on likely names. It is still needed to confirm the device.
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
	// The queue is also the limit: it takes no more folders once it has 256. It grows inside the
	// loop, so it is walked by index, not by iterator.
	for (size_t next = 0; next < queue.size() && next < kMaxFoldersSearched && !search.Done();
	     next++) {
		// O_NOFOLLOW keeps a link put in a folder's place from leading the search elsewhere or in
		// circles.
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
			// Tested before the path may be moved into the queue below, which leaves child empty.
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
		// The paths are copied under the lock and the folders read after it is released, so slow
		// disk access does not hold up other threads.
		std::lock_guard<std::mutex> lock(fLock);
		for (auto age = fFolderAges.rbegin();
		     age != fFolderAges.rend() && folders.size() < kMaxFoldersSearched; ++age) {
			// A folder being looked for is left out by except.
			if (age->device == search.device && (except == nullptr || !(*age == *except)))
				folders.push_back(fFolders[*age].path);
		}
	}
	for (size_t i = 0; i < folders.size() && !search.Done(); i++)
		_SearchFolder(folders[i], search);
}

// Tries the cheap places first and reads folders only when they fail. Takes fLock itself, and a
// std::mutex cannot be locked twice by one thread, so callers must have released it.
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
		// The search starts from the folder that last held the node and goes down from there. An
		// empty path or "/" has no such folder.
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
	// Nodes that are not found are simply absent from the result, and nothing found here is
	// remembered.
	Search search{device, nodes, {}};
	if (!search.Done())
		_SearchBelow(folder, search);
	if (!search.Done())
		_SearchKnown(search, nullptr);
	// A member is not moved on return by itself; without std::move the whole map would be copied.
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
	// The lock is already released: both the check and the search below go to the disk, and
	// _Search locks again.
	if (!known.empty() && _Holds(known, key)) {
		*path = known;
		return Y_OK;
	}
	std::string found;
	if (!_Search(key, known, &found)) {
		// The recorded path failed and no new one was found, so the record goes, and the next call
		// will not start from it.
		if (!known.empty())
			Forget(device, node);
		return Y_ENTRY_NOT_FOUND;
	}
	struct stat st;
	// The search matches numbers, not kinds, so the node may turn out not to be a folder.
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
	Key knownFolder;
	std::string knownName;
	{
		std::lock_guard<std::mutex> lock(fLock);
		isFolder = fFolders.count(key) > 0;
		// When nothing is known the name stays empty, which is what the test below relies on.
		if (!isFolder)
			_LastSeen(key, &knownFolder, &knownName);
	}
	if (isFolder)
		return FolderPath(device, node, path);

	std::string stalePath;
	if (!knownName.empty()) {
		std::string folder;
		// The parent is looked up in the same way, so a file whose folder was moved is found under
		// the folder's new path.
		if (FolderPath(knownFolder.device, knownFolder.node, &folder) == Y_OK) {
			stalePath = join_path(folder, knownName);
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
	// stalePath is empty when the parent is lost or was never known; the search then goes without
	// a starting folder.
	if (_Search(key, stalePath, &found) && lstat(found.c_str(), &st) == 0) {
		split_path(found, &folder, &leaf);
		// What was found is stored by kind: a folder with its full path, anything else as a name
		// within its parent, so it stays right when the parent moves.
		if (S_ISDIR(st.st_mode))
			RememberFolder(device, node, found);
		else if (!leaf.empty() && stat(folder.c_str(), &above) == 0)
			RememberNode(device, node, device_from_host(above.st_dev), above.st_ino, leaf);
		*path = found;
		return Y_OK;
	}
	// Reached when the search finds nothing, so stale records do not mislead the next lookup.
	Forget(device, node);
	return Y_ENTRY_NOT_FOUND;
}

} // namespace YPrivate
