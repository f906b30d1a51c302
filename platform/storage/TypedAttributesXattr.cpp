#include "storage/TypedAttributes.h"

#include "storage/AttributeStore.h"
#include "storage/HostFiles.h"
#include "storage/MountTable.h"
#include "support/TypeConstants.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace YPrivate {

namespace {

const char kUserPrefix[] = "user.";
const size_t kUserPrefixLength = sizeof(kUserPrefix) - 1;
const size_t kHeaderSize = 4;
// Marks a node some of whose attributes lie in the store.
const std::string kMarkerName = std::string(kLayerAttrPrefix) + "store";

// Whether "user." + name can be an extended attribute's name (255 bytes at
// most); longer names live in the store.
bool fits_xattr_name(const std::string& name)
{
	return kUserPrefixLength + name.size() <= 255;
}

bool is_layer_name(const std::string& name)
{
	return name.compare(0, sizeof(kLayerAttrPrefix) - 1, kLayerAttrPrefix) == 0;
}

// Errors that say the file system has no room for this attribute.
bool no_room(int error)
{
	return error == ENOSPC || error == E2BIG || error == ERANGE;
}

void put_header(char* out, type_code type)
{
	out[0] = static_cast<char>(type >> 24);
	out[1] = static_cast<char>(type >> 16);
	out[2] = static_cast<char>(type >> 8);
	out[3] = static_cast<char>(type);
}

// An extended attribute's value as type and data. A value shorter than the
// header (written by another program) is raw data.
void split_value(const std::vector<char>& value, type_code* type, std::vector<char>* data)
{
	if (value.size() < kHeaderSize) {
		*type = Y_RAW_TYPE;
		*data = value;
		return;
	}
	const unsigned char* bytes = reinterpret_cast<const unsigned char*>(value.data());
	*type = (static_cast<type_code>(bytes[0]) << 24) | (static_cast<type_code>(bytes[1]) << 16) |
	        (static_cast<type_code>(bytes[2]) << 8) | bytes[3];
	data->assign(value.begin() + kHeaderSize, value.end());
}

// Per-device facts that take a system call to learn, kept while the mount
// table stays the same.
class DeviceFacts
{
public:
	static DeviceFacts& Default()
	{
		static DeviceFacts* facts = new DeviceFacts; // lives to the end of the process
		return *facts;
	}

	bool KnowsAttributes(device_t device) { return _Get(device).knowsAttributes; }
	int64 VolumeId(device_t device) { return _Get(device).volumeId; }

private:
	struct Facts
	{
		bool knowsAttributes;
		int64 volumeId;
	};

	Facts _Get(device_t device)
	{
		std::shared_ptr<const MountSnapshot> mounts = current_mounts();
		std::lock_guard<std::mutex> lock(fLock);
		if (mounts->generation != fGeneration) {
			fFacts.clear();
			fGeneration = mounts->generation;
		}
		auto found = fFacts.find(device);
		if (found != fFacts.end())
			return found->second;

		Facts facts = {true, device};
		const MountEntry* mount = mounts->ForDevice(device);
		if (mount != nullptr) {
			const char* root = mount->mountPoint.c_str();
			if (lgetxattr(root, "user.orchard-layer.probe", nullptr, 0) < 0 &&
			    (errno == ENOTSUP || errno == ENOSYS))
				facts.knowsAttributes = false;
			struct statfs info;
			if (statfs(root, &info) == 0) {
				int64 id = (static_cast<int64>(static_cast<uint32>(info.f_fsid.__val[1])) << 32) |
				           static_cast<uint32>(info.f_fsid.__val[0]);
				if (id != 0)
					facts.volumeId = id;
			}
		}
		fFacts[device] = facts;
		return facts;
	}

	std::mutex fLock;
	uint64 fGeneration = 0;
	std::map<device_t, Facts> fFacts;
};

} // namespace

