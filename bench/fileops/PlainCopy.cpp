// The floors of the copy benchmarks: the same work in plain C on the host's
// calls, apart from the platform layer (whose dirent is not the host's).
#include "PlainCopy.h"

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

// Plain C: the same bytes, in the kernel on one device, through a buffer
// between two; no attributes or times.
bool plain_copy_file(const std::string& source, const std::string& target, bool inKernel)
{
	int in = open(source.c_str(), O_RDONLY);
	int out = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
	bool good = in >= 0 && out >= 0;
	if (good && inKernel) {
		for (;;) {
			ssize_t copied = copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
			if (copied <= 0) {
				good = copied == 0;
				break;
			}
		}
	} else if (good) {
		std::vector<char> buffer(128 * 1024);
		for (;;) {
			ssize_t read = ::read(in, buffer.data(), buffer.size());
			if (read <= 0) {
				good = read == 0;
				break;
			}
			if (write(out, buffer.data(), static_cast<size_t>(read)) != read) {
				good = false;
				break;
			}
		}
	}
	if (in >= 0)
		close(in);
	if (out >= 0)
		close(out);
	return good;
}

static bool copy_xattrs(int in, int out)
{
	char names[4096];
	ssize_t length = flistxattr(in, names, sizeof(names));
	if (length < 0)
		return false;
	char value[65536];
	for (ssize_t offset = 0; offset < length; offset += strlen(names + offset) + 1) {
		ssize_t size = fgetxattr(in, names + offset, value, sizeof(value));
		if (size < 0 || fsetxattr(out, names + offset, value, size, 0) != 0)
			return false;
	}
	return true;
}

// Plain C: what cp -a does for a folder of regular files.
bool plain_copy_folder(const std::string& source, const std::string& target)
{
	if (mkdir(target.c_str(), 0700) != 0)
		return false;
	DIR* folder = opendir(source.c_str());
	if (folder == nullptr)
		return false;
	bool good = true;
	while (struct dirent* entry = readdir(folder)) {
		if (entry->d_name[0] == '.')
			continue;
		int in = open((source + "/" + entry->d_name).c_str(), O_RDONLY);
		int out = open((target + "/" + entry->d_name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
		struct stat st;
		good = in >= 0 && out >= 0 && fstat(in, &st) == 0;
		while (good) {
			ssize_t copied = copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
			if (copied <= 0) {
				good = copied == 0;
				break;
			}
		}
		timespec times[2] = {st.st_atim, st.st_mtim};
		good = good && copy_xattrs(in, out) && fchmod(out, st.st_mode & 07777) == 0 &&
		       futimens(out, times) == 0;
		if (in >= 0)
			close(in);
		if (out >= 0)
			close(out);
		if (!good)
			break;
	}
	closedir(folder);
	struct stat st;
	if (good && stat(source.c_str(), &st) == 0) {
		timespec times[2] = {st.st_atim, st.st_mtim};
		good = chmod(target.c_str(), st.st_mode & 07777) == 0 &&
		       utimensat(AT_FDCWD, target.c_str(), times, 0) == 0;
	}
	return good;
}
