#include "storage/TypedAttributes.h"

#include "storage/AttributeLock.h"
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
#include <random>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace YPrivate {

namespace {

const size_t kUserPrefixLength = sizeof(kUserXattrPrefix) - 1;
const size_t kHeaderSize = 4;
// The type code of a stub, and its size: the code and a big-endian token.
// The layer keeps a value of this type that a program writes in the store,
// so that no value on a node can pass for a stub.
const type_code kStubType = 'olst';
const size_t kStubSize = kHeaderSize + sizeof(int64);
// Marks a node some of whose attributes lie in the store.
const std::string kMarkerName = std::string(kLayerAttrPrefix) + "store";
// What a first read asks for: an ext4 node keeps a block of attributes at
// most, so that one call mostly does.
const size_t kFirstRead = 4096;
// Reads that meet a stub being replaced try again this often before they
// wait for the node's lock.
const int kReadTries = 16;

// Whether "user." + name can be an extended attribute's name (255 bytes at
// most); longer names live in the store.
bool fits_xattr_name(size_t nameLength)
{
	return kUserPrefixLength + nameLength <= 255;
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

uint32 get_big_endian32(const char* in)
{
	const unsigned char* bytes = reinterpret_cast<const unsigned char*>(in);
	return (static_cast<uint32>(bytes[0]) << 24) | (static_cast<uint32>(bytes[1]) << 16) |
	       (static_cast<uint32>(bytes[2]) << 8) | bytes[3];
}

// A token no other row of the user's store has: random, positive, not 0
// (a generator in the process would give a forked child the same ones).
int64 new_token()
{
	uint64 value = 0;
	while (value == 0) {
		if (getrandom(&value, sizeof(value), 0) != static_cast<ssize_t>(sizeof(value))) {
			std::random_device device;
			value = (static_cast<uint64>(device()) << 32) | device();
		}
		value &= ~(static_cast<uint64>(1) << 63);
	}
	return static_cast<int64>(value);
}

std::vector<char> make_stub(int64 token)
{
	std::vector<char> stub(kStubSize);
	put_header(stub.data(), kStubType);
	put_header(stub.data() + kHeaderSize, static_cast<type_code>(static_cast<uint64>(token) >> 32));
	put_header(stub.data() + kHeaderSize + 4, static_cast<type_code>(token));
	return stub;
}

bool has_nul(const std::string& name)
{
	return name.find('\0') != std::string::npos;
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

AttrHome attribute_home(mode_t mode, device_t device, size_t nameLength)
{
	if (device == Y_VOLUMES_ROOT_DEVICE)
		return AttrHome::kStore;
	// Linux keeps user attributes only on regular files and folders.
	if (S_ISREG(mode) || S_ISDIR(mode))
		return fits_xattr_name(nameLength) ? AttrHome::kNode : AttrHome::kStore;
	return device_knows_attributes(device) ? AttrHome::kStore : AttrHome::kNone;
}

NodeCopy decode_node_copy(const char* bytes, size_t length, type_code* type,
                          std::vector<char>* data, int64* token)
{
	if (length < kHeaderSize) {
		*type = Y_RAW_TYPE;
		data->assign(bytes, bytes + length);
		return NodeCopy::kRaw;
	}
	*type = get_big_endian32(bytes);
	if (*type == kStubType && length == kStubSize) {
		uint64 value = (static_cast<uint64>(get_big_endian32(bytes + kHeaderSize)) << 32) |
		               get_big_endian32(bytes + kHeaderSize + 4);
		*token = static_cast<int64>(value);
		data->clear();
		return NodeCopy::kStub;
	}
	data->assign(bytes + kHeaderSize, bytes + length);
	return NodeCopy::kValue;
}

TypedAttributes::TypedAttributes(const NodeLocation& location, const y_stat& st)
    : fLocation(location), fStat(st)
{
}

bool TypedAttributes::_CanHoldXattrs() const
{
	// Whether a name short enough would live on the node.
	return attribute_home(fStat.st_mode, fStat.st_dev, 0) == AttrHome::kNode;
}

AttrHome TypedAttributes::_Home(const std::string& name) const
{
	return attribute_home(fStat.st_mode, fStat.st_dev, name.size());
}

// The node's extended attributes, through whatever reaches the node: its
// descriptor, the /proc link of an O_PATH one (which must be followed to
// reach the node), or the path.

ssize_t TypedAttributes::_Get(const char* full, void* buffer, size_t size)
{
	if (fLocation.fd >= 0 && !fLocation.pathFd)
		return fgetxattr(fLocation.fd, full, buffer, size);
	if (fLocation.fd >= 0)
		return getxattr(proc_fd_path(fLocation.fd).c_str(), full, buffer, size);
	if (fLocation.follow)
		return getxattr(fLocation.path.c_str(), full, buffer, size);
	return lgetxattr(fLocation.path.c_str(), full, buffer, size);
}

status_t TypedAttributes::_XattrGet(const std::string& name, std::vector<char>* value)
{
	std::string full = kUserXattrPrefix + name;
	char first[kFirstRead];
	ssize_t length = _Get(full.c_str(), first, sizeof(first));
	if (length >= 0) {
		value->assign(first, first + length);
		return Y_OK;
	}
	for (int tries = 0; tries < 8 && errno == ERANGE; tries++) {
		// Larger than the guess: ask the size, which can change meanwhile.
		length = _Get(full.c_str(), nullptr, 0);
		if (length < 0)
			break;
		value->resize(static_cast<size_t>(length));
		length = _Get(full.c_str(), value->data(), value->size());
		if (length >= 0) {
			value->resize(static_cast<size_t>(length));
			return Y_OK;
		}
	}
	return errno == ERANGE ? Y_BUSY : status_from_errno(errno);
}

status_t TypedAttributes::_XattrSet(const std::string& name, const void* value, size_t size,
                                    int* error)
{
	std::string full = kUserXattrPrefix + name;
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
	std::string full = kUserXattrPrefix + name;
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
	std::string path;
	if (fLocation.fd < 0)
		path = fLocation.path;
	else if (fLocation.pathFd)
		path = proc_fd_path(fLocation.fd);
	auto list = [&](char* buffer, size_t size) -> ssize_t {
		if (fLocation.fd >= 0 && !fLocation.pathFd)
			return flistxattr(fLocation.fd, buffer, size);
		if (fLocation.fd >= 0 || fLocation.follow)
			return listxattr(path.c_str(), buffer, size);
		return llistxattr(path.c_str(), buffer, size);
	};
	char first[kFirstRead];
	std::vector<char> larger;
	char* buffer = first;
	ssize_t length = list(first, sizeof(first));
	for (int tries = 0; length < 0 && errno == ERANGE && tries < 8; tries++) {
		length = list(nullptr, 0);
		if (length < 0)
			break;
		larger.resize(static_cast<size_t>(length));
		buffer = larger.data();
		length = list(buffer, larger.size());
	}
	if (length < 0)
		return errno == ERANGE ? Y_BUSY : status_from_errno(errno);
	names->clear();
	for (ssize_t i = 0; i < length;) {
		size_t nameLength = strnlen(buffer + i, static_cast<size_t>(length - i));
		if (nameLength > kUserPrefixLength &&
		    memcmp(buffer + i, kUserXattrPrefix, kUserPrefixLength) == 0)
			names->emplace_back(buffer + i + kUserPrefixLength, nameLength - kUserPrefixLength);
		i += static_cast<ssize_t>(nameLength) + 1;
	}
	return Y_OK;
}

status_t TypedAttributes::_MarkerState()
{
	std::string full = kUserXattrPrefix + kMarkerName;
	return _Get(full.c_str(), nullptr, 0) >= 0 ? Y_OK : status_from_errno(errno);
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

int64 TypedAttributes::_LockVolume() const
{
	if (fStat.st_dev == Y_VOLUMES_ROOT_DEVICE)
		return Y_VOLUMES_ROOT_DEVICE;
	return DeviceFacts::Default().VolumeId(fStat.st_dev);
}

bool TypedAttributes::_IsValidRow(const std::string& name, int64 token)
{
	if (token == 0)
		return _Home(name) == AttrHome::kStore;
	std::vector<char> bytes;
	if (_XattrGet(name, &bytes) != Y_OK)
		return false;
	type_code type;
	std::vector<char> data;
	int64 stubToken;
	return decode_node_copy(bytes.data(), bytes.size(), &type, &data, &stubToken) ==
	           NodeCopy::kStub &&
	       stubToken == token;
}

status_t TypedAttributes::_Tidy()
{
	StoreKey key;
	std::vector<StoredName> rows;
	status_t status = _StoreKey(&key);
	if (status == Y_OK)
		status = AttributeStore::Default().List(key, &rows);
	if (status != Y_OK)
		return status;
	bool kept = false;
	for (const StoredName& row : rows) {
		if (_IsValidRow(row.name, row.token))
			kept = true;
		else
			AttributeStore::Default().Delete(key, row.name, row.token);
	}
	if (kept)
		return Y_OK;
	// Stubs without rows (a copy of another program's making) keep it too:
	// only a listing with the marker leaves them out.
	std::vector<std::string> names;
	status = _XattrList(&names);
	if (status != Y_OK)
		return status;
	for (const std::string& name : names) {
		std::vector<char> bytes;
		type_code type;
		std::vector<char> data;
		int64 token;
		if (_XattrGet(name, &bytes) == Y_OK &&
		    decode_node_copy(bytes.data(), bytes.size(), &type, &data, &token) == NodeCopy::kStub)
			return Y_OK;
	}
	status = _XattrRemove(kMarkerName);
	return status == Y_ENTRY_NOT_FOUND ? Y_OK : status;
}

status_t TypedAttributes::_MakeRoom(const std::string& keep, bool* made)
{
	*made = false;
	std::vector<std::string> names;
	status_t status = _XattrList(&names);
	if (status != Y_OK)
		return status;
	std::string largest;
	Value largestValue;
	size_t largestSize = kStubSize;
	for (const std::string& name : names) {
		std::vector<char> bytes;
		Value value;
		int64 token;
		if (name == keep || name == kMarkerName || _XattrGet(name, &bytes) != Y_OK ||
		    bytes.size() <= largestSize ||
		    decode_node_copy(bytes.data(), bytes.size(), &value.type, &value.data, &token) !=
		        NodeCopy::kValue)
			continue;
		largest = name;
		largestSize = bytes.size();
		largestValue = std::move(value);
	}
	if (largest.empty())
		return Y_OK;
	status = _PutBehindStub(largest, largestValue, true);
	*made = status == Y_OK;
	return status;
}

status_t TypedAttributes::_EnsureMarker(const std::string& keep)
{
	status_t status = _MarkerState();
	if (status != Y_ENTRY_NOT_FOUND)
		return status;
	while (true) {
		int error;
		status = _XattrSet(kMarkerName, "", 0, &error);
		if (status == Y_OK || !no_room(error))
			return status;
		// The node's attribute space is full: its largest value goes to the
		// store to make room.
		bool made;
		status = _MakeRoom(keep, &made);
		if (status != Y_OK)
			return status;
		if (!made)
			return Y_DEVICE_FULL;
	}
}

status_t TypedAttributes::_PutBehindStub(const std::string& name, const Value& value, bool moving)
{
	// A value moved to make room goes without the marker: the marker is what
	// the room is made for, or is there already.
	status_t status = moving ? Y_OK : _EnsureMarker(name);
	StoreKey key;
	if (status == Y_OK)
		status = _StoreKey(&key);
	if (status != Y_OK)
		return status;
	AttributeStore& store = AttributeStore::Default();
	int64 token = new_token();
	status = store.Put(key, name, token, value.type, value.data.data(), value.data.size());
	if (status != Y_OK)
		return status;
	std::vector<char> stub = make_stub(token);
	while (true) {
		int error;
		status = _XattrSet(name, stub.data(), stub.size(), &error);
		if (status == Y_OK)
			break;
		// A stub that replaces a larger value always fits; a new one may need
		// the room of another value.
		bool made = false;
		if (!moving && no_room(error)) {
			status_t room = _MakeRoom(name, &made);
			status = room != Y_OK ? room : Y_DEVICE_FULL;
		}
		if (!made) {
			store.Delete(key, name, token);
			return status;
		}
	}
	// The stub took over: the older rows of the name count for nothing.
	store.DeleteOthers(key, name, token);
	return Y_OK;
}

status_t TypedAttributes::_ReadOnce(const std::string& name, Value* value, bool* again)
{
	*again = false;
	std::vector<char> bytes;
	status_t status = _XattrGet(name, &bytes);
	if (status != Y_OK)
		return status;
	int64 token;
	NodeCopy copy =
	    decode_node_copy(bytes.data(), bytes.size(), &value->type, &value->data, &token);
	value->raw = copy == NodeCopy::kRaw;
	if (copy != NodeCopy::kStub)
		return Y_OK;
	StoreKey key;
	status = _StoreKey(&key);
	if (status == Y_OK)
		status = AttributeStore::Default().Get(key, name, token, &value->type, &value->data);
	if (status != Y_ENTRY_NOT_FOUND)
		return status;
	// A row goes only after its stub is replaced: a stub still there names a
	// value that is lost, another copy is read again.
	std::vector<char> now;
	status = _XattrGet(name, &now);
	if (status == Y_OK && now == bytes)
		return Y_ENTRY_NOT_FOUND;
	*again = true;
	return status;
}

status_t TypedAttributes::_Read(const std::string& name, Value* value, bool locked)
{
	*value = Value();
	switch (_Home(name)) {
	case AttrHome::kNone:
		return Y_UNSUPPORTED;
	case AttrHome::kStore: {
		// A name kept in the store alone never moves: the marker tells
		// whether the node has any.
		status_t status = _CanHoldXattrs() ? _MarkerState() : Y_OK;
		StoreKey key;
		if (status == Y_OK)
			status = _StoreKey(&key);
		if (status == Y_OK)
			status = AttributeStore::Default().Get(key, name, 0, &value->type, &value->data);
		return status;
	}
	case AttrHome::kNode:
		break;
	}
	bool again;
	for (int tries = 0; tries < kReadTries; tries++) {
		status_t status = _ReadOnce(name, value, &again);
		if (!again || locked)
			return status;
	}
	// Rewritten all the time: the lock lets the read through.
	NodeAttributeLock lock(_LockVolume(), fStat.st_ino);
	return _ReadOnce(name, value, &again);
}

status_t TypedAttributes::_Write(const std::string& name, const Value& value)
{
	NodeAttributeLock lock(_LockVolume(), fStat.st_ino);
	return _WriteLocked(name, value);
}

status_t TypedAttributes::_WriteLocked(const std::string& name, const Value& value)
{
	switch (_Home(name)) {
	case AttrHome::kNone:
		return Y_UNSUPPORTED;
	case AttrHome::kStore: {
		status_t status = _CanHoldXattrs() ? _EnsureMarker(std::string()) : Y_OK;
		StoreKey key;
		if (status == Y_OK)
			status = _StoreKey(&key);
		if (status == Y_OK)
			status = AttributeStore::Default().Put(key, name, 0, value.type, value.data.data(),
			                                       value.data.size());
		return status;
	}
	case AttrHome::kNode:
		break;
	}
	if (value.raw || value.type != kStubType) {
		std::vector<char> bytes;
		if (value.raw) {
			bytes = value.data;
		} else {
			bytes.resize(kHeaderSize + value.data.size());
			put_header(bytes.data(), value.type);
			if (!value.data.empty())
				memcpy(bytes.data() + kHeaderSize, value.data.data(), value.data.size());
		}
		int error;
		status_t status = _XattrSet(name, bytes.data(), bytes.size(), &error);
		if (status == Y_OK) {
			// The value replaced whatever was there: rows of the name are old.
			StoreKey key;
			if (_MarkerState() == Y_OK && _StoreKey(&key) == Y_OK &&
			    AttributeStore::Default().DeleteOthers(key, name, AttributeStore::kEveryToken) ==
			        Y_OK)
				_Tidy();
			return Y_OK;
		}
		// ENOSPC, E2BIG and ERANGE: no room on this node (ENOSPC also means a
		// full disk, where the store's own write then fails in turn). A
		// quota (EDQUOT) is the user's limit and stays an error.
		if (!no_room(error))
			return status;
	}
	return _PutBehindStub(name, value, false);
}

status_t TypedAttributes::_RemoveLocked(const std::string& name)
{
	status_t status;
	StoreKey key;
	switch (_Home(name)) {
	case AttrHome::kNone:
		return Y_UNSUPPORTED;
	case AttrHome::kStore:
		status = _CanHoldXattrs() ? _MarkerState() : Y_OK;
		if (status == Y_OK)
			status = _StoreKey(&key);
		if (status == Y_OK)
			status = AttributeStore::Default().Delete(key, name, 0);
		if (status == Y_OK && _CanHoldXattrs())
			_Tidy();
		return status;
	case AttrHome::kNode:
		break;
	}
	status = _XattrRemove(name);
	if (status != Y_OK && status != Y_ENTRY_NOT_FOUND)
		return status;
	if (_MarkerState() == Y_OK && _StoreKey(&key) == Y_OK &&
	    AttributeStore::Default().DeleteOthers(key, name, AttributeStore::kEveryToken) == Y_OK)
		_Tidy();
	return status;
}

status_t TypedAttributes::ReadValue(const std::string& name, type_code* type,
                                    std::vector<char>* data)
{
	Value value;
	status_t status = _Read(name, &value);
	if (status == Y_OK) {
		*type = value.type;
		data->swap(value.data);
	}
	return status;
}

status_t TypedAttributes::WriteValue(const std::string& name, type_code type, const void* data,
                                     size_t size)
{
	if (size > Y_MAX_ATTR_SIZE)
		return Y_BAD_VALUE;
	Value value;
	value.type = type;
	if (size > 0)
		value.data.assign(static_cast<const char*>(data), static_cast<const char*>(data) + size);
	return _Write(name, value);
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
	Value value;
	status = _Read(name, &value);
	if (status != Y_OK)
		return status;
	if (static_cast<uint64>(offset) >= value.data.size())
		return 0;
	size_t length = std::min(size, value.data.size() - static_cast<size_t>(offset));
	if (length > 0)
		memcpy(buffer, value.data.data() + offset, length);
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
		// A later piece keeps the bytes before it, and after it: read and
		// written under the lock, so that no other write comes between.
		NodeAttributeLock lock(_LockVolume(), fStat.st_ino);
		Value value;
		status = _Read(name, &value, true);
		if (status != Y_OK && status != Y_ENTRY_NOT_FOUND)
			return status;
		if (value.data.size() < static_cast<size_t>(offset) + size)
			value.data.resize(static_cast<size_t>(offset) + size, 0);
		if (size > 0)
			memcpy(value.data.data() + offset, buffer, size);
		value.type = type;
		value.raw = false;
		status = _WriteLocked(name, value);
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
	NodeAttributeLock lock(_LockVolume(), fStat.st_ino);
	return _RemoveLocked(name);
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
	NodeAttributeLock lock(_LockVolume(), fStat.st_ino);
	Value value;
	status = _Read(oldName, &value, true);
	if (status != Y_OK || strcmp(oldName, newName) == 0)
		return status;
	// Renaming over another attribute would lose it.
	Value other;
	status = _Read(newName, &other, true);
	if (status == Y_OK)
		return Y_FILE_EXISTS;
	if (status != Y_ENTRY_NOT_FOUND)
		return status;
	status = _WriteLocked(newName, value);
	if (status == Y_OK)
		status = _RemoveLocked(oldName);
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
	Value value;
	status = _Read(name, &value);
	if (status != Y_OK)
		return status;
	info->type = value.type;
	info->size = static_cast<off_t>(value.data.size());
	return Y_OK;
}

status_t TypedAttributes::ListNames(std::vector<std::string>* names)
{
	names->clear();
	StoreKey key;
	std::vector<StoredName> rows;
	if (!_CanHoldXattrs()) {
		// Listing succeeds where attributes cannot be written: ask the volume.
		if (!device_knows_attributes(fStat.st_dev))
			return Y_UNSUPPORTED;
		status_t status = _StoreKey(&key);
		if (status == Y_OK)
			status = AttributeStore::Default().List(key, &rows);
		if (status != Y_OK)
			return status;
		for (StoredName& row : rows) {
			if (row.token == 0 && !is_layer_name(row.name) && !has_nul(row.name))
				names->push_back(std::move(row.name));
		}
		return Y_OK;
	}

	// One call lists the node.
	std::vector<std::string> onNode;
	status_t status = _XattrList(&onNode);
	if (status != Y_OK)
		return status;
	if (onNode.empty()) {
		// A file system without attributes lists none too; asked for one, it
		// says that it keeps none.
		status = _MarkerState();
		return status == Y_ENTRY_NOT_FOUND ? Y_OK : status;
	}
	bool marker = false;
	for (std::string& name : onNode) {
		if (name == kMarkerName)
			marker = true;
		else if (!is_layer_name(name))
			names->push_back(std::move(name));
	}
	if (!marker)
		return Y_OK; // no rows: no stubs and no names kept in the store alone

	// Stubs whose value is lost (the file copied by another program) are
	// left out. The node's copies are read before the rows are: a row gone by
	// then was dropped after its stub was replaced, or never came.
	std::vector<std::vector<char>> copies(names->size());
	for (size_t i = 0; i < names->size(); i++)
		_XattrGet((*names)[i], &copies[i]);
	status = _StoreKey(&key);
	if (status == Y_OK)
		status = AttributeStore::Default().List(key, &rows);
	if (status != Y_OK)
		return status;
	std::vector<std::string> listed;
	for (size_t i = 0; i < names->size(); i++) {
		const std::string& name = (*names)[i];
		type_code type;
		std::vector<char> data;
		int64 token;
		bool lost = decode_node_copy(copies[i].data(), copies[i].size(), &type, &data, &token) ==
		                NodeCopy::kStub &&
		            std::none_of(rows.begin(), rows.end(), [&](const StoredName& row) {
			            return row.token == token && row.name == name;
		            });
		std::vector<char> now;
		if (!lost || _XattrGet(name, &now) != Y_OK || now != copies[i])
			listed.push_back(name);
	}
	for (StoredName& row : rows) {
		if (row.token == 0 && _Home(row.name) == AttrHome::kStore && !is_layer_name(row.name) &&
		    !has_nul(row.name))
			listed.push_back(std::move(row.name));
	}
	names->swap(listed);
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
		// Raw values of other programs go over as they are.
		TypedAttributes::Value value;
		status = source._Read(name, &value);
		if (status == Y_ENTRY_NOT_FOUND)
			continue; // gone since the listing
		if (status == Y_OK)
			status = target._Write(name, value);
		if (status == Y_OK && copiedNames != nullptr)
			copiedNames->push_back(name);
		if (status != Y_OK && first == Y_OK)
			first = status;
	}
	return first;
}

} // namespace YPrivate
