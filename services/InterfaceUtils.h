// Small interface helpers that windows, menus and views share: key filters
// for text views, menu walks, status codes thrown as integers, the safe-mode
// test, walks over the "refs" of a message, icon readers, string truncation,
// colour printing, hex dumps and the alpha fades of drag images.
#pragma once

#include "interface/GraphicsDefs.h"
#include "interface/InterfaceDefs.h"
#include "storage/IconData.h"
#include "support/Errors.h"
#include "support/SupportDefs.h"

#include <functional>
#include <memory>

struct entry_ref;
class YBitmap;
class YFile;
class YFont;
class YMenu;
class YMenuItem;
class YMessage;
class YNode;
class YString;
class YTextView;
class YView;

namespace YPrivate {

// ---- Key filters -------------------------------------------------------------

// The text view refuses ':' and '/', which a file name may not hold.
void DisallowFilenameKeys(YTextView* textView);
// The text view refuses the keys that edit nothing: Tab, Escape, Insert,
// Delete, Home, End, Page Up, Page Down and the function keys.
void DisallowMetaKeys(YTextView* textView);

// ---- Menus -------------------------------------------------------------------

// Removes and deletes every item of the item's submenu; the submenu stays.
void DeleteSubmenu(YMenuItem* submenuItem);
// Marks or enables the first item (here or in a submenu) with that message
// code or label; nothing happens when there is none.
void MarkNamedMenuItem(YMenu* menu, uint32 what, bool on);
void MarkNamedMenuItem(YMenu* menu, const char* label, bool on);
void EnableNamedMenuItem(YMenu* menu, uint32 what, bool on);
void EnableNamedMenuItem(YMenu* menu, const char* label, bool on);

// Calls the function for each item in order and answers the first non-null
// result, null when none. Recursing, an item with a submenu is followed by
// the submenu's items (depth first) before the menu's next item.
YMenuItem* EachMenuItem(YMenu* menu, bool recursive,
                        const std::function<YMenuItem*(YMenuItem*)>& function);
const YMenuItem* EachMenuItem(const YMenu* menu, bool recursive,
                              const std::function<const YMenuItem*(const YMenuItem*)>& function);

// ---- Status codes thrown ------------------------------------------------------

// Throw a status that is not Y_OK as an int32; callers catch it close by.
void _ThrowOnError(status_t status, const char* file, int32 line);
void _ThrowOnError(status_t status, const char* expression, const char* file, int32 line);
// Throws a negative size (an error) as an int32.
void _ThrowIfNotSize(ssize_t size, const char* file, int32 line);

// Throws the object's InitCheck status when it is not Y_OK, and -1 for no
// object.
template <class T> void ThrowOnInitCheckError(T* object)
{
	if (object == nullptr)
		throw static_cast<int32>(Y_ERROR);
	status_t status = object->InitCheck();
	if (status != Y_OK)
		throw static_cast<int32>(status);
}

#define ThrowOnError(x) YPrivate::_ThrowOnError((x), __FILE__, __LINE__)
#define ThrowIfNotSize(x) YPrivate::_ThrowIfNotSize((x), __FILE__, __LINE__)

// ---- The system ----------------------------------------------------------------

// Whether the system was started in safe mode: SAFEMODE is exactly "yes".
bool BootedInSafeMode();

// ---- The "refs" of a message ----------------------------------------------------

// Call the function with each entry_ref of the message's "refs" in order,
// with `data` passed along, and answer the first non-null result (null after
// the last). With a maximum of 0 or more, at most that many refs are given.
// The ref given lives only during the call: a function that keeps it copies
// it.
typedef entry_ref* (*EachEntryRefFunction)(entry_ref* ref, void* data);
typedef const entry_ref* (*EachConstEntryRefFunction)(const entry_ref* ref, void* data);

entry_ref* EachEntryRef(YMessage* message, EachEntryRefFunction function, void* data = nullptr,
                        int32 maxCount = -1);
const entry_ref* EachEntryRef(const YMessage* message, EachConstEntryRefFunction function,
                              void* data = nullptr, int32 maxCount = -1);

// Whether one of the message's "refs" is the ref.
bool ContainsEntryRef(const YMessage* message, const entry_ref* ref);

// ---- Icons -----------------------------------------------------------------------

// The icon data into the bitmap from its left top, converted to the bitmap's
// colour space; what does not fit is left out. False for icon data that is
// not valid.
bool CopyIconToBitmap(const YIconData& icon, YBitmap* bitmap);

// The node's own icon of that size (YNodeInfo::GetIcon) into the bitmap.
status_t GetFileIconFromAttr(YNode* node, YBitmap* bitmap, icon_size size);
// An application's own icon from its "OPAL:L:STD_ICON" (size 32) or
// "OPAL:M:STD_ICON" attribute, an 8-bit colour-mapped icon, into the bitmap.
// The read's error when the attribute is missing or unreadable; Y_BAD_DATA
// when it holds fewer bytes than an icon of that size, the bitmap then
// untouched.
status_t GetAppIconFromAttr(YFile* file, YBitmap* bitmap, icon_size size);

// ---- Strings -----------------------------------------------------------------------

// The text, or when it is wider than `width` in the view's font, the text cut
// at its end to fit.
std::unique_ptr<YString> TruncString(const YView* view, const char* text, float width);
// The same with a truncation mode (Y_TRUNCATE_END, Y_TRUNCATE_MIDDLE...);
// `resultWidth`, when given, gets the width of the result.
void TruncString(YString* result, const char* text, const YView* view, float width,
                 uint32 mode = Y_TRUNCATE_END, float* resultWidth = nullptr);
// The text shortened by the font to fit the width.
void TruncString(const YFont* font, const char* text, YString& result, float width,
                 uint32 mode = Y_TRUNCATE_END);

// Cuts the path after its last "/", which stays; a path without one stays
// as it is.
void TruncateLeaf(YString* path);

// ---- Debugging ----------------------------------------------------------------------

// Prints the colour as "r:%x, g:%x, b:%x, a:%x".
void PrintToStream(rgb_color color);
// Prints the bytes 16 to a line: the offset, the bytes in hex and the bytes
// as characters.
void HexDump(const void* buffer, int32 length);

// ---- Fades of drag images ---------------------------------------------------------------

// Fade the alpha of 32-bit pixels (rows of `width` 0xAARRGGBB words) across
// a band, from nothing at `from` to the full alpha at `to`: columns for the
// horizontal fade, rows for the vertical one, whose band starts at row 0 when
// `from` is below `to` and ends at the last row otherwise. Transparent pixels
// stay as they are; what lies outside the bitmap is not touched. Negative
// arguments, or `from` equal to `to`, do nothing.
void FadeRGBA32Horizontal(uint32* bits, int32 width, int32 height, int32 from, int32 to);
void FadeRGBA32Vertical(uint32* bits, int32 width, int32 height, int32 from, int32 to);

} // namespace YPrivate
