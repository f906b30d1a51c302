// YInvoker: the model message, the target messenger and the invocation.
#include "app/Invoker.h"

#include "app/Application.h"
#include "app/Handler.h"
#include "app/Looper.h"
#include "app/Message.h"
#include "support/Errors.h"

YInvoker::YInvoker()
    : fMessage(nullptr), fTimeout(Y_INFINITE_TIMEOUT), fNotifyKind(Y_CONTROL_INVOKED),
      fNotifying(false)
{
}

// The delegated constructor sets the defaults first, so fMessage is valid to delete from then on.
// The message belongs to the invoker from here.
YInvoker::YInvoker(YMessage* message, const YHandler* handler, const YLooper* looper) : YInvoker()
{
	fMessage = message;
	SetTarget(handler, looper);
}

YInvoker::YInvoker(YMessage* message, YMessenger target) : YInvoker()
{
	fMessage = message;
	fTarget = target;
}

YInvoker::~YInvoker()
{
	delete fMessage;
}

status_t YInvoker::SetMessage(YMessage* message)
{
	// Setting the same message again must not delete it, since the pointer would then be kept to
	// freed memory. Null is allowed and leaves the invoker without a model message.
	if (message == fMessage)
		return Y_OK;
	delete fMessage;
	fMessage = message;
	return Y_OK;
}

uint32 YInvoker::Command() const
{
	return fMessage != nullptr ? fMessage->what : 0;
}

status_t YInvoker::SetTarget(const YHandler* handler, const YLooper* looper)
{
	status_t status = Y_OK;
	// With neither a handler nor a looper the target is cleared, and that counts as success.
	// Otherwise the messenger's constructor supplies the status.
	fTarget = handler == nullptr && looper == nullptr ? YMessenger()
	                                                  : YMessenger(handler, looper, &status);
	return status;
}

status_t YInvoker::SetTarget(YMessenger target)
{
	fTarget = target;
	return Y_OK;
}

bool YInvoker::IsTargetLocal() const
{
	return fTarget.IsTargetLocal();
}

YHandler* YInvoker::Target(YLooper** looper) const
{
	return fTarget.Target(looper);
}

status_t YInvoker::SetHandlerForReply(YHandler* handler)
{
	fReplyTo = handler != nullptr ? YMessenger(handler) : YMessenger();
	return Y_OK;
}

YHandler* YInvoker::HandlerForReply() const
{
	return fReplyTo.Target(nullptr);
}

status_t YInvoker::Invoke(YMessage* message)
{
	// A message passed in stands in for the model message for this one call and is not kept.
	// Replies go to the application unless SetHandlerForReply named a valid handler.
	if (message == nullptr)
		message = fMessage;
	if (message == nullptr)
		return Y_BAD_VALUE;
	YMessenger replyTo = fReplyTo.IsValid() ? fReplyTo : oz_app_messenger;
	return fTarget.SendMessage(message, replyTo, fTimeout);
}

status_t YInvoker::InvokeNotify(YMessage* message, uint32 kind)
{
	// There is one kind and one flag per invoker, so a nested call is refused: its EndInvokeNotify
	// would reset the kind while the outer notification is still under way.
	if (fNotifying)
		return Y_WOULD_BLOCK;
	BeginInvokeNotify(kind);
	status_t status = Invoke(message);
	// Reached whether or not the send succeeded, so a failed Invoke does not leave the invoker
	// marked as notifying.
	EndInvokeNotify();
	return status;
}

status_t YInvoker::SetTimeout(bigtime_t timeout)
{
	fTimeout = timeout;
	return Y_OK;
}

uint32 YInvoker::InvokeKind(bool* notify)
{
	if (notify != nullptr)
		*notify = fNotifying;
	return fNotifying ? fNotifyKind : Y_CONTROL_INVOKED;
}

void YInvoker::BeginInvokeNotify(uint32 kind)
{
	fNotifyKind = kind;
	fNotifying = true;
}

void YInvoker::EndInvokeNotify()
{
	fNotifying = false;
	fNotifyKind = Y_CONTROL_INVOKED;
}
