// Opens folders of 1,000, 10,000 and 100,000 files in a list-mode pose view
// (a window on the offscreen display, the view's own add-poses thread) and
// prints, for each:
//   first row: from making the view to its first drawn row   (aim: 0.1 s)
//   all drawn: until every pose is made, sorted and drawn     (aim: 2 x floor)
//   floor:     plain C reading the folder with readdir, lstat and one
//              getxattr per entry, in the same run on the same folder
//   memory:    the growth of the peak resident size per entry (aim: 600 bytes)
// Each opening runs in a process of its own (the peak size is per process);
// the figures are the best and the median of several rounds.
// Usage: poseview_open_folder_bench [folder to make the test folders in]
// (default /tmp; they are removed again).
#include "ReadFloor.h"

#include "fileops/ClipboardRefsWatcher.h"
#include "poseview/PoseView.h"

#include "services/Model.h"

#include "app/Message.h"
#include "app/Messenger.h"
#include "display/Display.h"
#include "interface/InterfaceKit.h"
#include "interface/Window.h"
#include "storage/Entry.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace YPrivate;

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration span)
{
	return std::chrono::duration<double>(span).count();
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

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM").
long long status_bytes(const char* field)
{
	std::ifstream status("/proc/self/status");
	std::string line;
	size_t length = strlen(field);
	while (std::getline(status, line)) {
		if (line.compare(0, length, field) == 0 && line[length] == ':')
			return std::atoll(line.c_str() + length + 1) * 1024;
	}
	return -1;
}

// Resets the peak resident size to the present one.
void reset_peak()
{
	int fd = open("/proc/self/clear_refs", O_WRONLY);
	if (fd >= 0) {
		if (write(fd, "5", 1) != 1)
			perror("clear_refs");
		close(fd);
	}
}

// The view that notes when it first drew a row and when its reading ended.
class TimedView : public YPoseView
{
public:
	using YPoseView::YPoseView;

	void Draw(YRect update) override
	{
		YPoseView::Draw(update);
		if (!CurrentPoseList()->IsEmpty() && fFirstRow == Clock::time_point())
			fFirstRow = Clock::now();
	}
	void AddPosesCompleted() override
	{
		YPoseView::AddPosesCompleted();
		std::lock_guard<std::mutex> hold(fLock);
		fCompleted = true;
		fDone.notify_all();
	}
	void WaitUntilCompleted()
	{
		std::unique_lock<std::mutex> hold(fLock);
		fDone.wait(hold, [this] { return fCompleted; });
	}

	Clock::time_point fFirstRow;

private:
	std::mutex fLock;
	std::condition_variable fDone;
	bool fCompleted = false;
};

// Opens the folder once, in this process; prints "first all bytes-per-entry
// count".
int open_once(const std::string& folder)
{
	start_interface_kit();
	if (!display::Start())
		return 1;
	int result = 1;
	std::thread work([&] {
		while (!display::IsRunning())
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		// As in the application, the clipboard-refs watcher answers what the
		// clipboard holds, so that a new pose does not read it from disk.
		auto* clipboardWatcher = new YClipboardRefsWatcher;
		clipboardWatcher->Run();
		auto* window = new YWindow(YRect(50, 50, 849, 649), "bench", Y_DOCUMENT_WINDOW, 0);
		window->Show();
		YMessage ping('tPNG'), reply;
		YMessenger windowMessenger(window, window);
		windowMessenger.SendMessage(&ping, &reply);

		YEntry entry(folder.c_str());
		entry_ref ref;
		entry.GetRef(&ref);
		long long before = status_bytes("VmRSS");
		reset_peak();

		Clock::time_point start = Clock::now();
		window->Lock();
		auto* view = new TimedView(new Model(&ref), window->Bounds(), kListMode);
		window->AddChild(view);
		view->Init(YMessage());
		window->Unlock();
		view->WaitUntilCompleted();
		// Every chunk posted before the end is taken, and what it changed is
		// drawn.
		windowMessenger.SendMessage(&ping, &reply);
		window->Lock();
		window->UpdateIfNeeded();
		int32 count = view->CurrentPoseList()->CountItems();
		window->Unlock();
		Clock::time_point drawn = Clock::now();
		long long peak = status_bytes("VmHWM");

		printf("%.6f %.6f %.1f %d\n", seconds(view->fFirstRow - start), seconds(drawn - start),
		       double(peak - before) / std::max(count, int32(1)), int(count));
		fflush(stdout);
		result = 0;
		window->Lock();
		window->Quit();
		if (clipboardWatcher->Lock())
			clipboardWatcher->Quit();
		display::Quit();
	});
	display::Run();
	work.join();
	return result;
}

struct Round
{
	double firstRow;
	double allDrawn;
	double bytesPerEntry;
	int count;
};

// Runs one opening in a child process.
bool open_in_child(const char* self, const std::string& folder, Round* round)
{
	int pipeFds[2];
	if (pipe(pipeFds) != 0)
		return false;
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
	posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
	std::string one = "--one";
	char* argv[] = {const_cast<char*>(self), one.data(), const_cast<char*>(folder.c_str()),
	                nullptr};
	pid_t pid;
	int spawned = posix_spawn(&pid, self, &actions, nullptr, argv, environ);
	posix_spawn_file_actions_destroy(&actions);
	close(pipeFds[1]);
	if (spawned != 0) {
		close(pipeFds[0]);
		return false;
	}
	std::string output;
	char buffer[256];
	ssize_t got;
	while ((got = read(pipeFds[0], buffer, sizeof(buffer))) > 0)
		output.append(buffer, size_t(got));
	close(pipeFds[0]);
	int status = 0;
	waitpid(pid, &status, 0);
	return WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
	       sscanf(output.c_str(), "%lf %lf %lf %d", &round->firstRow, &round->allDrawn,
	              &round->bytesPerEntry, &round->count) == 4;
}

} // namespace

