/*
 * Prepares disk images byte by byte, runs system tools on them and asks the kernel what became of
 * them. The byte writers patch an existing file in place, so make_image has to come before
 * write_bytes, write_mbr or write_gpt. LoopDevice passes an image to losetup and from then on goes
 * by the node name that losetup printed; an empty name means there is no device to look after.
 * File helpers throw when they fail, whereas run_tool answers false, which lets a test assert or
 * skip.
 */
#include "DeviceTestSupport.h"

#include "TemporaryHome.h"
#include "Wait.h"
#include "device/PartitionTable.h"
#include "device/ProgramRunner.h"
#include "kernel/OS.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace YPrivate::DeviceMap;

namespace DeviceTest {

namespace {

// Tools that settle a device or a file system take a while on a loaded machine.
constexpr bigtime_t kToolTimeout = 60000000;

// Stores the lowest byte first whatever the host's byte order, so 0x00010000 becomes 00 00 01 00.
// Writing single bytes also means p needs no alignment.
void put_le32(uint8* p, uint32 v)
{
	for (int i = 0; i < 4; i++)
		p[i] = static_cast<uint8>(v >> (8 * i));
}

void put_le64(uint8* p, uint64 v)
{
	for (int i = 0; i < 8; i++)
		p[i] = static_cast<uint8>(v >> (8 * i));
}

// "0fc63daf-8483-4772-8e79-3d69d8477de4" in its on-disk (mixed-endian) order.
void put_guid(uint8* p, const char* text)
{
	unsigned a, b, c, d[8];
	// The field widths split the text into three integers and eight single bytes, hence the 11
	// conversions a complete GUID must give.
	if (sscanf(text, "%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x", &a, &b, &c, &d[0], &d[1], &d[2],
	           &d[3], &d[4], &d[5], &d[6], &d[7]) != 11)
		throw std::invalid_argument(text);
	// The first three groups are stored lowest byte first, the last eight bytes in reading order:
	// 0fc63daf-8483-4772-8e79-... starts AF 3D C6 0F 83 84 72 47 8E 79.
	put_le32(p, a);
	p[4] = static_cast<uint8>(b);
	p[5] = static_cast<uint8>(b >> 8);
	p[6] = static_cast<uint8>(c);
	p[7] = static_cast<uint8>(c >> 8);
	for (int i = 0; i < 8; i++)
		p[8 + i] = static_cast<uint8>(d[i]);
}

// Serves both copies: the backup is made by swapping self and backup and pointing entries at its
// own copy of the slots.
std::vector<uint8> gpt_header(uint64 self, uint64 backup, uint64 entries, uint64 diskSectors,
                              uint32 entriesCrc)
{
	std::vector<uint8> header(512, 0);
	memcpy(header.data(), "EFI PART", 8);
	put_le32(&header[8], 0x00010000);
	put_le32(&header[12], 92);
	put_le64(&header[24], self);
	put_le64(&header[32], backup);
	// The usable range leaves room for the tables. In front lie the MBR, the header and 128 * 128
	// / 512 = 32 sectors of slots, so sector 34 is the first free one; the 33 sectors at the end
	// mirror header and slots.
	put_le64(&header[40], 34);
	put_le64(&header[48], diskSectors - 34);
	put_guid(&header[56], "12345678-1234-1234-1234-123456789abc");
	put_le64(&header[72], entries);
	put_le32(&header[80], 128);
	put_le32(&header[84], 128);
	put_le32(&header[88], entriesCrc);
	// Has to come last: the checksum covers the first 92 bytes, computed while its own field is
	// still zero. A field set after this would no longer match it.
	put_le32(&header[16], crc32_of(header.data(), 92));
	return header;
}

// mountinfo writes blanks and the like as \ooo.
std::string decode_octal(const std::string& field)
{
	std::string out;
	for (size_t i = 0; i < field.size(); i++) {
		// An escape needs three characters after the backslash, so "a\040b" becomes "a b" while a
		// shorter tail is copied as it stands.
		if (field[i] == '\\' && i + 3 < field.size()) {
			out += static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8));
			i += 3;
		} else {
			out += field[i];
		}
	}
	return out;
}

} // namespace

ScratchFolder::ScratchFolder()
{
	std::string pattern = test_home::Path("scratch-XXXXXX");
	// mkdtemp replaces the X's inside pattern itself, which then holds the real path.
	if (mkdtemp(pattern.data()) == nullptr)
		throw std::runtime_error("mkdtemp");
	fPath = pattern;
}

ScratchFolder::~ScratchFolder()
{
	// The option --one-file-system keeps rm from descending into a volume still mounted below the
	// folder. The outcome is ignored, as a destructor has nobody to report it to.
	std::string rm = find_system_program("rm");
	ProgramResult result;
	if (!rm.empty())
		run_program({rm, "-rf", "--one-file-system", "--", fPath}, kToolTimeout, &result);
}

