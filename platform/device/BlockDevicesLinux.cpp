/*
 * Builds DeviceFacts for a block device from sysfs text, the medium's own sectors and udev's
 * records. Names from list_block_devices go to read_block_device, which settles kind, size and the
 * state string first. A quick read stops there with the kernel's partitions. A full read adds the
 * node path and display name, then read_partitions opens the node and settles the file systems,
 * with udev filling what the medium did not give. Later steps rely on fields set earlier, such as
 * nodePath and loop, so the order in read_block_device matters. The helpers keep no state between
 * calls.
 */
#include "device/BlockDevices.h"

#include "device/DeviceText.h"
#include "device/FileSystemProbe.h"
#include "device/Partition.h"
#include "device/PartitionTable.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace YPrivate::DeviceMap {

namespace {

// Tested before each read of up to 1024 bytes, so a text can pass this bound by less than one
// buffer.
constexpr size_t kMaxSysFileBytes = 4096;
constexpr size_t kMaxDisplayName = 64;

// An owned descriptor, closed when it goes.
class DeviceFd
{
public:
	explicit DeviceFd(int fd) : fFd(fd) {}
	// A copy would close the same descriptor twice, so there are none. A negative descriptor is
	// accepted and means there is nothing to close.
	DeviceFd(const DeviceFd&) = delete;
	DeviceFd& operator=(const DeviceFd&) = delete;
	~DeviceFd()
	{
		if (fFd >= 0)
			close(fFd);
	}
	int Get() const { return fFd; }

private:
	int fFd;
};

// A small /sys or /run file, trailing blanks and newlines removed; "" when
// it cannot be read.
std::string read_small_file(const std::string& path)
{
	DeviceFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
	if (fd.Get() < 0)
		return std::string();
	std::string text;
	char buffer[1024];
	while (text.size() < kMaxSysFileBytes) {
		ssize_t got = read(fd.Get(), buffer, sizeof(buffer));
		// An interrupted read is tried again. Any other error ends the loop like the end of the
		// file does, and the text gathered so far is kept.
		if (got < 0 && errno == EINTR)
			continue;
		if (got <= 0)
			break;
		text.append(buffer, static_cast<size_t>(got));
	}
	while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\0'))
		text.pop_back();
	return text;
}

// Accepts decimal digits alone: no sign, blank or prefix. On failure *value is left untouched, so
// callers must test the result before using it.
bool parse_unsigned(const std::string& text, uint64* value)
{
	// The largest uint64, 18446744073709551615, has 20 digits, so a longer text is refused before
	// any arithmetic.
	if (text.empty() || text.size() > 20)
		return false;
	uint64 result = 0;
	for (char c : text) {
		if (c < '0' || c > '9')
			return false;
		uint64 next = result * 10 + static_cast<uint64>(c - '0');
		// Dividing back shows a wrapped product. For 18446744073709551616, result is
		// 1844674407370955161 before the last digit; adding the 6 wraps next to 0, and 0 / 10 is
		// not result.
		if (next / 10 != result)
			return false;
		result = next;
	}
	*value = result;
	return true;
}

// A missing file, an empty one and one that is not a plain number all give the fallback, so a
// caller that passes none cannot tell them from a real 0.
uint64 read_number(const std::string& path, uint64 fallback = 0)
{
	uint64 value;
	return parse_unsigned(read_small_file(path), &value) ? value : fallback;
}

// "8:0" as a device number; 0 when it is not one.
dev_t parse_device_number(const std::string& text)
{
	size_t colon = text.find(':');
	uint64 major, minor;
	// The limits are the kernel's own widths, 12 bits of major and 20 bits of minor. They also
	// ensure that makedev loses nothing when the uint64 values are narrowed.
	if (colon == std::string::npos || !parse_unsigned(text.substr(0, colon), &major) ||
	    !parse_unsigned(text.substr(colon + 1), &minor) || major > 0xFFF || minor > 0xFFFFF)
		return 0;
	return makedev(major, minor);
}

// Kernel names are short and plain; '!' stands for a '/' of the node's path.
bool is_safe_kernel_name(const std::string& name)
{
	// The name becomes one component of a sysfs path. Refusing a leading '.' drops "." and "..",
	// and the character list below has no '/', so the path stays at a direct entry of its folder.
	if (name.empty() || name.size() > 64 || name[0] == '.')
		return false;
	for (char c : name) {
		if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
		      c == '-' || c == '_' || c == '.' || c == '!' || c == ':' || c == '+'))
			return false;
	}
	return true;
}

