// Reads folders of 1,000, 10,000 and 100,000 files through the layer, beside
// plain C doing the same work on the same folder in the same run:
//   entries: YDirectory::GetNextDirents        / opendir + readdir
//   stat:    the same + YEntry::GetStat         / readdir + lstat of each path
//   node:    the same + YNode of each entry     / readdir + open, fstat, close
// Rounds alternate between the two so that both see the same caches and the
// same load. Each line gives the best and the median time per entry and the
// ratio of the medians (aim for entries and stat: within 1.2).
// Usage: storage_dirents_bench [folder to make the test folders in] (default
// /tmp; the folders are removed again).
#include "DirentsFloor.h"
#include "storage/Directory.h"
#include "storage/Entry.h"
#include "storage/Node.h"
#include "storage/StorageKit.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

double seconds_since(std::chrono::steady_clock::time_point start)
{
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values)
{
	std::sort(values.begin(), values.end());
	return values[values.size() / 2];
}

enum Work { kEntries, kStat, kNode };
const char* const kWorkNames[] = {"entries", "stat", "node"};

// What a pass adds up, so that neither side can skip its work.
struct Tally
{
	long entries = 0;
	long long bytes = 0;
};

// Through the layer. False on an error.
bool layer_pass(const std::string& folder, Work work, Tally* tally)
{
	YDirectory directory(folder.c_str());
	if (directory.InitCheck() != Y_OK)
		return false;
	alignas(8) static char buffer[65536];
	YEntry entry;
	int32 count;
	while ((count = directory.GetNextDirents(reinterpret_cast<dirent*>(buffer), sizeof(buffer))) >
	       0) {
		size_t offset = 0;
		for (int32 i = 0; i < count; i++) {
			dirent record;
			memcpy(&record, buffer + offset, offsetof(dirent, d_name));
			const char* name = buffer + offset + offsetof(dirent, d_name);
			offset += record.d_reclen;
			tally->entries++;
			y_stat st;
			if (work == kStat) {
				if (entry.SetTo(&directory, name) != Y_OK || entry.GetStat(&st) != Y_OK)
					return false;
				tally->bytes += st.st_size;
			} else if (work == kNode) {
				YNode node(&directory, name);
				if (node.GetStat(&st) != Y_OK)
					return false;
				tally->bytes += st.st_size;
			}
		}
	}
	return count == 0;
}

bool c_pass(const std::string& folder, Work work, Tally* tally)
{
	static const floor_work kFloorWork[] = {FLOOR_ENTRIES, FLOOR_STAT, FLOOR_NODE};
	return floor_read_folder(folder.c_str(), kFloorWork[work], &tally->entries, &tally->bytes) == 0;
}

bool make_files(const std::string& folder, int files)
{
	if (mkdir(folder.c_str(), 0755) != 0)
		return false;
	for (int i = 0; i < files; i++) {
		std::string path = folder + "/file-" + std::to_string(i);
		int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
		if (fd < 0 || write(fd, "0123456", i % 7) < 0)
			return false;
		close(fd);
	}
	return true;
}

void remove_files(const std::string& folder, int files)
{
	for (int i = 0; i < files; i++)
		unlink((folder + "/file-" + std::to_string(i)).c_str());
	rmdir(folder.c_str());
}

} // namespace

int main(int argc, char** argv)
{
	YPrivate::start_storage_kit();
	std::string base = argc > 1 ? argv[1] : "/tmp";
	std::string pattern = base + "/orchard-dirents-bench-XXXXXX";
	std::vector<char> name(pattern.begin(), pattern.end());
	name.push_back('\0');
	if (mkdtemp(name.data()) == nullptr) {
		perror("mkdtemp");
		return 1;
	}
	std::string root = name.data();
	const int kSizes[] = {1000, 10000, 100000};
	int failures = 0;

	printf("%-8s %-7s %12s %12s %12s %12s %7s\n", "files", "work", "layer best", "layer med",
	       "C best", "C med", "ratio");
	printf("%-8s %-7s %12s %12s %12s %12s %7s\n", "", "", "(ns/entry)", "(ns/entry)", "(ns/entry)",
	       "(ns/entry)", "");
	for (int files : kSizes) {
		std::string folder = root + "/" + std::to_string(files);
		if (!make_files(folder, files)) {
			perror(folder.c_str());
			return 1;
		}
		// Each measurement takes about the same time whatever the folder's size.
		const int rounds = std::max(5, 300000 / files);
		for (Work work : {kEntries, kStat, kNode}) {
			std::vector<double> layer, plain;
			Tally layerTally, cTally;
			for (int round = 0; round < rounds + 1; round++) {
				Tally one, two;
				auto start = std::chrono::steady_clock::now();
				bool ok = layer_pass(folder, work, &one);
				double layerTime = seconds_since(start);
				start = std::chrono::steady_clock::now();
				ok = c_pass(folder, work, &two) && ok;
				double cTime = seconds_since(start);
				if (!ok || one.entries != files || two.entries != files || one.bytes != two.bytes) {
					fprintf(stderr, "%d files, %s: the passes disagree (%ld/%lld, %ld/%lld)\n",
					        files, kWorkNames[work], one.entries, one.bytes, two.entries,
					        two.bytes);
					failures++;
					break;
				}
				if (round == 0)
					continue; // the first round warms the caches
				layer.push_back(layerTime * 1e9 / files);
				plain.push_back(cTime * 1e9 / files);
			}
			if (layer.empty())
				continue;
			printf("%-8d %-7s %12.0f %12.0f %12.0f %12.0f %7.2f\n", files, kWorkNames[work],
			       *std::min_element(layer.begin(), layer.end()), median(layer),
			       *std::min_element(plain.begin(), plain.end()), median(plain),
			       median(layer) / median(plain));
		}
		remove_files(folder, files);
	}
	rmdir(root.c_str());
	return failures == 0 ? 0 : 1;
}
