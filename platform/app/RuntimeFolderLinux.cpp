// The runtime folder and its small file helpers on Linux.
#include "app/RuntimeFolder.h"

#include "support/Errors.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace YAppPrivate {

namespace {

// Finds or makes the user's runtime folder, and provides the file lock and the whole-file reads
// and writes used with it. runtime_folder picks a place, creates the folder and then has
// is_private_folder check it, where lstat makes a link fail the folder test. Callers build their
// file paths from the result, and failures come back as status codes.
bool is_private_folder(const std::string& path, bool requireClosed)
{
	struct stat st;
	if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid())
		return false;
	return !requireClosed || (st.st_mode & 077) == 0;
}

} // namespace

status_t runtime_folder(std::string* path)
{
	const char* runtime = getenv("XDG_RUNTIME_DIR");
	std::string folder;
	// The parent may be open to others, hence false here; the strict check is made on the
	// subfolder below.
	if (runtime != nullptr && runtime[0] == '/' && is_private_folder(runtime, false))
		folder = std::string(runtime) + "/orchard-layer";
	else
		folder = "/tmp/orchard-layer-" + std::to_string(getuid());
	// An existing folder is the normal case after the first call, but mkdir tells nothing about
	// its owner or mode, so the check that follows covers both cases.
	if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
		return status_from_errno(errno);
	if (!is_private_folder(folder, true))
		return Y_NOT_ALLOWED;
	*path = folder;
	return Y_OK;
}

FolderFileLock::FolderFileLock(const std::string& path) : fFD(-1), fStatus(Y_OK)
{
	fFD = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
	if (fFD < 0) {
		fStatus = status_from_errno(errno);
		return;
	}
	// Blocks until the other holder lets go; a signal that cuts the wait short starts it again.
	while (flock(fFD, LOCK_EX) != 0) {
		if (errno != EINTR) {
			fStatus = status_from_errno(errno);
			close(fFD);
			fFD = -1;
			return;
		}
	}
}

FolderFileLock::~FolderFileLock()
{
	if (fFD >= 0)
		close(fFD); // closing lets go of the lock
}

status_t write_file_atomically(const std::string& path, const std::string& data)
{
	uint32 salt = 0;
	if (getrandom(&salt, sizeof(salt), 0) != sizeof(salt))
		salt = static_cast<uint32>(getpid());
	// Placed beside the target, since rename works only within one file system.
	std::string temporary = path + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(salt);
	int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
	if (fd < 0)
		return status_from_errno(errno);
	size_t written = 0;
	while (written < data.size()) {
		ssize_t n = write(fd, data.data() + written, data.size() - written);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0) {
			status_t status = status_from_errno(n < 0 ? errno : EIO);
			close(fd);
			unlink(temporary.c_str());
			return status;
		}
		written += static_cast<size_t>(n);
	}
	// The rename swaps the file in one step, so a reader finds the old content or the new, not a
	// part.
	if (close(fd) != 0 || rename(temporary.c_str(), path.c_str()) != 0) {
		status_t status = status_from_errno(errno);
		unlink(temporary.c_str());
		return status;
	}
	return Y_OK;
}

status_t read_file(const std::string& path, std::string* data, size_t maxSize)
{
	int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
	if (fd < 0)
		return status_from_errno(errno);
	std::string bytes;
	char buffer[16384];
	while (true) {
		ssize_t n = read(fd, buffer, sizeof(buffer));
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0) {
			status_t status = status_from_errno(errno);
			close(fd);
			return status;
		}
		if (n == 0)
			break;
		// Exactly maxSize bytes still pass: with a limit of 32, 33 bytes give Y_BAD_DATA and data
		// is left unchanged.
		if (bytes.size() + static_cast<size_t>(n) > maxSize) {
			close(fd);
			return Y_BAD_DATA;
		}
		bytes.append(buffer, static_cast<size_t>(n));
	}
	close(fd);
	*data = std::move(bytes);
	return Y_OK;
}

} // namespace YAppPrivate
