// The transport on Unix-domain stream sockets. A connection starts with a
// hello each way (protocol version, process id, instance, flags); after that,
// frames flow both ways, each a uint32 length and then:
//   uint32 kind 2 (message): 24-byte target messenger, int64 delivery time-out,
//          the message flattened with its routing;
//   uint32 kind 3 (slot status): 24-byte reply-slot messenger, int32 status,
//          telling a waiting sender that its message could not be delivered.
// Each connection has a reader thread on the side that accepted it, and on the
// side that opened it unless its hello says it carries a waiting sender's
// messages (flag 1): then the sender reads its replies from it itself, and the
// other side sends on it only the replies (and failures) for the messages that
// came over it. Writes are serialised per connection.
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

constexpr uint32 kProtocolVersion = 2;
constexpr uint32 kHelloWaitingSender = 0x1;
// A waiting sender's connections kept for the next sends to one process, and
// the replies a connection of that kind remembers the way for.
constexpr size_t kIdleSenderConnections = 4;
constexpr size_t kRoutedSlotsPerConnection = 4;
constexpr uint32 kFrameHello = kTransportFrameHello;
constexpr uint32 kFrameMessage = kTransportFrameMessage;
constexpr uint32 kFrameSlotStatus = kTransportFrameSlotStatus;
// A reader starts with this much room, and keeps up to the second between
// frames; a bigger frame's is given back once it has been read.
constexpr size_t kFirstReadBuffer = 4096;
constexpr size_t kKeptReadBuffer = 64 * 1024 + 256;
constexpr size_t kMaxFrameSize = Y_MESSAGE_MAX_FLATTENED_SIZE + 64;
constexpr size_t kHelloSize = 4 + 4 + 4 + 8 + 4;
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

std::string hello_frame(uint32 flags = 0)
{
	std::string frame;
	WireWriter out(frame);
	out.U32(static_cast<uint32>(kHelloSize));
	out.U32(kFrameHello);
	out.U32(kProtocolVersion);
	out.I32(this_team());
	out.U64(process_instance());
	out.U32(flags);
	return frame;
}

