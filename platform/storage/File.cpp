/*
 * Opens files, and folders for reading only, and does their input and output through the
 * descriptor held by the node base. Every constructor that takes arguments, and every SetTo
 * overload, ends in the overload taking a YEntry, which opens through _OpenFile and leaves the
 * outcome in fStatus. The reading, writing and seeking methods look at fStatus first, so a failed
 * open comes back from each of them as its own error. They return errors in the same value as a
 * byte count or position.
 */
#include "storage/File.h"

#include "app/Refs.h"
#include "storage/Directory.h"
#include "storage/Entry.h"
#include "storage/HostFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

YFile::YFile() = default;

YFile::YFile(const entry_ref* ref, uint32 openMode)
{
	SetTo(ref, openMode);
}

YFile::YFile(const YEntry* entry, uint32 openMode)
{
	SetTo(entry, openMode);
}

YFile::YFile(const char* path, uint32 openMode)
{
	SetTo(path, openMode);
}

YFile::YFile(const YDirectory* folder, const char* path, uint32 openMode)
{
	SetTo(folder, path, openMode);
}

YFile::~YFile() = default;

void YFile::Unset()
{
	YNode::Unset();
}

status_t YFile::SetTo(const entry_ref* ref, uint32 openMode)
{
	YEntry entry(ref);
	return SetTo(&entry, openMode);
}

status_t YFile::SetTo(const char* path, uint32 openMode)
{
	YEntry entry(path);
	return SetTo(&entry, openMode);
}

status_t YFile::SetTo(const YDirectory* folder, const char* path, uint32 openMode)
{
	YEntry entry(folder, path);
	return SetTo(&entry, openMode);
}

status_t YFile::SetTo(const YEntry* entry, uint32 openMode)
{
	// Dropped before the arguments are looked at, so a failed SetTo does not leave the earlier
	// file open.
	Unset();
	if (entry == nullptr)
		return fStatus = Y_BAD_VALUE;
	if (entry->InitCheck() != Y_OK)
		return fStatus = entry->InitCheck();
	fStatus = _OpenFile(*entry, openMode);
	if (fStatus != Y_OK) {
		// _OpenFile can fail after the descriptor was adopted, so Unset must run; the status is
		// kept aside so the caller gets the error of the open whatever Unset leaves in fStatus.
		status_t status = fStatus;
		Unset();
		fStatus = status;
	}
	return fStatus;
}

status_t YFile::_OpenFile(const YEntry& entry, uint32 openMode)
{
	int flags;
	switch (openMode & Y_ACCESS_MODE_MASK) {
	case Y_READ_ONLY:
		flags = O_RDONLY;
		break;
	case Y_WRITE_ONLY:
		flags = O_WRONLY;
		break;
	case Y_READ_WRITE:
		flags = O_RDWR;
		break;
	default:
		return Y_BAD_VALUE;
	}
	if ((openMode & Y_OPEN_AT_END) != 0)
		flags |= O_APPEND;
	// Erasing needs write access: read-only together with Y_ERASE_FILE stays plain O_RDONLY, as
	// truncating through a read-only open is undefined in POSIX.
	if ((openMode & Y_ERASE_FILE) != 0 && (flags & O_ACCMODE) != O_RDONLY)
		flags |= O_TRUNC;
	if (entry.IsVolumesRoot())
		return Y_BAD_VALUE;

	// Y_FAIL_IF_EXISTS is looked at only on the creating path; without Y_CREATE_FILE it has no
	// effect.
	if ((openMode & Y_CREATE_FILE) == 0) {
		status_t status = _Open(entry, flags, true);
		if (status != Y_OK)
			return status;
	} else {
		if (entry.fFolderDevice == Y_VOLUMES_ROOT_DEVICE)
			return Y_IS_A_DIRECTORY; // "/"
		int opened;
		status_t status = entry._OpenFolder(&opened);
		if (status != Y_OK)
			return status;
		// Owns the folder's descriptor from here on, so each return below closes it.
		YPrivate::UniqueFd folder(opened);
		// Never block on a fifo, nor open a device, that has the name.
		struct stat existing;
		// The stat follows links, so a link to a fifo is refused too. With Y_FAIL_IF_EXISTS the
		// check is left to O_EXCL, which fails on any existing name.
		if ((openMode & Y_FAIL_IF_EXISTS) == 0 &&
		    fstatat(folder.Get(), entry.fName.c_str(), &existing, 0) == 0 &&
		    !S_ISREG(existing.st_mode))
			return S_ISDIR(existing.st_mode) ? Y_IS_A_DIRECTORY : Y_BAD_VALUE;
		// O_NONBLOCK keeps the open from waiting should the name become a fifo after the check
		// above.
		int createFlags = flags | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC |
		                  ((openMode & Y_FAIL_IF_EXISTS) != 0 ? O_EXCL : 0);
		int fd = openat(folder.Get(), entry.fName.c_str(), createFlags, 0666);
		if (fd < 0)
			return status_from_errno(errno);
		// Non-blocking mode was wanted for the open alone; later reads and writes go without it.
		fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
		// Gets flags, not createFlags, so the create-time bits are not passed on.
		status = _Adopt(fd, false, entry._FullPath(), entry, flags);
		if (status != Y_OK)
			return status;
	}
	// Runs after either way of opening, since it reads fStat. A folder passes only with O_RDONLY;
	// a device or fifo gives Y_BAD_VALUE.
	if (!S_ISREG(fStat.st_mode) && !(S_ISDIR(fStat.st_mode) && (flags & O_ACCMODE) == O_RDONLY))
		return S_ISDIR(fStat.st_mode) ? Y_IS_A_DIRECTORY : Y_BAD_VALUE;
	return Y_OK;
}

