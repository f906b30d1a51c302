/*
 * Checks who deletes the items of a YObjectList, and how it copies, sorts, searches and visits
 * them. The fixture makes items that each hold a pointer to its set of deletions, and their
 * destructor enters their address there. A test hands such items to an owning or non-owning list,
 * removes them or ends the list, then looks up the addresses in the set. The set belongs to the
 * fixture, so it outlives the items and lists local to a test body.
 */
#include "services/ObjectList.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

using YPrivate::YObjectList;

namespace {

// An item that records its own deletion, so that double or missing deletes show.
struct Tracked
{
	explicit Tracked(int value, std::multiset<const Tracked*>* deleted)
	    : value(value), deleted(deleted)
	{
	}
	// A copy keeps the pointer to the same set, so items a list clones are counted along with the
	// originals.
	Tracked(const Tracked& other) = default;
	// The address serves only as a key afterwards and must not be dereferenced.
	virtual ~Tracked() { deleted->insert(this); }

	int value;
	std::multiset<const Tracked*>* deleted;
};

class ObjectListTest : public testing::Test
{
protected:
	Tracked* Make(int value) { return new Tracked(value, &fDeleted); }
	size_t DeleteCount(const Tracked* item) const { return fDeleted.count(item); }

	std::multiset<const Tracked*> fDeleted;
};

int CompareValues(const Tracked* a, const Tracked* b)
{
	// The difference cannot overflow for the small values used here.
	return a->value - b->value;
}

// Sorts descending and counts its calls through the context, which shows that the list passes the
// pointer on.
int CompareReversed(const Tracked* a, const Tracked* b, void* context)
{
	*static_cast<int*>(context) += 1;
	return b->value - a->value;
}

} // namespace

TEST_F(ObjectListTest, OwningListDeletesEachItemOnceAndSkipsNull)
{
	Tracked* a = Make(1);
	Tracked* b = Make(2);
	{
		YObjectList<Tracked> list(10, true);
		list.AddItem(a);
		list.AddItem(nullptr);
		list.AddItem(b);
	}
	EXPECT_EQ(DeleteCount(a), 1u);
	EXPECT_EQ(DeleteCount(b), 1u);
	EXPECT_EQ(fDeleted.size(), 2u);
}

TEST_F(ObjectListTest, NonOwningListDeletesNothing)
{
	std::unique_ptr<Tracked> item(Make(1));
	{
		YObjectList<Tracked> list(10, false);
		list.AddItem(item.get());
		// Asking for deletion has no effect here, since the list does not own the item.
		EXPECT_TRUE(list.RemoveItem(item.get(), true));
		list.AddItem(item.get());
		list.MakeEmpty();
		list.AddItem(item.get());
	}
	EXPECT_TRUE(fDeleted.empty());
}

TEST_F(ObjectListTest, RemovingFromAnOwningList)
{
	YObjectList<Tracked> list(10, true);
	Tracked* kept = Make(1);
	Tracked* taken = Make(2);
	Tracked* deleted = Make(3);
	list.AddItem(kept);
	list.AddItem(taken);
	list.AddItem(deleted);

	EXPECT_TRUE(list.RemoveItem(kept, false));
	EXPECT_EQ(DeleteCount(kept), 0u);
	// With kept gone, taken has moved to index 0. The caller gets it back undeleted and must free
	// it.
	EXPECT_EQ(list.RemoveItemAt(0), taken);
	EXPECT_EQ(DeleteCount(taken), 0u);
	EXPECT_TRUE(list.RemoveItem(deleted, true));
	EXPECT_EQ(DeleteCount(deleted), 1u);
	EXPECT_TRUE(list.IsEmpty());

	// An item that is not in the list is neither found nor deleted.
	EXPECT_FALSE(list.RemoveItem(kept, true));
	EXPECT_EQ(DeleteCount(kept), 0u);
	delete kept;
	delete taken;
}