status_t check_attr_name(const char* name)
{
	if (name == nullptr || name[0] == '\0')
		return Y_BAD_VALUE;
	if (strlen(name) >= Y_ATTR_NAME_LENGTH)
		return Y_NAME_TOO_LONG;
	return Y_OK;
}

bool device_knows_attributes(device_t device)
{
	if (device == Y_VOLUMES_ROOT_DEVICE)
		return true;
	return DeviceFacts::Default().KnowsAttributes(device);
}

void forget_stored_attributes(device_t device, inode_t node)
{
	AttributeStore::Default().DeleteNode(DeviceFacts::Default().VolumeId(device), node);
}

TypedAttributes::TypedAttributes(const NodeLocation& location, const y_stat& st)
    : fLocation(location), fStat(st), fMarker(-1), fMarkerStatus(Y_ENTRY_NOT_FOUND)
{
}

bool TypedAttributes::_CanHoldXattrs() const
{
	// Linux keeps user attributes only on regular files and folders.
	if (fStat.st_dev == Y_VOLUMES_ROOT_DEVICE)
		return false;
	return S_ISREG(fStat.st_mode) || S_ISDIR(fStat.st_mode);
}

status_t TypedAttributes::_XattrGet(const std::string& name, std::vector<char>* value)
{
	std::string full = kUserPrefix + name;
	std::string path = fLocation.fd >= 0 ? proc_fd_path(fLocation.fd) : fLocation.path;
	auto get = [&](void* buffer, size_t size) -> ssize_t {
		if (fLocation.fd >= 0 && !fLocation.pathFd)
			return fgetxattr(fLocation.fd, full.c_str(), buffer, size);
		// A /proc/self/fd link must be followed to reach the node.
		if (fLocation.fd >= 0 || fLocation.follow)
			return getxattr(path.c_str(), full.c_str(), buffer, size);
		return lgetxattr(path.c_str(), full.c_str(), buffer, size);
	};
	value->resize(256);
	for (int tries = 0; tries < 8; tries++) {
		ssize_t length = get(value->data(), value->size());
		if (length >= 0) {
			value->resize(length);
			return Y_OK;
		}
		if (errno != ERANGE)
			return status_from_errno(errno);
		// Larger than the guess: ask the size, which can change meanwhile.
		length = get(nullptr, 0);
		if (length < 0)
			return status_from_errno(errno);
		value->resize(length + 1);
	}
	return Y_BUSY;
}

status_t TypedAttributes::_XattrSet(const std::string& name, const void* value, size_t size,
                                    int* error)
{
	std::string full = kUserPrefix + name;
	int result;
	if (fLocation.fd >= 0 && !fLocation.pathFd)
		result = fsetxattr(fLocation.fd, full.c_str(), value, size, 0);
	else if (fLocation.fd >= 0)
		result = setxattr(proc_fd_path(fLocation.fd).c_str(), full.c_str(), value, size, 0);
	else if (fLocation.follow)
		result = setxattr(fLocation.path.c_str(), full.c_str(), value, size, 0);
	else
		result = lsetxattr(fLocation.path.c_str(), full.c_str(), value, size, 0);
	int failure = result == 0 ? 0 : errno;
	if (error != nullptr)
		*error = failure;
	return status_from_errno(failure);
}

status_t TypedAttributes::_XattrRemove(const std::string& name)
{
	std::string full = kUserPrefix + name;
	int result;
	if (fLocation.fd >= 0 && !fLocation.pathFd)
		result = fremovexattr(fLocation.fd, full.c_str());
	else if (fLocation.fd >= 0)
		result = removexattr(proc_fd_path(fLocation.fd).c_str(), full.c_str());
	else if (fLocation.follow)
		result = removexattr(fLocation.path.c_str(), full.c_str());
	else
		result = lremovexattr(fLocation.path.c_str(), full.c_str());
	return result == 0 ? Y_OK : status_from_errno(errno);
}

