/*
 * Gives windows, menus and views a set of free functions that keep no state between calls.
 * Overloads funnel into one worker: both forms of EachMenuItem run WalkMenu, both forms of
 * EachEntryRef run WalkRefs, and the two icon readers fetch their data and then hand it to
 * CopyIconToBitmap. The two TruncString forms that take a view reach the font's form only when the
 * text is too wide. Failures come back as a status, false or null, except in the _Throw helpers,
 * which turn a bad status into an int32 exception.
 */
#include "services/InterfaceUtils.h"

#include "app/Message.h"
#include "app/Refs.h"
#include "interface/Bitmap.h"
#include "interface/Font.h"
#include "interface/Menu.h"
#include "interface/MenuItem.h"
#include "interface/TextView.h"
#include "interface/View.h"
#include "storage/File.h"
#include "storage/Mime.h"
#include "storage/Node.h"
#include "storage/NodeInfo.h"
#include "support/String.h"
#include "support/TypeConstants.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace YPrivate {

// ---- Key filters -------------------------------------------------------------

void DisallowFilenameKeys(YTextView* textView)
{
	if (textView == nullptr)
		return;
	textView->DisallowChar(':');
	textView->DisallowChar('/');
}

void DisallowMetaKeys(YTextView* textView)
{
	if (textView == nullptr)
		return;
	// The range is a braced list, whose entries must all have the same type: a key constant of
	// another type added here does not compile without a cast.
	for (uint32 key : {Y_TAB, Y_ESCAPE, Y_INSERT, Y_DELETE, Y_HOME, Y_END, Y_PAGE_UP, Y_PAGE_DOWN,
	                   Y_FUNCTION_KEY})
		textView->DisallowChar(key);
}

// ---- Menus -------------------------------------------------------------------

void DeleteSubmenu(YMenuItem* submenuItem)
{
	if (submenuItem == nullptr)
		return;
	YMenu* submenu = submenuItem->Submenu();
	if (submenu == nullptr)
		return;
	// The count is read before anything is removed, so the whole range goes in one call. The final
	// true deletes the items too, and pointers to them kept elsewhere dangle afterwards.
	submenu->RemoveItems(0, submenu->CountItems(), true);
}

void MarkNamedMenuItem(YMenu* menu, uint32 what, bool on)
{
	if (YMenuItem* item = menu != nullptr ? menu->FindItem(what) : nullptr)
		item->SetMarked(on);
}

void MarkNamedMenuItem(YMenu* menu, const char* label, bool on)
{
	// A null menu or label counts as no match, so neither is passed on to FindItem.
	if (YMenuItem* item = menu != nullptr && label != nullptr ? menu->FindItem(label) : nullptr)
		item->SetMarked(on);
}

void EnableNamedMenuItem(YMenu* menu, uint32 what, bool on)
{
	if (YMenuItem* item = menu != nullptr ? menu->FindItem(what) : nullptr)
		item->SetEnabled(on);
}

void EnableNamedMenuItem(YMenu* menu, const char* label, bool on)
{
	if (YMenuItem* item = menu != nullptr && label != nullptr ? menu->FindItem(label) : nullptr)
		item->SetEnabled(on);
}

namespace {

// One walk for both forms; the items are read by index, so the function may
// change the items after the one it is given.
template <class Menu, class Item, class Function>
Item* WalkMenu(Menu* menu, bool recursive, const Function& function)
{
	if (menu == nullptr)
		return nullptr;
	// The count is read again on each turn, so items the function adds or removes further down are
	// taken into account. Removing the current item or an earlier one would shift the rest and
	// skip one.
	for (int32 index = 0; index < menu->CountItems(); index++) {
		Item* item = menu->ItemAt(index);
		if (Item* result = function(item))
			return result;
		// The item is used again after the function has seen it, so a function called in a
		// recursive walk must not delete the item it was given unless it also ends the walk with a
		// result.
		if (recursive && item->Submenu() != nullptr) {
			if (Item* result = WalkMenu<Menu, Item>(item->Submenu(), true, function))
				return result;
		}
	}
	return nullptr;
}

} // namespace

YMenuItem* EachMenuItem(YMenu* menu, bool recursive,
                        const std::function<YMenuItem*(YMenuItem*)>& function)
{
	return WalkMenu<YMenu, YMenuItem>(menu, recursive, function);
}

