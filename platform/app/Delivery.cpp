// Delivery of messages, reply slots, and YMessage's replies (which are sends to
// the return address, and the Y_NO_REPLY a message answers when it is dropped).
#include "app/Delivery.h"

#include "app/AppDefs.h"
#include "app/Application.h"
#include "app/HandlerTable.h"
#include "app/LooperLock.h"
#include "app/MessagePrivate.h"
#include "app/MessageQueue.h"
#include "app/MessengerPrivate.h"
#include "app/ProcessInstance.h"
#include "app/Transport.h"
#include "support/Errors.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <sys/eventfd.h>
#include <unistd.h>

namespace YAppPrivate {

// How long the Y_NO_REPLY of a dropped message may wait for room.
constexpr bigtime_t kNoReplyTimeout = 1000000;

namespace {

// A thread's wake-up descriptor, kept by the slots it waits on, so that a
// late finish never signals a descriptor that was closed and reused.
struct ThreadWake
{
	// The descriptor closes when the last owner lets go, be it the thread itself or a slot that
	// still refers to it.
	int fd = -1;
	~ThreadWake()
	{
		if (fd >= 0)
			close(fd);
	}
};

// `finished` goes from false to true once, under `lock`, and `status` and `reply` are set in the
// same step, so a waiter that sees it set finds both ready.
struct ReplySlot
{
	std::mutex lock;
	std::condition_variable done;
	std::unique_ptr<YMessage> reply;
	status_t status = Y_OK;
	bool finished = false;
	// The process whose lost connection fails this slot, through fail_reply_slots_of.
	team_id peer = -1;
	std::shared_ptr<ThreadWake> wake; // signalled on finishing, besides `done`
	thread_id waiter = -1;            // whose wake it is: that thread need not be woken
};

std::shared_ptr<ThreadWake> thread_wake()
{
	static thread_local std::shared_ptr<ThreadWake> tWake;
	if (tWake == nullptr) {
		auto made = std::make_shared<ThreadWake>();
		// Non-blocking, so that the loop in create_reply_slot which empties the counter ends
		// instead of waiting for a new signal.
		made->fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
		if (made->fd < 0)
			return nullptr;
		// Stored only on success, so a thread that got no descriptor tries again on its next call.
		tWake = std::move(made);
	}
	return tWake;
}

class ReplySlots
{
public:
	static ReplySlots& Default()
	{
		static ReplySlots* slots = new ReplySlots;
		return *slots;
	}

	int32 Create(team_id peer, std::shared_ptr<ThreadWake> wake = nullptr)
	{
		auto slot = std::make_shared<ReplySlot>();
		slot->peer = peer;
		if (wake != nullptr) {
			slot->wake = std::move(wake);
			// The creating thread is taken as the one that will wait, so a slot with a wake must
			// be created by the thread that waits on it.
			slot->waiter = current_thread();
		}
		std::lock_guard<std::mutex> guard(fLock);
		int32 id = fNext++;
		if (fNext <= 0)
			fNext = 1;
		fSlots[id] = std::move(slot);
		return id;
	}

	// Hands out shared ownership: a slot found here stays alive even if another thread removes it
	// from the map meanwhile.
	std::shared_ptr<ReplySlot> Find(int32 id)
	{
		std::lock_guard<std::mutex> guard(fLock);
		auto found = fSlots.find(id);
		return found != fSlots.end() ? found->second : nullptr;
	}

	void Remove(int32 id)
	{
		std::lock_guard<std::mutex> guard(fLock);
		fSlots.erase(id);
	}