status_t TypedAttributes::_XattrList(std::vector<std::string>* names)
{
	std::string path = fLocation.fd >= 0 ? proc_fd_path(fLocation.fd) : fLocation.path;
	auto list = [&](char* buffer, size_t size) -> ssize_t {
		if (fLocation.fd >= 0 && !fLocation.pathFd)
			return flistxattr(fLocation.fd, buffer, size);
		if (fLocation.fd >= 0 || fLocation.follow)
			return listxattr(path.c_str(), buffer, size);
		return llistxattr(path.c_str(), buffer, size);
	};
	std::vector<char> buffer(1024);
	ssize_t length;
	for (int tries = 0;; tries++) {
		length = list(buffer.data(), buffer.size());
		if (length >= 0)
			break;
		if (errno != ERANGE || tries == 8)
			return status_from_errno(errno);
		length = list(nullptr, 0);
		if (length < 0)
			return status_from_errno(errno);
		buffer.resize(length + 256);
	}
	names->clear();
	for (ssize_t i = 0; i < length;) {
		size_t nameLength = strnlen(buffer.data() + i, length - i);
		std::string full(buffer.data() + i, nameLength);
		i += nameLength + 1;
		if (full.compare(0, kUserPrefixLength, kUserPrefix) == 0)
			names->push_back(full.substr(kUserPrefixLength));
	}
	return Y_OK;
}

status_t TypedAttributes::_StoreKey(StoreKey* key)
{
	key->node = fStat.st_ino;
	key->stamp = 0;
	if (fStat.st_dev == Y_VOLUMES_ROOT_DEVICE) {
		key->volume = Y_VOLUMES_ROOT_DEVICE;
		return Y_OK;
	}
	key->volume = DeviceFacts::Default().VolumeId(fStat.st_dev);

	// The birth time tells this node from an earlier one on the same inode.
	struct statx sx;
	int result;
	if (fLocation.fd >= 0)
		result = statx(fLocation.fd, "", AT_EMPTY_PATH, STATX_BTIME | STATX_INO, &sx);
	else
		result = statx(AT_FDCWD, fLocation.path.c_str(), fLocation.follow ? 0 : AT_SYMLINK_NOFOLLOW,
		               STATX_BTIME | STATX_INO, &sx);
	if (result != 0)
		return status_from_errno(errno);
	if (static_cast<inode_t>(sx.stx_ino) != fStat.st_ino)
		return Y_ENTRY_NOT_FOUND; // another node took the path
	if ((sx.stx_mask & STATX_BTIME) != 0)
		key->stamp = static_cast<int64>(sx.stx_btime.tv_sec) * 1000000000 + sx.stx_btime.tv_nsec;
	return Y_OK;
}

status_t TypedAttributes::_MarkerState()
{
	if (fMarker < 0) {
		std::vector<char> value;
		fMarkerStatus = _XattrGet(kMarkerName, &value);
		fMarker = fMarkerStatus == Y_OK ? 1 : 0;
	}
	return fMarker == 1 ? Y_OK : fMarkerStatus;
}

bool TypedAttributes::_HasMarker()
{
	return _MarkerState() == Y_OK;
}

status_t TypedAttributes::_EnsureMarker()
{
	if (_HasMarker())
		return Y_OK;
	while (true) {
		status_t status = _XattrSet(kMarkerName, "", 0);
		if (status == Y_OK) {
			fMarker = 1;
			fMarkerStatus = Y_OK;
			return Y_OK;
		}
		if (status != Y_DEVICE_FULL)
			return status;
		// The node's attribute space is full: move its largest attribute to
		// the store to make room for the marker.
		std::vector<std::string> names;
		status = _XattrList(&names);
		if (status != Y_OK)
			return status;
		std::string largest;
		std::vector<char> largestValue;
		for (const std::string& name : names) {
			std::vector<char> value;
			if (name != kMarkerName && _XattrGet(name, &value) == Y_OK &&
			    (largest.empty() || value.size() > largestValue.size())) {
				largest = name;
				largestValue.swap(value);
			}
		}
		if (largest.empty())
			return Y_DEVICE_FULL;
		type_code type;
		std::vector<char> data;
		split_value(largestValue, &type, &data);
		StoreKey key;
		status = _StoreKey(&key);
		if (status == Y_OK)
			status = AttributeStore::Default().Put(key, largest, type, data.data(), data.size());
		if (status == Y_OK)
			status = _XattrRemove(largest);
		if (status != Y_OK)
			return status;
	}
}

