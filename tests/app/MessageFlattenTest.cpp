// The flattened form: round trips of every kind of item, the folder paths that
// refs carry, and damaged or hostile buffers, which must fail cleanly.
#include "app/Message.h"

#include "app/Messenger.h"
#include "support/DataIO.h"
#include "support/Errors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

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
