/*
 * Keeps typed attributes as rows of one SQLite database, shared by the threads of the process
 * through a single connection. Each operation on rows takes fLock, has _Open() make the connection
 * and its prepared statements ready, then binds, steps and resets one of them. Only Put() creates
 * the database; for the others a missing one means that there are no rows, which Get() and the
 * deletes by name report as Y_ENTRY_NOT_FOUND and List() and DeleteNode() as Y_OK. Rows whose
 * stamp differs from the key's are treated as absent and deleted through _DropStale().
 */
#include "storage/AttributeStore.h"
#include "storage/SqliteStatus.h"

#include "app/AppRecords.h"
#include "storage/HostFiles.h"
#include "storage/StorageDefs.h"

#include <cerrno>
#include <cstring>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace YPrivate {

namespace {

// A name's rows are told apart by their token, so that a new value is
// written beside the old one before it takes over.
const char kSchema[] = "CREATE TABLE IF NOT EXISTS stored_attributes ("
                       " volume INTEGER NOT NULL, node INTEGER NOT NULL, stamp INTEGER NOT NULL,"
                       " name BLOB NOT NULL, token INTEGER NOT NULL, type INTEGER NOT NULL,"
                       " value BLOB NOT NULL,"
                       " PRIMARY KEY (volume, node, name, token)) WITHOUT ROWID";
// The rows of a store from before tokens (one per name) carry over with
// token 0, which is what the rows of names kept in the store alone have.
const char kCarryOver[] = "INSERT OR IGNORE INTO stored_attributes"
                          " SELECT volume, node, stamp, name, 0, type, value FROM attributes;"
                          " DROP TABLE attributes";

// Resets a statement for its next use when the operation ends.
class StatementUse
{
public:
	explicit StatementUse(sqlite3_stmt* statement) : fStatement(statement) {}
	// A statement left unreset after a step can hold its transaction open, and its bindings point
	// into the caller's memory, so both are let go here. Declare the object after the lock guard:
	// it is then destroyed first, while fLock is still held.
	~StatementUse()
	{
		sqlite3_reset(fStatement);
		sqlite3_clear_bindings(fStatement);
	}
	StatementUse(const StatementUse&) = delete;
	StatementUse& operator=(const StatementUse&) = delete;

private:
	sqlite3_stmt* fStatement;
};

// Every statement that takes a node has the volume as ?1 and the node as ?2. What ?3 means
// differs: the stamp in fPut and fDropStale, the name in fGet, fDelete and fDeleteOthers.
void bind_key(sqlite3_stmt* statement, const StoreKey& key)
{
	sqlite3_bind_int64(statement, 1, key.volume);
	sqlite3_bind_int64(statement, 2, key.node);
}

// Bound as a blob to match the column, since SQLite never finds a text value equal to a blob.
// SQLITE_STATIC makes no copy: the string must live until the bindings are cleared.
void bind_name(sqlite3_stmt* statement, int index, const std::string& name)
{
	sqlite3_bind_blob(statement, index, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
}

} // namespace

std::string attribute_store_folder()
{
	std::string data = data_folder();
	return data.empty() ? data : join_path(data, "orchard-layer");
}

AttributeStore& AttributeStore::Default()
{
	static AttributeStore* store = new AttributeStore; // lives to the end of the process
	return *store;
}

// Statements are finalized before the connection, because sqlite3_close() refuses to close while
// any remain. Finalizing null does nothing, so a store that was never opened can be destroyed too.
AttributeStore::~AttributeStore()
{
	for (sqlite3_stmt* statement :
	     {fGet, fPut, fDelete, fDeleteOthers, fList, fDeleteNode, fDropStale})
		sqlite3_finalize(statement);
	sqlite3_close(fDatabase);
}

status_t AttributeStore::_Status(int result)
{
	return sqlite_status(result);
}

status_t AttributeStore::_Prepare(sqlite3_stmt** statement, const char* sql)
{
	return _Status(
	    sqlite3_prepare_v3(fDatabase, sql, -1, SQLITE_PREPARE_PERSISTENT, statement, nullptr));
}

// A non-null fDatabase means that the schema and all statements are ready. Any failure after the
// connection opens undoes everything, so that the next call starts afresh.
status_t AttributeStore::_Open(bool create)
{
	if (fDatabase != nullptr)
		return Y_OK;
	if (fPath.empty()) {
		std::string folder = attribute_store_folder();
		if (folder.empty())
			return Y_ENTRY_NOT_FOUND;
		fPath = join_path(folder, "attributes.db");
	}
	if (!create && access(fPath.c_str(), F_OK) != 0)
		return Y_ENTRY_NOT_FOUND;
	if (create) {
		std::string folder = fPath.substr(0, fPath.rfind('/'));
		status_t status = YAppPrivate::make_folders(folder);
		if (status != Y_OK)
			return status;
	}

	// The connection's own mutex is left out because fLock already admits one thread at a time.
	// Without the create flag, opening fails if the file vanishes after the access() check.
	int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
	sqlite3* database = nullptr;
	int result = sqlite3_open_v2(fPath.c_str(), &database, flags, nullptr);
	if (result != SQLITE_OK) {
		// SQLite usually hands out a connection even when opening fails, and it must be closed.
		sqlite3_close(database);
		return _Status(result);
	}
	fDatabase = database;
	// Done before the switch to WAL, as SQLite gives the side files it makes the permissions of
	// the database file.
	chmod(fPath.c_str(), 0600);
	sqlite3_busy_timeout(fDatabase, 5000); // other processes of the user share the store
	result = sqlite3_exec(fDatabase, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
	if (result == SQLITE_OK)
		result = sqlite3_exec(fDatabase, kSchema, nullptr, nullptr, nullptr);
	if (result == SQLITE_OK) {
		// Another process may carry the old rows over at the same time: the
		// write transaction lets one do it.
		result = sqlite3_exec(fDatabase, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
		if (result == SQLITE_OK) {
			sqlite3_stmt* legacy = nullptr;
			result = sqlite3_prepare_v2(fDatabase,
			                            "SELECT 1 FROM sqlite_master WHERE type = 'table'"
			                            " AND name = 'attributes'",
			                            -1, &legacy, nullptr);
			if (result == SQLITE_OK && sqlite3_step(legacy) == SQLITE_ROW)
				result = sqlite3_exec(fDatabase, kCarryOver, nullptr, nullptr, nullptr);
			sqlite3_finalize(legacy);
			int end = sqlite3_exec(fDatabase, result == SQLITE_OK ? "COMMIT" : "ROLLBACK", nullptr,
			                       nullptr, nullptr);
			// The first error is the one to report; how the transaction ended matters only when
			// the steps before went well.
			if (result == SQLITE_OK)
				result = end;
		}
	}
	status_t status = _Status(result);
	// Preparing compiles the SQL against the table, so it has to come after the schema. Each step
	// runs only while the status is Y_OK, which keeps the first error.
	if (status == Y_OK)
		status = _Prepare(&fGet, "SELECT type, value, stamp FROM stored_attributes"
		                         " WHERE volume = ?1 AND node = ?2 AND name = ?3 AND token = ?4");
	if (status == Y_OK)
		status = _Prepare(&fPut, "INSERT OR REPLACE INTO stored_attributes"
		                         " (volume, node, stamp, name, token, type, value)"
		                         " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
	if (status == Y_OK)
		status =
		    _Prepare(&fDelete, "DELETE FROM stored_attributes"
		                       " WHERE volume = ?1 AND node = ?2 AND name = ?3 AND token = ?4");
	if (status == Y_OK)
		status = _Prepare(&fDeleteOthers, "DELETE FROM stored_attributes"
		                                  " WHERE volume = ?1 AND node = ?2 AND name = ?3"
		                                  " AND token <> ?4");
	if (status == Y_OK)
		status = _Prepare(&fList, "SELECT name, token, stamp FROM stored_attributes"
		                          " WHERE volume = ?1 AND node = ?2");
	if (status == Y_OK)
		status =
		    _Prepare(&fDeleteNode, "DELETE FROM stored_attributes WHERE volume = ?1 AND node = ?2");
	if (status == Y_OK)
		status = _Prepare(&fDropStale, "DELETE FROM stored_attributes"
		                               " WHERE volume = ?1 AND node = ?2 AND stamp <> ?3");
	// The pointers go back to null, or a later failure or the destructor would finalize the same
	// statements twice.
	if (status != Y_OK) {
		for (sqlite3_stmt** statement :
		     {&fGet, &fPut, &fDelete, &fDeleteOthers, &fList, &fDeleteNode, &fDropStale}) {
			sqlite3_finalize(*statement);
			*statement = nullptr;
		}
		sqlite3_close(fDatabase);
		fDatabase = nullptr;
	}
	return status;
}

// Deletes the node's rows of every name and token whose stamp is not the key's: with a key stamp
// of 7000, rows stamped 5000 go and those stamped 7000 stay. Needs fLock held and the database
// open.
status_t AttributeStore::_DropStale(const StoreKey& key)
{
	StatementUse use(fDropStale);
	bind_key(fDropStale, key);
	sqlite3_bind_int64(fDropStale, 3, key.stamp);
	return _Status(sqlite3_step(fDropStale));
}

status_t AttributeStore::Get(const StoreKey& key, const std::string& name, int64 token,
                             type_code* type, std::vector<char>* data)
{
	std::lock_guard<std::mutex> lock(fLock);
	status_t status = _Open(false);
	if (status != Y_OK)
		return status;

	bool stale = false;
	{
		// The inner block ends this use, and with it the read, before _DropStale() writes on the
		// same connection. The primary key allows one row at most, so a single step is enough.
		StatementUse use(fGet);
		bind_key(fGet, key);
		bind_name(fGet, 3, name);
		sqlite3_bind_int64(fGet, 4, token);
		int result = sqlite3_step(fGet);
		if (result == SQLITE_DONE)
			return Y_ENTRY_NOT_FOUND;
		if (result != SQLITE_ROW)
			return _Status(result);
		// The primary key has no stamp in it, so the row found may be an earlier node's.
		if (sqlite3_column_int64(fGet, 2) != key.stamp) {
			stale = true;
		} else {
			// The database is the user's file: what it holds is checked.
			int size = sqlite3_column_bytes(fGet, 1);
			if (size < 0 || static_cast<size_t>(size) > Y_MAX_ATTR_SIZE)
				return Y_BAD_DATA;
			*type = static_cast<type_code>(sqlite3_column_int64(fGet, 0));
			const char* bytes = static_cast<const char*>(sqlite3_column_blob(fGet, 1));
			// SQLite returns a null pointer for a blob of length zero: an empty value, not an
			// error.
			if (bytes == nullptr)
				data->clear();
			else
				data->assign(bytes, bytes + size);
			return Y_OK;
		}
	}
	// The result is ignored, because the stale row does not count whether or not it could be
	// deleted.
	if (stale)
		_DropStale(key);
	return Y_ENTRY_NOT_FOUND;
}

status_t AttributeStore::Put(const StoreKey& key, const std::string& name, int64 token,
                             type_code type, const void* data, size_t size)
{
	// This bound also keeps the cast of size to int below in range.
	if (size > Y_MAX_ATTR_SIZE)
		return Y_BAD_VALUE;
	std::lock_guard<std::mutex> lock(fLock);
	status_t status = _Open(true);
	if (status != Y_OK)
		return status;
	// INSERT OR REPLACE would overwrite only the row of the same name and token; the earlier
	// node's other rows have to go as well.
	status = _DropStale(key);
	if (status != Y_OK)
		return status;
	StatementUse use(fPut);
	bind_key(fPut, key);
	sqlite3_bind_int64(fPut, 3, key.stamp);
	bind_name(fPut, 4, name);
	sqlite3_bind_int64(fPut, 5, token);
	sqlite3_bind_int64(fPut, 6, type);
	// A zero-length blob must not be bound from a null pointer: that would be NULL.
	static const char kEmpty = 0;
	sqlite3_bind_blob(fPut, 7, size > 0 ? data : &kEmpty, static_cast<int>(size), SQLITE_STATIC);
	return _Status(sqlite3_step(fPut));
}

status_t AttributeStore::Delete(const StoreKey& key, const std::string& name, int64 token)
{
	return _DeleteRows(false, key, name, token);
}

status_t AttributeStore::DeleteOthers(const StoreKey& key, const std::string& name, int64 keptToken)
{
	// Tokens are never negative: every row differs from kEveryToken.
	return _DeleteRows(true, key, name, keptToken);
}

// Serves both deletes, whose statements take the same four parameters. With tokens 0, 5 and 7
// stored and 7 to be kept, the others form removes 0 and 5 and returns Y_OK; called again, it
// removes nothing and returns Y_ENTRY_NOT_FOUND.
status_t AttributeStore::_DeleteRows(bool others, const StoreKey& key, const std::string& name,
                                     int64 token)
{
	std::lock_guard<std::mutex> lock(fLock);
	status_t status = _Open(false);
	if (status != Y_OK)
		return status;
	// Stale rows go first, so that they are not counted as rows of this node by sqlite3_changes()
	// below.
	_DropStale(key);
	sqlite3_stmt* statement = others ? fDeleteOthers : fDelete; // prepared by _Open
	StatementUse use(statement);
	bind_key(statement, key);
	bind_name(statement, 3, name);
	sqlite3_bind_int64(statement, 4, token);
	status = _Status(sqlite3_step(statement));
	if (status != Y_OK)
		return status;
	// sqlite3_changes() tells of the connection's latest delete or insert, so it must be read
	// before another one runs and with fLock still held.
	return sqlite3_changes(fDatabase) > 0 ? Y_OK : Y_ENTRY_NOT_FOUND;
}

// A name comes back once for each of its tokens. On an error the list may hold the rows read so
// far, so the status has to be checked before the names are used.
status_t AttributeStore::List(const StoreKey& key, std::vector<StoredName>* names)
{
	names->clear();
	std::lock_guard<std::mutex> lock(fLock);
	status_t status = _Open(false);
	if (status == Y_ENTRY_NOT_FOUND)
		return Y_OK;
	if (status != Y_OK)
		return status;
	bool stale = false;
	{
		StatementUse use(fList);
		bind_key(fList, key);
		int result;
		while ((result = sqlite3_step(fList)) == SQLITE_ROW) {
			if (sqlite3_column_int64(fList, 2) != key.stamp) {
				stale = true;
				continue;
			}
			const char* bytes = static_cast<const char*>(sqlite3_column_blob(fList, 0));
			int size = sqlite3_column_bytes(fList, 0);
			if (bytes == nullptr || size <= 0 || static_cast<size_t>(size) >= Y_ATTR_NAME_LENGTH)
				continue; // no name a program could have written
			names->push_back({std::string(bytes, size), sqlite3_column_int64(fList, 1)});
		}
		if (result != SQLITE_DONE)
			return _Status(result);
	}
	// Dropped after the loop, when the block has reset the SELECT. Unlike in Get(), a failure is
	// returned, even though the names are complete.
	if (stale)
		return _DropStale(key);
	return Y_OK;
}

// Takes no stamp, so rows of earlier nodes on the inode go too. Having no rows to delete is no
// error.
status_t AttributeStore::DeleteNode(int64 volume, int64 node)
{
	std::lock_guard<std::mutex> lock(fLock);
	status_t status = _Open(false);
	if (status == Y_ENTRY_NOT_FOUND)
		return Y_OK;
	if (status != Y_OK)
		return status;
	StatementUse use(fDeleteNode);
	sqlite3_bind_int64(fDeleteNode, 1, volume);
	sqlite3_bind_int64(fDeleteNode, 2, node);
	return _Status(sqlite3_step(fDeleteNode));
}

} // namespace YPrivate
