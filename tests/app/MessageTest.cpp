// YMessage's fields: typed items, information, replacing and removing,
// specifiers, pointers, drop information and copies.
#include "app/Message.h"

#include "app/AppDefs.h"
#include "app/Messenger.h"
#include "support/Errors.h"
#include "support/String.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Checks how YMessage stores and returns items, in one process and without sending anything. The
// tests add items under a name, then read them back by name, type and index, and compare the exact
// status code as well as the value, so callers can rely on which error they get. Two local structs
// stand in for point and rectangle types, since the calls that take them accept a caller's own
// type. Later tests cover storage that moves as a field grows, the specifier stack, pointers
// marked with their process, and what a copy takes along. Each test builds its own messages, so
// they can run in any order.
struct Point
{
	float x, y;
};
struct Rect
{
	float left, top, right, bottom;
};

TEST(MessageTest, TypedItemsComeBackByNameAndIndex)
{
	// Values sit near the edges of their types or need their full width: 200 and 60000 would turn
	// negative if read as signed, and -(1 << 40) would be lost in 32 bits. The fractions are exact
	// in binary, so plain equality works on them.
	YMessage message('test');
	ASSERT_EQ(message.AddInt8("i8", -8), Y_OK);
	ASSERT_EQ(message.AddUInt8("u8", 200), Y_OK);
	ASSERT_EQ(message.AddInt16("i16", -1600), Y_OK);
	ASSERT_EQ(message.AddUInt16("u16", 60000), Y_OK);
	ASSERT_EQ(message.AddInt32("i32", 7), Y_OK);
	ASSERT_EQ(message.AddInt32("i32", -9), Y_OK);
	ASSERT_EQ(message.AddUInt32("u32", 0xFFFFFFF0u), Y_OK);
	ASSERT_EQ(message.AddInt64("i64", -(int64(1) << 40)), Y_OK);
	ASSERT_EQ(message.AddUInt64("u64", ~uint64(0)), Y_OK);
	ASSERT_EQ(message.AddBool("bool", true), Y_OK);
	ASSERT_EQ(message.AddFloat("float", 1.5f), Y_OK);
	ASSERT_EQ(message.AddDouble("double", -2.25), Y_OK);
	ASSERT_EQ(message.AddString("string", "first"), Y_OK);
	// The YString form adds to the same field as the C string above, so "string" now holds two
	// items, "first" at 0 and "second" at 1.
	ASSERT_EQ(message.AddString("string", YString("second")), Y_OK);
	ASSERT_EQ(message.AddPoint("point", Point{3, 4}), Y_OK);
	ASSERT_EQ(message.AddRect("rect", Rect{1, 2, 17, 18}), Y_OK);
	entry_ref ref(3, 812, "file.txt");
	ASSERT_EQ(message.AddRef("refs", &ref), Y_OK);

	int8 i8;
	uint8 u8;
	int16 i16;
	uint16 u16;
	int32 i32;
	uint32 u32;
	int64 i64;
	uint64 u64;
	bool flag;
	float f;
	double d;
	const char* text;
	YString string;
	Point point;
	Rect rect;
	entry_ref found;
	EXPECT_EQ(message.FindInt8("i8", &i8), Y_OK);
	EXPECT_EQ(i8, -8);
	EXPECT_EQ(message.FindUInt8("u8", &u8), Y_OK);
	EXPECT_EQ(u8, 200);
	EXPECT_EQ(message.FindInt16("i16", &i16), Y_OK);
	EXPECT_EQ(i16, -1600);
	EXPECT_EQ(message.FindUInt16("u16", &u16), Y_OK);
	EXPECT_EQ(u16, 60000);
	EXPECT_EQ(message.FindInt32("i32", 1, &i32), Y_OK);
	EXPECT_EQ(i32, -9);
	EXPECT_EQ(message.FindUInt32("u32", &u32), Y_OK);
	EXPECT_EQ(u32, 0xFFFFFFF0u);
	EXPECT_EQ(message.FindInt64("i64", &i64), Y_OK);
	EXPECT_EQ(i64, -(int64(1) << 40));
	EXPECT_EQ(message.FindUInt64("u64", &u64), Y_OK);
	EXPECT_EQ(u64, ~uint64(0));
	EXPECT_EQ(message.FindBool("bool", &flag), Y_OK);
	EXPECT_TRUE(flag);
	EXPECT_EQ(message.FindFloat("float", &f), Y_OK);
	EXPECT_EQ(f, 1.5f);
	EXPECT_EQ(message.FindDouble("double", &d), Y_OK);
	EXPECT_EQ(d, -2.25);
	EXPECT_EQ(message.FindString("string", 1, &text), Y_OK);
	EXPECT_STREQ(text, "second");
	// A find without an index reads item 0, hence "first" although "second" was added later.
	EXPECT_EQ(message.FindString("string", &string), Y_OK);
	EXPECT_STREQ(string.String(), "first");
	EXPECT_EQ(message.FindPoint("point", &point), Y_OK);
	EXPECT_EQ(point.x, 3);
	EXPECT_EQ(point.y, 4);
	EXPECT_EQ(message.FindRect("rect", &rect), Y_OK);
	EXPECT_EQ(rect.right, 17);
	EXPECT_EQ(message.FindRef("refs", &found), Y_OK);
	EXPECT_EQ(found, ref);
	EXPECT_STREQ(found.name, "file.txt");
}

