// Cursors from the platform's one-bit data or the system's shapes.
#include "interface/Cursor.h"

#include "display/DisplayTypes.h"

namespace {

// Makes cursor images either by decoding 68 bytes of one-bit data or by turning a cursor id into a
// system shape. Each cursor holds its own image, and copying duplicates it. The public pointers
// below lead to these two constants, which live as long as the program.
const YCursor sSystemDefault(Y_CURSOR_ID_SYSTEM_DEFAULT);
const YCursor sIBeam(Y_CURSOR_ID_I_BEAM);

} // namespace

const YCursor* Y_CURSOR_SYSTEM_DEFAULT = &sSystemDefault;
const YCursor* Y_CURSOR_I_BEAM = &sIBeam;

YCursor::YCursor(const void* cursorData)
    : fImage(std::make_unique<display::CursorImage>()), fStatus(Y_BAD_DATA)
{
	const uint8* data = static_cast<const uint8*>(cursorData);
	// The first bytes must say 16 pixels square and one bit per pixel, with the hot spot inside.
	// Anything else leaves the status at Y_BAD_DATA.
	if (data == nullptr || data[0] != 16 || data[1] != 1 || data[2] > 15 || data[3] > 15)
		return;
	fImage->shape = display::CursorImage::kCustom;
	fImage->width = 16;
	fImage->height = 16;
	// The vertical position of the hot spot comes first in the data.
	fImage->hotY = data[2];
	fImage->hotX = data[3];
	fImage->pixels.assign(256, 0);
	for (int y = 0; y < 16; y++) {
		// Each row is two bytes, high byte first, with the leftmost pixel in the top bit. Row 1
		// takes its image from bytes 6 and 7 and its mask from 38 and 39.
		uint16 image = uint16((data[4 + y * 2] << 8) | data[5 + y * 2]);
		uint16 mask = uint16((data[36 + y * 2] << 8) | data[37 + y * 2]);
		for (int x = 0; x < 16; x++) {
			uint16 bit = uint16(0x8000 >> x);
			// Pixels outside the mask keep the 0 they were filled with and are transparent; inside
			// it a set image bit is black and a clear one white.
			if (mask & bit)
				fImage->pixels[y * 16 + x] = (image & bit) ? 0xff000000 : 0xffffffff;
		}
	}
	fStatus = Y_OK;
}

YCursor::YCursor(YCursorID id) : fImage(std::make_unique<display::CursorImage>()), fStatus(Y_OK)
{
	using Shape = display::CursorImage::Shape;
	switch (id) {
	case Y_CURSOR_ID_CROSS_HAIR:
		fImage->shape = Shape::kCrossHair;
		break;
	case Y_CURSOR_ID_FOLLOW_LINK:
		fImage->shape = Shape::kPointingHand;
		break;
	case Y_CURSOR_ID_I_BEAM:
		fImage->shape = Shape::kIBeam;
		break;
	case Y_CURSOR_ID_MOVE:
		fImage->shape = Shape::kMove;
		break;
	case Y_CURSOR_ID_NOT_ALLOWED:
		fImage->shape = Shape::kNotAllowed;
		break;
	case Y_CURSOR_ID_PROGRESS:
		fImage->shape = Shape::kWait;
		break;
	case Y_CURSOR_ID_RESIZE_EAST_WEST:
		fImage->shape = Shape::kResizeHorizontal;
		break;
	case Y_CURSOR_ID_RESIZE_NORTH_SOUTH:
		fImage->shape = Shape::kResizeVertical;
		break;
	case Y_CURSOR_ID_SYSTEM_DEFAULT:
	// An unknown id gets the arrow too, and the status is still Y_OK.
	default:
		fImage->shape = Shape::kArrow;
		break;
	}
}

YCursor::YCursor(const YCursor& other)
    : YArchivable(other), fImage(std::make_unique<display::CursorImage>(*other.fImage)),
      fStatus(other.fStatus)
{
}

YCursor& YCursor::operator=(const YCursor& other)
{
	YArchivable::operator=(other);
	*fImage = *other.fImage;
	fStatus = other.fStatus;
	return *this;
}

YCursor::~YCursor() = default;

bool YCursor::operator==(const YCursor& other) const
{
	// The status is not compared.
	return fImage->shape == other.fImage->shape && fImage->hotX == other.fImage->hotX &&
	       fImage->hotY == other.fImage->hotY && fImage->pixels == other.fImage->pixels;
}
