// The shared clipboard. Its data lives in the runtime folder as a flattened
// message ("clipboard-<name>", holding int64 "count", messenger "source" and
// message "data"); "clipboard-<name>.lock" is the lock between processes and
// "clipboard-<name>.watchers" the list of watching messengers.
#include "app/Clipboard.h"

#include "app/AppDefs.h"
#include "app/Application.h"
#include "app/LooperLock.h"
#include "app/Message.h"
#include "app/RuntimeFolder.h"
#include "app/Transport.h"
#include "kernel/OS.h"
#include "support/Errors.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <vector>

// Keeps a named clipboard that processes share through files, with YClipboard checking that the
// caller holds the lock and ClipboardStore doing the work. The outermost Lock takes a thread lock,
// then a file lock, and loads the stored message into memory. Clear and edits through Data change
// only that copy; Commit writes it out and tells the watchers, Revert loads it again, and the last
// Unlock throws it away. The list of watchers is a second file, changed under the same two locks.
YClipboard* oz_clipboard = nullptr;

namespace YAppPrivate {

namespace {

// load_message compares these codes with the file's own, so a file of the other kind reads as
// empty.
constexpr uint32 kStoreWhat = 'OZCB';
constexpr uint32 kWatchersWhat = 'OZCW';
// How long the change notice may wait for room in a watcher's queue.
constexpr bigtime_t kNoticeTimeout = 500000;

// The name becomes part of a file name, so a slash must not pass; YClipboard falls back to
// "system" for a name refused here.
bool valid_clipboard_name(const char* name)
{
	if (name == nullptr || name[0] == '\0' || strlen(name) > 64)
		return false;
	for (const char* c = name; *c != '\0'; c++) {
		// isalnum is undefined for negative values, which a plain char above 127 may have, hence
		// the cast.
		if (!isalnum(static_cast<unsigned char>(*c)) && *c != '-' && *c != '_' && *c != '.')
			return false;
	}
	// A dot may stand inside a name but not begin it: "a.b" passes, ".a" does not.
	return name[0] != '.';
}

status_t store_message(const std::string& path, const YMessage& message)
{
	ssize_t size = message.FlattenedSize();
	// A negative size is an error code and must not reach the cast to size_t below.
	if (size < 0)
		return static_cast<status_t>(size);
	std::string bytes(static_cast<size_t>(size), '\0');
	status_t status = message.Flatten(bytes.data(), size);
	return status == Y_OK ? write_file_atomically(path, bytes) : status;
}

// A missing or damaged file reads as an empty message.
YMessage load_message(const std::string& path, uint32 what)
{
	std::string bytes;
	YMessage message;
	if (read_file(path, &bytes, Y_MESSAGE_MAX_FLATTENED_SIZE) != Y_OK ||
	    message.Unflatten(bytes.data(), static_cast<ssize_t>(bytes.size())) != Y_OK ||
	    message.what != what)
		return YMessage(what);
	return message;
}

} // namespace

// fData and fFileLock exist from the outermost Lock to its matching Unlock and are null outside
// that span.
class ClipboardStore
{
public:
	explicit ClipboardStore(const char* name) : fName(name) {}

	bool Lock()
	{
		if (fLock.Lock() != Y_OK)
			return false;
		// A nested lock keeps what is loaded: loading again would lose changes not yet committed.
		if (fLock.Count() > 1)
			return true;
		std::string folder;
		if (runtime_folder(&folder) != Y_OK) {
			fLock.Unlock();
			return false;
		}
		fBase = folder + "/clipboard-" + fName;
		fFileLock = std::make_unique<FolderFileLock>(fBase + ".lock");
		if (fFileLock->Status() != Y_OK) {
			fFileLock.reset();
			fLock.Unlock();
			return false;
		}
		// Loaded only once the file lock is held, so no other holder of that lock can commit
		// between this read and our own Commit.
		Load();
		return true;
	}

	void Unlock()
	{
		if (!fLock.IsLockedByCaller())
			return;
		// Only the last of the nested unlocks ends the session, and changes that were not
		// committed go with fData.
		if (fLock.Count() == 1) {
			fData.reset();
			fFileLock.reset();
		}
		// Released last: a thread that got in earlier would set fFileLock and fData while this one
		// still resets them.
		fLock.Unlock();
	}

	bool IsLocked() const { return fLock.IsLockedByCaller(); }

	void Load()
	{
		YMessage stored = load_message(fBase, kStoreWhat);
		// Made before the lookup, so Data() has an empty message to give when nothing was stored.
		fData = std::make_unique<YMessage>();
		stored.FindMessage("data", fData.get());
		fSource = YMessenger();
		stored.FindMessenger("source", &fSource);
	}

