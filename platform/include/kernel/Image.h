// Add-on images: shared objects loaded at run time (dlopen), their symbols, and
// the list of the objects this process has loaded.
#pragma once

#include "support/Errors.h"
#include "support/SupportDefs.h"

#include <string>

enum image_type { Y_APP_IMAGE = 1, Y_LIBRARY_IMAGE, Y_ADD_ON_IMAGE, Y_SYSTEM_IMAGE };

// Symbol classes of get_image_symbol; Linux keeps no such distinction, so any is accepted.
constexpr int32 Y_SYMBOL_TYPE_DATA = 0x1;
constexpr int32 Y_SYMBOL_TYPE_TEXT = 0x2;
constexpr int32 Y_SYMBOL_TYPE_ANY = 0x5;

struct image_info
{
	image_id id;
	image_type type;
	int32 sequence;
	int32 init_order;
	char name[Y_PATH_NAME_LENGTH]; // the file's path
	void* text;                    // the code and the read-only data beside it
	void* data;                    // the writable data
	int32 text_size;
	int32 data_size;
};

// Loads a shared object as an add-on; its symbols stay its own. Fails with the
// file's error (Y_ENTRY_NOT_FOUND, ...), Y_NOT_AN_EXECUTABLE, or
// Y_MISSING_LIBRARY / Y_MISSING_SYMBOL for what it needs and cannot find.
// The add-on's image_info names its file by its path with links resolved.
image_id load_add_on(const char* path);
// Unmaps the add-on: none of its code, including threads it started, may still run.
status_t unload_add_on(image_id image);
// The address of a symbol of an add-on; Y_MISSING_SYMBOL when it has none.
status_t get_image_symbol(image_id image, const char* name, int32 symbolType, void** location);
status_t get_image_info(image_id image, image_info* info);
// Walks the objects loaded in this process (team 0: this one), main program
// first; *cookie starts at 0. Y_BAD_VALUE once every one has been given.
status_t get_next_image_info(team_id team, int32* cookie, image_info* info);
// The loaded object one of whose segments holds the address, or Y_BAD_ADDRESS.
status_t find_image_for_address(const void* address, image_info* info);

namespace YPrivate {

// An add-on file opened once for both its check and its load. The check reads
// the path of the opened file itself, and the load goes through the same open
// file, so whatever becomes of the path in between (a link re-pointed, a file
// swapped), what is loaded is the file that was checked.
class AddOnFile
{
public:
	AddOnFile() = default;
	~AddOnFile();
	AddOnFile(const AddOnFile&) = delete;
	AddOnFile& operator=(const AddOnFile&) = delete;

	// Opens the file; load_add_on's errors for what is missing or no
	// regular file. Nothing but a regular file is opened for reading.
	status_t Open(const char* path);
	// The opened file's own path, with every link resolved, as the kernel
	// names the open file; it named that file when Open looked.
	const std::string& Path() const { return fPath; }
	// Loads the opened file as an add-on, as load_add_on does. Once.
	image_id Load();

private:
	int fDescriptor = -1;
	std::string fPath;
};

} // namespace YPrivate
