// Status texts and the translation of Linux errno values into status codes.
#include "support/Errors.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Codes past the general error groups come from status_from_errno as
// Y_POSIX_ERROR_BASE + errno; errno values stay far below this.
constexpr int kMaxPosixErrno = 0x0FFF;

// The buffer for texts that are made on demand (unknown codes, errno texts).
thread_local char sTextBuffer[128];

// Returns a string literal, which stays valid for the whole run, or nullptr for a code without a
// text of its own; status_string() then makes one. The case labels must all have different values,
// so an alias of a listed code cannot be added as a further case.
const char* KnownStatusString(status_t status)
{
	switch (status) {
	case Y_OK:
		return "No error";
	case Y_ERROR:
		return "General error";

	case Y_NO_MEMORY:
		return "Out of memory";
	case Y_IO_ERROR:
		return "Input/output error";
	case Y_PERMISSION_DENIED:
		return "Permission denied";
	case Y_BAD_INDEX:
		return "Index out of range";
	case Y_BAD_TYPE:
		return "Bad type";
	case Y_BAD_VALUE:
		return "Invalid argument";
	case Y_MISMATCHED_VALUES:
		return "Mismatched values";
	case Y_NAME_NOT_FOUND:
		return "Name not found";
	case Y_NAME_IN_USE:
		return "Name in use";
	case Y_TIMED_OUT:
		return "Operation timed out";
	case Y_INTERRUPTED:
		return "Interrupted";
	case Y_WOULD_BLOCK:
		return "Operation would block";
	case Y_CANCELED:
		return "Operation canceled";
	case Y_NO_INIT:
		return "Not initialized";
	case Y_BUSY:
		return "Resource busy";
	case Y_NOT_ALLOWED:
		return "Operation not allowed";
	case Y_BAD_DATA:
		return "Bad data";
	// Worded apart from Y_NOT_ALLOWED, so that a refusal that depends on the current state can be
	// told from a general one.
	case Y_DONT_DO_THAT:
		return "Operation not allowed in this state";
	case Y_UNSUPPORTED:
		return "Not supported";

	case Y_BAD_SEM_ID:
		return "Bad semaphore ID";
	case Y_NO_MORE_SEMS:
		return "No more semaphores";
	case Y_BAD_THREAD_ID:
		return "Bad thread ID";
	case Y_NO_MORE_THREADS:
		return "No more threads";
	case Y_BAD_THREAD_STATE:
		return "Thread is in the wrong state";
	case Y_BAD_TEAM_ID:
		return "Bad team ID";
	case Y_NO_MORE_TEAMS:
		return "No more teams";
	case Y_BAD_PORT_ID:
		return "Bad port ID";
	case Y_NO_MORE_PORTS:
		return "No more ports";
	case Y_BAD_IMAGE_ID:
		return "Bad image ID";
	case Y_BAD_ADDRESS:
		return "Bad address";
	case Y_NOT_AN_EXECUTABLE:
		return "Not an executable";
	case Y_MISSING_LIBRARY:
		return "Missing library";
	case Y_MISSING_SYMBOL:
		return "Missing symbol";

	case Y_BAD_REPLY:
		return "Bad reply";
	case Y_DUPLICATE_REPLY:
		return "Duplicate reply";
	case Y_MESSAGE_TO_SELF:
		return "Cannot send a message to itself";
	case Y_BAD_HANDLER:
		return "Bad handler";
	case Y_ALREADY_RUNNING:
		return "Already running";
	case Y_LAUNCH_FAILED:
		return "Launch failed";
	case Y_AMBIGUOUS_APP_LAUNCH:
		return "Ambiguous application launch";
	case Y_UNKNOWN_MIME_TYPE:
		return "Unknown MIME type";
	case Y_BAD_SCRIPT_SYNTAX:
		return "Bad script syntax";
	case Y_LAUNCH_FAILED_NO_RESOLVE_LINK:
		return "Could not resolve the link";
	case Y_LAUNCH_FAILED_EXECUTABLE:
		return "Marked executable but not an application";
	case Y_LAUNCH_FAILED_APP_NOT_FOUND:
		return "Application not found";
	case Y_LAUNCH_FAILED_APP_IN_TRASH:
		return "Application is in the Trash";
	case Y_LAUNCH_FAILED_NO_PREFERRED_APP:
		return "No preferred application";
	case Y_LAUNCH_FAILED_FILES_APP_NOT_FOUND:
		return "The file's application was not found";
	case Y_BAD_MIME_SNIFFER_RULE:
		return "Bad MIME sniffer rule";
	case Y_NOT_A_MESSAGE:
		return "Not a message";
	case Y_SHUTDOWN_CANCELLED:
		return "Shutdown cancelled";
	case Y_SHUTTING_DOWN:
		return "Shutting down";

	case Y_NO_TRANSLATOR:
		return "No translator found";
	case Y_ILLEGAL_DATA:
		return "Illegal data";

	// The text speaks of a descriptor because status_from_errno() gives this code for EBADF.
	case Y_FILE_ERROR:
		return "Bad file descriptor";
	case Y_FILE_EXISTS:
		return "File exists";
	case Y_ENTRY_NOT_FOUND:
		return "Entry not found";
	case Y_NAME_TOO_LONG:
		return "Name too long";
	case Y_NOT_A_DIRECTORY:
		return "Not a directory";
	case Y_DIRECTORY_NOT_EMPTY:
		return "Directory not empty";
	// Also what a caller sees for an exceeded quota, and for a YMemoryIO write that starts at or
	// past the end of its buffer.
	case Y_DEVICE_FULL:
		return "No space left on device";
	case Y_READ_ONLY_DEVICE:
		return "Read-only device";
	case Y_IS_A_DIRECTORY:
		return "Is a directory";
	case Y_NO_MORE_FDS:
		return "Too many open files";
	case Y_CROSS_DEVICE_LINK:
		return "Cross-device link";
	case Y_LINK_LIMIT:
		return "Too many symbolic links";
	case Y_BUSTED_PIPE:
		return "Broken pipe";
	case Y_UNSUPPORTED_OPERATION:
		return "Operation not supported";
	case Y_PARTITION_TOO_SMALL:
		return "Partition too small";

	case Y_DEV_INVALID_IOCTL:
		return "Invalid device control";
	case Y_DEV_NO_MEMORY:
		return "Device out of memory";
	case Y_DEV_BAD_DRIVE_NUM:
		return "Bad drive number";
	case Y_DEV_NO_MEDIA:
		return "No media present";
	case Y_DEV_UNREADABLE:
		return "Unreadable media";
	case Y_DEV_FORMAT_ERROR:
		return "Bad media format";
	case Y_DEV_TIMEOUT:
		return "Device timed out";
	case Y_DEV_NOT_READY:
		return "Device not ready";
	case Y_DEV_MEDIA_CHANGED:
		return "Media changed";
	}
	// There is no default case above; codes that match nothing end up here, and status_string()
	// relies on the null to go on to its other sources.
	return nullptr;
}

} // namespace

