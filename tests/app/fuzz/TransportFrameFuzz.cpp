// Feeds arbitrary bytes to the transport's reading of a connection, as another
// process of the user may send them: the frames are cut from the stream by
// their lengths and each is decoded. A message that is accepted must flatten
// again with its routing to a frame that decodes the same.
#include "app/MessagePrivate.h"
#include "app/Transport.h"
#include "support/Errors.h"

#include <algorithm>
#include <cstdlib>
#include <sys/socket.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	// What a socket pair holds without a reader.
	size = std::min<size_t>(size, 128 * 1024);
	int pair[2];
	if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0)
		abort();
	int sndbuf = 512 * 1024;
	setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &sndbuf, sizeof(sndbuf));
	size_t written = 0;
	while (written < size) {
		ssize_t n = write(pair[0], data + written, size - written);
		if (n <= 0)
			abort();
		written += static_cast<size_t>(n);
	}
	close(pair[0]);

	YAppPrivate::TransportFrameReader reader;
	const char* payload;
	size_t length;
	while (reader.Next(pair[1], &payload, &length)) {
		YAppPrivate::TransportFrame frame;
		if (!YAppPrivate::transport_decode_frame(payload, length, &frame))
			break;
		if (frame.message == nullptr)
			continue;
		// Destroyed unanswered, a message whose sender waits would answer it:
		// the fuzzing sends nothing to other processes.
		YAppPrivate::MessageAccess::Routing(*frame.message).replied = true;
		// A message sent without a routing block goes out again with an empty one.
		YAppPrivate::MessageRouting none;
		const YAppPrivate::MessageRouting* routing =
		    YAppPrivate::MessageAccess::RoutingOf(*frame.message);
		std::unique_ptr<char[]> again;
		size_t againSize;
		if (YAppPrivate::transport_encode_message(frame.target, *frame.message,
		                                          routing != nullptr ? *routing : none,
		                                          frame.timeout, &again, &againSize) != Y_OK)
			abort();
		YAppPrivate::TransportFrame reread;
		if (!YAppPrivate::transport_decode_frame(again.get() + 4, againSize - 4, &reread) ||
		    reread.message == nullptr)
			abort();
		YAppPrivate::MessageAccess::Routing(*reread.message).replied = true;
		if (reread.message->what != frame.message->what || reread.target != frame.target ||
		    reread.timeout != frame.timeout)
			abort();
	}
	close(pair[1]);
	return 0;
}
