// The process's table of handler tokens: which handlers exist, which looper
// each belongs to, and each looper's lock, queue and thread. Messengers and
// queued messages name handlers by token, so everything that may outlive a
// handler goes through this table and finds it gone instead of dangling.
#pragma once

#include "support/SupportDefs.h"

#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

class YHandler;
class YLooper;

namespace YAppPrivate {

class LooperLock;
class MessageQueue;

struct LooperEntry
{
	YLooper* looper = nullptr;
	std::shared_ptr<LooperLock> lock;
	std::shared_ptr<MessageQueue> queue;
	thread_id thread = -1;
};

class HandlerTable
{
public:
	static HandlerTable& Default();

	int32 AddHandler(YHandler* handler);
	void RemoveHandler(int32 token);
	// Records the handler's looper (-1 for none).
	void SetLooper(int32 handlerToken, int32 looperToken);
	void AddLooper(int32 token, YLooper* looper, std::shared_ptr<LooperLock> lock,
	               std::shared_ptr<MessageQueue> queue);
	// The looper is no longer found as one; its handlers lose it.
	void RemoveLooper(int32 token);
	void SetLooperThread(int32 token, thread_id thread);
	void SetWindow(int32 token, bool isWindow);

	bool Alive(int32 token) const;
	YHandler* Handler(int32 token) const;
	int32 TokenOf(const YHandler* handler) const;
	int32 LooperOf(int32 handlerToken) const;
	bool FindLooper(int32 looperToken, LooperEntry* entry) const;
	// Where a message for the handler `handlerToken` (-1: the preferred one)
	// of the looper `looperToken` goes, in one look: Y_BAD_PORT_ID without
	// such a looper, Y_BAD_HANDLER when the handler is not one of its.
	status_t FindTarget(int32 looperToken, int32 handlerToken, std::shared_ptr<MessageQueue>* queue,
	                    thread_id* thread) const;
	bool FindLooper(const YLooper* looper, LooperEntry* entry) const;
	YLooper* LooperForThread(thread_id thread) const;
	// Every looper (or only the windows), oldest first.
	std::vector<YLooper*> Loopers(bool windowsOnly = false) const;

private:
	struct Entry
	{
		YHandler* handler = nullptr;
		int32 looper = -1;
		bool isLooper = false;
		bool isWindow = false;
		LooperEntry looperEntry;
	};

	mutable std::mutex fLock;
	int32 fNextToken = 1;
	std::map<int32, Entry> fEntries;
	std::unordered_map<const YHandler*, int32> fTokens;
};

} // namespace YAppPrivate
