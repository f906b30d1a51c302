// YLooper: its thread and message loop, the route of one message (target,
// scripting resolution, filters, dispatch), locking, handlers and quitting.
#include "app/Looper.h"

#include "app/AppDefs.h"
#include "app/Application.h"
#include "app/Delivery.h"
#include "app/HandlerTable.h"
#include "app/LooperLock.h"
#include "app/LooperPrivate.h"
#include "app/Message.h"
#include "app/MessageFilter.h"
#include "app/MessagePrivate.h"
#include "app/MessageQueue.h"
#include "app/MessengerPrivate.h"
#include "app/ObserverRequests.h"
#include "app/ProcessInstance.h"
#include "support/Errors.h"

using YAppPrivate::HandlerTable;
using YAppPrivate::LooperEntry;
using YAppPrivate::MessageAccess;
using YAppPrivate::MessengerAccess;

namespace {

// Bounds on how far one message may travel between handlers, so that a cycle
// of filters or specifiers cannot hold the looper for ever.
constexpr int kMaxResolveSteps = 64;
// One hop is a pass through one handler's whole filter list, not through a single filter.
constexpr int kMaxFilterHops = 16;
// How long a message handed on to another looper may wait for room there.
constexpr bigtime_t kForwardTimeout = 1000000;

// The looper whose loop runs on this thread, if any.
thread_local const YLooper* tRunningLooper = nullptr;

} // namespace

YLooper::YLooper(const char* name, int32 priority, int32 portCapacity) : YHandler(name)
{
	_Init(name, priority, portCapacity);
}

// The name comes from the handler part of the archive; "_prio" and "_port" are the fields Archive
// writes. A null archive gives the defaults, and _Init replaces a capacity of zero or less.
YLooper::YLooper(YMessage* archive) : YHandler(archive)
{
	int32 priority = Y_NORMAL_PRIORITY;
	int32 capacity = Y_LOOPER_PORT_DEFAULT_CAPACITY;
	if (archive != nullptr) {
		archive->FindInt32("_prio", &priority);
		archive->FindInt32("_port", &capacity);
	}
	_Init(Name(), priority, capacity);
}

void YLooper::_Init(const char* name, int32 priority, int32 portCapacity)
{
	Y_UNUSED(name);
	// The lock and queue are shared with the handler table, so a thread that looked them up there
	// can finish with them even after the looper is deleted.
	fLock = std::make_shared<YAppPrivate::LooperLock>();
	fQueue = std::make_shared<YAppPrivate::MessageQueue>(
	    portCapacity > 0 ? portCapacity : Y_LOOPER_PORT_DEFAULT_CAPACITY);
	fPreferred = nullptr;
	fCurrentMessage = nullptr;
	fThread = -1;
	fPriority = priority;
	fCapacity = portCapacity > 0 ? portCapacity : Y_LOOPER_PORT_DEFAULT_CAPACITY;
	fRunning = false;
	fOwnLoop = false;
	fIsWindow = false;
	// The looper is its own first handler: it sits at index 0 of fHandlers and is found under its
	// own token. fToken comes from the YHandler constructor, which has already run.
	fLooper = this;
	fHandlers.AddItem(static_cast<YHandler*>(this));
	fHandlerTokens[fToken] = this;
	HandlerTable::Default().AddLooper(fToken, this, fLock, fQueue);
	// Left locked for the constructing thread until Run.
	fLock->Lock();
}

YLooper::~YLooper()
{
	// From here on nobody can lock the looper or find it; waiters wake. Its
	// handlers are free of it before it is seen to be gone.
	fLock->Close();
	_RemoveAllHandlers();
	HandlerTable::Default().RemoveLooper(fToken);
	fQueue->Close();
	// Set only if the looper is deleted while a message is being handled; a detached message is no
	// longer in this field and stays with its new owner.
	delete fCurrentMessage;
	fCurrentMessage = nullptr;
	for (int32 i = 0; i < fCommonFilters.CountItems(); i++) {
		YMessageFilter* filter = static_cast<YMessageFilter*>(fCommonFilters.ItemAt(i));
		// The owner is cleared first, so the filter does not point at a half-destroyed looper
		// while its own destructor runs.
		filter->fOwner = nullptr;
		delete filter;
	}
	fCommonFilters.MakeEmpty();
}

