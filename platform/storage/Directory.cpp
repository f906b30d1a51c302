/*
 * Opens a folder as a node and lists, searches and fills it. The SetTo() variants lead to
 * _OpenFolder(), or to _OpenVolumesRoot() for the virtual folder whose entries are the mounted
 * volumes. Entries then come one at a time from _Next(), which the GetNext methods wrap, and
 * Rewind() starts over. Folders met on the way are told to the FolderRegistry, which later turns a
 * device and inode back into a path. New entries are made relative to an opened parent folder,
 * found through YEntry.
 */
#include "storage/Directory.h"

#include "app/Refs.h"
#include "storage/Entry.h"
#include "storage/File.h"
#include "storage/FolderRegistry.h"
#include "storage/HostFiles.h"
#include "storage/MountTable.h"
#include "storage/SymLink.h"
#include "storage/VolumeRoster.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using YPrivate::FolderRegistry;
using YPrivate::UniqueFd;

namespace {

// Header, name and closing null, rounded up to a multiple of 8 so that the next record starts
// aligned relative to the buffer: 29 bytes become 32, and 32 stay 32.
size_t record_length(size_t nameLength)
{
	return (offsetof(dirent, d_name) + nameLength + 1 + 7) & ~static_cast<size_t>(7);
}

// Whatever is neither folder nor link, such as a device or a socket, counts as a file.
int32 flavor_of(mode_t mode)
{
	if (S_ISDIR(mode))
		return Y_DIRECTORY_NODE;
	if (S_ISLNK(mode))
		return Y_SYMLINK_NODE;
	return Y_FILE_NODE;
}

// Strictly below: a folder doesn't lie below itself. The slash test keeps "/home/ab" from counting
// as below "/home/a". "/" is handled first because it already ends in the slash that the general
// test looks for after the folder.
bool lies_below(const std::string& path, const std::string& folder)
{
	if (folder == "/")
		return path.size() > 1 && path[0] == '/';
	return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
	       path[folder.size()] == '/';
}

} // namespace

YDirectory::YDirectory() : fReader(std::make_unique<YPrivate::FolderReader>()), fNextVolumeRoot(0)
{
}

// Delegates to the default constructor because SetTo() begins with Unset(), which already uses
// fReader. As in the constructors below, the result of SetTo() is left in fStatus.
YDirectory::YDirectory(const entry_ref* ref) : YDirectory()
{
	SetTo(ref);
}

YDirectory::YDirectory(const node_ref* ref) : YDirectory()
{
	SetTo(ref);
}

YDirectory::YDirectory(const YEntry* entry) : YDirectory()
{
	SetTo(entry);
}

YDirectory::YDirectory(const char* path) : YDirectory()
{
	SetTo(path);
}

YDirectory::YDirectory(const YDirectory* folder, const char* path) : YDirectory()
{
	SetTo(folder, path);
}

// The copy gets a reader of its own on its own descriptor, and starts at the first volume whatever
// position the other has reached.
YDirectory::YDirectory(const YDirectory& other)
    : YNode(other), YEntryList(), fReader(std::make_unique<YPrivate::FolderReader>()),
      fNextVolumeRoot(0)
{
	fMountPoints = other.fMountPoints;
	fVolumeRoots = other.fVolumeRoots;
	if (fStatus == Y_OK && !fPathFd)
		fReader->SetTo(fFd);
}

YDirectory& YDirectory::operator=(const YDirectory& other)
{
	if (this == &other)
		return *this;
	YNode::operator=(other);
	// YNode's assignment has replaced fFd, so the reader must be pointed at the new one, or at
	// none if this folder can't be listed.
	fReader->SetTo(fStatus == Y_OK && !fPathFd ? fFd : -1);
	fMountPoints = other.fMountPoints;
	fVolumeRoots = other.fVolumeRoots;
	fNextVolumeRoot = 0;
	return *this;
}

