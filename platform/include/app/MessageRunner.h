// Sends a message to a target again and again: every `interval` microseconds,
// `count` times (-1 for ever), with replies going to `replyTo`. Deleting the
// runner stops it; once the destructor returns, nothing more is sent. A target
// that is gone ends the sending. All runners of the process share one thread.
#pragma once

#include "app/Messenger.h"
#include "support/SupportDefs.h"

class YMessage;

class YMessageRunner
{
public:
	YMessageRunner(YMessenger target, const YMessage* message, bigtime_t interval,
	               int32 count = -1);
	YMessageRunner(YMessenger target, const YMessage& message, bigtime_t interval,
	               int32 count = -1);
	YMessageRunner(YMessenger target, const YMessage* message, bigtime_t interval, int32 count,
	               YMessenger replyTo);
	virtual ~YMessageRunner();
	YMessageRunner(const YMessageRunner&) = delete;
	YMessageRunner& operator=(const YMessageRunner&) = delete;

	// Y_BAD_VALUE for a missing message, an interval of 0 or less, or a count
	// of 0.
	status_t InitCheck() const;
	// The next message goes out one interval from now.
	status_t SetInterval(bigtime_t interval);
	// Counts from now on.
	status_t SetCount(int32 count);
	// Y_BAD_VALUE once the runner has sent its last message.
	status_t GetInfo(bigtime_t* interval, int32* count) const;

private:
	void _Start(YMessenger target, const YMessage* message, bigtime_t interval, int32 count,
	            YMessenger replyTo);

	int32 fId; // the runner's entry in the shared thread's table, < 0 when none
	status_t fStatus;
};