// The handlers are let go, not deleted. Only their own fields are changed here; the destructor
// calls RemoveLooper next, which clears the same link in the table for all of them at once.
void YLooper::_RemoveAllHandlers()
{
	for (int32 i = 0; i < fHandlers.CountItems(); i++) {
		YHandler* handler = static_cast<YHandler*>(fHandlers.ItemAt(i));
		if (handler != this)
			handler->fLooper = nullptr;
	}
	fHandlers.MakeEmpty();
	fHandlerTokens.clear();
	fPreferred = nullptr;
	fLooper = nullptr;
}

YArchivable* YLooper::Instantiate(YMessage* archive)
{
	if (!validate_instantiation(archive, "YLooper"))
		return nullptr;
	return new YLooper(archive);
}

status_t YLooper::Archive(YMessage* into, bool deep) const
{
	status_t status = YHandler::Archive(into, deep);
	if (status == Y_OK)
		status = into->AddInt32("_prio", fPriority);
	if (status == Y_OK)
		status = into->AddInt32("_port", fCapacity);
	return status;
}

// ---- Posting -------------------------------------------------------------------

status_t YLooper::PostMessage(uint32 command)
{
	YMessage message(command);
	return PostMessage(&message, nullptr, nullptr);
}

status_t YLooper::PostMessage(YMessage* message)
{
	return PostMessage(message, nullptr, nullptr);
}

status_t YLooper::PostMessage(uint32 command, YHandler* handler, YHandler* replyTo)
{
	YMessage message(command);
	return PostMessage(&message, handler, replyTo);
}

status_t YLooper::PostMessage(YMessage* message, YHandler* handler, YHandler* replyTo)
{
	if (message == nullptr)
		return Y_BAD_VALUE;
	// The handler is the caller's, alive: whether it is this looper's is
	// read from it, not from the process's table.
	int32 handlerToken = -1;
	if (handler != nullptr) {
		// The acquire pairs with the release store in AddHandler, since a post may come from a
		// thread that does not hold this looper's lock. A null handler leaves the token at -1,
		// which _ResolveTarget turns into the preferred handler or the looper.
		if (handler->fLooper.load(std::memory_order_acquire) != this)
			return Y_MISMATCHED_VALUES;
		handlerToken = handler->fToken;
	}
	YMessenger replies = replyTo != nullptr ? YMessenger(replyTo) : oz_app_messenger;
	return _Post(message, handlerToken, &replies, Y_INFINITE_TIMEOUT);
}

// Straight into the queue: the handler was checked, and the looper is this one.
status_t YLooper::_Post(YMessage* message, int32 handlerToken, const YMessenger* replyTo,
                        bigtime_t timeout)
{
	// The queue takes a copy, so the caller keeps its message and may reuse it at once. The reply
	// target is set on the copy alone.
	auto copy = std::make_unique<YMessage>(*message);
	MessageAccess::Routing(*copy).replyTo = *replyTo;
	// The second argument tells whether the caller is on the very thread whose loop pops this
	// queue.
	return YAppPrivate::queue_message(*fQueue, tRunningLooper == this, handlerToken, copy, timeout);
}

// ---- The loop --------------------------------------------------------------------

thread_id YLooper::Run()
{
	if (fRunning)
		return Y_BAD_THREAD_STATE;
	thread_id thread =
	    spawn_thread(_ThreadEntry, Name() != nullptr ? Name() : "looper", fPriority, this);
	if (thread < 0)
		return thread;
	fThread = thread;
	fRunning = true;
	// The thread id must be in place before resume_thread: from then on the loop may run handlers
	// that ask for it, and LooperForThread would not find the looper without it.
	HandlerTable::Default().SetLooperThread(fToken, thread);
	status_t status = resume_thread(thread);
	if (status != Y_OK)
		return status;
	// Gives back the lock taken in _Init. Until this happens the new thread can pop a message but
	// not handle it, so handlers and filters can be added after construction without racing the
	// loop. If another thread holds the lock, it is left alone.
	if (fLock->IsLockedByCaller())
		fLock->Unlock();
	return thread;
}

