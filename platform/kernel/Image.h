// Add-on images: shared objects loaded at run time (dlopen), their symbols, and
// the list of the objects this process has loaded.
#pragma once

#include "support/Errors.h"
#include "support/SupportDefs.h"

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
