// Sends a model message to a target when invoked: the base of controls and
// menu items. It owns its message; the target is a messenger, so an invoker
// never holds a pointer to a handler that may be gone.
#pragma once

#include "app/AppDefs.h"
#include "app/Messenger.h"
#include "support/SupportDefs.h"

class YHandler;
class YLooper;
class YMessage;

class YInvoker
{
public:
	YInvoker();
	// Takes the message over.
	YInvoker(YMessage* message, const YHandler* handler, const YLooper* looper = nullptr);
	YInvoker(YMessage* message, YMessenger target);
	virtual ~YInvoker();
	YInvoker(const YInvoker&) = delete;
	YInvoker& operator=(const YInvoker&) = delete;

	// Takes the message over (deleting the one before); null leaves none.
	virtual status_t SetMessage(YMessage* message);
	YMessage* Message() const { return fMessage; }
	uint32 Command() const;

	virtual status_t SetTarget(const YHandler* handler, const YLooper* looper = nullptr);
	virtual status_t SetTarget(YMessenger target);
	bool IsTargetLocal() const;
	YHandler* Target(YLooper** looper = nullptr) const;
	YMessenger Messenger() const { return fTarget; }

	// Where replies to the invoked messages go (the application when null).
	virtual status_t SetHandlerForReply(YHandler* handler);
	YHandler* HandlerForReply() const;

	// Sends `message`, or a copy of the model message when null (Y_BAD_VALUE
	// without either), waiting at most Timeout() for room in the queue.
	virtual status_t Invoke(YMessage* message = nullptr);
	// Invoke with the kind of change noted, for controls that also send
	// notices of that kind to their observers (InvokeKind).
	status_t InvokeNotify(YMessage* message, uint32 kind = Y_CONTROL_INVOKED);
	status_t SetTimeout(bigtime_t timeout);
	bigtime_t Timeout() const { return fTimeout; }

protected:
	// The kind of the invocation in progress: Y_CONTROL_INVOKED outside
	// InvokeNotify. `notify` tells whether InvokeNotify is running.
	uint32 InvokeKind(bool* notify = nullptr);
	void BeginInvokeNotify(uint32 kind = Y_CONTROL_INVOKED);
	void EndInvokeNotify();

private:
	YMessage* fMessage; // owned
	YMessenger fTarget;
	YMessenger fReplyTo; // a messenger, so a deleted handler is never reached
	bigtime_t fTimeout;
	uint32 fNotifyKind;
	bool fNotifying;
};