YDirectory::~YDirectory() = default;

void YDirectory::Unset()
{
	YNode::Unset();
	fReader->SetTo(-1);
	fMountPoints.clear();
	fVolumeRoots.clear();
	fNextVolumeRoot = 0;
}

// The entry has already followed links, which the second argument passes on to the opening.
status_t YDirectory::SetTo(const entry_ref* ref)
{
	YEntry entry(ref, true);
	return _SetToEntry(entry, true);
}

status_t YDirectory::SetTo(const char* path)
{
	YEntry entry(path, true);
	return _SetToEntry(entry, true);
}

// The entry is built before anything here is unset, so folder may be this very object.
status_t YDirectory::SetTo(const YDirectory* folder, const char* path)
{
	YEntry entry(folder, path, true);
	return SetTo(&entry);
}

// A node_ref holds no path, so the registry supplies the last one known. What is opened there must
// still have the same device and inode.
status_t YDirectory::SetTo(const node_ref* ref)
{
	Unset();
	if (ref == nullptr)
		return fStatus = Y_BAD_VALUE;
	if (ref->device == Y_VOLUMES_ROOT_DEVICE && ref->node == Y_VOLUMES_ROOT_NODE)
		return fStatus = _OpenVolumesRoot();
	std::string path;
	status_t status = FolderRegistry::Default().FolderPath(ref->device, ref->node, &path);
	if (status != Y_OK)
		return fStatus = status;
	status = SetTo(path.c_str());
	if (status == Y_OK && (fStat.st_dev != ref->device || fStat.st_ino != ref->node)) {
		Unset();
		return fStatus = Y_ENTRY_NOT_FOUND; // another folder took its place meanwhile
	}
	return status;
}

status_t YDirectory::SetTo(const YEntry* entry)
{
	if (entry == nullptr) {
		Unset();
		return fStatus = Y_BAD_VALUE;
	}
	return _SetToEntry(*entry, false);
}

status_t YDirectory::_SetToEntry(const YEntry& entry, bool resolved)
{
	Unset();
	if (entry.InitCheck() != Y_OK)
		return fStatus = entry.InitCheck();
	fStatus = _OpenFolder(entry, resolved);
	if (fStatus != Y_OK) {
		// Unset() resets fStatus, so the error is saved around it. Half-opened state is gone, and
		// InitCheck() still tells why.
		status_t status = fStatus;
		Unset();
		fStatus = status;
	}
	return fStatus;
}

// A path that leads to something other than a folder gives Y_BAD_VALUE, whether the opening or the
// mode check notices it.
status_t YDirectory::_OpenFolder(const YEntry& entry, bool resolved)
{
	if (entry.fVolumesRoot)
		return _OpenVolumesRoot();
	status_t status = _Open(entry, O_RDONLY, true, resolved);
	if (status == Y_NOT_A_DIRECTORY)
		return Y_BAD_VALUE;
	if (status != Y_OK)
		return status;
	if (!S_ISDIR(fStat.st_mode))
		return Y_BAD_VALUE;
	// With fPathFd set the descriptor can't be listed. The reader gets none, and listing calls
	// answer Y_PERMISSION_DENIED, while the folder stays usable for other things.
	fReader->SetTo(fPathFd ? -1 : fFd);
	_FindMountPoints();
	return Y_OK;
}

