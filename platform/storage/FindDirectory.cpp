/*
 * Turns a directory id into a path, and creates the folder on request. The YPath overload checks
 * the id, settles which volume is meant, and takes the path from boot_folder for the boot volume
 * or builds a per-user one on another volume. The overload with a char buffer turns the device
 * number into a YVolume, calls the first and copies the result out. Nothing is cached: the user's
 * desktop setting is read again when it is needed.
 */
#include "storage/FindDirectory.h"

#include "storage/Entry.h"
#include "storage/FsInfo.h"
#include "storage/FsInfoPrivate.h"
#include "storage/HostFiles.h"
#include "storage/Path.h"
#include "storage/Volume.h"
#include "storage/VolumeRoster.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#ifndef ORCHARD_INSTALL_PREFIX
#define ORCHARD_INSTALL_PREFIX "/usr/local"
#endif

namespace {

using YPrivate::join_path;

// XDG_DESKTOP_DIR from user-dirs.dirs: "$HOME/..." or an absolute path.
std::string desktop_folder(const std::string& home)
{
	// A file that is absent or unreadable makes the loop end at once, which leads to the fallback
	// below.
	std::ifstream dirs(join_path(YPrivate::config_folder(), "user-dirs.dirs"));
	std::string line;
	while (std::getline(dirs, line)) {
		const char key[] = "XDG_DESKTOP_DIR=";
		size_t start = line.find_first_not_of(" \t");
		// sizeof counts the closing NUL, so 16 characters are compared. The key must follow the
		// leading blanks directly, which passes over a line starting with "#".
		if (start == std::string::npos || line.compare(start, sizeof(key) - 1, key) != 0)
			continue;
		std::string value = line.substr(start + sizeof(key) - 1);
		if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
			value = value.substr(1, value.size() - 2);
		// The character after $HOME must be a slash or the end, so "$HOMES/x" is not expanded.
		// With home "/home/u", "$HOME/Desk" becomes "/home/u/Desk".
		if (value.compare(0, 5, "$HOME") == 0 && (value.size() == 5 || value[5] == '/'))
			value = home + value.substr(5);
		// A relative value, or one with ".." anywhere in it, is passed over and the search goes on
		// with the next line.
		if (!value.empty() && value[0] == '/' && value.find("..") == std::string::npos)
			return value;
	}
	return join_path(home, "Desktop");
}

// The folder of an id on the boot volume, "" for an id the layer does not know.
std::string boot_folder(directory_which which, const std::string& home)
{
	const std::string prefix = ORCHARD_INSTALL_PREFIX;
	const std::string data = YPrivate::data_folder();
	const std::string config = YPrivate::config_folder();
	switch (which) {
	case Y_DESKTOP_DIRECTORY:
		return desktop_folder(home);
	case Y_TRASH_DIRECTORY:
		// Lies inside the desktop folder, so it follows the user's desktop setting as well.
		return join_path(desktop_folder(home), "Trash");
	case Y_OS_DIRECTORY:
		return prefix;
	case Y_SYSTEM_DIRECTORY:
		return join_path(prefix, "lib/orchard");
	case Y_SYSTEM_ADDONS_DIRECTORY:
		return join_path(prefix, "lib/orchard/add-ons");
	case Y_OS_FONTS_DIRECTORY:
		return "/usr/share/fonts";
	case Y_OS_APPS_DIRECTORY:
		return join_path(prefix, "bin");
	case Y_OS_PREFERENCES_DIRECTORY:
		return join_path(prefix, "lib/orchard/preferences");
	case Y_COMMON_ADDONS_DIRECTORY:
		return "/usr/share/orchard/add-ons";
	case Y_COMMON_FONTS_DIRECTORY:
		return "/usr/local/share/fonts";
	case Y_COMMON_SETTINGS_DIRECTORY:
		return "/etc";
	case Y_COMMON_DEVELOP_DIRECTORY:
		return "/usr/include";
	case Y_COMMON_VAR_DIRECTORY:
		return "/var";
	case Y_USER_DIRECTORY:
		return home;
	case Y_USER_CONFIG_DIRECTORY:
		return join_path(home, ".local");
	case Y_USER_ADDONS_DIRECTORY:
		return join_path(data, "orchard/add-ons");
	case Y_USER_FONTS_DIRECTORY:
		return join_path(data, "fonts");
	case Y_USER_SETTINGS_DIRECTORY:
		return config;
	case Y_USER_TASKBAR_MENU_DIRECTORY:
		return join_path(data, "orchard/Lintel");
	case Y_USER_PRINTERS_DIRECTORY:
		return join_path(data, "orchard/printers");
	case Y_USER_APPS_DIRECTORY:
		return join_path(home, ".local/bin");
	case Y_USER_PREFERENCES_DIRECTORY:
		return join_path(data, "orchard/preferences");
	}
	return std::string();
}

bool is_known(directory_which which)
{
	// Any non-empty home will do here: it only keeps an id that maps to home itself from looking
	// unknown.
	return !boot_folder(which, "/").empty();
}

} // namespace