// Runs the loop in place and returns when it ends. The looper is not deleted here, unlike one
// started with Run, so it remains the caller's to dispose of.
void YLooper::RunOnCallingThread()
{
	fOwnLoop = true;
	fRunning = true;
	fThread = YAppPrivate::current_thread();
	HandlerTable::Default().SetLooperThread(fToken, fThread);
	if (fLock->IsLockedByCaller())
		fLock->Unlock();
	_Loop();
	// The thread lives on after the loop, so without this LooperForThread would go on naming this
	// looper for it.
	HandlerTable::Default().SetLooperThread(fToken, -1);
}

int32 YLooper::_ThreadEntry(void* data)
{
	YLooper* looper = static_cast<YLooper*>(data);
	looper->_Loop();
	if (looper->fOwnLoop)
		return Y_OK;
	// Deleted on its own thread, locked, so no other thread is inside it.
	looper->fLock->Lock();
	delete looper;
	return Y_OK;
}

void YLooper::_Loop()
{
	tRunningLooper = this;
	while (true) {
		// The wait for a message happens without the lock, so other threads can lock the looper
		// while it is idle. The lock is then held for the whole handling of one message.
		std::unique_ptr<YMessage> message = fQueue->Pop();
		if (message == nullptr)
			break;
		if (fLock->Lock() != Y_OK)
			break;
		// Ownership passes as a plain pointer because a handler may keep the message through
		// DetachCurrentMessage.
		_HandleOne(message.release());
		// Read right after handling, so a Quit made by a handler ends the loop before another
		// message is popped, even if some are still queued.
		bool quit = fQueue->QuitRequested();
		fLock->Unlock();
		if (quit)
			break;
	}
	tRunningLooper = nullptr;
}

// A message without routing, or with target -1, goes to the preferred handler, or to the looper if
// there is none. A token that is no longer in fHandlerTokens gives null, and _HandleOne then
// deletes the message undelivered. So a handler removed while messages for it were queued does not
// receive them.
YHandler* YLooper::_ResolveTarget(YMessage* message)
{
	const YAppPrivate::MessageRouting* routing = MessageAccess::RoutingOf(*message);
	int32 token = routing != nullptr ? routing->target : -1;
	if (token < 0)
		return fPreferred != nullptr ? fPreferred : this;
	return _OwnHandler(token);
}

YHandler* YLooper::_OwnHandler(int32 token) const
{
	auto found = fHandlerTokens.find(token);
	return found != fHandlerTokens.end() ? found->second : nullptr;
}

// Takes ownership of the message. While fCurrentMessage equals it, this method still has to delete
// it; once a filter or handler detaches it, the pointer is compared but not used again.
void YLooper::_HandleOne(YMessage* message)
{
	MessageAccess::Routing(*message).delivered = true;
	fCurrentMessage = message;
	HandlerTable& table = HandlerTable::Default();

	// The resolved target is a handler of this looper; only a specifier or a
	// filter may name one of another.
	YHandler* target = _ResolveTarget(message);
	bool redirected = false;
	// Observer requests are settled here and are not seen by filters or MessageReceived. Clearing
	// the target skips every later step down to the delete.
	if (target != nullptr &&
	    (message->what == Y_OBSERVER_START || message->what == Y_OBSERVER_STOP)) {
		YAppPrivate::handle_observer_request(target, message);
		target = nullptr;
	}
	if (target != nullptr && message->HasSpecifiers()) {
		target = _Resolve(message, target);
		redirected = true;
	}
	if (target != nullptr && !fCommonFilters.IsEmpty()) {
		// The common filters run once, before those of any handler, and may change which handler's
		// own filters run next.
		target = _ApplyFilters(&fCommonFilters, message, target, fToken);
		redirected = true;
	}
	// A handler chosen by a filter has its own filters run in turn. With A's filters choosing B
	// and B's keeping B, the loop ends on the second hop. Two handlers that keep choosing each
	// other stop after 16 hops, and the last one chosen is taken.
	for (int hop = 0; target != nullptr && hop < kMaxFilterHops; hop++) {
		if (target->FilterList()->IsEmpty())
			break;
		// The token is looked up before the filters run, while the target is certain to exist;
		// afterwards it may have been deleted by one of them.
		YHandler* next =
		    _ApplyFilters(target->FilterList(), message, target, table.TokenOf(target));
		redirected = true;
		bool same = next == target;
		target = next;
		if (same)
			break;
	}
	// The table is asked only if something redirected the message, as _ResolveTarget returns
	// nothing but this looper's handlers. If fToken is 4 and the chosen handler's looper is 9, the
	// message is queued there instead of being dispatched on this thread, where looper 9 is not
	// locked.
	if (target != nullptr && redirected && table.LooperOf(table.TokenOf(target)) != fToken) {
		// A filter or specifier chose a handler of another looper: it goes there.
		fCurrentMessage = nullptr;
		YMessenger elsewhere(target);
		std::unique_ptr<YMessage> forwarded(message);
		YAppPrivate::deliver(elsewhere, std::move(forwarded), kForwardTimeout);
		return;
	}
	// The second test fails when a filter detached the message; it then belongs to someone else
	// and is not dispatched.
	if (target != nullptr && fCurrentMessage == message)
		DispatchMessage(message, target);
	// A handler that detached the message has emptied fCurrentMessage and now owns it, so only an
	// undetached message is deleted.
	if (fCurrentMessage == message) {
		fCurrentMessage = nullptr;
		delete message;
	}
}

