/*
 * Translates SQLite result codes, primary or extended, into the kit's status values, with
 * Y_IO_ERROR for those it doesn't list.
 */
#include "storage/SqliteStatus.h"

#include "support/Errors.h"

#include <sqlite3.h>

namespace YPrivate {

status_t sqlite_status(int result)
{
	// Extended codes carry the primary code in their low byte.
	switch (result & 0xff) {
	case SQLITE_OK:
	case SQLITE_DONE:
	case SQLITE_ROW:
		return Y_OK;
	case SQLITE_NOMEM:
		return Y_NO_MEMORY;
	case SQLITE_BUSY:
	case SQLITE_LOCKED:
		return Y_BUSY;
	case SQLITE_READONLY:
		return Y_READ_ONLY_DEVICE;
	case SQLITE_FULL:
		return Y_DEVICE_FULL;
	case SQLITE_PERM:
	case SQLITE_AUTH:
		return Y_PERMISSION_DENIED;
	case SQLITE_CANTOPEN:
		return Y_ENTRY_NOT_FOUND;
	// SQLITE_CONSTRAINT_UNIQUE lands here too: 2067 & 0xff is 19.
	case SQLITE_CONSTRAINT:
		return Y_FILE_EXISTS;
	default:
		return Y_IO_ERROR;
	}
}

} // namespace YPrivate
