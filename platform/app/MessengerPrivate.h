// The parts of a messenger that the delivery code reads and builds: its
// address fields and its 24-byte flattened form.
#pragma once

#include "app/Messenger.h"

namespace YAppPrivate {

enum {
	kMessengerReplySlot = 0x1, // fPort is a waiting sender's reply slot
};

class MessengerAccess
{
public:
	static YMessenger Make(team_id team, int32 port, int32 handler, uint32 flags, uint64 instance);
	static int32 Port(const YMessenger& m) { return m.fPort; }
	static int32 Handler(const YMessenger& m) { return m.fHandlerToken; }
	static uint32 Flags(const YMessenger& m) { return m.fFlags; }
	static uint64 Instance(const YMessenger& m) { return m.fInstance; }
	static bool IsReplySlot(const YMessenger& m) { return (m.fFlags & kMessengerReplySlot) != 0; }

	static void Flatten(const YMessenger& m, void* buffer);
	// Reads the 24-byte form; false for flags it does not know.
	static bool Unflatten(YMessenger* m, const void* buffer);
};

} // namespace YAppPrivate
