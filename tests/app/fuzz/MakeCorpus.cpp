// Writes the starting corpora: valid flattened messages of every kind of item
// and a few damaged ones; with a second folder, streams of transport frames.
// Run once by hand when a format changes; the files are kept in the
// repository:  app_message_fuzz_corpus_writer corpus frames
#include "app/Message.h"
#include "app/MessagePrivate.h"
#include "app/Messenger.h"
#include "app/MessengerPrivate.h"
#include "app/Transport.h"
#include "app/Wire.h"
#include "support/Errors.h"

#include <fstream>
#include <string>

namespace {

// Flatten writes into the string's own storage, so the string must have its full length before the
// call; FlattenedSize gives that length.
std::string flatten(const YMessage& message)
{
	std::string bytes(static_cast<size_t>(message.FlattenedSize()), '\0');
	message.Flatten(bytes.data(), static_cast<ssize_t>(bytes.size()));
	return bytes;
}

// The temporary stream closes at the end of the statement, so the bytes are on file before the
// next call. It replaces a file of the same name but makes no folder: the folder must exist.
void write(const std::string& folder, const char* name, const std::string& bytes)
{
	std::ofstream(folder + "/" + name, std::ios::binary) << bytes;
}

std::string message_frame(const YMessenger& target, const YMessage& message,
                          const YAppPrivate::MessageRouting& routing)
{
	std::unique_ptr<char[]> frame;
	size_t size = 0;
	YAppPrivate::transport_encode_message(target, message, routing, 1000000, &frame, &size);
	// The size is passed along because a frame holds zero bytes, at which a plain C string would
	// end.
	return std::string(frame.get(), size);
}

void write_frames(const std::string& folder)
{
	using YAppPrivate::MessengerAccess;
	YMessenger target = MessengerAccess::Make(1234, 5, -1, 0, 99);
	// The request names this slot as the place to answer, and the status and the reply below are
	// both addressed to it, so the three frames fit together as one exchange.
	YMessenger slot = MessengerAccess::Make(4321, 7, -1, YAppPrivate::kMessengerReplySlot, 98);

	YMessage ping('ping');
	ping.AddInt32("value", 41);
	ping.AddString("text", "a text");
	ping.AddData("data", 'RAWT', "\1\2\3\4", 4);
	YAppPrivate::MessageRouting waiting;
	waiting.replyTo = slot;
	waiting.sourceWaiting = true;
	std::string request = message_frame(target, ping, waiting);
	write(folder, "request", request);

	YMessage pong('pong');
	pong.AddInt32("value", 41);
	YAppPrivate::MessageRouting answer;
	answer.isReply = true;
	// A reply carries its request by command only, so a bare message is enough here.
	answer.previous = std::make_unique<YMessage>('ping');
	std::string reply = message_frame(slot, pong, answer);
	write(folder, "reply", reply);

	std::string status;
	YAppPrivate::WireWriter out(status);
	// The length counts what follows it and not its own four bytes: the frame kind (4), the
	// flattened messenger and the status (4).
	out.U32(4 + Y_MESSENGER_FLATTENED_SIZE + 4);
	out.U32(YAppPrivate::kTransportFrameSlotStatus);
	uint8 address[Y_MESSENGER_FLATTENED_SIZE];
	MessengerAccess::Flatten(slot, address);
	out.Bytes(address, sizeof(address));
	out.I32(Y_BAD_PORT_ID);
	write(folder, "slot-status", status);

	// Three frames back to back, which a reader can only part by their lengths.
	write(folder, "stream", request + status + reply);
	// The length in front stays as it was, so it promises five bytes more than the file holds.
	write(folder, "cut", request.substr(0, request.size() - 5));
	std::string huge = reply;
	// The fourth byte of the frame's length. Stored low byte first, the length becomes at least
	// 0x7F000000, about 2 GB, with only a small frame behind it.
	huge[3] = '\x7F';
	write(folder, "huge-length", huge);
}

} // namespace

int main(int argc, char** argv)
{
	if (argc != 2 && argc != 3)
		return 2;
	if (argc == 3)
		write_frames(argv[2]);
	std::string folder = argv[1];
	write(folder, "empty", flatten(YMessage('empt')));

	YMessage numbers('nums');
	numbers.AddInt8("i8", -1);
	numbers.AddInt32("i32", 42);
	numbers.AddInt32("i32", 43);
	// Bit 40 lies beyond 32 bits, so a reader that cuts the value short would lose it.
	numbers.AddInt64("i64", 1LL << 40);
	numbers.AddBool("bool", true);
	numbers.AddFloat("float", 1.5f);
	numbers.AddDouble("double", 2.5);
	struct
	{
		float x, y;
	} point = {1, 2};
	numbers.AddPoint("point", point);
	write(folder, "numbers", flatten(numbers));

	YMessage texts('text');
	texts.AddString("name", "a name");
	// A second item under the same name, and an empty one.
	texts.AddString("name", "");
	entry_ref ref(2049, 1234, "file.txt");
	texts.AddRef("refs", &ref);
	node_ref node(2049, 99);
	// The struct goes in as its raw memory, so these bytes follow the layout of the machine that
	// writes the corpus.
	texts.AddData("node_ref", 'RAWT', &node, sizeof(node));
	texts.AddMessenger("target", YMessenger());
	texts.AddSpecifier("Entry", 3);
	write(folder, "texts-refs", flatten(texts));

	YMessage nested('nest');
	nested.AddMessage("inner", &numbers);
	nested.AddMessage("inner", &texts);
	std::string nestedBytes = flatten(nested);
	write(folder, "nested", nestedBytes);

	// Half of the nested message, so the data ends before all that it announces.
	write(folder, "truncated", nestedBytes.substr(0, nestedBytes.size() / 2));
	std::string flipped = nestedBytes;
	// Turns over a single bit and leaves the length alone.
	flipped[30] ^= 0x40;
	write(folder, "flipped", flipped);
	std::string huge = flatten(YMessage('huge'));
	huge[20] = '\x7F';
	huge[21] = '\x7F';
	write(folder, "huge-count", huge);
	return 0;
}