// Walks the specifier stack by asking each target in turn where the current specifier leads. Null
// means the message was answered on the way and needs no dispatch.
YHandler* YLooper::_Resolve(YMessage* message, YHandler* target)
{
	HandlerTable& table = HandlerTable::Default();
	for (int step = 0; step < kMaxResolveSteps; step++) {
		int32 index;
		YMessage specifier;
		int32 form;
		const char* property;
		// No current specifier, or an index below zero, means the stack is used up and this target
		// takes the message.
		if (message->GetCurrentSpecifier(&index, &specifier, &form, &property) != Y_OK || index < 0)
			return target;
		YHandler* next = target->ResolveSpecifier(message, index, &specifier, form, property);
		if (next == nullptr)
			return nullptr; // answered there
		int32 nextIndex = -1;
		message->GetCurrentSpecifier(&nextIndex);
		// The same target with the same index is a target that handles the specifier itself. If it
		// returned itself but moved the index on, say from 2 to 1, there is progress and it is
		// asked again about the next one.
		if (next == target && nextIndex == index)
			return target;
		target = next;
		if (table.LooperOf(table.TokenOf(target)) != fToken)
			return target; // the other looper resolves the rest
	}
	return target;
}

// Runs the filters in list order, each seeing the target the one before it chose. Null means the
// message goes no further. ownerToken names the handler that owns the list: the looper itself for
// the common filters.
YHandler* YLooper::_ApplyFilters(YList* filters, YMessage* message, YHandler* target,
                                 int32 ownerToken)
{
	HandlerTable& table = HandlerTable::Default();
	for (int32 i = 0; i < filters->CountItems(); i++) {
		YMessageFilter* filter = static_cast<YMessageFilter*>(filters->ItemAt(i));
		if (!filter->Selects(message))
			continue;
		YHandler* chosen = target;
		// chosen starts as the present target, so a filter that leaves it alone changes nothing.
		filter_result result = filter->Apply(message, &chosen);
		if (result == Y_SKIP_MESSAGE || chosen == nullptr)
			return nullptr;
		// The owner is checked by token and not by pointer because the filter may have deleted it.
		// Tokens are not reused, so a new handler at the same address cannot pass for the old one.
		// This must come before the loop touches the list again.
		if (!table.Alive(ownerToken)) {
			// The filter deleted its handler, and itself with it: the list is
			// gone. Only a living target it named still gets the message.
			return table.TokenOf(chosen) >= 0 ? chosen : nullptr;
		}
		target = chosen;
	}
	return target;
}