status_t TypedAttributes::_DropMarkerIfUnused()
{
	StoreKey key;
	std::vector<std::string> stored;
	status_t status = _StoreKey(&key);
	if (status == Y_OK)
		status = AttributeStore::Default().List(key, &stored);
	if (status != Y_OK || !stored.empty())
		return status;
	status = _XattrRemove(kMarkerName);
	if (status == Y_OK || status == Y_ENTRY_NOT_FOUND) {
		fMarker = 0;
		fMarkerStatus = Y_ENTRY_NOT_FOUND;
		return Y_OK;
	}
	return status;
}

status_t TypedAttributes::ReadValue(const std::string& name, type_code* type,
                                    std::vector<char>* data)
{
	if (_CanHoldXattrs() && fits_xattr_name(name)) {
		std::vector<char> value;
		status_t status = _XattrGet(name, &value);
		if (status == Y_OK) {
			split_value(value, type, data);
			return Y_OK;
		}
		if (status != Y_ENTRY_NOT_FOUND || !_HasMarker())
			return status;
	} else if (_CanHoldXattrs()) {
		if (!_HasMarker())
			return _MarkerState();
	} else if (!device_knows_attributes(fStat.st_dev)) {
		return Y_UNSUPPORTED;
	}
	StoreKey key;
	status_t status = _StoreKey(&key);
	if (status != Y_OK)
		return status;
	return AttributeStore::Default().Get(key, name, type, data);
}

status_t TypedAttributes::WriteValue(const std::string& name, type_code type, const void* data,
                                     size_t size)
{
	if (size > Y_MAX_ATTR_SIZE)
		return Y_BAD_VALUE;
	if (_CanHoldXattrs() && !fits_xattr_name(name)) {
		status_t status = _EnsureMarker();
		if (status != Y_OK)
			return status;
	} else if (_CanHoldXattrs()) {
		std::vector<char> value(kHeaderSize + size);
		put_header(value.data(), type);
		if (size > 0)
			memcpy(value.data() + kHeaderSize, data, size);
		int error;
		status_t status = _XattrSet(name, value.data(), value.size(), &error);
		if (status == Y_OK) {
			// A value that had gone to the store is back on the node.
			if (_HasMarker()) {
				StoreKey key;
				if (_StoreKey(&key) == Y_OK && AttributeStore::Default().Delete(key, name) == Y_OK)
					_DropMarkerIfUnused();
			}
			return Y_OK;
		}
		// ENOSPC, E2BIG and ERANGE: no room on this node (ENOSPC also means a
		// full disk, where the store's own write then fails in turn). A
		// quota (EDQUOT) is the user's limit and stays an error.
		if (!no_room(error))
			return status;
		status = _EnsureMarker();
		if (status != Y_OK)
			return status;
	} else if (!device_knows_attributes(fStat.st_dev)) {
		return Y_UNSUPPORTED;
	}
	StoreKey key;
	status_t status = _StoreKey(&key);
	if (status == Y_OK)
		status = AttributeStore::Default().Put(key, name, type, data, size);
	if (status == Y_OK && _CanHoldXattrs() && fits_xattr_name(name)) {
		// An older, smaller value of the same name may still be on the node.
		status = _XattrRemove(name);
		if (status == Y_ENTRY_NOT_FOUND)
			status = Y_OK;
	}
	return status;
}