// Finds the value of a key in "KEY=value" lines; "" when the key is absent or its value is empty.
// The key is compared at line starts, so the same text inside another value does not match. In
// "MAJOR=8\nDEVNAME=sda" the second line starts at 8, the value at 16, and 19 - 8 - 8 = 3
// characters are returned.
std::string uevent_value(const std::string& uevent, const char* key)
{
	std::string prefix = std::string(key) + "=";
	size_t at = 0;
	while (at < uevent.size()) {
		size_t end = uevent.find('\n', at);
		if (end == std::string::npos)
			end = uevent.size();
		if (uevent.compare(at, prefix.size(), prefix) == 0)
			return uevent.substr(at + prefix.size(), end - at - prefix.size());
		at = end + 1;
	}
	return std::string();
}

// The node in /dev for a sysfs folder, checked to be that block device; ""
// when there is none.
std::string node_path_for(const std::string& sysFolder, const std::string& kernelName, dev_t device)
{
	std::string devName = uevent_value(read_small_file(sysFolder + "/uevent"), "DEVNAME");
	// Without a DEVNAME the node's path is made from the kernel name: "cciss!c0d0" becomes
	// "cciss/c0d0".
	if (devName.empty()) {
		devName = kernelName;
		std::replace(devName.begin(), devName.end(), '!', '/');
	}
	if (devName.empty() || devName[0] == '/' || devName.find("..") != std::string::npos ||
	    devName.size() > 128)
		return std::string();
	std::string path = "/dev/" + devName;
	struct stat st;
	// lstat does not follow a link, so a symbolic link is refused here. Comparing st_rdev with the
	// number from sysfs refuses a node that belongs to some other device.
	if (lstat(path.c_str(), &st) != 0 || !S_ISBLK(st.st_mode) || st.st_rdev != device)
		return std::string();
	return path;
}

// A folder that cannot be opened counts as empty, so a device without a holders folder is taken as
// not in use.
bool folder_is_empty(const std::string& path)
{
	DIR* folder = opendir(path.c_str());
	if (folder == nullptr)
		return true;
	bool empty = true;
	while (struct dirent* entry = readdir(folder)) {
		if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) {
			empty = false;
			break;
		}
	}
	closedir(folder);
	return empty;
}

// Entries of /sys/block are links into the device tree; the resolved path names the buses on the
// way, which is how read_block_device finds USB disks. "" when the path cannot be resolved.
std::string resolved_sys_path(const std::string& path)
{
	char resolved[PATH_MAX];
	if (realpath(path.c_str(), resolved) == nullptr)
		return std::string();
	return resolved;
}

// The kernel adds " (deleted)" to the path once the backing file has been unlinked. It is cut off
// so that the mark shows neither in the display name nor in the state string.
std::string loop_backing_file(const std::string& sysFolder)
{
	std::string file = read_small_file(sysFolder + "/loop/backing_file");
	const char* deleted = " (deleted)";
	if (file.size() > strlen(deleted) &&
	    file.compare(file.size() - strlen(deleted), strlen(deleted), deleted) == 0)
		file.resize(file.size() - strlen(deleted));
	return file;
}

