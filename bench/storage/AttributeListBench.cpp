// Reads folders of 1,000, 10,000 and 100,000 files with each entry's stat
// record and attribute names, through the layer (YDirectory::GetNextDirents,
// a YNode for each entry, GetStat, GetNextAttrName to the end) and in plain C
// (getdents64, lstat, llistxattr on the same folder: the layer's
// dirent keeps <dirent.h> out, and readdir is getdents64 underneath), and prints both. Every
// file carries two small attributes, written as the layer writes them; one
// file in a hundred also keeps a large one in the attribute store (its name
// stays on the node, beside the store's marker, and counts in both). The part
// of the layer's time spent listing the names is shown beside llistxattr
// alone. Usage: storage_attribute_list_bench [files...] (default: 1000 10000
// 100000); the folders are made in /tmp and removed again.
#include "storage/Directory.h"
#include "storage/Entry.h"
#include "storage/Node.h"
#include "storage/StorageKit.h"
#include "support/TypeConstants.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

const int kRounds = 7;

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start)
{
	return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Figures
{
	long entries = 0;
	long names = 0;
	double listing = 0; // seconds spent listing attribute names alone
};

// The layer: returns false on an error.
bool read_through_layer(const char* folder, Figures* figures)
{
	YDirectory directory(folder);
	if (directory.InitCheck() != Y_OK)
		return false;
	alignas(8) char buffer[65536];
	*figures = Figures();
	int32 count;
	while ((count = directory.GetNextDirents(reinterpret_cast<dirent*>(buffer), sizeof(buffer))) >
	       0) {
		size_t offset = 0;
		for (int32 i = 0; i < count; i++) {
			dirent record;
			memcpy(&record, buffer + offset, sizeof(record));
			const char* name = buffer + offset + offsetof(dirent, d_name);
			YNode node(&directory, name);
			y_stat st;
			if (node.InitCheck() != Y_OK || node.GetStat(&st) != Y_OK)
				return false;
			Clock::time_point start = Clock::now();
			char attribute[Y_ATTR_NAME_LENGTH];
			status_t status;
			while ((status = node.GetNextAttrName(attribute)) == Y_OK)
				figures->names++;
			figures->listing += seconds_since(start);
			if (status != Y_ENTRY_NOT_FOUND)
				return false;
			figures->entries++;
			offset += record.d_reclen;
		}
	}
	return count == 0;
}

// The host's directory record, as getdents64 fills the buffer.
struct HostDirent64
{
	uint64_t d_ino;
	int64_t d_off;
	unsigned short d_reclen;
	unsigned char d_type;
	char d_name[];
};

// Plain C: the user attributes counted as the layer counts them (its own,
// "user.orchard-layer.*", left out).
bool read_plain(const char* folder, Figures* figures)
{
	int dir = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (dir < 0)
		return false;
	*figures = Figures();
	char path[4096];
	size_t folderLength = strlen(folder);
	memcpy(path, folder, folderLength);
	path[folderLength] = '/';
	alignas(8) char entries[65536];
	char list[65536];
	long length;
	while ((length = syscall(SYS_getdents64, dir, entries, sizeof(entries))) > 0) {
		for (long offset = 0; offset < length;) {
			const HostDirent64* entry = reinterpret_cast<const HostDirent64*>(entries + offset);
			offset += entry->d_reclen;
			if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0)
				continue;
			snprintf(path + folderLength + 1, sizeof(path) - folderLength - 1, "%s", entry->d_name);
			struct stat st;
			if (lstat(path, &st) != 0)
				return false;
			Clock::time_point start = Clock::now();
			ssize_t size = llistxattr(path, list, sizeof(list));
			if (size < 0)
				return false;
			for (ssize_t i = 0; i < size; i += strlen(list + i) + 1) {
				if (strncmp(list + i, "user.", 5) == 0 &&
				    strncmp(list + i + 5, "orchard-layer.", 14) != 0)
					figures->names++;
			}
			figures->listing += seconds_since(start);
			figures->entries++;
		}
	}
	close(dir);
	return length == 0;
}

