// Messengers inside one process: validity, locking the target, synchronous
// and asynchronous replies, time-outs, and the sends that could never be
// answered.
#include "app/Messenger.h"

#include "AppTestSupport.h"
#include "app/AppDefs.h"
#include "app/Looper.h"
#include "app/ProcessInstance.h"
#include "support/Errors.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using app_test::Recorder;
using app_test::RunningLooper;
using app_test::wait_until;

namespace {

// Answers 'echo' with 'rply' holding the same "value"; keeps 'keep' unanswered.
class Responder : public YHandler
{
public:
	// Runs in the looper's thread. A command without a branch here, such as 'drop', is neither
	// answered nor passed on to YHandler, so the request ends unanswered when the looper is done
	// with it.
	void MessageReceived(YMessage* message) override
	{
		if (message->what == 'echo') {
			int32 value = 0;
			message->FindInt32("value", &value);
			YMessage reply('rply');
			reply.AddInt32("value", value);
			// Each result is stored only once its send has returned, and in this order. A test
			// that sees secondReply change may therefore read replyStatus too, but a sender woken
			// by the first reply may still find both at Y_ERROR.
			replyStatus = message->SendReply(&reply);
			secondReply = message->SendReply('twic');
		} else if (message->what == 'keep') {
			// Detaching takes the message from the looper, which would otherwise dispose of it
			// after this call and so end the sender's wait. From here on kept owns it.
			kept.reset(Looper()->DetachCurrentMessage());
		} else if (message->what == 'self') {
			YMessage reply;
			// Waits for an answer that only this same thread could give. The 'self' request itself
			// gets no reply, so its sender wakes only after selfStatus has been written.
			selfStatus = YMessenger(this).SendMessage('echo', &reply);
		}
	}
	// Y_ERROR stands for "not written yet". The statuses are atomic because the looper's thread
	// writes them while the test's thread polls.
	std::atomic<status_t> replyStatus{Y_ERROR};
	std::atomic<status_t> secondReply{Y_ERROR};
	std::atomic<status_t> selfStatus{Y_ERROR};
	// Not atomic, so a test touches it only while it holds the looper's lock, which the looper's
	// thread holds during MessageReceived.
	std::unique_ptr<YMessage> kept;
};

class MessengerTest : public ::testing::Test
{
protected:
	// The handler joins the looper before target is made from it, since a messenger for a handler
	// without a looper fails with Y_BAD_HANDLER. The null handler in looperMessenger addresses the
	// looper itself, which keeps that messenger independent of the responder.
	void SetUp() override
	{
		looper = new YLooper("responder");
		responder = new Responder;
		looper->AddHandler(responder);
		looperMessenger = YMessenger(nullptr, looper);
		looper->Run();
		target = YMessenger(responder);
	}
	// Quit needs the lock and is not followed by an Unlock, because the looper may be gone when it
	// returns. The responder is taken out first, as the fixture owns it and deletes it itself.
	void TearDown() override
	{
		if (looper->Lock()) {
			looper->RemoveHandler(responder);
			looper->Quit();
		}
		// Asks the messenger and not the looper pointer, which may already dangle. The responder
		// is deleted only after this wait, when the looper should no longer deliver to it.
		wait_until([&] { return !looperMessenger.IsValid(); });
		delete responder;
	}

