// Internal helpers of the storage kit over the Linux file calls: owned
// descriptors, the stat record from statx, the path of an open descriptor,
// and the checks every path and name from outside goes through.
#pragma once

#include "storage/StorageDefs.h"
#include "support/Errors.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace YPrivate {

// An owned file descriptor, closed when it goes.
class UniqueFd
{
public:
	UniqueFd() = default;
	explicit UniqueFd(int fd) : fFd(fd) {}
	UniqueFd(UniqueFd&& other) noexcept : fFd(other.Release()) {}
	UniqueFd& operator=(UniqueFd&& other) noexcept;
	UniqueFd(const UniqueFd&) = delete;
	UniqueFd& operator=(const UniqueFd&) = delete;
	~UniqueFd() { Reset(); }

	int Get() const { return fFd; }
	bool IsValid() const { return fFd >= 0; }
	int Release();
	void Reset(int fd = -1);

private:
	int fFd = -1;
};

// The node a YStatable's setters act on: the entry name in the folder dirFd
// (links not followed), or, with an empty name, the descriptor dirFd itself.
struct StatTarget
{
	UniqueFd holder; // keeps dirFd open when the target opened it
	int dirFd = -1;
	std::string name;
	mode_t mode = 0;     // the node's kind
	bool pathFd = false; // with an empty name: dirFd was opened O_PATH
};

// The layer's device id for a host device number.
device_t device_from_host(dev_t device);

// The stat record of the node at a path, of an open descriptor (O_PATH or
// not), or of a name in an open folder; follow says whether a final link is
// followed. One statx each: the creation time is the birth time where the
// file system keeps one, else the change time.
status_t stat_path(const char* path, bool follow, y_stat* st);
status_t stat_fd(int fd, y_stat* st);
status_t stat_at(int dirFd, const char* name, bool follow, y_stat* st);

// The stat record of the root of all volumes: a read-only folder that is its
// own parent, with the times of "/".
void volumes_root_stat(y_stat* st);

// The path of an open descriptor as the kernel knows it now.
status_t fd_path(int fd, std::string* path);
// "/proc/self/fd/N": a path that reaches the open node itself.
std::string proc_fd_path(int fd);

// Opens the folder at a path (links followed) with O_PATH and gives its
// descriptor, stat record and canonical path (without links, "." or "..").
status_t open_folder_path(const char* path, UniqueFd* fd, y_stat* st, std::string* canonical);

// Makes a path absolute (against the working folder) and drops repeated and
// trailing slashes and "." components; ".." is kept, since only the file
// system knows what it means past a link. Y_NAME_TOO_LONG past the host's
// limit, Y_BAD_VALUE for an empty path.
status_t clean_path(const char* path, std::string* result);

// Splits a clean absolute path into its folder and leaf ("/" has neither).
void split_path(const std::string& path, std::string* folder, std::string* leaf);
std::string join_path(const std::string& folder, const std::string& leaf);

// Whether a name can be an entry's name: not empty, no slash, not "." or
// "..", shorter than Y_FILE_NAME_LENGTH. Y_BAD_VALUE or Y_NAME_TOO_LONG.
status_t check_leaf(const char* name);

// Reads the entries of a folder opened O_RDONLY | O_DIRECTORY (a borrowed
// descriptor), many to a system call, without "." and "..".
class FolderReader
{
public:
	// The type of a folder's entry (DT_DIR of the host's <dirent.h>, which the
	// layer's dirent keeps out).
	static constexpr unsigned char kFolderType = 4;

	explicit FolderReader(int fd = -1);
	void SetTo(int fd);

	// The next entry's name (valid until the next call), inode and type
	// (a DT_* value, DT_UNKNOWN where the file system does not say); Y_OK, or
	// Y_ENTRY_NOT_FOUND at the end, or an error.
	status_t Next(const char** name, inode_t* inode, unsigned char* type);
	// Makes the entry Next gave last come again.
	void PutBack();
	status_t Rewind();

private:
	int fFd;
	std::vector<char> fBuffer;
	size_t fPosition = 0;
	size_t fLength = 0;
	size_t fLastPosition = 0;
	bool fHasLast = false;
};

// The user's folders: $HOME (else the password database), $XDG_DATA_HOME and
// $XDG_CONFIG_HOME (else ~/.local/share and ~/.config). Empty when unknown.
std::string home_folder();
std::string data_folder();
std::string config_folder();
// The absolute folders of a ':'-separated search list in an environment
// variable ($XDG_DATA_DIRS, $PATH), else of the fallback when it is unset or
// empty. Relative entries are ignored, as the base-directory rules want.
std::vector<std::string> folder_list(const char* variable, const char* fallback);

} // namespace YPrivate
