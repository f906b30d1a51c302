// The identities of entries and nodes that travel in messages: an entry_ref
// names an entry by its volume, its folder's inode and its name; a node_ref
// names a node by its volume and inode. The storage kit builds its classes on
// them; they live here because YMessage carries both.
//
// A node_ref is exactly 12 packed bytes (int32 device, int64 node), the form in
// which it travels as raw data ('RAWT') in messages and attributes.
//
// Linux cannot open a folder by its inode, so a flattened entry_ref also carries
// its folder's path. Two hooks connect YMessage to the process's registry of
// folder paths: one gives the path of a ref's folder when a message is
// flattened, the other learns a folder's path when a message is unflattened.
// The registry is the storage kit's, the layer's only one, which the storage
// kit's start installs in the hooks; until then, no folder's path is known and
// nothing is learnt.
#pragma once

#include "support/SupportDefs.h"

#include <string>

struct entry_ref
{
	entry_ref();
	// `name` is copied; null leaves the ref without a name.
	entry_ref(device_t device, inode_t directory, const char* name);
	entry_ref(const entry_ref& other);
	entry_ref(entry_ref&& other) noexcept;
	~entry_ref();

	entry_ref& operator=(const entry_ref& other);
	entry_ref& operator=(entry_ref&& other) noexcept;

	// Copies the name (null clears it); Y_NO_MEMORY when it cannot.
	status_t set_name(const char* name);

	bool operator==(const entry_ref& other) const;
	bool operator!=(const entry_ref& other) const { return !(*this == other); }
	// Orders by device, folder, then name (no name first).
	bool operator<(const entry_ref& other) const;

	device_t device;
	inode_t directory;
	char* name; // owned; null when the ref has no name
};

struct __attribute__((packed)) node_ref
{
	node_ref() : device(-1), node(-1) {}
	node_ref(device_t device, inode_t node) : device(device), node(node) {}

	bool operator==(const node_ref& other) const
	{
		return device == other.device && node == other.node;
	}
	bool operator!=(const node_ref& other) const { return !(*this == other); }
	bool operator<(const node_ref& other) const
	{
		return device != other.device ? device < other.device : node < other.node;
	}

	device_t device;
	inode_t node;
};

static_assert(sizeof(node_ref) == 12, "a node_ref travels as 12 packed bytes");

// The path of the folder (`ref.device`, `ref.directory`), "" when unknown.
typedef std::string (*entry_ref_folder_path_hook)(const entry_ref& ref);
// Tells the registry that the folder (`ref.device`, `ref.directory`) is at
// `folderPath`; the registry checks the path before it believes it.
typedef void (*entry_ref_learn_folder_hook)(const entry_ref& ref, const char* folderPath);

// Installs the two hooks; null for either puts back the hook that knows nothing.
void set_entry_ref_path_hooks(entry_ref_folder_path_hook folderPath,
                              entry_ref_learn_folder_hook learnFolder);
// The hooks installed now (to put them back after replacing them).
void get_entry_ref_path_hooks(entry_ref_folder_path_hook* folderPath,
                              entry_ref_learn_folder_hook* learnFolder);
// Calls the installed hooks.
std::string entry_ref_folder_path(const entry_ref& ref);
void entry_ref_learn_folder(const entry_ref& ref, const char* folderPath);
