#include "storage/Node.h"

#include "app/Refs.h"
#include "storage/AttributeNotices.h"
#include "storage/Directory.h"
#include "storage/Entry.h"
#include "storage/FolderRegistry.h"
#include "storage/HostFiles.h"
#include "storage/TypedAttributes.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using YPrivate::FolderRegistry;
using YPrivate::UniqueFd;

namespace YPrivate {

static std::atomic<attribute_notice_hook> sAttributeNoticeHook{nullptr};

void set_attribute_notice_hook(attribute_notice_hook hook)
{
	sAttributeNoticeHook.store(hook);
}

void send_attribute_notice(device_t device, inode_t node, const char* name)
{
	attribute_notice_hook hook = sAttributeNoticeHook.load();
	if (hook != nullptr)
		hook(device, node, name);
}

} // namespace YPrivate

namespace {

// Flags a descriptor can be opened again with: what it was opened with,
// without the ones that act only at creation.
int reopen_flags(int flags)
{
	return flags & ~(O_CREAT | O_EXCL | O_TRUNC | O_NOCTTY);
}

} // namespace

YNode::YNode()
    : fFd(-1), fPathFd(false), fVolumesRoot(false), fOpenFlags(0), fNextAttr(0),
      fAttrsListed(false), fStatus(Y_NO_INIT)
{
	memset(&fStat, 0, sizeof(fStat));
}

YNode::YNode(const entry_ref* ref) : YNode()
{
	SetTo(ref);
}

YNode::YNode(const YEntry* entry) : YNode()
{
	SetTo(entry);
}

YNode::YNode(const char* path) : YNode()
{
	SetTo(path);
}

YNode::YNode(const YDirectory* folder, const char* path) : YNode()
{
	SetTo(folder, path);
}

YNode::YNode(const YNode& other) : YNode()
{
	*this = other;
}

YNode::~YNode()
{
	if (fFd >= 0)
		close(fFd);
}

YNode& YNode::operator=(const YNode& other)
{
	if (this == &other)
		return *this;
	Unset();
	if (other.fStatus != Y_OK) {
		fStatus = other.fStatus;
		return *this;
	}
	if (other.fFd >= 0) {
		// A descriptor of its own, with its own position.
		int fd = other.fPathFd ? fcntl(other.fFd, F_DUPFD_CLOEXEC, 0)
		                       : open(YPrivate::proc_fd_path(other.fFd).c_str(),
		                              reopen_flags(other.fOpenFlags));
		if (fd < 0) {
			fStatus = status_from_errno(errno);
			return *this;
		}
		fFd = fd;
	}
	fPathFd = other.fPathFd;
	fVolumesRoot = other.fVolumesRoot;
	fPath = other.fPath;
	fStat = other.fStat;
	fOpenFlags = reopen_flags(other.fOpenFlags);
	fStatus = Y_OK;
	return *this;
}

void YNode::Unset()
{
	if (fFd >= 0)
		close(fFd);
	fFd = -1;
	fPathFd = false;
	fVolumesRoot = false;
	fPath.clear();
	memset(&fStat, 0, sizeof(fStat));
	fOpenFlags = 0;
	fAttrNames.clear();
	fNextAttr = 0;
	fAttrsListed = false;
	fStatus = Y_NO_INIT;
}

status_t YNode::SetTo(const entry_ref* ref)
{
	YEntry entry(ref);
	return _SetTo(entry, true);
}

status_t YNode::SetTo(const YEntry* entry)
{
	if (entry == nullptr) {
		Unset();
		return fStatus = Y_BAD_VALUE;
	}
	return _SetTo(*entry, false);
}

status_t YNode::SetTo(const char* path)
{
	YEntry entry(path);
	return _SetTo(entry, true);
}

status_t YNode::_SetTo(const YEntry& entry, bool resolved)
{
	if (entry.InitCheck() != Y_OK) {
		Unset();
		return fStatus = entry.InitCheck();
	}
	return fStatus = _Open(entry, O_RDONLY, false, resolved);
}

status_t YNode::SetTo(const YDirectory* folder, const char* path)
{
	YEntry entry(folder, path);
	if (entry.InitCheck() != Y_OK || folder->fFd < 0 || strchr(path, '/') != nullptr ||
	    strcmp(path, ".") == 0 || strcmp(path, "..") == 0)
		return _SetTo(entry, false);
	// A name in an open folder is opened in the folder itself, which needs no
	// looking for.
	Unset();
	return fStatus = _OpenAt(folder->fFd, path, entry._FullPath(), entry, O_RDONLY);
}