ssize_t TypedAttributes::Read(const char* name, off_t offset, void* buffer, size_t size)
{
	status_t status = check_attr_name(name);
	if (status != Y_OK)
		return status;
	if ((buffer == nullptr && size > 0) || offset < 0)
		return Y_BAD_VALUE;
	if (is_layer_name(name))
		return Y_ENTRY_NOT_FOUND;
	type_code type;
	std::vector<char> data;
	status = ReadValue(name, &type, &data);
	if (status != Y_OK)
		return status;
	if (static_cast<uint64>(offset) >= data.size())
		return 0;
	size_t length = std::min(size, data.size() - static_cast<size_t>(offset));
	if (length > 0)
		memcpy(buffer, data.data() + offset, length);
	return static_cast<ssize_t>(length);
}

ssize_t TypedAttributes::Write(const char* name, type_code type, off_t offset, const void* buffer,
                               size_t size)
{
	status_t status = check_attr_name(name);
	if (status != Y_OK)
		return status;
	if ((buffer == nullptr && size > 0) || offset < 0)
		return Y_BAD_VALUE;
	if (is_layer_name(name))
		return Y_NOT_ALLOWED;
	if (static_cast<uint64>(offset) + size > Y_MAX_ATTR_SIZE)
		return Y_BAD_VALUE;

	if (offset == 0) {
		// A write from the start replaces the whole value.
		status = WriteValue(name, type, buffer, size);
	} else {
		// A later piece keeps the bytes before it, and after it.
		type_code oldType;
		std::vector<char> data;
		status = ReadValue(name, &oldType, &data);
		if (status != Y_OK && status != Y_ENTRY_NOT_FOUND)
			return status;
		if (data.size() < static_cast<size_t>(offset) + size)
			data.resize(static_cast<size_t>(offset) + size, 0);
		if (size > 0)
			memcpy(data.data() + offset, buffer, size);
		status = WriteValue(name, type, data.data(), data.size());
	}
	return status == Y_OK ? static_cast<ssize_t>(size) : status;
}

status_t TypedAttributes::Remove(const char* name)
{
	status_t status = check_attr_name(name);
	if (status != Y_OK)
		return status;
	if (is_layer_name(name))
		return Y_ENTRY_NOT_FOUND;
	if (_CanHoldXattrs() && fits_xattr_name(name)) {
		status = _XattrRemove(name);
		if (status != Y_ENTRY_NOT_FOUND || !_HasMarker())
			return status;
	} else if (_CanHoldXattrs()) {
		if (!_HasMarker())
			return _MarkerState();
	} else if (!device_knows_attributes(fStat.st_dev)) {
		return Y_UNSUPPORTED;
	}
	StoreKey key;
	status = _StoreKey(&key);
	if (status == Y_OK)
		status = AttributeStore::Default().Delete(key, name);
	if (status == Y_OK && _CanHoldXattrs())
		_DropMarkerIfUnused();
	return status;
}

status_t TypedAttributes::Rename(const char* oldName, const char* newName)
{
	status_t status = check_attr_name(oldName);
	if (status == Y_OK)
		status = check_attr_name(newName);
	if (status != Y_OK)
		return status;
	if (is_layer_name(oldName))
		return Y_ENTRY_NOT_FOUND;
	if (is_layer_name(newName))
		return Y_NOT_ALLOWED;
	type_code type;
	std::vector<char> data;
	status = ReadValue(oldName, &type, &data);
	if (status != Y_OK || strcmp(oldName, newName) == 0)
		return status;
	// Renaming over another attribute would lose it.
	type_code otherType;
	std::vector<char> other;
	status = ReadValue(newName, &otherType, &other);
	if (status == Y_OK)
		return Y_FILE_EXISTS;
	if (status != Y_ENTRY_NOT_FOUND)
		return status;
	status = WriteValue(newName, type, data.data(), data.size());
	if (status == Y_OK)
		status = Remove(oldName);
	return status;
}

status_t TypedAttributes::GetInfo(const char* name, attr_info* info)
{
	status_t status = check_attr_name(name);
	if (status != Y_OK)
		return status;
	if (info == nullptr)
		return Y_BAD_VALUE;
	if (is_layer_name(name))
		return Y_ENTRY_NOT_FOUND;
	type_code type;
	std::vector<char> data;
	status = ReadValue(name, &type, &data);
	if (status != Y_OK)
		return status;
	info->type = type;
	info->size = static_cast<off_t>(data.size());
	return Y_OK;
}

