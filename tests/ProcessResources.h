// What the kernel says this process holds: its open descriptors and the
// watches of its inotify instances (from /proc/self/fd and fdinfo), for the
// tests and benchmarks that show what watching costs.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

namespace process_resources {

inline int open_descriptors()
{
	int count = 0;
	for (auto it = std::filesystem::directory_iterator("/proc/self/fd");
	     it != std::filesystem::directory_iterator(); ++it)
		count++;
	return count;
}

inline int kernel_watches()
{
	int count = 0;
	for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
		std::error_code error;
		if (std::filesystem::read_symlink(entry.path(), error) != "anon_inode:inotify")
			continue;
		std::ifstream info("/proc/self/fdinfo/" + entry.path().filename().string());
		std::string line;
		while (std::getline(info, line))
			count += line.rfind("inotify wd:", 0) == 0 ? 1 : 0;
	}
	return count;
}

} // namespace process_resources
