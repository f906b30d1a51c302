// A mount namespace of the process's own, in which a test or a benchmark may
// mount memory file systems that go with the process. Only root may make
// one, and only while the process has one thread (later threads share it).
#pragma once

#include <cstdlib>
#include <fstream>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace test_process {

inline int thread_count()
{
	std::ifstream status("/proc/self/status");
	std::string line;
	while (std::getline(status, line)) {
		if (line.compare(0, 8, "Threads:") == 0)
			return atoi(line.c_str() + 8);
	}
	return 0;
}

// Whether the process now has a mount namespace of its own, in which mounts
// made stay private to it.
inline bool enter_own_mount_namespace()
{
	return getuid() == 0 && thread_count() == 1 && unshare(CLONE_NEWNS) == 0 &&
	       mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// Mounts a memory file system of `size` bytes at a folder.
inline bool mount_tmpfs(const std::string& path, long long size)
{
	std::string options = "size=" + std::to_string(size) + ",mode=0755";
	return mount("tmpfs", path.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

} // namespace test_process

namespace test_process {

// A folder on a memory file system mounted read-only for this program, with
// the files `fill` made there first; for tests that check nothing is written
// to a read-only volume. Made while the program has one thread (a global of
// the test, made after the temporary home); Path() is empty where the
// machine lets no test mount.
class ReadOnlyFolder
{
public:
	template <class Fill> ReadOnlyFolder(const std::string& mountPoint, Fill fill)
	{
		mkdir(mountPoint.c_str(), 0755);
		if (!enter_own_mount_namespace() || !mount_tmpfs(mountPoint, 4 * 1024 * 1024))
			return;
		fMountPoint = mountPoint;
		std::string folder = mountPoint + "/folder";
		mkdir(folder.c_str(), 0755);
		fill(folder);
		if (mount(nullptr, mountPoint.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0)
			fPath = folder;
	}
	~ReadOnlyFolder()
	{
		if (!fMountPoint.empty())
			umount2(fMountPoint.c_str(), MNT_DETACH);
	}
	ReadOnlyFolder(const ReadOnlyFolder&) = delete;
	ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

	const std::string& Path() const { return fPath; }

private:
	std::string fMountPoint;
	std::string fPath;
};

} // namespace test_process