void make_image(const std::string& path, uint64 size)
{
	// O_TRUNC empties an older file of the same name before ftruncate extends it with zeros, so a
	// name can be used again without leftovers of the last image.
	int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
	if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0)
		throw std::runtime_error("cannot make " + path);
	close(fd);
}

void write_bytes(const std::string& path, uint64 offset, const void* data, size_t size)
{
	// There is no O_CREAT, so a mistyped path throws instead of leaving a stray file. A short
	// write counts as a failure too.
	int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
	if (fd < 0 || pwrite(fd, data, size, static_cast<off_t>(offset)) != static_cast<ssize_t>(size))
		throw std::runtime_error("cannot write " + path);
	close(fd);
}

std::vector<uint8> read_bytes(const std::string& path, uint64 offset, size_t size)
{
	std::vector<uint8> bytes(size);
	int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
	// Reading past the end of the file gives fewer bytes than asked for and throws; the caller
	// never gets a partly filled buffer.
	if (fd < 0 ||
	    pread(fd, bytes.data(), size, static_cast<off_t>(offset)) != static_cast<ssize_t>(size))
		throw std::runtime_error("cannot read " + path);
	close(fd);
	return bytes;
}

void write_mbr(const std::string& path, uint64 sector, const std::vector<MbrSlot>& slots)
{
	uint8 table[512] = {};
	// Slots after the fourth are ignored. Each takes 16 bytes from offset 446, so the second
	// starts at 462 and the fourth ends right before the signature at 510.
	for (size_t i = 0; i < slots.size() && i < 4; i++) {
		uint8* entry = &table[446 + 16 * i];
		entry[0] = slots[i].bootable ? 0x80 : 0x00;
		entry[4] = slots[i].type;
		put_le32(entry + 8, slots[i].start);
		put_le32(entry + 12, slots[i].count);
	}
	table[510] = 0x55;
	table[511] = 0xAA;
	write_bytes(path, sector * 512, table, sizeof(table));
}

void write_gpt(const std::string& path, uint64 diskSectors, const std::vector<GptSlot>& slots)
{
	// The protective entry covers the disk from sector 1 on: a disk of 65536 sectors gets a count
	// of 65535.
	write_mbr(path, 0, {{0xEE, 1, static_cast<uint32>(diskSectors - 1), false}});
	std::vector<uint8> entries(128 * 128, 0);
	for (size_t i = 0; i < slots.size(); i++) {
		uint8* entry = &entries[i * 128];
		put_guid(entry, slots[i].typeGuid);
		put_guid(entry + 16, "aaaaaaaa-bbbb-cccc-dddd-000000000000");
		// The last byte of the unique GUID is the slot's number counted from 1, so no two
		// partitions of a disk share one.
		entry[16 + 15] = static_cast<uint8>(i + 1);
		put_le64(entry + 32, slots[i].first);
		put_le64(entry + 40, slots[i].last);
		// Names are UTF-16, 36 units at most. The zeroed buffer supplies the high bytes, so names
		// have to be ASCII; a full 36 units end at byte 128 with no terminator.
		for (size_t k = 0; slots[i].name[k] != '\0' && k < 36; k++)
			entry[56 + 2 * k] = static_cast<uint8>(slots[i].name[k]);
	}
	// Taken once the slots are filled and over all 128, empty ones included. Both headers carry
	// the same value because both copies of the slots are identical.
	uint32 entriesCrc = crc32_of(entries.data(), entries.size());
	// With 65536 sectors the backup slots fill 65503 to 65534 and the backup header takes the last
	// sector, 65535.
	uint64 backupEntries = diskSectors - 33;
	write_bytes(path, 2 * 512, entries.data(), entries.size());
	write_bytes(path, backupEntries * 512, entries.data(), entries.size());
	std::vector<uint8> primary = gpt_header(1, diskSectors - 1, 2, diskSectors, entriesCrc);
	std::vector<uint8> backup =
	    gpt_header(diskSectors - 1, 1, backupEntries, diskSectors, entriesCrc);
	write_bytes(path, 512, primary.data(), primary.size());
	write_bytes(path, (diskSectors - 1) * 512, backup.data(), backup.size());
}

bool has_tool(const char* name)
{
	return !find_system_program(name).empty();
}

// False may mean that the tool is missing, could not be run or exited with an error. In the last
// case output is filled all the same.
bool run_tool(const char* name, const std::vector<std::string>& arguments, std::string* output)
{
	std::string program = find_system_program(name);
	if (program.empty())
		return false;
	std::vector<std::string> argv = {program};
	argv.insert(argv.end(), arguments.begin(), arguments.end());
	ProgramResult result;
	if (run_program(argv, kToolTimeout, &result) != Y_OK)
		return false;
	if (output != nullptr)
		*output = result.output;
	return result.exitCode == 0;
}

