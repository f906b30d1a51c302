// The record of the folder windows to reopen at the next start: one
// flattened message in the attribute "_orc/_windows_to_open_" (type 'MSGG')
// of the boot volume's Desktop folder. Each open folder window gives its
// absolute path in "paths" (in the order of the window list) and a bool named
// by that path, true when the window was minimised. A window on a folder that
// an earlier entry of the record already names is that folder's second (or
// later) window: its own state goes in "window state", added just before its
// path, since the folder's attributes hold the first window's state. The
// bools "open_disks_window" and "open_root_directory" stand for a Disks
// window and a window on a volume's root folder.
//
// The record comes from disk and is not trusted: a damaged one is ignored
// whole, and an entry that is no absolute path is skipped.
#pragma once

#include "app/Message.h"
#include "support/SupportDefs.h"

#include <memory>
#include <string>
#include <vector>

class YNode;

namespace YPrivate {

constexpr const char* kAttrWindowsToOpen = "_orc/_windows_to_open_";

struct WindowToOpen
{
	std::string path;
	bool minimized = false;
	// Only for a folder's second and later windows.
	std::unique_ptr<YMessage> state;
};

struct WindowsToOpen
{
	std::vector<WindowToOpen> windows;
	bool openDisksWindow = false;
	bool openRootDirectory = false;
};

// Builds the record at quit, one window at a time.
class WindowsToOpenWriter
{
public:
	// Whether a window on the path would be a second window of its folder:
	// that is, whether the record already names the path. Its state is then
	// to be given to AddWindow.
	bool NeedsState(const char* path) const;
	// The state is added only when the path is already in the record.
	void AddWindow(const char* path, bool minimized, const YMessage* state);
	void AddDisksWindow();
	void AddRootDirectory();

	const YMessage& Message() const { return fMessage; }
	bool IsEmpty() const { return fMessage.IsEmpty(); }

private:
	YMessage fMessage;
	std::vector<std::string> fPaths;
};

// Reads a flattened record; Y_BAD_DATA (and an empty record) when it does not
// unflatten.
status_t ParseWindowsToOpen(const void* data, size_t size, WindowsToOpen* record);

// Reads the record from the node, which must hold it whole; an error when it
// is missing, too large, short or damaged.
status_t ReadWindowsToOpen(YNode& node, WindowsToOpen* record);
// Writes the record onto the node, replacing the old one.
status_t WriteWindowsToOpen(YNode& node, const YMessage& record);

} // namespace YPrivate
