/*
 * Checks through a log of destructor calls that an owning list deletes its items, last one first,
 * and that a non-owning list leaves them alone.
 */
#include "services/TypedList.h"

#include <gtest/gtest.h>

#include <vector>

using YPrivate::TypedList;

namespace {

struct Counted
{
	explicit Counted(std::vector<int>* log, int id) : log(log), id(id) {}
	~Counted() { log->push_back(id); }
	std::vector<int>* log;
	int id;
};

} // namespace

TEST(TypedListTest, OwningListDeletesLastItemFirst)
{
	std::vector<int> log;
	{
		TypedList<Counted*> list(10, true);
		for (int id = 1; id <= 3; id++)
			list.AddItem(new Counted(&log, id));
		EXPECT_TRUE(list.Owning());
		EXPECT_EQ(list.ItemAt(1)->id, 2);
	}
	// Added as 1, 2, 3 and deleted from the end when the list leaves its scope.
	EXPECT_EQ(log, (std::vector<int>{3, 2, 1}));
}

TEST(TypedListTest, NonOwningListDeletesNothing)
{
	std::vector<int> log;
	Counted item(&log, 1);
	{
		TypedList<Counted*> list(10, false);
		list.AddItem(&item);
		EXPECT_EQ(list.IndexOf(&item), 0);
	}
	EXPECT_TRUE(log.empty());
}
