// Turning paths into entry_refs and back inside the app kit (launching,
// recent lists, the executable of an application), through the folder-path
// hooks of Refs.h, which the storage kit's folder registry fills.
#pragma once

#include "app/Refs.h"

#include <string>

namespace YAppPrivate {

// The ref of an existing entry at `path` (its folder is learnt); the path is
// made absolute. Y_ENTRY_NOT_FOUND or another status of the folder's stat.
status_t ref_for_path(const char* path, entry_ref* ref);
// The path of a ref whose folder is known; Y_ENTRY_NOT_FOUND when it is not,
// Y_BAD_VALUE for a ref without a name.
status_t path_for_ref(const entry_ref& ref, std::string* path);

} // namespace YAppPrivate
