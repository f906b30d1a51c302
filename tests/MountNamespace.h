// A mount namespace of the process's own, in which a test or a benchmark may
// mount memory file systems that go with the process. Only root may make
// one, and only while the process has one thread (later threads share it).
#pragma once

#include <cstdlib>
#include <fstream>
#include <sched.h>
#include <string>
#include <sys/mount.h>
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
