/*
 * Names a place in the file system as a folder plus a leaf, where the leaf needn't exist. Paths,
 * refs and names in a YDirectory all end in _SetInFolder() or one of the two virtual roots, and a
 * failed SetTo() leaves the entry unset with its error. The folder's device and inode are what
 * counts. fFolderPath is only the last known way there, renewed from the FolderRegistry by
 * _CheckFolder() and _OpenFolder() when the folder has moved. Renaming and removing work through
 * an opened folder and then tell the registry.
 */
#include "storage/Entry.h"

#include "app/Refs.h"
#include "storage/Directory.h"
#include "storage/FolderRegistry.h"
#include "storage/HostFiles.h"
#include "storage/Path.h"
#include "storage/TypedAttributes.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using YPrivate::FolderRegistry;
using YPrivate::UniqueFd;

namespace {

// How many links a traversal follows before it gives up, as the kernel does.
const int kMaxLinks = 40;

// These names lead to a folder and aren't leaves of one, so callers resolve them as paths.
bool is_dot_name(const char* name)
{
	return strcmp(name, ".") == 0 || strcmp(name, "..") == 0;
}

} // namespace

YEntry::YEntry() : fFolderDevice(-1), fFolderNode(-1), fVolumesRoot(false), fStatus(Y_NO_INIT) {}

YEntry::YEntry(const YDirectory* folder, const char* path, bool traverse) : YEntry()
{
	SetTo(folder, path, traverse);
}

YEntry::YEntry(const entry_ref* ref, bool traverse) : YEntry()
{
	SetTo(ref, traverse);
}

YEntry::YEntry(const char* path, bool traverse) : YEntry()
{
	SetTo(path, traverse);
}

YEntry::YEntry(const YEntry& other) = default;

YEntry::~YEntry() = default;

YEntry& YEntry::operator=(const YEntry& other) = default;

void YEntry::Unset()
{
	fFolderPath.clear();
	fFolderDevice = -1;
	fFolderNode = -1;
	fName.clear();
	fVolumesRoot = false;
	fStatus = Y_NO_INIT;
}

// The volumes root has no path on disk. fVolumesRoot sets it apart from "/", which carries the
// same folder ids.
void YEntry::_SetVolumesRoot()
{
	Unset();
	fFolderDevice = Y_VOLUMES_ROOT_DEVICE;
	fFolderNode = Y_VOLUMES_ROOT_NODE;
	fName = Y_VOLUMES_ROOT_NAME;
	fVolumesRoot = true;
	fStatus = Y_OK;
}

// "/" has no folder above it, so it is placed in the volumes root. Code that tests fFolderDevice
// for Y_VOLUMES_ROOT_DEVICE therefore catches both roots.
void YEntry::_SetLinuxRoot()
{
	Unset();
	fFolderDevice = Y_VOLUMES_ROOT_DEVICE;
	fFolderNode = Y_VOLUMES_ROOT_NODE;
	fName.assign(1, '/');
	fStatus = Y_OK;
}

// Empty for the volumes root. "/" is answered directly, since its fFolderPath is empty and there
// is nothing to join.
std::string YEntry::_FullPath() const
{
	if (fVolumesRoot)
		return std::string();
	if (fFolderDevice == Y_VOLUMES_ROOT_DEVICE)
		return "/";
	return YPrivate::join_path(fFolderPath, fName);
}

// Takes the folder as given: the caller must pass a path and ids that belong together. The name
// isn't looked up, so a missing one is accepted here.
status_t YEntry::_SetInFolder(const std::string& folder, device_t folderDevice, inode_t folderNode,
                              const std::string& name, bool traverse)
{
	fFolderPath = folder;
	fFolderDevice = folderDevice;
	fFolderNode = folderNode;
	fName = name;
	fVolumesRoot = false;
	fStatus = Y_OK;
	return traverse ? _Traverse(kMaxLinks) : Y_OK;
}

