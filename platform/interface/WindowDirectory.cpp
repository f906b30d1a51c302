// The directory of windows: a list for this process, published to the other
// processes through the runtime folder.
#include "interface/WindowDirectory.h"

#include <dirent.h>
#include <mutex>
#include <signal.h>
#include <string>
#include <unistd.h>

#include "app/Message.h"
#include "app/RuntimeFolder.h"
#include "kernel/OS.h"

namespace interface_private {
namespace {

// Keeps one mutex-guarded list of this process's windows and a cache of the windows other
// processes show, and finds the front window at a screen point. Changes to shown windows rewrite
// this process's file, which holds shown windows only. Lookups read the other processes' files
// into the cache, so the processes share places without messaging each other. The public methods
// take the lock, and the helpers that use the lists expect it to be held.
const char kFilePrefix[] = "windows-";
const size_t kLargestFile = 1 << 20;
// Other processes' windows are read again at most this often.
const bigtime_t kRemoteFreshness = 200000;

struct Directory
{
	std::mutex lock;
	std::vector<WindowPlace> local;
	std::vector<WindowPlace> remote;
	bigtime_t remoteRead = 0;
};

Directory& TheDirectory()
{
	// Allocated once and never deleted, so the lock and the lists stay usable for windows that go
	// away during static destruction at exit.
	static Directory* directory = new Directory;
	return *directory;
}

std::string FileFor(pid_t process)
{
	std::string folder;
	if (YAppPrivate::runtime_folder(&folder) != Y_OK)
		return std::string();
	return folder + "/" + kFilePrefix + std::to_string(process);
}

// Writes this process's shown windows; the caller holds the lock.
void PublishLocked(const Directory& directory)
{
	std::string path = FileFor(getpid());
	if (path.empty())
		return;
	YMessage windows('WDIR');
	for (const WindowPlace& place : directory.local) {
		if (!place.shown)
			continue;
		// The four fields are added together, so index i under each name describes the same
		// window. ReadRemoteLocked relies on this when it reads them back.
		windows.AddMessenger("target", place.target);
		windows.AddRect("frame", place.frame);
		windows.AddInt32("level", place.level);
		windows.AddInt64("stamp", place.stamp);
	}
	if (windows.IsEmpty()) {
		unlink(path.c_str());
		return;
	}
	std::string data(size_t(windows.FlattenedSize()), '\0');
	if (windows.Flatten(data.data(), ssize_t(data.size())) == Y_OK)
		YAppPrivate::write_file_atomically(path, data);
}

// Reads the other processes' windows; the caller holds the lock.
void ReadRemoteLocked(Directory& directory)
{
	directory.remote.clear();
	// Set before anything can fail, so a missing folder also waits out the freshness interval
	// instead of being tried again on each FindAt.
	directory.remoteRead = system_time();
	std::string folder;
	if (YAppPrivate::runtime_folder(&folder) != Y_OK)
		return;
	DIR* entries = opendir(folder.c_str());
	if (entries == nullptr)
		return;
	std::string own = std::string(kFilePrefix) + std::to_string(getpid());
	while (dirent* entry = readdir(entries)) {
		std::string name = entry->d_name;
		// The sizeof counts the terminating zero, so one is taken off to compare the 8 visible
		// characters.
		if (name.compare(0, sizeof(kFilePrefix) - 1, kFilePrefix) != 0 || name == own)
			continue;
		char* end = nullptr;
		// The rest of the name must be a positive number: "windows-412" passes, while
		// "windows-412.tmp" stops at the dot and is skipped. Signal 0 sends nothing and only tests
		// for the process; an error other than ESRCH still counts as alive.
		long process = strtol(name.c_str() + sizeof(kFilePrefix) - 1, &end, 10);
		if (end == nullptr || *end != '\0' || process <= 0 ||
		    (kill(pid_t(process), 0) != 0 && errno == ESRCH))
			continue;
		std::string data;
		YMessage windows;
		if (YAppPrivate::read_file(folder + "/" + name, &data, kLargestFile) != Y_OK ||
		    windows.Unflatten(data.data(), ssize_t(data.size())) != Y_OK)
			continue;
		for (int32 i = 0;; i++) {
			WindowPlace place;
			int32 level = 1;
			if (windows.FindMessenger("target", i, &place.target) != Y_OK ||
			    windows.FindRect("frame", i, &place.frame) != Y_OK ||
			    windows.FindInt32("level", i, &level) != Y_OK ||
			    windows.FindInt64("stamp", i, &place.stamp) != Y_OK)
				break;
			// What another process claims is checked like all input.
			if (!place.frame.IsValid() || place.target.Team() != pid_t(process))
				continue;
			// Clamped to the three known levels: -3 becomes 0 and 7 becomes 2.
			place.level = level < 0 ? 0 : (level > 2 ? 2 : level);
			place.shown = true;
			directory.remote.push_back(place);
		}
	}
	closedir(entries);
}

// The pointer leads into the vector, so it holds only under the lock and until an entry is added
// or erased.
WindowPlace* Find(Directory& directory, YWindow* window)
{
	for (WindowPlace& place : directory.local) {
		if (place.window == window)
			return &place;
	}
	return nullptr;
}

} // namespace

void WindowDirectory::Add(YWindow* window, const YMessenger& target)
{
	Directory& directory = TheDirectory();
	std::lock_guard<std::mutex> hold(directory.lock);
	WindowPlace place;
	place.target = target;
	place.local = true;
	place.window = window;
	place.stamp = system_time();
	directory.local.push_back(place);
}

void WindowDirectory::Remove(YWindow* window)
{
	Directory& directory = TheDirectory();
	std::lock_guard<std::mutex> hold(directory.lock);
	for (auto it = directory.local.begin(); it != directory.local.end(); ++it) {
		if (it->window == window) {
			// Copied first, because erasing invalidates the iterator.
			bool shown = it->shown;
			directory.local.erase(it);
			if (shown)
				PublishLocked(directory);
			return;
		}
	}
}

void WindowDirectory::Update(YWindow* window, YRect frame, bool shown, int32 level)
{
	Directory& directory = TheDirectory();
	std::lock_guard<std::mutex> hold(directory.lock);
	WindowPlace* place = Find(directory, window);
	if (place == nullptr ||
	    (place->frame == frame && place->shown == shown && place->level == level))
		return;
	// Worked out before the old state is overwritten. Only going from hidden to shown renews the
	// stamp; moving a shown window keeps its place in the stack.
	bool appears = shown && !place->shown;
	place->frame = frame;
	place->shown = shown;
	place->level = level;
	if (appears)
		place->stamp = system_time();
	PublishLocked(directory);
}

void WindowDirectory::Raise(YWindow* window)
{
	Directory& directory = TheDirectory();
	std::lock_guard<std::mutex> hold(directory.lock);
	WindowPlace* place = Find(directory, window);
	if (place == nullptr)
		return;
	place->stamp = system_time();
	if (place->shown)
		PublishLocked(directory);
}

bool WindowDirectory::FindAt(YPoint screenPoint, WindowPlace* found)
{
	Directory& directory = TheDirectory();
	std::lock_guard<std::mutex> hold(directory.lock);
	if (system_time() - directory.remoteRead > kRemoteFreshness)
		ReadRemoteLocked(directory);
	const WindowPlace* best = nullptr;
	for (const std::vector<WindowPlace>* list : {&directory.local, &directory.remote}) {
		for (const WindowPlace& place : *list) {
			if (!place.shown || !place.frame.Contains(screenPoint))
				continue;
			// Level decides before stamp: level 2 with stamp 50 beats level 1 with stamp 900. On a
			// full tie the first one found stays, and local windows are looked at first.
			if (best == nullptr || place.level > best->level ||
			    (place.level == best->level && place.stamp > best->stamp))
				best = &place;
		}
	}
	if (best == nullptr)
		return false;
	*found = *best;
	return true;
}

std::vector<YMessenger> WindowDirectory::LocalTargets()
{
	Directory& directory = TheDirectory();
	std::lock_guard<std::mutex> hold(directory.lock);
	std::vector<YMessenger> targets;
	for (const WindowPlace& place : directory.local)
		targets.push_back(place.target);
	return targets;
}

std::vector<YMessenger> WindowDirectory::TeamTargets(team_id team)
{
	// Must come before the lock is taken here: LocalTargets takes it too, and std::mutex is not
	// recursive.
	if (team == getpid())
		return LocalTargets();
	Directory& directory = TheDirectory();
	std::lock_guard<std::mutex> hold(directory.lock);
	// Reads the files whatever the age of the cache, unlike FindAt.
	ReadRemoteLocked(directory);
	std::vector<YMessenger> targets;
	for (const WindowPlace& place : directory.remote) {
		if (place.target.Team() == team)
			targets.push_back(place.target);
	}
	return targets;
}

} // namespace interface_private
