// A clipboard shared by every process of the user: its data is a message
// stored in the user's runtime folder, so that it outlives the program that put
// it there. A program locks the clipboard, reads or changes Data(), and commits
// the change, which tells every watcher, in any process, with
// Y_CLIPBOARD_CHANGED ('CLCH').
//
// Lock takes the clipboard for this object (and, across processes, its lock
// file) and loads what was committed last; Unlock lets it go, dropping changes
// that were not committed.
#pragma once

#include "app/Messenger.h"
#include "support/String.h"
#include "support/SupportDefs.h"

#include <memory>

class YMessage;

namespace YAppPrivate {
class ClipboardStore;
}

class YClipboard
{
public:
	// "system" is the clipboard of copy and paste. A name holds letters, digits,
	// '-', '_' and '.' only.
	explicit YClipboard(const char* name = "system");
	~YClipboard();
	YClipboard(const YClipboard&) = delete;
	YClipboard& operator=(const YClipboard&) = delete;

	const char* Name() const { return fName.String(); }

	// Recursive for the thread that holds it; false when the clipboard's store
	// cannot be reached.
	bool Lock();
	void Unlock();
	bool IsLocked() const;

	// Each needs the lock (Y_NOT_ALLOWED otherwise).
	status_t Clear();
	// Stores Data() for everyone and tells the watchers.
	status_t Commit();
	// Throws away uncommitted changes: Data() is what was committed last.
	status_t Revert();
	// The data message, owned by the clipboard; null without the lock.
	YMessage* Data() const;
	// Who committed the data last, when known.
	YMessenger DataSource() const;

	// `target` (here or in another process) receives Y_CLIPBOARD_CHANGED after
	// every commit; each target is listed once.
	status_t StartWatching(YMessenger target);
	status_t StopWatching(YMessenger target);

private:
	YString fName;
	std::unique_ptr<YAppPrivate::ClipboardStore> fStore;
};

// The system clipboard, made by the application object.
extern YClipboard* oz_clipboard;