// Takes a snapshot of the mounted volumes, since there is no folder on disk to read. Each root is
// kept with the ids of the folder its mount point lies in, so that its ref names a real place.
// Volumes without a mount, or whose mount point can't be examined, are left out. Rewind() calls
// this again to refresh the list.
status_t YDirectory::_OpenVolumesRoot()
{
	YNode::Unset();
	fVolumesRoot = true;
	YPrivate::volumes_root_stat(&fStat);
	fStatus = Y_OK;
	fVolumeRoots.clear();
	fNextVolumeRoot = 0;

	std::shared_ptr<const YPrivate::MountSnapshot> mounts = YPrivate::current_mounts();
	for (device_t device : YPrivate::roster_devices()) {
		const YPrivate::MountEntry* mount = mounts->ForDevice(device);
		if (mount == nullptr)
			continue;
		VolumeRoot root;
		root.path = mount->mountPoint;
		y_stat st;
		if (YPrivate::stat_path(root.path.c_str(), false, &st) != Y_OK || !S_ISDIR(st.st_mode))
			continue;
		root.device = st.st_dev;
		root.node = st.st_ino;
		// "/" lies in no folder, so it takes the ids of the volumes root, the same ones YEntry
		// gives it.
		if (root.path == "/") {
			root.folderDevice = Y_VOLUMES_ROOT_DEVICE;
			root.folderNode = Y_VOLUMES_ROOT_NODE;
		} else {
			// For "/media/usb" the ref is made of the ids of "/media" and the name "usb".
			std::string folder, leaf;
			YPrivate::split_path(root.path, &folder, &leaf);
			y_stat folderStat;
			if (YPrivate::stat_path(folder.c_str(), true, &folderStat) != Y_OK)
				continue;
			root.folderDevice = folderStat.st_dev;
			root.folderNode = folderStat.st_ino;
			FolderRegistry::Default().RememberFolder(folderStat.st_dev, folderStat.st_ino, folder);
		}
		// Registered so that a node_ref to this root can be opened later.
		FolderRegistry::Default().RememberFolder(root.device, root.node, root.path);
		fVolumeRoots.push_back(std::move(root));
	}
	return Y_OK;
}

// Notes the names of mount points directly in this folder: in "/media", the mount "/media/usb"
// gives "usb", while "/media/usb/x" belongs to another folder. The mount "/" has an empty leaf and
// is passed over. _Next() looks names up here, so only those cost a stat.
void YDirectory::_FindMountPoints()
{
	fMountPoints.clear();
	std::shared_ptr<const YPrivate::MountSnapshot> mounts = YPrivate::current_mounts();
	for (const YPrivate::MountEntry& mount : mounts->mounts) {
		std::string folder, leaf;
		YPrivate::split_path(mount.mountPoint, &folder, &leaf);
		if (!leaf.empty() && folder == fPath)
			fMountPoints.push_back(leaf);
	}
}

// The one step behind all GetNext methods. It gives the entry's own ids and, apart from them, the
// ids of the folder it lies in. The end is Y_ENTRY_NOT_FOUND. In the volumes root the index has
// already moved on at return.
status_t YDirectory::_Next(std::string* name, device_t* device, inode_t* node,
                           device_t* folderDevice, inode_t* folderNode)
{
	if (fStatus != Y_OK)
		return fStatus;
	if (fVolumesRoot) {
		if (fNextVolumeRoot >= fVolumeRoots.size())
			return Y_ENTRY_NOT_FOUND;
		const VolumeRoot& root = fVolumeRoots[fNextVolumeRoot++];
		std::string folder;
		if (root.path == "/")
			name->assign(1, '/');
		else
			YPrivate::split_path(root.path, &folder, name);
		*device = root.device;
		*node = root.node;
		*folderDevice = root.folderDevice;
		*folderNode = root.folderNode;
		return Y_OK;
	}
	if (fPathFd)
		return Y_PERMISSION_DENIED;
	const char* entryName;
	inode_t inode;
	unsigned char type;
	status_t status = fReader->Next(&entryName, &inode, &type);
	if (status != Y_OK)
		return status;
	name->assign(entryName);
	*device = fStat.st_dev;
	*node = inode;
	*folderDevice = fStat.st_dev;
	*folderNode = fStat.st_ino;
	// The folder lists the node under a mount point, not the mounted root.
	if (!fMountPoints.empty() &&
	    std::find(fMountPoints.begin(), fMountPoints.end(), *name) != fMountPoints.end()) {
		// If the stat fails, the ids from the listing are kept and the entry is still given.
		y_stat st;
		if (YPrivate::stat_at(fFd, name->c_str(), false, &st) == Y_OK) {
			*device = st.st_dev;
			*node = st.st_ino;
		}
	}
	// Comes after the correction above, so that a mounted root is registered under its real ids.
	if (type == YPrivate::FolderReader::kFolderType)
		FolderRegistry::Default().RememberFolder(*device, *node, YPrivate::join_path(fPath, *name));
	return Y_OK;
}

