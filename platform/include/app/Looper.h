// A thread with a message queue: Run starts the thread, which takes messages
// from the queue one at a time and, with the looper locked, passes each through
// the filters to its handler (DispatchMessage). Windows and the application
// object are loopers; other threads reach a looper by posting to it or through
// a messenger, and touch its handlers only while they hold its lock.
//
// The lock is recursive. The constructor leaves the looper locked by the
// constructing thread, so that it can be set up before messages flow; Run
// unlocks it once.
//
// Quitting. Quit on the looper's own thread (while handling a message) returns;
// the looper stops once that message is done and then deletes itself. Quit from
// another thread lets go of every lock the caller holds on it, tells the looper
// to stop after the message it is handling, and returns without waiting, so a
// caller holding other locks cannot deadlock with it; the looper deletes itself
// on its own thread, and the caller must not touch it again. A looper that was
// never run is deleted at once by Quit. Messages still queued are deleted
// (waiting senders get Y_NO_REPLY).
#pragma once

#include "app/Handler.h"
#include "kernel/OS.h"
#include "support/List.h"
#include "support/SupportDefs.h"

#include <memory>
#include <unordered_map>

class YMessage;
class YMessageFilter;

namespace YAppPrivate {
class LooperAccess;
class LooperLock;
class MessageQueue;
} // namespace YAppPrivate

constexpr int32 Y_LOOPER_PORT_DEFAULT_CAPACITY = 200;

class YLooper : public YHandler
{
public:
	explicit YLooper(const char* name = nullptr, int32 priority = Y_NORMAL_PRIORITY,
	                 int32 portCapacity = Y_LOOPER_PORT_DEFAULT_CAPACITY);
	// Restores int32 "_prio" and "_port" besides the handler's fields.
	explicit YLooper(YMessage* archive);
	// A running looper is deleted only by Quit. The handlers it still holds
	// are removed, not deleted: they stay their owners'.
	virtual ~YLooper();

	static YArchivable* Instantiate(YMessage* archive);
	status_t Archive(YMessage* into, bool deep = true) const override;

	// Posting: a copy of the message (the caller keeps it) goes to the queue,
	// for `handler` (which must belong to this looper; Y_MISMATCHED_VALUES
	// otherwise) or for the preferred handler. Replies go to `replyTo`. A full
	// queue makes another thread wait; the looper's own thread gets
	// Y_WOULD_BLOCK instead.
	status_t PostMessage(uint32 command);
	status_t PostMessage(YMessage* message);
	status_t PostMessage(uint32 command, YHandler* handler, YHandler* replyTo = nullptr);
	status_t PostMessage(YMessage* message, YHandler* handler, YHandler* replyTo = nullptr);

	// Called with the looper locked for each message that passed the filters.
	// The base handles Y_QUIT_REQUESTED (asks QuitRequested, then quits) and
	// passes everything else to the handler's MessageReceived.
	virtual void DispatchMessage(YMessage* message, YHandler* handler);
	void MessageReceived(YMessage* message) override;

	// The message being handled (owned by the looper), or null.
	YMessage* CurrentMessage() const;
	// Takes the current message over: the caller deletes it.
	YMessage* DetachCurrentMessage();
	// Whether messages are waiting in the queue.
	bool IsMessageWaiting() const;

	// Handlers. A handler added here leaves the looper it belonged to.
	void AddHandler(YHandler* handler);
	bool RemoveHandler(YHandler* handler);
	int32 CountHandlers() const;
	YHandler* HandlerAt(int32 index) const;
	int32 IndexOf(YHandler* handler) const;
	// Where messages posted without a handler go; null when none is set, and
	// they then go to the looper itself.
	YHandler* PreferredHandler() const;
	void SetPreferredHandler(YHandler* handler);

	// Starts the thread; returns its id (or the error of spawning it).
	// Y_BAD_THREAD_STATE when it runs already.
	virtual thread_id Run();
	virtual void Quit();
	// Asked before a requested quit; the base agrees.
	virtual bool QuitRequested();

	// Locks (recursively); false when the looper is gone or being deleted.
	bool Lock();
	// Y_OK, Y_TIMED_OUT, or Y_BAD_VALUE when the looper is gone.
	status_t LockWithTimeout(bigtime_t timeout);
	void Unlock();
	// Whether the calling thread holds the lock.
	bool IsLocked() const;
	thread_id LockingThread() const;
	int32 CountLocks() const;

	thread_id Thread() const;
	team_id Team() const;
	// The looper whose thread that is (the calling thread for -1), or null.
	static YLooper* LooperForThread(thread_id thread);

	// Filters that see every message of the looper before the handler's own.
	void AddCommonFilter(YMessageFilter* filter);
	bool RemoveCommonFilter(YMessageFilter* filter);
	void SetCommonFilterList(YList* filters);
	YList* CommonFilterList() const;

	YHandler* ResolveSpecifier(YMessage* message, int32 index, YMessage* specifier, int32 form,
	                           const char* property) override;
	status_t GetSupportedSuites(YMessage* data) override;

protected:
	// Runs the message loop on the calling thread until the looper quits; the
	// application runs its loop so. Returns with the looper unlocked and not
	// yet deleted.
	void RunOnCallingThread();
	// Whether the looper has been told to quit.
	bool IsQuitting() const;
	// YWindow marks its loopers so that the application counts them as windows.
	void MarkAsWindow();

private:
	friend class YHandler;
	friend class YApplication;
	friend class YAppPrivate::LooperAccess;

	void _Init(const char* name, int32 priority, int32 portCapacity);
	static int32 _ThreadEntry(void* looper);
	void _Loop();
	void _HandleOne(YMessage* message);
	YHandler* _ResolveTarget(YMessage* message);
	// One of this looper's handlers by its token, or null.
	YHandler* _OwnHandler(int32 token) const;
	YHandler* _ApplyFilters(YList* filters, YMessage* message, YHandler* target, int32 ownerToken);
	YHandler* _Resolve(YMessage* message, YHandler* target);
	status_t _Post(YMessage* message, int32 handlerToken, const YMessenger* replyTo,
	               bigtime_t timeout);
	void _RemoveAllHandlers();

	std::shared_ptr<YAppPrivate::LooperLock> fLock;
	std::shared_ptr<YAppPrivate::MessageQueue> fQueue;
	YList fHandlers;
	// The handlers by token, so that the loop finds a message's handler
	// without the process's handler table; changed under the lock.
	std::unordered_map<int32, YHandler*> fHandlerTokens;
	YList fCommonFilters;
	YHandler* fPreferred;
	YMessage* fCurrentMessage; // owned while it is handled
	thread_id fThread;
	int32 fPriority;
	int32 fCapacity;
	bool fRunning;
	bool fOwnLoop; // the loop runs on a caller's thread, and quitting does not delete
	bool fIsWindow;
};
