// Message runners: the count, changing the interval, replies to the named
// target, and that deleting a runner stops it at once.
#include "app/MessageRunner.h"

#include "AppTestSupport.h"
#include "app/Messenger.h"
#include "support/Errors.h"

#include <gtest/gtest.h>

using app_test::RunningLooper;
using app_test::wait_until;

namespace {

// A later event for checks that a runner sends nothing more: a control runner
// of the same interval has sent its beats to a looper of its own. One thread
// of the process sends for every runner, in the order they are due, so a
// runner still alive would have been due, and sent, meanwhile.
bool ControlRunnerBeats(bigtime_t interval, int32 beats)
{
	RunningLooper control;
	YMessage tock('tock');
	YMessageRunner runner(control.Messenger(), &tock, interval, beats);
	return runner.InitCheck() == Y_OK && control.recorder->WaitFor(size_t(beats));
}

TEST(MessageRunnerTest, SendsCountTimesThenStops)
{
	RunningLooper target;
	YMessage tick('tick');
	YMessageRunner runner(target.Messenger(), &tick, 2000, 3);
	ASSERT_EQ(runner.InitCheck(), Y_OK);
	ASSERT_TRUE(target.recorder->WaitFor(3));
	EXPECT_TRUE(wait_until([&] { return runner.GetInfo(nullptr, nullptr) == Y_BAD_VALUE; }));
	ASSERT_TRUE(ControlRunnerBeats(2000, 3));
	ASSERT_TRUE(target.Settle());
	EXPECT_EQ(target.recorder->Messages().size(), 3u);
	EXPECT_EQ(target.recorder->Messages()[2].what, uint32('tick'));
}

TEST(MessageRunnerTest, DeletingStopsItAndSettingsChange)
{
	RunningLooper target;
	YMessage tick('tick');
	auto runner = std::make_unique<YMessageRunner>(target.Messenger(), tick, 1000);
	ASSERT_TRUE(target.recorder->WaitFor(2));
	bigtime_t interval;
	int32 count;
	ASSERT_EQ(runner->SetInterval(3000), Y_OK);
	ASSERT_EQ(runner->GetInfo(&interval, &count), Y_OK);
	EXPECT_EQ(interval, 3000);
	EXPECT_EQ(count, -1);
	ASSERT_EQ(runner->SetCount(50), Y_OK);
	runner.reset();
	// What was sent before may still be queued: a round trip lets it through.
	YMessage reply;
	ASSERT_EQ(target.Messenger().SendMessage('sync', &reply), Y_OK);
	size_t sent = target.recorder->Messages().size();
	ASSERT_TRUE(ControlRunnerBeats(3000, 3));
	ASSERT_TRUE(target.Settle());
	EXPECT_EQ(target.recorder->Messages().size(), sent);
}

TEST(MessageRunnerTest, BadSettingsAndGoneTargets)
{
	YMessage tick('tick');
	EXPECT_EQ(YMessageRunner(YMessenger(), &tick, 0).InitCheck(), Y_BAD_VALUE);
	EXPECT_EQ(YMessageRunner(YMessenger(), nullptr, 1000).InitCheck(), Y_BAD_VALUE);
	EXPECT_EQ(YMessageRunner(YMessenger(), &tick, 1000, 0).InitCheck(), Y_BAD_VALUE);
	// A target that is gone ends the runner.
	YMessageRunner orphan(YMessenger(), &tick, 1000);
	EXPECT_TRUE(wait_until([&] { return orphan.GetInfo(nullptr, nullptr) == Y_BAD_VALUE; }));

	RunningLooper target, replies;
	// The answer is set up before the runner can send its one message.
	target.recorder->fOnMessage = [](YMessage* message) { message->SendReply('ansr'); };
	YMessageRunner answered(target.Messenger(), &tick, 1000, 1, replies.Messenger());
	ASSERT_TRUE(replies.recorder->WaitFor(1));
	EXPECT_EQ(replies.recorder->Messages()[0].what, uint32('ansr'));
}

} // namespace
