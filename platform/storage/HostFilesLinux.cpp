/*
 * Wraps Linux file-system calls and turns errno values into status codes. stat_path and stat_fd
 * both go through stat_at, which asks statx and has fill_stat convert the answer. open_folder_path
 * builds on these to return a folder descriptor, its stat and, on request, its path as the kernel
 * reports it. The home, data and config lookups return an empty string when no absolute folder is
 * found, so callers must test for that.
 */
#include "storage/HostFiles.h"

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace YPrivate {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept
{
	if (this != &other)
		Reset(other.Release());
	return *this;
}

int UniqueFd::Release()
{
	int fd = fFd;
	fFd = -1;
	return fd;
}

// Closes the descriptor held so far before taking the new one; a negative fd leaves the object
// empty.
void UniqueFd::Reset(int fd)
{
	if (fFd >= 0)
		close(fFd);
	fFd = fd;
}

device_t device_from_host(dev_t device)
{
	// The low 32 bits hold major numbers below 4096 and minor numbers below
	// 2^20, which is every device Linux gives a file system in practice.
	uint32 low = static_cast<uint32>(device);
	// Clearing bit 31 keeps the result from going negative. Major 8, minor 1 comes in as 0x801 and
	// goes out as 2049.
	return static_cast<device_t>(low & 0x7FFFFFFF);
}

static void fill_stat(const struct statx& sx, y_stat* st)
{
	memset(st, 0, sizeof(*st));
	st->st_dev = device_from_host(makedev(sx.stx_dev_major, sx.stx_dev_minor));
	st->st_ino = static_cast<inode_t>(sx.stx_ino);
	st->st_mode = sx.stx_mode;
	st->st_nlink = sx.stx_nlink;
	st->st_uid = sx.stx_uid;
	st->st_gid = sx.stx_gid;
	st->st_blksize = static_cast<int32>(sx.stx_blksize);
	st->st_size = static_cast<off_t>(sx.stx_size);
	st->st_rdev = device_from_host(makedev(sx.stx_rdev_major, sx.stx_rdev_minor));
	st->st_atim = {static_cast<time_t>(sx.stx_atime.tv_sec), sx.stx_atime.tv_nsec};
	st->st_mtim = {static_cast<time_t>(sx.stx_mtime.tv_sec), sx.stx_mtime.tv_nsec};
	st->st_ctim = {static_cast<time_t>(sx.stx_ctime.tv_sec), sx.stx_ctime.tv_nsec};
	// Not every file system records a birth time, and stx_mask says whether statx filled one in.
	// Without it the change time stands in.
	if ((sx.stx_mask & STATX_BTIME) != 0)
		st->st_crtim = {static_cast<time_t>(sx.stx_btime.tv_sec), sx.stx_btime.tv_nsec};
	else
		st->st_crtim = st->st_ctim;
}

static constexpr unsigned kStatxMask = STATX_BASIC_STATS | STATX_BTIME;

status_t stat_at(int dirFd, const char* name, bool follow, y_stat* st)
{
	struct statx sx;
	int flags = AT_STATX_SYNC_AS_STAT | (follow ? 0 : AT_SYMLINK_NOFOLLOW);
	// An empty name with AT_EMPTY_PATH makes statx describe dirFd itself, which stat_fd relies on;
	// without the flag the call fails with ENOENT.
	if (name[0] == '\0')
		flags |= AT_EMPTY_PATH;
	if (statx(dirFd, name, flags, kStatxMask, &sx) != 0)
		return status_from_errno(errno);
	fill_stat(sx, st);
	return Y_OK;
}

status_t stat_path(const char* path, bool follow, y_stat* st)
{
	return stat_at(AT_FDCWD, path, follow, st);
}

status_t stat_fd(int fd, y_stat* st)
{
	return stat_at(fd, "", false, st);
}

// Borrows the times and block size from the host's root, or leaves them zero when that cannot be
// read, then overwrites identity, mode, owner and size with fixed values.
void volumes_root_stat(y_stat* st)
{
	if (stat_path("/", false, st) != Y_OK)
		memset(st, 0, sizeof(*st));
	st->st_dev = Y_VOLUMES_ROOT_DEVICE;
	st->st_ino = Y_VOLUMES_ROOT_NODE;
	st->st_mode = S_IFDIR | 0555;
	st->st_nlink = 2;
	st->st_uid = 0;
	st->st_gid = 0;
	st->st_size = 0;
	st->st_rdev = 0;
}

std::string proc_fd_path(int fd)
{
	return "/proc/self/fd/" + std::to_string(fd);
}

status_t fd_path(int fd, std::string* path)
{
	std::string link = proc_fd_path(fd);
	std::vector<char> buffer(PATH_MAX + 1);
	// readlink adds no terminating zero and cuts a long target without an error, so a result that
	// fills the whole buffer counts as too long.
	ssize_t length = readlink(link.c_str(), buffer.data(), buffer.size());
	if (length < 0)
		return status_from_errno(errno);
	if (static_cast<size_t>(length) >= buffer.size())
		return Y_NAME_TOO_LONG;
	if (length == 0 || buffer[0] != '/')
		return Y_ENTRY_NOT_FOUND; // not a file-system node, or no longer reachable
	path->assign(buffer.data(), length);
	return Y_OK;
}

status_t open_folder_path(const char* path, UniqueFd* fd, y_stat* st, std::string* canonical)
{
	int opened = open(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
	if (opened < 0)
		return errno == ENOTDIR ? Y_NOT_A_DIRECTORY : status_from_errno(errno);
	UniqueFd folder(opened);
	status_t status = stat_fd(folder.Get(), st);
	if (status != Y_OK)
		return status;
	// This check comes before fd_path because the link text of a removed folder ends in "
	// (deleted)" and would be passed on as a path.
	if (st->st_nlink == 0)
		return Y_ENTRY_NOT_FOUND; // removed while we opened it
	if (canonical != nullptr) {
		status = fd_path(folder.Get(), canonical);
		if (status != Y_OK)
			return status;
	}
	*fd = std::move(folder);
	return Y_OK;
}

// Makes the path absolute and drops empty and "." parts: with the working folder /home/u,
// "a//./b/" becomes "/home/u/a/b". A ".." stays, because removing it with the part before would
// name another place when that part is a symbolic link.
status_t clean_path(const char* path, std::string* result)
{
	if (path == nullptr || path[0] == '\0')
		return Y_BAD_VALUE;
	std::string raw;
	if (path[0] != '/') {
		std::vector<char> cwd(PATH_MAX);
		if (getcwd(cwd.data(), cwd.size()) == nullptr)
			return status_from_errno(errno);
		raw = cwd.data();
		raw += '/';
	}
	raw += path;
	if (raw.size() >= PATH_MAX)
		return Y_NAME_TOO_LONG;

	std::string clean;
	clean.reserve(raw.size());
	size_t i = 0;
	while (i < raw.size()) {
		while (i < raw.size() && raw[i] == '/')
			i++;
		size_t end = raw.find('/', i);
		if (end == std::string::npos)
			end = raw.size();
		size_t length = end - i;
		if (length > 0 && !(length == 1 && raw[i] == '.')) {
			clean += '/';
			clean.append(raw, i, length);
		}
		i = end;
	}
	if (clean.empty())
		clean.assign(1, '/'); // not = "/": g++ 12 warns wrongly (-Wrestrict)
	*result = std::move(clean);
	return Y_OK;
}

// Expects a path as clean_path gives it. "/a/b" splits into "/a" and "b", "/a" into "/" and "a";
// the root and a name without a slash give two empty strings.
void split_path(const std::string& path, std::string* folder, std::string* leaf)
{
	size_t slash = path.rfind('/');
	if (path == "/" || slash == std::string::npos) {
		folder->clear();
		leaf->clear();
		return;
	}
	*folder = slash == 0 ? std::string("/") : path.substr(0, slash);
	*leaf = path.substr(slash + 1);
}

std::string join_path(const std::string& folder, const std::string& leaf)
{
	if (folder.empty() || folder == "/")
		return "/" + leaf;
	return folder + "/" + leaf;
}

status_t check_leaf(const char* name)
{
	if (name == nullptr || name[0] == '\0' || strchr(name, '/') != nullptr)
		return Y_BAD_VALUE;
	if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
		return Y_BAD_VALUE;
	if (strlen(name) >= Y_FILE_NAME_LENGTH)
		return Y_NAME_TOO_LONG;
	return Y_OK;
}

namespace {

// The record getdents64 fills in.
struct LinuxDirent64
{
	uint64 d_ino;
	int64 d_off;
	unsigned short d_reclen;
	unsigned char d_type;
	char d_name[];
};

const size_t kFolderBufferSize = 32768;

} // namespace

FolderReader::FolderReader(int fd) : fFd(fd) {}

// Drops what was buffered from the old folder but does not move the new descriptor, so reading
// goes on from wherever fd stands.
void FolderReader::SetTo(int fd)
{
	fFd = fd;
	fPosition = fLength = fLastPosition = 0;
	fHasLast = false;
}

// Hands out one entry at a time from a buffer that getdents64 fills with many. The name points
// into that buffer and holds only until a later call refills it, so callers must copy what they
// keep. Y_ENTRY_NOT_FOUND marks the end.
status_t FolderReader::Next(const char** name, inode_t* inode, unsigned char* type)
{
	while (true) {
		if (fPosition >= fLength) {
			if (fFd < 0)
				return Y_NO_INIT;
			if (fBuffer.empty())
				fBuffer.resize(kFolderBufferSize);
			long length = syscall(SYS_getdents64, fFd, fBuffer.data(), fBuffer.size());
			if (length < 0)
				return status_from_errno(errno);
			// A refill overwrites the last entry, so PutBack must no longer step back to it.
			fHasLast = false;
			if (length == 0)
				return Y_ENTRY_NOT_FOUND;
			fLength = static_cast<size_t>(length);
			fPosition = 0;
		}
		LinuxDirent64 record;
		// Only the 19 bytes before d_name are copied. d_reclen includes padding: the name "a"
		// needs 19 + 2 bytes, rounded up to 24.
		memcpy(&record, fBuffer.data() + fPosition, offsetof(LinuxDirent64, d_name));
		const char* recordName = fBuffer.data() + fPosition + offsetof(LinuxDirent64, d_name);
		fLastPosition = fPosition;
		fHasLast = true;
		fPosition += record.d_reclen;
		if (strcmp(recordName, ".") == 0 || strcmp(recordName, "..") == 0)
			continue;
		*name = recordName;
		*inode = static_cast<inode_t>(record.d_ino);
		*type = record.d_type;
		return Y_OK;
	}
}

// Makes Next return the same entry again. Just one step back is kept, so a second call in a row
// does nothing.
void FolderReader::PutBack()
{
	if (fHasLast) {
		fPosition = fLastPosition;
		fHasLast = false;
	}
}

status_t FolderReader::Rewind()
{
	fPosition = fLength = fLastPosition = 0;
	fHasLast = false;
	if (fFd >= 0 && lseek(fFd, 0, SEEK_SET) < 0)
		return status_from_errno(errno);
	return Y_OK;
}

std::string home_folder()
{
	const char* home = getenv("HOME");
	if (home != nullptr && home[0] == '/')
		return home;
	struct passwd entry;
	struct passwd* found = nullptr;
	// The strings in entry lie in this buffer, so the result must be copied out before it goes.
	std::vector<char> buffer(16384);
	if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
	    found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] == '/')
		return found->pw_dir;
	return std::string();
}

static std::string xdg_folder(const char* variable, const char* fallback)
{
	// The base-directory rules ignore a relative value.
	const char* value = getenv(variable);
	if (value != nullptr && value[0] == '/')
		return value;
	std::string home = home_folder();
	if (home.empty())
		return std::string();
	return join_path(home, fallback);
}

std::string data_folder()
{
	return xdg_folder("XDG_DATA_HOME", ".local/share");
}

std::string config_folder()
{
	return xdg_folder("XDG_CONFIG_HOME", ".config");
}

std::vector<std::string> folder_list(const char* variable, const char* fallback)
{
	const char* value = getenv(variable);
	std::string list = value != nullptr && value[0] != '\0' ? value : fallback;
	std::vector<std::string> folders;
	// Running while start <= size also covers an empty last part. "/a::b:/c" gives "/a" and "/c":
	// the empty part and the relative "b" are left out.
	for (size_t start = 0; start <= list.size();) {
		size_t end = list.find(':', start);
		if (end == std::string::npos)
			end = list.size();
		if (end > start && list[start] == '/')
			folders.push_back(list.substr(start, end - start));
		start = end + 1;
	}
	return folders;
}

} // namespace YPrivate
