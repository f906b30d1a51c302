// Loading image files into bitmaps: the desktop's background pictures and
// other images the program shows. The format is found from the file's data,
// not its name.
#pragma once

#include "support/SupportDefs.h"

class YBitmap;

class YTranslationUtils
{
public:
	YTranslationUtils() = delete;

	// A new 32-bit bitmap with alpha (Y_RGBA32) that the caller owns, holding
	// the image of a PNG, JPEG, BMP, GIF (its first frame) or TGA file; null
	// when the file cannot be read, holds no image of these formats, or its
	// data is damaged. (A BMP or JPEG file cut short in its pixels comes as
	// far as it goes, as their readers allow.)
	static YBitmap* GetBitmap(const char* path);
};
