/*
 * Stores a list of windows as one flattened message and rebuilds it. WindowsToOpenWriter gathers
 * the entries, WriteWindowsToOpen puts its message into an attribute, ReadWindowsToOpen fetches
 * the bytes and ParseWindowsToOpen turns them back into entries. States carry no path of their
 * own: the first state belongs to the first path that repeats an earlier one, and so on. Writer
 * and parser both depend on this, so they have to change together.
 */
#include "shell/WindowsToOpen.h"

#include "storage/Node.h"
#include "support/Errors.h"
#include "support/TypeConstants.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace YPrivate {

namespace {

constexpr const char* kPathsField = "paths";
constexpr const char* kWindowStateField = "window state";
constexpr const char* kOpenDisksWindowField = "open_disks_window";
constexpr const char* kOpenRootDirectoryField = "open_root_directory";

// An attribute is at most this large on every volume the layer writes.
constexpr off_t kLargestRecord = 64 * 1024;

// A path names its own bool, so it must be absolute (no other field begins
// with '/') and fit a path.
bool IsUsablePath(const char* path)
{
	// An empty path fails on its first character, and one of PATH_MAX characters is refused
	// because its closing null would not fit.
	return path[0] == '/' && strnlen(path, PATH_MAX) < PATH_MAX;
}

} // namespace

// ---- Writing ----

bool WindowsToOpenWriter::NeedsState(const char* path) const
{
	return std::find(fPaths.begin(), fPaths.end(), path) != fPaths.end();
}

void WindowsToOpenWriter::AddWindow(const char* path, bool minimized, const YMessage* state)
{
	if (path == nullptr || !IsUsablePath(path))
		return;
	// This is asked before the path joins fPaths, or a first window would count as a repeat. A
	// repeat without a state adds an empty message, which keeps later states in line with their
	// paths.
	if (NeedsState(path)) {
		YMessage empty;
		fMessage.AddMessage(kWindowStateField, state != nullptr ? state : &empty);
	}
	fMessage.AddString(kPathsField, path);
	fMessage.AddBool(path, minimized);
	fPaths.push_back(path);
}

void WindowsToOpenWriter::AddDisksWindow()
{
	bool flag;
	// The bool is added once, however many Disks windows are reported.
	if (fMessage.FindBool(kOpenDisksWindowField, &flag) != Y_OK)
		fMessage.AddBool(kOpenDisksWindowField, true);
}

void WindowsToOpenWriter::AddRootDirectory()
{
	bool flag;
	if (fMessage.FindBool(kOpenRootDirectoryField, &flag) != Y_OK)
		fMessage.AddBool(kOpenRootDirectoryField, true);
}

// ---- Reading ----

status_t ParseWindowsToOpen(const void* data, size_t size, WindowsToOpen* record)
{
	*record = WindowsToOpen();
	if (data == nullptr || size == 0 || size > size_t(kLargestRecord))
		return Y_BAD_DATA;
	YMessage message;
	if (message.Unflatten(static_cast<const char*>(data), ssize_t(size)) != Y_OK)
		return Y_BAD_DATA;

	// The states go, in order, to the paths that repeat an earlier one: the
	// rule the writer follows, so one path that is skipped cannot hand its
	// state on to another window.
	std::vector<std::string> seen;
	int32 nextState = 0;
	const char* path;
	// For "/a", "/b", "/a" the occurrences are 0, 0 and 1: the third entry takes state 0 and the
	// second bool named "/a".
	for (int32 i = 0; message.FindString(kPathsField, i, &path) == Y_OK; i++) {
		std::string text(path);
		int32 occurrence = int32(std::count(seen.begin(), seen.end(), text));
		seen.push_back(text);
		std::unique_ptr<YMessage> state;
		if (occurrence > 0) {
			state = std::make_unique<YMessage>();
			// The counter moves on even when this state cannot be read, so later ones keep their
			// places.
			if (message.FindMessage(kWindowStateField, nextState++, state.get()) != Y_OK)
				state.reset();
		}
		if (!IsUsablePath(path))
			continue;
		WindowToOpen window;
		window.path = std::move(text);
		bool minimized = false;
		// The path points into the message, so it is still good after text was moved away.
		if (message.FindBool(path, occurrence, &minimized) == Y_OK)
			window.minimized = minimized;
		window.state = std::move(state);
		record->windows.push_back(std::move(window));
	}
	bool flag;
	record->openDisksWindow = message.FindBool(kOpenDisksWindowField, &flag) == Y_OK && flag;
	record->openRootDirectory = message.FindBool(kOpenRootDirectoryField, &flag) == Y_OK && flag;
	return Y_OK;
}

status_t ReadWindowsToOpen(YNode& node, WindowsToOpen* record)
{
	*record = WindowsToOpen();
	attr_info info;
	status_t result = node.GetAttrInfo(kAttrWindowsToOpen, &info);
	if (result != Y_OK)
		return result;
	// Checked before the buffer is made, so the stored size cannot ask for more than 64 KB.
	if (info.type != Y_MESSAGE_TYPE || info.size <= 0 || info.size > kLargestRecord)
		return Y_BAD_DATA;
	std::vector<char> buffer(static_cast<size_t>(info.size));
	ssize_t read =
	    node.ReadAttr(kAttrWindowsToOpen, Y_MESSAGE_TYPE, 0, buffer.data(), buffer.size());
	if (read != info.size)
		return read < 0 ? status_t(read) : Y_BAD_DATA;
	return ParseWindowsToOpen(buffer.data(), buffer.size(), record);
}

status_t WriteWindowsToOpen(YNode& node, const YMessage& record)
{
	ssize_t size = record.FlattenedSize();
	if (size <= 0)
		return Y_BAD_VALUE;
	std::vector<char> buffer(static_cast<size_t>(size));
	status_t result = record.Flatten(buffer.data(), size);
	if (result != Y_OK)
		return result;
	ssize_t written =
	    node.WriteAttr(kAttrWindowsToOpen, Y_MESSAGE_TYPE, 0, buffer.data(), buffer.size());
	// A negative count is an error code and is passed on; a short write becomes Y_IO_ERROR.
	if (written != size)
		return written < 0 ? status_t(written) : Y_IO_ERROR;
	return Y_OK;
}

} // namespace YPrivate
