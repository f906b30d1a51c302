// The time from a file's creation by another process to its pose being drawn
// in a folder window: a child (touch) creates the file in a shown folder of
// 100 entries, the node monitor tells the pose view, which makes the pose and
// draws it; the time runs from the child's start to the end of the view's
// Draw that showed the new pose. Beside it, in the same run and with the same
// child, plain C: an inotify watch on a folder, the child started, the event
// read. Trials start with the window idle (a pause between them), as when one
// file appears; both sides are timed alike.
// Usage: poseview_live_bench [trials] (default 200), offscreen display.
#include "TemporaryHome.h"

#include "poseview/Pose.h"
#include "poseview/PoseView.h"
#include "poseview/PoseViewHost.h"

#include "services/IconCache.h"
#include "services/Model.h"

#include "display/Display.h"
#include "interface/InterfaceKit.h"
#include "interface/Window.h"
#include "interface/WindowPrivate.h"
#include "storage/Entry.h"
#include "storage/NodeMonitor.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace YPrivate;

namespace {

const int kEntries = 100;
const bigtime_t kPauseBetweenTrials = 60000;

int64 now_us()
{
	return std::chrono::duration_cast<std::chrono::microseconds>(
	           std::chrono::steady_clock::now().time_since_epoch())
	    .count();
}

// touch of the paths in a child; its pid.
pid_t spawn_touch(const std::vector<std::string>& paths)
{
	std::vector<char*> argv = {const_cast<char*>("touch")};
	for (const std::string& path : paths)
		argv.push_back(const_cast<char*>(path.c_str()));
	argv.push_back(nullptr);
	pid_t pid;
	if (posix_spawnp(&pid, "touch", nullptr, nullptr, argv.data(), environ) != 0)
		return -1;
	return pid;
}

pid_t spawn_touch(const std::string& path)
{
	return spawn_touch(std::vector<std::string>{path});
}

void reap(pid_t pid)
{
	int status;
	waitpid(pid, &status, 0);
}

class BenchWindow : public YWindow, public PoseViewHost
{
public:
	BenchWindow()
	    : YWindow(YRect(100, 100, 699, 499), "live", Y_DOCUMENT_WINDOW, Y_WILL_ACCEPT_FIRST_CLICK)
	{
	}
};

// Notes when a draw first shows the pose of the awaited name.
class TimedPoseView : public YPoseView
{
public:
	using YPoseView::YPoseView;

	void Await(const std::string& name)
	{
		fDrawnAt = 0;
		std::atomic_thread_fence(std::memory_order_seq_cst);
		fAwaited = name;
		fAwaiting = true;
	}

	int64 DrawnAt() const { return fDrawnAt.load(); }
	int32 Draws() const { return fDraws.load(); }

