// A pointer image: one of the system's shapes, or a 16 x 16 one-bit image with
// a mask. Views show their cursor while the pointer is over them
// (YView::SetViewCursor); elsewhere the application's shows
// (YApplication::SetCursor).
//
// Cursor data is 68 bytes: the size (16), the bits per pixel (1), the hot
// spot's row and column, then 16 rows of the image and 16 rows of the mask,
// each row two bytes with the leftmost pixel in the highest bit. A pixel in
// the mask is black where the image's bit is set, white where it is clear;
// outside the mask the pointer is see-through.
#pragma once

#include "app/Archivable.h"
#include "support/Errors.h"

#include <memory>

namespace display {
struct CursorImage;
}

enum YCursorID {
	Y_CURSOR_ID_SYSTEM_DEFAULT = 1,
	Y_CURSOR_ID_CROSS_HAIR,
	Y_CURSOR_ID_FOLLOW_LINK,
	Y_CURSOR_ID_I_BEAM,
	Y_CURSOR_ID_MOVE,
	Y_CURSOR_ID_NOT_ALLOWED,
	Y_CURSOR_ID_PROGRESS,
	Y_CURSOR_ID_RESIZE_EAST_WEST,
	Y_CURSOR_ID_RESIZE_NORTH_SOUTH,
};

constexpr size_t Y_CURSOR_DATA_SIZE = 68;

class YCursor : public YArchivable
{
public:
	// The system's arrow when the data is not a cursor's.
	explicit YCursor(const void* cursorData);
	explicit YCursor(YCursorID id);
	YCursor(const YCursor& other);
	YCursor& operator=(const YCursor& other);
	virtual ~YCursor();

	// Y_BAD_DATA when the data given was not a cursor's.
	status_t InitCheck() const { return fStatus; }
	bool operator==(const YCursor& other) const;
	bool operator!=(const YCursor& other) const { return !(*this == other); }

	// The image in the display's terms (the kit's own sources see its type).
	const display::CursorImage& Image() const { return *fImage; }

private:
	std::unique_ptr<display::CursorImage> fImage;
	status_t fStatus;
};

extern const YCursor* Y_CURSOR_SYSTEM_DEFAULT;
extern const YCursor* Y_CURSOR_I_BEAM;
