// The transport on Unix-domain stream sockets. A connection starts with a
// hello each way (protocol version, process id, instance); after that, frames
// flow both ways, each a uint32 length and then:
//   uint32 kind 2 (message): 24-byte target messenger, int64 delivery time-out,
//          the message flattened with its routing;
//   uint32 kind 3 (slot status): 24-byte reply-slot messenger, int32 status,
//          telling a waiting sender that its message could not be delivered.
// Each connection has a reader thread; writes are serialised per connection.
#include "app/Transport.h"

#include "app/Delivery.h"
#include "app/MessagePrivate.h"
#include "app/MessengerPrivate.h"
#include "app/PeerCredentials.h"
#include "app/ProcessInstance.h"
#include "app/RuntimeFolder.h"
#include "app/Wire.h"
#include "kernel/OS.h"
#include "support/Errors.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace YAppPrivate {

namespace {

constexpr uint32 kProtocolVersion = 1;
constexpr uint32 kFrameHello = kTransportFrameHello;
constexpr uint32 kFrameMessage = kTransportFrameMessage;
constexpr uint32 kFrameSlotStatus = kTransportFrameSlotStatus;
// A reader starts with this much room, and keeps up to the second between
// frames; a bigger frame's is given back once it has been read.
constexpr size_t kFirstReadBuffer = 4096;
constexpr size_t kKeptReadBuffer = 64 * 1024 + 256;
constexpr size_t kMaxFrameSize = Y_MESSAGE_MAX_FLATTENED_SIZE + 64;
constexpr size_t kHelloSize = 4 + 4 + 4 + 8;
// How long a new connection may take to say hello.
constexpr bigtime_t kHelloTimeout = 5000000;
// A message from another process waits at most this long for room in a full
// queue, so that one busy looper cannot stall its connection for ever.
constexpr bigtime_t kMaxIncomingWait = 10000000;

int poll_timeout(bigtime_t deadline)
{
	if (deadline == Y_INFINITE_TIMEOUT)
		return -1;
	bigtime_t left = deadline - system_time();
	return left <= 0 ? 0 : static_cast<int>((left + 999) / 1000);
}

bigtime_t deadline_after(bigtime_t timeout)
{
	if (timeout == Y_INFINITE_TIMEOUT)
		return Y_INFINITE_TIMEOUT;
	return system_time() + (timeout < 0 ? 0 : timeout);
}

// What one receive gives, tried again when a signal cut it short: 0 at the
// end of the stream, negative on an error.
ssize_t receive(int fd, char* buffer, size_t size)
{
	ssize_t n;
	do
		n = recv(fd, buffer, size, 0);
	while (n < 0 && errno == EINTR);
	return n;
}

// Reads exactly `size` bytes; false at the end of the stream, an error, or
// the deadline.
bool read_exactly(int fd, void* buffer, size_t size, bigtime_t deadline)
{
	char* bytes = static_cast<char*>(buffer);
	size_t done = 0;
	while (done < size) {
		struct pollfd waiting = {fd, POLLIN, 0};
		int ready = poll(&waiting, 1, poll_timeout(deadline));
		if (ready < 0 && errno == EINTR)
			continue;
		if (ready <= 0)
			return false;
		ssize_t n = receive(fd, bytes + done, size - done);
		if (n <= 0)
			return false;
		done += static_cast<size_t>(n);
	}
	return true;
}

std::string hello_frame()
{
	std::string frame;
	WireWriter out(frame);
	out.U32(static_cast<uint32>(kHelloSize));
	out.U32(kFrameHello);
	out.U32(kProtocolVersion);
	out.I32(this_team());
	out.U64(process_instance());
	return frame;
}

class Connection
{
public:
	Connection(int fd, team_id peer) : fFD(fd), fPeer(peer), fPeerInstance(0), fClosed(false) {}
	~Connection()
	{
		if (fFD >= 0)
			close(fFD);
	}

	team_id Peer() const { return fPeer; }
	uint64 PeerInstance() const { return fPeerInstance; }
	void SetPeerInstance(uint64 instance) { fPeerInstance = instance; }
	bool IsClosed() const { return fClosed; }
	int FD() const { return fFD; }

