// YHandler: its token, filters, looper locking, the base scripting answers,
// and its observers.
#include "app/Handler.h"

#include "app/AppDefs.h"
#include "app/HandlerTable.h"
#include "app/Looper.h"
#include "app/LooperLock.h"
#include "app/Message.h"
#include "app/MessageFilter.h"
#include "app/Messenger.h"
#include "app/MessengerPrivate.h"
#include "app/ObserverRequests.h"
#include "app/PropertyInfo.h"
#include "support/Errors.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

using YAppPrivate::HandlerTable;
using YAppPrivate::LooperEntry;

namespace YAppPrivate {

// How long a notice may wait for room in an observer's queue; a looper that
// stays full that long misses it rather than stall the sender.
constexpr bigtime_t kNoticeTimeout = 500000;

// Who watches a handler, by the code they asked for.
class ObserverList
{
public:
	status_t Add(const YMessenger& observer, uint32 what)
	{
		std::lock_guard<std::mutex> guard(fLock);
		std::vector<YMessenger>& list = fObservers[what];
		// An observer stands once under each code, however often it asks, so a single Remove is
		// enough to end that watch.
		if (std::find(list.begin(), list.end(), observer) == list.end())
			list.push_back(observer);
		return Y_OK;
	}

	status_t Remove(const YMessenger& observer, uint32 what)
	{
		std::lock_guard<std::mutex> guard(fLock);
		if (what == Y_OBSERVER_OBSERVE_ALL) {
			// Stopping all ends every watch of that observer.
			for (auto& [code, list] : fObservers)
				list.erase(std::remove(list.begin(), list.end(), observer), list.end());
			return Y_OK;
		}
		// Y_BAD_VALUE means that no list exists for this code. Lists stay in the map once emptied,
		// so after an earlier watch has ended the answer is Y_OK.
		auto found = fObservers.find(what);
		if (found == fObservers.end())
			return Y_BAD_VALUE;
		found->second.erase(std::remove(found->second.begin(), found->second.end(), observer),
		                    found->second.end());
		return Y_OK;
	}

	// Returns a copy, so SendNotices can send without the lock and call Drop in the middle of its
	// loop; fLock is not recursive and would deadlock there.
	std::vector<YMessenger> ObserversOf(uint32 what)
	{
		std::lock_guard<std::mutex> guard(fLock);
		std::vector<YMessenger> found;
		for (uint32 code : {what, Y_OBSERVER_OBSERVE_ALL}) {
			auto list = fObservers.find(code);
			if (list == fObservers.end())
				continue;
			for (const YMessenger& observer : list->second) {
				// An observer that watches both code 7 and everything gets one notice for 7, not
				// two.
				if (std::find(found.begin(), found.end(), observer) == found.end())
					found.push_back(observer);
			}
			// Both codes of the loop are the same here, so a second round would only search the
			// same list again.
			if (what == Y_OBSERVER_OBSERVE_ALL)
				break;
		}
		return found;
	}

	// Forgets an observer under every code, for one that turned out to be gone.
	void Drop(const YMessenger& observer)
	{
		std::lock_guard<std::mutex> guard(fLock);
		for (auto& [code, list] : fObservers)
			list.erase(std::remove(list.begin(), list.end(), observer), list.end());
	}

	bool IsEmpty()
	{
		std::lock_guard<std::mutex> guard(fLock);
		// The lists have to be looked at one by one, since removing observers leaves empty lists
		// behind in the map.
		for (auto& [code, list] : fObservers) {
			if (!list.empty())
				return false;
		}
		return true;
	}

private:
	std::mutex fLock;
	std::map<uint32, std::vector<YMessenger>> fObservers;
};

// Gives the free function handle_observer_request its way to a handler's _Observers().
class HandlerAccess
{
public:
	static void HandleObserverRequest(YHandler* handler, YMessage* request)
	{
		YMessenger observer;
		uint32 what;
		// Reads the two fields that _SendObserverRequest writes; if either is missing, the list
		// stays as it is and the status says why.
		status_t status = request->FindMessenger("oz:observer", &observer);
		if (status == Y_OK)
			status = request->FindUInt32("oz:observe_what", &what);
		if (status == Y_OK) {
			// Whatever is not Y_OBSERVER_START is treated as a stop, so callers must pass on only
			// the two observer commands.
			status = request->what == Y_OBSERVER_START
			             ? handler->_Observers().Add(observer, what)
			             : handler->_Observers().Remove(observer, what);
		}
		// _SendObserverRequest does not wait, so this answer is for senders that ask
		// synchronously; "error" is present on success too, holding Y_OK.
		if (request->IsSourceWaiting()) {
			YMessage reply(Y_REPLY);
			reply.AddInt32("error", status);
			request->SendReply(&reply);
		}
	}
};

void handle_observer_request(YHandler* handler, YMessage* request)
{
	HandlerAccess::HandleObserverRequest(handler, request);
}

} // namespace YAppPrivate