class Connection
{
public:
	Connection(int fd, team_id peer, bool waitingSender = false)
	    : fFD(fd), fPeer(peer), fPeerInstance(0), fClosed(false), fWaitingSender(waitingSender)
	{
	}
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
	// It carries one waiting sender's messages and their replies only.
	bool IsWaitingSender() const { return fWaitingSender; }
	// On the sender's side: its frames, read by the waiting thread.
	TransportFrameReader& Frames() { return fFrames; }
	// On the other side: the sender's reply slots whose replies go back on
	// it, oldest first (under the transport's lock).
	std::vector<int32>& RoutedSlots() { return fRoutedSlots; }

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
	const bool fWaitingSender;
	std::mutex fWriteLock;
	TransportFrameReader fFrames;
	std::vector<int32> fRoutedSlots;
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
		return SendFrame(target, frame.get(), size, timeout);
	}

	status_t SendAndWait(const YMessenger& target, const YMessage& message,
	                     const MessageRouting& routing, int32 slot, int wakeFD,
	                     bigtime_t deliveryTimeout, bigtime_t replyTimeout,
	                     std::unique_ptr<YMessage>* reply)
	{
		std::unique_ptr<char[]> frame;
		size_t size;
		status_t status =
		    transport_encode_message(target, message, routing, deliveryTimeout, &frame, &size);
		std::shared_ptr<Connection> connection;
		if (status == Y_OK) {
			// A kept connection may have been closed by the other side since:
			// then a new one is tried.
			for (int attempt = 0; attempt < 2; attempt++) {
				connection = SenderConnection(target.Team(), MessengerAccess::Instance(target),
				                              deliveryTimeout, attempt == 0, &status);
				if (connection == nullptr)
					break;
				status = connection->Send(frame.get(), size, deliveryTimeout);
				if (status == Y_OK || !connection->IsClosed())
					break;
			}
		}
		if (status != Y_OK) {
			discard_reply_slot(slot);
			return status;
		}
		bigtime_t deadline = deadline_after(replyTimeout);
		bool sound = true;
		while (!take_reply_slot(slot, &status, reply)) {
			struct pollfd waiting[2] = {{connection->FD(), POLLIN, 0}, {wakeFD, POLLIN, 0}};
			int ready = connection->Frames().HasFrame()
			                ? 1
			                : poll(waiting, wakeFD >= 0 ? 2 : 1, poll_timeout(deadline));
			if (ready < 0 && errno == EINTR)
				continue;
			if (ready == 0) {
				discard_reply_slot(slot);
				ReturnSenderConnection(connection, sound);
				return Y_TIMED_OUT;
			}
			if (ready < 0) {
				sound = false;
				fail_reply_slot(slot, Y_BAD_PORT_ID);
				continue;
			}
			if (wakeFD >= 0 && (waiting[1].revents & POLLIN) != 0) {
				uint64 count;
				while (read(wakeFD, &count, sizeof(count)) > 0) {
				}
			}
			if (!connection->Frames().HasFrame() && waiting[0].revents == 0)
				continue;
			// Whatever comes on it is for this process's reply slots: the
			// reply is put into its slot here, on the waiting thread.
			const char* payload;
			size_t length;
			if (!sound ||
			    !connection->Frames().Next(connection->FD(), &payload, &length, deadline) ||
			    !HandleFrame(connection, payload, length)) {
				sound = false;
				connection->Shutdown();
				fail_reply_slot(slot, Y_BAD_PORT_ID);
			}
		}
		ReturnSenderConnection(connection, sound && !connection->IsClosed());
		return status;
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
		SendFrame(slot, frame.data(), frame.size(), kHelloTimeout);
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

	// A frame for `target`: a reply slot's goes back on the connection its
	// message came over, when that was a waiting sender's.
	status_t SendFrame(const YMessenger& target, const char* frame, size_t size, bigtime_t timeout)
	{
		status_t status = Y_ERROR;
		std::shared_ptr<Connection> connection;
		if (MessengerAccess::IsReplySlot(target))
			connection = RoutedConnection(target);
		if (connection == nullptr)
			connection =
			    ConnectionTo(target.Team(), MessengerAccess::Instance(target), timeout, &status);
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

	// A connection for a waiting sender: a kept one (when `kept` allows) or a
	// new one, which has no reader thread.
	std::shared_ptr<Connection> SenderConnection(team_id team, uint64 instance, bigtime_t timeout,
	                                             bool kept, status_t* status)
	{
		if (kept) {
			std::lock_guard<std::mutex> guard(fLock);
			std::vector<std::shared_ptr<Connection>>& idle = fIdleSenders[team];
			while (!idle.empty()) {
				std::shared_ptr<Connection> connection = std::move(idle.back());
				idle.pop_back();
				if (connection->IsClosed())
					continue;
				if (instance == 0 || connection->PeerInstance() == instance)
					return connection;
				*status = Y_BAD_PORT_ID; // the process of that id is a later one
				return nullptr;
			}
		}
		std::shared_ptr<Connection> connection = Connect(team, timeout, status, true);
		if (connection != nullptr && instance != 0 && connection->PeerInstance() != instance) {
			connection->Shutdown();
			*status = Y_BAD_PORT_ID;
			return nullptr;
		}
		return connection;
	}

	void ReturnSenderConnection(const std::shared_ptr<Connection>& connection, bool sound)
	{
		if (!sound) {
			connection->Shutdown();
			return;
		}
		std::lock_guard<std::mutex> guard(fLock);
		std::vector<std::shared_ptr<Connection>>& idle = fIdleSenders[connection->Peer()];
		if (idle.size() < kIdleSenderConnections)
			idle.push_back(connection);
		else
			connection->Shutdown();
	}

	// The waiting sender's connection that the reply for this slot goes back
	// on, if its message came over one; the way is used once.
	std::shared_ptr<Connection> RoutedConnection(const YMessenger& slot)
	{
		std::lock_guard<std::mutex> guard(fLock);
		auto found = fRoutes.find({slot.Team(), MessengerAccess::Port(slot)});
		if (found == fRoutes.end())
			return nullptr;
		std::shared_ptr<Connection> connection = found->second.lock();
		fRoutes.erase(found);
		if (connection == nullptr || connection->IsClosed())
			return nullptr;
		std::vector<int32>& slots = connection->RoutedSlots();
		slots.erase(std::remove(slots.begin(), slots.end(), MessengerAccess::Port(slot)),
		            slots.end());
		return connection;
	}

	void AddRoute(const std::shared_ptr<Connection>& connection, int32 slot)
	{
		std::lock_guard<std::mutex> guard(fLock);
		std::vector<int32>& slots = connection->RoutedSlots();
		if (slots.size() >= kRoutedSlotsPerConnection) {
			// A reply that never came (its message went on elsewhere).
			fRoutes.erase({connection->Peer(), slots.front()});
			slots.erase(slots.begin());
		}
		slots.push_back(slot);
		fRoutes[{connection->Peer(), slot}] = connection;
	}

	void ForgetRoutes(const std::shared_ptr<Connection>& connection)
	{
		std::lock_guard<std::mutex> guard(fLock);
		for (int32 slot : connection->RoutedSlots())
			fRoutes.erase({connection->Peer(), slot});
		connection->RoutedSlots().clear();
	}

	std::shared_ptr<Connection> Connect(team_id team, bigtime_t timeout, status_t* status,
	                                    bool waitingSender = false)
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
		auto connection = std::make_shared<Connection>(fd, team, waitingSender);
		std::string hello = hello_frame(waitingSender ? kHelloWaitingSender : 0);
		bigtime_t wait =
		    timeout == Y_INFINITE_TIMEOUT || timeout > kHelloTimeout ? kHelloTimeout : timeout;
		uint64 instance;
		uint32 flags;
		if (connection->Send(hello.data(), hello.size(), wait) != Y_OK ||
		    !ReadHello(fd, team, deadline_after(kHelloTimeout), &instance, &flags)) {
			*status = Y_BAD_PORT_ID;
			return nullptr;
		}
		connection->SetPeerInstance(instance);
		if (!waitingSender) {
			Register(connection);
			std::thread([this, connection] { ReadLoop(connection); }).detach();
		}
		*status = Y_OK;
		return connection;
	}

	// A hello from `team`: false for anything else.
	static bool ReadHello(int fd, team_id team, bigtime_t deadline, uint64* instance, uint32* flags)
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
		*flags = in.U32();
		return !in.Failed() && length == kHelloSize && kind == kFrameHello &&
		       version == kProtocolVersion && pid == team && *instance != 0 &&
		       (*flags & ~kHelloWaitingSender) == 0;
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
			std::thread([this, fd, peer] { ServeIncoming(fd, peer); }).detach();
		}
		close(listenFD);
	}

	void ServeIncoming(int fd, pid_t peer)
	{
		std::string hello = hello_frame();
		uint64 instance;
		uint32 flags;
		if (!ReadHello(fd, peer, deadline_after(kHelloTimeout), &instance, &flags)) {
			close(fd);
			return;
		}
		auto connection =
		    std::make_shared<Connection>(fd, peer, (flags & kHelloWaitingSender) != 0);
		if (connection->Send(hello.data(), hello.size(), kHelloTimeout) != Y_OK) {
			connection->Shutdown();
			return;
		}
		connection->SetPeerInstance(instance);
		// A waiting sender's connection carries nothing else: other messages
		// to that process go another way.
		if (!connection->IsWaitingSender())
			Register(connection);
		ReadLoop(connection);
	}

	void ReadLoop(std::shared_ptr<Connection> connection)
	{
		TransportFrameReader frames;
		const char* payload;
		size_t size;
		while (frames.Next(connection->FD(), &payload, &size)) {
			if (!HandleFrame(connection, payload, size))
				break;
		}
		connection->Shutdown();
		if (connection->IsWaitingSender()) {
			ForgetRoutes(connection);
			return;
		}
		Forget(connection);
		fail_reply_slots_of(connection->Peer(), Y_BAD_PORT_ID);
	}

	// False for a frame that breaks the protocol, which ends the connection.
	bool HandleFrame(const std::shared_ptr<Connection>& from, const char* payload, size_t size)
	{
		Connection& connection = *from;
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
		if (waiting && connection.IsWaitingSender() && MessengerAccess::IsReplySlot(replyTo))
			AddRoute(from, MessengerAccess::Port(replyTo));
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
	std::map<team_id, std::vector<std::shared_ptr<Connection>>> fIdleSenders;
	std::map<std::pair<team_id, int32>, std::weak_ptr<Connection>> fRoutes;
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

bool TransportFrameReader::Next(int fd, const char** payload, size_t* size, bigtime_t deadline)
{
	if (fStart == fEnd && fBuffer.size() > kKeptReadBuffer) {
		fBuffer.resize(kKeptReadBuffer);
		fBuffer.shrink_to_fit();
	}
	if (!_Fill(fd, 4, deadline))
		return false;
	WireReader lengthReader(fBuffer.data() + fStart, 4);
	uint32 length = lengthReader.U32();
	if (length < 4 || length > kMaxFrameSize || !_Fill(fd, 4 + size_t(length), deadline))
		return false;
	*payload = fBuffer.data() + fStart + 4;
	*size = length;
	fStart += 4 + size_t(length);
	return true;
}

bool TransportFrameReader::HasFrame() const
{
	if (fEnd - fStart < 4)
		return false;
	uint32 length;
	memcpy(&length, fBuffer.data() + fStart, 4);
	return fEnd - fStart >= 4 + size_t(length);
}

// Until `needed` bytes are at hand. The room grows with what arrives, not with
// what a frame's length claims.
bool TransportFrameReader::_Fill(int fd, size_t needed, bigtime_t deadline)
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
		if (deadline != Y_INFINITE_TIMEOUT) {
			struct pollfd waiting = {fd, POLLIN, 0};
			int ready = poll(&waiting, 1, poll_timeout(deadline));
			if (ready < 0 && errno == EINTR)
				continue;
			if (ready <= 0)
				return false;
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

status_t transport_send_and_wait(const YMessenger& target, const YMessage& message,
                                 const MessageRouting& routing, int32 slot, int wakeFD,
                                 bigtime_t deliveryTimeout, bigtime_t replyTimeout,
                                 std::unique_ptr<YMessage>* reply)
{
	return Transport::Default().SendAndWait(target, message, routing, slot, wakeFD, deliveryTimeout,
	                                        replyTimeout, reply);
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
