// Feeds arbitrary bytes to the reader of the record of windows to reopen, as
// a start of the shell reads it from the Desktop folder's attribute. What it
// accepts names only absolute paths, and written again and read back it
// gives the same windows.
#include "shell/WindowsToOpen.h"

#include "support/Errors.h"

#include <climits>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	YPrivate::WindowsToOpen record;
	if (YPrivate::ParseWindowsToOpen(data, size, &record) != Y_OK)
		return 0;
	YPrivate::WindowsToOpenWriter writer;
	for (const YPrivate::WindowToOpen& window : record.windows) {
		if (window.path.empty() || window.path[0] != '/' || window.path.size() >= PATH_MAX ||
		    strlen(window.path.c_str()) != window.path.size())
			abort();
		writer.AddWindow(window.path.c_str(), window.minimized, window.state.get());
	}
	if (record.openDisksWindow)
		writer.AddDisksWindow();
	if (record.openRootDirectory)
		writer.AddRootDirectory();
	if (writer.IsEmpty())
		return 0;
	const YMessage& message = writer.Message();
	std::string bytes(static_cast<size_t>(message.FlattenedSize()), '\0');
	if (message.Flatten(bytes.data(), static_cast<ssize_t>(bytes.size())) != Y_OK)
		abort();
	YPrivate::WindowsToOpen again;
	if (YPrivate::ParseWindowsToOpen(bytes.data(), bytes.size(), &again) != Y_OK ||
	    again.windows.size() != record.windows.size() ||
	    again.openDisksWindow != record.openDisksWindow ||
	    again.openRootDirectory != record.openRootDirectory)
		abort();
	for (size_t i = 0; i < record.windows.size(); i++) {
		if (again.windows[i].path != record.windows[i].path ||
		    again.windows[i].minimized != record.windows[i].minimized)
			abort();
	}
	return 0;
}