void YLooper::DispatchMessage(YMessage* message, YHandler* handler)
{
	// Only a quit request aimed at the looper itself is handled here; sent to one of its other
	// handlers, it arrives in MessageReceived like any message.
	if (message->what == Y_QUIT_REQUESTED && handler == this) {
		bool quit = QuitRequested();
		// A waiting sender is told the answer either way, and before Quit, which deletes a looper
		// that is not running.
		if (message->IsSourceWaiting()) {
			YMessage reply(Y_REPLY);
			reply.AddBool("result", quit);
			message->SendReply(&reply);
		}
		if (quit)
			Quit();
		return;
	}
	handler->MessageReceived(message);
}

void YLooper::MessageReceived(YMessage* message)
{
	YHandler::MessageReceived(message);
}

YMessage* YLooper::CurrentMessage() const
{
	return fCurrentMessage;
}

// The caller becomes the owner and must delete the message. Returns null when no message is being
// handled or it was already detached.
YMessage* YLooper::DetachCurrentMessage()
{
	YMessage* message = fCurrentMessage;
	fCurrentMessage = nullptr;
	return message;
}

bool YLooper::IsMessageWaiting() const
{
	return !fQueue->IsEmpty();
}

std::unique_ptr<YMessage>
YAppPrivate::LooperAccess::TakeFirst(YLooper* looper, bool (*match)(const YMessage*, void*),
                                     void* data)
{
	// Takes a matching message straight from the queue, so it does not pass through _HandleOne: no
	// specifiers, filters or dispatch.
	return looper->fQueue->TakeFirst(match, data);
}

// ---- Handlers ----------------------------------------------------------------------

void YLooper::AddHandler(YHandler* handler)
{
	if (handler == nullptr || handler->fLooper == this)
		return;
	// A handler belongs to one looper at a time, so it leaves the old one first. No lock is taken
	// here; once the loop runs, the caller must hold the locks of the loopers involved, because
	// the loop reads these lists under its own.
	if (YLooper* previous = handler->fLooper)
		previous->RemoveHandler(handler);
	handler->fLooper.store(this, std::memory_order_release);
	fHandlers.AddItem(handler);
	fHandlerTokens[handler->fToken] = handler;
	HandlerTable::Default().SetLooper(handler->fToken, fToken);
}

bool YLooper::RemoveHandler(YHandler* handler)
{
	// The looper cannot be removed from itself, which keeps it at index 0 for as long as it lives.
	if (handler == nullptr || handler == this || handler->fLooper != this)
		return false;
	fHandlers.RemoveItem(handler);
	fHandlerTokens.erase(handler->fToken);
	// The handler is not deleted and belongs to the caller again. The field and the table must
	// both be cleared: PostMessage reads the first, messengers go by the second.
	handler->fLooper = nullptr;
	HandlerTable::Default().SetLooper(handler->fToken, -1);
	// Otherwise messages without a target would go to a handler that is no longer here. They now
	// go to the looper.
	if (fPreferred == handler)
		fPreferred = nullptr;
	return true;
}

// Includes the looper itself, so a looper with no added handlers counts 1.
int32 YLooper::CountHandlers() const
{
	return fHandlers.CountItems();
}

YHandler* YLooper::HandlerAt(int32 index) const
{
	return static_cast<YHandler*>(fHandlers.ItemAt(index));
}

int32 YLooper::IndexOf(YHandler* handler) const
{
	return fHandlers.IndexOf(handler);
}

YHandler* YLooper::PreferredHandler() const
{
	return fPreferred;
}

void YLooper::SetPreferredHandler(YHandler* handler)
{
	// Another looper's handler is ignored and the old preference stays. Null clears it.
	if (handler != nullptr && handler->fLooper != this)
		return;
	fPreferred = handler;
}

// ---- Quitting ------------------------------------------------------------------------

void YLooper::Quit()
{
	// Without a running loop no thread would ever delete the looper, so it happens here, and the
	// caller must not touch the looper after this call.
	if (!fRunning) {
		fLock->Lock();
		delete this;
		return;
	}
	fQueue->RequestQuit();
	// The looper's thread needs the lock to finish and delete the looper, so a caller on another
	// thread gives up every level it holds. On the looper's own thread _Loop does the unlocking
	// once the current message is done.
	if (YAppPrivate::current_thread() != fThread)
		fLock->UnlockAll();
}

