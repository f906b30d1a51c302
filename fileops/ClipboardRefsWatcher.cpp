/*
 * Keeps the file clipboard in step with the file system, and the pose views in step with the
 * clipboard. AddNode puts a watch on a clipped node, and MessageReceived turns what the node
 * monitor reports into a new ref, a removed entry or the removal of a whole device's entries.
 * After a clipboard change it reads the clipboard again; once the files are gone it ends the node
 * watches and tells the listed views. fWatchedLock guards the two node sets, the looper's lock the
 * view list.
 */
#include "fileops/ClipboardRefsWatcher.h"

#include "fileops/FSClipboard.h"

#include "services/ShellHooks.h"

#include "app/AppDefs.h"
#include "app/Clipboard.h"
#include "app/Message.h"
#include "storage/NodeMonitor.h"
#include "support/Autolock.h"
#include "support/TypeConstants.h"

#include <algorithm>
#include <cstring>

namespace YPrivate {

namespace {

std::atomic<YClipboardRefsWatcher*> sCurrent{nullptr};

// How long a notice may wait for room in a view's queue: a view whose window
// no longer reads its queue must not stall the watcher.
constexpr bigtime_t kNoticeTimeout = 500000;

// Removes the node's two fields; whether there were any.
bool remove_fields(YMessage* data, const node_ref& node)
{
	// Both removals must run, so the first result is kept and the second call stands left of the
	// ||. The other way round, a removed ref field would leave the mode field behind.
	bool removed = data->RemoveName(ClipboardRefName(node).String()) == Y_OK;
	return data->RemoveName(ClipboardModeName(node).String()) == Y_OK || removed;
}

} // namespace

YClipboardRefsWatcher::YClipboardRefsWatcher()
    : YLooper("ClipboardRefsWatcher", 5, 4096), fRefsInClipboard(false)
{
	fNotifyList.reserve(10);
	ShellHooks::Current().WatchNode(nullptr, Y_WATCH_MOUNT, YMessenger(this));
	fRefsInClipboard = _Reread();
	if (YClipboard* clipboard = FileClipboard())
		clipboard->StartWatching(YMessenger(this));
	// Stored last, with release order: a thread that gets the pointer through the acquire load in
	// Current also sees the members set above.
	sCurrent.store(this, std::memory_order_release);
}

YClipboardRefsWatcher::~YClipboardRefsWatcher()
{
	YClipboardRefsWatcher* self = this;
	// Clears the pointer only if it still names this watcher, so a later one that took its place
	// stays current. A failed exchange writes to its first argument, hence the local copy.
	sCurrent.compare_exchange_strong(self, nullptr);
	if (YClipboard* clipboard = FileClipboard())
		clipboard->StopWatching(YMessenger(this));
	stop_watching(YMessenger(this));
}

YClipboardRefsWatcher* YClipboardRefsWatcher::Current()
{
	return sCurrent.load(std::memory_order_acquire);
}

void YClipboardRefsWatcher::AddToNotifyList(YMessenger target)
{
	YAutolock lock(this);
	if (std::find(fNotifyList.begin(), fNotifyList.end(), target) == fNotifyList.end())
		fNotifyList.push_back(target);
}

void YClipboardRefsWatcher::RemoveFromNotifyList(YMessenger target)
{
	YAutolock lock(this);
	fNotifyList.erase(std::remove(fNotifyList.begin(), fNotifyList.end(), target),
	                  fNotifyList.end());
}

bool YClipboardRefsWatcher::HandleWatchRequest(const YMessage* message)
{
	if (message->what != kStartClipboardWatch && message->what != kStopClipboardWatch)
		return false;
	YMessenger target;
	if (message->FindMessenger("target", &target) == Y_OK && target.IsValid()) {
		if (message->what == kStartClipboardWatch)
			AddToNotifyList(target);
		else
			RemoveFromNotifyList(target);
	}
	// A request without a usable target changes nothing but still counts as answered.
	return true;
}

void YClipboardRefsWatcher::AddNode(const node_ref* node)
{
	{
		std::lock_guard<std::mutex> hold(fWatchedLock);
		// Watches are counted: each clipped node is watched once.
		if (fWatched.insert(*node).second)
			ShellHooks::Current().WatchNode(node, Y_WATCH_NAME, YMessenger(this));
		fClipped.insert(*node);
	}
	// Set at once, without waiting for the change notice, so that a later loss of the files shows
	// as a step from true to false.
	fRefsInClipboard = true;
}

void YClipboardRefsWatcher::_StopWatching(const node_ref& node)
{
	std::lock_guard<std::mutex> hold(fWatchedLock);
	if (fWatched.erase(node) != 0)
		ShellHooks::Current().WatchNode(&node, Y_STOP_WATCHING, YMessenger(this));
}

bool YClipboardRefsWatcher::IsWatching(const node_ref& node) const
{
	std::lock_guard<std::mutex> hold(fWatchedLock);
	return fWatched.count(node) != 0;
}

bool YClipboardRefsWatcher::MayBeClipped(const node_ref& node) const
{
	std::lock_guard<std::mutex> hold(fWatchedLock);
	return fClipped.count(node) != 0;
}

// Collects the nodes under the clipboard's lock and lets that go before taking fWatchedLock for
// the swap. A clipboard that is null or cannot be locked gives false and an empty set, just like
// one without files.
bool YClipboardRefsWatcher::_Reread()
{
	std::set<node_ref> clipped;
	bool holds = false;
	YClipboard* clipboard = FileClipboard();
	if (clipboard != nullptr && clipboard->Lock()) {
		holds = ClipboardHoldsRefs(*clipboard->Data());
		if (holds) {
			for (const ClippedEntry& entry : ClipboardEntries(*clipboard->Data()))
				clipped.insert(entry.node);
		}
		clipboard->Unlock();
	}
	std::lock_guard<std::mutex> hold(fWatchedLock);
	fClipped.swap(clipped);
	return holds;
}

void YClipboardRefsWatcher::RemoveNode(const node_ref* node, bool removeFromClipboard)
{
	_StopWatching(*node);
	// The watch has ended in either case. While the clipboard holds no files its lock is not even
	// tried.
	if (!removeFromClipboard || !fRefsInClipboard)
		return;
	YClipboard* clipboard = FileClipboard();
	if (clipboard == nullptr || !clipboard->Lock())
		return;
	if (remove_fields(clipboard->Data(), *node))
		clipboard->Commit();
	clipboard->Unlock();
}

void YClipboardRefsWatcher::UpdateNode(const node_ref* node, const entry_ref* newRef)
{
	YClipboard* clipboard = FileClipboard();
	if (clipboard == nullptr || !clipboard->Lock())
		return;
	YMessage* data = clipboard->Data();
	YString refName = ClipboardRefName(*node);
	// When the ref cannot be replaced, the entry is dropped whole, mode field and watch included,
	// rather than left with its old ref.
	if (data->ReplaceRef(refName.String(), newRef) != Y_OK) {
		remove_fields(data, *node);
		_StopWatching(*node);
	}
	clipboard->Commit();
	clipboard->Unlock();
}

void YClipboardRefsWatcher::RemoveNodesByDevice(device_t device)
{
	YClipboard* clipboard = FileClipboard();
	if (clipboard == nullptr || !clipboard->Lock())
		return;
	YMessage* data = clipboard->Data();
	// The nodes are gathered first: removing fields during the walk would shift the indexes that
	// GetInfo counts by, and entries would be skipped.
	std::vector<node_ref> gone;
	const char* name = nullptr;
	type_code type = 0;
	for (int32 i = 0; data->GetInfo(Y_REF_TYPE, i, &name, &type) == Y_OK; i++) {
		node_ref node;
		if (ClipboardNodeFromName(name, &node) && node.device == device)
			gone.push_back(node);
	}
	for (const node_ref& node : gone) {
		remove_fields(data, node);
		_StopWatching(node);
	}
	clipboard->Commit();
	clipboard->Unlock();
}

void YClipboardRefsWatcher::Clear()
{
	std::set<node_ref> watched;
	{
		std::lock_guard<std::mutex> hold(fWatchedLock);
		// The swap empties fWatched under the lock, and the watches are then ended outside it.
		// fClipped needs no change here, as _Reread has replaced it before MessageReceived calls
		// this.
		watched.swap(fWatched);
	}
	// The mount watch stays: watches are counted, and the constructor's one
	// watch serves for the watcher's life.
	for (const node_ref& node : watched)
		ShellHooks::Current().WatchNode(&node, Y_STOP_WATCHING, YMessenger(this));
	YMessage notice(kClipboardPosesChanged);
	notice.AddBool("clearClipboard", true);
	_Notify(&notice);
}

void YClipboardRefsWatcher::UpdatePoseViews(bool clear, const node_ref* folder)
{
	YMessage notice(kClipboardPosesChanged);
	notice.AddInt32("device", folder != nullptr ? folder->device : -1);
	notice.AddInt64("directory", folder != nullptr ? folder->node : -1);
	notice.AddBool("clearClipboard", clear);
	_Notify(&notice);
}

void YClipboardRefsWatcher::_Notify(YMessage* message)
{
	YAutolock lock(this);
	// A view that is gone (its process ended without unregistering) leaves
	// the list.
	std::vector<YMessenger> kept;
	// Only errors that mean the target no longer exists drop it; one that merely timed out stays
	// listed for the next notice.
	for (const YMessenger& target : fNotifyList) {
		status_t status =
		    target.SendMessage(message, static_cast<YHandler*>(nullptr), kNoticeTimeout);
		if (status != Y_BAD_PORT_ID && status != Y_BAD_HANDLER && status != Y_BAD_TEAM_ID)
			kept.push_back(target);
	}
	fNotifyList.swap(kept);
}

void YClipboardRefsWatcher::MessageReceived(YMessage* message)
{
	switch (message->what) {
	case Y_CLIPBOARD_CHANGED:
		// Read after every change, also while this process clipped nothing,
		// so that new poses of files clipped elsewhere are marked.
		if (fRefsInClipboard.exchange(_Reread()) && !fRefsInClipboard) {
			// Another program put something else there.
			Clear();
		}
		return;
	case Y_NODE_MONITOR: {
		int32 opcode = 0;
		int32 device = -1;
		int64 inode = -1;
		if (message->FindInt32("opcode", &opcode) != Y_OK ||
		    message->FindInt32("device", &device) != Y_OK)
			return;
		// Handled before the node is looked up, since an unmount concerns the device as a whole.
		if (opcode == Y_DEVICE_UNMOUNTED) {
			RemoveNodesByDevice(device);
			return;
		}
		if (message->FindInt64("node", &inode) != Y_OK)
			return;
		node_ref node(device, inode);
		if (opcode == Y_ENTRY_REMOVED) {
			RemoveNode(&node, true);
		} else if (opcode == Y_ENTRY_MOVED) {
			int64 toDirectory = -1;
			const char* name = nullptr;
			if (message->FindInt64("to directory", &toDirectory) == Y_OK &&
			    message->FindString("name", &name) == Y_OK) {
				entry_ref ref(device, toDirectory, name);
				UpdateNode(&node, &ref);
			}
		}
		return;
	}
	default:
		YLooper::MessageReceived(message);
		return;
	}
}

} // namespace YPrivate