TEST(MessageTest, FailuresTellMissingNameWrongTypeAndBadIndex)
{
	YMessage message;
	message.AddInt32("count", 1);
	// A marker value: the failed finds below must leave the caller's variable alone, which the
	// check for 42 confirms afterwards.
	int32 value = 42;
	const char* text;
	EXPECT_EQ(message.FindInt32("nothing", &value), Y_NAME_NOT_FOUND);
	EXPECT_EQ(message.FindString("count", &text), Y_BAD_TYPE);
	EXPECT_EQ(message.FindInt32("count", 1, &value), Y_BAD_INDEX);
	EXPECT_EQ(message.FindInt32("count", -1, &value), Y_BAD_INDEX);
	EXPECT_EQ(value, 42);
	EXPECT_EQ(message.AddString("count", "text"), Y_BAD_TYPE);
	EXPECT_EQ(message.AddInt32(nullptr, 1), Y_BAD_VALUE);
	EXPECT_EQ(message.AddString("s", nullptr), Y_BAD_VALUE);
	// Data that cannot be of its type is refused, so typed finds stay safe.
	char three[3] = {};
	// An int32 takes four bytes, so three can't be one. Without this refusal a later FindInt32
	// would read past the item.
	EXPECT_EQ(message.AddData("short", Y_INT32_TYPE, three, 3), Y_BAD_VALUE);
	// There is no terminating zero here, and FindString hands out a plain C string, so a reader
	// would run off its end.
	char unterminated[2] = {'a', 'b'};
	EXPECT_EQ(message.AddData("s", Y_STRING_TYPE, unterminated, 2), Y_BAD_VALUE);
	// Y_ANY_TYPE is a wildcard for queries such as CountNames and can't be the type of a stored
	// item.
	EXPECT_EQ(message.AddData("any", Y_ANY_TYPE, three, 3), Y_BAD_TYPE);
	// A fixed-size field keeps the size of its first item.
	ASSERT_EQ(message.AddData("blob", 'BLOB', "abcd", 4, true), Y_OK);
	EXPECT_EQ(message.AddData("blob", 'BLOB', "abc", 3, true), Y_BAD_VALUE);
	// With the last argument false each item keeps its own size, so two bytes may follow four.
	ASSERT_EQ(message.AddData("var", 'BLOB', "abcd", 4, false), Y_OK);
	EXPECT_EQ(message.AddData("var", 'BLOB', "ab", 2, false), Y_OK);
}

