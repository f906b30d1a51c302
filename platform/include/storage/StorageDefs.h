// Shared definitions of the storage kit: open modes, node flavours, the stat
// record and the directory record, and the reserved ids of the root of all
// volumes.
#pragma once

#include "support/SupportDefs.h"

#include <cstddef>
#include <ctime>
#include <sys/types.h>

// Open modes of YFile, or-ed: one access mode and any of the flags.
constexpr uint32 Y_READ_ONLY = 0x0000;
constexpr uint32 Y_WRITE_ONLY = 0x0001;
constexpr uint32 Y_READ_WRITE = 0x0002;
constexpr uint32 Y_ACCESS_MODE_MASK = 0x0003;
constexpr uint32 Y_CREATE_FILE = 0x0200;    // create the file when it is missing
constexpr uint32 Y_ERASE_FILE = 0x0400;     // cut an existing file to 0 bytes
constexpr uint32 Y_FAIL_IF_EXISTS = 0x0800; // with Y_CREATE_FILE: Y_FILE_EXISTS when it exists
constexpr uint32 Y_OPEN_AT_END = 0x1000;    // every write goes to the end

// Kinds of node, or-ed in the flags of YDirectory::Contains.
enum node_flavor {
	Y_FILE_NODE = 0x01,
	Y_SYMLINK_NODE = 0x02,
	Y_DIRECTORY_NODE = 0x04,
	Y_ANY_NODE = 0x07,
};

// The root of all volumes ("Disks") is the layer's one virtual folder: it has
// no Linux path and lists the root folder of every volume. Its device id lies
// above every number the kernel gives a mounted file system; its entry_ref is
// (Y_VOLUMES_ROOT_DEVICE, Y_VOLUMES_ROOT_NODE, Y_VOLUMES_ROOT_NAME), a folder
// that is its own parent. Linux "/" is the entry named "/" inside it.
constexpr device_t Y_VOLUMES_ROOT_DEVICE = 0x7FFFFFF0;
constexpr inode_t Y_VOLUMES_ROOT_NODE = 1;
inline constexpr char Y_VOLUMES_ROOT_NAME[] = "Disks";

// The largest value of one typed attribute, in bytes.
constexpr size_t Y_MAX_ATTR_SIZE = 65536;

// The stat record of a node. Its first 12 bytes are the node's node_ref
// (int32 device at 0, int64 inode at 4, packed); every later field lies at its
// natural alignment. The times are struct timespec; st_atime, st_mtime,
// st_ctime and st_crtime name their seconds, as the host's <sys/stat.h> does
// (its macros of the same names expand to the same fields). st_crtim is the
// creation time: the file system's birth time, else the change time.
struct y_stat
{
	device_t st_dev;
	inode_t st_ino;
	mode_t st_mode;
	uint32 st_nlink;
	uid_t st_uid;
	gid_t st_gid;
	int32 st_blksize;
	off_t st_size;
	device_t st_rdev; // the device a device file stands for
	uint32 st_reserved;
	struct timespec st_atim;
	struct timespec st_mtim;
	struct timespec st_ctim;
	struct timespec st_crtim;
} __attribute__((packed, aligned(4)));

static_assert(offsetof(y_stat, st_ino) == 4 && offsetof(y_stat, st_mode) == 12);
static_assert(offsetof(y_stat, st_size) == 32 && offsetof(y_stat, st_atim) == 48);
static_assert(sizeof(y_stat) == 112);

#ifndef st_atime
#define st_atime st_atim.tv_sec
#endif
#ifndef st_mtime
#define st_mtime st_mtim.tv_sec
#endif
#ifndef st_ctime
#define st_ctime st_ctim.tv_sec
#endif
#define st_crtime st_crtim.tv_sec

// One directory record, as YEntryList::GetNextDirents fills a buffer with
// them: records follow each other, each d_reclen bytes long in all (the
// fixed part, the name with its NUL and padding to 8 bytes). The fixed part
// is 28 bytes. Code that uses the layer's dirent does not include the host's
// <dirent.h>, which has a record of the same name.
#pragma pack(push, 4)
struct dirent
{
	device_t d_dev;  // the entry's device
	device_t d_pdev; // its folder's device
	inode_t d_ino;   // the entry's inode
	inode_t d_pino;  // its folder's inode
	uint16 d_reclen; // the whole record's length
	char d_name[1];  // NUL-terminated, d_reclen - 26 bytes at most
};
#pragma pack(pop)

static_assert(offsetof(dirent, d_ino) == 8 && offsetof(dirent, d_reclen) == 24);
static_assert(offsetof(dirent, d_name) == 26 && sizeof(dirent) == 28);

// What GetAttrInfo tells of one typed attribute: its type code and the size
// of its data.
struct attr_info
{
	uint32 type;
	off_t size;
};
