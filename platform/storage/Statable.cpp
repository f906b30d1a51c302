/*
 * Implements the stat questions and changes shared by the classes derived from YStatable. Reading
 * goes through GetStat, and GetStatField picks one field from its result. Changing the owner,
 * mode, access or modification time goes through OpenStatTarget, which yields a directory
 * descriptor with a name, or an empty name when the descriptor is the entry itself. After a
 * successful change the setters call StatChanged, and after a failure they don't.
 */
#include "storage/Statable.h"

#include "app/Refs.h"
#include "storage/HostFiles.h"
#include "storage/Volume.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using YPrivate::StatTarget;

YStatable::~YStatable() = default;

bool YStatable::IsFile() const
{
	y_stat st;
	// A failed GetStat also gives false here and in the two tests below, so false doesn't prove
	// that the entry is of another kind.
	return GetStat(&st) == Y_OK && S_ISREG(st.st_mode);
}

bool YStatable::IsDirectory() const
{
	y_stat st;
	return GetStat(&st) == Y_OK && S_ISDIR(st.st_mode);
}

bool YStatable::IsSymLink() const
{
	y_stat st;
	return GetStat(&st) == Y_OK && S_ISLNK(st.st_mode);
}

namespace {

// One field of the entry's stat data into *value.
template <typename Value, typename Read>
status_t GetStatField(const YStatable& statable, Value* value, Read read)
{
	// Shared by the getters: a null value is refused before the entry is looked at, and on failure
	// *value keeps its old content.
	if (value == nullptr)
		return Y_BAD_VALUE;
	y_stat st;
	status_t status = statable.GetStat(&st);
	if (status == Y_OK)
		*value = read(st);
	return status;
}

} // namespace

status_t YStatable::GetNodeRef(node_ref* ref) const
{
	return GetStatField(*this, ref, [](const y_stat& st) {
		node_ref node;
		node.device = st.st_dev;
		// An inode number is unique just within its device, so both parts are needed to identify
		// the node.
		node.node = st.st_ino;
		return node;
	});
}

status_t YStatable::GetOwner(uid_t* owner) const
{
	return GetStatField(*this, owner, [](const y_stat& st) { return st.st_uid; });
}

status_t YStatable::GetGroup(gid_t* group) const
{
	return GetStatField(*this, group, [](const y_stat& st) { return st.st_gid; });
}

status_t YStatable::GetPermissions(mode_t* permissions) const
{
	return GetStatField(*this, permissions,
	                    [](const y_stat& st) { return static_cast<mode_t>(st.st_mode & 07777); });
}

status_t YStatable::GetSize(off_t* size) const
{
	return GetStatField(*this, size, [](const y_stat& st) { return st.st_size; });
}

status_t YStatable::GetModificationTime(time_t* time) const
{
	return GetStatField(*this, time, [](const y_stat& st) { return st.st_mtim.tv_sec; });
}

status_t YStatable::GetCreationTime(time_t* time) const
{
	return GetStatField(*this, time, [](const y_stat& st) { return st.st_crtim.tv_sec; });
}

status_t YStatable::GetAccessTime(time_t* time) const
{
	return GetStatField(*this, time, [](const y_stat& st) { return st.st_atim.tv_sec; });
}

static status_t change_owner(const StatTarget& target, uid_t owner, gid_t group)
{
	// AT_EMPTY_PATH makes an empty name mean the descriptor itself; without it the call would
	// fail. AT_SYMLINK_NOFOLLOW changes a link rather than what it points to.
	int flags = AT_SYMLINK_NOFOLLOW | (target.name.empty() ? AT_EMPTY_PATH : 0);
	if (fchownat(target.dirFd, target.name.c_str(), owner, group, flags) != 0)
		return status_from_errno(errno);
	return Y_OK;
}

status_t YStatable::SetOwner(uid_t owner)
{
	StatTarget target;
	status_t status = OpenStatTarget(&target);
	if (status == Y_OK)
		status = change_owner(target, owner, static_cast<gid_t>(-1));
	if (status == Y_OK)
		StatChanged();
	return status;
}

status_t YStatable::SetGroup(gid_t group)
{
	StatTarget target;
	status_t status = OpenStatTarget(&target);
	if (status == Y_OK)
		status = change_owner(target, static_cast<uid_t>(-1), group);
	if (status == Y_OK)
		StatChanged();
	return status;
}

status_t YStatable::SetPermissions(mode_t permissions)
{
	StatTarget target;
	status_t status = OpenStatTarget(&target);
	if (status != Y_OK)
		return status;
	// Linux keeps no permissions of its own on a link.
	if (S_ISLNK(target.mode))
		return Y_UNSUPPORTED;
	permissions &= 07777;
	int result;
	// Three routes to the same change: by name within the directory, through the descriptor's path
	// in /proc, or on the descriptor directly. The second is there because fchmod refuses a
	// descriptor opened with O_PATH.
	if (!target.name.empty())
		result = fchmodat(target.dirFd, target.name.c_str(), permissions, AT_SYMLINK_NOFOLLOW);
	else if (target.pathFd)
		result = chmod(YPrivate::proc_fd_path(target.dirFd).c_str(), permissions);
	else
		result = fchmod(target.dirFd, permissions);
	if (result != 0)
		return status_from_errno(errno);
	StatChanged();
	return Y_OK;
}

// The index which follows the array of utimensat: 0 is the access time, 1 the modification time.
status_t YStatable::_SetTime(int which, time_t time)
{
	StatTarget target;
	status_t status = OpenStatTarget(&target);
	if (status != Y_OK)
		return status;
	// UTIME_OMIT leaves a time as it is, so just the chosen one changes, set to whole seconds.
	timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_OMIT}};
	times[which] = {time, 0};
	int flags = AT_SYMLINK_NOFOLLOW | (target.name.empty() ? AT_EMPTY_PATH : 0);
	if (utimensat(target.dirFd, target.name.c_str(), times, flags) != 0)
		return status_from_errno(errno);
	StatChanged();
	return Y_OK;
}

status_t YStatable::SetAccessTime(time_t time)
{
	return _SetTime(0, time);
}

status_t YStatable::SetModificationTime(time_t time)
{
	return _SetTime(1, time);
}

status_t YStatable::SetCreationTime(time_t time)
{
	// Linux has no call that sets a creation time, so the argument is ignored and the result tells
	// just whether GetStat succeeds.
	Y_UNUSED(time);
	y_stat st;
	return GetStat(&st);
}

status_t YStatable::GetVolume(YVolume* volume) const
{
	if (volume == nullptr)
		return Y_BAD_VALUE;
	y_stat st;
	status_t status = GetStat(&st);
	if (status != Y_OK)
		return status;
	// The device number from the stat data selects the volume, and SetTo's own status is the
	// result.
	return volume->SetTo(st.st_dev);
}