// Needs kernelName, loop, cdrom and floppy set in the facts. The result is not empty: a loop
// device gives its file's last path component, a "dm-" device its mapped name, others vendor and
// model, and when these clean to nothing a fixed text by kind is used.
std::string display_name_for(const std::string& sysFolder, const DeviceFacts& facts)
{
	std::string name;
	if (facts.loop) {
		std::string file = loop_backing_file(sysFolder);
		size_t slash = file.rfind('/');
		name = slash == std::string::npos ? file : file.substr(slash + 1);
	} else if (facts.kernelName.compare(0, 3, "dm-") == 0) {
		name = read_small_file(sysFolder + "/dm/name");
	} else {
		std::string model = clean_text(read_small_file(sysFolder + "/device/model"), 48);
		std::string vendor = clean_text(read_small_file(sysFolder + "/device/vendor"), 16);
		if (model.empty())
			model = clean_text(read_small_file(sysFolder + "/device/name"), 48); // MMC cards
		// Disks behind the ATA layer all give the vendor "ATA".
		if (!vendor.empty() && vendor != "ATA" && !model.empty())
			name = vendor + " " + model;
		else
			name = model;
	}
	name = clean_text(name, kMaxDisplayName);
	if (!name.empty())
		return name;
	if (facts.cdrom)
		return "CD-ROM Drive";
	if (facts.floppy)
		return "Floppy Disk Drive";
	return "Disk " + clean_text(facts.kernelName, kMaxDisplayName);
}

// A partition as the kernel has it, independent of what the table on the medium says.
struct KernelPartition
{
	std::string kernelName;
	std::string sysFolder;
	dev_t device = 0;
	int32 number = 0;
	uint64 start = 0; // bytes
	uint64 size = 0;  // bytes
	bool readOnly = false;
	bool used = false; // held by another device (an array, a volume group, an encrypted volume)
};

// Lists the subfolders of the disk's folder that hold a "partition" file with a number from 1 to
// 4096. Other entries, such as "queue", fail that test and are skipped. An unreadable folder gives
// an empty list.
std::vector<KernelPartition> kernel_partitions(const std::string& sysFolder)
{
	std::vector<KernelPartition> partitions;
	DIR* folder = opendir(sysFolder.c_str());
	if (folder == nullptr)
		return partitions;
	while (struct dirent* entry = readdir(folder)) {
		std::string name = entry->d_name;
		if (!is_safe_kernel_name(name))
			continue;
		std::string path = sysFolder + "/" + name;
		uint64 number;
		if (!parse_unsigned(read_small_file(path + "/partition"), &number) || number == 0 ||
		    number > 4096)
			continue;
		KernelPartition partition;
		partition.kernelName = name;
		partition.sysFolder = path;
		partition.number = static_cast<int32>(number);
		partition.device = parse_device_number(read_small_file(path + "/dev"));
		// Sysfs counts start and size in 512-byte units whatever the device's logical block size
		// is, so blockSize must not be used here. A start of 2048 becomes 1048576 bytes.
		partition.start = read_number(path + "/start") * 512;
		partition.size = read_number(path + "/size") * 512;
		partition.readOnly = read_small_file(path + "/ro") == "1";
		partition.used = !folder_is_empty(path + "/holders");
		partitions.push_back(std::move(partition));
	}
	closedir(folder);
	// readdir promises no order. Sorting by number keeps the state string the same between two
	// reads of an unchanged disk.
	std::sort(
	    partitions.begin(), partitions.end(),
	    [](const KernelPartition& a, const KernelPartition& b) { return a.number < b.number; });
	return partitions;
}

// The label udev's /dev/disk/by-label gives a device, for file systems whose
// label we cannot read ourselves.
std::string by_label_name(dev_t device)
{
	DIR* folder = opendir("/dev/disk/by-label");
	if (folder == nullptr)
		return std::string();
	std::string label;
	while (struct dirent* entry = readdir(folder)) {
		if (entry->d_name[0] == '.')
			continue;
		struct stat st;
		// The entries are links named after the label. Flag 0 makes fstatat follow them, so the
		// number compared is that of the node they lead to.
		if (fstatat(dirfd(folder), entry->d_name, &st, 0) == 0 && S_ISBLK(st.st_mode) &&
		    st.st_rdev == device) {
			label = clean_text(decode_udev_text(entry->d_name));
			break;
		}
	}
	closedir(folder);
	return label;
}

