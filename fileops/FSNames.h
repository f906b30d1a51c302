// The rules about names that the file operations share, as plain functions
// of text, so that names and link contents from any disk can be tried on
// them alone: unique names (new folders, duplicates, links, the Trash),
// whether a relative link stays inside the entries a copy takes along, and
// the date a trashed entry carries.
#pragma once

#include "support/SupportDefs.h"

#include <functional>
#include <string>
#include <vector>

class YNode;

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

// The most of "_orc/original_path" a reader takes.
constexpr size_t kMaxOriginalPathBytes = 1024;

// Judges the bytes of an original-path attribute (a trashed entry's place
// before it was trashed, which any program or disk may have written): the
// text ends at the first NUL or after kMaxOriginalPathBytes bytes. Returns
// null and sets `path` when it is a plain absolute path (no empty, "." or
// ".." components, none longer than a name, not "/" itself and not under
// /dev); otherwise the reason it is refused, in words.
const char* check_original_path(const void* data, size_t size, std::string* path);

// When the entry was moved to the Trash ("_orc/trashed_date": 'TIME', four
// bytes of seconds); false when it holds no such date.
bool read_trashed_date(const YNode& node, int32* date);

} // namespace fs
