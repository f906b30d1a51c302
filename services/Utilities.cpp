/*
 * Reads, checks and writes small pieces of stored state: records of locations, strings in streams,
 * sizes given as text, and the traits by which a volume is found again. Stored data may be damaged
 * or in the other byte order, so counts and lengths are checked before they drive a loop or a
 * read, and locations out of range become the origin. Volumes take a pair of calls: one puts a
 * volume's traits into a message, the other later compares them with the volumes present. The
 * functions keep no state of their own between calls.
 */
#include "services/Utilities.h"

#include "services/Attributes.h"

#include "app/Application.h"
#include "app/Message.h"
#include "storage/Directory.h"
#include "storage/File.h"
#include "storage/FsInfo.h"
#include "storage/Volume.h"
#include "storage/VolumeRoster.h"
#include "support/ByteOrder.h"
#include "support/DataIO.h"
#include "support/String.h"
#include "support/TypeConstants.h"

#include <cstdlib>
#include <cstring>

namespace YPrivate {

// The buffer needs kMaxAppSignatureLength + 1 bytes, because a signature of full length still gets
// a terminator after it.
status_t GetAppSignatureFromAttr(YFile* file, char* signature)
{
	if (file == nullptr || signature == nullptr)
		return Y_BAD_VALUE;
	signature[0] = '\0';
	ssize_t result =
	    file->ReadAttr(kAttrAppSignature, Y_MIME_STRING_TYPE, 0, signature, kMaxAppSignatureLength);
	if (result < 0)
		return static_cast<status_t>(result);
	// A signature from another disk need not be terminated.
	signature[result] = '\0';
	return Y_OK;
}

namespace {

// Stored positions beyond this are damage, not a real screen.
constexpr float kMaxStoredCoordinate = 20000;
// The longest string a stream record may hold.
constexpr int32 kMaxStreamStringLength = 10000;

// The limits themselves pass. A NaN coordinate fails every comparison and so is refused too.
bool LocationTrusted(YPoint location)
{
	return location.x >= -kMaxStoredCoordinate && location.x <= kMaxStoredCoordinate &&
	       location.y >= -kMaxStoredCoordinate && location.y <= kMaxStoredCoordinate;
}

// Compares exactly, so frames that differ by a fraction of a pixel count as different.
bool SameFrame(const YRect& a, const YRect& b)
{
	return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

} // namespace

void PoseInfo::EndianSwap(void* record)
{
	PoseInfo* info = static_cast<PoseInfo*>(record);
	info->fInitedDirectory = swap_int64(info->fInitedDirectory);
	info->fLocation.x = swap_float(info->fLocation.x);
	info->fLocation.y = swap_float(info->fLocation.y);
	// The test makes sense only after the swap. A refused location also resets the directory to
	// -1, so that the record no longer names one.
	if (!LocationTrusted(info->fLocation)) {
		info->fInitedDirectory = -1;
		info->fLocation = YPoint(0, 0);
	}
}

// Counts the whole 28-byte units after the first 32 bytes and adds one: 60 stored bytes hold one
// unit and give 2 * 28 + 32 = 88. Sizes below 33 count as none, which keeps the unsigned
// subtraction from wrapping; they give 60.
size_t ExtendedPoseInfo::SizeWithHeadroom(size_t storedSize)
{
	size_t count = storedSize >= 33 ? ((storedSize - 32) / 4) / 7 : 0;
	return (count + 1) * 28 + 32;
}

bool ExtendedPoseInfo::IsValid(size_t storedSize) const
{
	// The size test comes first, so that fNumFrames is read only when the record is large enough
	// to contain it.
	return storedSize >= sizeof(ExtendedPoseInfo) && fNumFrames >= 0 &&
	       Size(fNumFrames) <= storedSize;
}

bool ExtendedPoseInfo::HasLocationForFrame(YRect frame) const
{
	for (int32 i = 0; i < fNumFrames; i++) {
		if (SameFrame(Locations()[i].fFrame, frame))
			return true;
	}
	return false;
}

YPoint ExtendedPoseInfo::LocationForFrame(YRect frame) const
{
	for (int32 i = 0; i < fNumFrames; i++) {
		if (SameFrame(Locations()[i].fFrame, frame))
			return Locations()[i].fLocation;
	}
	// The origin can also be a stored location; HasLocationForFrame tells the two cases apart.
	return YPoint(0, 0);
}

// Answers whether the record changed. An unknown frame is appended without a check of the space,
// so the caller must provide room for one more entry, as SizeWithHeadroom computes.
bool ExtendedPoseInfo::SetLocationForFrame(YPoint location, YRect frame)
{
	for (int32 i = 0; i < fNumFrames; i++) {
		FrameLocation& entry = Locations()[i];
		if (SameFrame(entry.fFrame, frame)) {
			if (entry.fLocation == location)
				return false;
			entry.fLocation = location;
			return true;
		}
	}
	FrameLocation& entry = Locations()[fNumFrames];
	entry.fLocation = location;
	entry.fFrame = frame;
	entry.fWorkspaces = 0xFFFFFFFF;
	fNumFrames++;
	return true;
}

bool ExtendedPoseInfo::EndianSwap(void* record, size_t storedSize)
{
	if (record == nullptr || storedSize < sizeof(ExtendedPoseInfo))
		return false;
	ExtendedPoseInfo* info = static_cast<ExtendedPoseInfo*>(record);
	info->fWorkspaces = swap_uint32(info->fWorkspaces);
	info->fNumFrames = swap_int32(info->fNumFrames);
	// The count must be swapped before it is checked, and checked before it bounds the loop. When
	// this fails, the two fields above stay swapped in place.
	if (!info->IsValid(storedSize))
		return false;
	for (int32 i = 0; i < info->fNumFrames; i++) {
		FrameLocation& entry = info->Locations()[i];
		entry.fLocation.x = swap_float(entry.fLocation.x);
		entry.fLocation.y = swap_float(entry.fLocation.y);
		if (!LocationTrusted(entry.fLocation))
			entry.fLocation = YPoint(0, 0);
		entry.fFrame.left = swap_float(entry.fFrame.left);
		entry.fFrame.top = swap_float(entry.fFrame.top);
		entry.fFrame.right = swap_float(entry.fFrame.right);
		entry.fFrame.bottom = swap_float(entry.fFrame.bottom);
	}
	return true;
}

uint32 HashString(const char* string, uint32 start)
{
	uint32 hash = start;
	for (const char* c = string; *c != '\0'; c++) {
		// The byte is sign-extended: 0xE9 enters as 0xFFFFFFE9 and flips the upper bits as well.
		// Hashes change if it is treated as unsigned.
		const uint32 byte = static_cast<uint32>(static_cast<int32>(static_cast<int8>(*c)));
		hash = (hash << 7) ^ (hash >> 24) ^ byte;
	}
	// For "a" with start 0 the loop leaves 0x61, and the result is 0x61 ^ 0x61000 = 0x61061.
	return hash ^ (hash << 12);
}

uint32 AttrHashString(const char* name, uint32 type)
{
	// The name's hash loses its low byte before the type is merged in: "a" with type 5 gives
	// 0x61005.
	return (HashString(name, 0) & 0xFFFFFF00) | type;
}

ssize_t StringToStream(const YString* string, YMallocIO* stream)
{
	const int32 length = string->Length();
	ssize_t result = stream->Write(&length, sizeof(length));
	if (result < 0)
		return result;
	// The terminator is written too. The count returned is that of this write alone, without the
	// length field.
	return stream->Write(string->String(), static_cast<size_t>(length) + 1);
}

int32 ArchiveSize(const YString* string)
{
	// Four bytes of length and one terminator, as StringToStream writes them: "abc" takes 8.
	return string->Length() + 5;
}

status_t StringFromStream(YString* string, YMallocIO* stream, bool endianSwap)
{
	int32 length = 0;
	if (stream->Read(&length, sizeof(length)) != static_cast<ssize_t>(sizeof(length)))
		return Y_BAD_DATA;
	if (endianSwap)
		length = swap_int32(length);
	// This bounds the read into the fixed buffer below, so it must follow the swap.
	if (length < 0 || length > kMaxStreamStringLength)
		return Y_BAD_DATA;

	char buffer[kMaxStreamStringLength + 1];
	const ssize_t wanted = static_cast<ssize_t>(length) + 1;
	if (stream->Read(buffer, static_cast<size_t>(wanted)) != wanted)
		return Y_BAD_DATA;
	// The explicit length means the stored terminator is not relied on. The string is untouched on
	// the failure paths above.
	string->SetTo(buffer, length);
	return Y_OK;
}

bool ValidateStream(YMallocIO* stream, uint32 key, int32 version)
{
	uint32 storedKey = 0;
	int32 storedVersion = 0;
	if (stream->Read(&storedKey, sizeof(storedKey)) != static_cast<ssize_t>(sizeof(storedKey)) ||
	    stream->Read(&storedVersion, sizeof(storedVersion)) !=
	        static_cast<ssize_t>(sizeof(storedVersion)))
		return false;
	// Both values are compared as read, without a swap, and the stream has moved past them even
	// when they differ.
	return storedKey == key && storedVersion == version;
}

int64 StringToScalar(const char* text)
{
	int64 value = strtoll(text, nullptr, 10);
	int64 scale = 1;
	if (strstr(text, "k") != nullptr || strstr(text, "K") != nullptr)
		scale = 1024;
	else if (strstr(text, "mb") != nullptr || strstr(text, "MB") != nullptr)
		scale = 1024 * 1024;
	else if (strstr(text, "gb") != nullptr || strstr(text, "GB") != nullptr)
		scale = 1024 * 1024 * 1024;
	int64 scaled;
	// Too large a product is held at the limit on the side of its sign; "3mb" gives 3145728.
	if (__builtin_mul_overflow(value, scale, &scaled))
		return value < 0 ? INT64_MIN : Y_INT64_MAX;
	return scaled;
}

namespace {

// What identifies a volume: its root's creation time and its file system.
bool ReadVolumeIdentity(const YVolume& volume, time_t* created, fs_info* info)
{
	YDirectory root;
	return volume.GetRootDirectory(&root) == Y_OK && root.GetCreationTime(created) == Y_OK &&
	       fs_stat_dev(volume.Device(), info) == Y_OK;
}

// The volumes a saved query can name, in the roster's order.
template <typename Function> void EachQueryVolume(Function function)
{
	// The function answers true to go on to the next volume and false to stop.
	YVolumeRoster roster;
	YVolume volume;
	while (roster.GetNextVolume(&volume) == Y_OK) {
		if (volume.IsPersistent() && volume.KnowsQuery() && !function(volume))
			return;
	}
}

} // namespace

void EmbedUniqueVolumeInfo(YMessage* message, const YVolume* volume)
{
	time_t created;
	fs_info info;
	if (message == nullptr || volume == nullptr || !ReadVolumeIdentity(*volume, &created, &info))
		return;
	// The date is cut to 32 bits here, and MatchArchivedVolume cuts it the same way before
	// comparing.
	message->AddInt32("creationDate", static_cast<int32>(created));
	message->AddInt64("capacity", volume->Capacity());
	message->AddString("deviceName", info.device_name);
	message->AddString("volumeName", info.volume_name);
	message->AddString("fshName", info.fsh_name);
}

status_t MatchArchivedVolume(YVolume* result, const YMessage* message, int32 index)
{
	int32 created;
	int64 capacity;
	if (message == nullptr || result == nullptr ||
	    message->FindInt32("creationDate", index, &created) != Y_OK ||
	    message->FindInt64("capacity", index, &capacity) != Y_OK)
		return -1;

	const char* deviceName = nullptr;
	const char* volumeName = nullptr;
	const char* fshName = nullptr;
	if (message->FindString("deviceName", index, &deviceName) != Y_OK ||
	    message->FindString("volumeName", index, &volumeName) != Y_OK ||
	    message->FindString("fshName", index, &fshName) != Y_OK) {
		// An older identity: the date and the capacity must both agree.
		status_t status = Y_DEV_BAD_DRIVE_NUM;
		EachQueryVolume([&](const YVolume& volume) {
			YDirectory root;
			time_t rootCreated;
			if (volume.GetRootDirectory(&root) != Y_OK ||
			    root.GetCreationTime(&rootCreated) != Y_OK ||
			    static_cast<int32>(rootCreated) != created || volume.Capacity() != capacity)
				return true;
			*result = volume;
			status = Y_OK;
			// The first agreeing volume ends the search.
			return false;
		});
		return status;
	}

	// Each agreeing trait scores; the date and the capacity together, or one
	// of them with most of the names, are needed to qualify.
	constexpr int32 kQualifyingScore = 9;
	int32 bestScore = 0;
	device_t best = -1;
	EachQueryVolume([&](const YVolume& volume) {
		time_t rootCreated;
		fs_info info;
		if (!ReadVolumeIdentity(volume, &rootCreated, &info))
			return true;
		int32 score = 0;
		if (static_cast<int32>(rootCreated) == created)
			score += 5;
		if (volume.Capacity() == capacity)
			score += 4;
		if (strcmp(info.device_name, deviceName) == 0)
			score += 3;
		if (strcmp(info.volume_name, volumeName) == 0)
			score += 2;
		if (strcmp(info.fsh_name, fshName) == 0)
			score += 1;
		// Date and capacity give 5 + 4 = 9 and just qualify; the three names alone give 6 and do
		// not. The strict comparison leaves a tie with the volume met first.
		if (score >= kQualifyingScore && score > bestScore) {
			bestScore = score;
			best = volume.Device();
		}
		return true;
	});
	if (best < 0)
		return Y_DEV_BAD_DRIVE_NUM;
	return result->SetTo(best);
}

int32 CountRefs(const YMessage* message)
{
	type_code type;
	int32 count = 0;
	if (message == nullptr || message->GetInfo("refs", &type, &count) != Y_OK)
		return 0;
	return count;
}

bool WatchApplicationNotices(YHandler* handler, const uint32* codes, size_t count, bool start)
{
	if (oz_app == nullptr || !oz_app->Lock())
		return false;
	// The application stays locked for the whole loop, so the codes change as one group.
	for (size_t i = 0; i < count; i++) {
		if (start)
			oz_app->StartWatching(handler, codes[i]);
		else
			oz_app->StopWatching(handler, codes[i]);
	}
	oz_app->Unlock();
	return true;
}

} // namespace YPrivate