int main(int argc, char** argv)
{
	if (argc == 3 && strcmp(argv[1], "--one") == 0)
		return open_once(argv[2]);

	std::string base = argc > 1 ? argv[1] : "/tmp";
	std::string root = base + "/orchard-poseview-bench-XXXXXX";
	if (mkdtemp(root.data()) == nullptr) {
		perror("mkdtemp");
		return 1;
	}
	// A home of its own, so that settings and attribute stores stay inside.
	for (const char* folder : {"/home", "/home/config", "/home/data", "/home/runtime"})
		std::filesystem::create_directories(root + folder);
	setenv("HOME", (root + "/home").c_str(), 1);
	setenv("XDG_CONFIG_HOME", (root + "/home/config").c_str(), 1);
	setenv("XDG_DATA_HOME", (root + "/home/data").c_str(), 1);
	setenv("XDG_RUNTIME_DIR", (root + "/home/runtime").c_str(), 1);
	chmod((root + "/home/runtime").c_str(), 0700);
	setenv("QT_QPA_PLATFORM", "offscreen", 0);

	const int kRounds = 5;
	printf("%-8s %-22s %-22s %-22s %-10s\n", "entries", "first row (best/med)",
	       "all drawn (best/med)", "floor (best/med)", "bytes/entry");
	for (int size : {1000, 10000, 100000}) {
		std::string folder = root + "/folder-" + std::to_string(size);
		std::filesystem::create_directories(folder);
		for (int i = 0; i < size; i++) {
			// Names in no order; sizes of a few bytes.
			char name[64];
			snprintf(name, sizeof(name), "/entry-%08x.txt", unsigned(i * 2654435761u));
			int fd = open((folder + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
			if (fd < 0) {
				perror("open");
				return 1;
			}
			if (write(fd, name, size_t(1 + i % 20)) < 0)
				perror("write");
			close(fd);
		}
		std::vector<double> firstRows, allDrawn, floors, bytes;
		for (int round = 0; round < kRounds; round++) {
			long long sizes = 0;
			Clock::time_point start = Clock::now();
			long read = read_folder_floor(folder.c_str(), &sizes);
			floors.push_back(seconds(Clock::now() - start));
			Round opened{};
			if (read != size || !open_in_child("/proc/self/exe", folder, &opened) ||
			    opened.count != size) {
				fprintf(stderr, "round %d of %d entries failed (%ld read, %d shown)\n", round, size,
				        read, opened.count);
				return 1;
			}
			firstRows.push_back(opened.firstRow);
			allDrawn.push_back(opened.allDrawn);
			bytes.push_back(opened.bytesPerEntry);
		}
		printf("%-8d %9.4f / %-9.4f s %9.4f / %-9.4f s %9.4f / %-9.4f s %6.0f  (x%.2f of floor)\n",
		       size, best(firstRows), median(firstRows), best(allDrawn), median(allDrawn),
		       best(floors), median(floors), median(bytes), median(allDrawn) / median(floors));
		fflush(stdout);
		std::error_code error;
		std::filesystem::remove_all(folder, error);
	}
	std::error_code error;
	std::filesystem::remove_all(root, error);
	return 0;
}
