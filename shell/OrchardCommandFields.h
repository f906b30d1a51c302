// The fields of the application's commands and scripting requests, read as
// they come: from windows and menus of this process, and from any other
// program. Each reader checks what it reads and hands on only what can be
// used as it stands; a message with anything else in the field is taken as
// one without it.
#pragma once

#include "app/Refs.h"
#include "support/SupportDefs.h"

#include <string>
#include <vector>

class YMessage;

namespace YPrivate {

// The refs of the field, in order, leaving out those whose name is not one
// entry name (fs::FSContext::IsValidNewName).
std::vector<entry_ref> ReadCommandRefs(const YMessage* message, const char* field = "refs");

// 'Tcwc': the folder moved to the Trash, 'RAWT' "node_ref" of exactly 12
// bytes.
bool ReadTrashedFolder(const YMessage* message, node_ref* folder);

// 'Tunm': int32 "device_id", a device number (not negative).
bool ReadDeviceToUnmount(const YMessage* message, device_t* device);

// 'Tmap': the printer's name, that of the first ref of "refs".
bool ReadPrinterName(const YMessage* message, std::string* name);

// A scripting request's current specifier, when it has one: its index
// (never -1), form and property (never null). The specifier message is
// filled when one is given.
struct ScriptingTarget
{
	int32 index = -1;
	int32 form = 0;
	std::string property;
};
bool ReadScriptingTarget(YMessage* message, ScriptingTarget* target, YMessage* specifier = nullptr);

// 'PCRT' "Folder": each ref of "data" as the folder it is in and the name of
// the folder to make there; refs whose name is not one entry name are left
// out.
struct FolderToCreate
{
	node_ref parent;
	std::string name;
};
std::vector<FolderToCreate> ReadFoldersToCreate(const YMessage* message);

} // namespace YPrivate