	// Writes a whole frame, or nothing: a frame cut short by the deadline
	// would garble the stream, so the connection is closed instead.
	status_t Send(const char* frame, size_t size, bigtime_t timeout)
	{
		std::lock_guard<std::mutex> guard(fWriteLock);
		if (fClosed)
			return Y_BAD_PORT_ID;
		bigtime_t deadline = deadline_after(timeout);
		size_t done = 0;
		while (done < size) {
			ssize_t n = send(fFD, frame + done, size - done, MSG_DONTWAIT | MSG_NOSIGNAL);
			if (n > 0) {
				done += static_cast<size_t>(n);
				continue;
			}
			if (n < 0 && errno == EINTR)
				continue;
			if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
				struct pollfd waiting = {fFD, POLLOUT, 0};
				int ready = poll(&waiting, 1, poll_timeout(deadline));
				if (ready > 0 || (ready < 0 && errno == EINTR))
					continue;
				if (done > 0)
					Shutdown();
				return timeout == 0 ? Y_WOULD_BLOCK : Y_TIMED_OUT;
			}
			Shutdown();
			return Y_BAD_PORT_ID;
		}
		return Y_OK;
	}

	void Shutdown()
	{
		fClosed = true;
		shutdown(fFD, SHUT_RDWR);
	}

private:
	int fFD;
	team_id fPeer;
	std::atomic<uint64> fPeerInstance;
	std::atomic<bool> fClosed;
	std::mutex fWriteLock;
};

class Transport
{
public:
	static Transport& Default()
	{
		// Never destroyed: reader threads may run until the process ends.
		static Transport* transport = new Transport;
		return *transport;
	}

	status_t Send(const YMessenger& target, const YMessage& message, const MessageRouting& routing,
	              bigtime_t timeout)
	{
		std::unique_ptr<char[]> frame;
		size_t size;
		status_t status =
		    transport_encode_message(target, message, routing, timeout, &frame, &size);
		if (status != Y_OK)
			return status;
		return SendFrame(target.Team(), MessengerAccess::Instance(target), frame.get(), size,
		                 timeout);
	}

	void SendSlotStatus(const YMessenger& slot, status_t status)
	{
		std::string frame;
		WireWriter out(frame);
		out.U32(4 + Y_MESSENGER_FLATTENED_SIZE + 4);
		out.U32(kFrameSlotStatus);
		uint8 address[Y_MESSENGER_FLATTENED_SIZE];
		MessengerAccess::Flatten(slot, address);
		out.Bytes(address, sizeof(address));
		out.I32(status);
		SendFrame(slot.Team(), MessengerAccess::Instance(slot), frame.data(), frame.size(),
		          kHelloTimeout);
	}

	status_t Listen()
	{
		std::lock_guard<std::mutex> guard(fListenLock);
		if (fListening)
			return Y_OK;
		std::string folder;
		status_t status = runtime_folder(&folder);
		if (status != Y_OK)
			return status;
		std::string path = transport_socket_path(folder, this_team());
		struct sockaddr_un address;
		if (path.size() >= sizeof(address.sun_path))
			return Y_NAME_TOO_LONG;
		int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
		if (fd < 0)
			return status_from_errno(errno);
		memset(&address, 0, sizeof(address));
		address.sun_family = AF_UNIX;
		memcpy(address.sun_path, path.c_str(), path.size() + 1);
		// A socket left by an earlier process with this id.
		struct stat st;
		if (lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode))
			unlink(path.c_str());
		if (bind(fd, reinterpret_cast<struct sockaddr*>(&address), sizeof(address)) != 0 ||
		    chmod(path.c_str(), 0600) != 0 || listen(fd, 64) != 0) {
			status = status_from_errno(errno);
			close(fd);
			unlink(path.c_str());
			return status;
		}
		fListenFD = fd;
		fSocketPath = path;
		fListening = true;
		std::thread([this, fd] { AcceptLoop(fd); }).detach();
		// A process that ends without stopping leaves no socket behind.
		static bool sCleanupRegistered = false;
		if (!sCleanupRegistered) {
			sCleanupRegistered = true;
			atexit([] { Transport::Default().StopListening(); });
		}
		return Y_OK;
	}

	void StopListening()
	{
		std::lock_guard<std::mutex> guard(fListenLock);
		if (!fListening)
			return;
		// Wakes the accepting thread, which closes the socket.
		shutdown(fListenFD, SHUT_RDWR);
		unlink(fSocketPath.c_str());
		fListening = false;
		fListenFD = -1;
	}

