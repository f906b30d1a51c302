// The stored records and hashes: the hash values other machines' records
// hold, and pose records from other disks, foreign-order or damaged, read
// through the byte-order twin reader.
#include "services/Utilities.h"

#include "TemporaryHome.h"
#include "services/Attributes.h"
#include "services/ByteOrderTwins.h"

#include "app/Message.h"
#include "storage/Node.h"
#include "storage/Volume.h"
#include "support/ByteOrder.h"
#include "support/DataIO.h"
#include "support/Errors.h"
#include "support/String.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using namespace YPrivate;

namespace {

// These values are fixed because stored records hold them: a hash function that gives other
// results no longer matches those records.
TEST(HashTest, GoldenValues)
{
	struct Case
	{
		const char* text;
		uint32 start;
		uint32 hash;
	} cases[] = {
	    {"abc", 0, 0x870E4163},
	    {"", 0, 0},
	    {"\xE9", 0, 0x00016FE9},
	};
	for (const Case& c : cases)
		EXPECT_EQ(HashString(c.text, c.start), c.hash) << c.text;

	EXPECT_EQ(AttrHashString("_stat/name", 'CSTR'), 0xEFD3DD52u);
	// The type's upper bytes mix into the hash's upper bytes.
	EXPECT_EQ(AttrHashString("", 'CSTR'), static_cast<uint32>('CSTR'));

	// A byte of 0x80 or above counts signed: not the unsigned sum.
	uint32 unsignedHash = 0;
	// One round of the hash with the byte taken as unsigned: 0xE9 ^ 0xE9000 gives 0x000E90E9.
	// Taken as signed the byte is 0xFFFFFFE9, and 0xFFFFFFE9 ^ 0xFFFE9000 gives the 0x00016FE9
	// expected above.
	unsignedHash = (unsignedHash << 7) ^ (unsignedHash >> 24) ^ 0xE9u;
	unsignedHash ^= unsignedHash << 12;
	EXPECT_NE(HashString("\xE9", 0), unsignedHash);
}

TEST(StringStreamTest, RoundTripAndDamage)
{
	YMallocIO stream;
	YString empty, title("Name");
	ASSERT_EQ(StringToStream(&empty, &stream), 1);
	ASSERT_EQ(StringToStream(&title, &stream), 5);
	const int32 marker = 77;
	stream.Write(&marker, sizeof(marker));
	// A record is a 4-byte length, the text and a terminating null: 5 bytes for the empty string,
	// 4 + 4 + 1 = 9 for "Name", then 4 for the marker. The return values above count only the text
	// and its null.
	ASSERT_EQ(stream.BufferLength(), 5u + 9u + 4u);
	EXPECT_EQ(memcmp(stream.Buffer(), "\0\0\0\0\0", 5), 0);
	EXPECT_EQ(ArchiveSize(&title), 9);

	stream.Seek(0, SEEK_SET);
	// Starts out filled, so that reading the empty record must really clear it.
	YString read("previous");
	ASSERT_EQ(StringFromStream(&read, &stream, false), Y_OK);
	EXPECT_STREQ(read.String(), "");
	ASSERT_EQ(StringFromStream(&read, &stream, false), Y_OK);
	EXPECT_STREQ(read.String(), "Name");
	int32 next = 0;
	stream.Read(&next, sizeof(next));
	// The marker comes out whole only if both reads consumed their terminating nulls too.
	EXPECT_EQ(next, marker);

	// Lengths no record holds, and a record cut short, are refused and the
	// string keeps its value.
	const int32 lengths[] = {-1, -2147483647 - 1, 10001, 9};
	// Two negative lengths and two greater than the 4 bytes that follow. The smallest int32 is
	// written as a subtraction because 2147483648 does not fit an int literal.
	for (int32 length : lengths) {
		YMallocIO damaged;
		damaged.Write(&length, sizeof(length));
		damaged.Write("abc", 4);
		damaged.Seek(0, SEEK_SET);
		YString kept("kept");
		EXPECT_EQ(StringFromStream(&kept, &damaged, false), Y_BAD_DATA) << length;
		EXPECT_STREQ(kept.String(), "kept");
	}

	// The foreign-order length is swapped when asked.
	YMallocIO foreign;
	// Read without swapping, this length would be 0x03000000, over 50 million.
	const int32 length = swap_int32(3);
	foreign.Write(&length, sizeof(length));
	foreign.Write("abc", 4);
	foreign.Seek(0, SEEK_SET);
	ASSERT_EQ(StringFromStream(&read, &foreign, true), Y_OK);
	EXPECT_STREQ(read.String(), "abc");
}

TEST(StringStreamTest, ValidateStream)
{
	YMallocIO stream;
	const uint32 key = 0x12345678;
	const int32 version = 10;
	stream.Write(&key, sizeof(key));
	// The check reads from the current position, here just past the key, so it finds nothing. That
	// is why each later check rewinds first.
	EXPECT_FALSE(ValidateStream(&stream, key, version)) << "at the end";
	stream.Seek(0, SEEK_SET);
	EXPECT_FALSE(ValidateStream(&stream, key, version)) << "short";
	// Appends the version behind the key, which makes the header complete at 8 bytes.
	stream.Seek(0, SEEK_END);
	stream.Write(&version, sizeof(version));
	stream.Seek(0, SEEK_SET);
	EXPECT_TRUE(ValidateStream(&stream, key, version));
	stream.Seek(0, SEEK_SET);
	EXPECT_FALSE(ValidateStream(&stream, key, 11));
	stream.Seek(0, SEEK_SET);
	EXPECT_FALSE(ValidateStream(&stream, key + 1, version));
}

TEST(ScalarTest, Units)
{
	// Units scale by powers of 1024: "7K" is 7 * 1024 = 7168. An unknown unit leaves the number as
	// it is, and "Mb" is one although "mb" scales; text without a number gives 0.
	struct Case
	{
		const char* text;
		int64 value;
	} cases[] = {
	    {"2GB", 2147483648LL},
	    {"12", 12},
	    {"x", 0},
	    {"10 kbyte", 10240},
	    {"3 mbyte", 3145728},
	    {"5 Mb", 5},
	    {"7K", 7168},
	    {"4 byte", 4},
	    // Beyond the int64 range, before or after scaling: the nearest int64.
	    {"20000000000GB", INT64_MAX},
	    {"-20000000000GB", INT64_MIN},
	    {"9007199254740992 mb", INT64_MAX},
	    {"99999999999999999999", INT64_MAX},
	    {"-99999999999999999999k", INT64_MIN},
	    {"8589934591GB", 8589934591LL * 1073741824LL},
	    {"-8589934592GB", INT64_MIN},
	};
	// The last two cases sit at the edge: 8589934591GB is 2^63 - 2^30 and still fits, while
	// -8589934592GB is exactly -2^63, the smallest int64.
	for (const Case& c : cases)
		EXPECT_EQ(StringToScalar(c.text), c.value) << c.text;
}

TEST(CountRefsTest, Counts)
{
	YMessage message('TEST');
	EXPECT_EQ(CountRefs(&message), 0);
	entry_ref ref;
	// The same unset ref twice: entries are counted, not distinct or existing files.
	message.AddRef("refs", &ref);
	message.AddRef("refs", &ref);
	EXPECT_EQ(CountRefs(&message), 2);
}

// The volume of the temporary home: a real, persistent one.
YVolume HomeVolume()
{
	// The volume is found through the device number of the home folder's node. A failure here is
	// only recorded, so callers check InitCheck before using the result.
	YNode home(test_home::Root().c_str());
	node_ref node;
	EXPECT_EQ(home.GetNodeRef(&node), Y_OK);
	return YVolume(node.device);
}

TEST(VolumeIdentityTest, EmbeddedIdentityFindsItsVolume)
{
	YVolume volume = HomeVolume();
	ASSERT_EQ(volume.InitCheck(), Y_OK);
	if (!volume.IsPersistent() || !volume.KnowsQuery())
		GTEST_SKIP() << "the home lies on a volume queries do not search";

	YMessage message('TEST');
	// Embedding twice adds a second value to each field instead of replacing the first, so one
	// message can hold several identities. The match below asks for the one at index 1.
	EmbedUniqueVolumeInfo(&message, &volume);
	EmbedUniqueVolumeInfo(&message, &volume);
	type_code type;
	int32 count = 0;
	ASSERT_EQ(message.GetInfo("fshName", &type, &count), Y_OK);
	EXPECT_EQ(count, 2);

	YVolume found;
	EXPECT_EQ(MatchArchivedVolume(&found, &message, 1), Y_OK);
	EXPECT_EQ(found.Device(), volume.Device());

	// An older identity without names: the date and capacity decide.
	int32 created = 0;
	int64 capacity = 0;
	ASSERT_EQ(message.FindInt32("creationDate", &created), Y_OK);
	ASSERT_EQ(message.FindInt64("capacity", &capacity), Y_OK);
	YMessage older('TEST');
	older.AddInt32("creationDate", created);
	older.AddInt64("capacity", capacity);
	YVolume foundOlder;
	EXPECT_EQ(MatchArchivedVolume(&foundOlder, &older, 0), Y_OK);
	EXPECT_TRUE(foundOlder.InitCheck() == Y_OK);
}

TEST(VolumeIdentityTest, IdentitiesThatMatchNothing)
{
	YVolume volume = HomeVolume();
	ASSERT_EQ(volume.InitCheck(), Y_OK);
	YMessage real('TEST');
	EmbedUniqueVolumeInfo(&real, &volume);
	const char* names[3] = {};
	ASSERT_EQ(real.FindString("deviceName", &names[0]), Y_OK);
	ASSERT_EQ(real.FindString("volumeName", &names[1]), Y_OK);
	ASSERT_EQ(real.FindString("fshName", &names[2]), Y_OK);

	YVolume found;
	YMessage empty('TEST');
	// A message without any identity gives -1, unlike an identity that fits no volume, which gives
	// Y_DEV_BAD_DRIVE_NUM.
	EXPECT_EQ(MatchArchivedVolume(&found, &empty, 0), -1);

	// Every name agrees but neither date nor capacity: 6 does not qualify.
	YMessage namesOnly('TEST');
	namesOnly.AddInt32("creationDate", 12345);
	namesOnly.AddInt64("capacity", 77);
	namesOnly.AddString("deviceName", names[0]);
	namesOnly.AddString("volumeName", names[1]);
	namesOnly.AddString("fshName", names[2]);
	EXPECT_EQ(MatchArchivedVolume(&found, &namesOnly, 0), Y_DEV_BAD_DRIVE_NUM);

	// Without names only the date and capacity can decide, and neither fits.
	YMessage olderStranger('TEST');
	olderStranger.AddInt32("creationDate", 12345);
	olderStranger.AddInt64("capacity", 77);
	EXPECT_EQ(MatchArchivedVolume(&found, &olderStranger, 0), Y_DEV_BAD_DRIVE_NUM);
}

PoseInfo BigEndianPose(int64 inode, float x, float y)
{
	// Swaps from the host's own order, so the record is foreign on whatever machine the test runs.
	// Fields not set here stay zero.
	PoseInfo info{};
	info.fInitedDirectory = swap_int64(inode);
	info.fLocation = YPoint(swap_float(x), swap_float(y));
	return info;
}

TEST(PoseInfoTest, ForeignOrderFromDisk)
{
	std::string path = test_home::FreshFolder("poseinfo") + "/entry";
	// The file must exist before a node can be opened on it to carry the attributes.
	std::ofstream(path) << "x";
	YNode node(path.c_str());
	ASSERT_EQ(node.InitCheck(), Y_OK);

	struct Case
	{
		float x, y;
		int64 inode;
		YPoint location;
	} cases[] = {
	    {30000, 5, -1, YPoint(0, 0)},
	    {20000, -20000, 42, YPoint(20000, -20000)},
	    {-20000.5f, 0, -1, YPoint(0, 0)},
	    {12.5f, 80, 42, YPoint(12.5f, 80)},
	};
	// Coordinates up to 20000 either way are kept; 30000 and -20000.5 lie beyond that, and then
	// the whole record is reset: location to (0, 0) and directory inode from 42 to -1.
	for (const Case& c : cases) {
		PoseInfo stored = BigEndianPose(42, c.x, c.y);
		ASSERT_EQ(node.WriteAttr(kAttrPoseInfoForeign, Y_RAW_TYPE, 0, &stored, sizeof(stored)),
		          static_cast<ssize_t>(sizeof(stored)));
		PoseInfo info;
		// The node has no native attribute, so the reader falls back to the foreign one and runs
		// the swap function on what it read.
		ASSERT_EQ(ReadAttrTwin(node, kAttrPoseInfo, kAttrPoseInfoForeign, Y_RAW_TYPE, 0, &info,
		                       sizeof(info), &PoseInfo::EndianSwap),
		          kReadAttrForeignOK);
		const int64 inode = info.fInitedDirectory; // packed: read by value
		EXPECT_EQ(inode, c.inode) << c.x;
		EXPECT_EQ(info.fLocation, c.location) << c.x;
	}
}

// The flags of stored records are bytes: whatever byte another disk holds
// there reads as that byte (set when not 0), in either byte order.
TEST(PoseInfoTest, FlagsAreStoredBytes)
{
	std::string path = test_home::FreshFolder("poseflags") + "/entry";
	std::ofstream(path) << "x";
	YNode node(path.c_str());
	ASSERT_EQ(node.InitCheck(), Y_OK);

	for (uint8 flag : {0, 1, 2, 0x80, 0xFF}) {
		SCOPED_TRACE(int(flag));
		char pose[sizeof(PoseInfo)] = {};
		// The raw bytes fix the disk layout: the flag is byte 0 of PoseInfo, and bytes 4 and 5 of
		// ExtendedPoseInfo hold its two flags. The second gets the complement, 254 for 1, so
		// mixing them up would show.
		pose[0] = static_cast<char>(flag);
		char extended[sizeof(ExtendedPoseInfo)] = {};
		extended[4] = static_cast<char>(flag);
		extended[5] = static_cast<char>(0xFF - flag);
		for (bool foreign : {false, true}) {
			// All four go first, so that the reader can find only the byte order written in this
			// round.
			node.RemoveAttr(kAttrPoseInfo);
			node.RemoveAttr(kAttrPoseInfoForeign);
			node.RemoveAttr(kAttrExtendedPoseInfo);
			node.RemoveAttr(kAttrExtendedPoseInfoForeign);
			ASSERT_EQ(node.WriteAttr(foreign ? kAttrPoseInfoForeign : kAttrPoseInfo, Y_RAW_TYPE, 0,
			                         pose, sizeof(pose)),
			          ssize_t(sizeof(pose)));
			ASSERT_EQ(node.WriteAttr(foreign ? kAttrExtendedPoseInfoForeign : kAttrExtendedPoseInfo,
			                         Y_RAW_TYPE, 0, extended, sizeof(extended)),
			          ssize_t(sizeof(extended)));

			PoseInfo info;
			ASSERT_EQ(ReadAttrTwin(node, kAttrPoseInfo, kAttrPoseInfoForeign, Y_RAW_TYPE, 0, &info,
			                       sizeof(info), &PoseInfo::EndianSwap),
			          foreign ? kReadAttrForeignOK : kReadAttrNativeOK);
			EXPECT_EQ(info.fInvisible, flag);
			EXPECT_EQ(info.fInvisible != 0, flag != 0);

			// Aligned because the bytes are viewed as an ExtendedPoseInfo below; a plain char
			// array promises no such alignment.
			alignas(ExtendedPoseInfo) char block[sizeof(ExtendedPoseInfo)];
			ASSERT_EQ(ReadAttrTwin(node, kAttrExtendedPoseInfo, kAttrExtendedPoseInfoForeign,
			                       Y_RAW_TYPE, 0, block, sizeof(block)),
			          foreign ? kReadAttrForeignOK : kReadAttrNativeOK);
			// No swap function was passed to the reader, so a foreign block is still in foreign
			// order here.
			if (foreign) {
				ASSERT_TRUE(ExtendedPoseInfo::EndianSwap(block, sizeof(block)));
			}
			const ExtendedPoseInfo* read = reinterpret_cast<const ExtendedPoseInfo*>(block);
			EXPECT_EQ(read->fInvisibleOnDesktop, flag);
			EXPECT_EQ(read->fShowFromBootOnly, 0xFF - flag);
		}
	}
}

// A desktop icon's record as a disk of the other byte order holds it.
std::vector<char> ForeignExtendedRecord(int32 storedCount, int32 realEntries)
{
	// Sized by the entries really present, while the header below claims storedCount; the two
	// differ in the damaged cases.
	std::vector<char> record(ExtendedPoseInfo::Size(realEntries), 0);
	ExtendedPoseInfo* info = reinterpret_cast<ExtendedPoseInfo*>(record.data());
	info->fWorkspaces = swap_uint32(0xFFFFFFFF);
	info->fNumFrames = swap_int32(storedCount);
	for (int32 i = 0; i < realEntries; i++) {
		ExtendedPoseInfo::FrameLocation& entry = info->Locations()[i];
		entry.fLocation = YPoint(swap_float(10.0f * i), swap_float(i == 1 ? 25000.0f : 7.0f));
		entry.fFrame = YRect(swap_float(0), swap_float(0), swap_float(1023 + i), swap_float(767));
		// All bits set reads the same in either byte order, so no swap is needed.
		entry.fWorkspaces = 0xFFFFFFFF;
	}
	return record;
}

TEST(ExtendedPoseInfoTest, ForeignOrderFromDisk)
{
	std::string path = test_home::FreshFolder("xtpinfo") + "/entry";
	std::ofstream(path) << "x";
	YNode node(path.c_str());
	ASSERT_EQ(node.InitCheck(), Y_OK);

	struct Case
	{
		int32 storedCount;
		int32 realEntries;
		bool accepted;
	} cases[] = {
	    {2, 2, true},        {0, 0, true},   {3, 2, false},          {12, 12, true},
	    {1000000, 1, false}, {-1, 1, false}, {2147483647, 0, false},
	};
	// The header takes 32 bytes and each entry 28. A count of 3 needs 116 bytes where two entries
	// give 88, so it is refused. For 2147483647 the size worked out in 32 bits would wrap round to
	// 4 and seem to fit.
	for (const Case& c : cases) {
		std::vector<char> stored = ForeignExtendedRecord(c.storedCount, c.realEntries);
		node.RemoveAttr(kAttrExtendedPoseInfoForeign);
		ASSERT_EQ(node.WriteAttr(kAttrExtendedPoseInfoForeign, Y_RAW_TYPE, 0, stored.data(),
		                         stored.size()),
		          static_cast<ssize_t>(stored.size()));

		attr_info attr;
		ASSERT_EQ(node.GetAttrInfo(kAttrExtendedPoseInfo, &attr), Y_ENTRY_NOT_FOUND);
		ASSERT_EQ(node.GetAttrInfo(kAttrExtendedPoseInfoForeign, &attr), Y_OK);
		const size_t size = static_cast<size_t>(attr.size);
		// Exactly the stored bytes: a count beyond them must not be walked.
		std::vector<char> buffer(size);
		ASSERT_EQ(ReadAttrTwin(node, kAttrExtendedPoseInfo, kAttrExtendedPoseInfoForeign,
		                       Y_RAW_TYPE, 0, buffer.data(), size),
		          kReadAttrForeignOK);
		EXPECT_EQ(ExtendedPoseInfo::EndianSwap(buffer.data(), size), c.accepted) << c.storedCount;
		if (!c.accepted)
			continue;
		const ExtendedPoseInfo* info = reinterpret_cast<const ExtendedPoseInfo*>(buffer.data());
		EXPECT_TRUE(info->IsValid(size));
		EXPECT_EQ(info->fWorkspaces, 0xFFFFFFFFu);
		ASSERT_EQ(info->fNumFrames, c.storedCount);
		if (c.storedCount == 2) {
			// Entry 0 was stored for this frame with the location (10 * 0, 7).
			EXPECT_EQ(info->LocationForFrame(YRect(0, 0, 1023, 767)), YPoint(0, 7));
			// Far off any screen: placed anew.
			EXPECT_EQ(info->LocationForFrame(YRect(0, 0, 1024, 767)), YPoint(0, 0));
			// Only the location of entry 1 was reset, because its y of 25000 is out of range; the
			// entry itself remains.
			EXPECT_TRUE(info->HasLocationForFrame(YRect(0, 0, 1024, 767)));
		}
	}
	// One byte short of the header, so it is refused even with a count of 0. The temporary vector
	// lives until the call has returned.
	EXPECT_FALSE(ExtendedPoseInfo::EndianSwap(ForeignExtendedRecord(0, 0).data(), 31));
}

TEST(ExtendedPoseInfoTest, SizesAndLocations)
{
	// Headroom is space for one more entry: 32 + 28 = 60 and 60 + 28 = 88. A size of 0 counts as a
	// bare header and also gives 60.
	EXPECT_EQ(ExtendedPoseInfo::SizeWithHeadroom(32), 60u);
	EXPECT_EQ(ExtendedPoseInfo::SizeWithHeadroom(60), 88u);
	EXPECT_EQ(ExtendedPoseInfo::SizeWithHeadroom(0), 60u);
	EXPECT_EQ(ExtendedPoseInfo::Size(2), 88u);

	// Zeroed, so the frame count starts at 0, with room for exactly one entry. A second, different
	// frame would need a larger block.
	std::vector<char> block(ExtendedPoseInfo::SizeWithHeadroom(32), 0);
	ExtendedPoseInfo* info = reinterpret_cast<ExtendedPoseInfo*>(block.data());
	info->fWorkspaces = 0xFFFFFFFF;
	EXPECT_FALSE(info->IsValid(31));
	EXPECT_TRUE(info->IsValid(32));
	const YRect screen(0, 0, 1279, 1023);
	// An unknown frame gives (0, 0), the same as a location stored there; HasLocationForFrame
	// tells the two apart.
	EXPECT_EQ(info->LocationForFrame(screen), YPoint(0, 0));
	EXPECT_TRUE(info->SetLocationForFrame(YPoint(5, 6), screen));
	EXPECT_EQ(info->fNumFrames, 1);
	EXPECT_EQ(info->Locations()[0].fWorkspaces, 0xFFFFFFFFu);
	// The result says whether anything changed: an equal location gives false, and a new one for a
	// known frame overwrites its entry, so the count stays 1.
	EXPECT_FALSE(info->SetLocationForFrame(YPoint(5, 6), screen));
	EXPECT_TRUE(info->SetLocationForFrame(YPoint(8, 6), screen));
	EXPECT_EQ(info->fNumFrames, 1);
	EXPECT_EQ(info->LocationForFrame(screen), YPoint(8, 6));
	// Frames must match exactly; one pixel more in height is another frame.
	EXPECT_FALSE(info->HasLocationForFrame(YRect(0, 0, 1279, 1024)));
	EXPECT_EQ(info->Size(), 60u);
}

} // namespace
