// The rules about names that the file operations share, as plain functions
// of text, so that names and link contents from any disk can be tried on
// them alone: unique names (new folders, duplicates, links, the Trash), and
// whether a relative link stays inside the entries a copy takes along.
#pragma once

#include "support/SupportDefs.h"

#include <functional>
#include <string>
#include <vector>

namespace fs {

// The first of the name, or of its base with the suffix followed by nothing,
// then by a blank and 2, 3 ..., for which `taken` answers false. The base is
// the name without a trailing blank and number (without a suffix), or without
// the suffix it ends in, before any number (with one). Every candidate stays
// under Y_FILE_NAME_LENGTH bytes, shortened only at a character's start.
std::string unique_name(const std::string& name, const char* suffix,
                        const std::function<bool(const std::string&)>& taken);

// The longest start of `text` of at most `length` bytes that does not end
// inside a UTF-8 sequence.
std::string cut_at_character(const std::string& text, size_t length);

// Whether the contents of a relative link, read from within the folder
// `linkFolder` (its components below the folder the copied entries come
// from), lead only through the copied top-level entries (`isCopied` of a
// name) to an entry inside one of them: the same contents then resolve to the
// copy of that entry inside the copy.
bool relative_link_stays_inside(const std::vector<std::string>& linkFolder, const char* contents,
                                const std::function<bool(const std::string&)>& isCopied);

// The trashed date an attribute holds (its type, its size and its bytes),
// in seconds; false when the value is no such date.
bool trashed_date_from_value(type_code type, size_t size, const void* data, int32* date);

} // namespace fs