private:
	Transport() = default;

	status_t SendFrame(team_id team, uint64 instance, const char* frame, size_t size,
	                   bigtime_t timeout)
	{
		status_t status = Y_ERROR;
		std::shared_ptr<Connection> connection = ConnectionTo(team, instance, timeout, &status);
		if (connection == nullptr)
			return status;
		status = connection->Send(frame, size, timeout);
		if (connection->IsClosed())
			Forget(connection);
		return status;
	}

	std::shared_ptr<Connection> ConnectionTo(team_id team, uint64 instance, bigtime_t timeout,
	                                         status_t* status)
	{
		{
			std::lock_guard<std::mutex> guard(fLock);
			auto found = fConnections.find(team);
			if (found != fConnections.end() && !found->second->IsClosed()) {
				if (instance == 0 || found->second->PeerInstance() == instance)
					return found->second;
				// The process of that id is a later one: the target is gone.
				*status = Y_BAD_PORT_ID;
				return nullptr;
			}
		}
		std::shared_ptr<Connection> connection = Connect(team, timeout, status);
		if (connection == nullptr)
			return nullptr;
		if (instance != 0 && connection->PeerInstance() != instance) {
			connection->Shutdown();
			*status = Y_BAD_PORT_ID;
			return nullptr;
		}
		return connection;
	}

	std::shared_ptr<Connection> Connect(team_id team, bigtime_t timeout, status_t* status)
	{
		std::string folder;
		if ((*status = runtime_folder(&folder)) != Y_OK)
			return nullptr;
		std::string path = transport_socket_path(folder, team);
		struct sockaddr_un address;
		if (path.size() >= sizeof(address.sun_path)) {
			*status = Y_NAME_TOO_LONG;
			return nullptr;
		}
		int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
		if (fd < 0) {
			*status = status_from_errno(errno);
			return nullptr;
		}
		memset(&address, 0, sizeof(address));
		address.sun_family = AF_UNIX;
		memcpy(address.sun_path, path.c_str(), path.size() + 1);
		pid_t peer;
		if (connect(fd, reinterpret_cast<struct sockaddr*>(&address), sizeof(address)) != 0 ||
		    !peer_is_this_user(fd, &peer) || peer != team) {
			close(fd);
			*status = Y_BAD_PORT_ID;
			return nullptr;
		}
		auto connection = std::make_shared<Connection>(fd, team);
		std::string hello = hello_frame();
		bigtime_t wait =
		    timeout == Y_INFINITE_TIMEOUT || timeout > kHelloTimeout ? kHelloTimeout : timeout;
		uint64 instance;
		if (connection->Send(hello.data(), hello.size(), wait) != Y_OK ||
		    !ReadHello(fd, team, deadline_after(kHelloTimeout), &instance)) {
			*status = Y_BAD_PORT_ID;
			return nullptr;
		}
		connection->SetPeerInstance(instance);
		Register(connection);
		std::thread([this, connection] { ReadLoop(connection); }).detach();
		*status = Y_OK;
		return connection;
	}

	// A hello from `team`: false for anything else.
	static bool ReadHello(int fd, team_id team, bigtime_t deadline, uint64* instance)
	{
		uint8 bytes[4 + kHelloSize];
		if (!read_exactly(fd, bytes, sizeof(bytes), deadline))
			return false;
		WireReader in(bytes, sizeof(bytes));
		uint32 length = in.U32();
		uint32 kind = in.U32();
		uint32 version = in.U32();
		int32 pid = in.I32();
		*instance = in.U64();
		return !in.Failed() && length == kHelloSize && kind == kFrameHello &&
		       version == kProtocolVersion && pid == team && *instance != 0;
	}

	void AcceptLoop(int listenFD)
	{
		while (true) {
			int fd = accept4(listenFD, nullptr, nullptr, SOCK_CLOEXEC);
			if (fd < 0) {
				if (errno == EINTR || errno == ECONNABORTED)
					continue;
				if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
					snooze(100000);
					continue;
				}
				break;
			}
			pid_t peer;
			if (!peer_is_this_user(fd, &peer)) {
				close(fd); // another user: refused before a single byte is read
				continue;
			}
			auto connection = std::make_shared<Connection>(fd, peer);
			std::thread([this, connection] { ServeIncoming(connection); }).detach();
		}
		close(listenFD);
	}

	void ServeIncoming(std::shared_ptr<Connection> connection)
	{
		std::string hello = hello_frame();
		uint64 instance;
		if (!ReadHello(connection->FD(), connection->Peer(), deadline_after(kHelloTimeout),
		               &instance) ||
		    connection->Send(hello.data(), hello.size(), kHelloTimeout) != Y_OK) {
			connection->Shutdown();
			return;
		}
		connection->SetPeerInstance(instance);
		Register(connection);
		ReadLoop(connection);
	}

	void ReadLoop(std::shared_ptr<Connection> connection)
	{
		TransportFrameReader frames;
		const char* payload;
		size_t size;
		while (frames.Next(connection->FD(), &payload, &size)) {
			if (!HandleFrame(*connection, payload, size))
				break;
		}
		connection->Shutdown();
		Forget(connection);
		fail_reply_slots_of(connection->Peer(), Y_BAD_PORT_ID);
	}

	// False for a frame that breaks the protocol, which ends the connection.
	bool HandleFrame(Connection& connection, const char* payload, size_t size)
	{
		TransportFrame frame;
		if (!transport_decode_frame(payload, size, &frame))
			return false;
		const YMessenger& target = frame.target;
		if (frame.kind == kFrameSlotStatus) {
			if (is_this_process(target.Team(), MessengerAccess::Instance(target)))
				fail_reply_slot(MessengerAccess::Port(target), frame.status);
			return true;
		}
		std::unique_ptr<YMessage> message = std::move(frame.message);
		if (message == nullptr)
			return true; // a damaged message is dropped; the stream itself is sound
		MessageRouting& routing = MessageAccess::Routing(*message);
		routing.remote = true;
		// A return address must be the sender's own: nobody answers for
		// another process.
		if (routing.replyTo.Team() > 0 && routing.replyTo.Team() != connection.Peer()) {
			routing.replyTo = YMessenger();
			routing.sourceWaiting = false;
		}
		bool waiting = routing.sourceWaiting;
		YMessenger replyTo = routing.replyTo;
		status_t status = Y_BAD_PORT_ID;
		if (is_this_process(target.Team(), MessengerAccess::Instance(target))) {
			bigtime_t timeout = frame.timeout;
			if (timeout < 0 || timeout > kMaxIncomingWait)
				timeout = kMaxIncomingWait;
			status = deliver_local(target, message, timeout);
		} else {
			routing.replied = true;
		}
		if (status != Y_OK && waiting && MessengerAccess::IsReplySlot(replyTo))
			SendSlotStatus(replyTo, status);
		return true;
	}

	void Register(const std::shared_ptr<Connection>& connection)
	{
		std::lock_guard<std::mutex> guard(fLock);
		fConnections[connection->Peer()] = connection;
	}

	void Forget(const std::shared_ptr<Connection>& connection)
	{
		std::lock_guard<std::mutex> guard(fLock);
		auto found = fConnections.find(connection->Peer());
		if (found != fConnections.end() && found->second == connection)
			fConnections.erase(found);
	}

	std::mutex fLock;
	std::map<team_id, std::shared_ptr<Connection>> fConnections;
	std::mutex fListenLock;
	bool fListening = false;
	int fListenFD = -1;
	std::string fSocketPath;
};

} // namespace