const YMenuItem* EachMenuItem(const YMenu* menu, bool recursive,
                              const std::function<const YMenuItem*(const YMenuItem*)>& function)
{
	return WalkMenu<const YMenu, const YMenuItem>(menu, recursive, function);
}

// ---- Status codes thrown ------------------------------------------------------

void _ThrowOnError(status_t status, const char*, int32)
{
	// The cast fixes the type thrown. A catch clause matches integer types exactly, so a handler
	// has to catch int32 and no other integer type.
	if (status != Y_OK)
		throw static_cast<int32>(status);
}

void _ThrowOnError(status_t status, const char*, const char*, int32)
{
	if (status != Y_OK)
		throw static_cast<int32>(status);
}

void _ThrowIfNotSize(ssize_t size, const char*, int32)
{
	// Zero and short counts pass; a caller that needs a full read or write has to compare the size
	// itself.
	if (size < 0)
		throw static_cast<int32>(size);
}

// ---- The system ----------------------------------------------------------------

bool BootedInSafeMode()
{
	const char* safeMode = getenv("SAFEMODE");
	// getenv answers null for an unset variable, which must be ruled out before strcmp. The
	// comparison is exact, so "YES" or "1" does not count.
	return safeMode != nullptr && strcmp(safeMode, "yes") == 0;
}

// ---- The "refs" of a message ----------------------------------------------------

namespace {

// Serves the const and the plain message alike. A negative maxCount sets no limit and the walk
// ends at the first index FindRef cannot answer; a maxCount of 0 gives the function nothing.
template <class Message, class Ref, class Function>
Ref* WalkRefs(Message* message, Function function, void* data, int32 maxCount)
{
	if (message == nullptr || function == nullptr)
		return nullptr;
	// One local is refilled for each index, so its address is the same in every call. The
	// function's result should point to something of its own, as this variable is gone once the
	// walk returns.
	entry_ref ref;
	for (int32 index = 0; maxCount < 0 || index < maxCount; index++) {
		if (message->FindRef("refs", index, &ref) != Y_OK)
			break;
		if (Ref* result = function(&ref, data))
			return result;
	}
	return nullptr;
}

} // namespace

entry_ref* EachEntryRef(YMessage* message, EachEntryRefFunction function, void* data,
                        int32 maxCount)
{
	return WalkRefs<YMessage, entry_ref>(message, function, data, maxCount);
}

const entry_ref* EachEntryRef(const YMessage* message, EachConstEntryRefFunction function,
                              void* data, int32 maxCount)
{
	return WalkRefs<const YMessage, const entry_ref>(message, function, data, maxCount);
}

bool ContainsEntryRef(const YMessage* message, const entry_ref* ref)
{
	if (message == nullptr || ref == nullptr)
		return false;
	entry_ref found;
	for (int32 index = 0; message->FindRef("refs", index, &found) == Y_OK; index++) {
		if (found == *ref)
			return true;
	}
	return false;
}

// ---- Icons -----------------------------------------------------------------------

bool CopyIconToBitmap(const YIconData& icon, YBitmap* bitmap)
{
	if (bitmap == nullptr || bitmap->InitCheck() != Y_OK || icon.InitCheck() != Y_OK)
		return false;
	// Rectangles include their right and bottom edges: a 32-pixel icon spans 0 to 31 and its
	// Width() is 31. The bitmap's width below is measured the same way, so the two compare
	// directly.
	YRect iconBounds(0, 0, icon.Size() - 1, icon.Size() - 1);
	color_space space = icon.Format() == Y_COLOR_8_BIT_TYPE ? Y_CMAP8 : Y_RGBA32;
	int32 length = static_cast<int32>(icon.BitsLength());
	// Rows of the data are as wide as the icon; a bitmap of another width
	// takes them through a bitmap of the icon's own size.
	if (bitmap->Bounds().Width() == iconBounds.Width()) {
		bitmap->SetBits(icon.Bits(), length, 0, space);
		return true;
	}
	YBitmap iconBitmap(iconBounds, space);
	if (iconBitmap.InitCheck() != Y_OK)
		return false;
	iconBitmap.SetBits(icon.Bits(), length, 0, space);
	return bitmap->ImportBits(&iconBitmap) == Y_OK;
}

