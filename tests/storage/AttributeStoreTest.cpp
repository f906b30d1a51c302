#include "StorageTestSupport.h"

#include "storage/AttributeStore.h"

#include <gtest/gtest.h>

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
	std::string database = storage_test::home() + "/.local/share/orchard-layer/attributes.db";
	EXPECT_NE(access(database.c_str(), F_OK), 0);

	ASSERT_EQ(store.Put(old, "a", 0, 'LONG', "abcd", 4), Y_OK);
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

} // namespace
