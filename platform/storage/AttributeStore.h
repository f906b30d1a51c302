// Internal: the per-user store of the typed attributes that a node's file
// system has no room for. One SQLite database in the user's data folder
// ($XDG_DATA_HOME/orchard-layer/attributes.db), opened on first use; reads
// never create it. Rows are keyed by the volume's file-system id, the node's
// inode, the attribute's name and a token, with the node's birth stamp
// beside them: rows whose stamp differs from the node's belong to an earlier
// node on a reused inode and are dropped when met. What a token means, and
// which rows count, is the business of TypedAttributes.h; the store keeps
// rows and refuses values past Y_MAX_ATTR_SIZE, written or found.
#pragma once

#include "support/Errors.h"
#include "support/SupportDefs.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace YPrivate {

struct StoreKey
{
	int64 volume; // the file system's id (statfs f_fsid), else the device id
	int64 node;   // the inode
	int64 stamp;  // the birth time in nanoseconds, 0 where the file system keeps none
};

// One row of a node, as List gives it.
struct StoredName
{
	std::string name;
	int64 token;
};

// The folder of the store's files ($XDG_DATA_HOME/orchard-layer); empty when
// the user has no data folder.
std::string attribute_store_folder();

class AttributeStore
{
public:
	static AttributeStore& Default();

	~AttributeStore();

	// Y_ENTRY_NOT_FOUND when there is no such row, Y_BAD_DATA for a value
	// past Y_MAX_ATTR_SIZE.
	status_t Get(const StoreKey& key, const std::string& name, int64 token, type_code* type,
	             std::vector<char>* data);
	// Adds the row, or replaces the one of the same name and token.
	status_t Put(const StoreKey& key, const std::string& name, int64 token, type_code type,
	             const void* data, size_t size);
	// The row of a name and token; Y_ENTRY_NOT_FOUND when there was none.
	status_t Delete(const StoreKey& key, const std::string& name, int64 token);
	// Every row of a name but the one of the token kept (none with
	// kEveryToken); Y_ENTRY_NOT_FOUND when there was none.
	static constexpr int64 kEveryToken = -1;
	status_t DeleteOthers(const StoreKey& key, const std::string& name, int64 keptToken);
	status_t List(const StoreKey& key, std::vector<StoredName>* names);
	// Every row of a node, whatever its stamp.
	status_t DeleteNode(int64 volume, int64 node);

private:
	AttributeStore() = default;

	// Opens the database; with create false, only one that exists already.
	// Y_ENTRY_NOT_FOUND when there is none to open. Called with fLock held.
	status_t _Open(bool create);
	status_t _Prepare(sqlite3_stmt** statement, const char* sql);
	status_t _DropStale(const StoreKey& key);
	// The row of the token, or with others every other row of the name:
	// Y_ENTRY_NOT_FOUND when none went.
	status_t _DeleteRows(bool others, const StoreKey& key, const std::string& name, int64 token);
	static status_t _Status(int sqliteResult);

	std::mutex fLock;
	sqlite3* fDatabase = nullptr;
	std::string fPath;
	sqlite3_stmt* fGet = nullptr;
	sqlite3_stmt* fPut = nullptr;
	sqlite3_stmt* fDelete = nullptr;
	sqlite3_stmt* fDeleteOthers = nullptr;
	sqlite3_stmt* fList = nullptr;
	sqlite3_stmt* fDeleteNode = nullptr;
	sqlite3_stmt* fDropStale = nullptr;
};

} // namespace YPrivate
