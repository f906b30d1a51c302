// What the app kit's tests share: a private home, settings, data and runtime
// folder for the test process (so that roster records, sockets and the
// clipboard never meet another test's), and waiting on conditions with a
// generous time limit instead of fixed sleeps.
#pragma once

#include "app/Handler.h"
#include "app/Looper.h"
#include "app/Message.h"
#include "app/Messenger.h"
#include "kernel/OS.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <ftw.h>
#include <functional>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace app_test {

constexpr bigtime_t kWait = 20000000; // 20 s: a loaded machine is slow, never this slow

inline bool wait_until(const std::function<bool()>& condition, bigtime_t timeout = kWait)
{
	bigtime_t deadline = system_time() + timeout;
	while (!condition()) {
		if (system_time() > deadline)
			return false;
		snooze(1000);
	}
	return true;
}

// Runs `senders` threads at once, each calling send(sender, i) for i from 0 to
// `each` - 1; gives, per sender, how many of its calls returned true.
inline std::vector<int> from_threads(int senders, int each,
                                     const std::function<bool(int sender, int i)>& send)
{
	std::vector<int> succeeded(static_cast<size_t>(senders), 0);
	std::vector<std::thread> threads;
	for (int s = 0; s < senders; s++) {
		threads.emplace_back([&, s] {
			for (int i = 0; i < each; i++)
				succeeded[static_cast<size_t>(s)] += send(s, i) ? 1 : 0;
		});
	}
	for (std::thread& thread : threads)
		thread.join();
	return succeeded;
}

// A temporary HOME with XDG folders inside it, removed at the end.
class TempHome
{
public:
	TempHome()
	{
		char pattern[] = "/tmp/orchard-app-test-XXXXXX";
		char* made = mkdtemp(pattern);
		EXPECT_NE(made, nullptr);
		fRoot = made != nullptr ? made : "/tmp";
		Make("/runtime");
		Make("/config");
		Make("/data");
		setenv("HOME", fRoot.c_str(), 1);
		setenv("XDG_RUNTIME_DIR", (fRoot + "/runtime").c_str(), 1);
		setenv("XDG_CONFIG_HOME", (fRoot + "/config").c_str(), 1);
		setenv("XDG_DATA_HOME", (fRoot + "/data").c_str(), 1);
	}
	~TempHome()
	{
		nftw(
		    fRoot.c_str(),
		    [](const char* path, const struct stat*, int, struct FTW*) { return remove(path); }, 16,
		    FTW_DEPTH | FTW_PHYS);
	}
	const std::string& Root() const { return fRoot; }
	std::string Path(const std::string& relative) const { return fRoot + "/" + relative; }
	void Make(const std::string& relative) const { mkdir((fRoot + relative).c_str(), 0700); }

private:
	std::string fRoot;
};

// A handler that keeps copies of what it receives, for another thread to wait on.
class Recorder : public YHandler
{
public:
	explicit Recorder(const char* name = "recorder") : YHandler(name) {}

	void MessageReceived(YMessage* message) override
	{
		if (fOnMessage)
			fOnMessage(message);
		std::lock_guard<std::mutex> guard(fLock);
		fMessages.push_back(*message);
		fThreads.push_back(find_thread(nullptr));
		fChanged.notify_all();
	}

	bool WaitFor(size_t count, bigtime_t timeout = kWait)
	{
		std::unique_lock<std::mutex> guard(fLock);
		return fChanged.wait_for(guard, std::chrono::microseconds(timeout),
		                         [&] { return fMessages.size() >= count; });
	}

	std::vector<YMessage> Messages()
	{
		std::lock_guard<std::mutex> guard(fLock);
		return fMessages;
	}

	std::vector<thread_id> Threads()
	{
		std::lock_guard<std::mutex> guard(fLock);
		return fThreads;
	}

	std::function<void(YMessage*)> fOnMessage;

private:
	std::mutex fLock;
	std::condition_variable fChanged;
	std::vector<YMessage> fMessages;
	std::vector<thread_id> fThreads;
};

// A running looper with a recorder in it; quit (and so deleted) at the end.
class RunningLooper
{
public:
	explicit RunningLooper(const char* name = "test looper", int32 capacity = 200)
	{
		looper = new YLooper(name, Y_NORMAL_PRIORITY, capacity);
		recorder = new Recorder;
		looper->AddHandler(recorder);
		fLooperMessenger = YMessenger(nullptr, looper);
		thread = looper->Run();
	}
	~RunningLooper()
	{
		if (looper != nullptr && looper->Lock()) {
			looper->RemoveHandler(recorder);
			looper->Quit();
		}
		// The looper's thread deletes it; the recorder is ours.
		wait_until([&] { return !fLooperMessenger.IsValid(); });
		delete recorder;
	}
	YMessenger Messenger() { return messenger = YMessenger(recorder); }

	YLooper* looper;
	Recorder* recorder;
	thread_id thread;
	YMessenger messenger;

private:
	YMessenger fLooperMessenger;
};

} // namespace app_test
