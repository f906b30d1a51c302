// YInvoker: its model message, its target, replies, and the notify kind.
#include "app/Invoker.h"

#include "AppTestSupport.h"
#include "support/Errors.h"

#include <gtest/gtest.h>

using app_test::RunningLooper;

namespace {

// Notes the kind from inside Invoke, the point that both a plain Invoke and InvokeNotify pass
// through, so the test can read it after the call has returned.
class Control : public YInvoker
{
public:
	using YInvoker::YInvoker;
	status_t Invoke(YMessage* message) override
	{
		bool notify;
		kind = InvokeKind(&notify);
		notifying = notify;
		return YInvoker::Invoke(message);
	}
	uint32 kind = 0;
	bool notifying = false;
};

TEST(InvokerTest, InvokesItsTargetWithItsMessage)
{
	RunningLooper target, replies;
	Control control(new YMessage('clck'), target.recorder);
	EXPECT_EQ(control.Command(), uint32('clck'));
	EXPECT_TRUE(control.IsTargetLocal());
	EXPECT_EQ(control.Target(), target.recorder);
	control.SetHandlerForReply(replies.recorder);
	EXPECT_EQ(control.HandlerForReply(), replies.recorder);
	// Each delivery is answered, and both answers must go to the reply handler, not to the target.
	target.recorder->fOnMessage = [](YMessage* message) { message->SendReply('thx!'); };
	// A null message means the model message, 'clck'. A message that is given, as 'othr' below, is
	// sent in its place.
	ASSERT_EQ(control.Invoke(nullptr), Y_OK);
	EXPECT_EQ(control.kind, Y_CONTROL_INVOKED);
	EXPECT_FALSE(control.notifying);
	YMessage other('othr');
	ASSERT_EQ(control.InvokeNotify(&other, Y_CONTROL_MODIFIED), Y_OK);
	EXPECT_EQ(control.kind, Y_CONTROL_MODIFIED);
	EXPECT_TRUE(control.notifying);
	ASSERT_TRUE(target.recorder->WaitFor(2));
	EXPECT_EQ(target.recorder->Messages()[0].what, uint32('clck'));
	EXPECT_EQ(target.recorder->Messages()[1].what, uint32('othr'));
	ASSERT_TRUE(replies.recorder->WaitFor(2));

	control.SetMessage(nullptr);
	// With neither an argument nor a model there is nothing to send.
	EXPECT_EQ(control.Invoke(nullptr), Y_BAD_VALUE);
	control.SetTarget(YMessenger());
	// Here there is a message, but an empty messenger has no port to take it.
	EXPECT_EQ(control.Invoke(&other), Y_BAD_PORT_ID);
}

} // namespace
