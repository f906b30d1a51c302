// YLooper: its thread and queue, locking, the current message, handlers, and
// quitting from its own thread and from others.
#include "app/Looper.h"

#include "AppTestSupport.h"
#include "app/AppDefs.h"
#include "app/LooperPrivate.h"
#include "app/Messenger.h"
#include "support/Errors.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using app_test::Recorder;
using app_test::RunningLooper;
using app_test::wait_until;

namespace {

TEST(LooperTest, PostedMessagesRunInOrderOnTheLooperThread)
{
	RunningLooper running;
	std::atomic<int> undelivered{0};
	running.recorder->fOnMessage = [&](YMessage* message) {
		if (!message->WasDelivered())
			undelivered++;
	};
	for (int32 i = 0; i < 50; i++) {
		YMessage message('ordr');
		message.AddInt32("i", i);
		ASSERT_EQ(running.looper->PostMessage(&message, running.recorder), Y_OK);
	}
	ASSERT_TRUE(running.recorder->WaitFor(50));
	std::vector<YMessage> got = running.recorder->Messages();
	for (int32 i = 0; i < 50; i++) {
		int32 value;
		ASSERT_EQ(got[i].FindInt32("i", &value), Y_OK);
		EXPECT_EQ(value, i);
		EXPECT_EQ(running.recorder->Threads()[i], running.thread);
	}
	EXPECT_EQ(undelivered, 0);
	EXPECT_NE(running.thread, find_thread(nullptr));
}

TEST(LooperTest, ManySendersLoseNoMessageAndKeepEachOnesOrder)
{
	// A small queue, so that senders keep waiting for room and are woken one
	// at a time as the loop takes messages out; half post without a time
	// limit, half send through a messenger with one.
	RunningLooper running("busy", 4);
	constexpr int32 kSenders = 6;
	constexpr int32 kEach = 400;
	YMessenger target = running.Messenger();
	std::vector<int> sent = app_test::from_threads(kSenders, kEach, [&](int s, int i) {
		YMessage message('seqn');
		message.AddInt32("sender", s);
		message.AddInt32("i", i);
		return (s % 2 == 0 ? running.looper->PostMessage(&message, running.recorder)
		                   : target.SendMessage(&message, static_cast<YHandler*>(nullptr),
		                                        app_test::kWait)) == Y_OK;
	});
	EXPECT_EQ(sent, std::vector<int>(kSenders, kEach));
	// A message posted after all the others marks the end: nothing else may
	// come before it, and nothing twice.
	ASSERT_EQ(running.looper->PostMessage('last', running.recorder), Y_OK);
	ASSERT_TRUE(running.recorder->WaitFor(kSenders * kEach + 1));
	std::vector<YMessage> got = running.recorder->Messages();
	ASSERT_EQ(got.size(), size_t(kSenders * kEach + 1));
	EXPECT_EQ(got.back().what, uint32('last'));
	std::vector<std::vector<int32>> bySender(kSenders);
	for (size_t m = 0; m + 1 < got.size(); m++) {
		int32 sender = -1, i = -1;
		ASSERT_EQ(got[m].FindInt32("sender", &sender), Y_OK);
		ASSERT_EQ(got[m].FindInt32("i", &i), Y_OK);
		ASSERT_TRUE(sender >= 0 && sender < kSenders);
		bySender[sender].push_back(i);
	}
	std::vector<int32> inOrder(kEach);
	for (int32 i = 0; i < kEach; i++)
		inOrder[i] = i;
	for (int32 s = 0; s < kSenders; s++)
		EXPECT_EQ(bySender[s], inOrder) << "sender " << s;
}

// Handlers deleted (under the lock, as the rules ask) while other threads send
// to them: what was queued for a deleted handler is dropped, a send after the
// deletion fails, and the handler that stays gets every message sent to it.
TEST(LooperTest, HandlersDeletedWhileOthersSendToThem)
{
	class Counter : public YHandler
	{
	public:
		void MessageReceived(YMessage*) override { received++; }
		std::atomic<int> received{0};
	};
	RunningLooper running("deleting", 16);
	constexpr int kDoomed = 6;
	std::vector<Counter*> doomed;
	std::vector<YMessenger> targets;
	Counter* kept = new Counter;
	ASSERT_TRUE(running.looper->Lock());
	running.looper->AddHandler(kept);
	for (int h = 0; h < kDoomed; h++) {
		doomed.push_back(new Counter);
		running.looper->AddHandler(doomed.back());
		targets.emplace_back(doomed.back());
	}
	running.looper->Unlock();
	YMessenger toKept(kept);

	std::atomic<int> sentToKept{0};
	std::atomic<bool> started{false};
	std::thread deleter([&] {
		wait_until([&] { return started.load(); });
		for (Counter* handler : doomed) {
			ASSERT_TRUE(running.looper->Lock());
			delete handler;
			running.looper->Unlock();
		}
	});
	app_test::from_threads(4, 600, [&](int s, int i) {
		started = true;
		YMessage message('tick');
		if (i % 2 == 0) {
			bool sent = toKept.SendMessage(&message) == Y_OK;
			sentToKept += sent ? 1 : 0;
			return sent;
		}
		status_t status = targets[size_t(s + i) % targets.size()].SendMessage(&message);
		EXPECT_TRUE(status == Y_OK || status == Y_BAD_HANDLER) << status;
		return status == Y_OK;
	});
	deleter.join();
	for (const YMessenger& target : targets)
		EXPECT_EQ(target.SendMessage('late'), Y_BAD_HANDLER);
	// A message posted after all the others marks the end of them.
	ASSERT_EQ(running.looper->PostMessage('last', running.recorder), Y_OK);
	ASSERT_TRUE(running.recorder->WaitFor(1));
	EXPECT_EQ(kept->received.load(), sentToKept.load());
	EXPECT_EQ(sentToKept.load(), 4 * 300);
	ASSERT_TRUE(running.looper->Lock());
	delete kept;
	running.looper->Unlock();
}

TEST(LooperTest, ConstructionLocksUntilRun)
{
	YLooper* looper = new YLooper("locked");
	EXPECT_TRUE(looper->IsLocked());
	status_t other = Y_OK;
	std::thread([&] { other = looper->LockWithTimeout(10000); }).join();
	EXPECT_EQ(other, Y_TIMED_OUT);
	YMessenger gone(nullptr, looper);
	looper->Run();
	EXPECT_FALSE(looper->IsLocked());
	std::thread([&] {
		other = looper->LockWithTimeout(app_test::kWait);
		if (other == Y_OK)
			looper->Unlock();
	}).join();
	EXPECT_EQ(other, Y_OK);
	ASSERT_TRUE(looper->Lock());
	looper->Quit();
	EXPECT_TRUE(wait_until([&] { return !gone.IsValid(); }));
}

TEST(LooperTest, LockIsRecursiveAndHoldsOffTheLoop)
{
	RunningLooper running;
	YLooper* looper = running.looper;
	ASSERT_TRUE(looper->Lock());
	ASSERT_TRUE(looper->Lock());
	EXPECT_EQ(looper->CountLocks(), 2);
	EXPECT_EQ(looper->LockingThread(), find_thread(nullptr));
	looper->PostMessage('held', running.recorder);
	// The loop has taken the message and waits: only the lock stands between
	// it and the handler.
	ASSERT_TRUE(wait_until([&] {
		thread_info info;
		return !looper->IsMessageWaiting() && get_thread_info(running.thread, &info) == Y_OK &&
		       info.state == Y_THREAD_WAITING;
	}));
	EXPECT_TRUE(running.recorder->Messages().empty());
	looper->Unlock();
	status_t other = Y_OK;
	std::thread([&] { other = looper->LockWithTimeout(5000); }).join();
	EXPECT_EQ(other, Y_TIMED_OUT);
	looper->Unlock();
	EXPECT_TRUE(running.recorder->WaitFor(1));
	EXPECT_FALSE(looper->IsLocked());
}

class CurrentMessageHandler : public YHandler
{
public:
	void MessageReceived(YMessage* message) override
	{
		sawCurrent = Looper()->CurrentMessage() == message;
		if (message->what == 'keep')
			kept.reset(Looper()->DetachCurrentMessage());
		done = true;
	}
	std::atomic<bool> sawCurrent{false};
	std::atomic<bool> done{false};
	std::unique_ptr<YMessage> kept;
};

TEST(LooperTest, CurrentMessageCanBeDetached)
{
	YLooper* looper = new YLooper("current");
	CurrentMessageHandler handler;
	looper->AddHandler(&handler);
	YMessenger alive(nullptr, looper);
	looper->Run();
	YMessage message('keep');
	message.AddString("text", "still here");
	looper->PostMessage(&message, &handler);
	ASSERT_TRUE(wait_until([&] { return handler.done.load(); }));
	EXPECT_TRUE(handler.sawCurrent);
	ASSERT_TRUE(looper->Lock());
	ASSERT_NE(handler.kept, nullptr);
	const char* text;
	EXPECT_EQ(handler.kept->FindString("text", &text), Y_OK);
	EXPECT_EQ(looper->CurrentMessage(), nullptr);
	looper->RemoveHandler(&handler);
	looper->Quit();
	EXPECT_TRUE(wait_until([&] { return !alive.IsValid(); }));
}

TEST(LooperTest, HandlersAndThePreferredHandler)
{
	RunningLooper running;
	Recorder stranger;
	EXPECT_EQ(running.looper->PostMessage('nope', &stranger), Y_MISMATCHED_VALUES);
	ASSERT_TRUE(running.looper->Lock());
	EXPECT_EQ(running.looper->CountHandlers(), 2);
	EXPECT_EQ(running.looper->HandlerAt(0), running.looper);
	EXPECT_EQ(running.looper->IndexOf(running.recorder), 1);
	running.looper->SetPreferredHandler(&stranger); // not its handler: ignored
	EXPECT_EQ(running.looper->PreferredHandler(), nullptr);
	running.looper->SetPreferredHandler(running.recorder);
	running.looper->Unlock();
	EXPECT_EQ(running.looper->PostMessage('pref'), Y_OK);
	ASSERT_TRUE(running.recorder->WaitFor(1));
	EXPECT_EQ(running.recorder->Messages()[0].what, uint32('pref'));
	EXPECT_EQ(YLooper::LooperForThread(running.thread), running.looper);
	EXPECT_EQ(YLooper::LooperForThread(find_thread(nullptr)), nullptr);
}

TEST(LooperTest, QuitOnItsOwnThreadFinishesTheMessageFirst)
{
	RunningLooper* running = new RunningLooper;
	std::atomic<bool> afterQuit{false};
	running->recorder->fOnMessage = [&](YMessage*) {
		running->recorder->Looper()->Quit();
		afterQuit = true; // the looper lives until this message is done
	};
	YMessenger looper(nullptr, running->looper);
	running->looper->PostMessage('quit', running->recorder);
	EXPECT_TRUE(wait_until([&] { return !looper.IsValid(); }));
	EXPECT_TRUE(afterQuit);
	running->looper = nullptr; // deleted by its thread
	delete running;
}

TEST(LooperTest, QuitFromAnotherThreadDoesNotWaitForTheLooper)
{
	// The looper's handler waits for a lock the quitting thread holds: a Quit
	// that waited for the looper to end would never return.
	std::mutex shared;
	YLooper* looper = new YLooper("blocked");
	Recorder handler;
	std::atomic<bool> inside{false};
	handler.fOnMessage = [&](YMessage*) {
		inside = true;
		std::lock_guard<std::mutex> guard(shared);
	};
	looper->AddHandler(&handler);
	YMessenger alive(nullptr, looper);
	looper->Run();
	std::unique_lock<std::mutex> held(shared);
	looper->PostMessage('wait', &handler);
	ASSERT_TRUE(wait_until([&] { return inside.load(); }));
	// The looper's thread holds its lock while it handles the message; Quit
	// from here only tells it, and returns while the looper still runs.
	looper->Quit();
	EXPECT_TRUE(alive.IsValid());
	held.unlock();
	EXPECT_TRUE(wait_until([&] { return !alive.IsValid(); }));
	EXPECT_EQ(handler.Looper(), nullptr);
}

TEST(LooperTest, QuitRequestAnswersAWaitingSender)
{
	RunningLooper running;
	YMessenger messenger(nullptr, running.looper);
	YMessage reply;
	ASSERT_EQ(messenger.SendMessage(Y_QUIT_REQUESTED, &reply), Y_OK);
	bool result = false;
	EXPECT_EQ(reply.FindBool("result", &result), Y_OK);
	EXPECT_TRUE(result);
	EXPECT_TRUE(wait_until([&] { return !messenger.IsValid(); }));
	running.looper = nullptr;
}

TEST(LooperTest, AFullQueueMakesSendersWaitOrFail)
{
	RunningLooper running("small", 1);
	// Held: the loop takes one message and then waits for the lock.
	ASSERT_TRUE(running.looper->Lock());
	YMessenger target = running.Messenger();
	YMessage message('fill');
	ASSERT_EQ(target.SendMessage(&message), Y_OK);
	ASSERT_TRUE(wait_until([&] { return !running.looper->IsMessageWaiting(); }));
	ASSERT_EQ(target.SendMessage(&message), Y_OK);
	EXPECT_EQ(target.SendMessage(&message, static_cast<YHandler*>(nullptr), 0), Y_WOULD_BLOCK);
	EXPECT_EQ(target.SendMessage(&message, static_cast<YHandler*>(nullptr), 10000), Y_TIMED_OUT);
	running.looper->Unlock();
	EXPECT_TRUE(running.recorder->WaitFor(2));
}

TEST(LooperTest, TakenMessagesLeaveTheQueueInOrderWhileOthersPost)
{
	// A small queue: the poster waits for the room that taking makes.
	RunningLooper running("taking", 8);
	constexpr int32 kSamples = 100;
	std::vector<int32> taken;
	running.recorder->fOnMessage = [&](YMessage* message) {
		if (message->what != 'take')
			return;
		// Takes the samples as they come, until all are in.
		wait_until([&] {
			while (std::unique_ptr<YMessage> sample = YAppPrivate::LooperAccess::TakeFirst(
			           running.looper, [](const YMessage* m, void*) { return m->what == 'smpl'; },
			           nullptr)) {
				int32 i = -1;
				if (sample->FindInt32("i", &i) == Y_OK)
					taken.push_back(i);
			}
			return int32(taken.size()) >= kSamples;
		});
	};
	ASSERT_EQ(running.looper->PostMessage('take', running.recorder), Y_OK);
	std::thread poster([&] {
		for (int32 i = 0; i < kSamples; i++) {
			YMessage sample('smpl');
			sample.AddInt32("i", i);
			running.looper->PostMessage(&sample, running.recorder);
			if (i % 40 == 10) {
				YMessage other('othr');
				other.AddInt32("i", i);
				running.looper->PostMessage(&other, running.recorder);
			}
		}
	});
	poster.join();
	// The messages not taken still come, in their order, after the one that took.
	ASSERT_TRUE(running.recorder->WaitFor(4));
	ASSERT_TRUE(running.looper->Lock());
	std::vector<int32> expected;
	for (int32 i = 0; i < kSamples; i++)
		expected.push_back(i);
	EXPECT_EQ(taken, expected);
	running.looper->Unlock();
	std::vector<YMessage> got = running.recorder->Messages();
	ASSERT_EQ(got.size(), 4u);
	EXPECT_EQ(got[0].what, uint32('take'));
	for (int32 k = 1; k < 4; k++) {
		int32 i = -1;
		EXPECT_EQ(got[k].what, uint32('othr'));
		got[k].FindInt32("i", &i);
		EXPECT_EQ(i, 10 + 40 * (k - 1));
	}
	EXPECT_FALSE(running.looper->IsMessageWaiting());
}

} // namespace
