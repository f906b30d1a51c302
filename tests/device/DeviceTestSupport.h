// Helpers of the device map's tests: scratch folders, disk images written
// byte by byte, file systems made by the system's own tools, and loop devices
// that are always let go again.
#pragma once

#include "support/SupportDefs.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace DeviceTest {

// A fresh folder in the test home, removed with everything in it when it goes.
class ScratchFolder
{
public:
	ScratchFolder();
	~ScratchFolder();
	ScratchFolder(const ScratchFolder&) = delete;
	ScratchFolder& operator=(const ScratchFolder&) = delete;

	const std::string& Path() const { return fPath; }
	std::string File(const char* name) const { return fPath + "/" + name; }

private:
	std::string fPath;
};

// A file of size bytes, all zero.
void make_image(const std::string& path, uint64 size);
void write_bytes(const std::string& path, uint64 offset, const void* data, size_t size);
std::vector<uint8> read_bytes(const std::string& path, uint64 offset, size_t size);

struct MbrSlot
{
	uint8 type;
	uint32 start; // sectors, from the disk's start (primary) or the EBR (logical)
	uint32 count;
	bool bootable;
};
// Writes a table sector (MBR or EBR) with up to four slots at sector.
void write_mbr(const std::string& path, uint64 sector, const std::vector<MbrSlot>& slots);

struct GptSlot
{
	const char* typeGuid; // "0fc63daf-8483-4772-8e79-3d69d8477de4"
	uint64 first;
	uint64 last;
	const char* name;
};
// Writes a protective MBR, the primary and the backup GPT (128 slots of 128
// bytes) of a disk of diskSectors 512-byte sectors.
void write_gpt(const std::string& path, uint64 diskSectors, const std::vector<GptSlot>& slots);

// Runs a system tool by name with arguments; true when it exits with 0.
// output, when given, gets what it printed.
bool run_tool(const char* name, const std::vector<std::string>& arguments,
              std::string* output = nullptr);
bool has_tool(const char* name);

// Whether file systems of this type can be mounted by this kernel.
bool kernel_mounts(const char* type);

// A loop device over an image file, detached (after unmounting whatever is
// still mounted from it) when it goes.
class LoopDevice
{
public:
	// readOnly makes the device refuse writing; scanPartitions asks the
	// kernel to make nodes for the image's partitions.
	LoopDevice(const std::string& image, bool readOnly = false, bool scanPartitions = false);
	~LoopDevice();
	LoopDevice(const LoopDevice&) = delete;
	LoopDevice& operator=(const LoopDevice&) = delete;

	bool IsValid() const { return !fNode.empty(); }
	// "/dev/loop3", "loop3", and the device map's name "/dev/disk/loop3/raw".
	const std::string& Node() const { return fNode; }
	std::string KernelName() const;
	std::string MapName() const { return "/dev/disk/" + KernelName() + "/raw"; }
	dev_t Number() const;
	// Waits until the device is let go of its image (which Linux does once
	// its last user closes it); then it is no longer this object's.
	bool WaitUntilDetached();

private:
	std::string fImage;
	std::string fNode;
};

// Why loop device tests cannot run here, or "" when they can.
std::string loop_devices_unavailable();

// Whether a folder exists.
bool folder_exists(const std::string& path);

// The device number of the file system at a path, as the layer gives it.
device_t volume_of(const std::string& path);

// Whether blockDevice is mounted at mountPoint, by the kernel's own table.
bool is_mounted_at(dev_t blockDevice, const std::string& mountPoint);

} // namespace DeviceTest
