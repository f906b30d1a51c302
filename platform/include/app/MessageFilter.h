// Looks at messages before their handler does: a filter can let a message
// through, stop it, or send it to another handler. It selects messages by
// command, by how they came (dropped or posted) and by where from (this process
// or another), then calls its hook function or its Filter.
//
// A filter may delete its own handler (a view removing itself): the looper then
// stops at once, unless the filter has named another, living target.
#pragma once

#include "support/SupportDefs.h"

class YHandler;
class YLooper;
class YMessage;
class YMessageFilter;

enum filter_result { Y_SKIP_MESSAGE = 0, Y_DISPATCH_MESSAGE = 1 };

typedef filter_result (*filter_hook)(YMessage* message, YHandler** target, YMessageFilter* filter);

enum message_delivery { Y_ANY_DELIVERY, Y_DROPPED_DELIVERY, Y_PROGRAMMED_DELIVERY };
enum message_source { Y_ANY_SOURCE, Y_REMOTE_SOURCE, Y_LOCAL_SOURCE };

class YMessageFilter
{
public:
	// Messages with this command, from anywhere.
	explicit YMessageFilter(uint32 command, filter_hook hook = nullptr);
	// Every command.
	YMessageFilter(message_delivery delivery, message_source source, filter_hook hook = nullptr);
	YMessageFilter(message_delivery delivery, message_source source, uint32 command,
	               filter_hook hook = nullptr);
	// A copy belongs to no handler.
	YMessageFilter(const YMessageFilter& other);
	YMessageFilter& operator=(const YMessageFilter& other);
	virtual ~YMessageFilter();

	// Called for each selected message when there is no hook; the base
	// dispatches. `target` may be changed to send the message elsewhere.
	virtual filter_result Filter(YMessage* message, YHandler** target);

	message_delivery MessageDelivery() const { return fDelivery; }
	message_source MessageSource() const { return fSource; }
	uint32 Command() const { return fCommand; }
	bool FiltersAnyCommand() const { return fAnyCommand; }
	// The looper of the handler (or the looper) the filter belongs to.
	YLooper* Looper() const;

	// Whether the filter selects the message; then its hook or Filter runs.
	bool Selects(const YMessage* message) const;
	filter_result Apply(YMessage* message, YHandler** target);

private:
	friend class YHandler;
	friend class YLooper;

	uint32 fCommand;
	bool fAnyCommand;
	message_delivery fDelivery;
	message_source fSource;
	filter_hook fHook;
	YHandler* fOwner; // the handler or looper the filter belongs to
};
