// Messages between the processes of one user. Each process that others must
// reach listens on a socket of its own in the runtime folder; connections are
// kept open in both directions, so a process that only sends still receives
// its replies and notices over the connection it opened. A peer that is
// another user is refused.
#pragma once

#include "app/Message.h"
#include "app/Messenger.h"

#include <string>

namespace YAppPrivate {

// Sends a message (with its routing) to a target of another process.
// Y_BAD_PORT_ID when the process is gone or cannot be reached.
status_t transport_send(const YMessenger& target, const YMessage& message, bigtime_t timeout);
// Starts listening (once; later calls only report how it went).
status_t transport_listen();
// Stops listening and removes the socket.
void transport_stop_listening();
// The socket of a process.
std::string transport_socket_path(const std::string& runtimeFolder, team_id team);

} // namespace YAppPrivate
