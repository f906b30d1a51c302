// The attribute indices of a volume: which attributes its queries are
// expected to look at, by name and type. Queries here walk the volume and do
// not need an index; the list is recorded per volume (by its file system's
// id, so that it survives remounting) in the layer's database, and reads
// back as the volume's index list.
#pragma once

#include "storage/StorageDefs.h"
#include "support/Errors.h"

struct index_info
{
	type_code type;
	off_t size; // what the index takes on the volume: nothing here
	time_t modification_time;
	time_t creation_time;
	uid_t uid;
	gid_t gid;
};

// Y_FILE_EXISTS when the volume has an index of that name, Y_UNSUPPORTED on a
// volume without queries, Y_DEV_BAD_DRIVE_NUM for no volume.
status_t fs_create_index(device_t device, const char* name, type_code type, uint32 flags);
// Y_ENTRY_NOT_FOUND when there is no such index.
status_t fs_remove_index(device_t device, const char* name);
status_t fs_stat_index(device_t device, const char* name, index_info* info);

// The index list: the names one by one, as directory records (d_dev is the
// volume, the inodes are 0), null after the last. Opening fails with null
// (and errno set) for a volume without queries.
struct index_dir;
index_dir* fs_open_index_dir(device_t device);
dirent* fs_read_index_dir(index_dir* list);
void fs_rewind_index_dir(index_dir* list);
status_t fs_close_index_dir(index_dir* list);