std::string transport_socket_path(const std::string& runtimeFolder, team_id team)
{
	return runtimeFolder + "/app-" + std::to_string(team) + ".sock";
}

bool transport_decode_frame(const char* payload, size_t size, TransportFrame* frame)
{
	WireReader in(payload, size);
	frame->kind = in.U32();
	const uint8* address = in.Bytes(Y_MESSENGER_FLATTENED_SIZE);
	if (in.Failed() || !MessengerAccess::Unflatten(&frame->target, address))
		return false;
	if (frame->kind == kFrameSlotStatus) {
		frame->status = in.I32();
		return !in.Failed() && MessengerAccess::IsReplySlot(frame->target) && frame->status < 0;
	}
	if (frame->kind != kFrameMessage)
		return false;
	frame->timeout = in.I64();
	size_t rest = in.Remaining();
	const uint8* flat = in.Bytes(rest);
	if (in.Failed())
		return false;
	frame->message = std::make_unique<YMessage>();
	if (MessageAccess::Unflatten(*frame->message, flat, rest, true) != Y_OK)
		frame->message.reset();
	return true;
}

status_t transport_encode_message(const YMessenger& target, const YMessage& message,
                                  const MessageRouting& routing, bigtime_t timeout,
                                  std::unique_ptr<char[]>* frame, size_t* size)
{
	FlattenPlan plan;
	status_t status = MessageAccess::PlanFlatten(message, &routing, &plan);
	if (status != Y_OK)
		return status;
	size_t length = 4 + Y_MESSENGER_FLATTENED_SIZE + 8 + plan.size;
	if (length > kMaxFrameSize)
		return Y_BAD_VALUE;
	frame->reset(new char[4 + length]);
	WireSpanWriter out(frame->get());
	out.U32(static_cast<uint32>(length));
	out.U32(kFrameMessage);
	uint8 address[Y_MESSENGER_FLATTENED_SIZE];
	MessengerAccess::Flatten(target, address);
	out.Bytes(address, sizeof(address));
	out.I64(timeout);
	MessageAccess::WriteFlattened(message, plan, out.At());
	*size = 4 + length;
	return Y_OK;
}