TEST(MessageTest, InfoIteratesFieldsByTypeAndIndex)
{
	YMessage message;
	entry_ref a(1, 2, "a"), b(1, 2, "b");
	message.AddInt32("first", 1);
	message.AddRef("refs", &a);
	message.AddRef("refs", &b);
	message.AddInt32("second", 2);
	message.AddData("raw", Y_RAW_TYPE, "xyz", 3, false);

	EXPECT_EQ(message.CountNames(Y_ANY_TYPE), 4);
	EXPECT_EQ(message.CountNames(Y_INT32_TYPE), 2);
	const char* name;
	type_code type;
	int32 count;
	// The index counts among the fields of the asked type, not among all fields: "second" is
	// number 1 of the int32 fields, though "refs" lies between the two.
	ASSERT_EQ(message.GetInfo(Y_INT32_TYPE, 1, &name, &type, &count), Y_OK);
	EXPECT_STREQ(name, "second");
	ASSERT_EQ(message.GetInfo(Y_ANY_TYPE, 1, &name, &type, &count), Y_OK);
	EXPECT_STREQ(name, "refs");
	EXPECT_EQ(type, Y_REF_TYPE);
	EXPECT_EQ(count, 2);
	// Two errors are kept apart: Y_BAD_INDEX when fields of the type exist but fewer than asked
	// for, Y_BAD_TYPE when there is none. A loop over the fields ends on either.
	EXPECT_EQ(message.GetInfo(Y_INT32_TYPE, 2, &name, &type), Y_BAD_INDEX);
	EXPECT_EQ(message.GetInfo(Y_FLOAT_TYPE, 0, &name, &type), Y_BAD_TYPE);

	// Starts as true so that the false expected below must have been written by GetInfo.
	bool fixed = true;
	ASSERT_EQ(message.GetInfo("raw", &type, &count, &fixed), Y_OK);
	EXPECT_EQ(type, Y_RAW_TYPE);
	EXPECT_EQ(count, 1);
	EXPECT_FALSE(fixed);
	EXPECT_EQ(message.GetInfo("none", &type, &count), Y_NAME_NOT_FOUND);
	EXPECT_TRUE(message.HasData("refs", Y_REF_TYPE, 1));
	EXPECT_FALSE(message.HasData("refs", Y_REF_TYPE, 2));
	EXPECT_FALSE(message.HasData("refs", Y_INT32_TYPE));

	// Renaming onto an existing field neither merges nor overwrites. "first" is still there
	// afterwards, or the next rename would fail.
	EXPECT_EQ(message.Rename("first", "second"), Y_NAME_IN_USE);
	EXPECT_EQ(message.Rename("first", "renamed"), Y_OK);
	EXPECT_TRUE(message.HasData("renamed", Y_INT32_TYPE));
	EXPECT_FALSE(message.IsEmpty());
}

TEST(MessageTest, ReplaceAndRemoveChangeOnlyTheirItem)
{
	YMessage message('what');
	message.AddInt32("n", 1);
	message.AddInt32("n", 2);
	message.AddInt32("n", 3);
	message.AddString("s", "short");
	EXPECT_EQ(message.ReplaceInt32("n", 1, 20), Y_OK);
	// Index 3 is one past the last of three items. Replacing never appends.
	EXPECT_EQ(message.ReplaceInt32("n", 3, 0), Y_BAD_INDEX);
	EXPECT_EQ(message.ReplaceString("s", "a much longer string"), Y_OK);
	EXPECT_EQ(message.ReplaceInt32("missing", 1), Y_NAME_NOT_FOUND);
	EXPECT_EQ(message.ReplaceString("n", "x"), Y_BAD_TYPE);

	// The items are now 1, 20, 3. Removing the first moves the others down, so 20 is found at 0
	// and 3 at 1.
	EXPECT_EQ(message.RemoveData("n", 0), Y_OK);
	int32 value;
	EXPECT_EQ(message.FindInt32("n", 0, &value), Y_OK);
	EXPECT_EQ(value, 20);
	EXPECT_EQ(message.FindInt32("n", 1, &value), Y_OK);
	EXPECT_EQ(value, 3);
	EXPECT_EQ(message.RemoveData("n", 5), Y_BAD_INDEX);
	// Index 0 is used twice because the remaining item moves into it. Removing the last item takes
	// the field away too, leaving "s" as the one name.
	message.RemoveData("n", 0);
	message.RemoveData("n", 0);
	EXPECT_FALSE(message.HasData("n", Y_INT32_TYPE));
	EXPECT_EQ(message.CountNames(Y_ANY_TYPE), 1);
	EXPECT_EQ(message.RemoveName("s"), Y_OK);
	EXPECT_EQ(message.RemoveName("s"), Y_NAME_NOT_FOUND);
	message.AddBool("b", false);
	message.MakeEmpty();
	EXPECT_TRUE(message.IsEmpty());
	EXPECT_EQ(message.what, uint32('what'));
}

TEST(MessageTest, StringPointersSurviveAdditionsToTheField)
{
	YMessage message;
	message.AddString("names", "kept");
	const char* kept;
	ASSERT_EQ(message.FindString("names", &kept), Y_OK);
	// A hundred additions give the field's storage ample occasion to grow. The pointer found
	// before must still be readable, so item text may not move when its field does.
	for (int i = 0; i < 100; i++)
		message.AddString("names", "more");
	EXPECT_STREQ(kept, "kept");
}

