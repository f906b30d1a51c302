/*
 * Keeps the list of a volume's indices as records in the layer's database. Each call that takes a
 * device first turns it into the volume's database key, which also turns away volumes without
 * query support, and then hands the work to LayerDatabase. A listing is fetched whole at open;
 * reads and rewinds only move a position in it until fs_close_index_dir frees it.
 */
#include "storage/FsIndex.h"

#include "storage/FsInfo.h"
#include "storage/LayerDatabase.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <sys/statfs.h>
#include <unistd.h>
#include <vector>

using YPrivate::IndexRecord;
using YPrivate::LayerDatabase;

struct index_dir
{
	device_t device;
	std::vector<IndexRecord> indices;
	size_t next;
	// One record with room for the longest name.
	alignas(8) char record[sizeof(dirent) + Y_ATTR_NAME_LENGTH];
};

namespace {

// The key of a volume in the database: its file system's id, which stays
// the same when it is mounted again (the device number may not).
status_t volume_key(device_t device, int64* key)
{
	fs_info info;
	status_t status = fs_stat_dev(device, &info);
	if (status != Y_OK)
		return status;
	if ((info.flags & Y_FS_HAS_QUERY) == 0)
		return Y_UNSUPPORTED;
	*key = device;
	struct statfs fs;
	if (statfs(info.mount_point, &fs) == 0) {
		// Both words pass through uint32 so that a negative low word cannot sign-extend over the
		// high one; a high word of 1 and a low word of 2 give 4294967298.
		int64 id = (static_cast<int64>(static_cast<uint32>(fs.f_fsid.__val[1])) << 32) |
		           static_cast<uint32>(fs.f_fsid.__val[0]);
		// An id of 0 would be shared by unrelated volumes, so the device number stays the key
		// then, as it does when statfs fails.
		if (id != 0)
			*key = id;
	}
	return Y_OK;
}

status_t check_index_name(const char* name)
{
	if (name == nullptr || name[0] == '\0')
		return Y_BAD_VALUE;
	// The limit counts the closing NUL, so an accepted name always fits the record buffer of an
	// index_dir.
	if (strlen(name) >= Y_ATTR_NAME_LENGTH)
		return Y_NAME_TOO_LONG;
	return Y_OK;
}

} // namespace

status_t fs_create_index(device_t device, const char* name, type_code type, uint32 flags)
{
	status_t status = check_index_name(name);
	if (status != Y_OK)
		return status;
	int64 key;
	if ((status = volume_key(device, &key)) != Y_OK)
		return status;
	return LayerDatabase::Default().CreateIndex(key, IndexRecord{name, type, flags, time(nullptr)});
}

status_t fs_remove_index(device_t device, const char* name)
{
	status_t status = check_index_name(name);
	if (status != Y_OK)
		return status;
	int64 key;
	if ((status = volume_key(device, &key)) != Y_OK)
		return status;
	return LayerDatabase::Default().RemoveIndex(key, name);
}

status_t fs_stat_index(device_t device, const char* name, index_info* info)
{
	status_t status = check_index_name(name);
	if (status != Y_OK)
		return status;
	if (info == nullptr)
		return Y_BAD_VALUE;
	int64 key;
	if ((status = volume_key(device, &key)) != Y_OK)
		return status;
	IndexRecord record;
	if ((status = LayerDatabase::Default().GetIndex(key, name, &record)) != Y_OK)
		return status;
	info->type = record.type;
	// The database record holds neither size nor owner: the size is given as 0 and the owner is
	// the calling process.
	info->size = 0;
	info->modification_time = record.created;
	info->creation_time = record.created;
	info->uid = getuid();
	info->gid = getgid();
	return Y_OK;
}

index_dir* fs_open_index_dir(device_t device)
{
	int64 key;
	status_t status = volume_key(device, &key);
	if (status == Y_OK) {
		auto list = std::make_unique<index_dir>();
		list->device = device;
		list->next = 0;
		status = LayerDatabase::Default().ListIndices(key, &list->indices);
		if (status == Y_OK)
			return list.release();
	}
	errno = status == Y_UNSUPPORTED ? ENOTSUP : status == Y_DEV_BAD_DRIVE_NUM ? ENODEV : EIO;
	return nullptr;
}

dirent* fs_read_index_dir(index_dir* list)
{
	if (list == nullptr || list->next >= list->indices.size())
		return nullptr;
	// The entry is built in the list's own buffer, so it lasts only until the next read or the
	// close.
	const std::string& name = list->indices[list->next++].name;
	dirent* record = reinterpret_cast<dirent*>(list->record);
	memset(list->record, 0, sizeof(list->record));
	record->d_dev = list->device;
	record->d_pdev = list->device;
	record->d_ino = 0;
	record->d_pino = 0;
	// Rounded up to a multiple of 8: 41 bytes with the NUL become 48.
	record->d_reclen = static_cast<uint16>((offsetof(dirent, d_name) + name.size() + 1 + 7) & ~7u);
	memcpy(list->record + offsetof(dirent, d_name), name.c_str(), name.size() + 1);
	return record;
}

void fs_rewind_index_dir(index_dir* list)
{
	if (list != nullptr)
		list->next = 0;
}

status_t fs_close_index_dir(index_dir* list)
{
	if (list == nullptr)
		return Y_BAD_VALUE;
	delete list;
	return Y_OK;
}
