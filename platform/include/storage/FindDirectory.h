// The platform's well-known folders, by id, mapped to the user's real
// folders after the XDG base-directory rules (so that HOME and the XDG_*
// variables decide them), the layer's install prefix and the system's
// shared folders. The desktop and Trash exist on every writable volume; the
// other folders only on the boot volume: asked of another volume they give
// Y_ENTRY_NOT_FOUND.
#pragma once

#include "support/Errors.h"
#include "support/SupportDefs.h"

class YPath;
class YVolume;

enum directory_which {
	// Per volume. On the boot volume the desktop is the XDG desktop folder
	// and the Trash the folder "Trash" in it; elsewhere both lie in a hidden
	// per-user folder at the volume's root.
	Y_DESKTOP_DIRECTORY = 0,
	Y_TRASH_DIRECTORY = 1,

	// The system: the layer's install prefix and what it keeps there.
	Y_OS_DIRECTORY = 1000,
	Y_SYSTEM_DIRECTORY = 1001,
	Y_SYSTEM_ADDONS_DIRECTORY = 1002,
	Y_OS_FONTS_DIRECTORY = 1004,
	Y_OS_APPS_DIRECTORY = 1007,
	Y_OS_PREFERENCES_DIRECTORY = 1011,

	// Shared by the users of the machine.
	Y_COMMON_ADDONS_DIRECTORY = 2002,
	Y_COMMON_FONTS_DIRECTORY = 2004,
	Y_COMMON_SETTINGS_DIRECTORY = 2010,
	Y_COMMON_DEVELOP_DIRECTORY = 2011,
	Y_COMMON_VAR_DIRECTORY = 2015,

	// The user's.
	Y_USER_DIRECTORY = 3000,
	Y_USER_CONFIG_DIRECTORY = 3001,
	Y_USER_ADDONS_DIRECTORY = 3002,
	Y_USER_FONTS_DIRECTORY = 3004,
	Y_USER_SETTINGS_DIRECTORY = 3006,
	Y_USER_TASKBAR_MENU_DIRECTORY = 3007,
	Y_USER_PRINTERS_DIRECTORY = 3008,
	Y_USER_APPS_DIRECTORY = 4000,
	Y_USER_PREFERENCES_DIRECTORY = 4001,
};

// The folder of an id on a volume (null: the boot volume). With create, a
// missing folder is made (and the folders above it); a volume that is
// read-only gives Y_READ_ONLY_DEVICE then. An id the layer does not know
// gives Y_BAD_VALUE.
status_t find_directory(directory_which which, YPath* path, bool create = false,
                        YVolume* volume = nullptr);
// The same into a buffer of length bytes; device -1 is the boot volume.
status_t find_directory(directory_which which, device_t device, bool create, char* path,
                        int32 length);