// Maps errno values that have a counterpart to that status, and moves the others up by
// Y_POSIX_ERROR_BASE so that their number survives. The mapping loses detail where several values
// share one status, so the errno cannot always be recovered from the result. The value is passed
// in as an argument; the global errno is not read.
status_t status_from_errno(int error)
{
	if (error <= 0)
		return error; // 0 stays success; a negative value is already a status
	switch (error) {
	case ENOENT:
		return Y_ENTRY_NOT_FOUND;
	case ENODATA:
		return Y_ENTRY_NOT_FOUND; // a missing extended attribute
	case EEXIST:
		return Y_FILE_EXISTS;
	case ENOTDIR:
		return Y_NOT_A_DIRECTORY;
	case EISDIR:
		return Y_IS_A_DIRECTORY;
	case ENOTEMPTY:
		return Y_DIRECTORY_NOT_EMPTY;
	case ENOSPC:
		return Y_DEVICE_FULL;
	// An exhausted quota is reported like a full disk, since in both cases no more can be stored.
	case EDQUOT:
		return Y_DEVICE_FULL;
	case EROFS:
		return Y_READ_ONLY_DEVICE;
	case EXDEV:
		return Y_CROSS_DEVICE_LINK;
	case EACCES:
		return Y_PERMISSION_DENIED;
	// EPERM and EACCES become one status, so callers need a single test for a refused access.
	case EPERM:
		return Y_PERMISSION_DENIED;
	case ENOMEM:
		return Y_NO_MEMORY;
	case EINVAL:
		return Y_BAD_VALUE;
	case ENAMETOOLONG:
		return Y_NAME_TOO_LONG;
	case EMFILE:
		return Y_NO_MORE_FDS;
	// EMFILE is the limit of the process and ENFILE that of the whole system; the status does not
	// tell them apart.
	case ENFILE:
		return Y_NO_MORE_FDS;
	case ELOOP:
		return Y_LINK_LIMIT;
	case EPIPE:
		return Y_BUSTED_PIPE;
	case EBUSY:
		return Y_BUSY;
	// ETXTBSY, for a program file that is being executed or written, counts as busy like EBUSY.
	case ETXTBSY:
		return Y_BUSY;
	case EINTR:
		return Y_INTERRUPTED;
	case ETIMEDOUT:
		return Y_TIMED_OUT;
	case EAGAIN:
		return Y_WOULD_BLOCK; // EWOULDBLOCK is the same value on Linux
	case EIO:
		return Y_IO_ERROR;
	case ENOTSUP:
		return Y_UNSUPPORTED; // EOPNOTSUPP is the same value on Linux
	case ENOSYS:
		return Y_UNSUPPORTED;
	case ECANCELED:
		return Y_CANCELED;
	case EBADF:
		return Y_FILE_ERROR;
	case EFAULT:
		return Y_BAD_ADDRESS;
	case ENOEXEC:
		return Y_NOT_AN_EXECUTABLE;
	case ENOMEDIUM:
		return Y_DEV_NO_MEDIA;
	}
	// Larger values would leave the range that status_string() translates back, so their number is
	// dropped: 5000 is above 4095 and gives Y_ERROR.
	if (error > kMaxPosixErrno)
		return Y_ERROR;
	// ESRCH, which is 3 on Linux and not listed above, becomes Y_POSIX_ERROR_BASE + 3, and
	// status_string() subtracts the base again to get its text.
	return Y_POSIX_ERROR_BASE + error;
}

