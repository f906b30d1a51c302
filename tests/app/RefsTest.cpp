// entry_ref's value semantics and node_ref's packed form.
#include "app/Refs.h"

#include "support/Errors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <utility>

namespace {

TEST(RefsTest, EntryRefOwnsAndComparesItsName)
{
	entry_ref empty;
	EXPECT_EQ(empty.name, nullptr);
	entry_ref a(1, 10, "alpha");
	entry_ref copy(a);
	EXPECT_EQ(copy, a);
	EXPECT_NE(copy.name, a.name);
	entry_ref moved(std::move(copy));
	EXPECT_EQ(copy.name, nullptr);
	EXPECT_EQ(moved, a);
	moved.set_name("beta");
	EXPECT_NE(moved, a);
	EXPECT_TRUE(a < moved);
	EXPECT_FALSE(moved < a);
	entry_ref assigned;
	assigned = a;
	assigned = assigned;
	EXPECT_STREQ(assigned.name, "alpha");
	assigned.set_name(nullptr);
	EXPECT_EQ(assigned.name, nullptr);
	EXPECT_TRUE(assigned < a); // no name first
	EXPECT_NE(assigned, a);
	std::set<entry_ref> refs = {a, entry_ref(1, 9, "z"), entry_ref(0, 99, "a"), a};
	EXPECT_EQ(refs.size(), 3u);
	EXPECT_EQ(refs.begin()->device, 0);
}

TEST(RefsTest, NodeRefIsTwelvePackedBytes)
{
	EXPECT_EQ(sizeof(node_ref), 12u);
	node_ref node(3, 812);
	uint8 bytes[12];
	memcpy(bytes, &node, 12);
	int32 device;
	int64 inode;
	memcpy(&device, bytes, 4);
	memcpy(&inode, bytes + 4, 8);
	EXPECT_EQ(device, 3);
	EXPECT_EQ(inode, 812);
	EXPECT_TRUE(node_ref(3, 811) < node);
	EXPECT_TRUE(node_ref(2, 900) < node);
	EXPECT_EQ(node_ref(), node_ref(-1, -1));
}

} // namespace
