// A bitmap: pixels of one colour space, in memory. Bitmaps are icons, drag
// images and offscreen pictures; one that accepts views is drawn into by views
// added to it, on the thread that holds its lock, without any window.
//
// Pixels are laid out row by row, BytesPerRow bytes apart (8-bit rows padded
// to 4 bytes); 32-bit pixels are 0xAARRGGBB words (GraphicsDefs.h). A new
// bitmap is all zeros: black (colour index 0) or transparent black.
#pragma once

#include <memory>
#include <vector>

#include "app/Archivable.h"
#include "interface/GraphicsDefs.h"
#include "interface/Rect.h"
#include "interface/Screen.h"
#include "support/Locker.h"

class YMessage;
class YView;

// Flags.
enum {
	Y_BITMAP_ACCEPTS_VIEWS = 0x00000001,
	Y_BITMAP_IS_CONTIGUOUS = 0x00000008,
	Y_BITMAP_CLEAR_TO_WHITE = 0x00000020,
};

constexpr int32 Y_ANY_BYTES_PER_ROW = -1;

class YBitmap : public YArchivable
{
public:
	// Bounds (0, 0, 31, 31) make a 32 x 32 bitmap. Y_BAD_VALUE (InitCheck) for
	// an invalid or huge rectangle, a colour space the layer does not keep
	// (Y_RGB32, Y_RGBA32, Y_CMAP8, Y_GRAY8 are kept), or rows too short.
	YBitmap(YRect bounds, uint32 flags, color_space space, int32 bytesPerRow = Y_ANY_BYTES_PER_ROW,
	        screen_id screen = Y_MAIN_SCREEN_ID);
	YBitmap(YRect bounds, color_space space, bool acceptsViews = false,
	        bool needsContiguous = false);
	// A copy of the source's pixels (not its views).
	explicit YBitmap(const YBitmap* source, uint32 flags = 0);
	YBitmap(const YBitmap& source);
	// Restores rect "_frame", int32 "_cspace", "_bmflags", "_rowbytes" and the
	// pixels "_data" ('RAWT'), checking each against the others.
	explicit YBitmap(YMessage* archive);
	virtual ~YBitmap();
	YBitmap& operator=(const YBitmap&) = delete;

	static YArchivable* Instantiate(YMessage* archive);
	status_t Archive(YMessage* into, bool deep = true) const override;

	status_t InitCheck() const;
	bool IsValid() const;

	uint32 Flags() const;
	YRect Bounds() const;
	int32 BytesPerRow() const;
	color_space ColorSpace() const;
	void* Bits() const;
	int32 BitsLength() const;

	// Copies `length` bytes of pixels of colour space `space` into the bitmap,
	// from byte `offset` of its bits on, converting them to the bitmap's space
	// (8-bit indices through the system colour map; the transparent index and
	// the transparent colour stay transparent). The data's rows are laid out as
	// a bitmap of the same width in `space` would have them. Never writes past
	// the bitmap's end: what does not fit is dropped.
	void SetBits(const void* data, int32 length, int32 offset, color_space space);
	// Copies the source's pixels (as many as fit, from the left top) with
	// conversion. Y_BAD_VALUE for an invalid source.
	status_t ImportBits(const YBitmap* source);

	// Views, for a bitmap that accepts them; the bitmap owns them.
	void AddChild(YView* view);
	bool RemoveChild(YView* view);
	int32 CountChildren() const;
	YView* ChildAt(int32 index) const;
	YView* FindView(const char* name) const;
	YView* FindView(YPoint point) const;

	// Guards the bitmap's views: hold it while drawing into them.
	bool Lock();
	void Unlock();
	bool IsLocked() const;

private:
	class Host;

	void _Init(YRect bounds, uint32 flags, color_space space, int32 bytesPerRow);

	status_t fInitStatus;
	YRect fBounds;
	color_space fSpace;
	uint32 fFlags;
	int32 fBytesPerRow;
	std::vector<uint8> fBits;
	std::unique_ptr<Host> fHost;
	mutable YLocker fLock;
};
