// entry_ref's value semantics, and the hooks through which refs reach the
// storage kit's folder registry.
#include "app/Refs.h"

#include "app/RefPaths.h"
#include "support/Errors.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// Gives each entry_ref its own heap copy of its name, and translates between paths and refs.
// ref_for_path reports a folder's path through the learn hook, and path_for_ref asks for it back
// through the path hook; with the default hooks no folder is known and path_for_ref returns
// Y_ENTRY_NOT_FOUND. The two hooks share sHookLock, under which they are read and replaced.
char* copy_name(const char* name)
{
	return name != nullptr ? strdup(name) : nullptr;
}

// Until the storage kit installs its folder registry, no folder is known.
std::string no_folder_path(const entry_ref&)
{
	return std::string();
}

void learn_no_folder(const entry_ref&, const char*) {}

std::mutex sHookLock;
entry_ref_folder_path_hook sFolderPath = no_folder_path;
entry_ref_learn_folder_hook sLearnFolder = learn_no_folder;

} // namespace

entry_ref::entry_ref() : device(-1), directory(-1), name(nullptr) {}

entry_ref::entry_ref(device_t device, inode_t directory, const char* name)
    : device(device), directory(directory), name(copy_name(name))
{
}

entry_ref::entry_ref(const entry_ref& other)
    : device(other.device), directory(other.directory), name(copy_name(other.name))
{
}

entry_ref::entry_ref(entry_ref&& other) noexcept
    : device(other.device), directory(other.directory), name(other.name)
{
	// Without this both destructors would free the same name.
	other.name = nullptr;
}

entry_ref::~entry_ref()
{
	free(name);
}

entry_ref& entry_ref::operator=(const entry_ref& other)
{
	if (this != &other) {
		// Copied before the old name is freed; the self-assignment test above keeps a ref from
		// freeing the name it is copying.
		char* copy = copy_name(other.name);
		free(name);
		name = copy;
		device = other.device;
		directory = other.directory;
	}
	return *this;
}

entry_ref& entry_ref::operator=(entry_ref&& other) noexcept
{
	if (this != &other) {
		free(name);
		name = other.name;
		other.name = nullptr;
		device = other.device;
		directory = other.directory;
	}
	return *this;
}

// The copy is made first, so running out of memory keeps the old name, and newName may even point
// into it. Null clears the name.
status_t entry_ref::set_name(const char* newName)
{
	char* copy = nullptr;
	if (newName != nullptr && (copy = strdup(newName)) == nullptr)
		return Y_NO_MEMORY;
	free(name);
	name = copy;
	return Y_OK;
}

bool entry_ref::operator==(const entry_ref& other) const
{
	if (device != other.device || directory != other.directory)
		return false;
	// A null name equals only another null name, not an empty one.
	if (name == nullptr || other.name == nullptr)
		return name == other.name;
	return strcmp(name, other.name) == 0;
}

bool entry_ref::operator<(const entry_ref& other) const
{
	if (device != other.device)
		return device < other.device;
	if (directory != other.directory)
		return directory < other.directory;
	// Null sorts before any name, and two nulls are equivalent, in agreement with operator==.
	if (name == nullptr || other.name == nullptr)
		return name == nullptr && other.name != nullptr;
	return strcmp(name, other.name) < 0;
}

// Null puts a default back. Both hooks change under one lock, so get_entry_ref_path_hooks never
// returns a mixed pair.
void set_entry_ref_path_hooks(entry_ref_folder_path_hook folderPath,
                              entry_ref_learn_folder_hook learnFolder)
{
	std::lock_guard<std::mutex> guard(sHookLock);
	sFolderPath = folderPath != nullptr ? folderPath : no_folder_path;
	sLearnFolder = learnFolder != nullptr ? learnFolder : learn_no_folder;
}

void get_entry_ref_path_hooks(entry_ref_folder_path_hook* folderPath,
                              entry_ref_learn_folder_hook* learnFolder)
{
	std::lock_guard<std::mutex> guard(sHookLock);
	*folderPath = sFolderPath;
	*learnFolder = sLearnFolder;
}

// The hook runs after the lock is released, so it may itself call the functions here that take
// sHookLock, which is not recursive.
std::string entry_ref_folder_path(const entry_ref& ref)
{
	entry_ref_folder_path_hook hook;
	{
		std::lock_guard<std::mutex> guard(sHookLock);
		hook = sFolderPath;
	}
	return hook(ref);
}

void entry_ref_learn_folder(const entry_ref& ref, const char* folderPath)
{
	entry_ref_learn_folder_hook hook;
	{
		std::lock_guard<std::mutex> guard(sHookLock);
		hook = sLearnFolder;
	}
	hook(ref, folderPath);
}

namespace YAppPrivate {

status_t ref_for_path(const char* path, entry_ref* ref)
{
	if (path == nullptr || path[0] == '\0' || ref == nullptr)
		return Y_BAD_VALUE;
	std::string absolute = path;
	if (absolute[0] != '/') {
		char cwd[PATH_MAX];
		if (getcwd(cwd, sizeof(cwd)) == nullptr)
			return status_from_errno(errno);
		absolute = std::string(cwd) + "/" + absolute;
	}
	// Drops trailing slashes, so "/home/docs/" gives the name "docs". A lone "/" is kept; its name
	// comes out empty and is refused below.
	while (absolute.size() > 1 && absolute.back() == '/')
		absolute.pop_back();
	size_t slash = absolute.rfind('/');
	// For "/etc" the slash is at 0 and the part before it is empty, so the root is named
	// explicitly.
	std::string folder = slash == 0 ? std::string("/") : absolute.substr(0, slash);
	std::string name = absolute.substr(slash + 1);
	if (name.empty() || name == "." || name == "..")
		return Y_BAD_VALUE;

	struct stat folderStat, entryStat;
	// The folder is followed through links, but the entry is not: a ref to a link names the link
	// itself, even when its target is gone.
	if (stat(folder.c_str(), &folderStat) != 0 || lstat(absolute.c_str(), &entryStat) != 0)
		return status_from_errno(errno);
	entry_ref made(static_cast<device_t>(folderStat.st_dev),
	               static_cast<inode_t>(folderStat.st_ino), name.c_str());
	entry_ref_learn_folder(made, folder.c_str());
	*ref = std::move(made);
	return Y_OK;
}

status_t path_for_ref(const entry_ref& ref, std::string* path)
{
	if (ref.name == nullptr || ref.name[0] == '\0')
		return Y_BAD_VALUE;
	std::string folder = entry_ref_folder_path(ref);
	if (folder.empty())
		return Y_ENTRY_NOT_FOUND;
	*path = folder;
	// The root already ends in a slash; adding another would give "//etc".
	if (folder != "/")
		*path += '/';
	*path += ref.name;
	return Y_OK;
}

} // namespace YAppPrivate