// What udev found on a device, for devices we may not read.
void apply_udev_facts(dev_t device, PartitionFacts* partition)
{
	char path[64];
	snprintf(path, sizeof(path), "/run/udev/data/b%u:%u", major(device), minor(device));
	std::map<std::string, std::string> properties = read_udev_properties(path);
	// Fields are filled where they are still empty, so what came from the medium or its table
	// wins. The type goes first because it replaces the whole fileSystem, and a label set earlier
	// would be overwritten.
	if (partition->fileSystem.kernelType.empty()) {
		auto type = properties.find("ID_FS_TYPE");
		if (type != properties.end())
			partition->fileSystem = file_system_for_type(clean_text(type->second, 31));
	}
	if (partition->fileSystem.label.empty()) {
		auto encoded = properties.find("ID_FS_LABEL_ENC");
		auto plain = properties.find("ID_FS_LABEL");
		// The encoded label is preferred because udev replaces characters in the plain one, while
		// the escapes can be turned back into the original bytes.
		if (encoded != properties.end())
			partition->fileSystem.label = clean_text(decode_udev_text(encoded->second));
		else if (plain != properties.end())
			partition->fileSystem.label = clean_text(plain->second);
	}
	if (partition->typeName.empty()) {
		auto type = properties.find("ID_PART_ENTRY_TYPE");
		if (type != properties.end()) {
			TypeName name = type_name_from_text(type->second);
			partition->typeName = name.name;
			partition->hidden = partition->hidden || name.hidden;
		}
	}
	if (partition->tableName.empty()) {
		auto name = properties.find("ID_PART_ENTRY_NAME");
		if (name != properties.end())
			partition->tableName = clean_text(decode_udev_text(name->second));
	}
	// Last resort, after the udev record gave no label: it walks a folder and calls fstatat on its
	// entries.
	if (partition->fileSystem.label.empty())
		partition->fileSystem.label = by_label_name(device);
}

// How reading the medium went.
enum class MediumAccess { kReadable, kNoMedium, kNotPermitted };

