/*
 * Checks YList, an ordered list of untyped pointers, through its editing, searching, sorting,
 * copying and iterating calls. The fixture hands out addresses inside one array as items, and
 * turns a list back into a string of array indexes, so that an expected order reads like "0 1 2".
 * Calls with a bad index are expected to report failure and leave the contents as they were.
 */
#include "support/List.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Items are the addresses of the fixture's values, so the tests can name them.
class ListTest : public testing::Test
{
protected:
	void* Item(int i) { return &fValues[i]; }
	// The list as the indexes of its items, "0 1 2".
	std::string Contents(const YList& list)
	{
		std::string result;
		for (int32 i = 0; i < list.CountItems(); i++) {
			if (i > 0)
				result += ' ';
			// Subtracting the start of the array turns an address back into its index; this holds
			// only for items that came from Item().
			result += std::to_string(static_cast<int*>(list.ItemAt(i)) - fValues);
		}
		return result;
	}
	YList Filled(int count, int32 blockSize = 20)
	{
		YList list(blockSize);
		for (int i = 0; i < count; i++)
			list.AddItem(Item(i));
		return list;
	}

	// Item() must stay below 64. The values matter only to the sorting test; elsewhere just the
	// addresses count.
	int fValues[64] = {};
};

TEST_F(ListTest, AddsAtTheEndAndAtAnIndex)
{
	YList list;
	EXPECT_TRUE(list.IsEmpty());
	EXPECT_EQ(list.FirstItem(), nullptr);
	EXPECT_EQ(list.LastItem(), nullptr);
	EXPECT_TRUE(list.AddItem(Item(1)));
	EXPECT_TRUE(list.AddItem(Item(3)));
	EXPECT_TRUE(list.AddItem(Item(0), 0));
	EXPECT_TRUE(list.AddItem(Item(2), 2));
	EXPECT_TRUE(list.AddItem(Item(4), 4)); // at CountItems(): the end
	EXPECT_FALSE(list.AddItem(Item(5), 6));
	EXPECT_FALSE(list.AddItem(Item(5), -1));
	EXPECT_EQ(Contents(list), "0 1 2 3 4");
	EXPECT_EQ(list.FirstItem(), Item(0));
	EXPECT_EQ(list.LastItem(), Item(4));
	EXPECT_EQ(list.ItemAt(5), nullptr);
	EXPECT_EQ(list.ItemAt(-1), nullptr);
	EXPECT_EQ(list.ItemAtFast(3), Item(3));
	EXPECT_EQ(list.Items()[2], Item(2));
	EXPECT_EQ(list.IndexOf(Item(3)), 3);
	EXPECT_EQ(list.IndexOf(Item(9)), -1);
	EXPECT_TRUE(list.HasItem(Item(4)));
	EXPECT_FALSE(list.HasItem(Item(9)));
}

TEST_F(ListTest, Removes)
{
	YList list = Filled(8);
	// The int32 cast selects removal by index, which returns the removed pointer. Passing an item
	// selects removal by pointer, which returns whether it was found.
	EXPECT_EQ(list.RemoveItem(int32(1)), Item(1));
	// Seven items are left, so index 7 is just past the end.
	EXPECT_EQ(list.RemoveItem(int32(7)), nullptr);
	EXPECT_TRUE(list.RemoveItem(Item(5)));
	EXPECT_FALSE(list.RemoveItem(Item(5)));
	EXPECT_EQ(Contents(list), "0 2 3 4 6 7");
	// Index first, then count: this takes out items 2 and 3.
	EXPECT_TRUE(list.RemoveItems(1, 2));
	EXPECT_EQ(Contents(list), "0 4 6 7");
	EXPECT_TRUE(list.RemoveItems(2, 100)); // clamped to the end
	EXPECT_EQ(Contents(list), "0 4");
	EXPECT_FALSE(list.RemoveItems(2, 1));
	EXPECT_FALSE(list.RemoveItems(0, 0));
	list.MakeEmpty();
	EXPECT_EQ(list.CountItems(), 0);
	EXPECT_TRUE(list.AddItem(Item(9)));
	EXPECT_EQ(Contents(list), "9");
}

