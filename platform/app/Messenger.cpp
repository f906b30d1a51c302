// YMessenger: building addresses from handlers and signatures, checking and
// locking targets through the handler table, and sending.
#include "app/Messenger.h"

#include "app/AppRecords.h"
#include "app/Application.h"
#include "app/Delivery.h"
#include "app/HandlerTable.h"
#include "app/Looper.h"
#include "app/LooperLock.h"
#include "app/MessagePrivate.h"
#include "app/MessengerPrivate.h"
#include "app/ProcessInstance.h"
#include "app/Transport.h"
#include "app/Wire.h"
#include "support/Errors.h"

#include <cstring>
#include <strings.h>
#include <tuple>

using YAppPrivate::HandlerTable;
using YAppPrivate::LooperEntry;
using YAppPrivate::MessageAccess;
using YAppPrivate::MessengerAccess;

namespace YAppPrivate {

// Keeps a target's address as five plain values (team, port, handler token, flags and instance)
// rather than as pointers, so a messenger can outlive what it names. SetTo works these values out
// from a signature or a handler; IsValid, Target and the locking calls look them up again each
// time, through the handler table or the application records. Sends without a reply hand a copy of
// the message to delivery. Sends with a reply first create a reply slot, name it as the reply
// address and then wait on it.
YMessenger MessengerAccess::Make(team_id team, int32 port, int32 handler, uint32 flags,
                                 uint64 instance)
{
	YMessenger messenger;
	messenger.fTeam = team;
	messenger.fPort = port;
	messenger.fHandlerToken = handler;
	messenger.fFlags = flags;
	messenger.fInstance = instance;
	return messenger;
}

// The order and widths must match Unflatten: four 4-byte values and one 8-byte value make 24
// bytes, and the buffer must have room for them.
void MessengerAccess::Flatten(const YMessenger& m, void* buffer)
{
	WireSpanWriter out(buffer);
	out.I32(m.fTeam);
	out.I32(m.fPort);
	out.I32(m.fHandlerToken);
	out.U32(m.fFlags);
	out.U64(m.fInstance);
}

// Reads into a local messenger, so a failed read leaves *m as it was. Only the reply-slot bit is
// accepted: flags 0x1 pass, while 0x3 leaves 0x2 after the mask and is refused.
bool MessengerAccess::Unflatten(YMessenger* m, const void* buffer)
{
	WireReader in(buffer, Y_MESSENGER_FLATTENED_SIZE);
	YMessenger read;
	read.fTeam = in.I32();
	read.fPort = in.I32();
	read.fHandlerToken = in.I32();
	read.fFlags = in.U32();
	read.fInstance = in.U64();
	if (in.Failed() || (read.fFlags & ~kMessengerReplySlot) != 0)
		return false;
	*m = read;
	return true;
}

} // namespace YAppPrivate

// The unset state. Its negative team makes IsValid answer false and the sends return
// Y_BAD_PORT_ID.
YMessenger::YMessenger() : fTeam(-1), fPort(-1), fHandlerToken(-1), fFlags(0), fInstance(0) {}

YMessenger::YMessenger(const char* signature, team_id team, status_t* result) : YMessenger()
{
	status_t status = SetTo(signature, team);
	if (result != nullptr)
		*result = status;
}

YMessenger::YMessenger(const YHandler* handler, const YLooper* looper, status_t* result)
    : YMessenger()
{
	status_t status = SetTo(handler, looper);
	if (result != nullptr)
		*result = status;
}

// Resets the messenger first, so a failure leaves it unset instead of pointing at the old target.
// A signature or a team is enough by itself; with both, the two are passed to the lookup together.
status_t YMessenger::SetTo(const char* signature, team_id team)
{
	*this = YMessenger();
	if (signature == nullptr && team < 0)
		return Y_BAD_VALUE;
	if (signature != nullptr && strncasecmp(signature, "application/", 12) != 0)
		return Y_BAD_TYPE;
	YAppPrivate::AppRecord record;
	status_t status = YAppPrivate::find_running_app(signature, team, &record);
	if (status != Y_OK)
		return status;
	// This process's own application is addressed through its looper, so that fPort becomes a
	// handler-table token, which the local lookups in this class expect.
	if (record.team == YAppPrivate::this_team() && oz_app != nullptr)
		return SetTo(nullptr, oz_app);
	*this = MessengerAccess::Make(record.team, record.port, -1, 0, record.instance);
	return Y_OK;
}

