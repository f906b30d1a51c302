// Small helpers that many parts of the program share.
#pragma once

#include "interface/Point.h"
#include "interface/Rect.h"
#include "support/SupportDefs.h"

class YFile;
class YHandler;
class YMallocIO;
class YMessage;
class YString;
class YVolume;

namespace YPrivate {

// The largest application signature read from a file's "OPAL:APP_SIG".
constexpr size_t kMaxAppSignatureLength = 240;

// Reads an application's signature from its "OPAL:APP_SIG" attribute into
// `signature`, which holds at least kMaxAppSignatureLength + 1 bytes and is
// always terminated: "" when the attribute is empty. The read's error when the
// attribute is missing or cannot be read.
status_t GetAppSignatureFromAttr(YFile* file, char* signature);

// The saved icon position of an entry, stored as "_orc/pinfo_le" (and its
// big-endian twin). 20 bytes; the layout is read by other machines and must
// not change.
#pragma pack(push, 4)
struct PoseInfo
{
	// Flags are stored bytes, read as bytes: any value but 0 is set (a record
	// from another disk may hold any byte there).
	uint8 fInvisible;       // not 0: the entry is not shown as a pose
	uint8 fPadding[3];      // written as zeros
	int64 fInitedDirectory; // inode of the folder the location was set in; -1 when none
	YPoint fLocation;

	// Converts a record read from the foreign-order twin; a location far
	// outside any screen is not trusted and makes the reader place the icon anew.
	static void EndianSwap(void* record);
	void PrintToStream() {}
};
#pragma pack(pop)
static_assert(sizeof(PoseInfo) == 20);

// The saved positions of a desktop icon, one per screen frame, stored as
// "_orc/xtpinfo_le" (and its big-endian twin): a 32-byte header and then
// `fNumFrames` entries of 28 bytes. The record comes from disks of any
// origin, so its count is trusted only once checked against the stored size
// (IsValid, EndianSwap with a size).
struct ExtendedPoseInfo
{
	struct FrameLocation
	{
		YPoint fLocation;
		YRect fFrame;       // the desktop bounds for which the location holds
		uint32 fWorkspaces; // written as -1
	};

	uint32 fWorkspaces; // written as 0xFFFFFFFF (all)
	// Stored bytes, written 0; any value but 0 is set.
	uint8 fInvisibleOnDesktop;
	uint8 fShowFromBootOnly;
	uint8 fReserved[22];
	int32 fNumFrames;
	// fNumFrames FrameLocation records follow.

	size_t Size() const { return Size(fNumFrames); }
	static size_t Size(int32 count) { return static_cast<size_t>(count) * 28 + 32; }
	// Room for one more entry than the record holds.
	size_t SizeWithHeadroom() const { return static_cast<size_t>(fNumFrames) * 28 + 60; }
	static size_t SizeWithHeadroom(size_t storedSize);

	// Whether a record of storedSize bytes in this machine's order holds all
	// the entries its count names.
	bool IsValid(size_t storedSize) const;

	bool HasLocationForFrame(YRect frame) const;
	YPoint LocationForFrame(YRect frame) const;
	// The caller has sized the block with SizeWithHeadroom.
	bool SetLocationForFrame(YPoint location, YRect frame);

	// Converts a record of storedSize bytes read from the foreign-order twin;
	// false, and the record is to be treated as absent, when its count does
	// not fit the stored size. There is no form without the size: the count
	// alone cannot be trusted.
	static bool EndianSwap(void* record, size_t storedSize);
	void PrintToStream() {}

	FrameLocation* Locations() { return reinterpret_cast<FrameLocation*>(this + 1); }
	const FrameLocation* Locations() const
	{
		return reinterpret_cast<const FrameLocation*>(this + 1);
	}
};
static_assert(sizeof(ExtendedPoseInfo) == 32);
static_assert(sizeof(ExtendedPoseInfo::FrameLocation) == 28);

// The hashes stored in view-state and column records. Every character counts
// as a signed byte, so the values agree with records written elsewhere.
uint32 HashString(const char* string, uint32 start);
uint32 AttrHashString(const char* name, uint32 type);

// A string inside a stream record: int32 length (native order), the bytes and
// a NUL. The result of writing the bytes.
ssize_t StringToStream(const YString* string, YMallocIO* stream);
// The size StringToStream writes.
int32 ArchiveSize(const YString* string);
// Reads that form, swapping the length when asked. A length below 0 or above
// 10000, or a short read, answers Y_BAD_DATA and leaves the string as it was.
status_t StringFromStream(YString* string, YMallocIO* stream, bool endianSwap);
// Whether the stream begins with this key and version (native order).
bool ValidateStream(YMallocIO* stream, uint32 key, int32 version);

// A number from the start of the text, scaled by the first size unit found
// in it ("k"/"K", "mb"/"MB", "gb"/"GB", "byte"/"BYTE"). A number or a product
// beyond the int64 range gives the nearest int64.
int64 StringToScalar(const char* text);

// The identity of a volume that a saved query carries: "creationDate" (its
// root folder's creation time), "capacity", "deviceName", "volumeName" and
// "fshName", added once per volume in that order. Nothing is added when the
// volume cannot be read.
void EmbedUniqueVolumeInfo(YMessage* message, const YVolume* volume);
// Finds the mounted volume the identity at `index` describes: Y_OK and the
// volume in *result; -1 for an identity without date or capacity;
// Y_DEV_BAD_DRIVE_NUM when no volume matches.
status_t MatchArchivedVolume(YVolume* result, const YMessage* message, int32 index = 0);

// The number of values of the message's "refs" field.
int32 CountRefs(const YMessage* message);

// Starts (or stops) the handler watching the application's observer notices
// of those codes, with the application locked; false when there is no
// application or it cannot be locked, and nothing changed.
bool WatchApplicationNotices(YHandler* handler, const uint32* codes, size_t count, bool start);

} // namespace YPrivate
