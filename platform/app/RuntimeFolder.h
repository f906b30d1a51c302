// The per-user folder where the layer keeps its sockets, the records of running
// applications and the shared clipboard.
#pragma once

#include "support/SupportDefs.h"

#include <string>

namespace YAppPrivate {

// $XDG_RUNTIME_DIR/orchard-layer, else /tmp/orchard-layer-<uid>: made with
// mode 0700 when missing, and refused (Y_NOT_ALLOWED) unless it is a folder,
// not a link, owned by the user and closed to everyone else.
status_t runtime_folder(std::string* path);

// Exclusive advisory lock on a file of the runtime folder, held while the
// object lives; Status() tells whether it was had.
class FolderFileLock
{
public:
	explicit FolderFileLock(const std::string& path);
	~FolderFileLock();
	FolderFileLock(const FolderFileLock&) = delete;
	FolderFileLock& operator=(const FolderFileLock&) = delete;
	status_t Status() const { return fStatus; }

private:
	int fFD;
	status_t fStatus;
};

// Writes a file whole through a temporary file and a rename, mode 0600.
status_t write_file_atomically(const std::string& path, const std::string& data);
// Reads a whole file of at most `maxSize` bytes.
status_t read_file(const std::string& path, std::string* data, size_t maxSize);

} // namespace YAppPrivate
