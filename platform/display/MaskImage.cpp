// Alpha images for coverage and the device fonts are measured on.
#include "display/MaskImage.h"

#include <cstring>

namespace display {

namespace {
// 72 dots per inch in dots per metre.
const int kDotsPerMetre = 2835;
} // namespace

MaskImage::MaskImage(const IntRect& box)
    : fBox(box), fImage(box.Width(), box.Height(), QImage::Format_Alpha8)
{
	fImage.setDotsPerMeterX(kDotsPerMetre);
	fImage.setDotsPerMeterY(kDotsPerMetre);
	fImage.fill(0);
}

void MaskImage::TakeInto(CoverageMask* mask) const
{
	mask->bounds = fBox;
	int32 width = fBox.Width();
	mask->coverage.resize(size_t(width) * fBox.Height());
	for (int32 y = 0; y < fBox.Height(); y++)
		memcpy(mask->coverage.data() + size_t(y) * width, fImage.constScanLine(y), width);
}

QPaintDevice* MetricsDevice()
{
	thread_local QImage device = [] {
		QImage image(1, 1, QImage::Format_Alpha8);
		image.setDotsPerMeterX(kDotsPerMetre);
		image.setDotsPerMeterY(kDotsPerMetre);
		return image;
	}();
	return &device;
}

} // namespace display