status_t find_directory(directory_which which, YPath* path, bool create, YVolume* volume)
{
	if (path == nullptr || !is_known(which))
		return Y_BAD_VALUE;
	std::string home = YPrivate::home_folder();
	if (home.empty())
		return Y_ENTRY_NOT_FOUND;

	// Looked up even when the caller names a volume, because that one is compared with it below.
	YVolume boot;
	YVolumeRoster().GetBootVolume(&boot);
	if (volume != nullptr && volume->InitCheck() != Y_OK)
		return volume->InitCheck();
	const YVolume& target = volume != nullptr ? *volume : boot;

	std::string folder;
	mode_t mode = 0755;
	fs_info info;
	// A failure is not returned yet: only another volume's path needs the mount point, while the
	// boot volume merely loses the read-only check.
	status_t status = YPrivate::stat_device(target.Device(), &info, false);
	if (volume == nullptr || *volume == boot) {
		folder = boot_folder(which, home);
	} else if (which == Y_DESKTOP_DIRECTORY || which == Y_TRASH_DIRECTORY) {
		if (status != Y_OK)
			return status;
		// Another volume's own, per user, hidden at its root.
		std::string own = join_path(info.mount_point, ".orchard-" + std::to_string(getuid()));
		// For user 1000 on a volume mounted at /mnt/disk, the trash is
		// /mnt/disk/.orchard-1000/Desktop/Trash.
		folder = join_path(own, which == Y_DESKTOP_DIRECTORY ? "Desktop" : "Desktop/Trash");
		// Closed to other users, since the folder sits at the root of a volume they may share.
		mode = 0700;
	} else {
		return Y_ENTRY_NOT_FOUND; // the folder exists only on the boot volume
	}

	// Without create the path is returned even when nothing exists there.
	if (create) {
		struct stat st;
		if (stat(folder.c_str(), &st) != 0) {
			// Asked only when the folder is missing, so an existing one on a read-only volume is
			// still found.
			if (status == Y_OK && (info.flags & Y_FS_IS_READONLY) != 0)
				return Y_READ_ONLY_DEVICE;
			status = create_directory(folder.c_str(), mode);
			if (status != Y_OK)
				return status;
		} else if (!S_ISDIR(st.st_mode)) {
			return Y_NOT_A_DIRECTORY;
		}
	}
	return path->SetTo(folder.c_str());
}

status_t find_directory(directory_which which, device_t device, bool create, char* path,
                        int32 length)
{
	if (path == nullptr || length <= 0)
		return Y_BAD_VALUE;
	YPath found;
	status_t status;
	// A negative device stands for the boot volume.
	if (device < 0) {
		status = find_directory(which, &found, create, nullptr);
	} else {
		YVolume volume(device);
		status = find_directory(which, &found, create, &volume);
	}
	if (status != Y_OK)
		return status;
	// The closing NUL needs a place too: a length of 10 takes a path of at most 9 characters. The
	// buffer is not written on any error.
	if (strlen(found.Path()) >= static_cast<size_t>(length))
		return Y_NAME_TOO_LONG;
	strcpy(path, found.Path());
	return Y_OK;
}
