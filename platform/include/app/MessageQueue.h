// A looper's queue: messages in the order they came, at most a capacity of
// them, and the looper's quit request, which ends the wait of its thread.
// One thread takes messages out (the looper's); any number put them in. Each
// change wakes at most the one waiter it lets go on, after the lock is given
// up, so that the woken thread does not block on it at once.
#pragma once

#include "app/Message.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

namespace YAppPrivate {

class MessageQueue
{
public:
	explicit MessageQueue(int32 capacity);
	~MessageQueue();

	// Waits up to `timeout` while the queue is full (Y_TIMED_OUT, or
	// Y_WOULD_BLOCK for 0); Y_BAD_PORT_ID once closed. The queue takes the
	// message only on success.
	status_t Push(std::unique_ptr<YMessage>& message, bigtime_t timeout);
	// The next message; null once a quit was requested or the queue closed.
	std::unique_ptr<YMessage> Pop();
	// Takes out the first message that `match` accepts, or null when none does.
	// `match` sees the messages in their order, with the queue locked, up to the
	// first it accepts.
	std::unique_ptr<YMessage> TakeFirst(bool (*match)(const YMessage* message, void* data),
	                                    void* data);
	void RequestQuit();
	bool QuitRequested() const;
	// Refuses further messages and deletes those waiting.
	void Close();
	bool IsEmpty() const;

private:
	mutable std::mutex fMutex;
	std::condition_variable fNotEmpty; // the looper's thread waits for a message
	std::condition_variable fNotFull;  // senders wait for room
	std::deque<std::unique_ptr<YMessage>> fMessages;
	size_t fCapacity;
	std::atomic<bool> fQuit{false}; // set under the lock; read without it by the loop
	bool fClosed = false;
};

} // namespace YAppPrivate