	// Collects the slots under the lock and returns them, so the caller can finish them without
	// holding the map's lock.
	std::vector<std::shared_ptr<ReplySlot>> OfPeer(team_id peer)
	{
		std::lock_guard<std::mutex> guard(fLock);
		std::vector<std::shared_ptr<ReplySlot>> found;
		for (auto& [id, slot] : fSlots) {
			if (slot->peer == peer)
				found.push_back(slot);
		}
		return found;
	}

private:
	std::mutex fLock;
	int32 fNext = 1;
	std::map<int32, std::shared_ptr<ReplySlot>> fSlots;
};

// The caller holds the slot, so it outlives the wake after the lock.
void finish(ReplySlot& slot, std::unique_ptr<YMessage> reply, status_t status)
{
	{
		// The first outcome wins. A reply that comes after the slot was failed, or a failure after
		// the reply, changes nothing.
		std::lock_guard<std::mutex> guard(slot.lock);
		if (slot.finished)
			return;
		slot.reply = std::move(reply);
		slot.status = status;
		slot.finished = true;
	}
	// One thread waits on a slot.
	slot.done.notify_one();
	// A thread that finishes its own slot is not asleep on the descriptor and sees `finished` at
	// its next take_reply_slot.
	if (slot.wake != nullptr && slot.waiter != current_thread()) {
		uint64 one = 1;
		// Only an interrupted write is repeated. If the counter is too full to add to, the
		// descriptor is readable already and the waiter wakes anyway.
		while (write(slot.wake->fd, &one, sizeof(one)) < 0 && errno == EINTR) {
		}
	}
}

} // namespace

int32 create_reply_slot(team_id peer)
{
	return ReplySlots::Default().Create(peer);
}

int32 create_reply_slot(team_id peer, int* wakeFD)
{
	// The descriptor is emptied before the new slot exists, so no signal meant for that slot can
	// be swallowed here.
	std::shared_ptr<ThreadWake> wake = thread_wake();
	*wakeFD = wake != nullptr ? wake->fd : -1;
	if (wake != nullptr) {
		// Left over from a slot that finished after its sender stopped waiting.
		uint64 count;
		// One read returns the whole count and sets it to zero; the next one fails because the
		// descriptor does not block, which ends the loop.
		while (read(wake->fd, &count, sizeof(count)) > 0) {
		}
	}
	return ReplySlots::Default().Create(peer, std::move(wake));
}

bool take_reply_slot(int32 id, status_t* status, std::unique_ptr<YMessage>* reply)
{
	std::shared_ptr<ReplySlot> slot = ReplySlots::Default().Find(id);
	// An unknown id counts as finished with an error, so a caller that polls until true does not
	// poll forever.
	if (slot == nullptr) {
		*status = Y_BAD_VALUE;
		return true;
	}
	{
		std::lock_guard<std::mutex> guard(slot->lock);
		// Not finished: the slot stays in the map and both outputs are left untouched.
		if (!slot->finished)
			return false;
		*status = slot->status;
		*reply = std::move(slot->reply);
	}
	ReplySlots::Default().Remove(id);
	return true;
}

status_t wait_reply_slot(int32 id, bigtime_t timeout, std::unique_ptr<YMessage>* reply)
{
	std::shared_ptr<ReplySlot> slot = ReplySlots::Default().Find(id);
	if (slot == nullptr)
		return Y_BAD_VALUE;
	status_t status;
	{
		std::unique_lock<std::mutex> guard(slot->lock);
		// Testing the flag covers a reply that came before the wait began as well as wake-ups
		// without cause.
		auto finished = [&] { return slot->finished; };
		if (timeout == Y_INFINITE_TIMEOUT)
			slot->done.wait(guard, finished);
		else
			slot->done.wait_for(guard, std::chrono::microseconds(timeout < 0 ? 0 : timeout),
			                    finished);
		if (!slot->finished) {
			status = Y_TIMED_OUT;
		} else {
			status = slot->status;
			*reply = std::move(slot->reply);
		}
	}
	// Removed after a timeout too, so a late reply finds no slot and deliver_local returns
	// Y_BAD_PORT_ID to whoever sent it.
	ReplySlots::Default().Remove(id);
	return status;
}

void discard_reply_slot(int32 id)
{
	ReplySlots::Default().Remove(id);
}

void fail_reply_slot(int32 id, status_t status)
{
	// A slot its sender has already given up is gone from the map, and the failure is then
	// ignored.
	std::shared_ptr<ReplySlot> slot = ReplySlots::Default().Find(id);
	if (slot != nullptr)
		finish(*slot, nullptr, status);
}

void fail_reply_slots_of(team_id peer, status_t status)
{
	for (const std::shared_ptr<ReplySlot>& slot : ReplySlots::Default().OfPeer(peer))
		finish(*slot, nullptr, status);
}

status_t deliver_local(const YMessenger& target, std::unique_ptr<YMessage>& message,
                       bigtime_t timeout)
{
	// Setting `replied` on each failure below keeps the message from sending Y_NO_REPLY when it is
	// destroyed: the sender learns of the failure from the status.
	MessageRouting& routing = MessageAccess::Routing(*message);
	if (MessengerAccess::IsReplySlot(target)) {
		// For a reply slot the messenger's port field carries the slot id.
		std::shared_ptr<ReplySlot> slot = ReplySlots::Default().Find(MessengerAccess::Port(target));
		if (slot == nullptr) {
			routing.replied = true;
			return Y_BAD_PORT_ID;
		}
		finish(*slot, std::move(message), Y_OK);
		return Y_OK;
	}

	int32 handler = MessengerAccess::Handler(target);
	std::shared_ptr<MessageQueue> queue;
	thread_id thread;
	status_t status =
	    HandlerTable::Default().FindTarget(MessengerAccess::Port(target), handler, &queue, &thread);
	if (status != Y_OK) {
		routing.replied = true;
		return status;
	}
	// Comparing the threads tells queue_message whether the caller is the very looper that would
	// have to make room.
	return queue_message(*queue, thread == current_thread(), handler, message, timeout);
}

status_t queue_message(MessageQueue& queue, bool fromLooperThread, int32 handler,
                       std::unique_ptr<YMessage>& message, bigtime_t timeout)
{
	MessageRouting& routing = MessageAccess::Routing(*message);
	// Set before the push, since the looper may take the message out at once.
	routing.target = handler;
	// The looper's own thread would wait for itself on a full queue.
	if (fromLooperThread)
		timeout = 0;
	status_t status = queue.Push(message, timeout);
	// Touched only on failure: after a successful push the looper's thread may already have
	// handled and deleted the message.
	if (status != Y_OK)
		routing.replied = true;
	return status;
}

status_t deliver(const YMessenger& target, std::unique_ptr<YMessage> message, bigtime_t timeout)
{
	if (message == nullptr)
		return Y_BAD_VALUE;
	if (target.Team() <= 0)
		return Y_BAD_PORT_ID;
	// The instance is compared besides the team id, because the system reuses process ids.
	if (is_this_process(target.Team(), MessengerAccess::Instance(target)))
		return deliver_local(target, message, timeout);
	MessageRouting& routing = MessageAccess::Routing(*message);
	status_t status = target.Team() == this_team()
	                      ? Y_BAD_PORT_ID // an earlier process with this id
	                      : transport_send(target, *message, routing, timeout);
	// This copy went out flattened, or not at all: it must not answer its own
	// sender.
	routing.replied = true;
	return status;
}

status_t deliver_copy(const YMessenger& target, const YMessage& message, MessageRouting&& routing,
                      bigtime_t timeout)
{
	if (target.Team() <= 0)
		return Y_BAD_PORT_ID;
	// Once dropped, a message stays marked so in its copies, even if the new routing does not say
	// it.
	routing.dropped = routing.dropped || message.WasDropped();
	if (is_this_process(target.Team(), MessengerAccess::Instance(target))) {
		auto copy = std::make_unique<YMessage>(message);
		MessageAccess::SetRouting(*copy, std::move(routing));
		return deliver_local(target, copy, timeout);
	}
	if (target.Team() == this_team())
		return Y_BAD_PORT_ID;
	// `routing` was never attached to `message`, so unlike in deliver there is no `replied` mark
	// to set afterwards.
	return transport_send(target, message, routing, timeout);
}

} // namespace YAppPrivate

