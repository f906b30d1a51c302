// An 8-bit alpha image over a box of target pixels, for drawing coverage with
// QPainter. Internal to the display's Qt sources.
#pragma once

#include <QImage>

#include "display/Rasterizer.h"

namespace display {

class MaskImage
{
public:
	// Cleared, at 72 dots per inch so that a font's point is one pixel.
	explicit MaskImage(const IntRect& box);

	QImage& Image() { return fImage; }
	// Moves the drawn coverage into the mask, over the box.
	void TakeInto(CoverageMask* mask) const;

private:
	IntRect fBox;
	QImage fImage;
};

// A device at 72 dots per inch for measuring fonts.
QPaintDevice* MetricsDevice();

} // namespace display
