/*
 * Exercises a hash table whose elements live in a separate growable array and are chained by array
 * index rather than by pointer. The fixture builds a table over a 100-slot store, adds entries
 * through AddEntry and looks them up through Find, which follows the fNext links from a bucket's
 * head. The tests cover bucket counts, chain order, removal, growth of the store and reuse of
 * freed slots.
 */
#include "services/OpenHashTable.h"

#include "support/String.h"

#include <gtest/gtest.h>

#include <utility>

using namespace YPrivate;

namespace {

// An element keyed by a number, with a string payload: the string is a single
// owning pointer, so it survives the store's byte-copy growth.
struct Entry
{
	// The hash is the key itself, so a test can choose the bucket: with 509 buckets, keys 42 and
	// 551 collide.
	uint32 Hash() const { return key; }
	// Index of the next element in the chain; a negative value ends it.
	int32 fNext = -1;
	uint32 key = 0;
	YString name;
};

class OpenHashTableTest : public testing::Test
{
protected:
	OpenHashTableTest() : fVector(100), fTable(100, &fVector) {}

	// The key is set to the value passed to Add, so that Hash() names the chain the entry was
	// linked into; Remove depends on that. The pointer may not outlive growth of the store, the
	// index does.
	Entry* AddEntry(uint32 key, const char* name)
	{
		Entry* entry = fTable.Add(key);
		entry->key = key;
		entry->name = name;
		return entry;
	}
	Entry* Find(uint32 key, const char* name)
	{
		// FindFirst gives the head of the bucket, whatever its key, so both key and name are
		// compared along the chain.
		for (Entry* entry = fTable.FindFirst(key); entry != nullptr;
		     entry = entry->fNext < 0 ? nullptr : fTable.ElementAt(entry->fNext)) {
			if (entry->key == key && entry->name == name)
				return entry;
		}
		return nullptr;
	}

	// Declared before fTable, which is given its address, so it is constructed first and destroyed
	// last.
	OpenHashElementArray<Entry> fVector;
	OpenHashTable<Entry> fTable;
};

} // namespace

TEST(OpenHashTableBuckets, RequestsPickTheFirstPrimeNotBelow)
{
	// -1 reads as the largest unsigned request, above the last prime.
	const std::pair<int32, int32> cases[] = {{0, 509},
	                                         {100, 509},
	                                         {509, 509},
	                                         {510, 1021},
	                                         {1000, 1021},
	                                         {2040, 4093},
	                                         {2147483646, 2147483647},
	                                         {-1, 2147483647}};
	for (auto [request, buckets] : cases)
		EXPECT_EQ(OpenHashTable<Entry>::BucketCountFor(request), buckets) << "request " << request;

	OpenHashTable<Entry> table(1000);
	EXPECT_EQ(table.BucketCount(), 1021);
}

TEST_F(OpenHashTableTest, SameHashFindsNewestFirstAndRemovalKeepsOlder)
{
	Entry* older = AddEntry(42, "older");
	int32 olderIndex = fTable.ElementIndex(older);
	// 551 modulo 509 is 42, so this lands in the same bucket.
	Entry* newer = AddEntry(42 + 509, "newer");
	EXPECT_EQ(fTable.FindFirst(42), newer);

	EXPECT_TRUE(fTable.Remove(newer));
	Entry* first = fTable.FindFirst(42);
	ASSERT_NE(first, nullptr);
	EXPECT_EQ(fTable.ElementIndex(first), olderIndex);
	EXPECT_EQ(first->name, "older");
	EXPECT_EQ(first->fNext, -1);
}

TEST_F(OpenHashTableTest, RemovingFromTheMiddleOfAChain)
{
	AddEntry(7, "a");
	// The chain now runs c, b, a, so removing b must relink c to a.
	Entry* middle = AddEntry(7, "b");
	AddEntry(7, "c");
	EXPECT_TRUE(fTable.Remove(middle));
	EXPECT_NE(Find(7, "a"), nullptr);
	EXPECT_EQ(Find(7, "b"), nullptr);
	EXPECT_NE(Find(7, "c"), nullptr);
}

TEST_F(OpenHashTableTest, ForeignAndUnlinkedElementsAreLeftAlone)
{
	Entry foreign;
	EXPECT_EQ(fTable.ElementIndex(&foreign), -1);
	EXPECT_FALSE(fTable.Remove(&foreign));

	// An element whose key changed no longer lies in the chain its hash names.
	Entry* entry = AddEntry(3, "x");
	entry->key = 4;
	EXPECT_FALSE(fTable.Remove(entry));
	entry->key = 3;
	EXPECT_TRUE(fTable.Remove(entry));
}

TEST_F(OpenHashTableTest, StoreGrowsAtTheLastSlotAndKeepsIndexes)
{
	for (uint32 key = 0; key < 99; key++)
		AddEntry(key, "entry");
	EXPECT_EQ(fTable.VectorSize(), 100);

	AddEntry(99, "hundredth");
	// The hundredth entry takes the last slot and the store grows by 1024, from 100 to 1124.
	EXPECT_EQ(fTable.VectorSize(), 1124);
	for (uint32 key = 0; key < 100; key++) {
		// Nothing was removed, so slots were handed out in order and key equals index.
		Entry* entry = fTable.ElementAt(static_cast<int32>(key));
		EXPECT_EQ(entry->key, key);
		EXPECT_EQ(entry->name, key == 99 ? "hundredth" : "entry");
		EXPECT_EQ(Find(key, entry->name.String()), entry);
	}
}

TEST_F(OpenHashTableTest, RemovedSlotIsHandedOutNextAndSweepsSkipFreeSlots)
{
	AddEntry(1, "one");
	Entry* two = AddEntry(2, "two");
	AddEntry(3, "three");
	int32 freed = fTable.ElementIndex(two);
	EXPECT_TRUE(fTable.Remove(two));
	EXPECT_FALSE(fVector.IsInUse(freed));

	int32 inUse = 0;
	// VectorSize counts free slots too, so a sweep has to ask IsInUse.
	for (int32 index = 0; index < fTable.VectorSize(); index++)
		inUse += fVector.IsInUse(index) ? 1 : 0;
	EXPECT_EQ(inUse, 2);

	Entry* reused = AddEntry(4, "four");
	EXPECT_EQ(fTable.ElementIndex(reused), freed);
	EXPECT_TRUE(fVector.IsInUse(freed));
	EXPECT_EQ(Find(4, "four"), reused);
	EXPECT_NE(Find(3, "three"), nullptr);
}
