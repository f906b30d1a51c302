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
			fChanged.wait(guard, room);
		else if (!fChanged.wait_for(guard, std::chrono::microseconds(timeout), room))
			return Y_TIMED_OUT;
	}
	if (fClosed)
		return Y_BAD_PORT_ID;
	fMessages.push_back(std::move(message));
	fChanged.notify_all();
	return Y_OK;
}

std::unique_ptr<YMessage> MessageQueue::Pop()
{
	std::unique_lock<std::mutex> guard(fMutex);
	fChanged.wait(guard, [this] { return fQuit || fClosed || !fMessages.empty(); });
	if (fQuit || fClosed)
		return nullptr;
	std::unique_ptr<YMessage> message = std::move(fMessages.front());
	fMessages.pop_front();
	fChanged.notify_all();
	return message;
}

std::unique_ptr<YMessage> MessageQueue::TakeFirst(bool (*match)(const YMessage*, void*), void* data)
{
	std::lock_guard<std::mutex> guard(fMutex);
	for (auto it = fMessages.begin(); it != fMessages.end(); ++it) {
		if (!match(it->get(), data))
			continue;
		std::unique_ptr<YMessage> message = std::move(*it);
		fMessages.erase(it);
		fChanged.notify_all();
		return message;
	}
	return nullptr;
}

void MessageQueue::RequestQuit()
{
	std::lock_guard<std::mutex> guard(fMutex);
	fQuit = true;
	fChanged.notify_all();
}

bool MessageQueue::QuitRequested() const
{
	std::lock_guard<std::mutex> guard(fMutex);
	return fQuit;
}

void MessageQueue::Close()
{
	std::deque<std::unique_ptr<YMessage>> left;
	{
		std::lock_guard<std::mutex> guard(fMutex);
		fClosed = true;
		left.swap(fMessages);
		fChanged.notify_all();
	}
	// Deleted outside the lock: a message whose sender waits answers it.
	left.clear();
}

bool MessageQueue::IsEmpty() const
{
	std::lock_guard<std::mutex> guard(fMutex);
	return fMessages.empty();
}

} // namespace YAppPrivate
