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
	return SetTo(&entry);
}

status_t YNode::SetTo(const YEntry* entry)
{
	if (entry == nullptr) {
		Unset();
		return fStatus = Y_BAD_VALUE;
	}
	if (entry->InitCheck() != Y_OK) {
		Unset();
		return fStatus = entry->InitCheck();
	}
	return fStatus = _Open(*entry, O_RDONLY, false);
}

status_t YNode::SetTo(const char* path)
{
	YEntry entry(path);
	return SetTo(&entry);
}

status_t YNode::SetTo(const YDirectory* folder, const char* path)
{
	YEntry entry(folder, path);
	return SetTo(&entry);
}

status_t YNode::_Open(const YEntry& entry, int openFlags, bool traverse)
{
	Unset();
	YEntry target = entry;
	if (traverse) {
		status_t status = target._Traverse(40);
		if (status != Y_OK)
			return fStatus = status;
	}
	if (target.fVolumesRoot) {
		fVolumesRoot = true;
		YPrivate::volumes_root_stat(&fStat);
		return fStatus = Y_OK;
	}

	// O_PATH first: it opens a fifo or a device without side effects, and
	// only regular files and folders are then opened for real.
	int fd;
	if (target.fFolderDevice == Y_VOLUMES_ROOT_DEVICE) {
		fd = open("/", O_PATH | O_CLOEXEC);
	} else {
		int folder;
		status_t status = target._OpenFolder(&folder);
		if (status != Y_OK)
			return fStatus = status;
		fd = openat(folder, target.fName.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
		int error = errno;
		close(folder);
		errno = error;
	}
	if (fd < 0)
		return fStatus = status_from_errno(errno);
	return fStatus = _Adopt(fd, true, target._FullPath(), target, openFlags);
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
	fFd = node.Release();
	fPathFd = pathFd;
	fPath = path;
	fStat = st;
	fOpenFlags = pathFd ? O_PATH : reopen_flags(openFlags);
	if (S_ISDIR(st.st_mode))
		FolderRegistry::Default().RememberFolder(st.st_dev, st.st_ino, path);
	else if (entry.fFolderDevice != Y_VOLUMES_ROOT_DEVICE)
		FolderRegistry::Default().RememberNode(st.st_dev, st.st_ino, entry.fFolderDevice,
		                                       entry.fFolderNode, entry.fName);
	return Y_OK;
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