// On kReadable *fd is an open descriptor the caller must close; in the other cases it is -1.
MediumAccess open_medium(const DeviceFacts& facts, int* fd)
{
	*fd = -1;
	if (facts.nodePath.empty())
		return MediumAccess::kNotPermitted;
	// Non-blocking, so that a drive without a disc answers at once.
	int opened = open(facts.nodePath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
	if (opened < 0) {
		if (errno == ENOMEDIUM || errno == ENXIO || (errno == EIO && facts.removable))
			return MediumAccess::kNoMedium;
		return MediumAccess::kNotPermitted;
	}
	// A non-blocking open can succeed on an empty drive, so a first read decides whether there is
	// a medium. Reading nothing at offset 0 counts as no medium too.
	uint8 probe[512];
	ssize_t got = pread(opened, probe, sizeof(probe), 0);
	if (got <= 0) {
		// Saved before close, which may change errno.
		int error = errno;
		close(opened);
		if (got == 0 || error == ENOMEDIUM || error == ENXIO || error == EIO)
			return MediumAccess::kNoMedium;
		return MediumAccess::kNotPermitted;
	}
	*fd = opened;
	return MediumAccess::kReadable;
}

// Describes the disk itself as one partition, with index 0; the kernel's partitions start at 1. A
// disk held by another device starts out hidden.
PartitionFacts whole_disk_partition(const DeviceFacts& facts, bool used)
{
	PartitionFacts partition;
	partition.index = 0;
	partition.kernelName = facts.kernelName;
	partition.nodePath = facts.nodePath;
	partition.blockDevice = facts.blockDevice;
	partition.offset = 0;
	partition.size = facts.size;
	partition.hidden = used;
	partition.fileSystem = file_system_for_type(std::string());
	return partition;
}

// Both number and offset must agree, so an entry is not applied to a kernel partition that lies
// elsewhere, as when the table has changed since the kernel read it. The pointer leads into
// table.entries and is good while the table lives unchanged.
const TableEntry* table_entry(const PartitionTable& table, int32 number, uint64 offset)
{
	for (const TableEntry& entry : table.entries) {
		if (entry.number == number && entry.offset == offset)
			return &entry;
	}
	return nullptr;
}

// Type and table name are overwritten, but hidden can just be switched on here, so a partition
// already hidden as in use stays so.
void apply_table_entry(const TableEntry& entry, PartitionFacts* partition)
{
	partition->typeName = entry.typeName;
	partition->tableName = entry.name;
	partition->hidden = partition->hidden || entry.extended || entry.hiddenType;
	if (entry.bootable)
		partition->flags |= Y_PARTITION_BOOTABLE;
}

// Call it after hidden, typeName, tableName, offset and size are settled. A hidden partition is
// not probed, and neither is one without a descriptor; udev is then asked, provided there is a
// device number. Entries of a table the kernel has not split have number 0 and skip udev.
void finish_file_system(int fd, PartitionFacts* partition)
{
	if (fd >= 0 && !partition->hidden)
		partition->fileSystem = probe_file_system(fd, static_cast<uint64>(partition->offset),
		                                          static_cast<uint64>(partition->size));
	if (partition->fileSystem.kernelType.empty() && partition->blockDevice != 0)
		apply_udev_facts(partition->blockDevice, partition);
	partition->hidden = partition->hidden || partition->fileSystem.hidden;
}

// Appends the partitions to facts, which must already have nodePath, size, blockSize and readOnly.
// No permission to open the node is not the end: fd stays -1, the table stays empty, and the
// kernel's list and udev's records still describe the disk. No medium clears mediaPresent and adds
// nothing.
void read_partitions(const std::string& sysFolder, DeviceFacts* facts,
                     const std::vector<KernelPartition>& kernel)
{
	int fd;
	MediumAccess access = open_medium(*facts, &fd);
	// Takes over the descriptor at once, so each return below closes it.
	DeviceFd owner(fd);
	if (access == MediumAccess::kNoMedium) {
		facts->mediaPresent = false;
		return;
	}
	PartitionTable table;
	if (fd >= 0)
		read_partition_table(fd, static_cast<uint64>(facts->size), facts->blockSize, &table);
	uint32 readOnly = facts->readOnly ? Y_PARTITION_READ_ONLY : 0;

	// The kernel's split is preferred to the table, since its partitions have nodes that can be
	// mounted. The table then just adds type, name and flags to those that match.
	if (!kernel.empty()) {
		for (const KernelPartition& piece : kernel) {
			PartitionFacts partition;
			partition.index = piece.number;
			partition.kernelName = piece.kernelName;
			partition.blockDevice = piece.device;
			partition.nodePath = node_path_for(piece.sysFolder, piece.kernelName, piece.device);
			partition.offset = static_cast<off_t>(piece.start);
			partition.size = static_cast<off_t>(piece.size);
			partition.flags = readOnly | (piece.readOnly ? Y_PARTITION_READ_ONLY : 0);
			partition.hidden = piece.used;
			partition.fileSystem = file_system_for_type(std::string());
			if (const TableEntry* entry = table_entry(table, piece.number, piece.start))
				apply_table_entry(*entry, &partition);
			// The kernel shows an extended partition as a stub of a sector or
			// two, also when we may not read the table that says so.
			if (piece.size <= 1024)
				partition.hidden = true;
			// Runs after the checks above, so that partitions hidden by them are not probed and
			// udev does not replace the type or name the table gave.
			finish_file_system(fd, &partition);
			facts->partitions.push_back(std::move(partition));
		}
		return;
	}

	bool diskUsed = !folder_is_empty(sysFolder + "/holders");
	PartitionFacts whole = whole_disk_partition(*facts, diskUsed);
	whole.flags = readOnly;
	// The whole disk is examined before the table is considered, because its result decides which
	// of the two is listed. With neither a file system nor table entries, the disk is still listed
	// as one partition.
	finish_file_system(fd, &whole);
	// A file system on the whole disk wins over a table the kernel did not
	// use (a hybrid disc image carries both).
	if (!whole.fileSystem.kernelType.empty() || table.entries.empty()) {
		facts->partitions.push_back(std::move(whole));
		return;
	}
	// A table the kernel has not split (a loop device without partition
	// scanning): its partitions are listed, with no device node to mount.
	for (const TableEntry& entry : table.entries) {
		// kernelName, nodePath and blockDevice keep their defaults; offset and size place the
		// entry within the disk, and the probe reads it through the disk's own descriptor.
		PartitionFacts partition;
		partition.index = entry.number;
		partition.offset = static_cast<off_t>(entry.offset);
		partition.size = static_cast<off_t>(entry.size);
		partition.flags = readOnly;
		partition.hidden = diskUsed;
		partition.fileSystem = file_system_for_type(std::string());
		apply_table_entry(entry, &partition);
		finish_file_system(fd, &partition);
		facts->partitions.push_back(std::move(partition));
	}
}

// Decides by kernel name alone. Of "mmcblk0", "mmcblk0boot0" and "mmcblk0rpmb", the first is
// listed and the other two are not. "boot" counts just together with the "mmcblk" prefix.
bool is_listed_kind(const std::string& name)
{
	// Memory and compressed-memory disks hold swap and scratch space, not
	// users' volumes; eMMC boot areas and replay-protected blocks are firmware's.
	if (name.compare(0, 3, "ram") == 0 || name.compare(0, 4, "zram") == 0)
		return false;
	if (name.find("boot") != std::string::npos && name.compare(0, 6, "mmcblk") == 0)
		return false;
	if (name.size() > 4 && name.compare(name.size() - 4, 4, "rpmb") == 0)
		return false;
	return true;
}

} // namespace