status_t GetFileIconFromAttr(YNode* node, YBitmap* bitmap, icon_size size)
{
	if (node == nullptr || bitmap == nullptr)
		return Y_BAD_VALUE;
	YNodeInfo info(node);
	status_t status = info.InitCheck();
	if (status != Y_OK)
		return status;
	YIconData icon;
	status = info.GetIcon(&icon, size);
	if (status != Y_OK)
		return status;
	return CopyIconToBitmap(icon, bitmap) ? Y_OK : Y_BAD_VALUE;
}

status_t GetAppIconFromAttr(YFile* file, YBitmap* bitmap, icon_size size)
{
	if (file == nullptr || bitmap == nullptr)
		return Y_BAD_VALUE;
	// Any size other than Y_LARGE_ICON is read as the mini icon.
	bool large = size == Y_LARGE_ICON;
	const char* attribute = large ? Y_LARGE_ICON_ATTRIBUTE : Y_MINI_ICON_ATTRIBUTE;
	type_code type = large ? Y_LARGE_ICON_TYPE : Y_MINI_ICON_TYPE;
	// A 32 x 32 icon of 8-bit indices takes 1024 bytes, a 16 x 16 one 256:
	// no more is read, so a mini icon never fills a bitmap past its 256.
	icon_size iconSize = large ? Y_LARGE_ICON : Y_MINI_ICON;
	uint8 buffer[Y_LARGE_ICON * Y_LARGE_ICON];
	size_t expected = static_cast<size_t>(iconSize) * iconSize;
	ssize_t read = file->ReadAttr(attribute, type, 0, buffer, expected);
	// The error test has to come before the cast below: as a size_t, a negative result would be a
	// huge number and pass for a full read.
	if (read < 0)
		return static_cast<status_t>(read);
	// A short attribute (from another disk, or damaged) would leave part of
	// the icon undefined.
	if (static_cast<size_t>(read) < expected)
		return Y_BAD_DATA;
	YIconData icon(iconSize, Y_COLOR_8_BIT_TYPE, buffer, expected);
	return CopyIconToBitmap(icon, bitmap) ? Y_OK : Y_BAD_VALUE;
}

// ---- Strings -----------------------------------------------------------------------

std::unique_ptr<YString> TruncString(const YView* view, const char* text, float width)
{
	auto result = std::make_unique<YString>();
	// No mode is passed, so the default Y_TRUNCATE_END applies.
	TruncString(result.get(), text, view, width);
	return result;
}

void TruncString(YString* result, const char* text, const YView* view, float width, uint32 mode,
                 float* resultWidth)
{
	if (result == nullptr)
		return;
	if (text == nullptr)
		text = "";
	// Without a view there is no font to measure with: the text is copied uncut and its width is
	// reported as 0.
	if (view == nullptr) {
		result->SetTo(text);
		if (resultWidth != nullptr)
			*resultWidth = 0;
		return;
	}
	YFont font;
	view->GetFont(&font);
	float textWidth = font.StringWidth(text);
	if (textWidth <= width) {
		result->SetTo(text);
	} else {
		// The result is measured again after the cut, because the shortened text is usually
		// narrower than the width allowed and the caller is told the real figure.
		TruncString(&font, text, *result, width, mode);
		textWidth = font.StringWidth(result->String());
	}
	if (resultWidth != nullptr)
		*resultWidth = textWidth;
}

void TruncString(const YFont* font, const char* text, YString& result, float width, uint32 mode)
{
	if (text == nullptr)
		text = "";
	if (font == nullptr) {
		result.SetTo(text);
		return;
	}
	// The font works on arrays of strings, so the single text goes in as an array of one and the
	// result as the matching output.
	const char* in[] = {text};
	font->GetTruncatedStrings(in, 1, mode, width, &result);
}

void TruncateLeaf(YString* path)
{
	if (path == nullptr)
		return;
	// For "/a/b" the last slash is at index 2, so the path is cut to 3 characters, "/a/". A path
	// that already ends in a slash keeps its length.
	int32 slash = path->FindLast('/');
	if (slash >= 0)
		path->Truncate(slash + 1);
}

// ---- Debugging ----------------------------------------------------------------------

void PrintToStream(rgb_color color)
{
	printf("r:%x, g:%x, b:%x, a:%x\n", unsigned(color.red), unsigned(color.green),
	       unsigned(color.blue), unsigned(color.alpha));
}

