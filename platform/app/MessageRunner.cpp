// Message runners: one thread for the whole process keeps the runners in a
// table and sends each one's message when it is due.
#include "app/MessageRunner.h"

#include "app/Message.h"
#include "kernel/OS.h"
#include "support/Errors.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// How long a runner's message may wait for room in its target's queue; a
// target that stays full misses that beat.
constexpr bigtime_t kRunnerDeliveryTimeout = 100000;

// One entry of the table. It is move-only because of its message, and the thread reads and changes
// it only under fLock. An entry whose `active` is false stays in the table, unsent, until Remove
// erases it.
struct Runner
{
	YMessenger target;
	YMessenger replyTo;
	std::unique_ptr<YMessage> message;
	bigtime_t interval;
	int32 count; // -1: for ever
	bigtime_t next;
	bool active;
};

// fLock guards every field. Callers change the table and signal fChanged. Loop sleeps on the same
// condition, so it recomputes its wake time after each change. Remove also waits on it for the end
// of a send.
class RunnerThread
{
public:
	static RunnerThread& Default()
	{
		// Never destroyed: the thread runs until the process ends.
		static RunnerThread* runners = new RunnerThread;
		return *runners;
	}

	int32 Add(Runner runner)
	{
		std::lock_guard<std::mutex> guard(fLock);
		int32 id = fNextId++;
		// The first message goes out one full interval after the runner is added, not at once.
		runner.next = system_time() + runner.interval;
		fRunners[id] = std::move(runner);
		// The thread is started by the first runner. Its Loop begins by taking fLock, so it sees
		// the table only once this call has let go.
		if (!fStarted) {
			fStarted = true;
			std::thread([this] { Loop(); }).detach();
		}
		fChanged.notify_all();
		return id;
	}

	void Remove(int32 id)
	{
		std::unique_lock<std::mutex> guard(fLock);
		fRunners.erase(id);
		// Once this returns, the runner's message is not being sent.
		fChanged.wait(guard, [&] { return fSending != id; });
	}

	status_t SetInterval(int32 id, bigtime_t interval)
	{
		std::lock_guard<std::mutex> guard(fLock);
		auto found = fRunners.find(id);
		if (found == fRunners.end() || !found->second.active)
			return Y_BAD_VALUE;
		found->second.interval = interval;
		// The beat restarts from now: with 300 of 1000 microseconds left, a new interval of 500
		// makes the next send due in 500.
		found->second.next = system_time() + interval;
		fChanged.notify_all();
		return Y_OK;
	}

	status_t SetCount(int32 id, int32 count)
	{
		std::lock_guard<std::mutex> guard(fLock);
		auto found = fRunners.find(id);
		if (found == fRunners.end() || !found->second.active)
			return Y_BAD_VALUE;
		found->second.count = count;
		// A count of 0 ends the runner for good, since SetInterval, SetCount and GetInfo all
		// refuse an inactive one.
		found->second.active = count != 0;
		fChanged.notify_all();
		return Y_OK;
	}

