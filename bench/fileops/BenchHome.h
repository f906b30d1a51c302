// What the file-operation benchmarks share: a temporary home (HOME and the
// XDG folders point into it) on the disk of /tmp, a second device (a memory
// file system mounted for the benchmark alone when it may mount, else
// /dev/shm when that is another device), running a system tool, timing, and
// the engine's copy of a list of entries into a folder.
#pragma once

#include "MountNamespace.h"

#include "fileops/EntryIterator.h"
#include "fileops/TableContext.h"

#include "storage/Directory.h"
#include "storage/Entry.h"
#include "storage/StorageKit.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace bench {

using Clock = std::chrono::steady_clock;

inline double seconds_since(Clock::time_point start)
{
	return std::chrono::duration<double>(Clock::now() - start).count();
}

class Home
{
public:
	// otherSize: the bytes the second device must hold. Made first thing in
	// main: the mount namespace needs a process of one thread, and the
	// storage kit, started here, the home's variables.
	explicit Home(long long otherSize)
	{
		bool ownNamespace = test_process::enter_own_mount_namespace();
		char pattern[] = "/tmp/orchard-bench-XXXXXX";
		if (mkdtemp(pattern) == nullptr)
			abort();
		fRoot = pattern;
		for (const char* folder : {"/config", "/data", "/runtime"})
			std::filesystem::create_directories(fRoot + folder);
		setenv("HOME", fRoot.c_str(), 1);
		setenv("XDG_CONFIG_HOME", (fRoot + "/config").c_str(), 1);
		setenv("XDG_DATA_HOME", (fRoot + "/data").c_str(), 1);
		setenv("XDG_RUNTIME_DIR", (fRoot + "/runtime").c_str(), 1);
		if (ownNamespace) {
			std::string other = fRoot + "/other-device";
			std::filesystem::create_directories(other);
			if (test_process::mount_tmpfs(other, otherSize)) {
				fOther = other;
				fMounted = true;
			}
		}
		struct stat shm;
		struct stat tmp;
		if (fOther.empty() && stat("/dev/shm", &shm) == 0 && stat(fRoot.c_str(), &tmp) == 0 &&
		    shm.st_dev != tmp.st_dev) {
			char shared[] = "/dev/shm/orchard-bench-XXXXXX";
			if (mkdtemp(shared) != nullptr)
				fOther = shared;
		}
		YPrivate::start_storage_kit();
	}
	~Home()
	{
		std::error_code error;
		if (fMounted)
			umount2(fOther.c_str(), MNT_DETACH);
		else if (!fOther.empty())
			std::filesystem::remove_all(fOther, error);
		std::filesystem::remove_all(fRoot, error);
	}

	const std::string& Root() const { return fRoot; }
	// "" when there is no second device.
	const std::string& Other() const { return fOther; }

private:
	std::string fRoot;
	std::string fOther;
	bool fMounted = false;
};

// Runs a program without a shell; its exit status.
inline int run(const std::vector<std::string>& argv)
{
	std::vector<char*> args;
	for (const std::string& arg : argv)
		args.push_back(const_cast<char*>(arg.c_str()));
	args.push_back(nullptr);
	pid_t pid;
	if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0)
		return -1;
	int status;
	if (waitpid(pid, &status, 0) != pid)
		return -1;
	return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Flushes the file system of a folder, so that one run's writing does not
// slow the next.
inline void flush(const std::string& folder)
{
	int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
	if (fd >= 0) {
		syncfs(fd);
		close(fd);
	}
}

// The engine copies the entries into the folder; false when it did not end
// well or asked anything.
inline bool engine_copy(const std::vector<std::string>& sources, const std::string& target)
{
	std::vector<entry_ref> refs;
	for (const std::string& source : sources) {
		entry_ref ref;
		if (get_ref_for_path(source.c_str(), &ref) != Y_OK)
			return false;
		refs.push_back(ref);
	}
	fs::EntryList list(refs);
	fs::EntryList::STLEntryIterator iterator(list.Entries());
	YDirectory folder(target.c_str());
	fs::AnswerTable table;
	int32 result = (new fs::TableContext(table))->CopyTo(iterator, folder);
	return result == Y_OK && table.Questions().empty();
}

// The seconds of a tool's runs: the best and the median.
struct Figures
{
	std::vector<double> values;
	double Best() const { return *std::min_element(values.begin(), values.end()); }
	double Median() const
	{
		std::vector<double> sorted = values;
		std::sort(sorted.begin(), sorted.end());
		return sorted[sorted.size() / 2];
	}
};

// The engine (tool 0), the reference tool (1) and plain C (2), `rounds`
// times each, each going first in turn so that none always follows another:
// `prepare` before each run, untimed, then `copy(tool)`, timed. False when a
// copy failed.
inline bool time_tools(int rounds, const std::function<void()>& prepare,
                       const std::function<bool(int)>& copy, Figures figures[3])
{
	for (int round = 0; round < rounds; round++) {
		for (int turn = 0; turn < 3; turn++) {
			int tool = (round + turn) % 3;
			prepare();
			Clock::time_point start = Clock::now();
			if (!copy(tool)) {
				fprintf(stderr, "copy %d failed\n", tool);
				return false;
			}
			figures[tool].values.push_back(seconds_since(start));
		}
	}
	return true;
}

} // namespace bench
