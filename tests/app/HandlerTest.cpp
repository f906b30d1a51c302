// YHandler: observers and their notices, and scripting: resolving a stack of
// specifiers through handlers, and the answers the base gives.
#include "app/Handler.h"

#include "AppTestSupport.h"
#include "app/AppDefs.h"
#include "app/Looper.h"
#include "app/Messenger.h"
#include "app/PropertyInfo.h"
#include "support/Errors.h"

#include <gtest/gtest.h>

using app_test::Recorder;
using app_test::RunningLooper;
using app_test::wait_until;

namespace {

// Subject and observers sit on two loopers, so each notice has to cross from one to the other. One
// observer asks for a single code and the other for everything, so the two notices sent below must
// give counts of one and two.
TEST(HandlerTest, ObserversReceiveTheNoticesTheyAskedFor)
{
	RunningLooper observed, watchers;
	Recorder* all = new Recorder("all");
	// The looper is already running, so its handler list may only be changed under its lock.
	ASSERT_TRUE(watchers.looper->Lock());
	watchers.looper->AddHandler(all);
	watchers.looper->Unlock();
	YHandler* subject = observed.recorder;
	ASSERT_EQ(subject->StartWatching(watchers.recorder, 'Date'), Y_OK);
	ASSERT_EQ(subject->StartWatchingAll(all), Y_OK);
	EXPECT_TRUE(subject->IsWatched());

	// The observer gets Y_OBSERVER_NOTICE_CHANGE as the command, so this one has to travel in the
	// Y_OBSERVE_ORIGINAL_WHAT field. The message's own data goes along unchanged in name.
	YMessage notice('orig');
	notice.AddInt32("DateOrderFormat", 2);
	subject->SendNotices('Date', &notice);
	subject->SendNotices('Othr');
	ASSERT_TRUE(watchers.recorder->WaitFor(1));
	ASSERT_TRUE(all->WaitFor(2));
	YMessage got = watchers.recorder->Messages()[0];
	EXPECT_EQ(got.what, Y_OBSERVER_NOTICE_CHANGE);
	int32 code, original, format;
	EXPECT_EQ(got.FindInt32(Y_OBSERVE_WHAT_CHANGE, &code), Y_OK);
	EXPECT_EQ(code, int32('Date'));
	EXPECT_EQ(got.FindInt32(Y_OBSERVE_ORIGINAL_WHAT, &original), Y_OK);
	EXPECT_EQ(original, int32('orig'));
	EXPECT_EQ(got.FindInt32("DateOrderFormat", &format), Y_OK);
	// 'Othr' was sent second, so it is at index 1 of the handler that watches everything.
	YMessage bare = all->Messages()[1];
	EXPECT_EQ(bare.FindInt32(Y_OBSERVE_WHAT_CHANGE, &code), Y_OK);
	EXPECT_EQ(code, int32('Othr'));
	// No message was passed with 'Othr', so there is no original command to report: the field is
	// absent, not zero.
	EXPECT_FALSE(bare.HasData(Y_OBSERVE_ORIGINAL_WHAT, Y_INT32_TYPE));

	ASSERT_EQ(subject->StopWatching(watchers.recorder, 'Date'), Y_OK);
	// An observer that is gone is dropped at the next notice.
	ASSERT_TRUE(watchers.looper->Lock());
	// Taken out of the looper first, the handler can be deleted without the lock. Its registration
	// with the subject is deliberately left in place.
	watchers.looper->RemoveHandler(all);
	watchers.looper->Unlock();
	delete all;
	subject->SendNotices('Date', &notice);
	// Must be asked after the notice above, since sending is what drops the deleted observer. The
	// other one left through StopWatching.
	EXPECT_FALSE(subject->IsWatched());
	// Notices are queued as they are sent: a marker sent after them comes back
	// once the watchers' looper has handled whatever came.
	ASSERT_TRUE(watchers.Settle());
	// Still only the first 'Date': 'Othr' was never asked for, and the second 'Date' came after
	// StopWatching.
	EXPECT_EQ(watchers.recorder->Messages().size(), 1u);
}

TEST(HandlerTest, WatchingThroughAMessenger)
{
	RunningLooper observed, watcher;
	ASSERT_EQ(watcher.recorder->StartWatching(YMessenger(observed.recorder), 'Codc'), Y_OK);
	// The request travels as a message to the observed looper, so success from StartWatching does
	// not mean it has been handled. A notice sent before then would find no observer.
	ASSERT_TRUE(wait_until([&] { return observed.recorder->IsWatched(); }));
	observed.recorder->SendNotices('Codc');
	ASSERT_TRUE(watcher.recorder->WaitFor(1));
	ASSERT_EQ(watcher.recorder->StopWatching(YMessenger(observed.recorder), 'Codc'), Y_OK);
	ASSERT_TRUE(wait_until([&] { return !observed.recorder->IsWatched(); }));
	// Requests are handled by the kit, never shown to the handler.
	EXPECT_TRUE(observed.recorder->Messages().empty());
	// A handler that belongs to no looper has nowhere to receive notices, so the request is
	// refused.
	Recorder unattached;
	EXPECT_EQ(unattached.StartWatching(YMessenger(observed.recorder), 'Codc'), Y_BAD_HANDLER);
}

// One property that can be got or counted, either directly or by index. The empty last entry ends
// the table.
const property_info kEntryProperties[] = {{"Entry",
                                           {Y_GET_PROPERTY, Y_COUNT_PROPERTIES},
                                           {Y_DIRECT_SPECIFIER, Y_INDEX_SPECIFIER},
                                           "get Entry",
                                           0,
                                           {Y_INT32_TYPE},
                                           {},
                                           {}},
                                          {}};

// Takes "Entry"; answers get and count with the form in "result".
class PoseList : public YHandler
{
public:
	PoseList() : YHandler("poses") {}
	YHandler* ResolveSpecifier(YMessage* message, int32 index, YMessage* specifier, int32 form,
	                           const char* property) override
	{
		YPropertyInfo info(kEntryProperties);
		// FindMatch gives the position in the table, so 0 is a match and only a negative result
		// means none.
		if (info.FindMatch(message, index, specifier, form, property) >= 0)
			return this;
		return YHandler::ResolveSpecifier(message, index, specifier, form, property);
	}
	void MessageReceived(YMessage* message) override
	{
		int32 index, form;
		// The form is read from the specifier that is current on arrival. Anything else, including
		// a get or count without a specifier, goes to the base, which answers for it.
		if ((message->what == Y_GET_PROPERTY || message->what == Y_COUNT_PROPERTIES) &&
		    message->GetCurrentSpecifier(&index, nullptr, &form) == Y_OK) {
			YMessage reply(Y_REPLY);
			reply.AddInt32("result", form);
			message->SendReply(&reply);
			return;
		}
		YHandler::MessageReceived(message);
	}
};

// Takes "Poses" by popping it and handing the rest to its pose list.
class Window : public YLooper
{
public:
	// The pose list is a member, not a heap object, so the destructor takes it off the handler
	// list before the member and then the looper base are destroyed.
	Window() : YLooper("window") { AddHandler(&fPoses); }
	~Window() override { RemoveHandler(&fPoses); }
	YHandler* ResolveSpecifier(YMessage* message, int32 index, YMessage* specifier, int32 form,
	                           const char* property) override
	{
		if (strcmp(property, "Poses") == 0) {
			// Without the pop the pose list would be asked for "Poses" again, which its table does
			// not hold. After it, "Entry" is the current specifier.
			message->PopSpecifier();
			return &fPoses;
		}
		return YLooper::ResolveSpecifier(message, index, specifier, form, property);
	}
	PoseList fPoses;
};

TEST(HandlerTest, SpecifiersResolveThroughHandlers)
{
	Window* window = new Window;
	YMessenger messenger(nullptr, window);
	window->Run();

	// Specifiers form a stack, so the last one added is resolved first. The window takes "Poses",
	// then the pose list matches "Entry" with index 2 and replies with Y_INDEX_SPECIFIER.
	YMessage request(Y_COUNT_PROPERTIES);
	request.AddSpecifier("Entry", 2);
	request.AddSpecifier("Poses");
	YMessage reply;
	ASSERT_EQ(messenger.SendMessage(&request, &reply), Y_OK);
	EXPECT_EQ(reply.what, Y_REPLY);
	int32 result;
	EXPECT_EQ(reply.FindInt32("result", &result), Y_OK);
	EXPECT_EQ(result, Y_INDEX_SPECIFIER);

	// "Poses" still resolves, so it is the pose list that fails to find "Nothing" and falls back
	// to the base for the error reply.
	YMessage unknown(Y_GET_PROPERTY);
	unknown.AddSpecifier("Nothing");
	unknown.AddSpecifier("Poses");
	ASSERT_EQ(messenger.SendMessage(&unknown, &reply), Y_OK);
	EXPECT_EQ(reply.what, Y_MESSAGE_NOT_UNDERSTOOD);
	int32 error;
	EXPECT_EQ(reply.FindInt32("error", &error), Y_OK);
	EXPECT_EQ(error, Y_BAD_SCRIPT_SYNTAX);

	// Window does not know "Suites" and passes it on, so this answer comes from the base classes.
	YMessage suites(Y_GET_PROPERTY);
	suites.AddSpecifier("Suites");
	ASSERT_EQ(messenger.SendMessage(&suites, &reply), Y_OK);
	const char* suite;
	EXPECT_EQ(reply.FindString("suites", &suite), Y_OK);
	YPropertyInfo table;
	EXPECT_EQ(reply.FindFlat("messages", &table), Y_OK);
	EXPECT_GT(table.CountProperties(), 0);

	// A message nobody understands answers a waiting sender at once.
	ASSERT_EQ(messenger.SendMessage('what', &reply), Y_OK);
	EXPECT_EQ(reply.what, Y_MESSAGE_NOT_UNDERSTOOD);

	ASSERT_TRUE(window->Lock());
	// The window must not be touched after this; the messenger tells when it is gone.
	window->Quit();
	EXPECT_TRUE(wait_until([&] { return !messenger.IsValid(); }));
}

} // namespace