status_t YNode::_Open(const YEntry& entry, int openFlags, bool traverse, bool resolved)
{
	Unset();
	YEntry target = entry;
	if (traverse && !resolved && !target.fVolumesRoot &&
	    target.fFolderDevice != Y_VOLUMES_ROOT_DEVICE) {
		// Most names hold no link: the name is stat-ed in its folder, once,
		// and only a link is followed (from its folder's path, as anew).
		int opened;
		status_t status = target._OpenFolder(&opened);
		if (status != Y_OK)
			return fStatus = status;
		UniqueFd folder(opened);
		y_stat before;
		status = YPrivate::stat_at(folder.Get(), target.fName.c_str(), false, &before);
		if (status != Y_OK)
			return fStatus = status;
		if (!S_ISLNK(before.st_mode))
			return fStatus = _OpenAt(folder.Get(), target.fName.c_str(), target._FullPath(), target,
			                         openFlags, &before);
	}
	if (traverse && !resolved) {
		status_t status = target._Traverse(40);
		if (status != Y_OK)
			return fStatus = status;
	}
	if (target.fVolumesRoot) {
		fVolumesRoot = true;
		YPrivate::volumes_root_stat(&fStat);
		return fStatus = Y_OK;
	}

	if (target.fFolderDevice == Y_VOLUMES_ROOT_DEVICE)
		return fStatus = _OpenAt(AT_FDCWD, "/", "/", target, openFlags);
	if (resolved) {
		std::string path = target._FullPath();
		return fStatus = _OpenAt(AT_FDCWD, path.c_str(), path, target, openFlags);
	}
	// An entry made earlier: its folder may have moved since, and is opened
	// and checked first.
	int opened;
	status_t status = target._OpenFolder(&opened);
	if (status != Y_OK)
		return fStatus = status;
	UniqueFd folder(opened);
	return fStatus =
	           _OpenAt(folder.Get(), target.fName.c_str(), target._FullPath(), target, openFlags);
}

