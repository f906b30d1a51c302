// View states and list columns in their stream and message forms, written
// here and read back, from the other byte order, and damaged.
#include "poseview/ViewState.h"

#include "services/Utilities.h"

#include "app/Message.h"
#include "support/ByteOrder.h"
#include "support/DataIO.h"
#include "support/TypeConstants.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace YPrivate;

namespace {

// Hands back the same stream at position 0, so a test can archive into it and read it in one
// expression. Archiving leaves the position after the last byte written, and a read from there
// would find no record.
YMallocIO* Rewound(YMallocIO& stream)
{
	stream.Seek(0, SEEK_SET);
	return &stream;
}

// The bytes of a stream with the 4-byte fields at the given offsets swapped,
// as the big-endian twin holds them.
void SwapWords(YMallocIO& stream, std::initializer_list<size_t> offsets)
{
	// The bytes are copied out first because the stream is emptied below before it is written
	// again. Words go through memcpy since offsets such as 13 are not aligned for a uint32.
	std::vector<char> bytes(static_cast<const char*>(stream.Buffer()),
	                        static_cast<const char*>(stream.Buffer()) + stream.BufferLength());
	for (size_t offset : offsets) {
		uint32 word;
		memcpy(&word, bytes.data() + offset, 4);
		word = swap_uint32(word);
		memcpy(bytes.data() + offset, &word, 4);
	}
	// Emptying and seeking to 0 make the swapped bytes replace the record instead of following it.
	stream.SetSize(0);
	stream.Seek(0, SEEK_SET);
	stream.Write(bytes.data(), bytes.size());
}

YViewState SampleState()
{
	// Each field whose default is checked in DefaultsAndSaving gets a different value here, so a
	// field lost on the way through a stream or message cannot pass by falling back to its
	// default.
	YViewState state;
	state.SetViewMode(kMiniIconMode);
	state.SetLastIconMode(kIconMode);
	state.SetListOrigin(YPoint(0, 340));
	state.SetIconOrigin(YPoint(-20, 15.5f));
	state.SetPrimarySort(AttrHashString("_stat/size", 'OFFT'));
	state.SetPrimarySortType('OFFT');
	state.SetSecondarySort(AttrHashString("_stat/name", 'CSTR'));
	state.SetSecondarySortType('CSTR');
	state.SetReverseSort(true);
	return state;
}

void ExpectSameState(const YViewState& a, const YViewState& b)
{
	// These are EXPECTs, so one differing field does not hide the others in the report.
	EXPECT_EQ(a.ViewMode(), b.ViewMode());
	EXPECT_EQ(a.LastIconMode(), b.LastIconMode());
	EXPECT_EQ(a.ListOrigin(), b.ListOrigin());
	EXPECT_EQ(a.IconOrigin(), b.IconOrigin());
	EXPECT_EQ(a.PrimarySort(), b.PrimarySort());
	EXPECT_EQ(a.PrimarySortType(), b.PrimarySortType());
	EXPECT_EQ(a.SecondarySort(), b.SecondarySort());
	EXPECT_EQ(a.SecondarySortType(), b.SecondarySortType());
	EXPECT_EQ(a.ReverseSort(), b.ReverseSort());
}

TEST(ViewStateTest, DefaultsAndSaving)
{
	YViewState state;
	EXPECT_EQ(state.ViewMode(), kListMode);
	EXPECT_EQ(state.LastIconMode(), 0u);
	EXPECT_EQ(state.ListOrigin(), YPoint(0, 0));
	EXPECT_EQ(state.IconOrigin(), YPoint(0, 0));
	// This is the hash of "_stat/name" with type 'CSTR', the same number ColumnTest expects for
	// the Name column, so a fresh state sorts by name. It is written as a literal so that a change
	// of the hash function shows here.
	EXPECT_EQ(state.PrimarySort(), 0xEFD3DD52u);
	EXPECT_EQ(state.PrimarySortType(), static_cast<uint32>('CSTR'));
	EXPECT_EQ(state.SecondarySort(), 0u);
	EXPECT_FALSE(state.ReverseSort());
	EXPECT_FALSE(state.StateNeedsSaving());
	// Setting the value a field already holds must not mark the state for saving; a real change
	// must, until MarkSaved clears it.
	state.SetViewMode(kListMode);
	EXPECT_FALSE(state.StateNeedsSaving()) << "unchanged";
	state.SetReverseSort(true);
	EXPECT_TRUE(state.StateNeedsSaving());
	state.MarkSaved();
	EXPECT_FALSE(state.StateNeedsSaving());
}

TEST(ViewStateTest, StreamBothOrdersAndDamage)
{
	const YViewState written = SampleState();
	YMallocIO stream;
	written.ArchiveToStream(&stream);
	// Twelve 4-byte fields at offsets 0 to 44 take 48 bytes: key, version, two modes, two points
	// of two floats each, and four sort words. The reverse-sort flag adds one byte, making 49.
	ASSERT_EQ(stream.BufferLength(), 49u);
	uint32 key;
	memcpy(&key, stream.Buffer(), 4);
	EXPECT_EQ(key, AttrHashString("YViewState", 'OPTR'));

	std::unique_ptr<YViewState> native(YViewState::InstantiateFromStream(Rewound(stream)));
	ASSERT_TRUE(native);
	ExpectSameState(*native, written);
	EXPECT_FALSE(native->StateNeedsSaving());
	// With the flag set the reader expects swapped words, so a key in native order does not match
	// and nothing is built.
	EXPECT_EQ(YViewState::InstantiateFromStream(Rewound(stream), true), nullptr)
	    << "native bytes read as foreign";

	YMallocIO foreign;
	written.ArchiveToStream(&foreign);
	// Every 4-byte field is swapped, the floats included. The byte at offset 48 stays as it is,
	// since a single byte has no order.
	SwapWords(foreign, {0, 4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44});
	std::unique_ptr<YViewState> swapped(YViewState::InstantiateFromStream(Rewound(foreign), true));
	ASSERT_TRUE(swapped);
	ExpectSameState(*swapped, written);

	// Damage: a mode no view stores, a wrong version, a record cut short.
	struct Case
	{
		const char* what;
		size_t offset; // a 4-byte field to overwrite, or the length to cut to
		uint32 value;
		bool cut;
	} cases[] = {
	    {"no-icons mode", 8, kNoIconsMode, false},
	    {"no mode at all", 8, 0, false},
	    {"unknown last mode", 12, 'Tbad', false},
	    {"version", 4, 11, false},
	    {"cut", 48, 0, true},
	    {"header only", 8, 0, true},
	    {"empty", 0, 0, true},
	};
	// Each case damages a fresh archive, so a refusal comes from that one change. Cutting to 48
	// drops just the last byte: the twelve words are whole, yet the record must still be refused.
	for (const Case& c : cases) {
		YMallocIO damaged;
		written.ArchiveToStream(&damaged);
		if (c.cut)
			damaged.SetSize(c.offset);
		else
			damaged.WriteAt(c.offset, &c.value, 4);
		EXPECT_EQ(YViewState::InstantiateFromStream(Rewound(damaged)), nullptr) << c.what;
	}
}

TEST(ViewStateTest, Message)
{
	const YViewState written = SampleState();
	YMessage message;
	written.ArchiveToMessage(message);
	std::unique_ptr<YViewState> read(YViewState::InstantiateFromMessage(message));
	ASSERT_TRUE(read);
	ExpectSameState(*read, written);

	// The damage is done to copies, so each refusal has a single cause and the good message stays
	// as it was. The mode that is refused in a stream must be refused here too.
	YMessage hidden(message);
	hidden.ReplaceInt32("ViewState:fViewMode", static_cast<int32>(kNoIconsMode));
	EXPECT_EQ(YViewState::InstantiateFromMessage(hidden), nullptr);
	YMessage oldVersion(message);
	oldVersion.ReplaceInt32("ViewState:version", 9);
	EXPECT_EQ(YViewState::InstantiateFromMessage(oldVersion), nullptr);
	// An empty message has none of the fields, and the result is null rather than a state made of
	// defaults.
	EXPECT_EQ(YViewState::InstantiateFromMessage(YMessage()), nullptr);
}

void ExpectSameColumn(const YColumn& a, const YColumn& b)
{
	EXPECT_STREQ(a.Title(), b.Title());
	EXPECT_EQ(a.Offset(), b.Offset());
	EXPECT_EQ(a.Width(), b.Width());
	EXPECT_EQ(a.Alignment(), b.Alignment());
	EXPECT_STREQ(a.AttrName(), b.AttrName());
	EXPECT_EQ(a.AttrHash(), b.AttrHash());
	EXPECT_EQ(a.AttrType(), b.AttrType());
	EXPECT_EQ(a.StatField(), b.StatField());
	EXPECT_EQ(a.Editable(), b.Editable());
}

TEST(ColumnTest, StreamSetBothOrders)
{
	// The arguments run title, offset, width, alignment, attribute name, attribute type, stat
	// field, editable. The two columns differ in each of them except the stat field.
	const YColumn name("Name", 40, 145, 0, "_stat/name", 'CSTR', true, true);
	const YColumn size("", 200, 80, 1, "_stat/size", 'OFFT', true, false);
	EXPECT_EQ(name.AttrHash(), 0xEFD3DD52u);

	YMallocIO stream;
	name.ArchiveToStream(&stream);
	size.ArchiveToStream(&stream);
	// The stream is rewound once for both columns. The second read starts where the first stopped,
	// so each must consume exactly its own record; the third finds the end and returns null.
	Rewound(stream);
	std::unique_ptr<YColumn> first(YColumn::InstantiateFromStream(&stream));
	std::unique_ptr<YColumn> second(YColumn::InstantiateFromStream(&stream));
	ASSERT_TRUE(first && second);
	ExpectSameColumn(*first, name);
	ExpectSameColumn(*second, size);
	EXPECT_EQ(YColumn::InstantiateFromStream(&stream), nullptr) << "past the set";

	// The second column's title is empty: 00 00 00 00 00 after its header.
	YMallocIO one;
	size.ArchiveToStream(&one);
	// Offset 8 follows the key and version. The stored length does not count the terminator, so an
	// empty title is a zero length of four bytes and then one NUL.
	EXPECT_EQ(memcmp(static_cast<const char*>(one.Buffer()) + 8, "\0\0\0\0\0", 5), 0);
	// Its foreign-order twin: key, version, length, offset, width,
	// alignment, name length, hash, type.
	const size_t nameAt = 8 + 5 + 12;
	// nameAt is 8 for the header, 5 for the empty title and 12 for offset, width and alignment,
	// which is 25. "_stat/size" with its NUL takes 11 bytes after the 4-byte length, so the hash
	// lies at 40 and the type at 44. Text and flags are single bytes and are not swapped.
	SwapWords(one, {0, 4, 8, 13, 17, 21, nameAt, nameAt + 4 + 11, nameAt + 4 + 11 + 4});
	std::unique_ptr<YColumn> swapped(YColumn::InstantiateFromStream(Rewound(one), true));
	ASSERT_TRUE(swapped);
	ExpectSameColumn(*swapped, size);
}

TEST(ColumnTest, Limits)
{
	// The cases sit on both sides of the limits: a width of 10000 passes and 10000.5 fails,
	// alignments 0 to 2 pass and -1 and 3 fail, a title of 500 characters passes and 501 fails.
	struct Case
	{
		std::string title;
		float offset, width;
		int32 alignment;
		bool accepted;
	} cases[] = {
	    {"Size", 10000, 10000, 2, true},
	    {"Size", 0, 10000.5f, 0, false},
	    {"Size", -1, 50, 0, false},
	    {"Size", 0, 50, 3, false},
	    {"Size", 0, 50, -1, false},
	    {std::string(500, 't'), 0, 50, 0, true},
	    {std::string(501, 't'), 0, 50, 0, false},
	};
	for (const Case& c : cases) {
		const YColumn column(c.title.c_str(), c.offset, c.width, c.alignment, "_stat/size", 'OFFT',
		                     true, false);
		// The same column goes through both forms, because stream and message must accept and
		// refuse the same values.
		YMallocIO stream;
		column.ArchiveToStream(&stream);
		std::unique_ptr<YColumn> fromStream(YColumn::InstantiateFromStream(Rewound(stream)));
		YMessage message;
		column.ArchiveToMessage(message);
		std::unique_ptr<YColumn> fromMessage(YColumn::InstantiateFromMessage(message, 0));
		EXPECT_EQ(fromStream != nullptr, c.accepted) << c.title.size() << " " << c.width;
		EXPECT_EQ(fromMessage != nullptr, c.accepted) << c.title.size() << " " << c.width;
	}
}

TEST(ColumnTest, DamagedStreams)
{
	const YColumn column("Modified", 300, 120, 0, "_stat/modified", 'TIME', true, false);
	// "Modified" with its NUL takes 9 bytes, so the name length lies at 8 + 4 + 9 + 12 = 33. The
	// title length 0x7FFFFFFF is the largest int32, to which not even one byte for a terminator
	// can be added without overflow.
	struct Case
	{
		const char* what;
		size_t offset;
		int32 value;
		bool cut;
	} cases[] = {
	    {"negative title length", 8, -1, false},
	    {"huge title length", 8, 0x7FFFFFFF, false},
	    {"title past the end", 8, 5000, false},
	    {"negative name length", 8 + 4 + 9 + 12, -100, false},
	    {"key", 0, 1, false},
	    {"cut in the flags", 0, 0, true},
	};
	for (const Case& c : cases) {
		YMallocIO stream;
		column.ArchiveToStream(&stream);
		// A cut drops just the last byte, whatever offset and value the case holds.
		if (c.cut)
			stream.SetSize(static_cast<off_t>(stream.BufferLength() - 1));
		else
			stream.WriteAt(c.offset, &c.value, 4);
		EXPECT_EQ(YColumn::InstantiateFromStream(Rewound(stream)), nullptr) << c.what;
	}
}

TEST(ColumnTest, MessageIndex)
{
	const YColumn columns[] = {
	    YColumn("Name", 40, 145, 0, "_stat/name", 'CSTR', true, true),
	    YColumn("Size", 200, 80, 1, "_stat/size", 'OFFT', true, false),
	    YColumn("Kind", 295, 100, 2, "OPAL:TYPE", 'MIMS', false, false),
	};
	// The columns share one message, where each field holds one value per column. The index passed
	// when reading picks the same position in every field.
	YMessage message;
	for (const YColumn& column : columns)
		column.ArchiveToMessage(message);
	std::unique_ptr<YColumn> third(YColumn::InstantiateFromMessage(message, 2));
	ASSERT_TRUE(third);
	ExpectSameColumn(*third, columns[2]);
	EXPECT_EQ(YColumn::InstantiateFromMessage(message, 3), nullptr);

	YMessage other(message);
	// Index 1 changes the version of the second column alone. That column is then refused while
	// the first can still be read.
	other.ReplaceInt32("YColumn:version", 1, 20);
	EXPECT_EQ(YColumn::InstantiateFromMessage(other, 1), nullptr);
	// The temporary unique_ptr takes ownership of the column, which would leak if the bare pointer
	// were tested.
	EXPECT_TRUE(std::unique_ptr<YColumn>(YColumn::InstantiateFromMessage(other, 0)));
}

} // namespace
