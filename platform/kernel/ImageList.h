// The objects loaded in this process (the program, its libraries and add-ons)
// as the host's loader describes them: each one's file and the address ranges of
// its segments. The host's own calls stay in ImageListLinux.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace YPrivate {

struct LoadedObject
{
	// Whether one of the object's loaded segments holds the address.
	bool Holds(const void* address) const;

	uintptr_t base = 0; // what the loader added to the object's own addresses
	std::string path;
	bool isProgram = false;
	// Code with the read-only data beside it, and the writable data; each spans
	// the segments of its kind. Empty ranges are 0, 0.
	uintptr_t textStart = 0;
	uintptr_t textEnd = 0;
	uintptr_t dataStart = 0;
	uintptr_t dataEnd = 0;
	std::vector<std::pair<uintptr_t, uintptr_t>> segments;
};

// The objects loaded now, the program first. Objects with no file (the code the
// host kernel maps into every process) are left out.
std::vector<LoadedObject> list_loaded_objects();

// Opens a shared object as an add-on; null with the loader's message on failure.
void* open_shared_object(const char* path, std::string* error);
// Another reference to an object that is loaded already, by its path; null when
// it is not loaded.
void* reopen_shared_object(const char* path);
void close_shared_object(void* handle);
// The symbol's address in the object, or null with the loader's message.
void* find_symbol(void* handle, const char* name, std::string* error);
// The load base and path of an open object, as list_loaded_objects() gives them.
bool describe_shared_object(void* handle, uintptr_t* base, std::string* path);

} // namespace YPrivate
