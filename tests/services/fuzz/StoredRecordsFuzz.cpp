// Fuzz target: the readers of the records other disks store for an entry, as
// a real file's attributes. The first byte picks which twins hold the rest
// (native, foreign or both) and how stream strings are swapped. The rest is
// read as an icon position (PoseInfo), as a desktop icon's positions per
// screen (ExtendedPoseInfo, which is then looked up and given one more
// position in a block sized by its headroom), and as a stream of a header
// and strings. A record taken is whole and sane; nothing is read past what
// was stored.
#include "FuzzHome.h"
#include "services/Attributes.h"
#include "services/ByteOrderTwins.h"
#include "services/Utilities.h"

#include "storage/Node.h"
#include "support/DataIO.h"
#include "support/String.h"
#include "support/TypeConstants.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using namespace YPrivate;

namespace {

// Keeps the compiler from dropping a read whose value is never used.
void Use(uint64 value)
{
	asm volatile("" : : "r"(value));
}

bool Trusted(YPoint location)
{
	return std::fabs(location.x) <= 20000 && std::fabs(location.y) <= 20000;
}

YNode& Entry()
{
	static YNode node = [] {
		std::string path = FuzzHome::Path() + "/entry";
		std::ofstream(path) << "x";
		return YNode(path.c_str());
	}();
	return node;
}

void Store(YNode& node, const char* native, const char* foreign, uint8 twins, const uint8* data,
           size_t size)
{
	node.RemoveAttr(native);
	node.RemoveAttr(foreign);
	if ((twins & 1) != 0)
		node.WriteAttr(native, Y_RAW_TYPE, 0, data, size);
	if ((twins & 2) != 0)
		node.WriteAttr(foreign, Y_RAW_TYPE, 0, data, size);
}

void ReadPose(YNode& node)
{
	PoseInfo info;
	int32 twin = ReadAttrTwin(node, kAttrPoseInfo, kAttrPoseInfoForeign, Y_RAW_TYPE, 0, &info,
	                          sizeof(info), &PoseInfo::EndianSwap);
	if (twin == kReadAttrFailed)
		return;
	// Only a twin of exactly the record's size is taken.
	attr_info stored;
	if (node.GetAttrInfo(twin == kReadAttrNativeOK ? kAttrPoseInfo : kAttrPoseInfoForeign,
	                     &stored) != Y_OK ||
	    stored.size != static_cast<off_t>(sizeof(PoseInfo)))
		__builtin_trap();
	Use(info.fInvisible != 0);
	const int64 inode = info.fInitedDirectory;
	// A swapped record is placed anew unless its position lies on a screen.
	if (twin == kReadAttrForeignOK && !Trusted(info.fLocation) &&
	    !(inode == -1 && info.fLocation == YPoint(0, 0)))
		__builtin_trap();
}

void ReadExtendedPose(YNode& node)
{
	// The reader sizes its block by the twin it finds, native first.
	attr_info stored;
	int32 twin = kReadAttrNativeOK;
	if (node.GetAttrInfo(kAttrExtendedPoseInfo, &stored) != Y_OK) {
		twin = kReadAttrForeignOK;
		if (node.GetAttrInfo(kAttrExtendedPoseInfoForeign, &stored) != Y_OK)
			return;
	}
	if (stored.size < 0)
		__builtin_trap();
	const size_t size = static_cast<size_t>(stored.size);
	// Exactly the stored bytes at the front of a block with room for one more
	// position; the rest of the block stays unread until a position is added.
	const size_t blockSize = ExtendedPoseInfo::SizeWithHeadroom(size);
	if (blockSize < size)
		__builtin_trap();
	std::vector<char> block(blockSize);
	if (ReadAttrTwin(node, kAttrExtendedPoseInfo, kAttrExtendedPoseInfoForeign, Y_RAW_TYPE, 0,
	                 block.data(), size, nullptr, twin == kReadAttrForeignOK) == kReadAttrFailed)
		return;
	ExtendedPoseInfo* info = reinterpret_cast<ExtendedPoseInfo*>(block.data());
	bool taken = twin == kReadAttrNativeOK ? info->IsValid(size)
	                                       : ExtendedPoseInfo::EndianSwap(block.data(), size);
	if (!taken)
		return;
	if (info->Size() > size)
		__builtin_trap();
	Use(info->fInvisibleOnDesktop | info->fShowFromBootOnly);
	for (int32 index = 0; index < info->fNumFrames; index++) {
		const ExtendedPoseInfo::FrameLocation& entry = info->Locations()[index];
		if (twin == kReadAttrForeignOK && !Trusted(entry.fLocation))
			__builtin_trap();
		if (!info->HasLocationForFrame(entry.fFrame) &&
		    entry.fFrame == entry.fFrame) // a frame holding NaN equals no frame
			__builtin_trap();
		YPoint location = info->LocationForFrame(entry.fFrame);
		Use(static_cast<uint64>(location.x != 0));
	}
	// A frame no entry holds adds one, inside the block.
	const YRect fresh(-1.5f, -2.5f, 7777.25f, 8888.75f);
	const int32 before = info->fNumFrames;
	bool added = !info->HasLocationForFrame(fresh);
	info->SetLocationForFrame(YPoint(1, 2), fresh);
	if (info->fNumFrames != before + (added ? 1 : 0) || info->Size() > blockSize ||
	    info->LocationForFrame(fresh) != YPoint(1, 2))
		__builtin_trap();
}

void ReadStream(const uint8* data, size_t size, bool swap)
{
	YMallocIO stream;
	stream.WriteAt(0, data, size);
	stream.Seek(0, SEEK_SET);
	Use(ValidateStream(&stream, 0x12345678, 1));
	YString text("before");
	for (int32 count = 0; count < 64; count++) {
		if (StringFromStream(&text, &stream, swap) != Y_OK)
			break;
		if (text.Length() > 10000)
			__builtin_trap();
	}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size == 0)
		return 0;
	const uint8 choice = data[0];
	data++;
	size--;
	YNode& node = Entry();
	if (node.InitCheck() != Y_OK)
		__builtin_trap();
	Store(node, kAttrPoseInfo, kAttrPoseInfoForeign, choice & 3, data, size);
	ReadPose(node);
	Store(node, kAttrExtendedPoseInfo, kAttrExtendedPoseInfoForeign, (choice >> 2) & 3, data, size);
	ReadExtendedPose(node);
	ReadStream(data, size, (choice & 0x10) != 0);
	return 0;
}
