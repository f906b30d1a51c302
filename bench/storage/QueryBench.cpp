// Queries over a tree of 200,000 files, each timed beside find(1) doing the
// same work on the same tree (its output read through a pipe and counted, as
// the query's results are): a name query ("name contains", beside
// `find -name '*PATTERN*'`) and a size query (beside `find -size`), which
// stats every entry. The query walks on several threads, so each line gives
// the CPU time it used beside its wall time. Both run once to warm the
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
#include <sys/resource.h>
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
// One file in ten is larger than this.
const off_t kSizeLimit = 3000;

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
				if (fd < 0 || ftruncate(fd, (n % 10) * (kSizeLimit / 8)) != 0)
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

double cpu_seconds(int who)
{
	struct rusage usage;
	getrusage(who, &usage);
	return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
	       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// "+3000c": larger than kSizeLimit bytes.
std::string find_size_argument()
{
	char text[32];
	snprintf(text, sizeof(text), "+%lldc", static_cast<long long>(kSizeLimit));
	return text;
}

// One query and the find command that does the same work.
struct Case
{
	const char* label;
	void (*push)(YQuery& query);
	std::vector<std::string> find; // after "find TREE -mindepth 1"
};

const Case kCases[] = {
    {"name contains",
     [](YQuery& query) {
	     query.PushAttr("name");
	     query.PushString(kPattern);
	     query.PushOp(Y_CONTAINS);
     },
     {"-name", std::string("*") + kPattern + "*"}},
    {"size >",
     [](YQuery& query) {
	     query.PushAttr("size");
	     query.PushInt64(kSizeLimit);
	     query.PushOp(Y_GT);
     },
     {"-size", find_size_argument()}},
};

long run_query(const std::string& root, const Case& test)
{
	YEntry entry(root.c_str());
	y_stat st;
	if (entry.GetStat(&st) != Y_OK)
		return -1;
	YVolume volume(st.st_dev);
	YQuery query;
	query.SetVolume(&volume);
	test.push(query);
	if (query.Fetch() != Y_OK)
		return -1;
	alignas(8) static char buffer[256 * 1024];
	long count = 0;
	int32 found;
	while ((found = query.GetNextDirents(reinterpret_cast<dirent*>(buffer), sizeof(buffer))) > 0)
		count += found;
	return found < 0 ? -1 : count;
}

long run_find(const std::string& root, const Case& test)
{
	std::vector<const char*> argv = {"find", root.c_str(), "-mindepth", "1"};
	for (const std::string& argument : test.find)
		argv.push_back(argument.c_str());
	argv.push_back(nullptr);
	int pipeFds[2];
	if (pipe(pipeFds) != 0)
		return -1;
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
	posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
	pid_t pid;
	int result =
	    posix_spawnp(&pid, "find", &actions, nullptr, const_cast<char**>(argv.data()), environ);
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

	bool agree = true;
	printf("over %s\n", root.c_str());
	printf("  %-14s %-6s %10s %10s %9s\n", "query", "by", "wall (ms)", "CPU (ms)", "entries");
	for (const Case& test : kCases) {
		long queryCount = run_query(root, test);
		long findCount = run_find(root, test);
		std::vector<double> queryWall, queryCpu, findWall, findCpu;
		for (int round = 0; round < kRounds; round++) {
			double cpu = cpu_seconds(RUSAGE_SELF);
			auto start = std::chrono::steady_clock::now();
			if (run_query(root, test) != queryCount)
				fprintf(stderr, "the query's count changed\n");
			queryWall.push_back(seconds_since(start));
			queryCpu.push_back(cpu_seconds(RUSAGE_SELF) - cpu);
			cpu = cpu_seconds(RUSAGE_CHILDREN);
			start = std::chrono::steady_clock::now();
			if (run_find(root, test) != findCount)
				fprintf(stderr, "find's count changed\n");
			findWall.push_back(seconds_since(start));
			findCpu.push_back(cpu_seconds(RUSAGE_CHILDREN) - cpu);
		}
		printf("  %-14s %-6s %10.1f %10.1f %9ld\n", test.label, "YQuery", median(queryWall) * 1000,
		       median(queryCpu) * 1000, queryCount);
		printf("  %-14s %-6s %10.1f %10.1f %9ld\n", "", "find", median(findWall) * 1000,
		       median(findCpu) * 1000, findCount);
		printf("  %-14s %-6s %10.2f %10.2f\n", "", "ratio", median(queryWall) / median(findWall),
		       median(queryCpu) / median(findCpu));
		agree = agree && queryCount == findCount;
	}
	if (madeTree)
		nftw(root.c_str(), remove_one, 64, FTW_DEPTH | FTW_PHYS);
	return agree ? 0 : 1;
}