bool YLooper::QuitRequested()
{
	return true;
}

bool YLooper::IsQuitting() const
{
	return fQueue->QuitRequested();
}

void YLooper::MarkAsWindow()
{
	fIsWindow = true;
	HandlerTable::Default().SetWindow(fToken, true);
}

// ---- Locking ---------------------------------------------------------------------------

bool YLooper::Lock()
{
	return LockWithTimeout(Y_INFINITE_TIMEOUT) == Y_OK;
}

status_t YLooper::LockWithTimeout(bigtime_t timeout)
{
	// `this` may already be gone: it is looked up before it is touched.
	LooperEntry entry;
	if (!HandlerTable::Default().FindLooper(this, &entry))
		return Y_BAD_VALUE;
	// The entry holds its own share of the lock, so the wait is sound even if the looper is
	// deleted meanwhile. The destructor closes the lock, the wait ends with an error, and that is
	// reported as Y_BAD_VALUE; a timeout is passed on as it is.
	status_t status = entry.lock->Lock(timeout);
	return status == Y_OK || status == Y_TIMED_OUT ? status : Y_BAD_VALUE;
}

void YLooper::Unlock()
{
	// Goes straight to the member, without the table lookup Lock makes: a caller that holds the
	// lock keeps the looper from being deleted.
	fLock->Unlock();
}

bool YLooper::IsLocked() const
{
	return fLock->IsLockedByCaller();
}

thread_id YLooper::LockingThread() const
{
	return fLock->Owner();
}

int32 YLooper::CountLocks() const
{
	return fLock->Count();
}

thread_id YLooper::Thread() const
{
	return fThread;
}

team_id YLooper::Team() const
{
	return YAppPrivate::this_team();
}

YLooper* YLooper::LooperForThread(thread_id thread)
{
	// Any negative id means the calling thread. It must be replaced before the search, where -1
	// would match loopers that are not running.
	if (thread < 0)
		thread = YAppPrivate::current_thread();
	return HandlerTable::Default().LooperForThread(thread);
}

// ---- Common filters ----------------------------------------------------------------------

void YLooper::AddCommonFilter(YMessageFilter* filter)
{
	// A filter can have one owner only; one that is already in use is ignored. Once added it
	// belongs to the looper, which deletes it in its destructor.
	if (filter == nullptr || filter->fOwner != nullptr)
		return;
	filter->fOwner = this;
	fCommonFilters.AddItem(filter);
}

bool YLooper::RemoveCommonFilter(YMessageFilter* filter)
{
	if (filter == nullptr || !fCommonFilters.RemoveItem(filter))
		return false;
	// The filter is not deleted: it is the caller's again and can be added elsewhere.
	filter->fOwner = nullptr;
	return true;
}

// Deletes the old filters, then adopts the new ones. The new list must not name a filter that is
// still installed, as that one is deleted before it could be added. The list object itself stays
// the caller's; only the filters in it are taken over. Null just empties the looper's list.
void YLooper::SetCommonFilterList(YList* filters)
{
	for (int32 i = 0; i < fCommonFilters.CountItems(); i++) {
		YMessageFilter* filter = static_cast<YMessageFilter*>(fCommonFilters.ItemAt(i));
		filter->fOwner = nullptr;
		delete filter;
	}
	fCommonFilters.MakeEmpty();
	if (filters == nullptr)
		return;
	for (int32 i = 0; i < filters->CountItems(); i++)
		AddCommonFilter(static_cast<YMessageFilter*>(filters->ItemAt(i)));
}

YList* YLooper::CommonFilterList() const
{
	// This is the live list, not a copy. Adding or removing items on it directly leaves fOwner
	// unset or stale, so changes belong in AddCommonFilter and RemoveCommonFilter.
	return const_cast<YList*>(&fCommonFilters);
}

YHandler* YLooper::ResolveSpecifier(YMessage* message, int32 index, YMessage* specifier, int32 form,
                                    const char* property)
{
	return YHandler::ResolveSpecifier(message, index, specifier, form, property);
}

status_t YLooper::GetSupportedSuites(YMessage* data)
{
	return YHandler::GetSupportedSuites(data);
}
