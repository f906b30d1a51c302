// Decoding image data into 32-bit pixels: the host's image readers for the
// common formats, and the layer's own reader for TGA, which has no signature
// the host's readers look for. Internal to the translation kit.
#pragma once

#include <cstddef>
#include <vector>

#include "support/SupportDefs.h"

namespace translation_private {

// Pixels as 0xAARRGGBB words (not premultiplied), row by row.
struct DecodedImage
{
	int32 width = 0;
	int32 height = 0;
	std::vector<uint32> pixels;
};

// The largest image decoded, in pixels: a file that claims more is refused
// before anything is allocated for it.
constexpr int64 kMaxImagePixels = int64(16384) * 16384;

// PNG, JPEG, BMP, GIF and whatever else the host reads. Y_NO_TRANSLATOR when
// no reader knows the data, Y_ILLEGAL_DATA when it is damaged.
status_t DecodeHostImage(const uint8* data, size_t size, DecodedImage* image);
// TGA (colour-mapped, true-colour and grey, plain or run-length encoded).
// Y_NO_TRANSLATOR when the data is no TGA image, Y_ILLEGAL_DATA when it is cut
// short or inconsistent.
status_t DecodeTga(const uint8* data, size_t size, DecodedImage* image);

} // namespace translation_private