// The folder must exist, because it is opened for its ids, but the leaf need not. On failure the
// fields may still hold an earlier state, which the public SetTo() clears with _SetFailed().
status_t YEntry::_SetToPath(const std::string& cleanPath, bool traverse, int linksLeft)
{
	if (cleanPath == "/") {
		_SetLinuxRoot();
		return Y_OK;
	}
	std::string folder, leaf;
	YPrivate::split_path(cleanPath, &folder, &leaf);
	if (leaf == "..") {
		// Only the file system knows where ".." leads past a link.
		UniqueFd fd;
		y_stat st;
		std::string canonical;
		status_t status = YPrivate::open_folder_path(cleanPath.c_str(), &fd, &st, &canonical);
		// A path that runs through a plain file names nothing, so it is reported as not found.
		if (status != Y_OK)
			return status == Y_NOT_A_DIRECTORY ? Y_ENTRY_NOT_FOUND : status;
		FolderRegistry::Default().RememberFolder(st.st_dev, st.st_ino, canonical);
		// The folder has been opened and its path no longer ends in "..", so it is split afresh.
		// There is no link left to traverse.
		return _SetToPath(canonical, false, linksLeft);
	}
	// Y_FILE_NAME_LENGTH includes the closing null, as GetName() needs it, so a name of exactly
	// that size is already too long.
	if (leaf.size() >= Y_FILE_NAME_LENGTH)
		return Y_NAME_TOO_LONG;

	UniqueFd fd;
	y_stat st;
	std::string canonical;
	status_t status = YPrivate::open_folder_path(folder.c_str(), &fd, &st, &canonical);
	if (status != Y_OK)
		return status == Y_NOT_A_DIRECTORY ? Y_ENTRY_NOT_FOUND : status;
	FolderRegistry::Default().RememberFolder(st.st_dev, st.st_ino, canonical);
	status = _SetInFolder(canonical, st.st_dev, st.st_ino, leaf, false);
	if (status == Y_OK && traverse)
		status = _Traverse(linksLeft);
	return status;
}