// The items of a fixed-size field lie back to back: changing one in the
// middle, removing one, or adding a copy of one of its own items keeps the
// others as they were.
TEST(MessageTest, FixedSizeItemsKeepTheirPlaces)
{
	YMessage message;
	for (int32 i = 0; i < 5; i++)
		ASSERT_EQ(message.AddInt32("n", i * 10), Y_OK);
	// The items go from 0, 10, 20, 30, 40 to 0, 10, -20, 30, 40, and after the removal to 0, -20,
	// 30, 40.
	ASSERT_EQ(message.ReplaceInt32("n", 2, -20), Y_OK);
	ASSERT_EQ(message.RemoveData("n", 1), Y_OK);
	// An item added from the field's own storage, which the addition may move.
	for (int round = 0; round < 20; round++) {
		const void* first;
		ssize_t size;
		// Fetched anew in every round, as the previous addition may have left the old pointer
		// stale.
		ASSERT_EQ(message.FindData("n", Y_INT32_TYPE, 0, &first, &size), Y_OK);
		ASSERT_EQ(message.AddData("n", Y_INT32_TYPE, first, size), Y_OK);
	}
	// And one replaced by another of its items.
	const void* third;
	ssize_t size;
	// Item 2 is 30, so item 0 turns from 0 into 30. The twenty copies made above keep the 0 they
	// were taken from.
	ASSERT_EQ(message.FindData("n", Y_INT32_TYPE, 2, &third, &size), Y_OK);
	ASSERT_EQ(message.ReplaceData("n", Y_INT32_TYPE, 0, third, size), Y_OK);
	std::vector<int32> expected = {30, -20, 30, 40};
	expected.insert(expected.end(), 20, 0);
	int32 count = 0;
	type_code type;
	ASSERT_EQ(message.GetInfo("n", &type, &count), Y_OK);
	ASSERT_EQ(count, int32(expected.size()));
	for (int32 i = 0; i < count; i++) {
		int32 value;
		ASSERT_EQ(message.FindInt32("n", i, &value), Y_OK);
		EXPECT_EQ(value, expected[i]) << "item " << i;
	}
	// Eight bytes are not split into two items of four: one call adds one item, of the field's
	// size.
	EXPECT_EQ(message.AddData("n", Y_INT32_TYPE, "abcdefgh", 8), Y_BAD_VALUE);
	// Goes from the last item down, so that no removal shifts an index still to be visited.
	for (int32 i = count - 1; i >= 0; i--)
		ASSERT_EQ(message.RemoveData("n", i), Y_OK);
	EXPECT_TRUE(message.IsEmpty());
}

TEST(MessageTest, NodeRefTravelsAsTwelvePackedBytes)
{
	// Every byte of the second number differs, so the checks below can tell its order: the lowest,
	// 0x08, comes at offset 4 right after the four-byte 7, and the highest, 0x01, at 11. With the
	// usual alignment the number would start at 8 and the size be 16.
	node_ref node(7, 0x0102030405060708LL);
	YMessage message;
	ASSERT_EQ(message.AddData("node_ref", Y_RAW_TYPE, &node, sizeof(node)), Y_OK);
	const void* data;
	ssize_t size;
	ASSERT_EQ(message.FindData("node_ref", Y_RAW_TYPE, &data, &size), Y_OK);
	ASSERT_EQ(size, 12);
	const uint8* bytes = static_cast<const uint8*>(data);
	EXPECT_EQ(bytes[0], 7);
	EXPECT_EQ(bytes[4], 0x08);
	EXPECT_EQ(bytes[11], 0x01);
	node_ref back;
	memcpy(&back, data, 12);
	EXPECT_EQ(back, node);
}

