// Attribute streams over real nodes in a temporary home: chains that copy,
// filter, buffer and transform attributes between folders, the byte-order twins
// read and written through a file node, built-in tables, and copies that stop
// short.
#include "services/AttributeStream.h"

#include "TemporaryHome.h"
#include "services/Attributes.h"

#include "storage/Node.h"
#include "support/ByteOrder.h"
#include "support/Errors.h"
#include "support/TypeConstants.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

using namespace YPrivate;

namespace {

constexpr uint32 kRectType = 'RECT';

// Four floats with no padding, 16 bytes in all. The attribute holds these raw bytes, so a test
// copies them into a Frame with memcpy before it looks at a field.
struct Frame
{
	float left, top, right, bottom;
};

// Every attribute of a node, by name: its type and bytes.
std::map<std::string, std::pair<uint32, std::string>> AttributesOf(YNode& node)
{
	std::map<std::string, std::pair<uint32, std::string>> result;
	// The node keeps its place among the attributes between calls. Without the rewind a second
	// listing of the same node would start where the last one ended.
	node.RewindAttrs();
	char name[Y_ATTR_NAME_LENGTH];
	while (node.GetNextAttrName(name) == Y_OK) {
		attr_info info;
		// EXPECT rather than ASSERT: a fatal assertion returns without a value, which this
		// function cannot do.
		EXPECT_EQ(node.GetAttrInfo(name, &info), Y_OK);
		// Sized from the attribute, so a terminating zero byte that was stored with a string is
		// part of the result and counts in comparisons.
		std::string data(info.size, '\0');
		EXPECT_EQ(node.ReadAttr(name, info.type, 0, data.data(), data.size()), info.size);
		result[name] = {info.type, data};
	}
	return result;
}

// Moves a frame by the offset the parameter points to; counts its calls.
struct Offset
{
	float by;
	int calls;
};

bool OffsetFrame(const char*, uint32 type, off_t size, void* data, void* params)
{
	Offset* offset = static_cast<Offset*>(params);
	// Counted before the type and size are looked at, so calls also shows attributes that are
	// refused.
	offset->calls++;
	if (type != kRectType || size != sizeof(Frame))
		return false;
	Frame* frame = static_cast<Frame*>(data);
	// Only the horizontal edges move, so the width stays: with by = 5, 10 to 110 becomes 15 to
	// 115.
	frame->left += offset->by;
	frame->right += offset->by;
	return true;
}

// A 20-byte record whose swap turns each of its five int32 fields around.
void SwapRecord(void* data)
{
	// Swaps in place and is told no size: the caller has to pass all 20 bytes. Running it twice
	// gives the first bytes back.
	int32* fields = static_cast<int32*>(data);
	for (int index = 0; index < 5; index++)
		fields[index] = swap_int32(fields[index]);
}

class AttributeStreamTest : public testing::Test
{
protected:
	// Gives each test a source folder with four attributes and a target folder with none. The
	// folders have to exist before the nodes are set to them, and a fatal failure here keeps the
	// test body from running.
	void SetUp() override
	{
		std::string folder = test_home::FreshFolder("streams");
		std::filesystem::create_directory(folder + "/source");
		std::filesystem::create_directory(folder + "/target");
		fSource.SetTo((folder + "/source").c_str());
		fTarget.SetTo((folder + "/target").c_str());
		ASSERT_EQ(fSource.InitCheck(), Y_OK);
		ASSERT_EQ(fTarget.InitCheck(), Y_OK);

		Write(fSource, kAttrWindowFrame, kRectType, &kFrame, sizeof(kFrame));
		Write(fSource, kAttrViewState, Y_RAW_TYPE, "view state", 10);
		Write(fSource, kAttrColumns, Y_RAW_TYPE, "columns", 7);
		// The size of 6 takes in the terminating zero; the 10 and 7 above cover just the
		// characters.
		Write(fSource, "_orc/comment", Y_STRING_TYPE, "hello", 6);
	}

