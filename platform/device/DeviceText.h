// Internal: turning the bytes that disks, tables and /sys hand us into text
// fit to show and to use as a folder name. Everything read from a medium is
// untrusted: it may hold control characters, broken UTF-8 or no end.
#pragma once

#include "support/SupportDefs.h"

#include <string>
#include <string_view>

namespace YPrivate::DeviceMap {

// Valid UTF-8 with no control characters (C0, DEL and C1, whether the bytes
// are UTF-8 or Latin-1), outer blanks and NULs trimmed, at
// most maxBytes long (cut on a character boundary). Bytes that are not UTF-8
// are taken as Latin-1, which is what old labels mostly are.
std::string clean_text(std::string_view bytes, size_t maxBytes = 255);

// UTF-16LE (GPT names, exFAT labels) to cleaned UTF-8, up to the first NUL.
std::string utf16le_to_text(const uint8* data, size_t units, size_t maxBytes = 255);

// A folder name made from a volume name: clean text with no '/', no leading
// '.', at most maxBytes long; empty when nothing usable is left.
std::string folder_name_for(std::string_view volumeName, size_t maxBytes = 255);

} // namespace YPrivate::DeviceMap
