// Messages between the processes of one user. Each process that others must
// reach listens on a socket of its own in the runtime folder; connections are
// kept open in both directions, so a process that only sends still receives
// its replies and notices over the connection it opened. A peer that is
// another user is refused.
#pragma once

#include "app/Message.h"
#include "app/Messenger.h"

#include <memory>
#include <string>
#include <vector>

namespace YAppPrivate {

struct MessageRouting;

// Sends a message with the delivery state `routing` to a target of another
// process. Y_BAD_PORT_ID when the process is gone or cannot be reached.
status_t transport_send(const YMessenger& target, const YMessage& message,
                        const MessageRouting& routing, bigtime_t timeout);
// Sends a message whose sender waits for its reply in `slot` (a reply slot of
// this process made with a wake descriptor, `wakeFD`), over a connection of
// the calling thread's own, and waits up to `replyTimeout` for the slot to be
// finished, reading the reply itself from that connection. The slot is
// removed. A failure to deliver comes back as the status, as does Y_TIMED_OUT.
status_t transport_send_and_wait(const YMessenger& target, const YMessage& message,
                                 const MessageRouting& routing, int32 slot, int wakeFD,
                                 bigtime_t deliveryTimeout, bigtime_t replyTimeout,
                                 std::unique_ptr<YMessage>* reply);
// Starts listening (once; later calls only report how it went).
status_t transport_listen();
// Stops listening and removes the socket.
void transport_stop_listening();
// The socket of a process.
std::string transport_socket_path(const std::string& runtimeFolder, team_id team);

// The frames that travel on a connection (TransportUnix.cpp describes them).
enum : uint32 {
	kTransportFrameHello = 1,
	kTransportFrameMessage = 2,
	kTransportFrameSlotStatus = 3,
};

// A frame after its length, decoded.
struct TransportFrame
{
	uint32 kind = 0;
	YMessenger target;                 // the message's target, or the reply slot a status is for
	status_t status = 0;               // why the slot's message could not be delivered
	bigtime_t timeout = 0;             // how long the message may wait for room
	std::unique_ptr<YMessage> message; // null for a damaged message, which is dropped
};

// False for a frame that breaks the protocol, which ends the connection.
bool transport_decode_frame(const char* payload, size_t size, TransportFrame* frame);
// A message frame, its length first, written once into a buffer of its size.
// Y_BAD_VALUE past the largest frame.
status_t transport_encode_message(const YMessenger& target, const YMessage& message,
                                  const MessageRouting& routing, bigtime_t timeout,
                                  std::unique_ptr<char[]>* frame, size_t* size);

// Reads the frames of a connection from a blocking stream socket, taking as
// many bytes as the socket has in each call, so that a small frame costs one
// receive.
class TransportFrameReader
{
public:
	// The payload of the next frame (after its length), valid until the next
	// call. False at the end of the stream, on an error, for a length out of
	// bounds, or when the deadline passed before the frame was whole.
	bool Next(int fd, const char** payload, size_t* size, bigtime_t deadline = Y_INFINITE_TIMEOUT);
	// Whether a whole frame is at hand already.
	bool HasFrame() const;

private:
	bool _Fill(int fd, size_t needed, bigtime_t deadline);

	std::vector<char> fBuffer;
	size_t fStart = 0;
	size_t fEnd = 0;
};

} // namespace YAppPrivate
