/*
 * Pins down the status codes, their mapping from errno and their texts. An errno goes through
 * status_from_errno to become a status, and status_string turns a status into text; codes without
 * a text of their own get one built from their number. The tests are mostly tables of expected
 * pairs, followed by edge cases such as unknown codes, statuses mapped twice and texts made on two
 * threads.
 */
#include "support/Errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <thread>

namespace {

// The values that stored data and other processes compare.
TEST(ErrorsTest, CodesHaveTheirFixedValues)
{
	const struct
	{
		status_t code;
		uint32 value;
	} kCases[] = {
	    {Y_OK, 0},
	    {Y_ERROR, 0xFFFFFFFF},
	    {Y_NO_MEMORY, 0x80000000},
	    {Y_BAD_INDEX, 0x80000003},
	    {Y_BAD_VALUE, 0x80000005},
	    {Y_NO_INIT, 0x8000000D},
	    {Y_BUSY, 0x8000000E},
	    {Y_MISSING_LIBRARY, 0x80001303},
	    {Y_MISSING_SYMBOL, 0x80001304},
	    {Y_ALREADY_RUNNING, 0x80002004},
	    {Y_LAUNCH_FAILED_EXECUTABLE, 0x8000200A},
	    {Y_LAUNCH_FAILED_APP_NOT_FOUND, 0x8000200B},
	    {Y_LAUNCH_FAILED_APP_IN_TRASH, 0x8000200C},
	    {Y_FILE_EXISTS, 0x80006002},
	    {Y_ENTRY_NOT_FOUND, 0x80006003},
	    {Y_NOT_A_DIRECTORY, 0x80006005},
	    {Y_DIRECTORY_NOT_EMPTY, 0x80006006},
	    {Y_DEV_BAD_DRIVE_NUM, 0x8000A002},
	    {Y_ERRORS_END, 0x8000FFFF},
	};
	// Compared as unsigned 32-bit values, so that Y_ERROR, with all bits set, matches 0xFFFFFFFF.
	// A failure prints the expected value in hex.
	for (const auto& c : kCases)
		EXPECT_EQ(static_cast<uint32>(c.code), c.value) << std::hex << c.value;
}

// Several errnos can share a status, as EACCES and EPERM do, so the mapping cannot be reversed in
// general. On Linux EAGAIN equals EWOULDBLOCK and ENOTSUP equals EOPNOTSUPP; those rows must
// therefore agree, and a switch could not list both names of a pair. An errno in the POSIX group
// keeps its number as an offset from the base.
TEST(ErrorsTest, ErrnoMapsToTheMatchingStatus)
{
	const struct
	{
		int error;
		status_t status;
	} kCases[] = {
	    {0, Y_OK},
	    {ENOENT, Y_ENTRY_NOT_FOUND},
	    {ENODATA, Y_ENTRY_NOT_FOUND},
	    {EEXIST, Y_FILE_EXISTS},
	    {ENOTDIR, Y_NOT_A_DIRECTORY},
	    {EISDIR, Y_IS_A_DIRECTORY},
	    {ENOTEMPTY, Y_DIRECTORY_NOT_EMPTY},
	    {ENOSPC, Y_DEVICE_FULL},
	    {EDQUOT, Y_DEVICE_FULL},
	    {EROFS, Y_READ_ONLY_DEVICE},
	    {EXDEV, Y_CROSS_DEVICE_LINK},
	    {EACCES, Y_PERMISSION_DENIED},
	    {EPERM, Y_PERMISSION_DENIED},
	    {ENOMEM, Y_NO_MEMORY},
	    {EINVAL, Y_BAD_VALUE},
	    {ENAMETOOLONG, Y_NAME_TOO_LONG},
	    {EMFILE, Y_NO_MORE_FDS},
	    {ENFILE, Y_NO_MORE_FDS},
	    {ELOOP, Y_LINK_LIMIT},
	    {EPIPE, Y_BUSTED_PIPE},
	    {EBUSY, Y_BUSY},
	    {ETXTBSY, Y_BUSY},
	    {EINTR, Y_INTERRUPTED},
	    {ETIMEDOUT, Y_TIMED_OUT},
	    {EAGAIN, Y_WOULD_BLOCK},
	    {EWOULDBLOCK, Y_WOULD_BLOCK},
	    {EIO, Y_IO_ERROR},
	    {ENOTSUP, Y_UNSUPPORTED},
	    {EOPNOTSUPP, Y_UNSUPPORTED},
	    {ECANCELED, Y_CANCELED},
	    {EBADF, Y_FILE_ERROR},
	    {ENOEXEC, Y_NOT_AN_EXECUTABLE},
	    // No status of its own: the POSIX group.
	    {ERANGE, Y_POSIX_ERROR_BASE + ERANGE},
	    {E2BIG, Y_POSIX_ERROR_BASE + E2BIG},
	    {ECONNREFUSED, Y_POSIX_ERROR_BASE + ECONNREFUSED},
	};
	for (const auto& c : kCases)
		EXPECT_EQ(status_from_errno(c.error), c.status) << "errno " << c.error;
}

TEST(ErrorsTest, StatusesPassThroughErrnoMappingUnchanged)
{
	// A value that is already a status may be mapped again without harm, so a caller need not know
	// which kind it holds.
	EXPECT_EQ(status_from_errno(Y_ENTRY_NOT_FOUND), Y_ENTRY_NOT_FOUND);
	EXPECT_EQ(status_from_errno(Y_ERROR), Y_ERROR);
	EXPECT_EQ(status_from_errno(1 << 20), Y_ERROR); // not an errno
}

TEST(ErrorsTest, EveryCodeHasItsOwnText)
{
	// Only the codes listed here are checked; a new code has to be added by hand.
	const status_t kCodes[] = {
	    Y_OK,
	    Y_ERROR,
	    Y_NO_MEMORY,
	    Y_IO_ERROR,
	    Y_PERMISSION_DENIED,
	    Y_BAD_INDEX,
	    Y_BAD_TYPE,
	    Y_BAD_VALUE,
	    Y_MISMATCHED_VALUES,
	    Y_NAME_NOT_FOUND,
	    Y_NAME_IN_USE,
	    Y_TIMED_OUT,
	    Y_INTERRUPTED,
	    Y_WOULD_BLOCK,
	    Y_CANCELED,
	    Y_NO_INIT,
	    Y_BUSY,
	    Y_NOT_ALLOWED,
	    Y_BAD_DATA,
	    Y_DONT_DO_THAT,
	    Y_UNSUPPORTED,
	    Y_BAD_SEM_ID,
	    Y_NO_MORE_SEMS,
	    Y_BAD_THREAD_ID,
	    Y_NO_MORE_THREADS,
	    Y_BAD_THREAD_STATE,
	    Y_BAD_TEAM_ID,
	    Y_NO_MORE_TEAMS,
	    Y_BAD_PORT_ID,
	    Y_NO_MORE_PORTS,
	    Y_BAD_IMAGE_ID,
	    Y_BAD_ADDRESS,
	    Y_NOT_AN_EXECUTABLE,
	    Y_MISSING_LIBRARY,
	    Y_MISSING_SYMBOL,
	    Y_BAD_REPLY,
	    Y_DUPLICATE_REPLY,
	    Y_MESSAGE_TO_SELF,
	    Y_BAD_HANDLER,
	    Y_ALREADY_RUNNING,
	    Y_LAUNCH_FAILED,
	    Y_AMBIGUOUS_APP_LAUNCH,
	    Y_UNKNOWN_MIME_TYPE,
	    Y_BAD_SCRIPT_SYNTAX,
	    Y_LAUNCH_FAILED_NO_RESOLVE_LINK,
	    Y_LAUNCH_FAILED_EXECUTABLE,
	    Y_LAUNCH_FAILED_APP_NOT_FOUND,
	    Y_LAUNCH_FAILED_APP_IN_TRASH,
	    Y_LAUNCH_FAILED_NO_PREFERRED_APP,
	    Y_LAUNCH_FAILED_FILES_APP_NOT_FOUND,
	    Y_BAD_MIME_SNIFFER_RULE,
	    Y_NOT_A_MESSAGE,
	    Y_SHUTDOWN_CANCELLED,
	    Y_SHUTTING_DOWN,
	    Y_NO_TRANSLATOR,
	    Y_ILLEGAL_DATA,
	    Y_FILE_ERROR,
	    Y_FILE_EXISTS,
	    Y_ENTRY_NOT_FOUND,
	    Y_NAME_TOO_LONG,
	    Y_NOT_A_DIRECTORY,
	    Y_DIRECTORY_NOT_EMPTY,
	    Y_DEVICE_FULL,
	    Y_READ_ONLY_DEVICE,
	    Y_IS_A_DIRECTORY,
	    Y_NO_MORE_FDS,
	    Y_CROSS_DEVICE_LINK,
	    Y_LINK_LIMIT,
	    Y_BUSTED_PIPE,
	    Y_UNSUPPORTED_OPERATION,
	    Y_PARTITION_TOO_SMALL,
	    Y_DEV_INVALID_IOCTL,
	    Y_DEV_NO_MEMORY,
	    Y_DEV_BAD_DRIVE_NUM,
	    Y_DEV_NO_MEDIA,
	    Y_DEV_UNREADABLE,
	    Y_DEV_FORMAT_ERROR,
	    Y_DEV_TIMEOUT,
	    Y_DEV_NOT_READY,
	    Y_DEV_MEDIA_CHANGED,
	};
	std::set<std::string> texts;
	for (status_t code : kCodes) {
		// Copied into a string at once, since a text made by status_string may be replaced by a
		// later call on the same thread.
		std::string text = status_string(code);
		EXPECT_FALSE(text.empty()) << std::hex << code;
		// The fallback text contains the code's number and so is unique too. The uniqueness check
		// alone would therefore miss a code that has no text.
		EXPECT_EQ(text.find("Unknown error"), std::string::npos)
		    << std::hex << code << ": " << text;
		// insert reports false when the text is already in the set, which means two codes share
		// it.
		EXPECT_TRUE(texts.insert(text).second) << "shared text: " << text;
	}
	EXPECT_STREQ(status_string(Y_ENTRY_NOT_FOUND), "Entry not found");
	EXPECT_STREQ(status_string(Y_ALREADY_RUNNING), "Already running");
}

TEST(ErrorsTest, OtherCodesAreShownWithTheirNumberOrErrnoText)
{
	EXPECT_STREQ(status_string(Y_STATUS(0x80001234)), "Unknown error (0x80001234)");
	// The number is shown as eight uppercase hex digits: 42 is 2A, padded with zeros.
	EXPECT_STREQ(status_string(42), "Unknown error (0x0000002A)");
	// A round trip: ERANGE becomes the POSIX base plus ERANGE, and status_string has to recover
	// the errno to reach the system's text.
	EXPECT_STREQ(status_string(status_from_errno(ERANGE)), strerror(ERANGE));
}

TEST(ErrorsTest, MadeTextsAreKeptPerThread)
{
	// The pointer is kept instead of a copy, because the point is whether its text survives a call
	// on another thread.
	const char* mine = status_string(Y_STATUS(0x80001234));
	std::thread other([] { EXPECT_STREQ(status_string(7), "Unknown error (0x00000007)"); });
	// Joining first guarantees that the other text has been made. With one buffer for all threads,
	// mine would now end in 00000007.
	other.join();
	EXPECT_STREQ(mine, "Unknown error (0x80001234)");
}

} // namespace