TEST(MessageTest, SpecifiersStackAndPop)
{
	YMessage message(Y_GET_PROPERTY);
	int32 index;
	EXPECT_EQ(message.GetCurrentSpecifier(&index), Y_BAD_SCRIPT_SYNTAX);
	// Even the failing call writes the index: -1 means there is no current specifier.
	EXPECT_EQ(index, -1);
	EXPECT_FALSE(message.HasSpecifiers());
	ASSERT_EQ(message.AddSpecifier("Entry"), Y_OK);
	ASSERT_EQ(message.AddSpecifier("Poses"), Y_OK);
	ASSERT_EQ(message.AddSpecifier("Window", 3), Y_OK);
	EXPECT_TRUE(message.HasSpecifiers());

	YMessage specifier;
	int32 form;
	const char* property;
	// The specifier added last is the current one, index 2 of 0 to 2.
	ASSERT_EQ(message.GetCurrentSpecifier(&index, &specifier, &form, &property), Y_OK);
	EXPECT_EQ(index, 2);
	EXPECT_EQ(form, Y_INDEX_SPECIFIER);
	EXPECT_STREQ(property, "Window");
	int32 which;
	EXPECT_EQ(specifier.FindInt32("index", &which), Y_OK);
	EXPECT_EQ(which, 3);

	// Popping moves the current index down but keeps the specifier in the message, which is why
	// SetCurrentSpecifier(0) still succeeds after all three were popped.
	ASSERT_EQ(message.PopSpecifier(), Y_OK);
	ASSERT_EQ(message.GetCurrentSpecifier(&index, nullptr, &form, &property), Y_OK);
	EXPECT_EQ(index, 1);
	EXPECT_EQ(form, Y_DIRECT_SPECIFIER);
	EXPECT_STREQ(property, "Poses");
	message.PopSpecifier();
	message.PopSpecifier();
	EXPECT_EQ(message.PopSpecifier(), Y_BAD_VALUE);
	EXPECT_EQ(message.GetCurrentSpecifier(&index), Y_BAD_SCRIPT_SYNTAX);
	EXPECT_EQ(message.SetCurrentSpecifier(0), Y_OK);
	EXPECT_EQ(message.SetCurrentSpecifier(3), Y_BAD_INDEX);
}

TEST(MessageTest, PointersAndMessengersStayInTheirProcess)
{
	int target = 0;
	YMessage message;
	ASSERT_EQ(message.AddPointer("source", &target), Y_OK);
	void* pointer = nullptr;
	ASSERT_EQ(message.FindPointer("source", &pointer), Y_OK);
	EXPECT_EQ(pointer, &target);

	// The same item as another process would have written it.
	const void* data;
	ssize_t size;
	ASSERT_EQ(message.FindData("source", Y_POINTER_TYPE, &data, &size), Y_OK);
	ASSERT_EQ(size, 16);
	uint8 foreign[16];
	memcpy(foreign, data, 16);
	// XOR with a non-zero value is sure to change the byte, whatever it held. A difference in the
	// item's second half is enough for it to count as foreign.
	foreign[8] ^= 0x5A;
	YMessage remote;
	remote.AddData("source", Y_POINTER_TYPE, foreign, 16);
	EXPECT_EQ(remote.FindPointer("source", &pointer), Y_NOT_ALLOWED);
	// The variable held &target from the earlier find, so null shows that the refused call cleared
	// it.
	EXPECT_EQ(pointer, nullptr);

	YMessenger invalid;
	ASSERT_EQ(message.AddMessenger("target", invalid), Y_OK);
	YMessenger found;
	EXPECT_EQ(message.FindMessenger("target", &found), Y_OK);
	EXPECT_EQ(found, invalid);
}

TEST(MessageTest, CopiesKeepFieldsAndDropInfo)
{
	YMessage message(Y_SIMPLE_DATA);
	EXPECT_FALSE(message.WasDropped());
	// Without drop information the point comes back as zeros, so callers need WasDropped to tell
	// that from a drop at the origin.
	Point none = message.DropPoint<Point>();
	EXPECT_EQ(none.x, 0);
	message.AddInt32("buttons", 1);
	ASSERT_EQ(message.SetDropInfo(y_point_data{100, 50}, y_point_data{4, 5}), Y_OK);
	EXPECT_TRUE(message.WasDropped());
	YMessage copy(message);
	EXPECT_TRUE(copy.WasDropped());
	EXPECT_FALSE(copy.WasDelivered());
	EXPECT_FALSE(copy.IsSourceWaiting());
	Point offset;
	// The result has the type of the offset passed in, though the values were set as y_point_data.
	Point where = copy.DropPoint(&offset);
	EXPECT_EQ(where.x, 100);
	EXPECT_EQ(where.y, 50);
	EXPECT_EQ(offset.x, 4);
	EXPECT_EQ(offset.y, 5);
	int32 buttons;
	EXPECT_EQ(copy.FindInt32("buttons", &buttons), Y_OK);
	// Nothing to reply to: the copy was never delivered.
	EXPECT_EQ(copy.SendReply(Y_REPLY), Y_BAD_REPLY);
	// The underscore counts only as the first character of the code, not as the last.
	EXPECT_TRUE(YMessage('_KYD').IsSystem());
	EXPECT_FALSE(YMessage('KYD_').IsSystem());
}

} // namespace