TEST_F(ObjectListTest, MakeEmptyDeletesOwnedItemsAndEmpties)
{
	YObjectList<Tracked> list(2, true);
	Tracked* a = Make(1);
	Tracked* b = Make(2);
	Tracked* c = Make(3);
	list.AddItem(a);
	list.AddItem(c);
	// Inserting at index 1 puts b between the other two: a, b, c.
	list.AddItem(b, 1);
	EXPECT_EQ(list.IndexOf(b), 1);
	EXPECT_EQ(list.FirstItem(), a);
	EXPECT_EQ(list.LastItem(), c);
	list.MakeEmpty();
	EXPECT_EQ(list.CountItems(), 0);
	EXPECT_EQ(list.ItemAt(0), nullptr);
	EXPECT_EQ(fDeleted.size(), 3u);
}

TEST_F(ObjectListTest, CopyOfOwningListOwnsCopies)
{
	auto* original = new YObjectList<Tracked>(10, true);
	original->AddItem(Make(7));
	original->AddItem(Make(8));

	auto* copy = new YObjectList<Tracked>(*original);
	ASSERT_EQ(copy->CountItems(), 2);
	for (int32 index = 0; index < 2; index++) {
		EXPECT_NE(copy->ItemAt(index), original->ItemAt(index));
		EXPECT_EQ(copy->ItemAt(index)->value, original->ItemAt(index)->value);
	}
	// Fetched before the original goes, to show that its deletion leaves the copy's items alone.
	Tracked* copied0 = copy->ItemAt(0);
	delete original;
	EXPECT_EQ(DeleteCount(copied0), 0u);
	EXPECT_EQ(copy->ItemAt(1)->value, 8);
	delete copy;
	// Two originals and two copies.
	EXPECT_EQ(fDeleted.size(), 4u);
}

TEST_F(ObjectListTest, CopyOfNonOwningListSharesItems)
{
	Tracked item(5, &fDeleted);
	YObjectList<Tracked> original(10, false);
	original.AddItem(&item);
	{
		YObjectList<Tracked> copy(original);
		EXPECT_EQ(copy.ItemAt(0), &item);
	}
	// Runs before the item on the stack is destroyed and records itself.
	EXPECT_TRUE(fDeleted.empty());
}

TEST_F(ObjectListTest, SortSearchAndEachElement)
{
	YObjectList<Tracked> list(10, true);
	for (int value : {5, 1, 4, 2, 3})
		list.AddItem(Make(value));

	list.SortItems(&CompareValues);
	for (int32 index = 0; index < 5; index++)
		EXPECT_EQ(list.ItemAt(index)->value, index + 1);

	Tracked key(4, &fDeleted);
	Tracked missing(9, &fDeleted);
	// The search relies on the ascending order, so it comes before the reversed sort.
	ASSERT_NE(list.BinarySearch(key, &CompareValues), nullptr);
	EXPECT_EQ(list.BinarySearch(key, &CompareValues)->value, 4);
	EXPECT_EQ(list.BinarySearch(missing, &CompareValues), nullptr);

	int calls = 0;
	list.SortItems(&CompareReversed, &calls);
	EXPECT_GT(calls, 0);
	EXPECT_EQ(list.FirstItem()->value, 5);
	EXPECT_EQ(list.LastItem()->value, 1);

	// EachElement stops at the first non-null answer and gives it back.
	int visited = 0;
	Tracked* found = list.EachElement(
	    [](Tracked* item, void* arg) -> Tracked* {
		    ++*static_cast<int*>(arg);
		    return item->value == 3 ? item : nullptr;
	    },
	    &visited);
	ASSERT_NE(found, nullptr);
	EXPECT_EQ(found->value, 3);
	// The order is now 5, 4, 3, 2, 1, so the third visit finds 3 and the last two items are not
	// visited.
	EXPECT_EQ(visited, 3);
	EXPECT_EQ(list.EachElement([](Tracked*, void*) -> Tracked* { return nullptr; }, nullptr),
	          nullptr);
}
