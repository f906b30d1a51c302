// The layer's status codes. Every failure is a negative 32-bit value grouped by
// kit; the values are fixed because the program and stored data compare them.
#pragma once

#include "support/SupportDefs.h"

#define Y_STATUS(v) static_cast<status_t>(static_cast<uint32>(v))

constexpr status_t Y_OK = 0;
constexpr status_t Y_NO_ERROR = 0;
constexpr status_t Y_ERROR = -1;

// Bases of the groups.
constexpr status_t Y_GENERAL_ERROR_BASE = Y_STATUS(0x80000000);
constexpr status_t Y_OS_ERROR_BASE = Y_STATUS(0x80001000);
constexpr status_t Y_APP_ERROR_BASE = Y_STATUS(0x80002000);
constexpr status_t Y_INTERFACE_ERROR_BASE = Y_STATUS(0x80003000);
constexpr status_t Y_TRANSLATION_ERROR_BASE = Y_STATUS(0x80004000);
constexpr status_t Y_STORAGE_ERROR_BASE = Y_STATUS(0x80006000);
constexpr status_t Y_POSIX_ERROR_BASE = Y_STATUS(0x80007000);
constexpr status_t Y_PRINT_ERROR_BASE = Y_STATUS(0x80008000);
constexpr status_t Y_DEVICE_ERROR_BASE = Y_STATUS(0x8000A000);
// The last of the general codes; callers number their own codes after it.
constexpr status_t Y_ERRORS_END = Y_STATUS(0x8000FFFF);

// General.
constexpr status_t Y_NO_MEMORY = Y_GENERAL_ERROR_BASE + 0;
constexpr status_t Y_IO_ERROR = Y_GENERAL_ERROR_BASE + 1;
constexpr status_t Y_PERMISSION_DENIED = Y_GENERAL_ERROR_BASE + 2;
constexpr status_t Y_BAD_INDEX = Y_GENERAL_ERROR_BASE + 3;
constexpr status_t Y_BAD_TYPE = Y_GENERAL_ERROR_BASE + 4;
constexpr status_t Y_BAD_VALUE = Y_GENERAL_ERROR_BASE + 5;
constexpr status_t Y_MISMATCHED_VALUES = Y_GENERAL_ERROR_BASE + 6;
constexpr status_t Y_NAME_NOT_FOUND = Y_GENERAL_ERROR_BASE + 7;
constexpr status_t Y_NAME_IN_USE = Y_GENERAL_ERROR_BASE + 8;
constexpr status_t Y_TIMED_OUT = Y_GENERAL_ERROR_BASE + 9;
constexpr status_t Y_INTERRUPTED = Y_GENERAL_ERROR_BASE + 10;
constexpr status_t Y_WOULD_BLOCK = Y_GENERAL_ERROR_BASE + 11;
constexpr status_t Y_CANCELED = Y_GENERAL_ERROR_BASE + 12;
constexpr status_t Y_NO_INIT = Y_GENERAL_ERROR_BASE + 13;
constexpr status_t Y_BUSY = Y_GENERAL_ERROR_BASE + 14;
constexpr status_t Y_NOT_ALLOWED = Y_GENERAL_ERROR_BASE + 15;
constexpr status_t Y_BAD_DATA = Y_GENERAL_ERROR_BASE + 16;
constexpr status_t Y_DONT_DO_THAT = Y_GENERAL_ERROR_BASE + 17;
constexpr status_t Y_UNSUPPORTED = Y_GENERAL_ERROR_BASE + 18;

// Kernel: semaphores, threads, teams, images.
constexpr status_t Y_BAD_SEM_ID = Y_OS_ERROR_BASE + 0;
constexpr status_t Y_NO_MORE_SEMS = Y_OS_ERROR_BASE + 1;
constexpr status_t Y_BAD_THREAD_ID = Y_OS_ERROR_BASE + 0x100;
constexpr status_t Y_NO_MORE_THREADS = Y_OS_ERROR_BASE + 0x101;
constexpr status_t Y_BAD_THREAD_STATE = Y_OS_ERROR_BASE + 0x102;
constexpr status_t Y_BAD_TEAM_ID = Y_OS_ERROR_BASE + 0x103;
constexpr status_t Y_NO_MORE_TEAMS = Y_OS_ERROR_BASE + 0x104;
constexpr status_t Y_BAD_PORT_ID = Y_OS_ERROR_BASE + 0x200;
constexpr status_t Y_NO_MORE_PORTS = Y_OS_ERROR_BASE + 0x201;
constexpr status_t Y_BAD_IMAGE_ID = Y_OS_ERROR_BASE + 0x300;
constexpr status_t Y_BAD_ADDRESS = Y_OS_ERROR_BASE + 0x301;
constexpr status_t Y_NOT_AN_EXECUTABLE = Y_OS_ERROR_BASE + 0x302;
constexpr status_t Y_MISSING_LIBRARY = Y_OS_ERROR_BASE + 0x303;
constexpr status_t Y_MISSING_SYMBOL = Y_OS_ERROR_BASE + 0x304;

