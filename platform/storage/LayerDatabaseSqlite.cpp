/*
 * Stores types, their items, application support lists and volume indices in one SQLite file,
 * opened on first use. A typical method takes fLock, prepares a statement through _Prepare, binds
 * its values, steps it and turns the SQLite result into a status. _Prepare calls _Open, which
 * makes the folders and tables when needed, so no separate start call is required. The methods
 * that list rows append to the caller's vector without clearing it.
 */
#include "storage/SqliteStatus.h"
#include "storage/LayerDatabase.h"

#include "storage/HostFiles.h"

#include <cerrno>
#include <sqlite3.h>
#include <sys/stat.h>

namespace YPrivate {

namespace {

const char kFolderName[] = "orchard-layer";
const char kFileName[] = "layer.db";
// How long a write waits for another process's write to end.
const int kBusyTimeoutMs = 5000;

// Runs at every open, so each statement must do no harm when repeated. WAL lets readers go on
// while another process writes. NOCASE folds only ASCII letters; the names of indices lack it and
// so compare exactly.
const char kSchema[] =
    "PRAGMA journal_mode=WAL;"
    "CREATE TABLE IF NOT EXISTS mime_types(name TEXT PRIMARY KEY COLLATE NOCASE);"
    "CREATE TABLE IF NOT EXISTS mime_items(type TEXT COLLATE NOCASE, key TEXT COLLATE NOCASE,"
    " value_type INTEGER, data BLOB, PRIMARY KEY(type, key));"
    "CREATE TABLE IF NOT EXISTS app_supports(app TEXT COLLATE NOCASE, type TEXT COLLATE NOCASE,"
    " position INTEGER, PRIMARY KEY(app, type));"
    "CREATE INDEX IF NOT EXISTS app_supports_by_type ON app_supports(type);"
    "CREATE TABLE IF NOT EXISTS indices(volume INTEGER, name TEXT, value_type INTEGER,"
    " flags INTEGER, created INTEGER, PRIMARY KEY(volume, name));";

// A prepared statement, finalised when it goes.
class Statement
{
public:
	Statement() = default;
	// Finalising a null statement does nothing, so a failed prepare needs no special care.
	~Statement() { sqlite3_finalize(fStatement); }
	Statement(const Statement&) = delete;
	Statement& operator=(const Statement&) = delete;

	sqlite3_stmt** Address() { return &fStatement; }
	sqlite3_stmt* Get() const { return fStatement; }

