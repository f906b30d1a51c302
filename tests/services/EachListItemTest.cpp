/*
 * Checks the list walks with items and fakes on the stack: forward calls with extra arguments, a
 * search that ends at its first hit, and pose walks that run from the last index down. The
 * callbacks note what they are given, and the tests compare that order, those indexes or the
 * number of calls. No real pose, model or view is needed.
 */
#include "services/EachListItem.h"
#include "services/ObjectList.h"

#include <gtest/gtest.h>

#include <vector>

using namespace YPrivate;

namespace {

struct Item
{
	int value;
	int bumps = 0;
	void Bump(int by) { bumps += by; }
};

// A Model that may stand for a link: ResolveIfLink gives its target.
struct FakeModel
{
	// A model resolves to itself unless a test points it elsewhere; null stands for a broken link.
	FakeModel* target = this;
	FakeModel* ResolveIfLink() { return target; }
};

struct FakePose
{
	FakeModel* model;
	FakeModel* TargetModel() const { return model; }
};

// The pose list the walks are given: only CountItems and ItemAt are used.
struct FakePoseList
{
	std::vector<FakePose*> poses;
	int32 CountItems() const { return static_cast<int32>(poses.size()); }
	FakePose* ItemAt(int32 index) const
	{
		return index >= 0 && index < CountItems() ? poses[index] : nullptr;
	}
	// Moves the later poses down by one, which is why a forward walk would skip a pose after a
	// removal.
	void Remove(FakePose* pose) { std::erase(poses, pose); }
};

} // namespace

TEST(EachListItemTest, CallsInIndexOrderWithArguments)
{
	Item a{1}, b{2}, c{3};
	// false: the list does not own its items, which live on the stack and must not be deleted by
	// it.
	YObjectList<Item> list(10, false);
	list.AddItem(&a);
	list.AddItem(&b);
	list.AddItem(&c);

	std::vector<int> seen;
	EachListItem(
	    &list,
	    [](Item* item, std::vector<int>* out, int add, int times) {
		    out->push_back((item->value + add) * times);
	    },
	    &seen, 10, 2);
	// For the first item (1 + 10) * 2 = 22.
	EXPECT_EQ(seen, (std::vector<int>{22, 24, 26}));

	EachListItemIgnoreResult(&list, &Item::Bump, 5);
	EXPECT_EQ(a.bumps + b.bumps + c.bumps, 15);
}

TEST(EachListItemTest, WhileEachStopsAtFirstHit)
{
	YObjectList<Item> empty(10, false);
	int calls = 0;
	auto find = [](Item* item, int wanted, int* calls) -> Item* {
		++*calls;
		return item->value == wanted ? item : nullptr;
	};
	EXPECT_EQ(WhileEachListItem(&empty, find, 1, &calls), nullptr);
	EXPECT_EQ(calls, 0);

	Item a{1}, b{2}, c{3};
	YObjectList<Item> list(10, false);
	list.AddItem(&a);
	list.AddItem(&b);
	list.AddItem(&c);
	EXPECT_EQ(WhileEachListItem(&list, find, 2, &calls), &b);
	// The third item is never looked at.
	EXPECT_EQ(calls, 2);
	EXPECT_FALSE(WhileEachListItem(&list, [](Item* item) { return item->value > 5; }));
}

TEST(EachListItemTest, PoseWalksRunBackwardsAndSurviveRemoval)
{
	FakeModel m1, m2, m3;
	FakePose p1{&m1}, p2{&m2}, p3{&m3}, noModel{nullptr};
	FakePoseList list;
	list.poses = {&p1, &noModel, &p2, &p3};

	std::vector<FakePose*> order;
	EachPoseAndModel(
	    &list,
	    [](FakePose* pose, FakeModel*, std::vector<FakePose*>* order, FakePoseList* list) {
		    order->push_back(pose);
		    list->Remove(pose);
	    },
	    &order, &list);
	// The pose without a model is passed over: it is neither given to the callback nor removed.
	EXPECT_EQ(order, (std::vector<FakePose*>{&p3, &p2, &p1}));
	EXPECT_EQ(list.poses, (std::vector<FakePose*>{&noModel}));

	// The variant with the index gets each pose's own index.
	list.poses = {&p1, &p2, &p3};
	std::vector<int32> indexes;
	EachPoseAndModel(
	    &list,
	    [](FakePose*, FakeModel*, int32 index, std::vector<int32>* out) { out->push_back(index); },
	    &indexes);
	EXPECT_EQ(indexes, (std::vector<int32>{2, 1, 0}));
}

TEST(EachListItemTest, ResolvedWalkSkipsBrokenLinks)
{
	FakeModel target, link, broken, plain;
	link.target = &target;
	broken.target = nullptr;
	FakePose p1{&plain}, p2{&broken}, p3{&link};
	FakePoseList list;
	list.poses = {&p1, &p2, &p3};

	std::vector<std::pair<FakeModel*, int32>> seen;
	EachPoseAndResolvedModel(
	    &list,
	    [](FakePose*, FakeModel* model, int32 index, auto* out) {
		    out->emplace_back(model, index);
	    },
	    &seen);
	// The index is the place in the list, not a count of calls: skipping the broken link at 1
	// leaves 2 and 0.
	EXPECT_EQ(seen, (std::vector<std::pair<FakeModel*, int32>>{{&target, 2}, {&plain, 0}}));
}
