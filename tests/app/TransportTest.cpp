// The transport's guards: the runtime folder is private to the user, and a
// connection from another user is refused before anything it sends is read.
// Replies between processes: they reach the sender that waits for them or the
// handler it named, and do not carry their request back.
#include "app/Transport.h"

#include "AppTestSupport.h"
#include "RemoteAppSupport.h"
#include "app/Application.h"
#include "app/Roster.h"
#include "app/RuntimeFolder.h"
#include "app/Wire.h"
#include "support/Errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

using app_test::RunningLooper;

namespace {

TEST(TransportTest, TheRuntimeFolderIsPrivate)
{
	// A runtime folder of its own inside the test home: the test spoils it.
	const std::string runtime = test_home::FreshFolder("spoilt");
	chmod(runtime.c_str(), 0700);
	setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
	std::string folder;
	ASSERT_EQ(YAppPrivate::runtime_folder(&folder), Y_OK);
	EXPECT_EQ(folder, runtime + "/orchard-layer");
	struct stat st;
	ASSERT_EQ(lstat(folder.c_str(), &st), 0);
	EXPECT_EQ(st.st_mode & 0777, 0700u);
	// A folder others may enter is not used.
	chmod(folder.c_str(), 0755);
	EXPECT_EQ(YAppPrivate::runtime_folder(&folder), Y_NOT_ALLOWED);
	chmod((runtime + "/orchard-layer").c_str(), 0700);
	// Nor is a link put in its place.
	rmdir((runtime + "/orchard-layer").c_str());
	const std::string elsewhere = test_home::FreshFolder("spoilt-elsewhere");
	symlink(elsewhere.c_str(), (runtime + "/orchard-layer").c_str());
	EXPECT_EQ(YAppPrivate::runtime_folder(&folder), Y_NOT_ALLOWED);
	test_home::PointVariablesAtHome();
}

// Connects as another user and reports whether the server said anything
// before closing: 0 when it was refused unanswered.
int connect_as_other_user(const std::string& socketPath)
{
	if (setgid(65534) != 0 || setuid(65534) != 0)
		return 10;
	int fd = socket(AF_UNIX, SOCK_STREAM, 0);
	struct sockaddr_un address = {};
	address.sun_family = AF_UNIX;
	strncpy(address.sun_path, socketPath.c_str(), sizeof(address.sun_path) - 1);
	if (connect(fd, reinterpret_cast<struct sockaddr*>(&address), sizeof(address)) != 0)
		return 11;
	// A well-formed hello, as a process of the layer would send it.
	std::string hello;
	YAppPrivate::WireWriter out(hello);
	out.U32(20);
	out.U32(1);
	out.U32(1);
	out.I32(getpid());
	out.U64(12345);
	send(fd, hello.data(), hello.size(), MSG_NOSIGNAL);
	struct pollfd waiting = {fd, POLLIN, 0};
	if (poll(&waiting, 1, 20000) <= 0)
		return 12;
	char byte;
	return recv(fd, &byte, 1, 0) <= 0 ? 0 : 13;
}

TEST(TransportTest, AnotherUserIsRefused)
{
	if (getuid() != 0)
		GTEST_SKIP() << "needs root, to let a child switch to another user";
	YApplication application("application/x-vnd.Orchard-TransportTest");
	ASSERT_EQ(application.InitCheck(), Y_OK);
	std::string folder;
	ASSERT_EQ(YAppPrivate::runtime_folder(&folder), Y_OK);
	std::string socketPath = YAppPrivate::transport_socket_path(folder, getpid());
	// Open the way to the socket, so that only the peer check stands in it.
	chmod(test_home::Root().c_str(), 0711);
	chmod(test_home::Path("runtime").c_str(), 0711);
	chmod(folder.c_str(), 0711);
	chmod(socketPath.c_str(), 0666);

	pid_t child = fork();
	ASSERT_GE(child, 0);
	if (child == 0)
		_exit(connect_as_other_user(socketPath));
	int status = -1;
	ASSERT_EQ(waitpid(child, &status, 0), child);
	ASSERT_TRUE(WIFEXITED(status));
	EXPECT_EQ(WEXITSTATUS(status), 0);
	chmod(folder.c_str(), 0700);
	chmod(test_home::Path("runtime").c_str(), 0700);
	chmod(test_home::Root().c_str(), 0700);
}

class RemoteRepliesTest : public app_test::RemoteAppTest
{
};

TEST_F(RemoteRepliesTest, RepliesReachTheirSendersWithoutTheirRequest)
{
	team_id team = -1;
	ASSERT_EQ(
	    oz_roster->Launch(app_test::kTestAppSignature, static_cast<YMessage*>(nullptr), &team),
	    Y_OK);
	YMessenger app(app_test::kTestAppSignature, team);
	ASSERT_TRUE(app.IsValid());

	// Threads wait for their replies at once over the one connection; each
	// gets the answer to its own request, which arrived whole, and the reply
	// names the request by its command only.
	const std::vector<char> data(64 * 1024, 'd');
	std::vector<int> right = app_test::from_threads(4, 10, [&](int s, int i) {
		YMessage echo('echo');
		echo.AddInt32("value", s * 1000 + i);
		echo.AddData("data", Y_RAW_TYPE, data.data(), static_cast<ssize_t>(data.size()));
		YMessage reply;
		int32 value = -1;
		int64 size = -1;
		return app.SendMessage(&echo, &reply) == Y_OK && reply.what == 'rply' &&
		       reply.FindInt32("value", &value) == Y_OK && value == s * 1000 + i &&
		       reply.FindInt64("size", &size) == Y_OK && size == int64(data.size()) &&
		       reply.IsReply() && reply.IsSourceRemote() && reply.Previous() != nullptr &&
		       reply.Previous()->what == 'echo' && reply.Previous()->IsEmpty();
	});
	EXPECT_EQ(right, std::vector<int>(4, 10));

	// Without a waiting sender, the reply goes to the handler named.
	RunningLooper replies;
	std::atomic<bool> asReply{false};
	replies.recorder->fOnMessage = [&](YMessage* reply) {
		asReply = reply->IsReply() && reply->IsSourceRemote() && reply->Previous() != nullptr &&
		          reply->Previous()->what == 'echo' && reply->Previous()->IsEmpty();
	};
	YMessage echo('echo');
	echo.AddInt32("value", 77);
	echo.AddData("data", Y_RAW_TYPE, data.data(), 100);
	ASSERT_EQ(app.SendMessage(&echo, replies.recorder), Y_OK);
	ASSERT_TRUE(replies.recorder->WaitFor(1));
	YMessage reply = replies.recorder->Messages()[0];
	int32 value = -1;
	int64 size = -1;
	EXPECT_EQ(reply.FindInt32("value", &value), Y_OK);
	EXPECT_EQ(value, 77);
	EXPECT_EQ(reply.FindInt64("size", &size), Y_OK);
	EXPECT_EQ(size, 100);
	EXPECT_TRUE(asReply);
}

} // namespace

