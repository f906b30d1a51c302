// The object that handles messages: a looper delivers each message to one
// handler's MessageReceived on the looper's thread, with the looper locked. A
// handler belongs to at most one looper (AddHandler), may pass what it does not
// handle to its next handler, filters messages before they reach it, answers
// scripting requests through ResolveSpecifier, and keeps observers that receive
// its notices (SendNotices), in this process or in others.
//
// Every handler has a token that messengers and queued messages refer to, so a
// handler that is deleted is simply no longer found: messages still addressed
// to it are dropped.
#pragma once

#include "app/Archivable.h"
#include "support/List.h"
#include "support/String.h"
#include "support/SupportDefs.h"

#include <atomic>
#include <memory>

class YLooper;
class YMessage;
class YMessageFilter;
class YMessenger;

namespace YAppPrivate {
class ObserverList;
class HandlerAccess;
} // namespace YAppPrivate

class YHandler : public YArchivable
{
public:
	explicit YHandler(const char* name = nullptr);
	// Restores string "_name".
	explicit YHandler(YMessage* archive);
	// Removes the handler from its looper and deletes its filters.
	virtual ~YHandler();

	static YArchivable* Instantiate(YMessage* archive);
	status_t Archive(YMessage* into, bool deep = true) const override;

	// The base passes the message to the next handler; without one it
	// answers the scripting requests it takes (ResolveSpecifier) and
	// Y_GET_SUPPORTED_SUITES, and Y_MESSAGE_NOT_UNDERSTOOD to any other sender
	// that waits. (Observer requests never get here: the looper takes them.)
	virtual void MessageReceived(YMessage* message);

	YLooper* Looper() const;
	void SetName(const char* name);
	const char* Name() const;

	virtual void SetNextHandler(YHandler* handler);
	YHandler* NextHandler() const;

	// Filters run before MessageReceived, in the order added; the handler owns
	// them. A filter belongs to one handler or looper at a time.
	virtual void AddFilter(YMessageFilter* filter);
	virtual bool RemoveFilter(YMessageFilter* filter);
	// Replaces (and deletes) the filters with those of `filters`; the handler
	// takes the filters, the list stays the caller's.
	virtual void SetFilterList(YList* filters);
	YList* FilterList();

	// Locks the handler's looper, checking that the handler still belongs to it.
	bool LockLooper();
	status_t LockLooperWithTimeout(bigtime_t timeout);
	void UnlockLooper();

	// Scripting: the handler that takes the message at this specifier, or null
	// when this one has answered it. The base takes "Suites", "Messenger" and
	// "InternalName" and answers anything else with Y_MESSAGE_NOT_UNDERSTOOD
	// and "error" Y_BAD_SCRIPT_SYNTAX.
	virtual YHandler* ResolveSpecifier(YMessage* message, int32 index, YMessage* specifier,
	                                   int32 form, const char* property);
	// Adds string "suites" and flattened property tables "messages".
	virtual status_t GetSupportedSuites(YMessage* data);

	// Observing: this handler watches the handler that `target` names, here or
	// in another process (it must belong to a looper to be told).
	status_t StartWatching(YMessenger target, uint32 what);
	status_t StartWatchingAll(YMessenger target);
	status_t StopWatching(YMessenger target, uint32 what);
	status_t StopWatchingAll(YMessenger target);
	// Observed: `observer` (a handler of this process) watches this handler.
	status_t StartWatching(YHandler* observer, uint32 what);
	status_t StartWatchingAll(YHandler* observer);
	status_t StopWatching(YHandler* observer, uint32 what);
	status_t StopWatchingAll(YHandler* observer);
	// Sends every observer of `what` (and every observer of all codes) the
	// notice Y_OBSERVER_NOTICE_CHANGE: the fields of `notice` (none when null)
	// with int32 "oz:observe_change_what" = `what`. Observers that are gone
	// are dropped.
	virtual void SendNotices(uint32 what, const YMessage* notice = nullptr);
	bool IsWatched() const;

private:
	friend class YLooper;
	friend class YApplication;
	friend class YAppPrivate::HandlerAccess;

	void _Init(const char* name);
	status_t _SendObserverRequest(YMessenger target, uint32 command, uint32 what);
	YAppPrivate::ObserverList& _Observers();

	int32 fToken;
	YString fName;
	// Set under its looper's lock; read by posters that hold no lock.
	std::atomic<YLooper*> fLooper;
	YHandler* fNextHandler;
	YList fFilters;
	std::unique_ptr<YAppPrivate::ObserverList> fObservers;
};
