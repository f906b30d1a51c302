// Names a message target: a handler or looper of this process, or the
// application object (or one of its handlers) of another process of this user,
// reached over the layer's sockets. Messengers are plain values: copying one
// copies the address, and a messenger whose target is gone stays safe to use;
// sending to it fails with Y_BAD_PORT_ID (the looper or process is gone) or
// Y_BAD_HANDLER (the handler is gone).
//
// Flattened form (24 bytes, little-endian): int32 team (the process id),
// int32 port (the target looper's token, or a waiting sender's reply slot),
// int32 handler token (-1: the looper's preferred handler), uint32 flags
// (bit 0: a reply slot), uint64 the process instance, which tells a process
// from a later one that reuses its id.
#pragma once

#include "support/SupportDefs.h"

class YHandler;
class YLooper;
class YMessage;

namespace YAppPrivate {
class MessengerAccess;
}

constexpr size_t Y_MESSENGER_FLATTENED_SIZE = 24;

class YMessenger
{
public:
	// An invalid messenger.
	YMessenger();
	// The application object of the running application with that signature
	// (or of `team`, which must then run it; a null signature takes the team's
	// application whatever it is). Y_BAD_VALUE for neither, Y_BAD_TYPE for a
	// signature that is no application type, Y_BAD_TEAM_ID when no such
	// application runs, Y_MISMATCHED_VALUES when `team` runs another one.
	YMessenger(const char* signature, team_id team = -1, status_t* result = nullptr);
	// A handler of this process (with `looper`: that looper's handler, which
	// it must belong to), or, with a null handler, the looper's preferred
	// handler. Y_BAD_HANDLER for a handler that has no looper,
	// Y_MISMATCHED_VALUES when it has another.
	YMessenger(const YHandler* handler, const YLooper* looper = nullptr,
	           status_t* result = nullptr);
	YMessenger(const YMessenger& other) = default;
	YMessenger& operator=(const YMessenger& other) = default;
	~YMessenger() = default;

	status_t SetTo(const char* signature, team_id team = -1);
	status_t SetTo(const YHandler* handler, const YLooper* looper = nullptr);

	bool operator==(const YMessenger& other) const;
	bool operator!=(const YMessenger& other) const { return !(*this == other); }
	bool operator<(const YMessenger& other) const;

	// Whether the target exists now: a local looper (and handler) that has not
	// been deleted, or a running application.
	bool IsValid() const;
	bool IsTargetLocal() const;
	team_id Team() const { return fTeam; }

	// The local handler and its looper. The handler may be deleted as soon as
	// this returns unless the caller holds its looper's lock: use LockTarget
	// first. Null for a remote target, or one that is gone.
	YHandler* Target(YLooper** looper) const;
	// Locks the target's looper and checks that the target still belongs to
	// it; false (nothing locked) when the target is remote or gone.
	bool LockTarget() const;
	status_t LockTargetWithTimeout(bigtime_t timeout) const;

	// Sends a copy of the message; the caller keeps it. Replies go to
	// `replyTo` (or to the application object when null). The time-out bounds
	// the wait for room in the target's queue (Y_TIMED_OUT, Y_WOULD_BLOCK for 0).
	status_t SendMessage(uint32 command, YHandler* replyTo = nullptr) const;
	status_t SendMessage(YMessage* message, YHandler* replyTo = nullptr,
	                     bigtime_t timeout = Y_INFINITE_TIMEOUT) const;
	status_t SendMessage(YMessage* message, YMessenger replyTo,
	                     bigtime_t timeout = Y_INFINITE_TIMEOUT) const;
	// Sends and waits for the reply, which replaces `reply`'s content (a
	// target that drops the message answers Y_NO_REPLY). Y_TIMED_OUT when no
	// reply came in time; Y_MESSAGE_TO_SELF when the caller runs the target
	// looper and Y_WOULD_BLOCK when it holds its lock: the target could never
	// answer.
	status_t SendMessage(uint32 command, YMessage* reply) const;
	status_t SendMessage(YMessage* message, YMessage* reply,
	                     bigtime_t deliveryTimeout = Y_INFINITE_TIMEOUT,
	                     bigtime_t replyTimeout = Y_INFINITE_TIMEOUT) const;

private:
	friend class YAppPrivate::MessengerAccess;

	team_id fTeam;
	int32 fPort;
	int32 fHandlerToken;
	uint32 fFlags;
	uint64 fInstance;
};
