// Round trips between two processes: a synchronous send to an application in
// a child process, which answers with a reply holding the same data, beside a
// raw ping-pong over a Unix-domain socket pair with a child that echoes the
// same number of bytes. Payloads of 64 bytes and 64 KiB.
// The home and runtime folder are a fresh folder in /tmp, removed again.
// Usage: app_round_trip_bench [round trips per round] (default 20,000).
#include "BenchFigures.h"
#include "app/AppDefs.h"
#include "app/Application.h"
#include "app/Message.h"
#include "app/Messenger.h"
#include "support/Errors.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using app_bench::seconds_since;

namespace {

const int kRounds = 5;
const char* kSignature = "application/x-vnd.Orchard-RoundTripBench";
const size_t kSizes[] = {64, 64 * 1024};

// The answering side: replies to 'ping' with its data; tells the parent it is
// ready through a pipe.
class Echo : public YApplication
{
public:
	explicit Echo(int readyFD) : YApplication(kSignature), fReadyFD(readyFD) {}

	void ReadyToRun() override
	{
		char ready = 'r';
		if (write(fReadyFD, &ready, 1) != 1)
			_exit(1);
		close(fReadyFD);
	}

	void MessageReceived(YMessage* message) override
	{
		if (message->what != 'ping') {
			YApplication::MessageReceived(message);
			return;
		}
		const void* data = nullptr;
		ssize_t size = 0;
		message->FindData("data", Y_RAW_TYPE, &data, &size);
		YMessage reply('pong');
		reply.AddData("data", Y_RAW_TYPE, data, size);
		message->SendReply(&reply);
	}

private:
	int fReadyFD;
};

bool write_all(int fd, const char* bytes, size_t size)
{
	while (size > 0) {
		ssize_t n = write(fd, bytes, size);
		if (n <= 0)
			return false;
		bytes += n;
		size -= static_cast<size_t>(n);
	}
	return true;
}

bool read_all(int fd, char* bytes, size_t size)
{
	while (size > 0) {
		ssize_t n = read(fd, bytes, size);
		if (n <= 0)
			return false;
		bytes += n;
		size -= static_cast<size_t>(n);
	}
	return true;
}

// The floor's child: echoes blocks of `size` bytes until the socket closes.
[[noreturn]] void raw_echo(int fd, char* buffer, size_t size)
{
	while (read_all(fd, buffer, size) && write_all(fd, buffer, size)) {
	}
	_exit(0);
}

double raw_round_trips(size_t size, long trips)
{
	int pair[2];
	if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0)
		abort();
	// Allocated before the fork: the child only reads and writes.
	std::vector<char> out(size, 'p'), in(size);
	pid_t child = fork();
	if (child == 0) {
		close(pair[0]);
		raw_echo(pair[1], in.data(), size);
	}
	close(pair[1]);
	auto start = std::chrono::steady_clock::now();
	for (long i = 0; i < trips; i++) {
		if (!write_all(pair[0], out.data(), size) || !read_all(pair[0], in.data(), size))
			abort();
	}
	double seconds = seconds_since(start);
	close(pair[0]);
	waitpid(child, nullptr, 0);
	return seconds;
}

double message_round_trips(const YMessenger& echo, size_t size, long trips)
{
	std::vector<char> data(size, 'p');
	YMessage ping('ping');
	ping.AddData("data", Y_RAW_TYPE, data.data(), static_cast<ssize_t>(size));
	auto start = std::chrono::steady_clock::now();
	for (long i = 0; i < trips; i++) {
		YMessage reply;
		const void* back;
		ssize_t backSize;
		if (echo.SendMessage(&ping, &reply) != Y_OK ||
		    reply.FindData("data", Y_RAW_TYPE, &back, &backSize) != Y_OK ||
		    static_cast<size_t>(backSize) != size)
			abort();
	}
	return seconds_since(start);
}

} // namespace

int main(int argc, char** argv)
{
	long trips = argc > 1 ? atol(argv[1]) : 20000;
	if (trips <= 0) {
		fprintf(stderr, "usage: %s [round trips per round]\n", argv[0]);
		return 2;
	}
	char pattern[] = "/tmp/orchard-round-trip-bench-XXXXXX";
	if (mkdtemp(pattern) == nullptr)
		return 1;
	std::string home = pattern;
	std::filesystem::create_directories(home + "/runtime");
	std::filesystem::permissions(home + "/runtime", std::filesystem::perms::owner_all);
	setenv("HOME", home.c_str(), 1);
	setenv("XDG_RUNTIME_DIR", (home + "/runtime").c_str(), 1);
	setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
	setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);

	// The application is started before this process has any thread.
	int ready[2];
	if (pipe(ready) != 0)
		return 1;
	pid_t server = fork();
	if (server == 0) {
		close(ready[0]);
		Echo echo(ready[1]);
		if (echo.InitCheck() != Y_OK)
			_exit(1);
		echo.Run();
		_exit(0);
	}
	close(ready[1]);
	char byte;
	if (read(ready[0], &byte, 1) != 1) {
		fprintf(stderr, "the answering application did not start\n");
		return 1;
	}
	close(ready[0]);
	YMessenger echo(kSignature, server);
	if (!echo.IsValid()) {
		fprintf(stderr, "the answering application cannot be reached\n");
		return 1;
	}

	printf("%ld round trips per round, best and median of %d rounds\n", trips, kRounds);
	for (size_t size : kSizes) {
		long sized = size > 4096 ? trips / 4 : trips;
		message_round_trips(echo, size, sized / 10); // connection and caches warm
		std::vector<double> ours, floor;
		for (int round = 0; round < kRounds; round++) {
			ours.push_back(message_round_trips(echo, size, sized) / sized);
			floor.push_back(raw_round_trips(size, sized) / sized);
		}
		app_bench::Figures messages = app_bench::figures(ours);
		app_bench::Figures raw = app_bench::figures(floor);
		printf("%6zu bytes: messages %.1f us (median %.1f), raw socket %.1f us (median %.1f), "
		       "ratio %.2f (median %.2f; aim within 1.5)\n",
		       size, messages.best * 1e6, messages.median * 1e6, raw.best * 1e6, raw.median * 1e6,
		       messages.best / raw.best, messages.median / raw.median);
	}

	YMessage reply;
	echo.SendMessage(Y_QUIT_REQUESTED, &reply);
	waitpid(server, nullptr, 0);
	std::filesystem::remove_all(home);
	return 0;
}