// Applications, messages and launching.
constexpr status_t Y_BAD_REPLY = Y_APP_ERROR_BASE + 0;
constexpr status_t Y_DUPLICATE_REPLY = Y_APP_ERROR_BASE + 1;
constexpr status_t Y_MESSAGE_TO_SELF = Y_APP_ERROR_BASE + 2;
constexpr status_t Y_BAD_HANDLER = Y_APP_ERROR_BASE + 3;
constexpr status_t Y_ALREADY_RUNNING = Y_APP_ERROR_BASE + 4;
constexpr status_t Y_LAUNCH_FAILED = Y_APP_ERROR_BASE + 5;
constexpr status_t Y_AMBIGUOUS_APP_LAUNCH = Y_APP_ERROR_BASE + 6;
constexpr status_t Y_UNKNOWN_MIME_TYPE = Y_APP_ERROR_BASE + 7;
constexpr status_t Y_BAD_SCRIPT_SYNTAX = Y_APP_ERROR_BASE + 8;
constexpr status_t Y_LAUNCH_FAILED_NO_RESOLVE_LINK = Y_APP_ERROR_BASE + 9;
constexpr status_t Y_LAUNCH_FAILED_EXECUTABLE = Y_APP_ERROR_BASE + 10;
constexpr status_t Y_LAUNCH_FAILED_APP_NOT_FOUND = Y_APP_ERROR_BASE + 11;
constexpr status_t Y_LAUNCH_FAILED_APP_IN_TRASH = Y_APP_ERROR_BASE + 12;
constexpr status_t Y_LAUNCH_FAILED_NO_PREFERRED_APP = Y_APP_ERROR_BASE + 13;
constexpr status_t Y_LAUNCH_FAILED_FILES_APP_NOT_FOUND = Y_APP_ERROR_BASE + 14;
constexpr status_t Y_BAD_MIME_SNIFFER_RULE = Y_APP_ERROR_BASE + 15;
constexpr status_t Y_NOT_A_MESSAGE = Y_APP_ERROR_BASE + 16;
constexpr status_t Y_SHUTDOWN_CANCELLED = Y_APP_ERROR_BASE + 17;
constexpr status_t Y_SHUTTING_DOWN = Y_APP_ERROR_BASE + 18;

// Translation.
constexpr status_t Y_NO_TRANSLATOR = Y_TRANSLATION_ERROR_BASE + 1;
constexpr status_t Y_ILLEGAL_DATA = Y_TRANSLATION_ERROR_BASE + 2;

// Storage.
constexpr status_t Y_FILE_ERROR = Y_STORAGE_ERROR_BASE + 0;
constexpr status_t Y_FILE_EXISTS = Y_STORAGE_ERROR_BASE + 2;
constexpr status_t Y_ENTRY_NOT_FOUND = Y_STORAGE_ERROR_BASE + 3;
constexpr status_t Y_NAME_TOO_LONG = Y_STORAGE_ERROR_BASE + 4;
constexpr status_t Y_NOT_A_DIRECTORY = Y_STORAGE_ERROR_BASE + 5;
constexpr status_t Y_DIRECTORY_NOT_EMPTY = Y_STORAGE_ERROR_BASE + 6;
constexpr status_t Y_DEVICE_FULL = Y_STORAGE_ERROR_BASE + 7;
constexpr status_t Y_READ_ONLY_DEVICE = Y_STORAGE_ERROR_BASE + 8;
constexpr status_t Y_IS_A_DIRECTORY = Y_STORAGE_ERROR_BASE + 9;
constexpr status_t Y_NO_MORE_FDS = Y_STORAGE_ERROR_BASE + 10;
constexpr status_t Y_CROSS_DEVICE_LINK = Y_STORAGE_ERROR_BASE + 11;
constexpr status_t Y_LINK_LIMIT = Y_STORAGE_ERROR_BASE + 12;
constexpr status_t Y_BUSTED_PIPE = Y_STORAGE_ERROR_BASE + 13;
constexpr status_t Y_UNSUPPORTED_OPERATION = Y_STORAGE_ERROR_BASE + 14;
constexpr status_t Y_PARTITION_TOO_SMALL = Y_STORAGE_ERROR_BASE + 15;

// Devices.
constexpr status_t Y_DEV_INVALID_IOCTL = Y_DEVICE_ERROR_BASE + 0;
constexpr status_t Y_DEV_NO_MEMORY = Y_DEVICE_ERROR_BASE + 1;
constexpr status_t Y_DEV_BAD_DRIVE_NUM = Y_DEVICE_ERROR_BASE + 2;
constexpr status_t Y_DEV_NO_MEDIA = Y_DEVICE_ERROR_BASE + 3;
constexpr status_t Y_DEV_UNREADABLE = Y_DEVICE_ERROR_BASE + 4;
constexpr status_t Y_DEV_FORMAT_ERROR = Y_DEVICE_ERROR_BASE + 5;
constexpr status_t Y_DEV_TIMEOUT = Y_DEVICE_ERROR_BASE + 6;
constexpr status_t Y_DEV_NOT_READY = Y_DEVICE_ERROR_BASE + 12;
constexpr status_t Y_DEV_MEDIA_CHANGED = Y_DEVICE_ERROR_BASE + 13;

// A Linux errno as a status: the codes above where one fits, else
// Y_POSIX_ERROR_BASE + errno. 0 stays 0.
status_t status_from_errno(int error);

// The readable text of a status ("Entry not found"); never null. A code the
// layer does not know is shown with its number, and Y_POSIX_ERROR_BASE + errno
// with the system's text for that errno; such a made text stays valid until the
// calling thread's next call.
const char* status_string(status_t status);