YHandler::YHandler(const char* name) : fToken(-1), fLooper(nullptr), fNextHandler(nullptr)
{
	_Init(name);
}

YHandler::YHandler(YMessage* archive)
    : YArchivable(archive), fToken(-1), fLooper(nullptr), fNextHandler(nullptr)
{
	// Stays null when there is no archive or it holds no name.
	const char* name = nullptr;
	if (archive != nullptr)
		archive->FindString("_name", &name);
	_Init(name);
}

void YHandler::_Init(const char* name)
{
	fName.SetTo(name);
	// From here on the token stands for this handler in the table, which is how messengers and
	// LockLooper find it.
	fToken = HandlerTable::Default().AddHandler(this);
}

YHandler::~YHandler()
{
	YLooper* looper = fLooper;
	// A looper is a handler too and may be its own looper; by now its YLooper part is already
	// destroyed, so it must not be called.
	if (looper != nullptr && looper != this)
		looper->RemoveHandler(this);
	HandlerTable::Default().RemoveHandler(fToken);
	for (int32 i = 0; i < fFilters.CountItems(); i++) {
		YMessageFilter* filter = static_cast<YMessageFilter*>(fFilters.ItemAt(i));
		// The handler owns its filters. Clearing the owner first means that no filter refers to a
		// half-destroyed handler while it is deleted.
		filter->fOwner = nullptr;
		delete filter;
	}
}

YArchivable* YHandler::Instantiate(YMessage* archive)
{
	// The archive must name the class, or the caller gets null; a handler made here belongs to the
	// caller.
	if (!validate_instantiation(archive, "YHandler"))
		return nullptr;
	return new YHandler(archive);
}

status_t YHandler::Archive(YMessage* into, bool deep) const
{
	status_t status = YArchivable::Archive(into, deep);
	// An unnamed handler writes no "_name" field, which the archive constructor reads back as no
	// name.
	if (status == Y_OK && !fName.IsEmpty())
		status = into->AddString("_name", fName.String());
	return status;
}

void YHandler::MessageReceived(YMessage* message)
{
	// With a next handler set, the message is passed on whole, so the answers below come only from
	// the last handler of a chain.
	if (fNextHandler != nullptr) {
		fNextHandler->MessageReceived(message);
		return;
	}
	if (message->what == Y_GET_SUPPORTED_SUITES) {
		YMessage reply(Y_REPLY);
		status_t status = GetSupportedSuites(&reply);
		if (status != Y_OK)
			reply.AddInt32("error", status);
		message->SendReply(&reply);
		return;
	}
	int32 index;
	YMessage specifier;
	int32 form;
	const char* property = nullptr;
	// Only a direct "get" of a named property is answered here; other forms and commands fall
	// through to the refusal at the end.
	if (message->what == Y_GET_PROPERTY &&
	    message->GetCurrentSpecifier(&index, &specifier, &form, &property) == Y_OK &&
	    form == Y_DIRECT_SPECIFIER && property != nullptr) {
		YMessage reply(Y_REPLY);
		if (strcmp(property, "Suites") == 0) {
			GetSupportedSuites(&reply);
		} else if (strcmp(property, "Messenger") == 0) {
			reply.AddMessenger("result", YMessenger(this));
		} else if (strcmp(property, "InternalName") == 0) {
			// Name() is null for an unnamed handler, which is reported as an empty string.
			reply.AddString("result", Name() != nullptr ? Name() : "");
		} else {
			reply.what = Y_MESSAGE_NOT_UNDERSTOOD;
			reply.AddInt32("error", Y_BAD_SCRIPT_SYNTAX);
		}
		message->SendReply(&reply);
		return;
	}
	// A waiting sender is told that nobody understood the message, rather than getting the bare
	// Y_NO_REPLY sent when the message is destroyed.
	if (message->IsSourceWaiting()) {
		YMessage reply(Y_MESSAGE_NOT_UNDERSTOOD);
		reply.AddInt32("error", Y_BAD_SCRIPT_SYNTAX);
		message->SendReply(&reply);
	}
}

YLooper* YHandler::Looper() const
{
	return fLooper;
}

void YHandler::SetName(const char* name)
{
	fName.SetTo(name);
}

const char* YHandler::Name() const
{
	// An empty name and no name are the same to callers: both give null.
	return fName.IsEmpty() ? nullptr : fName.String();
}

void YHandler::SetNextHandler(YHandler* handler)
{
	// A handler that is its own next handler would make MessageReceived call itself without end.
	if (handler == this)
		return;
	fNextHandler = handler;
}

YHandler* YHandler::NextHandler() const
{
	return fNextHandler;
}