bool list_block_devices(std::vector<std::string>* names)
{
	// Cleared before the folder is opened, so a failed call leaves an empty list and not an
	// earlier one.
	names->clear();
	DIR* folder = opendir("/sys/block");
	if (folder == nullptr)
		return false;
	while (struct dirent* entry = readdir(folder)) {
		std::string name = entry->d_name;
		if (is_safe_kernel_name(name) && is_listed_kind(name))
			names->push_back(std::move(name));
	}
	closedir(folder);
	// Byte order, which makes the list independent of readdir's order.
	std::sort(names->begin(), names->end());
	return true;
}

// The facts are reset first and filled as the reading goes, so after false they may be partly set
// and must not be used.
bool read_block_device(const std::string& kernelName, bool full, DeviceFacts* facts)
{
	*facts = DeviceFacts();
	if (!is_safe_kernel_name(kernelName) || !is_listed_kind(kernelName))
		return false;
	std::string sysFolder = "/sys/block/" + kernelName;
	facts->kernelName = kernelName;
	facts->blockDevice = parse_device_number(read_small_file(sysFolder + "/dev"));
	// 0 is the mark for a missing or malformed number, which also covers a device that has gone
	// since it was listed.
	if (facts->blockDevice == 0)
		return false;
	if (read_small_file(sysFolder + "/hidden") == "1")
		return false; // a path of a multipath device, shown through its head
	facts->size = static_cast<off_t>(read_number(sysFolder + "/size") * 512);
	facts->diskSequence = read_number(sysFolder + "/diskseq");
	facts->readOnly = read_small_file(sysFolder + "/ro") == "1";
	// A missing file gives 512, and so does a value outside 512 to 65536, so blockSize is not 0
	// for the code that reads the table.
	uint64 blockSize = read_number(sysFolder + "/queue/logical_block_size", 512);
	facts->blockSize =
	    blockSize >= 512 && blockSize <= 65536 ? static_cast<uint32>(blockSize) : 512;
	facts->floppy = kernelName.compare(0, 2, "fd") == 0;
	facts->cdrom =
	    kernelName.compare(0, 2, "sr") == 0 || read_small_file(sysFolder + "/device/type") == "5";
	std::string backing;
	// Settled before removable and the display name, which both depend on loop. The backing path
	// also enters the state, so another file behind the same loop device counts as a change.
	if (kernelName.compare(0, 4, "loop") == 0) {
		backing = loop_backing_file(sysFolder);
		if (backing.empty())
			return false; // a loop device with nothing behind it
		facts->loop = true;
	}
	// Loop devices are disk images: they can be let go like a medium.
	facts->removable = facts->loop || read_small_file(sysFolder + "/removable") == "1" ||
	                   resolved_sys_path(sysFolder).find("/usb") != std::string::npos;
	// Size 0 is kept for drives that may be waiting for a medium; these are listed with
	// mediaPresent false.
	if (facts->size == 0 && !facts->removable && !facts->cdrom && !facts->floppy)
		return false; // an unused network or array device
	facts->mediaPresent = facts->size > 0;

	std::vector<KernelPartition> kernel = kernel_partitions(sysFolder);
	// Built before the quick and full paths part, so states from both can be compared. A
	// 1048576000-byte disk 8:0 with sequence 12 and one partition gives
	// "2048|12|1048576000|rw||sda1:1048576:1047527424"; the empty field is the backing file.
	facts->state = std::to_string(facts->blockDevice) + "|" + std::to_string(facts->diskSequence) +
	               "|" + std::to_string(facts->size) + "|" + (facts->readOnly ? "ro" : "rw") + "|" +
	               backing;
	for (const KernelPartition& piece : kernel) {
		facts->state += "|" + piece.kernelName + ":" + std::to_string(piece.start) + ":" +
		                std::to_string(piece.size);
	}
	// The quick path reads sysfs and does not open the device. Its partitions lack node path,
	// flags, hidden and file system, so they serve to compare and not to mount.
	if (!full) {
		for (const KernelPartition& piece : kernel) {
			PartitionFacts partition;
			partition.index = piece.number;
			partition.kernelName = piece.kernelName;
			partition.blockDevice = piece.device;
			partition.offset = static_cast<off_t>(piece.start);
			partition.size = static_cast<off_t>(piece.size);
			facts->partitions.push_back(std::move(partition));
		}
		return true;
	}

	// Must come before read_partitions, which opens this path; when it is empty the medium counts
	// as not permitted.
	facts->nodePath = node_path_for(sysFolder, kernelName, facts->blockDevice);
	facts->displayName = display_name_for(sysFolder, *facts);
	// read_partitions may still clear mediaPresent when the first read finds no medium, although
	// sysfs gave a size.
	if (facts->mediaPresent)
		read_partitions(sysFolder, facts, kernel);
	return true;
}

