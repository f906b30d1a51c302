// The looper's queue.
#include "app/MessageQueue.h"

#include "support/Errors.h"

#include <chrono>

namespace YAppPrivate {

MessageQueue::MessageQueue(int32 capacity) : fCapacity(capacity > 0 ? capacity : 1) {}

MessageQueue::~MessageQueue()
{
	Close();
}

status_t MessageQueue::Push(std::unique_ptr<YMessage>& message, bigtime_t timeout)
{
	std::unique_lock<std::mutex> guard(fMutex);
	auto room = [this] { return fClosed || fMessages.size() < fCapacity; };
	if (!room()) {
		if (timeout <= 0)
			return Y_WOULD_BLOCK;
		if (timeout == Y_INFINITE_TIMEOUT)
			fNotFull.wait(guard, room);
		else if (!fNotFull.wait_for(guard, std::chrono::microseconds(timeout), room))
			return Y_TIMED_OUT;
	}
	if (fClosed)
		return Y_BAD_PORT_ID;
	fMessages.push_back(std::move(message));
	// Room may be left for a sender that waits behind this one: a sender woken
	// for one free place passes the news on.
	bool moreRoom = fMessages.size() < fCapacity;
	guard.unlock();
	fNotEmpty.notify_one();
	if (moreRoom)
		fNotFull.notify_one();
	return Y_OK;
}

std::unique_ptr<YMessage> MessageQueue::Pop()
{
	std::unique_lock<std::mutex> guard(fMutex);
	fNotEmpty.wait(guard, [this] { return fQuit || fClosed || !fMessages.empty(); });
	if (fQuit || fClosed)
		return nullptr;
	std::unique_ptr<YMessage> message = std::move(fMessages.front());
	fMessages.pop_front();
	bool wasFull = fMessages.size() + 1 == fCapacity;
	guard.unlock();
	if (wasFull)
		fNotFull.notify_one();
	return message;
}

std::unique_ptr<YMessage> MessageQueue::TakeFirst(bool (*match)(const YMessage*, void*), void* data)
{
	std::unique_lock<std::mutex> guard(fMutex);
	for (auto it = fMessages.begin(); it != fMessages.end(); ++it) {
		if (!match(it->get(), data))
			continue;
		std::unique_ptr<YMessage> message = std::move(*it);
		fMessages.erase(it);
		bool wasFull = fMessages.size() + 1 == fCapacity;
		guard.unlock();
		if (wasFull)
			fNotFull.notify_one();
		return message;
	}
	return nullptr;
}

void MessageQueue::RequestQuit()
{
	// Woken under the lock: once it is given up, the looper's thread may end
	// and delete the queue.
	std::lock_guard<std::mutex> guard(fMutex);
	fQuit.store(true, std::memory_order_release);
	fNotEmpty.notify_all();
}

bool MessageQueue::QuitRequested() const
{
	return fQuit.load(std::memory_order_acquire);
}

void MessageQueue::Close()
{
	std::deque<std::unique_ptr<YMessage>> left;
	{
		std::lock_guard<std::mutex> guard(fMutex);
		fClosed = true;
		left.swap(fMessages);
	}
	fNotEmpty.notify_all();
	fNotFull.notify_all();
	// Deleted outside the lock: a message whose sender waits answers it.
	left.clear();
}

bool MessageQueue::IsEmpty() const
{
	std::lock_guard<std::mutex> guard(fMutex);
	return fMessages.empty();
}

} // namespace YAppPrivate
