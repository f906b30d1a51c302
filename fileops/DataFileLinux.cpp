// The calls on a file's descriptor that the platform's YFile does not offer:
// the in-kernel copy, the holes of sparse files and times to the nanosecond.
#include "fileops/DataFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs {

ssize_t DataFile::CopyFrom(DataFile& source, size_t size)
{
	for (;;) {
		ssize_t copied = copy_file_range(source.fFd, nullptr, fFd, nullptr, size, 0);
		if (copied >= 0)
			return copied;
		switch (errno) {
		case EINTR:
			continue;
		// Not a failure of the data: this pair of files cannot be copied in
		// the kernel (file systems that do not, a target opened to append).
		case EXDEV:
		case EINVAL:
		case EOPNOTSUPP:
		case ENOSYS:
		case EBADF:
			return Y_UNSUPPORTED;
		default:
			return status_from_errno(errno);
		}
	}
}

// Both look-ups move the descriptor's position: it is put back.
off_t DataFile::NextData(off_t position, off_t size) const
{
	off_t data = lseek(fFd, position, SEEK_DATA);
	int error = errno;
	lseek(fFd, position, SEEK_SET);
	if (data >= 0)
		return data;
	// ENXIO: nothing but a hole up to the end; any other answer: treat the
	// rest as data.
	return error == ENXIO ? size : position;
}

off_t DataFile::NextHole(off_t position) const
{
	off_t hole = lseek(fFd, position, SEEK_HOLE);
	lseek(fFd, position, SEEK_SET);
	return hole >= 0 ? hole : position;
}

void DataFile::AdviseSequential()
{
	posix_fadvise(fFd, 0, 0, POSIX_FADV_SEQUENTIAL);
}

bool DataFile::LooksSparse() const
{
	struct stat st;
	return fstat(fFd, &st) == 0 && S_ISREG(st.st_mode) &&
	       static_cast<off_t>(st.st_blocks) * 512 < st.st_size;
}

status_t DataFile::SkipHole(size_t size)
{
	if (lseek(fFd, static_cast<off_t>(size), SEEK_CUR) < 0)
		return status_from_errno(errno);
	return Y_OK;
}

status_t DataFile::SetTimes(const timespec& accessTime, const timespec& modificationTime)
{
	timespec times[2] = {accessTime, modificationTime};
	if (futimens(fFd, times) != 0)
		return status_from_errno(errno);
	return Y_OK;
}

status_t DataNode::SetTimes(const timespec& accessTime, const timespec& modificationTime)
{
	if (fFd < 0)
		return Y_BAD_VALUE;
	timespec times[2] = {accessTime, modificationTime};
	if (utimensat(fFd, "", times, AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW) != 0)
		return status_from_errno(errno);
	return Y_OK;
}

namespace {

status_t host_stat(int fd, off_t* size, uid_t* owner, gid_t* group)
{
	struct stat st;
	if (fd < 0)
		return Y_BAD_VALUE;
	if (fstat(fd, &st) != 0)
		return status_from_errno(errno);
	if (size != nullptr)
		*size = st.st_size;
	if (owner != nullptr)
		*owner = st.st_uid;
	if (group != nullptr)
		*group = st.st_gid;
	return Y_OK;
}

} // namespace

status_t DataFile::GetHostStat(off_t* size, uid_t* owner, gid_t* group) const
{
	return host_stat(fFd, size, owner, group);
}

status_t DataNode::GetHostStat(off_t* size, uid_t* owner, gid_t* group) const
{
	return host_stat(fFd, size, owner, group);
}

status_t get_node_owners(const YNode& node, uid_t* owner, gid_t* group)
{
	if (const DataFile* file = dynamic_cast<const DataFile*>(&node))
		return file->GetHostStat(nullptr, owner, group);
	if (const DataNode* other = dynamic_cast<const DataNode*>(&node))
		return other->GetHostStat(nullptr, owner, group);
	y_stat st;
	status_t status = node.GetStat(&st);
	if (status == Y_OK) {
		*owner = st.st_uid;
		*group = st.st_gid;
	}
	return status;
}

status_t set_node_times(YNode& node, const timespec& accessTime, const timespec& modificationTime)
{
	if (DataFile* file = dynamic_cast<DataFile*>(&node))
		return file->SetTimes(accessTime, modificationTime);
	if (DataNode* other = dynamic_cast<DataNode*>(&node))
		return other->SetTimes(accessTime, modificationTime);
	status_t status = node.SetModificationTime(modificationTime.tv_sec);
	if (status == Y_OK)
		status = node.SetAccessTime(accessTime.tv_sec);
	return status;
}

} // namespace fs
