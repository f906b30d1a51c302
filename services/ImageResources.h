// YImageResources: the program's own icons and bitmaps, read from the file
// the program's code was loaded from. The code also runs inside other
// applications (panels, exported functions), so it finds its own file by an
// address inside it rather than asking for the running application's file.
#pragma once

#include "storage/IconData.h"
#include "storage/Resources.h"
#include "support/Locker.h"

class YBitmap;

namespace YPrivate {

class YImageResources : public YLocker
{
public:
	// Opens the resources of the loaded file one of whose segments holds the
	// address; when there is none, every look-up fails.
	explicit YImageResources(void* addressInImage);

	// The data, owned by this object, and its size; null when missing.
	const void* LoadResource(type_code type, int32 id, size_t* outSize);
	const void* LoadResource(type_code type, const char* name, size_t* outSize);

	// 'ICON' (32) or 'MICN' (16) id into the 8-bit bitmap; -1 for another
	// size, a missing resource or one of the wrong length.
	status_t GetIconResource(int32 id, icon_size size, YBitmap* destination);
	// A new bitmap, owned by the caller, from an archived bitmap.
	status_t GetBitmapResource(type_code type, int32 id, YBitmap** out);

	// Locks this object and hands out its resources until FinishResources;
	// null when the lock cannot be taken.
	YResources* ViewResources();
	const YResources* ViewResources() const;
	// 0x80000005 for resources that are not this object's.
	status_t FinishResources(YResources* resources);

private:
	YResources fResources;
};

// The process's one instance, made on first use.
YImageResources* GetOrchardResources();

} // namespace YPrivate
