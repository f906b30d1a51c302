// YClipboardRefsWatcher: the looper of the program that follows the files on
// the file clipboard (FSClipboard.h). A clipped file that is renamed or moved
// keeps its entry under its new ref, one that is removed or whose volume is
// unmounted leaves the clipboard, and when another program replaces the
// clipboard's files with something else every registered pose view is told
// to drop its cut and copied marks. One runs per program; while it runs the
// file clipboard's functions use it.
#pragma once

#include "app/Looper.h"
#include "app/Messenger.h"
#include "app/Refs.h"

#include <atomic>
#include <mutex>
#include <set>
#include <vector>

namespace YPrivate {

class YClipboardRefsWatcher : public YLooper
{
public:
	// Watches mounts and the clipboard, and becomes the process's watcher;
	// the caller runs it. Ended with Quit.
	YClipboardRefsWatcher();
	~YClipboardRefsWatcher() override;

	// The running watcher of this process, or null.
	static YClipboardRefsWatcher* Current();

	// Each messenger is listed once.
	void AddToNotifyList(YMessenger target);
	void RemoveFromNotifyList(YMessenger target);
	// For the application: answers kStartClipboardWatch and kStopClipboardWatch
	// (messenger "target"); false for any other message.
	bool HandleWatchRequest(const YMessage* message);

	// May run under the clipboard's lock.
	void AddNode(const node_ref* node);
	void RemoveNode(const node_ref* node, bool removeFromClipboard);
	// Each locks the clipboard.
	void UpdateNode(const node_ref* node, const entry_ref* newRef);
	void RemoveNodesByDevice(device_t device);

	// Each takes the looper's lock: never under the clipboard's lock.
	void Clear();
	void UpdatePoseViews(bool clear, const node_ref* folder);

	void MessageReceived(YMessage* message) override;

	// Whether a clipped node is being followed (for tests and checks).
	bool IsWatching(const node_ref& node) const;
	// False when the node is surely not on the clipboard, as last read by the
	// watcher (after each change notice) or clipped here since: it spares
	// each new pose a read of the shared clipboard.
	bool MayBeClipped(const node_ref& node) const;

private:
	void _Notify(YMessage* message);
	void _StopWatching(const node_ref& node);
	// Reads the clipboard again: whether it holds files, and which.
	bool _Reread();

	std::vector<YMessenger> fNotifyList;
	std::atomic<bool> fRefsInClipboard;
	mutable std::mutex fWatchedLock;
	std::set<node_ref> fWatched;
	// The nodes of the clipboard's files, under fWatchedLock.
	std::set<node_ref> fClipped;
};

} // namespace YPrivate