	status_t Commit(const char* name)
	{
		// Read again for the count alone: a stored 7 becomes 8, and a missing file counts as 0, so
		// its first commit stores 1.
		YMessage stored = load_message(fBase, kStoreWhat);
		int64 count = 0;
		stored.FindInt64("count", &count);
		YMessage updated(kStoreWhat);
		updated.AddInt64("count", count + 1);
		updated.AddMessenger("source", oz_app_messenger);
		updated.AddMessage("data", fData.get());
		status_t status = store_message(fBase, updated);
		if (status != Y_OK)
			return status;
		fSource = oz_app_messenger;
		Notify(name);
		return Y_OK;
	}

	// Tells every watcher; those that are gone leave the list.
	void Notify(const char* name)
	{
		// Commit calls this with the lock held, so the list cannot change between this read and
		// the rewrite below.
		YMessage watchers = load_message(fBase + ".watchers", kWatchersWhat);
		YMessage notice(Y_CLIPBOARD_CHANGED);
		notice.AddString("name", name);
		notice.AddInt64("when", system_time());
		YMessage kept(kWatchersWhat);
		bool dropped = false;
		YMessenger watcher;
		for (int32 i = 0; watchers.FindMessenger("watcher", i, &watcher) == Y_OK; i++) {
			status_t status =
			    watcher.SendMessage(&notice, static_cast<YHandler*>(nullptr), kNoticeTimeout);
			// Only errors that say the target is gone drop a watcher; one whose queue stayed full
			// misses this notice but stays listed.
			if (status == Y_BAD_PORT_ID || status == Y_BAD_HANDLER || status == Y_BAD_TEAM_ID)
				dropped = true;
			else
				kept.AddMessenger("watcher", watcher);
		}
		if (dropped)
			store_message(fBase + ".watchers", kept);
	}

	status_t ChangeWatchers(const YMessenger& target, bool add)
	{
		if (!Lock())
			return Y_NOT_ALLOWED;
		YMessage watchers = load_message(fBase + ".watchers", kWatchersWhat);
		YMessage changed(kWatchersWhat);
		bool listed = false;
		YMessenger watcher;
		for (int32 i = 0; watchers.FindMessenger("watcher", i, &watcher) == Y_OK; i++) {
			if (watcher == target) {
				listed = true;
				if (!add)
					continue;
			}
			changed.AddMessenger("watcher", watcher);
		}
		status_t status = Y_OK;
		if (add && !listed)
			changed.AddMessenger("watcher", target);
		// The two differ only when the list really changes. Adding a listed target succeeds
		// without a write; removing an unlisted one gives Y_BAD_VALUE.
		if (add != listed)
			status = store_message(fBase + ".watchers", changed);
		else if (!add)
			status = Y_BAD_VALUE;
		Unlock();
		return status;
	}

	LooperLock fLock;
	std::string fName;
	// Path of the data file, set by the outermost Lock; the lock and watcher files add their
	// suffix to it.
	std::string fBase;
	std::unique_ptr<FolderFileLock> fFileLock;
	std::unique_ptr<YMessage> fData;
	YMessenger fSource;
};

} // namespace YAppPrivate

YClipboard::YClipboard(const char* name)
    : fName(YAppPrivate::valid_clipboard_name(name) ? name : "system"),
      fStore(std::make_unique<YAppPrivate::ClipboardStore>(fName.String()))
{
}

YClipboard::~YClipboard()
{
	// Unwinds every nested lock of the calling thread; a lock held by another thread is left
	// alone.
	while (fStore->IsLocked())
		fStore->Unlock();
}

bool YClipboard::Lock()
{
	return fStore->Lock();
}

void YClipboard::Unlock()
{
	fStore->Unlock();
}

bool YClipboard::IsLocked() const
{
	return fStore->IsLocked();
}

status_t YClipboard::Clear()
{
	if (!IsLocked())
		return Y_NOT_ALLOWED;
	// The stored file keeps its data until Commit, so Revert can still undo this.
	fStore->fData->MakeEmpty();
	fStore->fData->what = 0;
	return Y_OK;
}

status_t YClipboard::Commit()
{
	if (!IsLocked())
		return Y_NOT_ALLOWED;
	return fStore->Commit(fName.String());
}

status_t YClipboard::Revert()
{
	if (!IsLocked())
		return Y_NOT_ALLOWED;
	fStore->Load();
	return Y_OK;
}

// The pointer holds until the last Unlock or the next Revert, both of which destroy the message it
// points to.
YMessage* YClipboard::Data() const
{
	return IsLocked() ? fStore->fData.get() : nullptr;
}

YMessenger YClipboard::DataSource() const
{
	return fStore->fSource;
}

status_t YClipboard::StartWatching(YMessenger target)
{
	if (target.Team() <= 0)
		return Y_BAD_VALUE;
	// Commits from other processes reach a watcher here only if this process
	// listens.
	if (target.IsTargetLocal()) {
		status_t status = YAppPrivate::transport_listen();
		if (status != Y_OK)
			return status;
	}
	return fStore->ChangeWatchers(target, true);
}

status_t YClipboard::StopWatching(YMessenger target)
{
	return fStore->ChangeWatchers(target, false);
}