bool TransportFrameReader::Next(int fd, const char** payload, size_t* size)
{
	if (fStart == fEnd && fBuffer.size() > kKeptReadBuffer) {
		fBuffer.resize(kKeptReadBuffer);
		fBuffer.shrink_to_fit();
	}
	if (!_Fill(fd, 4))
		return false;
	WireReader lengthReader(fBuffer.data() + fStart, 4);
	uint32 length = lengthReader.U32();
	if (length < 4 || length > kMaxFrameSize || !_Fill(fd, 4 + size_t(length)))
		return false;
	*payload = fBuffer.data() + fStart + 4;
	*size = length;
	fStart += 4 + size_t(length);
	return true;
}

// Until `needed` bytes are at hand. The room grows with what arrives, not with
// what a frame's length claims.
bool TransportFrameReader::_Fill(int fd, size_t needed)
{
	if (fStart + needed > fBuffer.size()) {
		if (fEnd > fStart)
			memmove(fBuffer.data(), fBuffer.data() + fStart, fEnd - fStart);
		fEnd -= fStart;
		fStart = 0;
	}
	while (fEnd - fStart < needed) {
		if (fEnd == fBuffer.size()) {
			size_t grown = std::min(2 * fBuffer.size(), fStart + needed);
			fBuffer.resize(std::max<size_t>(grown, kFirstReadBuffer));
		}
		ssize_t n = receive(fd, fBuffer.data() + fEnd, fBuffer.size() - fEnd);
		if (n <= 0)
			return false;
		fEnd += static_cast<size_t>(n);
	}
	return true;
}

status_t transport_send(const YMessenger& target, const YMessage& message,
                        const MessageRouting& routing, bigtime_t timeout)
{
	return Transport::Default().Send(target, message, routing, timeout);
}

status_t transport_listen()
{
	return Transport::Default().Listen();
}

void transport_stop_listening()
{
	Transport::Default().StopListening();
}

} // namespace YAppPrivate
