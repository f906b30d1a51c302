// Message filters: what they select, what they decide, and a filter that
// deletes its own handler.
#include "app/MessageFilter.h"

#include "AppTestSupport.h"
#include "app/Looper.h"
#include "app/Messenger.h"
#include "support/Errors.h"

#include <gtest/gtest.h>

using app_test::Recorder;
using app_test::RunningLooper;
using app_test::wait_until;

namespace {

TEST(MessageFilterTest, SelectsByCommandDeliveryAndSource)
{
	YMessage plain('kydn');
	YMessage dropped('kydn');
	// Drop info is what makes a message count as dropped. The two 'kydn' messages differ in
	// nothing else, so a row that treats them differently does so by delivery.
	dropped.SetDropInfo(y_point_data{1, 1}, y_point_data{0, 0});
	YMessage other('othr');
	// Each row holds a filter and whether it should select the plain, the dropped and the other
	// message.
	struct Case
	{
		YMessageFilter filter;
		bool plain, dropped, other;
	} cases[] = {
	    {YMessageFilter('kydn'), true, true, false},
	    {YMessageFilter(Y_ANY_DELIVERY, Y_ANY_SOURCE), true, true, true},
	    {YMessageFilter(Y_DROPPED_DELIVERY, Y_ANY_SOURCE), false, true, false},
	    {YMessageFilter(Y_PROGRAMMED_DELIVERY, Y_ANY_SOURCE, 'kydn'), true, false, false},
	    // Messages made here are local.
	    {YMessageFilter(Y_ANY_DELIVERY, Y_REMOTE_SOURCE), false, false, false},
	    {YMessageFilter(Y_ANY_DELIVERY, Y_LOCAL_SOURCE), true, true, true},
	};
	for (const Case& test : cases) {
		EXPECT_EQ(test.filter.Selects(&plain), test.plain);
		EXPECT_EQ(test.filter.Selects(&dropped), test.dropped);
		EXPECT_EQ(test.filter.Selects(&other), test.other);
	}
}

filter_result skip_odd(YMessage* message, YHandler**, YMessageFilter*)
{
	// A message without "i" leaves the value at 0, which is even, so it is dispatched.
	int32 value = 0;
	message->FindInt32("i", &value);
	return value % 2 != 0 ? Y_SKIP_MESSAGE : Y_DISPATCH_MESSAGE;
}

class Redirect : public YMessageFilter
{
public:
	explicit Redirect(YHandler* to) : YMessageFilter('redr'), fTo(to) {}
	filter_result Filter(YMessage*, YHandler** target) override
	{
		*target = fTo;
		// The message still goes out, but to the handler now stored in the target.
		return Y_DISPATCH_MESSAGE;
	}
	YHandler* fTo;
};

TEST(MessageFilterTest, CommonAndHandlerFiltersSkipAndRedirect)
{
	RunningLooper running;
	Recorder* other = new Recorder("other");
	ASSERT_TRUE(running.looper->Lock());
	running.looper->AddHandler(other);
	// A common filter sees messages for any handler of the looper, while the one added next works
	// only for the recorder. Of i = 0, 1, 2, 3 the odd ones are skipped, so the recorder gets 0
	// and 2.
	running.looper->AddCommonFilter(new YMessageFilter('numb', skip_odd));
	running.recorder->AddFilter(new Redirect(other));
	running.looper->Unlock();
	for (int32 i = 0; i < 4; i++) {
		YMessage message('numb');
		message.AddInt32("i", i);
		running.looper->PostMessage(&message, running.recorder);
	}
	running.looper->PostMessage('redr', running.recorder);
	// 'redr' was posted last, so once it arrives all four numbers have been through the filter and
	// the exact count below is final.
	ASSERT_TRUE(other->WaitFor(1));
	ASSERT_TRUE(running.recorder->WaitFor(2));
	std::vector<YMessage> got = running.recorder->Messages();
	ASSERT_EQ(got.size(), 2u);
	int32 value;
	got[1].FindInt32("i", &value);
	EXPECT_EQ(value, 2);
	EXPECT_EQ(other->Messages()[0].what, uint32('redr'));
	ASSERT_TRUE(running.looper->Lock());
	running.looper->RemoveHandler(other);
	running.looper->Unlock();
	delete other;
}

// A view that removes itself from inside its own filter.
class SelfDeleting : public YMessageFilter
{
public:
	// The owner is the address of the test's own pointer, so the filter can both delete the
	// handler and leave null behind as a sign that it ran.
	SelfDeleting(YHandler** owner, YHandler* redirect)
	    : YMessageFilter('dele'), fOwner(owner), fRedirect(redirect)
	{
	}
	filter_result Filter(YMessage*, YHandler** target) override
	{
		// Everything needed afterwards is copied first: deleting the handler
		// deletes this filter too.
		YHandler* redirect = fRedirect;
		YHandler** owner = fOwner;
		delete *owner;
		*owner = nullptr;
		if (redirect != nullptr)
			*target = redirect;
		// The answer is the same with or without a redirect. When the target was not replaced, the
		// loop itself has to notice that the handler is gone.
		return Y_DISPATCH_MESSAGE;
	}
	YHandler** fOwner;
	YHandler* fRedirect;
};

TEST(MessageFilterTest, AFilterMayDeleteItsOwnHandler)
{
	RunningLooper running;
	Recorder* doomed = new Recorder("doomed");
	// A separate base pointer is needed because the address of a Recorder pointer cannot be passed
	// as a YHandler**.
	YHandler* doomedHandler = doomed;
	Recorder* second = new Recorder("second");
	YHandler* secondHandler = second;
	ASSERT_TRUE(running.looper->Lock());
	running.looper->AddHandler(doomed);
	running.looper->AddHandler(second);
	doomed->AddFilter(new SelfDeleting(&doomedHandler, nullptr));
	// This redirect goes to the recorder, which outlives both deletions.
	second->AddFilter(new SelfDeleting(&secondHandler, running.recorder));
	running.looper->Unlock();

	running.looper->PostMessage('dele', doomed);
	running.looper->PostMessage('dele', second);
	running.looper->PostMessage('last', running.recorder);
	// The first message dies with its handler; the second reaches the living
	// handler its filter named; the loop goes on.
	ASSERT_TRUE(running.recorder->WaitFor(2));
	std::vector<YMessage> got = running.recorder->Messages();
	EXPECT_EQ(got[0].what, uint32('dele'));
	EXPECT_EQ(got[1].what, uint32('last'));
	// 'last' was handled after both filters, so its arrival means these pointers have their final
	// values.
	EXPECT_EQ(doomedHandler, nullptr);
	EXPECT_EQ(secondHandler, nullptr);
}

} // namespace
