// The exported file functions: what add-ons and other programs call to find
// the Trash and desktop folders, make new folders, ask what a folder is for,
// make a name free in a folder and copy a node's attributes and stat data,
// and to launch documents (the FSLaunch and FSOpenWith forms, from
// fileops/Launcher.h). Each is a thin entry into the file-operation engine;
// none keeps state of its own. They see the platform's public headers only.
//
// A program outside this tree builds against the build tree's CMake package:
//
//   find_package(OrchardFS REQUIRED)   # -DOrchardFS_DIR=<build>/cmake
//   target_link_libraries(tool PRIVATE Orchard::fileops)
//
// which brings the include paths (the platform's public headers and the
// program's root, so `#include "fileops/FSExports.h"`) and the libraries the
// engine needs. Its main starts the platform's kits first, as every program
// does: YPrivate::start_interface_kit() from "interface/InterfaceKit.h" (the
// launching forms and FSEmptyTrash show windows), or
// YPrivate::start_storage_kit() from "storage/StorageKit.h" for the others.
#pragma once

#include "fileops/Launcher.h"

#include "app/Refs.h"
#include "storage/Directory.h"
#include "storage/Entry.h"
#include "storage/Node.h"
#include "support/String.h"
#include "support/SupportDefs.h"

// Sets the folder to the desktop folder, or the Trash, of the device (made
// when missing on a writable volume).
status_t FSGetDeskDir(YDirectory* directory, int32 device);
status_t FSGetTrashDir(YDirectory* directory, int32 device);

// Makes a new folder "New Folder" in the folder, or, when that name is taken,
// "New Folder 2", "New Folder 3" ... Fills both refs (either may be null);
// they are valid only when the status is Y_OK.
status_t FSCreateNewFolderIn(const node_ref* dir, entry_ref* newRef, node_ref* newNode);

// Empties the Trash of every writable volume on a thread of its own and
// returns at once; failures are told in the engine's own dialogs.
void FSEmptyTrash();

// What the folder is for. Each answers false for anything else, and for an
// entry that is not set.
bool FSIsHomeDir(const YEntry* entry);
bool FSIsOpalDir(const YEntry* entry); // the system's own folder
bool FSIsSystemDir(const YEntry* entry);
bool FSIsDeskDir(const YEntry* entry, int32 unused = 0);
bool FSIsPrintersDir(const YEntry* entry);
bool FSIsTrashDir(const YEntry* entry);

// Makes the name (a buffer of at least Y_FILE_NAME_LENGTH bytes) free in the
// folder in place: the name, or its base with the suffix, then followed by a
// blank and 2, 3 ...
void FSMakeOriginalName(char* name, YDirectory* dir, const char* suffix);
// The same for a string, when the folder holds the name (any kind of node);
// with a null suffix " copy" is used. A free name is left as it is.
void FSMakeOriginalName(YString& name, const YDirectory* dir, const char* suffix);

// Copies to the target every attribute of the source it does not have yet
// (an existing one is never replaced; an empty one is made too), then the
// source's permissions, owner, group and modification time. Y_OK, or the
// first failing status (the rest is still tried).
status_t FSCopyAttributesAndStats(YNode* source, YNode* target);

// The launching forms, exported under their own names.
using YPrivate::FSLaunchItem;
using YPrivate::FSLaunchUsing;
using YPrivate::FSOpenWith;
using YPrivate::FSOpenWithDocuments;
