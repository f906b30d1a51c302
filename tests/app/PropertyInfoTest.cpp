// YPropertyInfo: matching requests against a table, and the flattened table,
// including damaged ones.
#include "app/PropertyInfo.h"

#include "app/AppDefs.h"
#include "app/Message.h"
#include "support/Errors.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The empty row ends the table and is not counted, leaving rows 0 to 3. An empty command list, as
// in "Poses", accepts every command. The two "Entry" rows differ in their commands and specifier
// forms, so a search must go on after a matching name.
const property_info kPoses[] = {
    {"Path", {Y_GET_PROPERTY}, {Y_DIRECT_SPECIFIER}, "get Path", 0, {Y_REF_TYPE}, {}, {}},
    {"Entry", {Y_COUNT_PROPERTIES}, {Y_DIRECT_SPECIFIER}, "count Entry", 0, {Y_INT32_TYPE}, {}, {}},
    {"Entry",
     {Y_GET_PROPERTY},
     {Y_DIRECT_SPECIFIER, Y_INDEX_SPECIFIER, 'sprv', 'snxt'},
     "get Entry",
     0,
     {Y_REF_TYPE},
     {},
     {}},
    {"Poses", {}, {Y_DIRECT_SPECIFIER}, "the view", 0, {}, {{{{"pair", Y_INT32_TYPE}}}}, {}},
    {}};

TEST(PropertyInfoTest, FindMatchByPropertyCommandFormAndIndex)
{
	YPropertyInfo info(kPoses);
	EXPECT_EQ(info.CountProperties(), 4);
	YMessage get(Y_GET_PROPERTY), count(Y_COUNT_PROPERTIES), set(Y_SET_PROPERTY);
	// One request and the row it should find, with -1 for none. Counting "Entry", for example,
	// skips row 0 by its name and stops at row 1, while getting it with 'snxt' fails row 1 by
	// command and reaches row 2.
	struct Case
	{
		YMessage* message;
		int32 index, form;
		const char* property;
		int32 row;
	} cases[] = {
	    {&get, 0, Y_DIRECT_SPECIFIER, "Path", 0},
	    {&get, 0, Y_INDEX_SPECIFIER, "Path", -1},
	    {&count, 0, Y_DIRECT_SPECIFIER, "Entry", 1},
	    {&get, 0, 'snxt', "Entry", 2},
	    {&set, 0, Y_DIRECT_SPECIFIER, "Entry", -1},
	    {&get, 0, Y_DIRECT_SPECIFIER, "entry", -1}, // names are case-sensitive
	    {&get, 1, Y_DIRECT_SPECIFIER, "Entry",
	     -1}, // an outer specifier needs a row without commands
	    {&get, 1, Y_DIRECT_SPECIFIER, "Poses", 3},
	    {&set, 0, Y_DIRECT_SPECIFIER, "Poses", 3},
	};
	for (const Case& test : cases) {
		EXPECT_EQ(info.FindMatch(test.message, test.index, nullptr, test.form, test.property),
		          test.row)
		    << test.property << " " << test.index;
	}
}

TEST(PropertyInfoTest, FlattensAndRejectsDamage)
{
	YPropertyInfo info(kPoses);
	YMessage suites;
	// Passes the table through a message and back, so the checks below read names and nested lists
	// rebuilt from bytes alone.
	ASSERT_EQ(suites.AddFlat("messages", &info), Y_OK);
	YPropertyInfo back;
	ASSERT_EQ(suites.FindFlat("messages", &back), Y_OK);
	ASSERT_EQ(back.CountProperties(), 4);
	EXPECT_STREQ(back.Properties()[2].name, "Entry");
	EXPECT_EQ(back.Properties()[2].specifiers[3], uint32('snxt'));
	EXPECT_STREQ(back.Properties()[3].ctypes[0].pairs[0].name, "pair");
	YMessage get(Y_GET_PROPERTY);
	EXPECT_EQ(back.FindMatch(&get, 0, nullptr, Y_INDEX_SPECIFIER, "Entry"), 2);

	std::string bytes(static_cast<size_t>(info.FlattenedSize()), '\0');
	ASSERT_EQ(info.Flatten(bytes.data(), static_cast<ssize_t>(bytes.size())), Y_OK);
	// Tries every proper prefix, from no bytes to one short of the whole. Each must be refused and
	// leave an empty table, not the rows read before the data ran out.
	for (size_t length = 0; length < bytes.size(); length++) {
		YPropertyInfo damaged;
		EXPECT_NE(
		    damaged.Unflatten(Y_PROPERTY_INFO_TYPE, bytes.data(), static_cast<ssize_t>(length)),
		    Y_OK);
		EXPECT_EQ(damaged.CountProperties(), 0);
	}
	YPropertyInfo wrong;
	// The bytes are complete here, so only the type code can be the reason for the refusal.
	EXPECT_EQ(wrong.Unflatten(Y_RAW_TYPE, bytes.data(), static_cast<ssize_t>(bytes.size())),
	          Y_BAD_TYPE);
}

} // namespace