void YHandler::AddFilter(YMessageFilter* filter)
{
	// A filter serves one handler at a time, so one that already has an owner is ignored and must
	// first be removed from it.
	if (filter == nullptr || filter->fOwner != nullptr)
		return;
	filter->fOwner = this;
	fFilters.AddItem(filter);
}

bool YHandler::RemoveFilter(YMessageFilter* filter)
{
	if (filter == nullptr || !fFilters.RemoveItem(filter))
		return false;
	// Ownership goes back to the caller: this handler will no longer delete the filter.
	filter->fOwner = nullptr;
	return true;
}

void YHandler::SetFilterList(YList* filters)
{
	// The old filters are deleted, not handed back, so pointers to them are dead after this call.
	for (int32 i = 0; i < fFilters.CountItems(); i++) {
		YMessageFilter* filter = static_cast<YMessageFilter*>(fFilters.ItemAt(i));
		filter->fOwner = nullptr;
		delete filter;
	}
	fFilters.MakeEmpty();
	if (filters == nullptr)
		return;
	// The handler takes the filters but not the list that held them. AddFilter skips entries that
	// are null or already owned.
	for (int32 i = 0; i < filters->CountItems(); i++)
		AddFilter(static_cast<YMessageFilter*>(filters->ItemAt(i)));
}

YList* YHandler::FilterList()
{
	// The handler's own list, not a copy. Changes should go through AddFilter and RemoveFilter,
	// which keep each filter's owner in step.
	return &fFilters;
}

bool YHandler::LockLooper()
{
	return LockLooperWithTimeout(Y_INFINITE_TIMEOUT) == Y_OK;
}

status_t YHandler::LockLooperWithTimeout(bigtime_t timeout)
{
	HandlerTable& table = HandlerTable::Default();
	// Goes through the table by token instead of using fLooper, which may change while no lock is
	// held.
	int32 looper = table.LooperOf(fToken);
	LooperEntry entry;
	// Y_BAD_VALUE means that the handler belongs to no looper, or to one the table no longer
	// knows.
	if (looper < 0 || !table.FindLooper(looper, &entry))
		return Y_BAD_VALUE;
	status_t status = entry.lock->Lock(timeout);
	if (status != Y_OK)
		return status;
	// The handler may have moved during the wait. If it went from looper 5 to looper 9, the lock
	// just taken is the wrong one: it is released and Y_MISMATCHED_VALUES tells the caller to look
	// again.
	if (table.LooperOf(fToken) != looper) {
		entry.lock->Unlock();
		return Y_MISMATCHED_VALUES;
	}
	return Y_OK;
}

void YHandler::UnlockLooper()
{
	// Call this only after a successful LockLooper; with no looper set it does nothing.
	if (YLooper* looper = fLooper)
		looper->Unlock();
}

YHandler* YHandler::ResolveSpecifier(YMessage* message, int32 index, YMessage* specifier,
                                     int32 form, const char* property)
{
	Y_UNUSED(index);
	Y_UNUSED(specifier);
	// These three names must match the ones MessageReceived answers, or a message would be
	// accepted here and then refused there.
	if (message->what == Y_GET_PROPERTY && form == Y_DIRECT_SPECIFIER && property != nullptr &&
	    (strcmp(property, "Suites") == 0 || strcmp(property, "Messenger") == 0 ||
	     strcmp(property, "InternalName") == 0))
		return this;
	// Null tells the caller that the message is dealt with, because the refusal has already been
	// sent from here.
	YMessage reply(Y_MESSAGE_NOT_UNDERSTOOD);
	reply.AddInt32("error", Y_BAD_SCRIPT_SYNTAX);
	reply.AddString("message", "Didn't understand the specifier(s)");
	message->SendReply(&reply);
	return nullptr;
}

status_t YHandler::GetSupportedSuites(YMessage* data)
{
	if (data == nullptr)
		return Y_BAD_VALUE;
	// The empty last entry ends the table, so new properties go before it.
	static const property_info kHandlerProperties[] = {{"Suites",
	                                                    {Y_GET_PROPERTY},
	                                                    {Y_DIRECT_SPECIFIER},
	                                                    "get Suites # the supported suites",
	                                                    0,
	                                                    {},
	                                                    {},
	                                                    {}},
	                                                   {"Messenger",
	                                                    {Y_GET_PROPERTY},
	                                                    {Y_DIRECT_SPECIFIER},
	                                                    "get Messenger # a messenger to it",
	                                                    0,
	                                                    {Y_MESSENGER_TYPE},
	                                                    {},
	                                                    {}},
	                                                   {"InternalName",
	                                                    {Y_GET_PROPERTY},
	                                                    {Y_DIRECT_SPECIFIER},
	                                                    "get InternalName # the handler's name",
	                                                    0,
	                                                    {Y_STRING_TYPE},
	                                                    {},
	                                                    {}},
	                                                   {}};
	status_t status = data->AddString("suites", "suite/vnd.Oz-handler");
	if (status == Y_OK) {
		YPropertyInfo info(kHandlerProperties);
		status = data->AddFlat("messages", &info);
	}
	return status;
}