	void Draw(YRect update) override
	{
		fDraws++;
		YPoseView::Draw(update);
		if (!fAwaiting)
			return;
		PoseList* poses = CurrentPoseList();
		for (int32 i = 0; i < poses->CountItems(); i++) {
			YPose* pose = poses->ItemAt(i);
			if (fAwaited != pose->TargetModel()->EntryRef()->name)
				continue;
			YRect frame = ViewMode() == kListMode ? CalcPoseRect(pose, i) : pose->CalcRect(this);
			if (frame.Intersects(update)) {
				fAwaiting = false;
				fDrawnAt = now_us();
			}
			return;
		}
	}

private:
	std::atomic<bool> fAwaiting{false};
	std::string fAwaited;
	std::atomic<int64> fDrawnAt{0};
	std::atomic<int32> fDraws{0};
};

struct Figures
{
	double best, median, p90;
};

Figures figures(std::vector<double> values)
{
	std::sort(values.begin(), values.end());
	return Figures{values.front(), values[values.size() / 2], values[values.size() * 9 / 10]};
}

// A shown folder window with a list view of the folder, or null; the view
// goes to *view.
BenchWindow* show_list(const std::string& folder, TimedPoseView** view)
{
	entry_ref ref;
	if (YEntry(folder.c_str()).GetRef(&ref) != Y_OK)
		return nullptr;
	auto* window = new BenchWindow;
	window->Show();
	window->Lock();
	*view = new TimedPoseView(new Model(&ref), window->Bounds(), kListMode);
	window->AddChild(*view);
	(*view)->Init(YMessage());
	window->Unlock();
	return window;
}

bool through_pose_view(const std::string& folder, int trials, std::vector<double>* times)
{
	TimedPoseView* view = nullptr;
	BenchWindow* window = show_list(folder, &view);
	if (window == nullptr)
		return false;
	for (int trial = 0; trial < trials; trial++) {
		// Sorted first, so that its row is in sight.
		std::string name = "a-view-" + std::to_string(trial);
		window->Lock();
		view->Await(name);
		window->Unlock();
		int64 start = now_us();
		pid_t child = spawn_touch(folder + "/" + name);
		if (child < 0)
			return false;
		reap(child);
		int64 limit = start + 10000000;
		while (view->DrawnAt() == 0 && now_us() < limit)
			std::this_thread::sleep_for(std::chrono::microseconds(100));
		if (view->DrawnAt() == 0) {
			window->Lock();
			fprintf(stderr, "the pose of %s was not drawn (%d poses)\n", name.c_str(),
			        int(view->CurrentPoseList()->CountItems()));
			window->Unlock();
			return false;
		}
		times->push_back((view->DrawnAt() - start) / 1000.0);
		std::this_thread::sleep_for(std::chrono::microseconds(kPauseBetweenTrials));
	}
	window->Lock();
	window->Quit();
	return true;
}

bool in_c(const std::string& folder, int trials, std::vector<double>* times)
{
	int fd = inotify_init1(IN_CLOEXEC);
	if (fd < 0 || inotify_add_watch(fd, folder.c_str(), IN_CREATE) < 0)
		return false;
	alignas(inotify_event) char buffer[4096];
	for (int trial = 0; trial < trials; trial++) {
		std::string name = "c-" + std::to_string(trial);
		int64 start = now_us();
		pid_t child = spawn_touch(folder + "/" + name);
		if (child < 0)
			return false;
		bool seen = false;
		while (!seen) {
			ssize_t length = read(fd, buffer, sizeof(buffer));
			if (length <= 0)
				return false;
			for (ssize_t at = 0; at < length;) {
				auto* event = reinterpret_cast<inotify_event*>(buffer + at);
				if (event->len > 0 && name == event->name)
					seen = true;
				at += ssize_t(sizeof(inotify_event) + event->len);
			}
		}
		times->push_back((now_us() - start) / 1000.0);
		reap(child);
		std::this_thread::sleep_for(std::chrono::microseconds(kPauseBetweenTrials));
	}
	close(fd);
	return true;
}

// A build rewriting every file of a shown folder: touches of all of them in
// children (a few thousand at a time), then a marker file; the time until
// the marker's pose is drawn, every notice before it applied, and the draws
// it took. Beside it, C reading the same events from inotify.
const int kBurstFiles = 100000;
const size_t kPathsPerChild = 10000;

std::vector<std::string> burst_files(const std::string& folder)
{
	std::vector<std::string> paths;
	for (int i = 0; i < kBurstFiles; i++) {
		char name[32];
		snprintf(name, sizeof(name), "/f-%06d.o", i);
		paths.push_back(folder + name);
		int fd = open(paths.back().c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
		if (fd >= 0)
			close(fd);
	}
	return paths;
}

bool touch_all(const std::vector<std::string>& paths)
{
	for (size_t at = 0; at < paths.size(); at += kPathsPerChild) {
		std::vector<std::string> part(paths.begin() + at,
		                              paths.begin() + std::min(paths.size(), at + kPathsPerChild));
		pid_t child = spawn_touch(part);
		if (child < 0)
			return false;
		reap(child);
	}
	return true;
}

bool burst_through_pose_view(double* seconds, int32* draws)
{
	std::string folder = test_home::FreshFolder("burst-view");
	std::vector<std::string> paths = burst_files(folder);
	set_node_monitor_limit(2 * kBurstFiles + 64);
	TimedPoseView* view = nullptr;
	BenchWindow* window = show_list(folder, &view);
	if (window == nullptr)
		return false;
	window->Lock();
	view->Await("a-marker");
	window->Unlock();
	for (int32 count = 0; count < kBurstFiles;) {
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
		window->Lock();
		count = view->CurrentPoseList()->CountItems();
		window->Unlock();
	}
	int32 drawsBefore = view->Draws();
	int64 start = now_us();
	if (!touch_all(paths))
		return false;
	reap(spawn_touch(folder + "/a-marker"));
	while (view->DrawnAt() == 0 && now_us() < start + 600000000)
		std::this_thread::sleep_for(std::chrono::microseconds(200));
	*seconds = (view->DrawnAt() - start) / 1e6;
	*draws = view->Draws() - drawsBefore;
	window->Lock();
	window->Quit();
	return view->DrawnAt() != 0;
}

bool burst_in_c(double* seconds)
{
	std::string folder = test_home::FreshFolder("burst-c");
	std::vector<std::string> paths = burst_files(folder);
	int fd = inotify_init1(IN_CLOEXEC);
	if (fd < 0 || inotify_add_watch(fd, folder.c_str(), IN_CREATE | IN_ATTRIB) < 0)
		return false;
	int64 start = now_us();
	std::thread touching([&] {
		touch_all(paths);
		reap(spawn_touch(folder + "/a-marker"));
	});
	alignas(inotify_event) char buffer[65536];
	bool seen = false;
	while (!seen) {
		ssize_t length = read(fd, buffer, sizeof(buffer));
		if (length <= 0)
			break;
		for (ssize_t at = 0; at < length;) {
			auto* event = reinterpret_cast<inotify_event*>(buffer + at);
			if ((event->mask & IN_CREATE) != 0 && event->len > 0 &&
			    strcmp(event->name, "a-marker") == 0)
				seen = true;
			at += ssize_t(sizeof(inotify_event) + event->len);
		}
	}
	*seconds = (now_us() - start) / 1e6;
	touching.join();
	close(fd);
	return seen;
}

int run_bench(int trials)
{
	IconCache::sIconCache = new IconCache;
	std::string folder = test_home::FreshFolder("live-view");
	std::string floorFolder = test_home::FreshFolder("live-c");
	for (int i = 0; i < kEntries; i++)
		std::ofstream(folder + "/entry-" + std::to_string(i)) << i;

	std::vector<double> ours, floor;
	// Taken in turns, a tenth at a time, so that both see the same machine.
	for (int part = 0; part < 10; part++) {
		if (!through_pose_view(folder, trials / 10, &ours) ||
		    !in_c(floorFolder, trials / 10, &floor))
			return 1;
		// Each part made its files anew.
		for (int trial = 0; trial < trials / 10; trial++) {
			std::filesystem::remove(folder + "/a-view-" + std::to_string(trial));
			std::filesystem::remove(floorFolder + "/c-" + std::to_string(trial));
		}
	}
	Figures view = figures(ours), c = figures(floor);
	printf("created by a child to its pose drawn (list of %d, %zu trials): median %.2f ms, "
	       "best %.2f ms, 90%% %.2f ms\n",
	       kEntries, ours.size(), view.median, view.best, view.p90);
	printf("floor, C inotify watch, child, event read:          median %.2f ms, best %.2f ms, "
	       "90%% %.2f ms\n",
	       c.median, c.best, c.p90);
	printf("the view's own part (medians): %.2f ms; aim: under 100 ms in all\n",
	       view.median - c.median);
	fflush(stdout);

	double viewSeconds = 0, cSeconds = 0;
	int32 draws = 0;
	if (!burst_through_pose_view(&viewSeconds, &draws) || !burst_in_c(&cSeconds))
		return 1;
	printf("a build touching all %d files of a shown list, then one more made: applied and "
	       "drawn in %.2f s with %d draws\n",
	       kBurstFiles, viewSeconds, int(draws));
	printf("floor, C reading the same inotify events:                                     "
	       "%.2f s\n",
	       cSeconds);
	fflush(stdout);
	return 0;
}

} // namespace

int main(int argc, char** argv)
{
	int trials = argc > 1 ? std::max(10, atoi(argv[1])) : 200;
	setenv("QT_QPA_PLATFORM", "offscreen", 0);
	start_interface_kit();
	if (!display::Start()) {
		fprintf(stderr, "the display cannot start\n");
		return 1;
	}
	int result = 1;
	std::thread bench([&] {
		while (!display::IsRunning())
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		result = run_bench(trials);
		// No window thread still draws while the process ends.
		interface_private::WaitForQuitWindowThreads();
		display::Quit();
	});
	display::Run();
	bench.join();
	return result;
}