// Undoes the last _Next(), so that the entry comes again. Meant for one step back after a
// successful read.
void YDirectory::_PutBack()
{
	if (fVolumesRoot) {
		if (fNextVolumeRoot > 0)
			fNextVolumeRoot--;
	} else {
		fReader->PutBack();
	}
}

status_t YDirectory::GetNextEntry(YEntry* entry, bool traverse)
{
	if (entry == nullptr)
		return Y_BAD_VALUE;
	std::string name;
	device_t device, folderDevice;
	inode_t node, folderNode;
	status_t status = _Next(&name, &device, &node, &folderDevice, &folderNode);
	if (status != Y_OK) {
		entry->Unset();
		return status;
	}
	// _Next() has moved the index on, so the root just given is the one before it. It is set by
	// its full path, since each volume can lie in a different folder.
	if (fVolumesRoot)
		return entry->SetTo(fVolumeRoots[fNextVolumeRoot - 1].path.c_str(), traverse);
	return entry->_SetInFolder(fPath, folderDevice, folderNode, name, traverse);
}

status_t YDirectory::GetNextRef(entry_ref* ref)
{
	if (ref == nullptr)
		return Y_BAD_VALUE;
	std::string name;
	device_t device, folderDevice;
	inode_t node, folderNode;
	status_t status = _Next(&name, &device, &node, &folderDevice, &folderNode);
	if (status != Y_OK)
		return status;
	// A ref names the folder and the leaf, so the node's own ids from _Next() aren't used.
	ref->device = folderDevice;
	ref->directory = folderNode;
	return ref->set_name(name.c_str());
}

// Packs as many records as fit and returns their number. 0 means the end. An error is returned
// only if no record was placed, otherwise the count goes first.
int32 YDirectory::GetNextDirents(dirent* buffer, size_t length, int32 count)
{
	if (fStatus != Y_OK)
		return fStatus;
	if (buffer == nullptr)
		return Y_BAD_VALUE;
	char* out = reinterpret_cast<char*>(buffer);
	size_t used = 0;
	int32 placed = 0;
	int32 result = 0;
	// Whoever reads dirents names nodes by node_ref: the registry finds them
	// from here, told of them a batch at a time.
	const size_t kBatch = 256;
	// Collected because RememberListed() takes many entries of one folder at once.
	FolderRegistry::Listed listed[kBatch];
	size_t batched = 0;
	device_t batchDevice = 0;
	inode_t batchFolder = 0;
	auto tell = [&] {
		if (batched > 0)
			FolderRegistry::Default().RememberListed(batchDevice, batchFolder, listed, batched);
		batched = 0;
	};
	while (placed < count) {
		std::string name;
		device_t device, folderDevice;
		inode_t node, folderNode;
		status_t status = _Next(&name, &device, &node, &folderDevice, &folderNode);
		if (status == Y_ENTRY_NOT_FOUND)
			break;
		if (status != Y_OK) {
			result = status;
			break;
		}
		size_t reclen = record_length(name.size());
		if (used + reclen > length) {
			_PutBack(); // it comes first next time
			// Not even one record fits. Returning 0 here would look like the end of the folder.
			if (placed == 0)
				result = Y_BAD_VALUE;
			break;
		}
		// The caller's buffer need not be aligned: copy the fields in.
		dirent record;
		record.d_dev = device;
		record.d_pdev = folderDevice;
		record.d_ino = node;
		record.d_pino = folderNode;
		record.d_reclen = static_cast<uint16>(reclen);
		char* placedName = out + used + offsetof(dirent, d_name);
		// Clears the padding too, so no old bytes of the buffer are left between records.
		memset(out + used, 0, reclen);
		memcpy(out + used, &record, offsetof(dirent, d_name));
		memcpy(placedName, name.c_str(), name.size() + 1);
		used += reclen;
		placed++;
		// Volumes were registered by _OpenVolumesRoot() already.
		if (fVolumesRoot)
			continue;
		// One call covers a single folder, so a change of folder sends the batch just as a full
		// array does.
		if (batched == kBatch ||
		    (batched > 0 && (folderDevice != batchDevice || folderNode != batchFolder)))
			tell();
		batchDevice = folderDevice;
		batchFolder = folderNode;
		// Points at the name in the caller's buffer, since the local string ends with this pass,
		// before tell() runs.
		listed[batched++] = FolderRegistry::Listed{device, node, placedName, name.size()};
	}
	// Sends what the loop left over. It must run before the caller gets the buffer back.
	tell();
	return placed > 0 ? placed : result;
}

