// The base of entries and nodes: what can be asked of and set on the node
// behind them through its stat record (kind, owner, group, permissions, size
// and times). Each subclass says which node that is.
#pragma once

#include "storage/StorageDefs.h"
#include "support/Errors.h"

#include <ctime>

struct node_ref;
class YVolume;

namespace YPrivate {
struct StatTarget;
}

class YStatable
{
public:
	virtual ~YStatable();

	virtual status_t GetStat(y_stat* st) const = 0;

	bool IsFile() const;
	bool IsDirectory() const;
	bool IsSymLink() const;

	status_t GetNodeRef(node_ref* ref) const;

	status_t GetOwner(uid_t* owner) const;
	status_t SetOwner(uid_t owner);
	status_t GetGroup(gid_t* group) const;
	status_t SetGroup(gid_t group);
	// The permission bits (07777) of the mode.
	status_t GetPermissions(mode_t* permissions) const;
	status_t SetPermissions(mode_t permissions);
	status_t GetSize(off_t* size) const;

	status_t GetModificationTime(time_t* time) const;
	status_t SetModificationTime(time_t time);
	// The file system's birth time, else (where it keeps none) the change
	// time. Linux cannot set a birth time, so the setter only checks that the
	// node is there and leaves it as it is: a stat stays one system call.
	status_t GetCreationTime(time_t* time) const;
	status_t SetCreationTime(time_t time);
	status_t GetAccessTime(time_t* time) const;
	status_t SetAccessTime(time_t time);

	// The volume the node lies on.
	status_t GetVolume(YVolume* volume) const;

protected:
	// Opens the node the setters act on.
	virtual status_t OpenStatTarget(YPrivate::StatTarget* target) const = 0;
	// Called after a setter changed the node.
	virtual void StatChanged() {}

private:
	status_t _SetTime(int which, time_t time);
};