	status_t GetInfo(int32 id, bigtime_t* interval, int32* count)
	{
		std::lock_guard<std::mutex> guard(fLock);
		auto found = fRunners.find(id);
		if (found == fRunners.end() || !found->second.active)
			return Y_BAD_VALUE;
		if (interval != nullptr)
			*interval = found->second.interval;
		if (count != nullptr)
			*count = found->second.count;
		return Y_OK;
	}

private:
	void Loop()
	{
		std::unique_lock<std::mutex> guard(fLock);
		while (true) {
			bigtime_t now = system_time();
			bigtime_t earliest = Y_INFINITE_TIMEOUT;
			int32 due = -1;
			for (auto& [id, runner] : fRunners) {
				if (!runner.active)
					continue;
				// Of several due runners the one with the lowest id is taken; the others are found
				// on the next pass.
				if (runner.next <= now && due < 0)
					due = id;
				if (runner.next < earliest)
					earliest = runner.next;
			}
			if (due < 0) {
				if (earliest == Y_INFINITE_TIMEOUT)
					fChanged.wait(guard);
				else
					fChanged.wait_for(guard, std::chrono::microseconds(earliest - now));
				continue;
			}
			Runner& runner = fRunners[due];
			// Copies are sent because Remove may erase the entry while the lock is off.
			YMessenger target = runner.target;
			YMessenger replyTo = runner.replyTo;
			YMessage message(*runner.message);
			// Set before the lock is given up, so that a Remove of this id sees the send and waits
			// for it.
			fSending = due;
			guard.unlock();
			status_t status = target.SendMessage(&message, replyTo, kRunnerDeliveryTimeout);
			guard.lock();
			fSending = -1;
			fChanged.notify_all();
			// Looked up again: `runner` dangles if the entry was erased during the send.
			auto found = fRunners.find(due);
			if (found == fRunners.end())
				continue;
			Runner& sent = found->second;
			// A send that timed out uses up a count too; -1 is never lowered.
			if (sent.count > 0)
				sent.count--;
			// A target that is gone ends the runner.
			if (sent.count == 0 || status == Y_BAD_PORT_ID || status == Y_BAD_HANDLER ||
			    status == Y_BAD_TEAM_ID)
				sent.active = false;
			// Counting from the planned time keeps the beat from drifting. With interval 100 and a
			// send due at 1000, the next is due at 1100. If it is already 1250 by then, it becomes
			// 1350, and the missed beats are not made up in a burst.
			sent.next += sent.interval;
			if (sent.next < system_time())
				sent.next = system_time() + sent.interval;
		}
	}

	std::mutex fLock;
	std::condition_variable fChanged;
	std::map<int32, Runner> fRunners;
	int32 fNextId = 1;
	int32 fSending = -1;
	bool fStarted = false;
};

} // namespace

YMessageRunner::YMessageRunner(YMessenger target, const YMessage* message, bigtime_t interval,
                               int32 count)
    : fId(-1), fStatus(Y_NO_INIT)
{
	_Start(target, message, interval, count, YMessenger());
}

YMessageRunner::YMessageRunner(YMessenger target, const YMessage& message, bigtime_t interval,
                               int32 count)
    : fId(-1), fStatus(Y_NO_INIT)
{
	_Start(target, &message, interval, count, YMessenger());
}

YMessageRunner::YMessageRunner(YMessenger target, const YMessage* message, bigtime_t interval,
                               int32 count, YMessenger replyTo)
    : fId(-1), fStatus(Y_NO_INIT)
{
	_Start(target, message, interval, count, replyTo);
}

void YMessageRunner::_Start(YMessenger target, const YMessage* message, bigtime_t interval,
                            int32 count, YMessenger replyTo)
{
	// A refused runner keeps fId at -1, so the destructor removes nothing and the other calls
	// return this status.
	if (message == nullptr || interval <= 0 || count == 0 || count < -1) {
		fStatus = Y_BAD_VALUE;
		return;
	}
	Runner runner;
	runner.target = target;
	runner.replyTo = replyTo;
	// The runner sends from its own copy, so the caller may change or delete the original.
	runner.message = std::make_unique<YMessage>(*message);
	runner.interval = interval;
	runner.count = count;
	// Add sets the real time.
	runner.next = 0;
	runner.active = true;
	fId = RunnerThread::Default().Add(std::move(runner));
	fStatus = Y_OK;
}

YMessageRunner::~YMessageRunner()
{
	if (fId >= 0)
		RunnerThread::Default().Remove(fId);
}

status_t YMessageRunner::InitCheck() const
{
	return fStatus;
}

status_t YMessageRunner::SetInterval(bigtime_t interval)
{
	if (fId < 0)
		return fStatus;
	if (interval <= 0)
		return Y_BAD_VALUE;
	return RunnerThread::Default().SetInterval(fId, interval);
}

status_t YMessageRunner::SetCount(int32 count)
{
	if (fId < 0)
		return fStatus;
	if (count < -1)
		return Y_BAD_VALUE;
	return RunnerThread::Default().SetCount(fId, count);
}

status_t YMessageRunner::GetInfo(bigtime_t* interval, int32* count) const
{
	if (fId < 0)
		return fStatus;
	return RunnerThread::Default().GetInfo(fId, interval, count);
}