status_t YDirectory::Rewind()
{
	if (fStatus != Y_OK)
		return fStatus;
	if (fVolumesRoot)
		return _OpenVolumesRoot(); // the volumes as they are now
	if (fPathFd)
		return Y_PERMISSION_DENIED;
	// Something may have been mounted or unmounted here since the folder was opened.
	_FindMountPoints();
	return fReader->Rewind();
}

int32 YDirectory::CountEntries()
{
	if (fStatus != Y_OK)
		return fStatus;
	if (fVolumesRoot)
		return static_cast<int32>(fVolumeRoots.size());
	if (fPathFd)
		return Y_PERMISSION_DENIED;
	// Opens the folder again instead of duplicating fFd: a duplicate shares the read position, and
	// counting would disturb a listing under way.
	UniqueFd own(openat(fFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
	if (!own.IsValid())
		return status_from_errno(errno);
	YPrivate::FolderReader reader(own.Get());
	int32 count = 0;
	const char* name;
	inode_t inode;
	unsigned char type;
	status_t status;
	while ((status = reader.Next(&name, &inode, &type)) == Y_OK)
		count++;
	// Y_ENTRY_NOT_FOUND is the normal end. Another status means the count is incomplete, and is
	// returned in its place.
	return status == Y_ENTRY_NOT_FOUND ? count : status;
}

status_t YDirectory::GetEntry(YEntry* entry) const
{
	if (entry == nullptr)
		return Y_BAD_VALUE;
	if (fStatus != Y_OK) {
		entry->Unset();
		return fStatus;
	}
	if (fVolumesRoot) {
		entry->_SetVolumesRoot();
		return Y_OK;
	}
	// The descriptor follows the folder when it is moved, so its path is preferred to the one
	// noted at opening.
	std::string path;
	if (YPrivate::fd_path(fFd, &path) != Y_OK)
		path = fPath;
	return entry->SetTo(path.c_str());
}

// Setting an entry succeeds for a name that doesn't exist yet, so existence is asked separately.
// On failure the entry is unset.
status_t YDirectory::FindEntry(const char* path, YEntry* entry, bool traverse) const
{
	if (entry == nullptr)
		return Y_BAD_VALUE;
	status_t status = entry->SetTo(this, path, traverse);
	if (status == Y_OK && !entry->Exists())
		status = Y_ENTRY_NOT_FOUND;
	if (status != Y_OK) {
		entry->Unset();
		return status;
	}
	return Y_OK;
}

// True for the root of any volume: its ".." is on another device, or, at "/", is the folder
// itself.
bool YDirectory::IsRootDirectory() const
{
	if (fStatus != Y_OK || fVolumesRoot)
		return false;
	struct stat parent;
	if (fstatat(fFd, "..", &parent, 0) != 0)
		return false;
	return YPrivate::device_from_host(parent.st_dev) != fStat.st_dev ||
	       static_cast<inode_t>(parent.st_ino) == fStat.st_ino;
}

bool YDirectory::Contains(const char* path, int32 nodeFlags) const
{
	if (fStatus != Y_OK || path == nullptr)
		return false;
	// Stays unset for a relative path in the volumes root, which the check in the other Contains()
	// turns into false.
	YEntry entry;
	if (path[0] == '/')
		entry.SetTo(path);
	else if (!fVolumesRoot)
		entry.SetTo(YPrivate::join_path(fPath, path).c_str());
	return Contains(&entry, nodeFlags);
}

bool YDirectory::Contains(const YEntry* entry, int32 nodeFlags) const
{
	if (fStatus != Y_OK || entry == nullptr || entry->InitCheck() != Y_OK)
		return false;
	y_stat st;
	if (entry->GetStat(&st) != Y_OK || (flavor_of(st.st_mode) & nodeFlags) == 0)
		return false;
	// Everything on disk lies below the volumes root. Only the root itself does not.
	if (fVolumesRoot)
		return !entry->IsVolumesRoot();
	// Both paths are brought up to date before the text is compared, since either folder may have
	// moved since it was set.
	std::string folder;
	if (YPrivate::fd_path(fFd, &folder) != Y_OK)
		return false;
	entry->_CheckFolder();
	return lies_below(entry->_FullPath(), folder);
}

status_t YDirectory::CreateFile(const char* path, YFile* file, bool failIfExists)
{
	if (fStatus != Y_OK)
		return fStatus;
	if (path == nullptr)
		return Y_BAD_VALUE;
	YEntry entry(this, path);
	if (entry.InitCheck() != Y_OK)
		return entry.InitCheck();
	// Takes the file when the caller wants none, and closes it at return.
	YFile local;
	YFile* target = file != nullptr ? file : &local;
	return target->SetTo(&entry, Y_READ_WRITE | Y_CREATE_FILE |
	                                 (failIfExists ? Y_FAIL_IF_EXISTS : Y_ERASE_FILE));
}

// Makes one level only: the parent must exist. The new folder gets mode 0777 less the process's
// umask.
status_t YDirectory::CreateDirectory(const char* path, YDirectory* folder)
{
	if (fStatus != Y_OK)
		return fStatus;
	if (path == nullptr)
		return Y_BAD_VALUE;
	YEntry entry(this, path);
	if (entry.InitCheck() != Y_OK)
		return entry.InitCheck();
	int opened;
	status_t status = entry._OpenFolder(&opened);
	if (status != Y_OK)
		return status;
	// Owns the descriptor from here on, so it is closed on each return below.
	UniqueFd parent(opened);
	if (mkdirat(parent.Get(), entry.fName.c_str(), 0777) != 0)
		return status_from_errno(errno);
	return folder != nullptr ? folder->SetTo(&entry) : Y_OK;
}

// The contents are stored as given and needn't lead anywhere.
status_t YDirectory::CreateSymLink(const char* path, const char* contents, YSymLink* link)
{
	if (fStatus != Y_OK)
		return fStatus;
	if (path == nullptr || contents == nullptr || contents[0] == '\0')
		return Y_BAD_VALUE;
	YEntry entry(this, path);
	if (entry.InitCheck() != Y_OK)
		return entry.InitCheck();
	int opened;
	status_t status = entry._OpenFolder(&opened);
	if (status != Y_OK)
		return status;
	UniqueFd parent(opened);
	if (symlinkat(contents, parent.Get(), entry.fName.c_str()) != 0) {
		// A file system without links (vfat) refuses with EPERM.
		return errno == EPERM ? Y_BAD_VALUE : status_from_errno(errno);
	}
	return link != nullptr ? link->SetTo(&entry) : Y_OK;
}
