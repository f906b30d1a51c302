// Internal: the system's shared MIME database, read through Qt: the types it
// knows, their descriptions, parents, file name patterns and icon names, and
// the type of a file by its name and contents.
#pragma once

#include <string>
#include <vector>

namespace YPrivate {

struct SystemMimeType
{
	std::string name;        // the canonical name (aliases resolved)
	std::string description; // in the user's language
	std::vector<std::string> parents;
	std::vector<std::string> suffixes;  // "txt", "tar.gz"
	std::vector<std::string> iconNames; // the type's own, then the generic one
};

// False for a type the system does not know.
bool system_mime_type(const std::string& name, SystemMimeType* type);
std::vector<std::string> system_mime_types();

// The type of a file by its name and contents ("application/octet-stream"
// when nothing fits); of data alone; of a file name alone ("" when the name
// tells nothing).
std::string system_type_for_file(const std::string& path);
std::string system_type_for_data(const void* data, size_t length);
std::string system_type_for_name(const std::string& name);

} // namespace YPrivate
