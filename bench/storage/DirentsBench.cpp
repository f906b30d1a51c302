// Reads a folder of 100,000 files through YDirectory::GetNextDirents and
// stats every entry through YEntry, beside find(1) doing the same on the
// same folder (`find DIR -maxdepth 1 -printf '%s %T@\n'`, output thrown
// away). Usage: storage_dirents_bench [folder] (default: a fresh folder in
// /tmp, filled and removed again).
#include "storage/Directory.h"
#include "storage/Entry.h"
#include "storage/StorageKit.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

const int kFiles = 100000;
const int kRounds = 5;

double seconds_since(std::chrono::steady_clock::time_point start)
{
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Returns the number of entries seen, -1 on an error.
long read_through_layer(const char* folder, off_t* totalSize)
{
	YDirectory directory(folder);
	if (directory.InitCheck() != Y_OK)
		return -1;
	alignas(8) char buffer[65536];
	long entries = 0;
	*totalSize = 0;
	YEntry entry;
	int32 count;
	while ((count = directory.GetNextDirents(reinterpret_cast<dirent*>(buffer), sizeof(buffer))) >
	       0) {
		size_t offset = 0;
		for (int32 i = 0; i < count; i++) {
			dirent record;
			memcpy(&record, buffer + offset, sizeof(record));
			const char* name = buffer + offset + offsetof(dirent, d_name);
			y_stat st;
			if (entry.SetTo(&directory, name) != Y_OK || entry.GetStat(&st) != Y_OK)
				return -1;
			*totalSize += st.st_size;
			entries++;
			offset += record.d_reclen;
		}
	}
	return count < 0 ? -1 : entries;
}

int run_find(const char* folder)
{
	const char* argv[] = {"find", folder, "-maxdepth", "1", "-printf", "%s %T@\n", nullptr};
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
	pid_t pid;
	int result = posix_spawnp(&pid, "find", &actions, nullptr, const_cast<char**>(argv), environ);
	posix_spawn_file_actions_destroy(&actions);
	if (result != 0)
		return -1;
	int status;
	waitpid(pid, &status, 0);
	return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

double median(std::vector<double> values)
{
	std::sort(values.begin(), values.end());
	return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
	YPrivate::start_storage_kit();
	std::string folder;
	bool made = false;
	if (argc > 1) {
		folder = argv[1];
	} else {
		char pattern[] = "/tmp/orchard-dirents-bench-XXXXXX";
		if (mkdtemp(pattern) == nullptr) {
			perror("mkdtemp");
			return 1;
		}
		folder = pattern;
		made = true;
		for (int i = 0; i < kFiles; i++) {
			std::string path = folder + "/file-" + std::to_string(i);
			int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
			if (fd < 0 || write(fd, "x", i % 7) < 0) {
				perror(path.c_str());
				return 1;
			}
			close(fd);
		}
	}

	std::vector<double> layer, find;
	long entries = 0;
	off_t totalSize = 0;
	for (int round = 0; round < kRounds; round++) {
		auto start = std::chrono::steady_clock::now();
		entries = read_through_layer(folder.c_str(), &totalSize);
		layer.push_back(seconds_since(start));
		start = std::chrono::steady_clock::now();
		int status = run_find(folder.c_str());
		find.push_back(seconds_since(start));
		if (entries < 0 || status != 0) {
			fprintf(stderr, "reading failed (layer %ld, find %d)\n", entries, status);
			return 1;
		}
	}
	printf("folder: %s, %ld entries, %lld bytes in all\n", folder.c_str(), entries,
	       static_cast<long long>(totalSize));
	printf("GetNextDirents + YEntry::GetStat: median %.3f s, best %.3f s (%.0f entries/s)\n",
	       median(layer), *std::min_element(layer.begin(), layer.end()), entries / median(layer));
	printf("find -maxdepth 1 -printf:         median %.3f s, best %.3f s\n", median(find),
	       *std::min_element(find.begin(), find.end()));
	printf("ratio (layer / find, medians): %.2f\n", median(layer) / median(find));

	if (made) {
		for (int i = 0; i < kFiles; i++)
			unlink((folder + "/file-" + std::to_string(i)).c_str());
		rmdir(folder.c_str());
	}
	return 0;
}
