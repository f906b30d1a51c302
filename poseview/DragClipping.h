// Clipping files in drags: a text or bitmap file marked as a clipping, when it
// is the only entry dragged, carries its content in the drag message so that
// programs that take text or pictures (not files) can accept it.
#pragma once

#include "support/SupportDefs.h"

class YMessage;
struct entry_ref;

namespace YPrivate {

// The marker attribute of a clipping file (type 'RAWT', exactly 4 bytes), the
// text's style runs, and the drag fields of the text runs and the bitmap.
inline constexpr char kClippingMarkerAttr[] = "_orc/_clipping_file_";
inline constexpr char kClippingStylesAttr[] = "styles";
inline constexpr char kTextRunArrayType[] = "application/x-vnd.Oz-text_run_array";
inline constexpr char kBitmapClippingType[] = "image/x-vnd.Oz-bitmap";
// The most content (and style runs) a drag carries: the file is read on the
// window's thread.
inline constexpr off_t kMaxClippingSize = 1048576;

// For a text clipping: its whole content as "text/plain" and, when its style
// runs read back whole and sound, those as kTextRunArrayType (both data of
// type 'MIME'); for a bitmap clipping: its content unflattened into a message,
// as kBitmapClippingType. Nothing for any other file, an empty or oversized
// one, or one that cannot be read in full. Whether it added anything.
bool AddClippingToDrag(const entry_ref* ref, YMessage* drag);

} // namespace YPrivate
