/*
 * Drains a map of queues, one for each target, from a single detached thread. Callers only change
 * a queue under fLock and wake the thread. _Run picks the targets that are due, then releases the
 * lock to send to them through _SendSome or to call the owner. A queue leaves the map once it is
 * empty, and its retry state goes with it.
 */
#include "storage/NoticeOutbox.h"

#include "kernel/OS.h"

#include <algorithm>
#include <chrono>
#include <pthread.h>
#include <thread>
#include <vector>

namespace YPrivate {

namespace {

// A full target is tried again after this, then after twice as long each
// time it is still full, up to kLastRetry.
const bigtime_t kFirstRetry = 1000;
const bigtime_t kLastRetry = 20000;
// How many notices one target gets before the next target's turn.
const int kBurst = 64;

} // namespace

NoticeOutbox::NoticeOutbox(Owner& owner) : fOwner(owner)
{
	std::thread sender([this] { _Run(); });
	pthread_setname_np(sender.native_handle(), "node notices");
	sender.detach();
}

bool NoticeOutbox::Post(const YMessenger& target, const std::shared_ptr<YMessage>& notice)
{
	bool passed;
	{
		std::lock_guard<std::mutex> lock(fLock);
		Queue& queue = fQueues[target];
		queue.notices.push_back(notice);
		passed = queue.notices.size() == kBehindLimit + 1;
	}
	fWork.notify_one();
	return passed;
}

void NoticeOutbox::MarkBehind(const YMessenger& target)
{
	{
		std::lock_guard<std::mutex> lock(fLock);
		// Creates the queue if the target has none, so even a target with nothing left to deliver
		// is found by _Run and gets its CaughtUp.
		fQueues[target].behind = true;
	}
	fWork.notify_one();
}

void NoticeOutbox::Drop(const YMessenger& target)
{
	std::lock_guard<std::mutex> lock(fLock);
	fQueues.erase(target);
}

// Holds the lock to take a notice and to record the outcome, but not during SendMessage. The queue
// is therefore looked up again after sending, since Drop may have erased it.
bool NoticeOutbox::_SendSome(const YMessenger& target)
{
	for (int sent = 0; sent < kBurst; sent++) {
		std::shared_ptr<YMessage> notice;
		{
			std::lock_guard<std::mutex> lock(fLock);
			auto queue = fQueues.find(target);
			if (queue == fQueues.end() || queue->second.notices.empty())
				return true;
			notice = std::move(queue->second.notices.front());
			queue->second.notices.pop_front();
		}
		status_t status = target.SendMessage(notice.get(), static_cast<YHandler*>(nullptr), 0);
		std::lock_guard<std::mutex> lock(fLock);
		auto queue = fQueues.find(target);
		if (status == Y_BAD_PORT_ID || status == Y_BAD_HANDLER) {
			if (queue != fQueues.end())
				fQueues.erase(queue);
			return false;
		}
		if (queue == fQueues.end())
			return true; // dropped meanwhile
		if (status == Y_OK) {
			queue->second.backoff = 0;
			continue;
		}
		// Full: it comes first when the target has room again.
		queue->second.notices.push_front(std::move(notice));
		Queue& full = queue->second;
		// The waits run 1000, 2000, 4000, 8000, 16000 and then 20000 microseconds, where they
		// stay. One successful send sets the next wait back to 1000.
		full.backoff = full.backoff == 0 ? kFirstRetry : std::min(full.backoff * 2, kLastRetry);
		full.retryAt = system_time() + full.backoff;
		return true;
	}
	return true;
}

void NoticeOutbox::_Run()
{
	std::unique_lock<std::mutex> lock(fLock);
	while (true) {
		bigtime_t now = system_time();
		bigtime_t wake = -1;
		std::vector<YMessenger> ready, caughtUp;
		for (auto it = fQueues.begin(); it != fQueues.end();) {
			Queue& queue = it->second;
			// Erasing the queue also drops its behind mark, so CaughtUp is called once for each
			// time the target was marked.
			if (queue.notices.empty()) {
				if (queue.behind)
					caughtUp.push_back(it->first);
				it = fQueues.erase(it);
				continue;
			}
			if (queue.retryAt <= now)
				ready.push_back(it->first);
			else if (wake < 0 || queue.retryAt < wake)
				wake = queue.retryAt;
			++it;
		}
		if (ready.empty() && caughtUp.empty()) {
			// Without a retry pending, only a notify ends the wait. After any wake the queues are
			// all looked at again.
			if (wake < 0)
				fWork.wait(lock);
			else
				fWork.wait_for(lock, std::chrono::microseconds(wake - now));
			continue;
		}
		// The owner may call Post, MarkBehind or Drop from its callbacks. They take fLock, which
		// is not recursive, so it must be free here.
		lock.unlock();
		for (const YMessenger& target : caughtUp)
			fOwner.CaughtUp(target);
		for (const YMessenger& target : ready) {
			if (!_SendSome(target))
				fOwner.TargetGone(target);
		}
		lock.lock();
	}
}

} // namespace YPrivate