	static void Write(YNode& node, const char* name, uint32 type, const void* data, size_t size)
	{
		// ASSERT works here because the function returns void, but it leaves only Write: the
		// calling test goes on after a failure.
		ASSERT_EQ(node.WriteAttr(name, type, 0, data, size), static_cast<ssize_t>(size)) << name;
	}

	static constexpr Frame kFrame = {10, 20, 110, 220};
	YNode fSource;
	YNode fTarget;
};

TEST_F(AttributeStreamTest, ChainCopiesFiltersAndTransforms)
{
	// The filter is given no count, so the null pointer has to end the list.
	const char* accepted[] = {kAttrWindowFrame, kAttrViewState, nullptr};
	Offset offset = {5, 0};
	{
		AttributeStreamFileNode sourceNode(&fSource);
		NamesToAcceptAttrFilter filter(accepted);
		AttributeStreamMemoryNode memory;
		SelectiveAttributeTransformer transformer(kAttrWindowFrame, OffsetFrame, &offset);
		AttributeStreamFileNode targetNode(&fTarget);
		// Data runs from right to left: the source offers four attributes, the filter lets two
		// through, the memory node buffers them, and the transformer shifts the frame on its way
		// to the target. Building the chain is enough to run the copy; no Drive call follows.
		targetNode << transformer << memory << filter << sourceNode;
	}

	auto copied = AttributesOf(fTarget);
	ASSERT_EQ(copied.size(), 2u);
	// Counted before the first use of [], which would insert an empty entry for a missing name and
	// hide the miss.
	ASSERT_EQ(copied.count(kAttrWindowFrame), 1u);
	Frame frame;
	ASSERT_EQ(copied[kAttrWindowFrame].second.size(), sizeof(frame));
	memcpy(&frame, copied[kAttrWindowFrame].second.data(), sizeof(frame));
	EXPECT_EQ(copied[kAttrWindowFrame].first, kRectType);
	EXPECT_EQ(frame.left, 15);
	EXPECT_EQ(frame.right, 115);
	EXPECT_EQ(frame.top, 20);
	EXPECT_EQ(copied[kAttrViewState].second, "view state");
	// The view state went through the same transformer without a call of the function.
	EXPECT_EQ(offset.calls, 1);

	// The source is only read.
	auto original = AttributesOf(fSource);
	EXPECT_EQ(original.size(), 4u);
	memcpy(&frame, original[kAttrWindowFrame].second.data(), sizeof(frame));
	EXPECT_EQ(frame.left, 10);
}

TEST_F(AttributeStreamTest, MemoryNodeBuffersWhatTheFilterLetsThrough)
{
	const char* accepted[] = {kAttrWindowFrame, kAttrViewState, nullptr};
	AttributeStreamFileNode sourceNode(&fSource);
	NamesToAcceptAttrFilter filter(accepted);
	AttributeStreamMemoryNode memory;
	memory << filter << sourceNode;

	// Contains answers with the attribute's size when name and type both match. The frame asked
	// for as raw data is a miss, 0, while Find marks a miss with -1.
	EXPECT_EQ(memory.Contains(kAttrWindowFrame, kRectType), off_t(sizeof(Frame)));
	EXPECT_EQ(memory.Contains(kAttrViewState, Y_RAW_TYPE), 10);
	EXPECT_EQ(memory.Contains(kAttrWindowFrame, Y_RAW_TYPE), 0);
	EXPECT_EQ(memory.Find(kAttrColumns, Y_RAW_TYPE), -1);
	EXPECT_EQ(memory.Find("_orc/comment", Y_STRING_TYPE), -1);
	// The source does hold the columns; the filter hides them from questions as well as from
	// copies.
	EXPECT_EQ(filter.Contains(kAttrColumns, Y_RAW_TYPE), 0);

	char buffer[32] = {};
	// The result is the size of the attribute, 10, not the 32 bytes of room.
	EXPECT_EQ(memory.Read(kAttrViewState, nullptr, Y_RAW_TYPE, sizeof(buffer), buffer), 10);
	EXPECT_EQ(std::string(buffer, 10), "view state");
	// Too small a buffer reads nothing.
	EXPECT_EQ(memory.Read(kAttrViewState, nullptr, Y_RAW_TYPE, 4, buffer), 0);

	// A second write of a name does not replace the first.
	memory.Write("_orc/twice", nullptr, Y_RAW_TYPE, 3, "one");
	memory.Write("_orc/twice", nullptr, Y_RAW_TYPE, 3, "two");
	EXPECT_EQ(memory.Read("_orc/twice", nullptr, Y_RAW_TYPE, sizeof(buffer), buffer), 3);
	EXPECT_EQ(std::string(buffer, 3), "one");
}

TEST_F(AttributeStreamTest, MemoryNodeReadsAMissByName)
{
	AttributeStreamFileNode sourceNode(&fSource);
	AttributeStreamMemoryNode memory;
	memory << sourceNode;
	// Shows that the copy is done before the next attribute is written; otherwise the read below
	// might not be a miss at all.
	ASSERT_EQ(memory.Contains(kAttrColumns, Y_RAW_TYPE), 7);

	// Written after the copy: the memory node asks its source for it by name,
	// whatever attribute the source handed out last.
	Write(fSource, "_orc/late", Y_RAW_TYPE, "late!", 5);
	char buffer[16] = {};
	EXPECT_EQ(memory.Read("_orc/late", nullptr, Y_RAW_TYPE, sizeof(buffer), buffer), 5);
	EXPECT_EQ(std::string(buffer, 5), "late!");
	EXPECT_EQ(memory.Contains("_orc/late", Y_RAW_TYPE), 5);
	// Neither the memory node nor its source has this name, so the read ends with 0 bytes.
	EXPECT_EQ(memory.Read("_orc/absent", nullptr, Y_RAW_TYPE, sizeof(buffer), buffer), 0);
}

TEST_F(AttributeStreamTest, TransformerReadsTransformOnlyWhatWasRead)
{
	Offset offset = {1, 0};
	AttributeStreamFileNode sourceNode(&fSource);
	SelectiveAttributeTransformer transformer(kAttrWindowFrame, OffsetFrame, &offset);
	// Nothing stands to the left of the transformer, so here attributes are pulled through it one
	// at a time with Read.
	transformer << sourceNode;

	Frame frame;
	EXPECT_EQ(transformer.Read(kAttrWindowFrame, nullptr, kRectType, sizeof(frame), &frame),
	          off_t(sizeof(frame)));
	// The function works on the caller's buffer after the bytes have arrived: 10 + 1 = 11.
	EXPECT_EQ(frame.left, 11);
	EXPECT_EQ(offset.calls, 1);

	char buffer[16] = {};
	EXPECT_EQ(transformer.Read(kAttrViewState, nullptr, Y_RAW_TYPE, 10, buffer), 10);
	EXPECT_EQ(std::string(buffer, 10), "view state");
	EXPECT_EQ(offset.calls, 1);

	// Nothing read, nothing transformed.
	ASSERT_EQ(fSource.RemoveAttr(kAttrWindowFrame), Y_OK);
	// The frame variable still holds the earlier value, so running the function on it would go
	// unnoticed but for the call count, which has to stay at 1.
	EXPECT_EQ(transformer.Read(kAttrWindowFrame, nullptr, kRectType, sizeof(frame), &frame), 0);
	EXPECT_EQ(offset.calls, 1);
}

TEST_F(AttributeStreamTest, FileNodeReadsEitherTwin)
{
	const int32 native[5] = {1, 2, 3, 4, 5};
	// The same record turned around, so that after SwapRecord either twin compares equal to
	// native.
	int32 bigEndian[5];
	for (int index = 0; index < 5; index++)
		bigEndian[index] = swap_int32(native[index]);
	AttributeStreamFileNode node(&fTarget);
	int32 record[5];

	// Each twin, when there is one, of the record's size or a size beside it
	// (a longer twin holds the record and more: it is not the record either).
	int32 longerNative[8] = {9, 9, 9, 9, 9, 9, 9, 9};
	int32 longerForeign[8];
	for (int index = 0; index < 8; index++)
		longerForeign[index] = swap_int32(longerNative[index]);
	struct Case
	{
		size_t nativeSize;  // 0: no native twin
		size_t foreignSize; // 0: no foreign twin
		off_t expected;
	} cases[] = {
	    {0, 20, 20},  // only the big-endian twin: read and swapped
	    {8, 20, 20},  // a native twin of the wrong size is passed over
	    {24, 20, 20}, // and so is a longer one
	    {20, 20, 20}, // the native twin wins
	    {8, 0, 0},    // neither at the right size
	    {32, 24, 0},  {0, 21, 0}, {0, 0, 0},
	};
	for (const Case& test : cases) {
		SCOPED_TRACE(testing::Message() << test.nativeSize << " " << test.foreignSize);
		// Clears what the previous case left. The results are not checked, since a case may have
		// written no twin or just one.
		fTarget.RemoveAttr(kAttrPoseInfo);
		fTarget.RemoveAttr(kAttrPoseInfoForeign);
		// Up to 20 bytes come from native, more from the 32-byte array, so that no write reads
		// past the end of its source.
		if (test.nativeSize != 0)
			Write(fTarget, kAttrPoseInfo, Y_RAW_TYPE, test.nativeSize <= 20 ? native : longerNative,
			      test.nativeSize);
		if (test.foreignSize != 0)
			Write(fTarget, kAttrPoseInfoForeign, Y_RAW_TYPE,
			      test.foreignSize == 20 ? bigEndian : longerForeign, test.foreignSize);
		// Zeroed, or the record read in an earlier case could pass for this one's.
		memset(record, 0, sizeof(record));
		// Traced for {8, 20, 20}: the native twin has 8 bytes instead of 20, so the foreign one is
		// read and SwapRecord turns it back into 1 to 5. For {32, 24, 0} neither size is 20 and
		// nothing is read.
		EXPECT_EQ(node.Read(kAttrPoseInfo, kAttrPoseInfoForeign, Y_RAW_TYPE, sizeof(record), record,
		                    SwapRecord),
		          test.expected);
		if (test.expected != 0) {
			EXPECT_EQ(memcmp(record, native, sizeof(record)), 0);
		}
	}
}

TEST_F(AttributeStreamTest, FileNodeWriteRemovesTheForeignTwinWhenWhole)
{
	const char record[20] = "a pose info record";
	AttributeStreamFileNode node(&fTarget);
	Write(fTarget, kAttrPoseInfoForeign, Y_RAW_TYPE, record, sizeof(record));

	// One byte over the largest attribute, which makes the native write fail.
	std::vector<char> tooLarge(Y_MAX_ATTR_SIZE + 1);
	EXPECT_LT(node.Write(kAttrPoseInfo, kAttrPoseInfoForeign, Y_RAW_TYPE, tooLarge.size(),
	                     tooLarge.data()),
	          0);
	attr_info info;
	// After a failed write the foreign twin is the only copy of the record left, so it has to
	// survive.
	EXPECT_EQ(fTarget.GetAttrInfo(kAttrPoseInfoForeign, &info), Y_OK);

	EXPECT_EQ(node.Write(kAttrPoseInfo, kAttrPoseInfoForeign, Y_RAW_TYPE, sizeof(record), record),
	          off_t(sizeof(record)));
	EXPECT_EQ(fTarget.GetAttrInfo(kAttrPoseInfo, &info), Y_OK);
	EXPECT_EQ(info.size, off_t(sizeof(record)));
	// Once the native twin is written whole the foreign one has to go, or the node would hold two
	// records that can disagree.
	EXPECT_NE(fTarget.GetAttrInfo(kAttrPoseInfoForeign, &info), Y_OK);
}

TEST_F(AttributeStreamTest, ShortWriteFailsTheCopy)
{
	std::vector<char> tooLarge(Y_MAX_ATTR_SIZE + 1, 'x');
	AttributeStreamMemoryNode memory;
	memory.Write("_orc/first", nullptr, Y_RAW_TYPE, 5, "first");
	// Placed between two small attributes to tell a copy that stops from one that skips: the first
	// arrives, the one after it does not.
	memory.Write("_orc/huge", nullptr, Y_RAW_TYPE, tooLarge.size(), tooLarge.data());
	memory.Write("_orc/after", nullptr, Y_RAW_TYPE, 5, "after");

	AttributeStreamFileNode targetNode(&fTarget);
	targetNode << memory;
	EXPECT_FALSE(targetNode.Drive());
	auto copied = AttributesOf(fTarget);
	EXPECT_EQ(copied.count("_orc/first"), 1u);
	EXPECT_EQ(copied.count("_orc/huge"), 0u);
	EXPECT_EQ(copied.count("_orc/after"), 0u);

	// The same attribute copies well in a chain of its own, so its absence above came from the
	// stop and not from the attribute.
	AttributeStreamMemoryNode fine;
	fine.Write("_orc/after", nullptr, Y_RAW_TYPE, 5, "after");
	AttributeStreamFileNode again(&fTarget);
	again << fine;
	EXPECT_TRUE(again.Drive());
	EXPECT_EQ(AttributesOf(fTarget).count("_orc/after"), 1u);
}

TEST_F(AttributeStreamTest, FileNodeCannotFeedAnotherFileNodeDirectly)
{
	AttributeStreamFileNode sourceNode(&fSource);
	AttributeStreamFileNode targetNode(&fTarget);
	// With a memory node between them, as in the first test, two file nodes do copy. Joined
	// directly they move nothing, and Drive says so.
	targetNode << sourceNode;
	EXPECT_FALSE(targetNode.Drive());
	EXPECT_TRUE(AttributesOf(fTarget).empty());

	// A node with no source at all fails in the same way.
	AttributeStreamFileNode lonely(&fTarget);
	EXPECT_FALSE(lonely.Drive());
}

TEST_F(AttributeStreamTest, TemplateNodeServesItsTable)
{
	AttributeStreamTemplateNode empty(nullptr, 0);
	EXPECT_EQ(empty.Next(), nullptr);

	// Built-in tables hold the big-endian twins.
	const int32 record[5] = {swap_int32(7), 0, 0, 0, 0};
	const AttributeTemplate table[] = {
	    {kAttrPoseInfoForeign, Y_RAW_TYPE, sizeof(record), reinterpret_cast<const char*>(record)},
	    {"_orc/comment", Y_STRING_TYPE, 6, "table"},
	};
	// The count has to match the rows of the table, which has no end marker.
	AttributeStreamTemplateNode templateNode(table, 2);
	EXPECT_EQ(templateNode.Contains("_orc/comment", Y_STRING_TYPE), 6);
	EXPECT_EQ(templateNode.Contains("_orc/comment", Y_RAW_TYPE), 0);

	AttributeStreamFileNode targetNode(&fTarget);
	targetNode << templateNode;
	auto copied = AttributesOf(fTarget);
	ASSERT_EQ(copied.size(), 2u);
	EXPECT_EQ(copied["_orc/comment"].second, std::string("table", 6));

	int32 read[5];
	// The target received only the foreign twin, so the read falls back to it and swaps the
	// record.
	EXPECT_EQ(targetNode.Read(kAttrPoseInfo, kAttrPoseInfoForeign, Y_RAW_TYPE, sizeof(read), read,
	                          SwapRecord),
	          off_t(sizeof(read)));
	EXPECT_EQ(read[0], 7);
}

} // namespace
