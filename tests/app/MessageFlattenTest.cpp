// The flattened form: round trips of every kind of item, the folder paths that
// refs carry, and damaged or hostile buffers, which must fail cleanly.
#include "app/Message.h"

#include "AppTestSupport.h"
#include "app/AppDefs.h"
#include "app/Messenger.h"
#include "app/PropertyInfo.h"
#include "support/DataIO.h"
#include "support/Errors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

using app_test::RunningLooper;

namespace {

std::string flatten(const YMessage& message)
{
	std::string bytes(static_cast<size_t>(message.FlattenedSize()), '\0');
	EXPECT_EQ(message.Flatten(bytes.data(), static_cast<ssize_t>(bytes.size())), Y_OK);
	return bytes;
}

YMessage sample()
{
	YMessage message('samp');
	message.AddInt32("int", -5);
	message.AddInt64("big", int64(1) << 50);
	message.AddBool("yes", true);
	message.AddString("text", "hello");
	message.AddString("text", "");
	message.AddFloat("float", 0.5f);
	message.AddData("raw", Y_RAW_TYPE, "\0\1\2", 3, false);
	entry_ref ref(2049, 77, "name with spaces");
	message.AddRef("refs", &ref);
	YMessage inner('innr');
	inner.AddString("deep", "value");
	message.AddMessage("inner", &inner);
	message.AddSpecifier("Entry");
	return message;
}

TEST(MessageFlattenTest, RoundTripKeepsEveryField)
{
	YMessage original = sample();
	std::string bytes = flatten(original);
	YMessage back;
	ASSERT_EQ(back.Unflatten(bytes.data(), static_cast<ssize_t>(bytes.size())), Y_OK);
	EXPECT_EQ(back.what, uint32('samp'));
	EXPECT_EQ(flatten(back), bytes);
	YMessage inner;
	ASSERT_EQ(back.FindMessage("inner", &inner), Y_OK);
	const char* deep;
	EXPECT_EQ(inner.FindString("deep", &deep), Y_OK);
	EXPECT_STREQ(deep, "value");
	entry_ref ref;
	ASSERT_EQ(back.FindRef("refs", &ref), Y_OK);
	EXPECT_EQ(ref, entry_ref(2049, 77, "name with spaces"));
	int32 index;
	const char* property;
	EXPECT_EQ(back.GetCurrentSpecifier(&index, nullptr, nullptr, &property), Y_OK);
	EXPECT_STREQ(property, "Entry");

	// The form without a size reads the length from the header.
	YMessage again;
	EXPECT_EQ(again.Unflatten(bytes.data()), Y_OK);
	EXPECT_EQ(flatten(again), bytes);
	// Bytes left behind a shorter rewrite do not spoil it.
	std::string padded = bytes + std::string(40, '\x7F');
	EXPECT_EQ(again.Unflatten(padded.data(), static_cast<ssize_t>(padded.size())), Y_OK);
}

// Every item of every field, as FindData gives it, and how each field is kept.
void expect_same_fields(const YMessage& expected, const YMessage& actual)
{
	EXPECT_EQ(actual.what, expected.what);
	ASSERT_EQ(actual.CountNames(Y_ANY_TYPE), expected.CountNames(Y_ANY_TYPE));
	const char* name;
	type_code type;
	int32 count;
	for (int32 f = 0; expected.GetInfo(Y_ANY_TYPE, f, &name, &type, &count) == Y_OK; f++) {
		SCOPED_TRACE(name);
		type_code actualType = 0;
		int32 actualCount = 0;
		bool fixed = false, actualFixed = true;
		ASSERT_EQ(expected.GetInfo(name, &type, &count, &fixed), Y_OK);
		ASSERT_EQ(actual.GetInfo(name, &actualType, &actualCount, &actualFixed), Y_OK);
		EXPECT_EQ(actualType, type);
		EXPECT_EQ(actualCount, count);
		EXPECT_EQ(actualFixed, fixed);
		for (int32 i = 0; i < count && i < actualCount; i++) {
			const void* want;
			const void* got;
			ssize_t wantSize, gotSize;
			ASSERT_EQ(expected.FindData(name, type, i, &want, &wantSize), Y_OK);
			ASSERT_EQ(actual.FindData(name, type, i, &got, &gotSize), Y_OK);
			ASSERT_EQ(gotSize, wantSize) << "item " << i;
			EXPECT_EQ(memcmp(got, want, static_cast<size_t>(wantSize)), 0) << "item " << i;
		}
	}
}

TEST(MessageFlattenTest, EveryTypeOfItemRoundTrips)
{
	struct
	{
		float x, y;
	} point = {1.5f, -2};
	struct
	{
		float left, top, right, bottom;
	} rect = {0, 1, 2, 3};
	YMessage inner('innr');
	inner.AddString("deep", "value");
	const property_info properties[] = {
	    {"Entry", {Y_GET_PROPERTY}, {Y_DIRECT_SPECIFIER}, "get Entry", 0, {Y_REF_TYPE}, {}, {}},
	    {}};
	YPropertyInfo flat(properties);
	RunningLooper running;
	YMessenger messenger(running.recorder);
	int anchors[3] = {};

	// Each adds the index-th of three items to a field of its own.
	struct Case
	{
		const char* name;
		std::function<status_t(YMessage&, const char*, int)> add;
	};
	const Case cases[] = {
	    {"int8", [](YMessage& m, const char* n, int i) { return m.AddInt8(n, int8(-i)); }},
	    {"uint8", [](YMessage& m, const char* n, int i) { return m.AddUInt8(n, uint8(200 + i)); }},
	    {"int16", [](YMessage& m, const char* n, int i) { return m.AddInt16(n, int16(-300 * i)); }},
	    {"uint16",
	     [](YMessage& m, const char* n, int i) { return m.AddUInt16(n, uint16(60000 + i)); }},
	    {"int32", [](YMessage& m, const char* n, int i) { return m.AddInt32(n, -70000 * i); }},
	    {"uint32",
	     [](YMessage& m, const char* n, int i) { return m.AddUInt32(n, 0xFFFFFF00u + i); }},
	    {"int64",
	     [](YMessage& m, const char* n, int i) { return m.AddInt64(n, -(int64(1) << 40) * i); }},
	    {"uint64",
	     [](YMessage& m, const char* n, int i) { return m.AddUInt64(n, ~uint64(0) - i); }},
	    {"bool", [](YMessage& m, const char* n, int i) { return m.AddBool(n, i % 2 == 0); }},
	    {"float", [](YMessage& m, const char* n, int i) { return m.AddFloat(n, 0.25f * i); }},
	    {"double", [](YMessage& m, const char* n, int i) { return m.AddDouble(n, -1e300 * i); }},
	    {"point", [&](YMessage& m, const char* n, int) { return m.AddPoint(n, point); }},
	    {"rect", [&](YMessage& m, const char* n, int) { return m.AddRect(n, rect); }},
	    {"string",
	     [](YMessage& m, const char* n, int i) {
		     return m.AddString(n, std::string(size_t(i) * 7, 'a' + char(i)).c_str());
	     }},
	    {"mime",
	     [](YMessage& m, const char* n, int i) {
		     const char* types[] = {"text/plain", "image/png", ""};
		     return m.AddData(n, Y_MIME_STRING_TYPE, types[i], ssize_t(strlen(types[i]) + 1),
		                      false);
	     }},
	    {"pointer",
	     [&](YMessage& m, const char* n, int i) { return m.AddPointer(n, &anchors[i]); }},
	    {"messenger", [&](YMessage& m, const char* n,
	                      int i) { return m.AddMessenger(n, i == 1 ? YMessenger() : messenger); }},
	    {"ref",
	     [](YMessage& m, const char* n, int i) {
		     entry_ref ref(2049, 500 + i, i == 2 ? nullptr : "a name");
		     return m.AddRef(n, &ref);
	     }},
	    {"message", [&](YMessage& m, const char* n, int) { return m.AddMessage(n, &inner); }},
	    {"flat", [&](YMessage& m, const char* n, int) { return m.AddFlat(n, &flat); }},
	    {"fixed raw",
	     [](YMessage& m, const char* n, int i) {
		     char bytes[5] = {char(i), 1, 2, 3, char(0xFF)};
		     return m.AddData(n, Y_RAW_TYPE, bytes, sizeof(bytes));
	     }},
	    {"sized raw",
	     [](YMessage& m, const char* n, int i) {
		     std::string bytes(size_t(i) * 1000, char(i));
		     return m.AddData(n, 'BLOB', bytes.data(), ssize_t(bytes.size()), false);
	     }},
	    {"fixed strings",
	     [](YMessage& m, const char* n, int i) {
		     char text[3] = {'a', char('a' + i), '\0'};
		     return m.AddData(n, Y_STRING_TYPE, text, 3, true);
	     }},
	};
	YMessage all('evry');
	for (const Case& c : cases) {
		YMessage one('one ');
		for (int i = 0; i < 3; i++) {
			ASSERT_EQ(c.add(one, c.name, i), Y_OK) << c.name << " " << i;
			ASSERT_EQ(c.add(all, c.name, i), Y_OK) << c.name << " " << i;
		}
		SCOPED_TRACE(c.name);
		std::string bytes = flatten(one);
		YMessage back;
		ASSERT_EQ(back.Unflatten(bytes.data(), static_cast<ssize_t>(bytes.size())), Y_OK);
		expect_same_fields(one, back);
		EXPECT_EQ(flatten(back), bytes);
	}
	std::string bytes = flatten(all);
	YMessage back;
	ASSERT_EQ(back.Unflatten(bytes.data(), static_cast<ssize_t>(bytes.size())), Y_OK);
	expect_same_fields(all, back);
	EXPECT_EQ(flatten(back), bytes);
	// The typed calls read them back as they went in.
	void* pointer = nullptr;
	EXPECT_EQ(back.FindPointer("pointer", 2, &pointer), Y_OK);
	EXPECT_EQ(pointer, &anchors[2]);
	YMessenger found;
	EXPECT_EQ(back.FindMessenger("messenger", 0, &found), Y_OK);
	EXPECT_EQ(found, messenger);
	entry_ref ref;
	EXPECT_EQ(back.FindRef("ref", 1, &ref), Y_OK);
	EXPECT_EQ(ref, entry_ref(2049, 501, "a name"));
	YPropertyInfo flatBack;
	EXPECT_EQ(back.FindFlat("flat", 1, &flatBack), Y_OK);
	EXPECT_EQ(flatBack.CountProperties(), 1);
	int64 big;
	EXPECT_EQ(back.FindInt64("int64", 2, &big), Y_OK);
	EXPECT_EQ(big, -(int64(1) << 41));
}

// The flattened form, laid out by hand from its description in Message.h.
// A message read from its flattened form keeps all its fields in one block. A
// copy of it changed field by field (items added to a field in the middle and
// to two fields in turns, a longer item, a rename, removals) must flatten to
// the bytes of the same message built afresh, leave its original as it was,
// and keep what was found in a field that only grew readable.
TEST(MessageFlattenTest, FieldsReadInOneBlockChangeOneByOne)
{
	YMessage read;
	ASSERT_EQ(
	    read.Unflatten(flatten(sample()).data(), static_cast<ssize_t>(flatten(sample()).size())),
	    Y_OK);
	const std::string original = flatten(read);
	ASSERT_EQ(original, flatten(sample()));

	YMessage changed(read);
	const char* hello = nullptr;
	ASSERT_EQ(changed.FindString("text", 0, &hello), Y_OK);
	for (int i = 0; i < 300; i++) {
		ASSERT_EQ(changed.AddString("text", "more text"), Y_OK);
		ASSERT_EQ(changed.AddInt32("int", i), Y_OK);
	}
	ASSERT_EQ(changed.ReplaceString("text", 1, "no longer empty"), Y_OK);
	ASSERT_EQ(changed.Rename("float", "a longer name than before"), Y_OK);
	ASSERT_EQ(changed.RemoveData("int", 0), Y_OK);
	ASSERT_EQ(changed.RemoveName("yes"), Y_OK);
	ASSERT_EQ(changed.AddInt64("big", 7), Y_OK);

	YMessage built('samp');
	for (int i = 0; i < 300; i++)
		built.AddInt32("int", i);
	built.AddInt64("big", int64(1) << 50);
	built.AddInt64("big", 7);
	built.AddString("text", "hello");
	built.AddString("text", "no longer empty");
	for (int i = 0; i < 300; i++)
		built.AddString("text", "more text");
	built.AddFloat("a longer name than before", 0.5f);
	built.AddData("raw", Y_RAW_TYPE, "\0\1\2", 3, false);
	entry_ref ref(2049, 77, "name with spaces");
	built.AddRef("refs", &ref);
	YMessage inner('innr');
	inner.AddString("deep", "value");
	built.AddMessage("inner", &inner);
	built.AddSpecifier("Entry");

	EXPECT_EQ(flatten(changed), flatten(built));
	EXPECT_EQ(flatten(YMessage(changed)), flatten(built));
	EXPECT_EQ(flatten(read), original);
	EXPECT_STREQ(hello, "hello");
	entry_ref found;
	ASSERT_EQ(changed.FindRef("refs", &found), Y_OK);
	EXPECT_STREQ(found.name, "name with spaces");
}

TEST(MessageFlattenTest, TheLayoutIsTheDocumentedOne)
{
	std::string expected;
	auto u8 = [&](uint8 value) { expected.push_back(char(value)); };
	auto u16 = [&](uint16 value) {
		u8(uint8(value));
		u8(uint8(value >> 8));
	};
	auto u32 = [&](uint32 value) {
		u16(uint16(value));
		u16(uint16(value >> 16));
	};
	u32(0x314D5A4F);
	u32(0); // the total, set below
	u32('gold');
	u32(0);
	u32(0xFFFFFFFF); // no specifier
	u32(2);
	// A fixed-size field of two int32 items.
	u32(Y_INT32_TYPE);
	u8(1);
	u8(1);
	u16(0);
	u32(2);
	expected += "n";
	u32(4);
	u32(1);
	u32(uint32(-2));
	// A string field.
	u32(Y_STRING_TYPE);
	u8(0);
	u8(5);
	u16(0);
	u32(2);
	expected += "texts";
	u32(3);
	expected += std::string("hi\0", 3);
	u32(1);
	expected += std::string("\0", 1);
	uint32 total = uint32(expected.size());
	memcpy(expected.data() + 4, &total, 4);

	YMessage message('gold');
	message.AddInt32("n", 1);
	message.AddInt32("n", -2);
	message.AddString("texts", "hi");
	message.AddString("texts", "");
	EXPECT_EQ(message.FlattenedSize(), ssize_t(expected.size()));
	EXPECT_EQ(flatten(message), expected);
	YMessage back;
	ASSERT_EQ(back.Unflatten(expected.data(), ssize_t(expected.size())), Y_OK);
	expect_same_fields(message, back);
}

// The corpus was written by an earlier build: each valid message reads and
// writes again to the very same bytes.
TEST(MessageFlattenTest, StoredMessagesKeepTheirBytes)
{
	for (const char* file : {"empty", "numbers", "texts-refs", "nested"}) {
		SCOPED_TRACE(file);
		std::ifstream in(std::string(APP_MESSAGE_CORPUS) + "/" + file, std::ios::binary);
		std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
		ASSERT_FALSE(stored.empty());
		YMessage message;
		ASSERT_EQ(message.Unflatten(stored.data(), ssize_t(stored.size())), Y_OK);
		EXPECT_EQ(flatten(message), stored);
	}
}

// Items of a fixed-size field are read in one piece, but every item of a type
// with more than a size to check is still checked.
TEST(MessageFlattenTest, ADamagedItemInAFixedArrayIsFound)
{
	RunningLooper running;
	YMessage message('arry');
	for (int i = 0; i < 3; i++)
		ASSERT_EQ(message.AddMessenger("targets", YMessenger(running.recorder)), Y_OK);
	std::string bytes = flatten(message);
	YMessage back;
	ASSERT_EQ(back.Unflatten(bytes.data(), ssize_t(bytes.size())), Y_OK);
	// Header, field head, "targets", item size; then the third messenger,
	// whose flags word (at 12 in it) takes a bit no messenger has.
	size_t third = 24 + 12 + 7 + 4 + 2 * Y_MESSENGER_FLATTENED_SIZE;
	bytes[third + 12] = char(0x80);
	back.MakeEmpty();
	back.what = 'keep';
	EXPECT_EQ(back.Unflatten(bytes.data(), ssize_t(bytes.size())), Y_BAD_DATA);
	EXPECT_EQ(back.what, uint32('keep'));
	EXPECT_TRUE(back.IsEmpty());
}

TEST(MessageFlattenTest, BuffersAndStreams)
{
	YMessage original = sample();
	ssize_t size = original.FlattenedSize();
	std::vector<char> small(static_cast<size_t>(size) - 1);
	EXPECT_EQ(original.Flatten(small.data(), size - 1), Y_BAD_VALUE);

	YMallocIO stream;
	ssize_t written = 0;
	ASSERT_EQ(original.Flatten(&stream, &written), Y_OK);
	EXPECT_EQ(written, size);
	original.Flatten(&stream);
	stream.Seek(0, SEEK_SET);
	YMessage first, second;
	ASSERT_EQ(first.Unflatten(&stream), Y_OK);
	ASSERT_EQ(second.Unflatten(&stream), Y_OK);
	EXPECT_EQ(flatten(second), flatten(original));
	YMessage third;
	EXPECT_NE(third.Unflatten(&stream), Y_OK);
}

// A flattened ref carries its folder's path, and the receiving side learns it.
std::vector<std::pair<std::string, std::string>> sLearnt;

std::string test_folder_path(const entry_ref& ref)
{
	return ref.directory == 77 ? "/some/folder" : "";
}

void test_learn(const entry_ref& ref, const char* path)
{
	sLearnt.emplace_back(ref.name != nullptr ? ref.name : "", path);
}

TEST(MessageFlattenTest, RefsCarryTheirFolderPath)
{
	entry_ref_folder_path_hook registryPath;
	entry_ref_learn_folder_hook registryLearn;
	get_entry_ref_path_hooks(&registryPath, &registryLearn);
	set_entry_ref_path_hooks(test_folder_path, test_learn);
	entry_ref known(1, 77, "a"), unknown(1, 78, "b");
	YMessage message;
	message.AddRef("refs", &known);
	message.AddRef("refs", &unknown);
	std::string bytes = flatten(message);
	EXPECT_NE(bytes.find("/some/folder"), std::string::npos);
	sLearnt.clear();
	YMessage back;
	ASSERT_EQ(back.Unflatten(bytes.data(), static_cast<ssize_t>(bytes.size())), Y_OK);
	set_entry_ref_path_hooks(registryPath, registryLearn);
	ASSERT_EQ(sLearnt.size(), 1u);
	EXPECT_EQ(sLearnt[0].first, "a");
	EXPECT_EQ(sLearnt[0].second, "/some/folder");
	entry_ref second;
	ASSERT_EQ(back.FindRef("refs", 1, &second), Y_OK);
	EXPECT_EQ(second, unknown);
}

TEST(MessageFlattenTest, TheDefaultRegistryResolvesRealFolders)
{
	struct stat st;
	ASSERT_EQ(stat("/tmp", &st), 0);
	entry_ref ref(static_cast<device_t>(st.st_dev), static_cast<inode_t>(st.st_ino), "x");
	entry_ref_learn_folder(ref, "/tmp");
	EXPECT_EQ(entry_ref_folder_path(ref), "/tmp");
	// A path that does not hold that folder is not believed.
	entry_ref other(ref.device, ref.directory + 12345, "y");
	entry_ref_learn_folder(other, "/tmp");
	EXPECT_EQ(entry_ref_folder_path(other), "");
}

TEST(MessageFlattenTest, EveryTruncationFailsAndLeavesTheMessage)
{
	std::string bytes = flatten(sample());
	for (size_t length = 0; length < bytes.size(); length++) {
		YMessage target('keep');
		target.AddInt32("mine", 1);
		EXPECT_NE(target.Unflatten(bytes.data(), static_cast<ssize_t>(length)), Y_OK) << length;
		EXPECT_EQ(target.what, uint32('keep'));
		EXPECT_TRUE(target.HasData("mine", Y_INT32_TYPE));
	}
}

TEST(MessageFlattenTest, DamagedBytesNeverCrash)
{
	std::string bytes = flatten(sample());
	int accepted = 0;
	for (size_t at = 0; at < bytes.size(); at++) {
		for (uint8 value : {uint8(0x00), uint8(0xFF), uint8(bytes[at] ^ 0x01)}) {
			std::string damaged = bytes;
			damaged[at] = static_cast<char>(value);
			YMessage target;
			if (target.Unflatten(damaged.data(), static_cast<ssize_t>(damaged.size())) == Y_OK) {
				accepted++;
				// Whatever was accepted is a sound message that flattens again.
				std::string again = flatten(target);
				YMessage reread;
				EXPECT_EQ(reread.Unflatten(again.data(), static_cast<ssize_t>(again.size())), Y_OK);
			}
		}
	}
	// Changes inside item bytes (a number, a letter) are still messages.
	EXPECT_GT(accepted, 0);
	YMessage target;
	EXPECT_EQ(target.Unflatten("not a message at all", 20), Y_NOT_A_MESSAGE);
	EXPECT_EQ(target.Unflatten(nullptr, 10), Y_BAD_VALUE);
}

TEST(MessageFlattenTest, HostileCountsAreRefusedWithoutAllocating)
{
	// A header that claims a million fields of a million items in 64 bytes.
	std::string bytes = flatten(YMessage('host'));
	bytes.resize(64, '\0');
	bytes[4] = 64;
	bytes[20] = bytes[21] = bytes[22] = '\x7F';
	YMessage target;
	EXPECT_EQ(target.Unflatten(bytes.data(), 64), Y_BAD_DATA);

	YMessage one('host');
	one.AddData("blob", 'BLOB', "abcd", 4, true);
	std::string field = flatten(one);
	// The item count of the only field (after the 24-byte header, type,
	// flags, name length, reserved).
	field[24 + 8] = field[24 + 9] = field[24 + 10] = '\x7F';
	EXPECT_EQ(target.Unflatten(field.data(), static_cast<ssize_t>(field.size())), Y_BAD_DATA);
}

TEST(MessageFlattenTest, NestingIsLimited)
{
	YMessage innermost('leaf');
	YMessage current = innermost;
	int depth = 0;
	for (; depth < 40; depth++) {
		YMessage outer('node');
		if (outer.AddMessage("child", &current) != Y_OK)
			break;
		current = outer;
	}
	EXPECT_GE(depth, Y_MESSAGE_MAX_DEPTH - 1);
	EXPECT_LT(depth, 40);
	std::string bytes = flatten(current);
	YMessage back;
	EXPECT_EQ(back.Unflatten(bytes.data(), static_cast<ssize_t>(bytes.size())), Y_OK);
}

} // namespace
