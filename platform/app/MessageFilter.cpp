// YMessageFilter: selecting messages and running the hook or Filter.
#include "app/MessageFilter.h"

#include "app/Handler.h"
#include "app/Message.h"

// Matches messages against a filter's criteria and runs the filter's action on them. Selects
// requires command, delivery and source all to agree, while Apply prefers the hook and falls back
// on Filter. Apply does not test the criteria itself, so a caller that wants them honoured asks
// Selects first.
YMessageFilter::YMessageFilter(uint32 command, filter_hook hook)
    : fCommand(command), fAnyCommand(false), fDelivery(Y_ANY_DELIVERY), fSource(Y_ANY_SOURCE),
      fHook(hook), fOwner(nullptr)
{
}

// The 0 is never compared, because fAnyCommand makes Selects skip the command; 0 thus remains
// usable as a real command.
YMessageFilter::YMessageFilter(message_delivery delivery, message_source source, filter_hook hook)
    : fCommand(0), fAnyCommand(true), fDelivery(delivery), fSource(source), fHook(hook),
      fOwner(nullptr)
{
}

YMessageFilter::YMessageFilter(message_delivery delivery, message_source source, uint32 command,
                               filter_hook hook)
    : fCommand(command), fAnyCommand(false), fDelivery(delivery), fSource(source), fHook(hook),
      fOwner(nullptr)
{
}

// The copy starts without an owner, so its Looper() is null even when the original's is not.
YMessageFilter::YMessageFilter(const YMessageFilter& other)
    : fCommand(other.fCommand), fAnyCommand(other.fAnyCommand), fDelivery(other.fDelivery),
      fSource(other.fSource), fHook(other.fHook), fOwner(nullptr)
{
}

YMessageFilter& YMessageFilter::operator=(const YMessageFilter& other)
{
	fCommand = other.fCommand;
	fAnyCommand = other.fAnyCommand;
	fDelivery = other.fDelivery;
	fSource = other.fSource;
	fHook = other.fHook;
	// fOwner is left as it was: assignment changes what is filtered, not whom this filter belongs
	// to.
	return *this;
}

YMessageFilter::~YMessageFilter() {}

filter_result YMessageFilter::Filter(YMessage* message, YHandler** target)
{
	Y_UNUSED(message);
	Y_UNUSED(target);
	return Y_DISPATCH_MESSAGE;
}

YLooper* YMessageFilter::Looper() const
{
	return fOwner != nullptr ? fOwner->Looper() : nullptr;
}

bool YMessageFilter::Selects(const YMessage* message) const
{
	if (!fAnyCommand && message->what != fCommand)
		return false;
	// Y_ANY_DELIVERY meets neither delivery test and so lets dropped and programmed messages
	// through.
	if (fDelivery == Y_DROPPED_DELIVERY && !message->WasDropped())
		return false;
	if (fDelivery == Y_PROGRAMMED_DELIVERY && message->WasDropped())
		return false;
	if (fSource == Y_REMOTE_SOURCE && !message->IsSourceRemote())
		return false;
	if (fSource == Y_LOCAL_SOURCE && message->IsSourceRemote())
		return false;
	return true;
}

filter_result YMessageFilter::Apply(YMessage* message, YHandler** target)
{
	return fHook != nullptr ? fHook(message, target, this) : Filter(message, target);
}