	// Parameters count from 1, while the columns below count from 0. SQLITE_TRANSIENT makes SQLite
	// copy the text, so the string may go before Step.
	void Text(int index, const std::string& text)
	{
		sqlite3_bind_text(fStatement, index, text.data(), static_cast<int>(text.size()),
		                  SQLITE_TRANSIENT);
	}
	void Integer(int index, int64 value) { sqlite3_bind_int64(fStatement, index, value); }
	void Blob(int index, const void* data, size_t size)
	{
		// A null pointer would bind NULL, so an empty value passes "" and is stored as a blob of
		// no bytes.
		sqlite3_bind_blob64(fStatement, index, size > 0 ? data : "", size, SQLITE_TRANSIENT);
	}
	int Step() { return sqlite3_step(fStatement); }
	std::string ColumnText(int column) const
	{
		const unsigned char* text = sqlite3_column_text(fStatement, column);
		return text != nullptr ? reinterpret_cast<const char*>(text) : std::string();
	}
	std::vector<char> ColumnBlob(int column) const
	{
		// The pointer belongs to the statement and lasts only until the next step, hence the copy.
		// A blob of no bytes comes back as null and gives an empty vector.
		const char* data = static_cast<const char*>(sqlite3_column_blob(fStatement, column));
		int size = sqlite3_column_bytes(fStatement, column);
		return data != nullptr ? std::vector<char>(data, data + size) : std::vector<char>();
	}
	int64 ColumnInteger(int column) const { return sqlite3_column_int64(fStatement, column); }

private:
	sqlite3_stmt* fStatement = nullptr;
};

} // namespace

LayerDatabase& LayerDatabase::Default()
{
	static LayerDatabase* database = new LayerDatabase; // lives to the end of the process
	return *database;
}

LayerDatabase::~LayerDatabase()
{
	sqlite3_close(fDatabase);
}

status_t LayerDatabase::_Status(int result)
{
	return sqlite_status(result);
}

status_t LayerDatabase::_Open()
{
	if (fDatabase != nullptr)
		return Y_OK;
	std::string folder = data_folder();
	if (folder.empty())
		return Y_ENTRY_NOT_FOUND;
	folder += "/";
	folder += kFolderName;
	// Makes each folder down the path, as mkdir makes only the last part. For
	// /home/u/.local/share/orchard-layer the search starts after the first slash and tries /home,
	// /home/u and so on; at last npos gives the whole path and ends the loop.
	for (size_t slash = 1; slash != std::string::npos;) {
		slash = folder.find('/', slash + 1);
		std::string part = folder.substr(0, slash);
		if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
			return status_from_errno(errno);
	}
	std::string path = folder + "/" + kFileName;
	sqlite3* database = nullptr;
	int result =
	    sqlite3_open_v2(path.c_str(), &database,
	                    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
	if (result != SQLITE_OK) {
		// A failed open can still hand back a handle, which has to be closed as well.
		sqlite3_close(database);
		return _Status(result);
	}
	// Set before the schema runs, since another process may hold the file at that moment.
	sqlite3_busy_timeout(database, kBusyTimeoutMs);
	result = sqlite3_exec(database, kSchema, nullptr, nullptr, nullptr);
	if (result != SQLITE_OK) {
		sqlite3_close(database);
		return _Status(result);
	}
	// Stored only once the tables exist, so after a failure the next call tries the whole opening
	// again.
	fDatabase = database;
	return Y_OK;
}

status_t LayerDatabase::_Prepare(const char* sql, sqlite3_stmt** statement)
{
	status_t status = _Open();
	if (status != Y_OK)
		return status;
	return _Status(sqlite3_prepare_v2(fDatabase, sql, -1, statement, nullptr));
}

// Runs one statement that returns no rows, with texts bound to ?1, ?2 and so on; a single step
// carries it to its end. Callers that bind numbers or read rows use Statement directly.
status_t LayerDatabase::_Execute(const char* sql, const std::vector<std::string>& texts)
{
	Statement statement;
	status_t status = _Prepare(sql, statement.Address());
	if (status != Y_OK)
		return status;
	for (size_t i = 0; i < texts.size(); i++)
		statement.Text(static_cast<int>(i + 1), texts[i]);
	return _Status(statement.Step());
}

status_t LayerDatabase::InstallType(const std::string& type)
{
	std::lock_guard<std::mutex> lock(fLock);
	// A plain INSERT, so a type already there, in whatever ASCII case, breaks the primary key and
	// comes back as an error.
	return _Execute("INSERT INTO mime_types(name) VALUES(?1)", {type});
}

status_t LayerDatabase::DeleteType(const std::string& type)
{
	std::lock_guard<std::mutex> lock(fLock);
	status_t status = _Execute("DELETE FROM mime_types WHERE name = ?1", {type});
	if (status != Y_OK)
		return status;
	// Must be read before the next DELETE, which replaces the count.
	if (sqlite3_changes(fDatabase) == 0)
		return Y_ENTRY_NOT_FOUND;
	_Execute("DELETE FROM mime_items WHERE type = ?1", {type});
	// Only the list this type holds as an application goes; rows in which other applications name
	// it stay.
	_Execute("DELETE FROM app_supports WHERE app = ?1", {type});
	return Y_OK;
}

bool LayerDatabase::IsInstalled(const std::string& type)
{
	std::lock_guard<std::mutex> lock(fLock);
	// Declared after the lock, so it is finalised before the lock is released.
	Statement statement;
	if (_Prepare("SELECT 1 FROM mime_types WHERE name = ?1", statement.Address()) != Y_OK)
		return false;
	statement.Text(1, type);
	return statement.Step() == SQLITE_ROW;
}

status_t LayerDatabase::ListTypes(std::vector<std::string>* types)
{
	std::lock_guard<std::mutex> lock(fLock);
	Statement statement;
	status_t status = _Prepare("SELECT name FROM mime_types ORDER BY name", statement.Address());
	if (status != Y_OK)
		return status;
	int result;
	// The loop ends on SQLITE_DONE or an error; after an error the rows read so far stay in the
	// vector.
	while ((result = statement.Step()) == SQLITE_ROW)
		types->push_back(statement.ColumnText(0));
	return _Status(result);
}

status_t LayerDatabase::GetItem(const std::string& type, const std::string& key,
                                type_code* valueType, std::vector<char>* data)
{
	std::lock_guard<std::mutex> lock(fLock);
	Statement statement;
	status_t status =
	    _Prepare("SELECT value_type, data FROM mime_items WHERE type = ?1 AND key = ?2",
	             statement.Address());
	if (status != Y_OK)
		return status;
	statement.Text(1, type);
	statement.Text(2, key);
	int result = statement.Step();
	// SQLITE_DONE at the first step means no row matched. Type and key together are unique, so one
	// step is enough.
	if (result != SQLITE_ROW)
		return result == SQLITE_DONE ? Y_ENTRY_NOT_FOUND : _Status(result);
	if (valueType != nullptr)
		*valueType = static_cast<type_code>(statement.ColumnInteger(0));
	if (data != nullptr)
		*data = statement.ColumnBlob(1);
	return Y_OK;
}

status_t LayerDatabase::SetItem(const std::string& type, const std::string& key,
                                type_code valueType, const void* data, size_t size)
{
	std::lock_guard<std::mutex> lock(fLock);
	// Keeps the rule that an item belongs to an installed type; OR IGNORE lets an existing one
	// pass. The type stays installed even if storing the item then fails.
	status_t status = _Execute("INSERT OR IGNORE INTO mime_types(name) VALUES(?1)", {type});
	if (status != Y_OK)
		return status;
	Statement statement;
	status = _Prepare("INSERT OR REPLACE INTO mime_items(type, key, value_type, data)"
	                  " VALUES(?1, ?2, ?3, ?4)",
	                  statement.Address());
	if (status != Y_OK)
		return status;
	statement.Text(1, type);
	statement.Text(2, key);
	statement.Integer(3, valueType);
	statement.Blob(4, data, size);
	return _Status(statement.Step());
}

status_t LayerDatabase::RemoveItem(const std::string& type, const std::string& key)
{
	std::lock_guard<std::mutex> lock(fLock);
	status_t status = _Execute("DELETE FROM mime_items WHERE type = ?1 AND key = ?2", {type, key});
	if (status != Y_OK)
		return status;
	return sqlite3_changes(fDatabase) > 0 ? Y_OK : Y_ENTRY_NOT_FOUND;
}

status_t LayerDatabase::ListItems(const std::string& key,
                                  std::vector<std::pair<std::string, std::vector<char>>>* items)
{
	std::lock_guard<std::mutex> lock(fLock);
	Statement statement;
	status_t status = _Prepare("SELECT type, data FROM mime_items WHERE key = ?1 ORDER BY type",
	                           statement.Address());
	if (status != Y_OK)
		return status;
	statement.Text(1, key);
	int result;
	while ((result = statement.Step()) == SQLITE_ROW)
		items->emplace_back(statement.ColumnText(0), statement.ColumnBlob(1));
	return _Status(result);
}

// Replaces the whole list in one transaction, so other processes see the old list or the new one
// but not a part. The type row is added before BEGIN and stays even if the list is rolled back.
status_t LayerDatabase::SetSupportedTypes(const std::string& app,
                                          const std::vector<std::string>& types)
{
	std::lock_guard<std::mutex> lock(fLock);
	status_t status = _Execute("INSERT OR IGNORE INTO mime_types(name) VALUES(?1)", {app});
	if (status == Y_OK)
		status = _Execute("BEGIN", {});
	if (status != Y_OK)
		return status;
	status = _Execute("DELETE FROM app_supports WHERE app = ?1", {app});
	// The position keeps the caller's order. OR IGNORE drops repeats, so "text/plain",
	// "TEXT/PLAIN", "image/png" leave two rows, at positions 0 and 2.
	for (size_t i = 0; status == Y_OK && i < types.size(); i++) {
		Statement statement;
		status = _Prepare("INSERT OR IGNORE INTO app_supports(app, type, position)"
		                  " VALUES(?1, ?2, ?3)",
		                  statement.Address());
		if (status == Y_OK) {
			statement.Text(1, app);
			statement.Text(2, types[i]);
			statement.Integer(3, static_cast<int64>(i));
			status = _Status(statement.Step());
		}
	}
	_Execute(status == Y_OK ? "COMMIT" : "ROLLBACK", {});
	return status;
}

status_t LayerDatabase::GetSupportedTypes(const std::string& app, std::vector<std::string>* types)
{
	std::lock_guard<std::mutex> lock(fLock);
	Statement statement;
	status_t status = _Prepare("SELECT type FROM app_supports WHERE app = ?1 ORDER BY position",
	                           statement.Address());
	if (status != Y_OK)
		return status;
	statement.Text(1, app);
	int result;
	while ((result = statement.Step()) == SQLITE_ROW)
		types->push_back(statement.ColumnText(0));
	return _Status(result);
}

status_t LayerDatabase::GetSupportingApps(const std::string& type, std::vector<std::string>* apps)
{
	std::lock_guard<std::mutex> lock(fLock);
	Statement statement;
	// The primary key starts with app, so this search by type leans on the index
	// app_supports_by_type.
	status_t status =
	    _Prepare("SELECT app FROM app_supports WHERE type = ?1 ORDER BY app", statement.Address());
	if (status != Y_OK)
		return status;
	statement.Text(1, type);
	int result;
	while ((result = statement.Step()) == SQLITE_ROW)
		apps->push_back(statement.ColumnText(0));
	return _Status(result);
}

status_t LayerDatabase::CreateIndex(int64 volume, const IndexRecord& index)
{
	std::lock_guard<std::mutex> lock(fLock);
	Statement statement;
	status_t status = _Prepare("INSERT INTO indices(volume, name, value_type, flags, created)"
	                           " VALUES(?1, ?2, ?3, ?4, ?5)",
	                           statement.Address());
	if (status != Y_OK)
		return status;
	statement.Integer(1, volume);
	statement.Text(2, index.name);
	statement.Integer(3, index.type);
	// Integers are bound with 64 bits, so flags of 0x80000000 are stored as 2147483648 and come
	// back unchanged through the cast in ListIndices.
	statement.Integer(4, index.flags);
	statement.Integer(5, index.created);
	return _Status(statement.Step());
}

status_t LayerDatabase::RemoveIndex(int64 volume, const std::string& name)
{
	std::lock_guard<std::mutex> lock(fLock);
	// Needs its own statement because the volume is a number and _Execute binds texts.
	Statement statement;
	status_t status =
	    _Prepare("DELETE FROM indices WHERE volume = ?1 AND name = ?2", statement.Address());
	if (status != Y_OK)
		return status;
	statement.Integer(1, volume);
	statement.Text(2, name);
	status = _Status(statement.Step());
	if (status != Y_OK)
		return status;
	return sqlite3_changes(fDatabase) > 0 ? Y_OK : Y_ENTRY_NOT_FOUND;
}

// Takes no lock itself: ListIndices locks fLock, and a std::mutex must not be locked twice by one
// thread. The output stays untouched when the name is not found.
status_t LayerDatabase::GetIndex(int64 volume, const std::string& name, IndexRecord* index)
{
	std::vector<IndexRecord> all;
	status_t status = ListIndices(volume, &all);
	if (status != Y_OK)
		return status;
	for (const IndexRecord& record : all) {
		if (record.name == name) {
			*index = record;
			return Y_OK;
		}
	}
	return Y_ENTRY_NOT_FOUND;
}

status_t LayerDatabase::ListIndices(int64 volume, std::vector<IndexRecord>* indices)
{
	std::lock_guard<std::mutex> lock(fLock);
	Statement statement;
	status_t status = _Prepare("SELECT name, value_type, flags, created FROM indices"
	                           " WHERE volume = ?1 ORDER BY name",
	                           statement.Address());
	if (status != Y_OK)
		return status;
	statement.Integer(1, volume);
	int result;
	while ((result = statement.Step()) == SQLITE_ROW) {
		indices->push_back(IndexRecord{
		    statement.ColumnText(0), static_cast<type_code>(statement.ColumnInteger(1)),
		    static_cast<uint32>(statement.ColumnInteger(2)), statement.ColumnInteger(3)});
	}
	return _Status(result);
}

} // namespace YPrivate
