// The MIME types the layer itself names, the change notices of the MIME
// database, and update_mime_info, which gives files their types.
#pragma once

#include "app/AppDefs.h"
#include "support/Errors.h"

// Executables of the layer: files with the attribute "OPAL:APP_SIG".
#define Y_APP_MIME_TYPE "application/x-vnd.Oz-application"
#define Y_FILE_MIME_TYPE "application/octet-stream"
#define Y_DIRECTORY_MIME_TYPE "application/x-vnd.Oz-directory"
#define Y_SYMLINK_MIME_TYPE "application/x-vnd.Oz-symlink"
#define Y_VOLUME_MIME_TYPE "application/x-vnd.Oz-volume"
#define Y_ROOT_MIME_TYPE "application/x-vnd.Oz-root"
#define Y_QUERY_MIME_TYPE "application/x-vnd.Oz-query"
#define Y_QUERY_TEMPLATE_MIME_TYPE "application/x-vnd.Oz-queryTemplate"

// The attributes by which nodes carry what the MIME database knows of them.
#define Y_TYPE_ATTRIBUTE "OPAL:TYPE"              // 'MIMS', the node's type
#define Y_PREFERRED_APP_ATTRIBUTE "OPAL:PREF_APP" // 'MIMS', its own preferred application
#define Y_APP_HINT_ATTRIBUTE "OPAL:PPATH"         // 'MIMS', where that application is
#define Y_LARGE_ICON_ATTRIBUTE "OPAL:L:STD_ICON"
#define Y_MINI_ICON_ATTRIBUTE "OPAL:M:STD_ICON"
#define Y_FILE_TYPES_ATTRIBUTE "OPAL:FILE_TYPES"   // 'MSGG', an application's types
#define Y_APP_VERSION_ATTRIBUTE "OPAL:APP_VERSION" // 'APPV', its version records

enum app_verb {
	Y_OPEN = 0,
};

// A change notice of the MIME database, Y_MIME_TYPE_CHANGED ('MMCH'), to
// every messenger that called YMimeType::StartWatching: string "oz:type" (the
// type that changed), int32 "oz:which" (what changed, the bits below), and
// for an icon also bool "oz:large_icon", for an icon of a type an application
// declares also string "oz:extra_type" (that type).
enum {
	Y_ICON_CHANGED = 0x00000001,
	Y_PREFERRED_APP_CHANGED = 0x00000002,
	Y_ATTR_INFO_CHANGED = 0x00000004,
	Y_FILE_EXTENSIONS_CHANGED = 0x00000008,
	Y_SHORT_DESCRIPTION_CHANGED = 0x00000010,
	Y_LONG_DESCRIPTION_CHANGED = 0x00000020,
	Y_ICON_FOR_TYPE_CHANGED = 0x00000040,
	Y_APP_HINT_CHANGED = 0x00000080,
	Y_MIME_TYPE_CREATED = 0x00000100,
	Y_MIME_TYPE_DELETED = 0x00000200,
	Y_SNIFFER_RULE_CHANGED = 0x00000400,
	Y_SUPPORTED_TYPES_CHANGED = 0x00000800,
	Y_EVERYTHING_CHANGED = 0x7FFFFFFF,
};

// How update_mime_info treats files that have a type.
enum {
	Y_UPDATE_MIME_INFO_NO_FORCE = 0,         // only files without a type get one
	Y_UPDATE_MIME_INFO_FORCE_KEEP_TYPE = 1,  // also generic ones; applications are registered again
	Y_UPDATE_MIME_INFO_FORCE_UPDATE_ALL = 2, // every file is identified again
};

// Identifies the file at path (and with recursive, everything in the folder
// and below it, on the same volume) from its name and contents, and writes
// its type as "OPAL:TYPE". An application of the layer (an executable with
// "OPAL:APP_SIG") gets Y_APP_MIME_TYPE, and the MIME database learns where it
// is and which types it handles. Folders and links get no type. Without
// synchronous the work goes on in the background and Y_OK comes at once.
status_t update_mime_info(const char* path, int recursive = 0, int synchronous = 1,
                          int force = Y_UPDATE_MIME_INFO_NO_FORCE);
