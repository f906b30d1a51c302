// A name query ("name contains") over a tree of 200,000 files, timed beside
// `find TREE -name '*PATTERN*'` on the same tree (its output read through a
// pipe and counted, as the query's results are). Both run once to warm the
// caches, then several times; the medians are printed.
// Usage: storage_query_bench [tree] (default: a fresh tree in /tmp, made and
// removed again).
#include "storage/Entry.h"
#include "storage/Query.h"
#include "storage/StorageKit.h"
#include "storage/Volume.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

const int kTopFolders = 200;
const int kSubFolders = 10;
const int kFilesPerFolder = 100;
const int kRounds = 5;
const char kPattern[] = "report";

double seconds_since(std::chrono::steady_clock::time_point start)
{
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool make_tree(const std::string& root)
{
	int n = 0;
	for (int top = 0; top < kTopFolders; top++) {
		std::string topFolder = root + "/project-" + std::to_string(top);
		if (mkdir(topFolder.c_str(), 0755) != 0)
			return false;
		for (int sub = 0; sub < kSubFolders; sub++) {
			std::string folder = topFolder + "/part-" + std::to_string(sub);
			if (mkdir(folder.c_str(), 0755) != 0)
				return false;
			for (int i = 0; i < kFilesPerFolder; i++, n++) {
				char name[64];
				if (n % 97 == 0)
					snprintf(name, sizeof(name), "weekly-report-%06d.txt", n);
				else
					snprintf(name, sizeof(name), "document-%06d.dat", n);
				int fd = open((folder + "/" + name).c_str(), O_CREAT | O_WRONLY, 0644);
				if (fd < 0)
					return false;
				close(fd);
			}
		}
	}
	return true;
}

int remove_one(const char* path, const struct stat*, int, struct FTW*)
{
	return remove(path);
}

long run_query(const std::string& root)
{
	YEntry entry(root.c_str());
	y_stat st;
	if (entry.GetStat(&st) != Y_OK)
		return -1;
	YVolume volume(st.st_dev);
	YQuery query;
	query.SetVolume(&volume);
	query.PushAttr("name");
	query.PushString(kPattern);
	query.PushOp(Y_CONTAINS);
	if (query.Fetch() != Y_OK)
		return -1;
	alignas(8) static char buffer[256 * 1024];
	long count = 0;
	int32 found;
	while ((found = query.GetNextDirents(reinterpret_cast<dirent*>(buffer), sizeof(buffer))) > 0)
		count += found;
	return found < 0 ? -1 : count;
}

long run_find(const std::string& root)
{
	std::string pattern = std::string("*") + kPattern + "*";
	const char* argv[] = {"find", root.c_str(), "-name", pattern.c_str(), nullptr};
	int pipeFds[2];
	if (pipe(pipeFds) != 0)
		return -1;
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
	posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
	pid_t pid;
	int result = posix_spawnp(&pid, "find", &actions, nullptr, const_cast<char**>(argv), environ);
	posix_spawn_file_actions_destroy(&actions);
	close(pipeFds[1]);
	long lines = 0;
	char chunk[65536];
	ssize_t length;
	while (result == 0 && (length = read(pipeFds[0], chunk, sizeof(chunk))) > 0)
		lines += std::count(chunk, chunk + length, '\n');
	close(pipeFds[0]);
	if (result != 0)
		return -1;
	int status;
	waitpid(pid, &status, 0);
	return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? lines : -1;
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
	std::string root;
	bool madeTree = false;
	if (argc > 1) {
		root = argv[1];
	} else {
		char pattern[] = "/tmp/orchard-query-bench-XXXXXX";
		if (mkdtemp(pattern) == nullptr) {
			perror("mkdtemp");
			return 1;
		}
		root = pattern;
		auto start = std::chrono::steady_clock::now();
		if (!make_tree(root)) {
			perror("making the tree");
			return 1;
		}
		madeTree = true;
		printf("made %d files in %.1f s\n", kTopFolders * kSubFolders * kFilesPerFolder,
		       seconds_since(start));
	}
	setenv("ORCHARD_QUERY_ROOT", root.c_str(), 1);

	long queryCount = run_query(root);
	long findCount = run_find(root);
	std::vector<double> queryTimes, findTimes;
	for (int round = 0; round < kRounds; round++) {
		auto start = std::chrono::steady_clock::now();
		if (run_query(root) != queryCount)
			fprintf(stderr, "the query's count changed\n");
		queryTimes.push_back(seconds_since(start));
		start = std::chrono::steady_clock::now();
		if (run_find(root) != findCount)
			fprintf(stderr, "find's count changed\n");
		findTimes.push_back(seconds_since(start));
	}
	double query = median(queryTimes);
	double find = median(findTimes);
	printf("name contains \"%s\" over %s\n", kPattern, root.c_str());
	printf("  YQuery: %8.1f ms  %ld entries\n", query * 1000, queryCount);
	printf("  find:   %8.1f ms  %ld entries\n", find * 1000, findCount);
	printf("  YQuery takes %.2f of find's time\n", query / find);
	if (madeTree)
		nftw(root.c_str(), remove_one, 64, FTW_DEPTH | FTW_PHYS);
	return queryCount == findCount ? 0 : 1;
}