namespace {

// Waiting senders read their replies on connections of their own while other
// threads send to the same process without waiting, their replies coming back
// to a handler here; a sender that stopped waiting leaves a late reply on its
// connection, which the next wait there must not take for its own.
TEST_F(RemoteRepliesTest, WaitingSendersReadTheirOwnRepliesBesideOtherSends)
{
	team_id team = -1;
	ASSERT_EQ(
	    oz_roster->Launch(app_test::kTestAppSignature, static_cast<YMessage*>(nullptr), &team),
	    Y_OK);
	YMessenger app(app_test::kTestAppSignature, team);
	ASSERT_TRUE(app.IsValid());
	RunningLooper replies;
	YMessenger toReplies = replies.Messenger();
	constexpr int kEach = 40;

	auto echo = [](int32 value) {
		YMessage message('echo');
		message.AddInt32("value", value);
		message.AddData("data", Y_RAW_TYPE, "bytes", 5);
		return message;
	};
	std::vector<int> right = app_test::from_threads(6, kEach, [&](int s, int i) {
		int32 value = s * 1000 + i;
		YMessage message = echo(value);
		if (s % 3 == 2)
			return app.SendMessage(&message, toReplies) == Y_OK;
		YMessage reply;
		if (s % 3 == 1 && i % 4 == 0) {
			// Gives up at once: the reply may come after.
			status_t status = app.SendMessage(&message, &reply, Y_INFINITE_TIMEOUT, 0);
			if (status == Y_TIMED_OUT)
				return true;
			if (status != Y_OK)
				return false;
		} else if (app.SendMessage(&message, &reply) != Y_OK) {
			return false;
		}
		int32 got = -1;
		return reply.what == 'rply' && reply.FindInt32("value", &got) == Y_OK && got == value;
	});
	EXPECT_EQ(right, std::vector<int>(6, kEach));
	ASSERT_TRUE(replies.recorder->WaitFor(2 * kEach));
	std::vector<int32> values;
	for (const YMessage& reply : replies.recorder->Messages()) {
		int32 value = -1;
		EXPECT_EQ(reply.FindInt32("value", &value), Y_OK);
		values.push_back(value);
	}
	std::sort(values.begin(), values.end());
	std::vector<int32> expected;
	for (int s : {2, 5})
		for (int i = 0; i < kEach; i++)
			expected.push_back(s * 1000 + i);
	EXPECT_EQ(values, expected);
}

} // namespace
