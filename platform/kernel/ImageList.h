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

// Loads the object open at the descriptor through the descriptor's name in
// /proc ("/proc/self/fd/N"), so that the file loaded is the file opened; null
// with the loader's message. The loader knows an object by every name it was
// loaded under and gives the same object again for the same name, so the
// descriptor stays open for as long as the object may be loaded: it goes back
// with the handle to close_shared_object_at.
void* open_shared_object_at(int descriptor, std::string* error);
// Closes the handle, then the descriptor once the loader knows no object by
// its name; the descriptor of an object that stays loaded is kept till then.
void close_shared_object_at(void* handle, int descriptor);
// The symbol's address in the object, or null with the loader's message.
void* find_symbol(void* handle, const char* name, std::string* error);
// The load base and path of an open object, as list_loaded_objects() gives them.
bool describe_shared_object(void* handle, uintptr_t* base, std::string* path);

} // namespace YPrivate