// ---- Observers ------------------------------------------------------------------

YAppPrivate::ObserverList& YHandler::_Observers()
{
	// Made on first use, so a handler that nobody has watched carries only a null pointer, which
	// SendNotices and IsWatched test for.
	if (fObservers == nullptr)
		fObservers = std::make_unique<YAppPrivate::ObserverList>();
	return *fObservers;
}

status_t YHandler::_SendObserverRequest(YMessenger target, uint32 command, uint32 what)
{
	// The target sends its notices back to this messenger, so a handler that cannot be reached is
	// refused before anything is sent.
	YMessenger self(this);
	if (!self.IsValid())
		return Y_BAD_HANDLER;
	YMessage request(command);
	request.AddMessenger("oz:observer", self);
	request.AddUInt32("oz:observe_what", what);
	// Does not wait for an answer: Y_OK says that the request was delivered, not that the target
	// has added or removed the observer.
	return target.SendMessage(&request, static_cast<YHandler*>(nullptr),
	                          YAppPrivate::kNoticeTimeout);
}

// Here this handler is the one that watches, and `target` is the one watched. The overload taking
// a YHandler pointer works the other way round.
status_t YHandler::StartWatching(YMessenger target, uint32 what)
{
	return _SendObserverRequest(target, Y_OBSERVER_START, what);
}

status_t YHandler::StartWatchingAll(YMessenger target)
{
	return StartWatching(target, Y_OBSERVER_OBSERVE_ALL);
}

status_t YHandler::StopWatching(YMessenger target, uint32 what)
{
	return _SendObserverRequest(target, Y_OBSERVER_STOP, what);
}

status_t YHandler::StopWatchingAll(YMessenger target)
{
	return StopWatching(target, Y_OBSERVER_OBSERVE_ALL);
}

status_t YHandler::StartWatching(YHandler* observer, uint32 what)
{
	if (observer == nullptr)
		return Y_BAD_VALUE;
	YMessenger messenger(observer);
	if (!messenger.IsValid())
		return Y_BAD_HANDLER;
	// The observer watches this handler, so it goes straight into this handler's own list and no
	// message is sent.
	return _Observers().Add(messenger, what);
}

status_t YHandler::StartWatchingAll(YHandler* observer)
{
	return StartWatching(observer, Y_OBSERVER_OBSERVE_ALL);
}

status_t YHandler::StopWatching(YHandler* observer, uint32 what)
{
	if (observer == nullptr)
		return Y_BAD_VALUE;
	YMessenger messenger(observer);
	if (!messenger.IsValid())
		return Y_BAD_HANDLER;
	// The messenger is built afresh and matched by equality with the one StartWatching stored.
	return _Observers().Remove(messenger, what);
}

status_t YHandler::StopWatchingAll(YHandler* observer)
{
	return StopWatching(observer, Y_OBSERVER_OBSERVE_ALL);
}

void YHandler::SendNotices(uint32 what, const YMessage* notice)
{
	// Nobody has ever watched, so the message need not be built.
	if (fObservers == nullptr)
		return;
	YMessage message(Y_OBSERVER_NOTICE_CHANGE);
	if (notice != nullptr) {
		// Works on a copy, so the caller's notice keeps its code and fields.
		message = *notice;
		message.what = Y_OBSERVER_NOTICE_CHANGE;
		// A notice that is itself a forwarded one already holds these two fields, and a reader
		// would find the old values first.
		message.RemoveName(Y_OBSERVE_WHAT_CHANGE);
		message.RemoveName(Y_OBSERVE_ORIGINAL_WHAT);
		// The notice's own code is kept in this field because `what` now says
		// Y_OBSERVER_NOTICE_CHANGE.
		message.AddInt32(Y_OBSERVE_ORIGINAL_WHAT, static_cast<int32>(notice->what));
	}
	message.AddInt32(Y_OBSERVE_WHAT_CHANGE, static_cast<int32>(what));
	for (const YMessenger& observer : fObservers->ObserversOf(what)) {
		status_t status = observer.SendMessage(&message, static_cast<YHandler*>(nullptr),
		                                       YAppPrivate::kNoticeTimeout);
		// Drops only observers that no longer exist; one whose queue stayed full misses this
		// notice and gets the next.
		if (status == Y_BAD_PORT_ID || status == Y_BAD_HANDLER || status == Y_BAD_TEAM_ID)
			fObservers->Drop(observer);
	}
}

bool YHandler::IsWatched() const
{
	// A list that was made but has emptied again counts as not watched.
	return fObservers != nullptr && !fObservers->IsEmpty();
}