using YAppPrivate::MessageAccess;
using YAppPrivate::MessageRouting;

void YMessage::_SendNoReplyIfNeeded()
{
	// Answers only a sender that is still waiting; a message that was never sent has no routing at
	// all.
	if (!fRouting || !fRouting->sourceWaiting || fRouting->replied)
		return;
	// Marked first, so this message answers at most once whatever becomes of the delivery.
	fRouting->replied = true;
	auto reply = std::make_unique<YMessage>(Y_NO_REPLY);
	MessageAccess::Routing(*reply).isReply = true;
	YAppPrivate::deliver(fRouting->replyTo, std::move(reply), YAppPrivate::kNoReplyTimeout);
}

status_t YMessage::SendReply(uint32 command, YHandler* replyTo)
{
	YMessage reply(command);
	return SendReply(&reply, replyTo);
}

status_t YMessage::SendReply(YMessage* reply, YHandler* replyTo, bigtime_t timeout)
{
	return SendReply(reply, replyTo != nullptr ? YMessenger(replyTo) : YMessenger(), timeout);
}

status_t YMessage::SendReply(YMessage* reply, YMessenger replyTo, bigtime_t timeout)
{
	if (reply == nullptr)
		return Y_BAD_VALUE;
	// Without a return address, as in a message that was built here and not received, there is
	// nobody to answer.
	if (!fRouting || fRouting->replyTo.Team() <= 0)
		return Y_BAD_REPLY;
	if (fRouting->replied)
		return Y_DUPLICATE_REPLY;
	MessageRouting routing;
	routing.isReply = true;
	routing.replyTo = replyTo;
	// The reply names what it answers by the request's command alone: the
	// request's fields stay with the request.
	routing.previous = std::make_unique<YMessage>(what);
	// Keeps the request from adding a Y_NO_REPLY when it is destroyed. A sender that does not wait
	// leaves the mark unset, so it can be sent several replies.
	if (fRouting->sourceWaiting)
		fRouting->replied = true;
	return YAppPrivate::deliver_copy(fRouting->replyTo, *reply, std::move(routing), timeout);
}