	YLooper* looper;
	Responder* responder;
	YMessenger target;
	YMessenger looperMessenger;
};

TEST_F(MessengerTest, SynchronousSendGetsTheReply)
{
	YMessage message('echo');
	message.AddInt32("value", 41);
	YMessage reply;
	// Blocks until the responder's 'rply' arrives. The 41 travels in the request, is read by the
	// 'echo' branch and comes back under the same name, so a default of 0 would show that the
	// request's data was lost.
	ASSERT_EQ(target.SendMessage(&message, &reply), Y_OK);
	EXPECT_EQ(reply.what, uint32('rply'));
	int32 value;
	EXPECT_EQ(reply.FindInt32("value", &value), Y_OK);
	EXPECT_EQ(value, 41);
	EXPECT_TRUE(reply.IsReply());
	ASSERT_NE(reply.Previous(), nullptr);
	EXPECT_EQ(reply.Previous()->what, uint32('echo'));
	// The handler learns how its replies went after the sender has the first.
	ASSERT_TRUE(wait_until([&] { return responder->secondReply != Y_ERROR; }));
	EXPECT_EQ(responder->replyStatus, Y_OK);
	EXPECT_EQ(responder->secondReply, Y_DUPLICATE_REPLY);
}

TEST_F(MessengerTest, RepliesReachTheirOwnSendersWithoutTheRequest)
{
	// Threads wait at once; each reply answers its own thread's request and
	// names the request by its command only, without its 64 KiB of data.
	const std::vector<char> data(64 * 1024, 'd');
	// Four threads make 50 requests each, and the result counts the successes per thread. The
	// value encodes both numbers, for example 2007 for thread 2 and round 7, and with rounds below
	// 1000 no two requests share one. A reply delivered to the wrong thread is therefore noticed.
	std::vector<int> right = app_test::from_threads(4, 50, [&](int s, int i) {
		YMessage message('echo');
		message.AddInt32("value", s * 1000 + i);
		message.AddData("data", Y_RAW_TYPE, data.data(), static_cast<ssize_t>(data.size()));
		YMessage reply;
		// Starts at a value no request carries, so a reply without the field cannot match by
		// accident.
		int32 value = -1;
		return target.SendMessage(&message, &reply) == Y_OK && reply.what == 'rply' &&
		       reply.FindInt32("value", &value) == Y_OK && value == s * 1000 + i &&
		       reply.Previous() != nullptr && reply.Previous()->what == 'echo' &&
		       reply.Previous()->IsEmpty();
	});
	EXPECT_EQ(right, std::vector<int>(4, 50));
}

TEST(MessengerBasics, AForkedChildIsAnotherProcess)
{
	RunningLooper running;
	// Made before the fork, so that the child inherits a messenger whose target was local in the
	// parent.
	YMessenger parentTarget = running.Messenger();
	ASSERT_TRUE(parentTarget.IsTargetLocal());
	team_id parentTeam = YAppPrivate::this_team();
	uint64 parentInstance = YAppPrivate::process_instance();
	ASSERT_EQ(parentTeam, getpid());
	pid_t child = fork();
	ASSERT_GE(child, 0);
	// A gtest failure recorded in the child would stay in the child's memory, so each failed check
	// sets its own bit in the exit status. A status of 5, for example, means that the team was
	// wrong (1) and the target still counted as local (4).
	if (child == 0) {
		// Nothing here takes a lock another thread of the parent could hold.
		int result = 0;
		if (YAppPrivate::this_team() != getpid())
			result |= 1;
		if (YAppPrivate::process_instance() == parentInstance)
			result |= 2;
		// The looper's memory was copied by the fork but its thread was not, so nothing in the
		// child could serve this target.
		if (parentTarget.IsTargetLocal())
			result |= 4;
		// Leaves without running exit handlers or static destructors, which belong to the parent's
		// test run.
		_exit(result);
	}
	int status = -1;
	ASSERT_EQ(waitpid(child, &status, 0), child);
	ASSERT_TRUE(WIFEXITED(status));
	EXPECT_EQ(WEXITSTATUS(status), 0);
	EXPECT_EQ(YAppPrivate::this_team(), parentTeam);
	EXPECT_EQ(YAppPrivate::process_instance(), parentInstance);
}

TEST_F(MessengerTest, AnUnansweredMessageAnswersNoReply)
{
	YMessage reply;
	// The send itself succeeds even though nobody answers: the end of the unanswered request
	// produces a reply whose command is Y_NO_REPLY. Callers must look at the command as well as at
	// the status.
	ASSERT_EQ(target.SendMessage('drop', &reply), Y_OK);
	EXPECT_EQ(reply.what, Y_NO_REPLY);

	// Kept unanswered: the sender's time-out ends the wait, and the late
	// destruction of the kept message harms nobody.
	YMessage keep('keep');
	// The first limit is for delivery and the second for the reply, so only the wait for an answer
	// can run out here.
	EXPECT_EQ(target.SendMessage(&keep, &reply, Y_INFINITE_TIMEOUT, 20000), Y_TIMED_OUT);
	ASSERT_TRUE(looper->Lock());
	EXPECT_TRUE(responder->kept != nullptr);
	responder->kept.reset();
	looper->Unlock();
}

TEST_F(MessengerTest, RepliesGoToTheNamedHandler)
{
	RunningLooper replies;
	std::atomic<int> marked{0};
	// Set before the request is sent. It runs in the other looper's thread while the test's thread
	// reads the count later, hence the atomic.
	replies.recorder->fOnMessage = [&](YMessage* reply) {
		if (reply->IsReply() && reply->Previous() != nullptr &&
		    reply->Previous()->what == uint32('echo'))
			marked++;
	};
	YMessage message('echo');
	message.AddInt32("value", 7);
	ASSERT_EQ(target.SendMessage(&message, replies.recorder), Y_OK);
	// One 'echo' yields two messages here, 'rply' and then 'twic', because the responder tries to
	// answer twice.
	ASSERT_TRUE(replies.recorder->WaitFor(2));
	std::vector<YMessage> got = replies.recorder->Messages();
	EXPECT_EQ(got[0].what, uint32('rply'));
	EXPECT_EQ(marked, 2);
	// Without a waiting sender, a handler may answer more than once.
	EXPECT_EQ(got[1].what, uint32('twic'));
}

TEST_F(MessengerTest, SendsThatCouldNeverBeAnsweredAreRefused)
{
	YMessage reply;
	ASSERT_EQ(target.SendMessage('self', &reply), Y_OK);
	// No wait is needed: the answer to 'self' comes only after the handler has stored this status.
	EXPECT_EQ(responder->selfStatus, Y_MESSAGE_TO_SELF);
	ASSERT_TRUE(looper->Lock());
	// While this thread holds the looper's lock, the looper cannot dispatch the request, so
	// waiting for the reply would never end. The send is refused instead.
	EXPECT_EQ(target.SendMessage('echo', &reply), Y_WOULD_BLOCK);
	looper->Unlock();
}

TEST_F(MessengerTest, LockTargetChecksTheTargetIsStillThere)
{
	ASSERT_TRUE(target.LockTarget());
	YLooper* found = nullptr;
	EXPECT_EQ(target.Target(&found), responder);
	EXPECT_EQ(found, looper);
	status_t other = Y_OK;
	// Needs a second thread, since the lock's owner would not be kept waiting by its own lock. The
	// join makes the plain variable readable afterwards.
	std::thread([&] { other = target.LockTargetWithTimeout(5000); }).join();
	EXPECT_EQ(other, Y_TIMED_OUT);
	// Removing a handler requires the looper's lock, still held from LockTarget. The Unlock below
	// releases that same lock.
	looper->RemoveHandler(responder);
	looper->Unlock();
	EXPECT_FALSE(target.IsValid());
	// A failed LockTarget leaves nothing locked, so no Unlock follows.
	EXPECT_FALSE(target.LockTarget());
	EXPECT_EQ(target.Target(nullptr), nullptr);
	EXPECT_EQ(target.SendMessage('echo'), Y_BAD_HANDLER);
	ASSERT_TRUE(looper->Lock());
	looper->AddHandler(responder);
	looper->Unlock();
	// The messenger was not renewed: it becomes valid again as soon as its handler is back in the
	// looper.
	EXPECT_TRUE(target.IsValid());
}

TEST_F(MessengerTest, AMessengerOutlivesItsLooper)
{
	ASSERT_TRUE(looper->Lock());
	looper->RemoveHandler(responder);
	looper->Quit();
	ASSERT_TRUE(wait_until([&] { return !looperMessenger.IsValid(); }));
	EXPECT_EQ(looperMessenger.SendMessage('gone'), Y_BAD_PORT_ID);
	EXPECT_FALSE(looperMessenger.LockTarget());
	// TearDown locks and quits looper and then watches looperMessenger, so both must refer to a
	// living looper again. The responder stays out of it and is only deleted there.
	looper = new YLooper("replacement");
	looper->Run();
	looperMessenger = YMessenger(nullptr, looper);
}

TEST(MessengerBasics, AddressesAndComparisons)
{
	YMessenger invalid;
	EXPECT_FALSE(invalid.IsValid());
	EXPECT_EQ(invalid.SendMessage('none'), Y_BAD_PORT_ID);
	Recorder lonely;
	status_t status;
	// This handler was never added to a looper, so there is nowhere to deliver its messages.
	YMessenger toLonely(&lonely, nullptr, &status);
	EXPECT_EQ(status, Y_BAD_HANDLER);
	RunningLooper a, b;
	// A temporary built only for its status: the handler belongs to one looper while the other is
	// named.
	YMessenger(a.recorder, b.looper, &status);
	EXPECT_EQ(status, Y_MISMATCHED_VALUES);
	YMessenger first(a.recorder), second(a.recorder), third(b.recorder);
	EXPECT_EQ(first, second);
	EXPECT_NE(first, third);
	// Exactly one of the two orders may hold for unequal messengers, whichever it is. Ordered
	// containers depend on this.
	EXPECT_TRUE((first < third) != (third < first));
	EXPECT_TRUE(first.IsTargetLocal());
	EXPECT_EQ(YMessenger("text/plain").IsValid(), false);
	YMessenger(static_cast<const char*>(nullptr), -1, &status);
	EXPECT_EQ(status, Y_BAD_VALUE);
	// A well-formed MIME type that is not an application signature gives Y_BAD_TYPE, whereas the
	// null signature above gives Y_BAD_VALUE.
	YMessenger("text/plain", -1, &status);
	EXPECT_EQ(status, Y_BAD_TYPE);
}

} // namespace
