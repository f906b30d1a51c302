// What the app kit's tests share: the test home (TemporaryHome.h: a private
// home, settings, data and runtime folder for the test process, so that
// roster records, sockets and the clipboard never meet another test's),
// waiting (Wait.h), and a looper whose handler keeps what it receives.
#pragma once

#include "TemporaryHome.h"
#include "Wait.h"
#include "app/Handler.h"
#include "app/Looper.h"
#include "app/Message.h"
#include "app/Messenger.h"
#include "kernel/OS.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace app_test {

constexpr bigtime_t kWait = test_wait::kPatience;

inline bool wait_until(const std::function<bool()>& condition, bigtime_t timeout = kWait)
{
	return test_wait::WaitUntil(condition, timeout);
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

// A handler that keeps copies of what it receives, for another thread to wait
// on. A marker (kMarker) is answered, not kept: once the answer is back, the
// looper has handled everything that was queued for it before the marker.
class Recorder : public YHandler
{
public:
	static constexpr uint32 kMarker = 'tMRK';

	explicit Recorder(const char* name = "recorder") : YHandler(name) {}

	void MessageReceived(YMessage* message) override
	{
		if (message->what == kMarker) {
			message->SendReply(kMarker);
			return;
		}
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
	// Waits until the looper has handled what was posted to it before: a
	// marker sent after it comes back.
	bool Settle()
	{
		YMessage marker(Recorder::kMarker), reply;
		return YMessenger(recorder).SendMessage(&marker, &reply, kWait, kWait) == Y_OK &&
		       reply.what == Recorder::kMarker;
	}

	YLooper* looper;
	Recorder* recorder;
	thread_id thread;
	YMessenger messenger;

private:
	YMessenger fLooperMessenger;
};

} // namespace app_test
