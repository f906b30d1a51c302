// Fuzz target: the layer's PNG reader, as the icon theme's files and the
// resource packer's pictures reach it. Every input decodes or answers an
// error; a decoded image has the size its header gave, within the limits,
// and scales to an icon.
#include "storage/PngImage.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	YPrivate::RgbaImage image;
	if (YPrivate::decode_png(data, size, &image) != Y_OK)
		return 0;
	if (image.width < 1 || image.height < 1 || image.width > YPrivate::kMaxPngSide ||
	    image.height > YPrivate::kMaxPngSide ||
	    image.pixels.size() != size_t(image.width) * size_t(image.height))
		abort();
	YPrivate::RgbaImage icon = YPrivate::scale_image(image, 16);
	if (icon.pixels.size() != 16 * 16)
		abort();
	return 0;
}
