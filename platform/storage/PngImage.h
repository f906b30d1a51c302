// Internal: reads PNG images (the system icon theme's icons, the pictures the
// resource packer takes) into 32-bit pixels, and scales them down to icon
// size. The data is read defensively: a damaged or hostile file gives an
// error, never more memory than its stated size allows.
#pragma once

#include "support/Errors.h"
#include "support/SupportDefs.h"

#include <string>
#include <vector>

namespace YPrivate {

struct RgbaImage
{
	int32 width = 0;
	int32 height = 0;
	std::vector<uint32> pixels; // 0xAARRGGBB, not premultiplied, row by row
};

// Images larger than this on either side are refused.
constexpr int32 kMaxPngSide = 1024;

status_t decode_png(const void* data, size_t length, RgbaImage* image);
status_t read_png_file(const std::string& path, RgbaImage* image);

// Scales to size x size pixels (averaging, alpha-weighted), centred and
// keeping the proportions.
RgbaImage scale_image(const RgbaImage& image, int32 size);

} // namespace YPrivate