// Follows one link per pass and replaces the entry by what the link names, until it is no link.
// Starting with 40, forty links are followed and the next gives Y_LINK_LIMIT, which also ends a
// link that leads to itself.
status_t YEntry::_Traverse(int linksLeft)
{
	while (true) {
		if (fVolumesRoot || fFolderDevice == Y_VOLUMES_ROOT_DEVICE)
			return Y_OK;
		std::string full = _FullPath();
		struct stat st;
		if (lstat(full.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
			return Y_OK; // a broken link gives the entry it names
		if (linksLeft-- <= 0)
			return Y_LINK_LIMIT;
		// One byte more than PATH_MAX, because readlink() cuts silently: a completely filled
		// buffer is the only sign that the target was too long.
		std::vector<char> contents(PATH_MAX + 1);
		ssize_t length = readlink(full.c_str(), contents.data(), contents.size());
		if (length < 0)
			return status_from_errno(errno);
		if (static_cast<size_t>(length) >= contents.size())
			return Y_NAME_TOO_LONG;
		if (length == 0)
			return Y_ENTRY_NOT_FOUND;
		// readlink() writes no closing null, so the length is given.
		std::string target(contents.data(), length);
		// A relative target counts from the folder that holds the link: "../b" in "/x/y" means
		// "/x/b".
		if (target[0] != '/')
			target = YPrivate::join_path(fFolderPath, target);
		std::string clean;
		status_t status = YPrivate::clean_path(target.c_str(), &clean);
		// Set without traversal, since this loop follows the next link itself and keeps the single
		// count.
		if (status == Y_OK)
			status = _SetToPath(clean, false, linksLeft);
		if (status != Y_OK)
			return status;
	}
}

status_t YEntry::SetTo(const char* path, bool traverse)
{
	Unset();
	std::string clean;
	fStatus = YPrivate::clean_path(path, &clean);
	if (fStatus == Y_OK)
		fStatus = _SetToPath(clean, traverse, kMaxLinks);
	// Also clears a folder and name that were set before a later link failed.
	if (fStatus != Y_OK)
		_SetFailed(fStatus);
	return fStatus;
}

// The two roots are recognized by their ids and need no registry. For other refs the registry
// gives the folder's path, and the ref's own ids are kept, so a leaf is set without opening the
// folder.
status_t YEntry::SetTo(const entry_ref* ref, bool traverse)
{
	Unset();
	if (ref == nullptr || ref->name == nullptr)
		return fStatus = Y_BAD_VALUE;
	if (ref->device == Y_VOLUMES_ROOT_DEVICE) {
		if (ref->directory == Y_VOLUMES_ROOT_NODE && strcmp(ref->name, Y_VOLUMES_ROOT_NAME) == 0)
			_SetVolumesRoot();
		else if (ref->directory == Y_VOLUMES_ROOT_NODE && strcmp(ref->name, "/") == 0)
			_SetLinuxRoot();
		else
			fStatus = Y_ENTRY_NOT_FOUND;
		return fStatus;
	}
	if (!is_dot_name(ref->name)) {
		fStatus = YPrivate::check_leaf(ref->name);
		if (fStatus != Y_OK)
			return fStatus;
	}
	std::string folder;
	fStatus = FolderRegistry::Default().FolderPath(ref->device, ref->directory, &folder);
	if (fStatus == Y_OK) {
		// "." and ".." would be wrong as leaves. Joined to the folder and set as a path, they give
		// the entry of the folder meant.
		if (is_dot_name(ref->name)) {
			std::string clean;
			fStatus = YPrivate::clean_path(YPrivate::join_path(folder, ref->name).c_str(), &clean);
			if (fStatus == Y_OK)
				fStatus = _SetToPath(clean, traverse, kMaxLinks);
		} else {
			fStatus = _SetInFolder(folder, ref->device, ref->directory, ref->name, traverse);
		}
	}
	if (fStatus != Y_OK)
		_SetFailed(fStatus);
	return fStatus;
}

// An absolute path ignores the folder, though it must still be a valid one. A single name takes
// the path and ids the folder already holds. With a slash or dots in it, the path may leave the
// folder and is resolved as a whole.
status_t YEntry::SetTo(const YDirectory* folder, const char* path, bool traverse)
{
	Unset();
	if (folder == nullptr || folder->InitCheck() != Y_OK || path == nullptr)
		return fStatus = Y_BAD_VALUE;
	if (path[0] == '/')
		return SetTo(path, traverse);
	if (folder->fVolumesRoot) {
		// Its entries are named only as refs of the folders they lie in.
		return fStatus = Y_ENTRY_NOT_FOUND;
	}
	if (strchr(path, '/') != nullptr || is_dot_name(path)) {
		std::string full = YPrivate::join_path(folder->fPath, path);
		return SetTo(full.c_str(), traverse);
	}
	fStatus = YPrivate::check_leaf(path);
	if (fStatus == Y_OK)
		fStatus =
		    _SetInFolder(folder->fPath, folder->fStat.st_dev, folder->fStat.st_ino, path, traverse);
	if (fStatus != Y_OK)
		_SetFailed(fStatus);
	return fStatus;
}

void YEntry::_SetFailed(status_t status)
{
	Unset();
	fStatus = status;
}

// Renews fFolderPath if the folder with these ids isn't found there any more, so it can change the
// path even on a const entry. The ids themselves stay.
status_t YEntry::_CheckFolder() const
{
	if (fVolumesRoot || fFolderDevice == Y_VOLUMES_ROOT_DEVICE)
		return Y_OK;
	struct stat st;
	if (lstat(fFolderPath.c_str(), &st) == 0 &&
	    YPrivate::device_from_host(st.st_dev) == fFolderDevice &&
	    static_cast<inode_t>(st.st_ino) == fFolderNode)
		return Y_OK;
	// Y_OK from the registry means fFolderPath has been filled with the folder's present path.
	return FolderRegistry::Default().FolderPath(fFolderDevice, fFolderNode, &fFolderPath);
}

// Opens the folder by its remembered path and accepts it only if the ids match, so that a change
// never lands in another folder of the same name. The second try uses the path from the registry.
// The caller owns the descriptor given out.
status_t YEntry::_OpenFolder(int* fd) const
{
	if (fVolumesRoot || fFolderDevice == Y_VOLUMES_ROOT_DEVICE)
		return Y_NOT_ALLOWED;
	for (int tries = 0; tries < 2; tries++) {
		// Closes a folder with the wrong ids before the next try.
		UniqueFd folder;
		y_stat st;
		status_t status = YPrivate::open_folder_path(fFolderPath.c_str(), &folder, &st, nullptr);
		if (status == Y_OK && st.st_dev == fFolderDevice && st.st_ino == fFolderNode) {
			*fd = folder.Release();
			return Y_OK;
		}
		// Moved, or another folder took its place: find it again.
		status = FolderRegistry::Default().FolderPath(fFolderDevice, fFolderNode, &fFolderPath);
		if (status != Y_OK)
			return status;
	}
	return Y_ENTRY_NOT_FOUND;
}

bool YEntry::Exists() const
{
	if (fStatus != Y_OK)
		return false;
	if (fVolumesRoot)
		return true;
	y_stat st;
	return GetStat(&st) == Y_OK;
}

status_t YEntry::GetStat(y_stat* st) const
{
	if (fStatus != Y_OK)
		return fStatus;
	if (st == nullptr)
		return Y_BAD_VALUE;
	if (fVolumesRoot) {
		YPrivate::volumes_root_stat(st);
		return Y_OK;
	}
	// "/" gets this far too, as it has a real path to examine.
	std::string full = _FullPath();
	status_t status = YPrivate::stat_path(full.c_str(), false, st);
	if (status == Y_ENTRY_NOT_FOUND && fFolderDevice != Y_VOLUMES_ROOT_DEVICE) {
		// The folder may have moved.
		std::string before = fFolderPath;
		// A second stat helps only if the path changed. With the same path the entry is really
		// missing.
		if (_CheckFolder() == Y_OK && fFolderPath != before)
			status = YPrivate::stat_path(_FullPath().c_str(), false, st);
	}
	if (status != Y_OK)
		return status;
	// The folder was just seen at this path, so refs to things inside it can be resolved from now
	// on.
	if (S_ISDIR(st->st_mode))
		FolderRegistry::Default().RememberFolder(st->st_dev, st->st_ino, _FullPath());
	return Y_OK;
}

status_t YEntry::GetRef(entry_ref* ref) const
{
	if (fStatus != Y_OK)
		return fStatus;
	if (ref == nullptr)
		return Y_BAD_VALUE;
	// Nothing is looked up, so an entry whose leaf doesn't exist yet still has a ref.
	ref->device = fFolderDevice;
	ref->directory = fFolderNode;
	return ref->set_name(fName.c_str());
}

status_t YEntry::GetPath(YPath* path) const
{
	if (fStatus != Y_OK)
		return fStatus;
	if (path == nullptr)
		return Y_BAD_VALUE;
	if (fVolumesRoot)
		return Y_ENTRY_NOT_FOUND;
	// Without this a moved folder would give its old path.
	_CheckFolder();
	return path->SetTo(_FullPath().c_str());
}

status_t YEntry::GetParent(YEntry* parent) const
{
	if (fStatus != Y_OK)
		return fStatus;
	if (parent == nullptr)
		return Y_BAD_VALUE;
	if (fVolumesRoot)
		return Y_ENTRY_NOT_FOUND;
	// The parent of "/" is the volumes root, where the way up ends.
	if (fFolderDevice == Y_VOLUMES_ROOT_DEVICE) {
		parent->_SetVolumesRoot();
		return Y_OK;
	}
	_CheckFolder();
	std::string folder = fFolderPath; // parent may be this entry
	return parent->SetTo(folder.c_str(), false);
}

status_t YEntry::GetParent(YDirectory* parent) const
{
	if (parent == nullptr)
		return Y_BAD_VALUE;
	YEntry entry;
	status_t status = GetParent(&entry);
	if (status != Y_OK) {
		// On failure the caller's directory doesn't keep an earlier folder.
		parent->Unset();
		return status;
	}
	return parent->SetTo(&entry);
}

// The buffer must have room for Y_FILE_NAME_LENGTH bytes, the null included.
status_t YEntry::GetName(char* name) const
{
	if (fStatus != Y_OK)
		return fStatus;
	if (name == nullptr)
		return Y_BAD_VALUE;
	snprintf(name, Y_FILE_NAME_LENGTH, "%s", fName.c_str());
	return Y_OK;
}

// The pointer belongs to the entry and holds only until it is changed or destroyed.
const char* YEntry::Name() const
{
	return fStatus == Y_OK ? fName.c_str() : nullptr;
}

// Moves the leaf between two opened folders. The entry takes on the new place only after the
// rename has worked, so on failure it still names the old one. The target path must belong to
// targetFolder, as it becomes fFolderPath.
status_t YEntry::_Rename(int targetFolder, const std::string& targetFolderPath,
                         device_t targetDevice, inode_t targetNode, const std::string& name,
                         bool clobber)
{
	// Already there. Without this, a rename onto itself with clobber off would be refused because
	// the name exists.
	if (targetDevice == fFolderDevice && targetNode == fFolderNode && name == fName)
		return Y_OK;
	int opened;
	status_t status = _OpenFolder(&opened);
	if (status != Y_OK)
		return status;
	UniqueFd folder(opened);
	y_stat st;
	// Done before the rename, since the mode and ids are needed afterwards to tell the registry of
	// a moved folder.
	status = YPrivate::stat_at(folder.Get(), fName.c_str(), false, &st);
	if (status != Y_OK)
		return status;

	// RENAME_NOREPLACE makes the kernel refuse an existing target in the same step as the rename.
	if (renameat2(folder.Get(), fName.c_str(), targetFolder, name.c_str(),
	              clobber ? 0 : RENAME_NOREPLACE) != 0) {
		// EINVAL can mean that the file system doesn't know the flag. It also stands for moving a
		// folder into itself, and then the plain renameat() below fails the same way.
		if (errno != EINVAL || clobber)
			return status_from_errno(errno);
		// A file system that cannot refuse to replace: look first.
		struct stat existing;
		if (fstatat(targetFolder, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0)
			return Y_FILE_EXISTS;
		if (renameat(folder.Get(), fName.c_str(), targetFolder, name.c_str()) != 0)
			return status_from_errno(errno);
	}
	fFolderPath = targetFolderPath;
	fFolderDevice = targetDevice;
	fFolderNode = targetNode;
	fName = name;
	// Must follow the assignments, because _FullPath() now gives the new path. The registry would
	// otherwise keep the folder's old one.
	if (S_ISDIR(st.st_mode))
		FolderRegistry::Default().FolderMoved(st.st_dev, st.st_ino, _FullPath());
	return Y_OK;
}

// A relative path counts from the entry's own folder, not the working directory: for "/x/a", "b"
// gives "/x/b" and "../b" gives "/b".
status_t YEntry::Rename(const char* path, bool clobber)
{
	if (fStatus != Y_OK)
		return fStatus;
	if (path == nullptr)
		return Y_BAD_VALUE;
	if (fFolderDevice == Y_VOLUMES_ROOT_DEVICE)
		return Y_NOT_ALLOWED;
	// A plain name stays in the same folder, so no path needs resolving.
	if (path[0] != '/' && strchr(path, '/') == nullptr && !is_dot_name(path)) {
		status_t status = YPrivate::check_leaf(path);
		if (status != Y_OK)
			return status;
		int opened;
		status = _OpenFolder(&opened);
		if (status != Y_OK)
			return status;
		UniqueFd folder(opened);
		return _Rename(folder.Get(), fFolderPath, fFolderDevice, fFolderNode, path, clobber);
	}
	std::string clean;
	status_t status = YPrivate::clean_path(
	    path[0] == '/' ? path : YPrivate::join_path(fFolderPath, path).c_str(), &clean);
	if (status != Y_OK)
		return status;
	std::string folderPath, leaf;
	YPrivate::split_path(clean, &folderPath, &leaf);
	status = YPrivate::check_leaf(leaf.c_str());
	if (status != Y_OK)
		return status;
	UniqueFd folder;
	y_stat st;
	std::string canonical;
	status = YPrivate::open_folder_path(folderPath.c_str(), &folder, &st, &canonical);
	if (status != Y_OK)
		return status;
	// The folder's descriptor stays open until this returns, so the target can't change to another
	// folder in between.
	return _Rename(folder.Get(), canonical, st.st_dev, st.st_ino, leaf, clobber);
}

// Without a path the name is kept. A path with a slash is handed to Rename() as an absolute one,
// since its last folder may not be this one.
status_t YEntry::MoveTo(YDirectory* folder, const char* path, bool clobber)
{
	if (fStatus != Y_OK)
		return fStatus;
	if (folder == nullptr || folder->InitCheck() != Y_OK)
		return Y_BAD_VALUE;
	if (folder->fVolumesRoot || fFolderDevice == Y_VOLUMES_ROOT_DEVICE)
		return Y_NOT_ALLOWED;
	if (path != nullptr && (path[0] == '/' || strchr(path, '/') != nullptr))
		return Rename(path[0] == '/' ? path : YPrivate::join_path(folder->fPath, path).c_str(),
		              clobber);
	const char* name = path != nullptr ? path : fName.c_str();
	status_t status = YPrivate::check_leaf(name);
	if (status != Y_OK)
		return status;
	// Asks the open descriptor first, as the folder may have moved since it was set.
	std::string folderPath;
	if (YPrivate::fd_path(folder->fFd, &folderPath) != Y_OK)
		folderPath = folder->fPath;
	std::string leaf = name; // name may point into fName
	return _Rename(folder->fFd, folderPath, folder->fStat.st_dev, folder->fStat.st_ino, leaf,
	               clobber);
}

// Removes a folder only if it is empty. The entry still names the place afterwards, so it can be
// used to create something there.
status_t YEntry::Remove()
{
	if (fStatus != Y_OK)
		return fStatus;
	if (fFolderDevice == Y_VOLUMES_ROOT_DEVICE)
		return Y_NOT_ALLOWED;
	int opened;
	status_t status = _OpenFolder(&opened);
	if (status != Y_OK)
		return status;
	UniqueFd folder(opened);
	y_stat st;
	// Must come before the unlink: the type chooses the call, and the ids and link count can't be
	// had once the name is gone.
	status = YPrivate::stat_at(folder.Get(), fName.c_str(), false, &st);
	if (status != Y_OK)
		return status;
	bool isFolder = S_ISDIR(st.st_mode);
	if (unlinkat(folder.Get(), fName.c_str(), isFolder ? AT_REMOVEDIR : 0) != 0)
		return status_from_errno(errno);
	// The count is from before the unlink: 1 means this was the last name, while with 2 another
	// name still leads to the node and its attributes must stay.
	if (isFolder || st.st_nlink <= 1) {
		// The node is gone: so are its attributes in the store, which a new
		// node on the same inode must not find.
		FolderRegistry::Default().Forget(st.st_dev, st.st_ino);
		YPrivate::forget_stored_attributes(st.st_dev, st.st_ino);
	}
	return Y_OK;
}

// Two entries that aren't set are equal. Otherwise the folder's ids and the name decide, so two
// hard links to one file differ. fFolderPath is left out because it may be out of date.
bool YEntry::operator==(const YEntry& other) const
{
	if (fStatus != Y_OK || other.fStatus != Y_OK)
		return fStatus != Y_OK && other.fStatus != Y_OK;
	return fFolderDevice == other.fFolderDevice && fFolderNode == other.fFolderNode &&
	       fName == other.fName && fVolumesRoot == other.fVolumesRoot;
}

// Gives a target that holder keeps open. dirFd is the same descriptor, so it is valid only as long
// as holder is.
status_t YEntry::OpenStatTarget(YPrivate::StatTarget* target) const
{
	if (fStatus != Y_OK)
		return fStatus;
	if (fVolumesRoot)
		return Y_NOT_ALLOWED;
	y_stat st;
	if (fFolderDevice == Y_VOLUMES_ROOT_DEVICE) {
		// "/" is no leaf of an opened folder, so it is opened itself and the name stays empty.
		target->holder.Reset(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
		if (!target->holder.IsValid())
			return status_from_errno(errno);
		target->dirFd = target->holder.Get();
		target->name.clear();
		target->pathFd = true;
		target->mode = S_IFDIR;
		return Y_OK;
	}
	int opened;
	status_t status = _OpenFolder(&opened);
	if (status != Y_OK)
		return status;
	target->holder.Reset(opened);
	target->dirFd = opened;
	target->name = fName;
	// If the leaf is missing, the error is returned although the folder and name are already
	// filled in.
	status = YPrivate::stat_at(opened, fName.c_str(), false, &st);
	if (status == Y_OK)
		target->mode = st.st_mode;
	return status;
}

// An entry that names no existing leaf still gives a ref, as long as its folder exists.
status_t get_ref_for_path(const char* path, entry_ref* ref)
{
	if (ref == nullptr)
		return Y_BAD_VALUE;
	YEntry entry(path);
	status_t status = entry.InitCheck();
	if (status == Y_OK)
		status = entry.GetRef(ref);
	return status;
}

// Makes each missing folder on the way. For "/a/b/c" the parts are "/a", "/a/b" and, when no
// further slash is found, the whole path. Folders made before a failure remain.
status_t create_directory(const char* path, mode_t mode)
{
	std::string clean;
	status_t status = YPrivate::clean_path(path, &clean);
	if (status != Y_OK)
		return status;
	for (size_t slash = clean.find('/', 1);; slash = clean.find('/', slash + 1)) {
		std::string part = clean.substr(0, slash);
		// Tries to make the folder before looking, so one that another process makes meanwhile is
		// accepted like any existing one.
		if (mkdir(part.c_str(), mode) != 0) {
			if (errno != EEXIST)
				return status_from_errno(errno);
			struct stat st;
			// Follows links, so a link to a folder serves as a part of the path.
			if (stat(part.c_str(), &st) != 0)
				return status_from_errno(errno);
			// A file at the end of the path is in the way of the new folder. One further up means
			// the path can't lead on.
			if (!S_ISDIR(st.st_mode))
				return slash == std::string::npos ? Y_FILE_EXISTS : Y_NOT_A_DIRECTORY;
		}
		if (slash == std::string::npos)
			break;
	}
	return Y_OK;
}
