// Delivering messages: into the queue of a looper of this process, to a
// waiting sender's reply slot, or to another process through the transport.
// Every send, reply and notice of the kit ends here.
#pragma once

#include "app/Message.h"
#include "app/Messenger.h"

#include <memory>

namespace YAppPrivate {

// Delivers a message whose routing is set. On failure the message is dropped
// without answering its sender (the caller learns the status instead).
status_t deliver(const YMessenger& target, std::unique_ptr<YMessage> message, bigtime_t timeout);
// The same for a target of this process.
status_t deliver_local(const YMessenger& target, std::unique_ptr<YMessage>& message,
                       bigtime_t timeout);

// Reply slots: where a synchronous sender waits for its reply. `peer` is the
// process the message went to; its connection ending fails the slot.
int32 create_reply_slot(team_id peer);
// Waits for the reply and removes the slot. Y_TIMED_OUT when none came in time.
status_t wait_reply_slot(int32 slot, bigtime_t timeout, std::unique_ptr<YMessage>* reply);
void discard_reply_slot(int32 slot);
// Ends a wait with a failure: the message could not be delivered.
void fail_reply_slot(int32 slot, status_t status);
void fail_reply_slots_of(team_id peer, status_t status);

} // namespace YAppPrivate