// Tries the fixed texts first, then the errno range, then a hexadecimal fallback, so the result is
// not null. A text made on demand lives in this thread's sTextBuffer and is overwritten by the
// next such call on the same thread; a caller that needs it longer must copy it.
const char* status_string(status_t status)
{
	if (const char* text = KnownStatusString(status))
		return text;
	// The base itself is excluded, because it would stand for errno 0, which is no error. The
	// upper bound is the same one that status_from_errno() applies.
	if (status > Y_POSIX_ERROR_BASE && status <= Y_POSIX_ERROR_BASE + kMaxPosixErrno) {
		// strerror_r of glibc (the GNU form) may return a static text instead of
		// filling the buffer; either way the result stays valid for this thread.
		const char* text =
		    strerror_r(status - Y_POSIX_ERROR_BASE, sTextBuffer, sizeof(sTextBuffer));
		// Copying a static text over makes both forms of result end up in the same buffer.
		// snprintf() cuts it to 127 characters and a NUL.
		if (text != sTextBuffer)
			snprintf(sTextBuffer, sizeof(sTextBuffer), "%s", text);
		return sTextBuffer;
	}
	// The cast shows a negative status by its bit pattern: -2, if it has no text, prints as
	// 0xFFFFFFFE.
	snprintf(sTextBuffer, sizeof(sTextBuffer), "Unknown error (0x%08X)",
	         static_cast<unsigned>(status));
	return sTextBuffer;
}