bool YFile::IsReadable() const
{
	// Compared with the opposite mode, so that O_RDWR counts as both readable and writable.
	return fStatus == Y_OK && !fPathFd && (fOpenFlags & O_ACCMODE) != O_WRONLY;
}

bool YFile::IsWritable() const
{
	return fStatus == Y_OK && !fPathFd && (fOpenFlags & O_ACCMODE) != O_RDONLY;
}

status_t YFile::_Check(bool write) const
{
	// The error of the open goes before Y_NOT_ALLOWED, which is kept for a file that is open in
	// the wrong mode.
	if (fStatus != Y_OK)
		return fStatus;
	if (write ? !IsWritable() : !IsReadable())
		return Y_NOT_ALLOWED;
	return Y_OK;
}

ssize_t YFile::Read(void* buffer, size_t size)
{
	status_t status = _Check(false);
	if (status != Y_OK)
		return status;
	// One call with no retry: the count may be smaller than size, and 0 means the end of the file.
	ssize_t length = read(fFd, buffer, size);
	return length < 0 ? status_from_errno(errno) : length;
}

ssize_t YFile::Write(const void* buffer, size_t size)
{
	status_t status = _Check(true);
	if (status != Y_OK)
		return status;
	ssize_t length = write(fFd, buffer, size);
	return length < 0 ? status_from_errno(errno) : length;
}

ssize_t YFile::ReadAt(off_t position, void* buffer, size_t size)
{
	status_t status = _Check(false);
	if (status != Y_OK)
		return status;
	if (position < 0)
		return Y_BAD_VALUE;
	// pread leaves the position used by Read, Write and Seek where it was.
	ssize_t length = pread(fFd, buffer, size, position);
	return length < 0 ? status_from_errno(errno) : length;
}

ssize_t YFile::WriteAt(off_t position, const void* buffer, size_t size)
{
	status_t status = _Check(true);
	if (status != Y_OK)
		return status;
	if (position < 0)
		return Y_BAD_VALUE;
	ssize_t length = pwrite(fFd, buffer, size, position);
	return length < 0 ? status_from_errno(errno) : length;
}

off_t YFile::Seek(off_t position, uint32 seekMode)
{
	if (fStatus != Y_OK)
		return fStatus;
	if (fPathFd)
		return Y_NOT_ALLOWED;
	// seekMode goes to lseek unchanged, so its values have to be those of SEEK_SET, SEEK_CUR and
	// SEEK_END.
	off_t result = lseek(fFd, position, static_cast<int>(seekMode));
	return result < 0 ? status_from_errno(errno) : result;
}

off_t YFile::Position() const
{
	if (fStatus != Y_OK)
		return fStatus;
	if (fPathFd)
		return Y_NOT_ALLOWED;
	off_t result = lseek(fFd, 0, SEEK_CUR);
	return result < 0 ? status_from_errno(errno) : result;
}

status_t YFile::SetSize(off_t size)
{
	status_t status = _Check(true);
	if (status != Y_OK)
		return status;
	if (size < 0)
		return Y_BAD_VALUE;
	// Growing the file fills the new part with zeros; the position does not move, even when it
	// ends up past the new end.
	return ftruncate(fFd, size) == 0 ? Y_OK : status_from_errno(errno);
}

status_t YFile::GetSize(off_t* size) const
{
	return YStatable::GetSize(size);
}