status_t YNode::_OpenAt(int dirFd, const char* name, const std::string& path, const YEntry& entry,
                        int openFlags, const y_stat* known)
{
	// Most nodes are regular files and folders: once a stat says the name
	// holds one, it is opened for real at once. Another kind that takes the
	// name meanwhile is not waited on (O_NONBLOCK opens a fifo at once, and
	// only a privileged process can put a device there) and is caught by the
	// check that the node opened is the one stat-ed.
	y_stat before;
	if (known != nullptr) {
		before = *known;
	} else {
		status_t status = YPrivate::stat_at(dirFd, name, false, &before);
		if (status != Y_OK)
			return status;
	}
	if (S_ISREG(before.st_mode) || S_ISDIR(before.st_mode)) {
		int flags = openFlags | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC |
		            (S_ISDIR(before.st_mode) ? O_DIRECTORY : 0);
		UniqueFd node(openat(dirFd, name, flags));
		y_stat st;
		if (node.IsValid() && YPrivate::stat_fd(node.Get(), &st) == Y_OK &&
		    st.st_dev == before.st_dev && st.st_ino == before.st_ino &&
		    (st.st_mode & S_IFMT) == (before.st_mode & S_IFMT)) {
			if ((openFlags & O_NONBLOCK) == 0 && S_ISREG(st.st_mode))
				fcntl(node.Get(), F_SETFL, flags & ~O_NONBLOCK);
			_Keep(node.Release(), false, st, path, entry, flags & ~(O_NONBLOCK | O_NOFOLLOW));
			return Y_OK;
		}
		// Whatever the quick way could not open (a node that cannot be read,
		// or one that changed) takes the careful way, which gives the answer.
	}
	// O_PATH opens any kind without side effects; regular files and folders
	// are then opened for real through it.
	int fd = openat(dirFd, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
	if (fd < 0)
		return status_from_errno(errno);
	return _Adopt(fd, true, path, entry, openFlags);
}

status_t YNode::_Adopt(int fd, bool pathFd, const std::string& path, const YEntry& entry,
                       int openFlags)
{
	UniqueFd node(fd);
	y_stat st;
	status_t status = YPrivate::stat_fd(node.Get(), &st);
	if (status != Y_OK)
		return status;
	if (pathFd && (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) {
		int flags = openFlags | O_CLOEXEC | O_NOCTTY | (S_ISDIR(st.st_mode) ? O_DIRECTORY : 0);
		int opened = open(YPrivate::proc_fd_path(node.Get()).c_str(), flags);
		if (opened >= 0) {
			node.Reset(opened);
			pathFd = false;
			openFlags = flags;
		} else if ((errno != EACCES && errno != EPERM) || (openFlags & O_ACCMODE) != O_RDONLY) {
			return status_from_errno(errno);
		}
		// A node that cannot be read is still there to be stat-ed.
	}
	_Keep(node.Release(), pathFd, st, path, entry, openFlags);
	return Y_OK;
}

void YNode::_Keep(int fd, bool pathFd, const y_stat& st, const std::string& path,
                  const YEntry& entry, int openFlags)
{
	fFd = fd;
	fPathFd = pathFd;
	fPath = path;
	fStat = st;
	fOpenFlags = pathFd ? O_PATH : reopen_flags(openFlags);
	if (S_ISDIR(st.st_mode))
		FolderRegistry::Default().RememberFolder(st.st_dev, st.st_ino, path);
	else if (entry.fFolderDevice != Y_VOLUMES_ROOT_DEVICE)
		FolderRegistry::Default().RememberNode(st.st_dev, st.st_ino, entry.fFolderDevice,
		                                       entry.fFolderNode, entry.fName);
}

status_t YNode::GetStat(y_stat* st) const
{
	if (fStatus != Y_OK)
		return fStatus;
	if (st == nullptr)
		return Y_BAD_VALUE;
	if (fVolumesRoot) {
		YPrivate::volumes_root_stat(st);
		return Y_OK;
	}
	return YPrivate::stat_fd(fFd, st);
}

YPrivate::TypedAttributes YNode::_Attributes() const
{
	YPrivate::NodeLocation location;
	location.fd = fFd;
	location.pathFd = fPathFd;
	return YPrivate::TypedAttributes(location, fStat);
}

void YNode::_AttributeChanged(const char* name) const
{
	YPrivate::send_attribute_notice(fStat.st_dev, fStat.st_ino, name);
}

ssize_t YNode::WriteAttr(const char* name, type_code type, off_t offset, const void* buffer,
                         size_t length)
{
	if (fStatus != Y_OK)
		return fStatus;
	ssize_t written = _Attributes().Write(name, type, offset, buffer, length);
	if (written >= 0)
		_AttributeChanged(name);
	return written;
}

ssize_t YNode::ReadAttr(const char* name, type_code type, off_t offset, void* buffer,
                        size_t length) const
{
	Y_UNUSED(type); // a value is read whatever its type
	if (fStatus != Y_OK)
		return fStatus;
	return _Attributes().Read(name, offset, buffer, length);
}

status_t YNode::RemoveAttr(const char* name)
{
	if (fStatus != Y_OK)
		return fStatus;
	status_t status = _Attributes().Remove(name);
	if (status == Y_OK)
		_AttributeChanged(name);
	return status;
}

status_t YNode::RenameAttr(const char* oldName, const char* newName)
{
	if (fStatus != Y_OK)
		return fStatus;
	status_t status = _Attributes().Rename(oldName, newName);
	if (status == Y_OK && strcmp(oldName, newName) != 0) {
		_AttributeChanged(oldName);
		_AttributeChanged(newName);
	}
	return status;
}

status_t YNode::GetAttrInfo(const char* name, attr_info* info) const
{
	if (fStatus != Y_OK)
		return fStatus;
	return _Attributes().GetInfo(name, info);
}

status_t YNode::GetNextAttrName(char* buffer)
{
	if (fStatus != Y_OK)
		return fStatus;
	if (buffer == nullptr)
		return Y_BAD_VALUE;
	if (!fAttrsListed) {
		status_t status = _Attributes().ListNames(&fAttrNames);
		if (status != Y_OK)
			return status;
		fAttrsListed = true;
		fNextAttr = 0;
	}
	if (fNextAttr >= fAttrNames.size()) {
		buffer[0] = '\0';
		return Y_ENTRY_NOT_FOUND;
	}
	snprintf(buffer, Y_ATTR_NAME_LENGTH, "%s", fAttrNames[fNextAttr++].c_str());
	return Y_OK;
}

status_t YNode::RewindAttrs()
{
	if (fStatus != Y_OK)
		return fStatus;
	fAttrsListed = false;
	fAttrNames.clear();
	fNextAttr = 0;
	return Y_OK;
}

bool YNode::operator==(const YNode& other) const
{
	if (fStatus != Y_OK || other.fStatus != Y_OK)
		return fStatus != Y_OK && other.fStatus != Y_OK;
	return fStat.st_dev == other.fStat.st_dev && fStat.st_ino == other.fStat.st_ino;
}

status_t YNode::OpenStatTarget(YPrivate::StatTarget* target) const
{
	if (fStatus != Y_OK)
		return fStatus;
	if (fVolumesRoot)
		return Y_NOT_ALLOWED;
	target->dirFd = fFd;
	target->name.clear();
	target->pathFd = fPathFd;
	target->mode = fStat.st_mode;
	return Y_OK;
}

void YNode::StatChanged() {}

status_t copy_attributes(const YNode& source, YNode& target)
{
	if (source.InitCheck() != Y_OK)
		return source.InitCheck();
	if (target.InitCheck() != Y_OK)
		return target.InitCheck();
	YPrivate::TypedAttributes from = source._Attributes();
	YPrivate::TypedAttributes to = target._Attributes();
	std::vector<std::string> copied;
	status_t status = YPrivate::copy_all_attributes(from, to, &copied);
	for (const std::string& name : copied)
		target._AttributeChanged(name.c_str());
	return status;
}