// An unreadable record gives an empty map. When a key occurs twice, the later line wins.
std::map<std::string, std::string> read_udev_properties(const std::string& path)
{
	std::map<std::string, std::string> properties;
	std::string text = read_small_file(path);
	size_t at = 0;
	while (at < text.size()) {
		size_t end = text.find('\n', at);
		if (end == std::string::npos)
			end = text.size();
		std::string line = text.substr(at, end - at);
		at = end + 1;
		if (line.compare(0, 2, "E:") != 0)
			continue;
		// The first '=' after "E:" splits the line, so a value may hold more of them. In
		// "E:ID_FS_TYPE=ext4" it is at 12: the key is the 10 characters from 2, the value starts
		// at 13. An '=' at 2 means an empty key, and the line is skipped.
		size_t equals = line.find('=', 2);
		if (equals == std::string::npos || equals == 2)
			continue;
		properties[line.substr(2, equals - 2)] = line.substr(equals + 1);
	}
	return properties;
}

// An escape needs the backslash, 'x' and two hex digits; anything short of that is copied as it
// stands. The result can hold any byte, control characters included, so the callers here pass it
// through clean_text.
std::string decode_udev_text(const std::string& text)
{
	std::string out;
	for (size_t i = 0; i < text.size(); i++) {
		auto hex = [](char c) -> int {
			if (c >= '0' && c <= '9')
				return c - '0';
			if (c >= 'a' && c <= 'f')
				return c - 'a' + 10;
			if (c >= 'A' && c <= 'F')
				return c - 'A' + 10;
			return -1;
		};
		if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' && hex(text[i + 2]) >= 0 &&
		    hex(text[i + 3]) >= 0) {
			out += static_cast<char>(hex(text[i + 2]) * 16 + hex(text[i + 3]));
			// Skips three of the escape's four characters; the loop's own step takes the fourth.
			// In "My\x20Disk" the escape at 2 gives 2 * 16 + 0 = 32, a space, and reading goes on
			// at the 'D' at 6.
			i += 3;
		} else {
			out += text[i];
		}
	}
	return out;
}

} // namespace YPrivate::DeviceMap
