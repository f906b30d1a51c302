// Basic types of the platform layer: fixed-width integers, status values, times
// and the ids of kernel objects. Everything else in the layer builds on these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

typedef int8_t int8;
typedef uint8_t uint8;
typedef int16_t int16;
typedef uint16_t uint16;
typedef int32_t int32;
typedef uint32_t uint32;
typedef int64_t int64;
typedef uint64_t uint64;

typedef volatile int32 vint32;
typedef volatile int64 vint64;

// A status: 0 for success, a negative Y_* code (Errors.h) for a failure.
typedef int32 status_t;
// Microseconds: a duration, or a moment of system_time() or real_time_clock_usecs().
typedef int64 bigtime_t;
// A four-character code naming the type of a value ('CSTR', 'LONG', ...).
typedef uint32 type_code;
// The four-character code of a message.
typedef uint32 msg_what;

// The ids of kernel objects. Negative values are errors.
typedef int32 thread_id;
typedef int32 sem_id;
typedef int32 team_id;
typedef int32 image_id;
typedef int32 area_id;
typedef int32 port_id;

// A volume's id (its Linux device number, which fits in 32 bits) and a node's
// inode. The host's dev_t and ino_t are 64-bit and unsigned, so the layer names
// its own: a negative device is an error, and -1 stands for "no inode".
typedef int32 device_t;
typedef int64 inode_t;

#ifndef Y_UNUSED
#define Y_UNUSED(x) (void)(x)
#endif

// The largest and smallest values of the fixed-width types.
constexpr int32 Y_INT32_MAX = INT32_MAX;
constexpr int32 Y_INT32_MIN = INT32_MIN;
constexpr int64 Y_INT64_MAX = INT64_MAX;
constexpr bigtime_t Y_INFINITE_TIMEOUT = INT64_MAX;

// The length of a file name and of a path, with the terminating null.
constexpr size_t Y_FILE_NAME_LENGTH = 256;
constexpr size_t Y_PATH_NAME_LENGTH = 1024;
constexpr size_t Y_ATTR_NAME_LENGTH = 256;
constexpr size_t Y_MIME_TYPE_LENGTH = 256;
constexpr size_t Y_OS_NAME_LENGTH = 32;
