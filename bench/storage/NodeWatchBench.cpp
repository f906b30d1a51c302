// Watches every entry of a folder of 100,000 files as a folder window does
// (the folder with every flag, each entry met in its dirents with the name,
// stat and attribute flags), and counts the descriptors and kernel watches it
// took; beside it, plain C doing the least the kernel needs for the same
// knowledge: one inotify_add_watch on the folder and a readdir of it (the
// getdents64 calls readdir makes: the layer's dirent keeps <dirent.h> out).
// Usage: storage_node_watch_bench [folder] (default: a fresh folder in /tmp,
// filled and removed again).
#include "ProcessResources.h"
#include "app/Looper.h"
#include "app/Refs.h"
#include "storage/Directory.h"
#include "storage/NodeMonitor.h"
#include "storage/StorageKit.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

using process_resources::kernel_watches;
using process_resources::open_descriptors;

namespace {

const int kFiles = 100000;
const int kRounds = 5;

double seconds_since(std::chrono::steady_clock::time_point start)
{
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values)
{
	std::sort(values.begin(), values.end());
	return values[values.size() / 2];
}

// The target of the notices: a looper that takes them and does nothing.
class Sink : public YLooper
{
public:
	Sink() : YLooper("node watch bench") {}
	void MessageReceived(YMessage*) override {}
};

struct Result
{
	double seconds;
	long entries;
	int descriptors;
	int watches;
};

Result watch_through_layer(const char* folder, const YMessenger& target)
{
	int descriptors = open_descriptors(), watches = kernel_watches();
	auto start = std::chrono::steady_clock::now();
	YDirectory directory(folder);
	node_ref folderRef;
	if (directory.GetNodeRef(&folderRef) != Y_OK ||
	    watch_node(&folderRef, Y_WATCH_ALL, target) != Y_OK)
		return Result{-1, 0, 0, 0};
	alignas(8) char buffer[65536];
	long entries = 0;
	int32 count;
	while ((count = directory.GetNextDirents(reinterpret_cast<dirent*>(buffer), sizeof(buffer))) >
	       0) {
		for (int32 i = 0, at = 0; i < count; i++) {
			dirent record;
			memcpy(&record, buffer + at, sizeof(record));
			node_ref node(record.d_dev, record.d_ino);
			if (watch_node(&node, Y_WATCH_NAME | Y_WATCH_STAT | Y_WATCH_ATTR, target) != Y_OK)
				return Result{-1, entries, 0, 0};
			entries++;
			at += record.d_reclen;
		}
	}
	directory.Unset();
	double seconds = seconds_since(start);
	Result result{seconds, entries, open_descriptors() - descriptors, kernel_watches() - watches};
	stop_watching(target);
	return result;
}

Result watch_in_c(const char* folder)
{
	int descriptors = open_descriptors(), watches = kernel_watches();
	auto start = std::chrono::steady_clock::now();
	int inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
	if (inotify < 0 ||
	    inotify_add_watch(inotify, folder,
	                      IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB |
	                          IN_MODIFY | IN_DELETE_SELF | IN_MOVE_SELF) < 0)
		return Result{-1, 0, 0, 0};
	int dir = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	alignas(8) char buffer[65536];
	long entries = 0, length;
	while ((length = syscall(SYS_getdents64, dir, buffer, sizeof(buffer))) > 0) {
		for (long at = 0; at < length;) {
			// struct linux_dirent64: ino, off, reclen, type, name
			unsigned short reclen;
			memcpy(&reclen, buffer + at + 16, sizeof(reclen));
			const char* name = buffer + at + 19;
			if (strcmp(name, ".") != 0 && strcmp(name, "..") != 0)
				entries++;
			at += reclen;
		}
	}
	close(dir);
	double seconds = seconds_since(start);
	Result result{seconds, entries, open_descriptors() - descriptors, kernel_watches() - watches};
	close(inotify);
	return result;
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
		char pattern[] = "/tmp/orchard-node-watch-bench-XXXXXX";
		if (mkdtemp(pattern) == nullptr) {
			perror("mkdtemp");
			return 1;
		}
		folder = pattern;
		made = true;
		for (int i = 0; i < kFiles; i++) {
			std::string path = folder + "/file-" + std::to_string(i);
			int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
			if (fd < 0) {
				perror(path.c_str());
				return 1;
			}
			close(fd);
		}
	}

	set_node_monitor_limit(2 * kFiles + 16);
	Sink* sink = new Sink;
	sink->Run();
	YMessenger target(sink);
	std::vector<double> ours, floor;
	Result layer{}, plain{};
	for (int round = 0; round < kRounds; round++) {
		layer = watch_through_layer(folder.c_str(), target);
		plain = watch_in_c(folder.c_str());
		if (layer.seconds < 0 || plain.seconds < 0 || layer.entries != plain.entries) {
			fprintf(stderr, "watching failed (layer %ld entries, C %ld)\n", layer.entries,
			        plain.entries);
			return 1;
		}
		ours.push_back(layer.seconds);
		floor.push_back(plain.seconds);
	}
	printf("folder: %s, %ld entries\n", folder.c_str(), layer.entries);
	printf("watch_node on the folder and every entry: median %.3f s, best %.3f s, "
	       "%d descriptors, %d kernel watches\n",
	       median(ours), *std::min_element(ours.begin(), ours.end()), layer.descriptors,
	       layer.watches);
	printf("C inotify_add_watch + readdir:           median %.3f s, best %.3f s, "
	       "%d descriptors, %d kernel watches\n",
	       median(floor), *std::min_element(floor.begin(), floor.end()), plain.descriptors,
	       plain.watches);
	printf("ratio (layer / C, medians): %.1f; aim: under 0.5 s, descriptors and watches "
	       "independent of the entry count\n",
	       median(ours) / median(floor));

	if (sink->Lock())
		sink->Quit();
	if (made) {
		for (int i = 0; i < kFiles; i++)
			unlink((folder + "/file-" + std::to_string(i)).c_str());
		rmdir(folder.c_str());
	}
	return 0;
}
