// The handler table, under one mutex. Tokens count up and are never reused.
#include "app/HandlerTable.h"

#include "app/Looper.h"
#include "app/LooperLock.h"
#include "app/MessageQueue.h"
#include "support/Errors.h"

namespace YAppPrivate {

// The table is built on the first call, which the language makes happen once even if several
// threads arrive together.
HandlerTable& HandlerTable::Default()
{
	// Never destroyed: loopers may still end on their threads while the
	// process exits.
	static HandlerTable* table = new HandlerTable;
	return *table;
}

// Tokens start at 1, so -1 stays free to mean "no handler" or "no looper". The new entry begins
// with no looper and is not one itself; SetLooper or AddLooper fills that in later, and both
// ignore a token that was not added here first.
int32 HandlerTable::AddHandler(YHandler* handler)
{
	std::lock_guard<std::mutex> guard(fLock);
	int32 token = fNextToken++;
	Entry& entry = fEntries[token];
	entry.handler = handler;
	fTokens[handler] = token;
	return token;
}

void HandlerTable::RemoveHandler(int32 token)
{
	std::lock_guard<std::mutex> guard(fLock);
	auto found = fEntries.find(token);
	if (found == fEntries.end())
		return;
	auto pointer = fTokens.find(found->second.handler);
	// The address may by now belong to a newer handler. If token 5 is removed after the same
	// address was added again as 9, fTokens already says 9 and that mapping must stay; only the
	// entry for 5 goes.
	if (pointer != fTokens.end() && pointer->second == token)
		fTokens.erase(pointer);
	fEntries.erase(found);
}

void HandlerTable::SetLooper(int32 handlerToken, int32 looperToken)
{
	std::lock_guard<std::mutex> guard(fLock);
	auto found = fEntries.find(handlerToken);
	if (found != fEntries.end())
		found->second.looper = looperToken;
}

void HandlerTable::AddLooper(int32 token, YLooper* looper, std::shared_ptr<LooperLock> lock,
                             std::shared_ptr<MessageQueue> queue)
{
	std::lock_guard<std::mutex> guard(fLock);
	auto found = fEntries.find(token);
	if (found == fEntries.end())
		return;
	found->second.isLooper = true;
	// A looper belongs to itself, so FindTarget accepts the looper's own token as the handler. The
	// thread is left alone here and stays -1 until SetLooperThread.
	found->second.looper = token;
	found->second.looperEntry.looper = looper;
	found->second.looperEntry.lock = std::move(lock);
	found->second.looperEntry.queue = std::move(queue);
}

void HandlerTable::RemoveLooper(int32 token)
{
	std::lock_guard<std::mutex> guard(fLock);
	// The walk also reaches the looper's own entry, which named itself. The entry as such
	// survives, still a handler, until RemoveHandler.
	for (auto& [handlerToken, entry] : fEntries) {
		if (entry.looper == token)
			entry.looper = -1;
	}
	auto found = fEntries.find(token);
	if (found != fEntries.end()) {
		found->second.isLooper = false;
		// This drops only the table's shares of the lock and queue. Whoever got a copy from
		// FindLooper or FindTarget can go on using them.
		found->second.looperEntry = LooperEntry();
	}
}

void HandlerTable::SetLooperThread(int32 token, thread_id thread)
{
	std::lock_guard<std::mutex> guard(fLock);
	auto found = fEntries.find(token);
	if (found != fEntries.end() && found->second.isLooper)
		found->second.looperEntry.thread = thread;
}

void HandlerTable::SetWindow(int32 token, bool isWindow)
{
	std::lock_guard<std::mutex> guard(fLock);
	auto found = fEntries.find(token);
	if (found != fEntries.end())
		found->second.isWindow = isWindow;
}

bool HandlerTable::Alive(int32 token) const
{
	std::lock_guard<std::mutex> guard(fLock);
	return fEntries.count(token) != 0;
}

// The mutex covers the lookup only. Nothing here keeps the handler alive once the pointer is
// returned, so the caller needs another guarantee, such as holding its looper's lock.
YHandler* HandlerTable::Handler(int32 token) const
{
	std::lock_guard<std::mutex> guard(fLock);
	auto found = fEntries.find(token);
	return found != fEntries.end() ? found->second.handler : nullptr;
}

int32 HandlerTable::TokenOf(const YHandler* handler) const
{
	std::lock_guard<std::mutex> guard(fLock);
	auto found = fTokens.find(handler);
	return found != fTokens.end() ? found->second : -1;
}

int32 HandlerTable::LooperOf(int32 handlerToken) const
{
	std::lock_guard<std::mutex> guard(fLock);
	auto found = fEntries.find(handlerToken);
	return found != fEntries.end() ? found->second.looper : -1;
}

// The entry is copied out under the mutex, so the shared lock and queue stay valid for the caller
// even if the looper is removed right afterwards.
bool HandlerTable::FindLooper(int32 looperToken, LooperEntry* entry) const
{
	std::lock_guard<std::mutex> guard(fLock);
	auto found = fEntries.find(looperToken);
	if (found == fEntries.end() || !found->second.isLooper)
		return false;
	*entry = found->second.looperEntry;
	return true;
}

status_t HandlerTable::FindTarget(int32 looperToken, int32 handlerToken,
                                  std::shared_ptr<MessageQueue>* queue, thread_id* thread) const
{
	std::lock_guard<std::mutex> guard(fLock);
	auto found = fEntries.find(looperToken);
	if (found == fEntries.end() || !found->second.isLooper)
		return Y_BAD_PORT_ID;
	// For looper 4, a handler token 7 whose entry names looper 9 gives Y_BAD_HANDLER, as does a
	// removed one; -1 skips the check. Both lookups happen under one hold of the mutex, so the
	// handler cannot move to another looper between them.
	if (handlerToken >= 0) {
		auto handler = fEntries.find(handlerToken);
		if (handler == fEntries.end() || handler->second.looper != looperToken)
			return Y_BAD_HANDLER;
	}
	*queue = found->second.looperEntry.queue;
	*thread = found->second.looperEntry.thread;
	return Y_OK;
}

bool HandlerTable::FindLooper(const YLooper* looper, LooperEntry* entry) const
{
	std::lock_guard<std::mutex> guard(fLock);
	// The pointer serves only as a map key here. YLooper::LockWithTimeout relies on this to ask
	// about a looper that may be gone.
	auto token = fTokens.find(static_cast<const YHandler*>(looper));
	if (token == fTokens.end())
		return false;
	auto found = fEntries.find(token->second);
	if (found == fEntries.end() || !found->second.isLooper)
		return false;
	*entry = found->second.looperEntry;
	return true;
}

YLooper* HandlerTable::LooperForThread(thread_id thread) const
{
	std::lock_guard<std::mutex> guard(fLock);
	for (const auto& [token, entry] : fEntries) {
		// A looper that is not running has thread -1, so the caller must pass a real thread id;
		// YLooper::LooperForThread replaces negative ones first.
		if (entry.isLooper && entry.looperEntry.thread == thread)
			return entry.looperEntry.looper;
	}
	return nullptr;
}

std::vector<YLooper*> HandlerTable::Loopers(bool windowsOnly) const
{
	std::lock_guard<std::mutex> guard(fLock);
	std::vector<YLooper*> loopers;
	// The map is ordered by token and tokens only count up, which gives the oldest first without
	// sorting.
	for (const auto& [token, entry] : fEntries) {
		if (entry.isLooper && (!windowsOnly || entry.isWindow))
			loopers.push_back(entry.looperEntry.looper);
	}
	return loopers;
}

} // namespace YAppPrivate
