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

// The largest image decoded: what a bitmap can hold (16384 pixels a side, 256
// MiB of 32-bit pixels). A file that claims more is refused before anything
// is allocated or decoded for it.
constexpr int64 kMaxImageSide = 16384;
constexpr int64 kMaxImageBytes = int64(256) << 20;
constexpr int64 kMaxImagePixels = kMaxImageBytes / 4;

inline bool ImageSizeFits(int64 width, int64 height)
{
	return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide &&
	       width * height <= kMaxImagePixels;
}

// PNG, JPEG, BMP, GIF and whatever else the host reads. Y_NO_TRANSLATOR when
// no reader knows the data, Y_ILLEGAL_DATA when it is damaged.
status_t DecodeHostImage(const uint8* data, size_t size, DecodedImage* image);
// TGA (colour-mapped, true-colour and grey, plain or run-length encoded).
// Y_NO_TRANSLATOR when the data is no TGA image, Y_ILLEGAL_DATA when it is cut
// short or inconsistent.
status_t DecodeTga(const uint8* data, size_t size, DecodedImage* image);

} // namespace translation_private
