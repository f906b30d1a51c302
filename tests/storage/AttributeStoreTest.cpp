/*
 * Checks the attribute store both straight through AttributeStore and through the YNode of a
 * symbolic link. A row is reached by a StoreKey and a name, and a key whose last number is higher
 * stands for a later node on the same inode. The tests share the default store and one database
 * under the test home, so each uses key numbers of its own.
 */
#include "StorageTestSupport.h"

#include "storage/AttributeStore.h"
#include "storage/Node.h"
#include "support/TypeConstants.h"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

using YPrivate::AttributeStore;
using YPrivate::StoreKey;

namespace {

TEST(AttributeStoreTest, RowsOfAnEarlierNodeOnTheInodeAreDropped)
{
	AttributeStore& store = AttributeStore::Default();
	StoreKey old = {77, 1234, 1000};
	type_code type;
	std::vector<char> data;
	// Reading does not make the database.
	EXPECT_EQ(store.Get(old, "a", 0, &type, &data), Y_ENTRY_NOT_FOUND);
	std::string database = storage_test::home() + "/data/orchard-layer/attributes.db";
	// Holds only while nothing has been put into the store under this home.
	EXPECT_NE(access(database.c_str(), F_OK), 0);

	ASSERT_EQ(store.Put(old, "a", 0, 'LONG', "abcd", 4), Y_OK);
	// The length is given apart, so the name is three bytes with a zero inside. The empty value
	// must read back as empty, not as missing.
	ASSERT_EQ(store.Put(old, std::string("b\0c", 3), 0, 'RAWT', "", 0), Y_OK);
	struct stat st;
	ASSERT_EQ(stat(database.c_str(), &st), 0);
	EXPECT_EQ(st.st_mode & 0777, 0600u);
	ASSERT_EQ(store.Get(old, "a", 0, &type, &data), Y_OK);
	EXPECT_EQ(type, static_cast<type_code>('LONG'));
	EXPECT_EQ(std::string(data.begin(), data.end()), "abcd");
	ASSERT_EQ(store.Get(old, std::string("b\0c", 3), 0, &type, &data), Y_OK);
	EXPECT_TRUE(data.empty());

	// A node born later on the same inode sees none of them...
	StoreKey fresh = {77, 1234, 2000};
	// Only the last number of the key differs from old, 2000 against 1000.
	EXPECT_EQ(store.Get(fresh, "a", 0, &type, &data), Y_ENTRY_NOT_FOUND);
	std::vector<YPrivate::StoredName> names;
	ASSERT_EQ(store.List(fresh, &names), Y_OK);
	EXPECT_TRUE(names.empty());
	// ...and they are gone.
	ASSERT_EQ(store.List(old, &names), Y_OK);
	EXPECT_TRUE(names.empty());

	ASSERT_EQ(store.Put(fresh, "c", 0, 'LONG', "1234", 4), Y_OK);
	ASSERT_EQ(store.DeleteNode(77, 1234), Y_OK);
	EXPECT_EQ(store.Get(fresh, "c", 0, &type, &data), Y_ENTRY_NOT_FOUND);
	EXPECT_EQ(store.Delete(fresh, "c", 0), Y_ENTRY_NOT_FOUND);
}

TEST(AttributeStoreTest, AValuePastTheLimitIsRefusedWrittenOrFound)
{
	AttributeStore& store = AttributeStore::Default();
	StoreKey key = {78, 4321, 1000};
	std::vector<char> large(Y_MAX_ATTR_SIZE + 1);
	EXPECT_EQ(store.Put(key, "a", 0, Y_RAW_TYPE, large.data(), large.size()), Y_BAD_VALUE);
	// Exactly the limit is accepted, and this leaves the row that the UPDATE below enlarges.
	ASSERT_EQ(store.Put(key, "a", 0, Y_RAW_TYPE, large.data(), Y_MAX_ATTR_SIZE), Y_OK);

	// A link keeps its attributes in the store alone.
	std::string folder = storage_test::make_folder();
	ASSERT_EQ(symlink("target", (folder + "/link").c_str()), 0);
	YNode link((folder + "/link").c_str());
	ASSERT_EQ(link.WriteAttr("test:value", Y_RAW_TYPE, 0, "abcd", 4), 4);

	// The database is the user's file: a row another program made too large
	// is refused, not given as a 2 MB value.
	std::string database = storage_test::home() + "/data/orchard-layer/attributes.db";
	sqlite3* db = nullptr;
	ASSERT_EQ(sqlite3_open(database.c_str(), &db), SQLITE_OK);
	// With no WHERE clause this enlarges the row under key and the link's row alike, so both ways
	// of reading meet it.
	ASSERT_EQ(sqlite3_exec(db, "UPDATE stored_attributes SET value = zeroblob(2000000)", nullptr,
	                       nullptr, nullptr),
	          SQLITE_OK);
	sqlite3_close(db);
	type_code type;
	std::vector<char> data;
	EXPECT_EQ(store.Get(key, "a", 0, &type, &data), Y_BAD_DATA);
	attr_info info;
	EXPECT_EQ(link.GetAttrInfo("test:value", &info), Y_BAD_DATA);
	char byte;
	EXPECT_EQ(link.ReadAttr("test:value", 0, 0, &byte, 1), Y_BAD_DATA);
	// Removal must work even though the value can no longer be read.
	EXPECT_EQ(link.RemoveAttr("test:value"), Y_OK);
}

} // namespace
