// Internal: how the node monitor hands its notices over. Each target has a
// queue of its own, which one sender thread empties into the target without
// ever waiting: a target whose looper queue is full is tried again a little
// later while the others are served, so that one stuck target holds up no
// other, and the monitor's reader, which only queues, never waits on a
// target at all.
//
// A target whose queue passes kBehindLimit notices has fallen behind. Post
// says so; its owner then stops queuing for it (MarkBehind) and, once the
// outbox has delivered everything it held for it (CaughtUp), sends it what
// it missed in a few notices.
#pragma once

#include "app/Message.h"
#include "app/Messenger.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

namespace YPrivate {

class NoticeOutbox
{
public:
	class Owner
	{
	public:
		virtual ~Owner() = default;
		// The outbox delivered everything it held for a target marked behind.
		virtual void CaughtUp(const YMessenger& target) = 0;
		// The target's looper or process is gone.
		virtual void TargetGone(const YMessenger& target) = 0;
	};

	static constexpr size_t kBehindLimit = 4096;

	// Starts the sender thread; the outbox lives to the end of the process.
	explicit NoticeOutbox(Owner& owner);

	// Queues a notice; never waits. True when the target's queue has just
	// passed kBehindLimit.
	// The notice is shared between the targets it goes to, and read by the
	// sender thread alone.
	bool Post(const YMessenger& target, const std::shared_ptr<YMessage>& notice);
	// The owner stops queuing for the target until CaughtUp.
	void MarkBehind(const YMessenger& target);
	// Forgets a target and the notices queued for it.
	void Drop(const YMessenger& target);

private:
	struct Queue
	{
		std::deque<std::shared_ptr<YMessage>> notices;
		bigtime_t retryAt = 0; // the target was full: not before then
		bigtime_t backoff = 0;
		bool behind = false;
	};

	void _Run();
	// Sends what the target takes, a burst at most; false when it is gone.
	bool _SendSome(const YMessenger& target);

	Owner& fOwner;
	std::mutex fLock;
	std::condition_variable fWork;
	std::map<YMessenger, Queue> fQueues;
};

} // namespace YPrivate
