// Internal: the layer's own database, one SQLite file in the user's data
// folder ($XDG_DATA_HOME/orchard-layer/layer.db). It keeps what the MIME
// database records beyond the system's shared one (installed types and their
// items: descriptions, icons, preferred applications, attribute information,
// application hints, supported types...) and the attribute indices of each
// volume. Every process of the user opens the same file; a write is seen by
// the others at once. Names of types compare without regard to case.
#pragma once

#include "support/Errors.h"
#include "support/SupportDefs.h"

#include <mutex>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace YPrivate {

struct IndexRecord
{
	std::string name;
	type_code type;
	uint32 flags;
	int64 created; // seconds since 1970
};

class LayerDatabase
{
public:
	static LayerDatabase& Default();

	// ---- MIME types ----
	// Y_FILE_EXISTS when installed already.
	status_t InstallType(const std::string& type);
	// Removes the type with all its items; Y_ENTRY_NOT_FOUND when not installed.
	status_t DeleteType(const std::string& type);
	bool IsInstalled(const std::string& type);
	status_t ListTypes(std::vector<std::string>* types);

	// One item of a type, by key; Y_ENTRY_NOT_FOUND when it has none.
	status_t GetItem(const std::string& type, const std::string& key, type_code* valueType,
	                 std::vector<char>* data);
	// Installs the type when it is not.
	status_t SetItem(const std::string& type, const std::string& key, type_code valueType,
	                 const void* data, size_t size);
	status_t RemoveItem(const std::string& type, const std::string& key);
	// Every installed type that has an item of the key, with its data.
	status_t ListItems(const std::string& key,
	                   std::vector<std::pair<std::string, std::vector<char>>>* items);

	// The types an application (by signature) handles.
	status_t SetSupportedTypes(const std::string& app, const std::vector<std::string>& types);
	status_t GetSupportedTypes(const std::string& app, std::vector<std::string>* types);
	status_t GetSupportingApps(const std::string& type, std::vector<std::string>* apps);

	// ---- Attribute indices, per volume (its file-system id) ----
	// Y_FILE_EXISTS when the volume has an index of that name.
	status_t CreateIndex(int64 volume, const IndexRecord& index);
	status_t RemoveIndex(int64 volume, const std::string& name);
	status_t GetIndex(int64 volume, const std::string& name, IndexRecord* index);
	status_t ListIndices(int64 volume, std::vector<IndexRecord>* indices);

private:
	LayerDatabase() = default;
	~LayerDatabase();

	// Called with fLock held.
	status_t _Open();
	status_t _Prepare(const char* sql, sqlite3_stmt** statement);
	status_t _Execute(const char* sql, const std::vector<std::string>& texts);
	static status_t _Status(int result);

	std::mutex fLock;
	sqlite3* fDatabase = nullptr;
};

} // namespace YPrivate