bool fill(const std::string& folder, int files)
{
	std::vector<char> large(20000);
	for (size_t i = 0; i < large.size(); i++)
		large[i] = static_cast<char>(i * 31);
	for (int i = 0; i < files; i++) {
		std::string path = folder + "/file-" + std::to_string(i);
		int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
		if (fd < 0 || write(fd, "contents", i % 9) < 0) {
			perror(path.c_str());
			return false;
		}
		close(fd);
		YNode node(path.c_str());
		const char type[] = "text/plain";
		int32 position[2] = {i, -i};
		if (node.WriteAttr("OPAL:TYPE", Y_MIME_STRING_TYPE, 0, type, sizeof(type)) < 0 ||
		    node.WriteAttr("_orc/pinfo", Y_RAW_TYPE, 0, position, sizeof(position)) < 0 ||
		    (i % 100 == 0 &&
		     node.WriteAttr("large", Y_RAW_TYPE, 0, large.data(), large.size()) < 0)) {
			fprintf(stderr, "%s: writing its attributes failed\n", path.c_str());
			return false;
		}
	}
	return true;
}

double median(std::vector<double> values)
{
	std::sort(values.begin(), values.end());
	return values[values.size() / 2];
}

double best(const std::vector<double>& values)
{
	return *std::min_element(values.begin(), values.end());
}

int bench(int files)
{
	char pattern[] = "/tmp/orchard-attribute-list-bench-XXXXXX";
	if (mkdtemp(pattern) == nullptr) {
		perror("mkdtemp");
		return 1;
	}
	std::string folder = pattern;
	if (!fill(folder, files))
		return 1;

	std::vector<double> layer, plain, layerListing, plainListing;
	Figures ours, floor;
	for (int round = 0; round < kRounds; round++) {
		Clock::time_point start = Clock::now();
		bool layerRead = read_through_layer(folder.c_str(), &ours);
		layer.push_back(seconds_since(start));
		layerListing.push_back(ours.listing);
		start = Clock::now();
		bool plainRead = read_plain(folder.c_str(), &floor);
		plain.push_back(seconds_since(start));
		plainListing.push_back(floor.listing);
		if (!layerRead || !plainRead || ours.entries != files || floor.entries != files ||
		    ours.names != floor.names) {
			fprintf(stderr,
			        "reading %s went wrong: %ld entries and %ld names, plainly %ld and %ld\n",
			        folder.c_str(), ours.entries, ours.names, floor.entries, floor.names);
			return 1;
		}
	}
	printf("%d files, %ld attribute names\n", files, ours.names);
	printf(
	    "  layer (GetNextDirents, YNode, GetStat, GetNextAttrName): median %.4f s, best %.4f s\n",
	    median(layer), best(layer));
	printf(
	    "  plain C (readdir, lstat, llistxattr):                    median %.4f s, best %.4f s\n",
	    median(plain), best(plain));
	printf("  ratio (medians %.2f, bests %.2f)\n", median(layer) / median(plain),
	       best(layer) / best(plain));
	printf("  of which listing names: layer median %.4f s, llistxattr median %.4f s (ratio %.2f)\n",
	       median(layerListing), median(plainListing), median(layerListing) / median(plainListing));

	for (int i = 0; i < files; i++) {
		std::string path = folder + "/file-" + std::to_string(i);
		YEntry(path.c_str()).Remove(); // the store's rows go with the file
	}
	rmdir(folder.c_str());
	return 0;
}

} // namespace

int main(int argc, char** argv)
{
	YPrivate::start_storage_kit();
	std::vector<int> sizes;
	for (int i = 1; i < argc; i++)
		sizes.push_back(atoi(argv[i]));
	if (sizes.empty())
		sizes = {1000, 10000, 100000};
	// The attribute store goes to a fresh data folder, not the user's.
	char data[] = "/tmp/orchard-attribute-list-data-XXXXXX";
	if (mkdtemp(data) == nullptr) {
		perror("mkdtemp");
		return 1;
	}
	setenv("XDG_DATA_HOME", data, 1);
	int result = 0;
	for (int files : sizes) {
		if (files > 0 && (result = bench(files)) != 0)
			break;
	}
	std::string store = std::string(data) + "/orchard-layer";
	for (const char* leaf :
	     {"attributes.db", "attributes.db-wal", "attributes.db-shm", "attributes.lock"})
		unlink((store + "/" + leaf).c_str());
	rmdir(store.c_str());
	rmdir(data);
	return result;
}