status_t TypedAttributes::ListNames(std::vector<std::string>* names)
{
	names->clear();
	bool fromStore = true;
	// Listing succeeds where attributes cannot be written: ask the volume.
	if (!device_knows_attributes(fStat.st_dev))
		return Y_UNSUPPORTED;
	if (_CanHoldXattrs()) {
		std::vector<std::string> onNode;
		status_t status = _XattrList(&onNode);
		if (status != Y_OK)
			return status;
		bool marker = false;
		for (std::string& name : onNode) {
			if (name == kMarkerName)
				marker = true;
			else if (!is_layer_name(name))
				names->push_back(std::move(name));
		}
		fMarker = marker ? 1 : 0;
		fMarkerStatus = marker ? Y_OK : Y_ENTRY_NOT_FOUND;
		fromStore = marker;
	}
	if (!fromStore)
		return Y_OK;
	StoreKey key;
	std::vector<std::string> stored;
	status_t status = _StoreKey(&key);
	if (status == Y_OK)
		status = AttributeStore::Default().List(key, &stored);
	if (status != Y_OK)
		return status;
	for (std::string& name : stored) {
		if (!is_layer_name(name) && std::find(names->begin(), names->end(), name) == names->end())
			names->push_back(std::move(name));
	}
	return Y_OK;
}

status_t copy_all_attributes(TypedAttributes& source, TypedAttributes& target,
                             std::vector<std::string>* copiedNames)
{
	std::vector<std::string> names;
	status_t status = source.ListNames(&names);
	if (status != Y_OK)
		return status;
	status_t first = Y_OK;
	for (const std::string& name : names) {
		type_code type;
		std::vector<char> data;
		status = source.ReadValue(name, &type, &data);
		if (status == Y_OK)
			status = target.WriteValue(name, type, data.data(), data.size());
		if (status == Y_OK && copiedNames != nullptr)
			copiedNames->push_back(name);
		if (status != Y_OK && first == Y_OK)
			first = status;
	}
	return first;
}

bool read_creation_time(int dirFd, const char* name, bool follow, const y_stat& st,
                        timespec* created)
{
	NodeLocation location;
	if (name[0] == '\0') {
		location.path = proc_fd_path(dirFd);
		location.follow = true;
	} else if (dirFd == AT_FDCWD) {
		location.path = name;
		location.follow = follow;
	} else {
		location.path = join_path(proc_fd_path(dirFd), name);
		location.follow = follow;
	}

	std::vector<char> data;
	type_code type;
	if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) {
		// The common case costs one call: no attribute, no override.
		char value[kHeaderSize + sizeof(int64)];
		std::string full = std::string(kUserPrefix) + kCreationTimeAttr;
		ssize_t length = location.follow
		                     ? getxattr(location.path.c_str(), full.c_str(), value, sizeof(value))
		                     : lgetxattr(location.path.c_str(), full.c_str(), value, sizeof(value));
		if (length != sizeof(value))
			return false;
		data.assign(value + kHeaderSize, value + sizeof(value));
	} else {
		if (name[0] == '\0') {
			// The descriptor itself: a /proc link to a link would be followed.
			location.fd = dirFd;
			location.pathFd = true;
		}
		TypedAttributes attributes(location, st);
		if (attributes.ReadValue(kCreationTimeAttr, &type, &data) != Y_OK ||
		    data.size() != sizeof(int64))
			return false;
	}
	int64 nanoseconds;
	memcpy(&nanoseconds, data.data(), sizeof(nanoseconds));
	created->tv_sec = static_cast<time_t>(nanoseconds / 1000000000);
	created->tv_nsec = static_cast<long>(nanoseconds % 1000000000);
	if (created->tv_nsec < 0) {
		created->tv_nsec += 1000000000;
		created->tv_sec--;
	}
	return true;
}

} // namespace YPrivate
