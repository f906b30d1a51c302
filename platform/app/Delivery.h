// Delivering messages: into the queue of a looper of this process, to a
// waiting sender's reply slot, or to another process through the transport.
// Every send, reply and notice of the kit ends here.
#pragma once

#include "app/Message.h"
#include "app/Messenger.h"

#include <memory>

namespace YAppPrivate {

class MessageQueue;

// Delivers a message whose routing is set. On failure the message is dropped
// without answering its sender (the caller learns the status instead).
status_t deliver(const YMessenger& target, std::unique_ptr<YMessage> message, bigtime_t timeout);
// Delivers a copy of `message` whose delivery state is `routing` (the copy
// keeps the message's drop information, as copies do). The copy is made only
// for a target in this process; for another, `message` is flattened as it is.
status_t deliver_copy(const YMessenger& target, const YMessage& message, MessageRouting&& routing,
                      bigtime_t timeout);
// The same for a target of this process.
status_t deliver_local(const YMessenger& target, std::unique_ptr<YMessage>& message,
                       bigtime_t timeout);
// Puts a message into a looper's queue for the handler of token `handler` (-1:
// the looper's preferred handler). `fromLooperThread` tells that the caller is
// the looper's own thread, which must not wait for room. The queue takes the
// message only on success.
status_t queue_message(MessageQueue& queue, bool fromLooperThread, int32 handler,
                       std::unique_ptr<YMessage>& message, bigtime_t timeout);

// Reply slots: where a synchronous sender waits for its reply. `peer` is the
// process the message went to; its connection ending fails the slot.
int32 create_reply_slot(team_id peer);
// The same for a sender that waits on a socket besides the slot: a slot
// finished by another thread signals the descriptor that *wakeFD receives
// (the calling thread's own, made once; -1 when none could be made).
int32 create_reply_slot(team_id peer, int* wakeFD);
// Whether the slot is finished; if so, its outcome, and the slot is removed.
bool take_reply_slot(int32 slot, status_t* status, std::unique_ptr<YMessage>* reply);
// Waits for the reply and removes the slot. Y_TIMED_OUT when none came in time.
status_t wait_reply_slot(int32 slot, bigtime_t timeout, std::unique_ptr<YMessage>* reply);
void discard_reply_slot(int32 slot);
// Ends a wait with a failure: the message could not be delivered.
void fail_reply_slot(int32 slot, status_t status);
void fail_reply_slots_of(team_id peer, status_t status);

} // namespace YAppPrivate