// With a handler, the looper comes from the handler table, and a looper argument only serves as a
// cross-check. With a looper alone the handler token stays -1, which leaves the choice of handler
// to the time of use.
status_t YMessenger::SetTo(const YHandler* handler, const YLooper* looper)
{
	*this = YMessenger();
	HandlerTable& table = HandlerTable::Default();
	int32 looperToken;
	int32 handlerToken = -1;
	if (handler != nullptr) {
		handlerToken = table.TokenOf(handler);
		// A handler that belongs to no looper ends up with -1 here and is refused, since there
		// would be no port to send to.
		looperToken = handlerToken >= 0 ? table.LooperOf(handlerToken) : -1;
		if (looperToken < 0)
			return Y_BAD_HANDLER;
		if (looper != nullptr && table.TokenOf(looper) != looperToken)
			return Y_MISMATCHED_VALUES;
	} else {
		if (looper == nullptr)
			return Y_BAD_VALUE;
		LooperEntry entry;
		if (!table.FindLooper(looper, &entry))
			return Y_BAD_VALUE;
		looperToken = table.TokenOf(looper);
	}
	*this = MessengerAccess::Make(YAppPrivate::this_team(), looperToken, handlerToken, 0,
	                              YAppPrivate::process_instance());
	return Y_OK;
}

bool YMessenger::operator==(const YMessenger& other) const
{
	return fTeam == other.fTeam && fPort == other.fPort && fHandlerToken == other.fHandlerToken &&
	       fFlags == other.fFlags && fInstance == other.fInstance;
}

// Compares the same five fields as operator==, so two messengers are equivalent in a sorted
// container exactly when they are equal.
bool YMessenger::operator<(const YMessenger& other) const
{
	return std::tie(fTeam, fPort, fHandlerToken, fFlags, fInstance) <
	       std::tie(other.fTeam, other.fPort, other.fHandlerToken, other.fFlags, other.fInstance);
}

bool YMessenger::IsTargetLocal() const
{
	return fTeam > 0 && YAppPrivate::is_this_process(fTeam, fInstance);
}

bool YMessenger::IsValid() const
{
	if (fTeam <= 0)
		return false;
	// For another process the instance must match as well as the team, or a later process that got
	// the same id would pass for the target.
	if (!IsTargetLocal()) {
		YAppPrivate::AppRecord record;
		return YAppPrivate::find_running_app(nullptr, fTeam, &record) == Y_OK &&
		       record.instance == fInstance;
	}
	// A reply slot's port is no looper token, so it must not be looked up in the handler table.
	if ((fFlags & YAppPrivate::kMessengerReplySlot) != 0)
		return true;
	HandlerTable& table = HandlerTable::Default();
	LooperEntry entry;
	if (!table.FindLooper(fPort, &entry))
		return false;
	return fHandlerToken < 0 || table.LooperOf(fHandlerToken) == fPort;
}

// A null result can still come with *looper set: that happens when the looper exists but the
// handler no longer belongs to it.
YHandler* YMessenger::Target(YLooper** looper) const
{
	if (looper != nullptr)
		*looper = nullptr;
	if (!IsTargetLocal() || (fFlags & YAppPrivate::kMessengerReplySlot) != 0)
		return nullptr;
	HandlerTable& table = HandlerTable::Default();
	LooperEntry entry;
	if (!table.FindLooper(fPort, &entry))
		return nullptr;
	if (looper != nullptr)
		*looper = entry.looper;
	// Without a handler token the preferred handler is asked for at each call, so the answer can
	// change; the looper itself stands in when there is none.
	if (fHandlerToken < 0) {
		YHandler* preferred = entry.looper->PreferredHandler();
		return preferred != nullptr ? preferred : entry.looper;
	}
	if (table.LooperOf(fHandlerToken) != fPort)
		return nullptr;
	return table.Handler(fHandlerToken);
}

bool YMessenger::LockTarget() const
{
	return LockTargetWithTimeout(Y_INFINITE_TIMEOUT) == Y_OK;
}