bool kernel_mounts(const char* type)
{
	std::ifstream list("/proc/filesystems");
	std::string line;
	while (std::getline(list, line)) {
		// Lines read "nodev<tab>proc" or "<tab>ext4", so the type is what follows the last tab. A
		// driver in a module that is not loaded yet is not listed.
		size_t tab = line.rfind('\t');
		if (line.substr(tab == std::string::npos ? 0 : tab + 1) == type)
			return true;
	}
	return false;
}

LoopDevice::LoopDevice(const std::string& image, bool readOnly, bool scanPartitions) : fImage(image)
{
	std::vector<std::string> arguments = {"--find", "--show"};
	if (readOnly)
		arguments.push_back("--read-only");
	if (scanPartitions)
		arguments.push_back("--partscan");
	arguments.push_back("--");
	arguments.push_back(image);
	std::string output;
	// On failure fNode stays empty: IsValid() is then false and the destructor has nothing to
	// undo.
	if (!run_tool("losetup", arguments, &output))
		return;
	// losetup ends the name with a line break, which would spoil paths built from it.
	while (!output.empty() && (output.back() == '\n' || output.back() == ' '))
		output.pop_back();
	if (output.compare(0, 9, "/dev/loop") == 0)
		fNode = output;
}

LoopDevice::~LoopDevice()
{
	// Empty after a failed attach and also after WaitUntilDetached, when the number may already
	// belong to another test.
	if (fNode.empty())
		return;
	// Whatever a failed test left mounted goes first.
	std::ifstream table("/proc/self/mountinfo");
	std::string line;
	std::vector<std::string> points;
	char number[32];
	// The blanks on both sides keep 7:3 from matching 7:30 or 17:3.
	snprintf(number, sizeof(number), " %u:%u ", major(Number()), minor(Number()));
	while (std::getline(table, line)) {
		if (line.find(number) == std::string::npos)
			continue;
		size_t at = line.find(number) + strlen(number);
		at = line.find(' ', at) + 1; // past the root
		points.push_back(decode_octal(line.substr(at, line.find(' ', at) - at)));
	}
	// The mount points were gathered first, so the table is not being read while it changes. A
	// lazy unmount works on busy volumes too, and rmdir leaves a folder that still has something
	// in it.
	for (const std::string& point : points) {
		run_tool("umount", {"-l", "--", point});
		rmdir(point.c_str());
	}
	run_tool("losetup", {"-d", fNode});
}

bool LoopDevice::WaitUntilDetached()
{
	std::string backing = "/sys/block/" + KernelName() + "/loop/backing_file";
	// Another test may take the device number as soon as it is free: the
	// device is ours while it shows an image of our folder.
	std::string folder = fImage.substr(0, fImage.rfind('/') + 1);
	bool detached = test_wait::WaitUntil(
	    [&] {
		    std::ifstream file(backing);
		    std::string image;
		    return !std::getline(file, image) || image.compare(0, folder.size(), folder) != 0;
	    },
	    kToolTimeout);
	if (!detached)
		return false;
	// Disarms the destructor, which could otherwise detach a device someone else has attached
	// under this number. After a timeout the node is kept, so the destructor still tries.
	fNode.clear();
	return true;
}

std::string LoopDevice::KernelName() const
{
	// "/dev/loop3" gives "loop3". With an empty node rfind returns npos, npos + 1 wraps to 0, and
	// the result is empty.
	return fNode.substr(fNode.rfind('/') + 1);
}

dev_t LoopDevice::Number() const
{
	struct stat st;
	// st_rdev is the device the node stands for; st_dev would be the file system that holds the
	// node.
	return stat(fNode.c_str(), &st) == 0 ? st.st_rdev : 0;
}

std::string loop_devices_unavailable()
{
	if (geteuid() != 0)
		return "mounting and loop devices need root";
	if (access("/dev/loop-control", F_OK) != 0)
		return "this machine has no loop devices";
	if (!has_tool("losetup"))
		return "losetup is not installed";
	return std::string();
}

bool folder_exists(const std::string& path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

device_t volume_of(const std::string& path)
{
	struct stat st;
	if (stat(path.c_str(), &st) != 0)
		return -1;
	// Dropping the top bit keeps the number from going negative, so -1 can stand for failure
	// alone.
	return static_cast<device_t>(static_cast<uint32>(st.st_dev) & 0x7FFFFFFF);
}

bool is_mounted_at(dev_t blockDevice, const std::string& mountPoint)
{
	std::ifstream table("/proc/self/mountinfo");
	std::string line;
	char number[32];
	// The "/" is the mount's root within its file system, so a bind mount of a subfolder does not
	// count, and the mount point starts right after the match.
	snprintf(number, sizeof(number), " %u:%u / ", major(blockDevice), minor(blockDevice));
	while (std::getline(table, line)) {
		size_t at = line.find(number);
		if (at == std::string::npos)
			continue;
		at += strlen(number);
		if (decode_octal(line.substr(at, line.find(' ', at) - at)) == mountPoint)
			return true;
	}
	return false;
}

} // namespace DeviceTest