TEST_F(ListTest, ReordersReplacesAndSorts)
{
	YList list = Filled(5);
	// The target index counts after the item has been taken out: without 0 the list is 1 2 3 4,
	// and index 3 then lies between 3 and 4.
	EXPECT_TRUE(list.MoveItem(0, 3));
	EXPECT_EQ(Contents(list), "1 2 3 0 4");
	EXPECT_TRUE(list.MoveItem(4, 1));
	EXPECT_EQ(Contents(list), "1 4 2 3 0");
	EXPECT_FALSE(list.MoveItem(0, 5));
	EXPECT_TRUE(list.SwapItems(0, 4));
	EXPECT_EQ(Contents(list), "0 4 2 3 1");
	EXPECT_FALSE(list.SwapItems(0, -1));
	EXPECT_TRUE(list.ReplaceItem(2, Item(9)));
	EXPECT_FALSE(list.ReplaceItem(5, Item(9)));
	EXPECT_EQ(Contents(list), "0 4 9 3 1");

	// Sorting by the value each item points to; equal values keep their order.
	const int kValues[] = {3, 1, 2, 1, 3};
	// The list holds addresses, so giving the values after filling it works just as well.
	YList sorted = Filled(5);
	for (int i = 0; i < 5; i++)
		fValues[i] = kValues[i];
	// As with qsort, the comparator gets pointers to the list's slots, not the items, hence the
	// double dereference. Items 1 and 3 both hold 1 and items 0 and 4 both hold 3; each pair stays
	// in order.
	sorted.SortItems([](const void* a, const void* b) {
		int x = **static_cast<int* const*>(a);
		int y = **static_cast<int* const*>(b);
		return x - y;
	});
	EXPECT_EQ(Contents(sorted), "1 3 2 0 4");
}

TEST_F(ListTest, AddsListsIncludingItself)
{
	YList list = Filled(3);
	YList other;
	other.AddItem(Item(7));
	other.AddItem(Item(8));
	EXPECT_TRUE(list.AddList(&other, 1));
	EXPECT_EQ(Contents(list), "0 7 8 1 2");
	EXPECT_FALSE(list.AddList(&other, 9));
	EXPECT_FALSE(list.AddList(nullptr));

	// With blocks of 2, adding the list to itself should force growth while it is also the source.
	// The three original items must go in at index 1, unaffected by the shift: 0, then 0 1 2, then
	// 1 2.
	YList self = Filled(3, 2);
	EXPECT_TRUE(self.AddList(&self, 1));
	EXPECT_EQ(Contents(self), "0 0 1 2 1 2");
	EXPECT_TRUE(self.AddList(&self));
	EXPECT_EQ(Contents(self), "0 0 1 2 1 2 0 0 1 2 1 2");
}

TEST_F(ListTest, CopiesAreIndependent)
{
	YList list = Filled(3);
	YList copy(list);
	copy.AddItem(Item(5));
	YList assigned;
	assigned = copy;
	assigned.RemoveItem(int32(0));
	EXPECT_EQ(Contents(list), "0 1 2");
	EXPECT_EQ(Contents(copy), "0 1 2 5");
	EXPECT_EQ(Contents(assigned), "1 2 5");
}

TEST_F(ListTest, GrowsAndShrinksAcrossManyBlocks)
{
	YList list(3);
	// Inserting in the middle moves items on nearly every add, and repeating the round shows that
	// an emptied list can be filled again.
	for (int round = 0; round < 3; round++) {
		for (int i = 0; i < 64; i++)
			ASSERT_TRUE(list.AddItem(Item(i), list.CountItems() / 2));
		EXPECT_EQ(list.CountItems(), 64);
		while (!list.IsEmpty())
			list.RemoveItem(list.CountItems() - 1);
	}
	// An emptied list holds no array any more.
	EXPECT_EQ(list.Items(), nullptr);
}

TEST_F(ListTest, DoForEachStopsWhenTold)
{
	YList list = Filled(5);
	std::vector<void*> seen;
	list.DoForEach(
	    [](void* item, void* arg) {
		    auto* seen = static_cast<std::vector<void*>*>(arg);
		    seen->push_back(item);
		    // Returning true ends the walk, so items 3 and 4 are not visited.
		    return seen->size() == 3;
	    },
	    &seen);
	EXPECT_EQ(seen, (std::vector<void*>{Item(0), Item(1), Item(2)}));

	// A static can be used without a capture, which keeps the lambda convertible to a plain
	// function pointer. It outlives the test, so it is reset before use.
	static int sCalls;
	sCalls = 0;
	list.DoForEach([](void*) { return ++sCalls == 99; });
	EXPECT_EQ(sCalls, 5);
}

} // namespace