// On Y_OK the looper's lock stays held and the caller has to release it. The other results return
// without it.
status_t YMessenger::LockTargetWithTimeout(bigtime_t timeout) const
{
	if (!IsTargetLocal() || (fFlags & YAppPrivate::kMessengerReplySlot) != 0)
		return Y_BAD_VALUE;
	HandlerTable& table = HandlerTable::Default();
	LooperEntry entry;
	if (!table.FindLooper(fPort, &entry))
		return Y_BAD_PORT_ID;
	status_t status = entry.lock->Lock(timeout);
	if (status != Y_OK)
		return status;
	// Under the lock the target cannot leave: check it is still there.
	if (!table.FindLooper(fPort, &entry) ||
	    (fHandlerToken >= 0 && table.LooperOf(fHandlerToken) != fPort)) {
		entry.lock->Unlock();
		return Y_BAD_HANDLER;
	}
	return Y_OK;
}

status_t YMessenger::SendMessage(uint32 command, YHandler* replyTo) const
{
	YMessage message(command);
	return SendMessage(&message, replyTo);
}

// A null replyTo sends replies to the application, through oz_app_messenger.
status_t YMessenger::SendMessage(YMessage* message, YHandler* replyTo, bigtime_t timeout) const
{
	YMessenger replies = replyTo != nullptr ? YMessenger(replyTo) : oz_app_messenger;
	return SendMessage(message, replies, timeout);
}

status_t YMessenger::SendMessage(YMessage* message, YMessenger replyTo, bigtime_t timeout) const
{
	if (message == nullptr)
		return Y_BAD_VALUE;
	if (fTeam <= 0)
		return Y_BAD_PORT_ID;
	YAppPrivate::MessageRouting routing;
	routing.replyTo = replyTo;
	return YAppPrivate::deliver_copy(*this, *message, std::move(routing), timeout);
}

status_t YMessenger::SendMessage(uint32 command, YMessage* reply) const
{
	YMessage message(command);
	return SendMessage(&message, reply);
}

status_t YMessenger::SendMessage(YMessage* message, YMessage* reply, bigtime_t deliveryTimeout,
                                 bigtime_t replyTimeout) const
{
	if (message == nullptr || reply == nullptr)
		return Y_BAD_VALUE;
	if (fTeam <= 0)
		return Y_BAD_PORT_ID;
	if (IsTargetLocal() && (fFlags & YAppPrivate::kMessengerReplySlot) == 0) {
		LooperEntry entry;
		if (!HandlerTable::Default().FindLooper(fPort, &entry))
			return Y_BAD_PORT_ID;
		// The looper's own thread would be waiting for a reply that it has to produce itself.
		if (entry.thread == YAppPrivate::current_thread())
			return Y_MESSAGE_TO_SELF;
		// While the caller waits it would keep the lock that the looper needs for handling the
		// message, so this is refused before a slot is created.
		if (entry.lock->IsLockedByCaller())
			return Y_WOULD_BLOCK;
	}
	// A target in another process is sent to over a connection of this
	// thread's own, on which the reply comes back to be read here: no other
	// thread has to be woken on the way back.
	bool remote = !IsTargetLocal() && fTeam != YAppPrivate::this_team();
	// Stays -1 when no descriptor is made; a remote send then takes the ordinary path of
	// delivering and waiting on the slot.
	int wakeFD = -1;
	int32 slot = remote ? YAppPrivate::create_reply_slot(fTeam, &wakeFD)
	                    : YAppPrivate::create_reply_slot(fTeam);
	YAppPrivate::MessageRouting routing;
	routing.replyTo =
	    MessengerAccess::Make(YAppPrivate::this_team(), slot, -1, YAppPrivate::kMessengerReplySlot,
	                          YAppPrivate::process_instance());
	routing.sourceWaiting = true;
	std::unique_ptr<YMessage> answer;
	status_t status;
	if (remote && wakeFD >= 0) {
		routing.dropped = message->WasDropped();
		status = YAppPrivate::transport_send_and_wait(*this, *message, routing, slot, wakeFD,
		                                              deliveryTimeout, replyTimeout, &answer);
	} else {
		status = YAppPrivate::deliver_copy(*this, *message, std::move(routing), deliveryTimeout);
		// After a failed delivery nobody will wait on the slot, so it has to be given up here.
		if (status != Y_OK) {
			YAppPrivate::discard_reply_slot(slot);
			return status;
		}
		status = YAppPrivate::wait_reply_slot(slot, replyTimeout, &answer);
	}
	// *reply is changed only when an answer came; on a timeout or another failure it keeps its
	// contents.
	if (status == Y_OK && answer != nullptr)
		MessageAccess::MoveInto(*reply, *answer);
	return status;
}