void HexDump(const void* buffer, int32 length)
{
	constexpr int32 kBytesPerLine = 16;
	if (buffer == nullptr || length <= 0)
		return;
	const uint8* bytes = static_cast<const uint8*>(buffer);
	for (int32 offset = 0; offset < length; offset += kBytesPerLine) {
		printf("0x%06x: ", unsigned(offset));
		// A dump of 20 bytes makes two lines: 16 bytes at offset 0, then a count of 4 at offset
		// 16.
		int32 count = length - offset < kBytesPerLine ? length - offset : kBytesPerLine;
		for (int32 index = 0; index < kBytesPerLine; index++) {
			// Each missing byte takes three blanks, the width of two hex digits and a separator,
			// so the character column of a short last line stays aligned.
			if (index >= count)
				printf("   ");
			else
				printf("%02x%c", unsigned(bytes[offset + index]),
				       offset + index == length - 1 ? ' ' : ',');
		}
		printf(" '");
		for (int32 index = 0; index < count; index++) {
			// Unsigned, so that bytes from 0x80 up are not negative and taken for control
			// characters. Everything below '!' prints as a dot, the space included.
			uint8 c = bytes[offset + index];
			putchar(c < '!' ? '.' : c);
		}
		printf("'\n");
	}
	// Pushes the dump out of stdio's buffer at once, so it is not lost if the program stops
	// abnormally soon after.
	fflush(stdout);
}

// ---- Fades of drag images ---------------------------------------------------------------

namespace {

// The pixel's alpha times step / steps, truncated; transparent pixels stay.
inline void FadePixel(uint32* pixel, int32 step, int32 steps)
{
	uint32 alpha = *pixel >> 24;
	if (alpha == 0)
		return;
	// Multiplied before dividing, as step / steps alone would be 0 for every step but the last. An
	// alpha of 255 at step 1 of 4 gives 255 / 4 = 63. The product fits 32 bits for steps up to
	// about 16.8 million.
	uint32 faded = alpha * uint32(step) / uint32(steps);
	*pixel = (*pixel & 0x00FFFFFF) | (faded << 24);
}

} // namespace

void FadeRGBA32Horizontal(uint32* bits, int32 width, int32 height, int32 from, int32 to)
{
	if (bits == nullptr || width < 0 || height < 0 || from < 0 || to < 0 || from == to)
		return;
	// From 10 to 14 there are 4 steps over five columns: column 10 gets factor 0, column 12 one
	// half and column 14 keeps its alpha. From 14 to 10 the same factors run leftwards.
	int32 steps = from < to ? to - from : from - to;
	int32 direction = from < to ? 1 : -1;
	for (int32 y = 0; y < height; y++) {
		// The row offset is computed in 64 bits, since y times width can pass the int32 range in a
		// very large bitmap.
		uint32* row = bits + int64(y) * width;
		// From the `from` column (factor 0) to the `to` column (factor 1).
		for (int32 step = 0; step <= steps; step++) {
			// Columns outside the bitmap are skipped but still count as steps, so a band that is
			// partly outside keeps its slope.
			int32 x = from + direction * step;
			if (x >= 0 && x < width)
				FadePixel(row + x, step, steps);
		}
	}
}

void FadeRGBA32Vertical(uint32* bits, int32 width, int32 height, int32 from, int32 to)
{
	if (bits == nullptr || width < 0 || height < 0 || from < 0 || to < 0 || from == to)
		return;
	int32 steps = from < to ? to - from : from - to;
	// The row of factor 0: the first row, or for a fade towards the top the
	// row after the band, which ends at the bitmap's bottom.
	int32 start = from < to ? 0 : height;
	int32 direction = from < to ? 1 : -1;
	// With height 100, from 20 and to 0, step 0 falls on row 100 and is skipped, row 99 gets 1/20
	// and row 80 keeps its alpha. From 0 to 20, row 0 gets factor 0 and row 20 keeps its alpha.
	for (int32 step = 0; step <= steps; step++) {
		int32 y = start + direction * step;
		if (y < 0 || y >= height)
			continue;
		uint32* row = bits + int64(y) * width;
		for (int32 x = 0; x < width; x++)
			FadePixel(row + x, step, steps);
	}
}

} // namespace YPrivate
