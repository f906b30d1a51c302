// The drawing engine: writes colours into a surface of pixels (a window's back
// buffer, a bitmap's bits) through a clipping region, with the platform's
// drawing modes, patterns and bitmaps. Shapes and text arrive as coverage
// masks from the display's rasteriser; everything else is done here, pixel by
// pixel, so that every mode behaves the same on every surface. Internal to the
// interface kit; YView is its user.
#pragma once

#include "display/Rasterizer.h"
#include "interface/GraphicsDefs.h"
#include "interface/Region.h"

class YBitmap;

namespace interface_private {

// Pixels in one of the platform's colour spaces (Y_RGB32, Y_RGBA32, Y_CMAP8,
// Y_GRAY8). Borrowed.
struct Surface
{
	uint8* bits = nullptr;
	int32 width = 0;
	int32 height = 0;
	int32 bytesPerRow = 0;
	color_space space = Y_RGB32;

	bool IsValid() const { return bits != nullptr && width > 0 && height > 0; }
	clipping_rect Bounds() const { return clipping_rect{0, 0, width - 1, height - 1}; }
};

// A bitmap's pixels, borrowed while the bitmap lives (made in Bitmap.cpp).
Surface SurfaceOf(const YBitmap& bitmap);

// What a drawing call paints with.
struct Paint
{
	rgb_color high = {0, 0, 0, 255};
	rgb_color low = {255, 255, 255, 255};
	drawing_mode mode = Y_OP_COPY;
	source_alpha sourceAlpha = Y_PIXEL_ALPHA;
	alpha_function alphaFunction = Y_ALPHA_OVERLAY;
	pattern fill = Y_SOLID_HIGH;
	// The surface pixel where the pattern's first row and column fall.
	int32 patternX = 0;
	int32 patternY = 0;
};

class Canvas
{
public:
	// Draws only inside `clip`, in the surface's pixels. The clip is borrowed
	// for the canvas's life; a temporary one is kept.
	Canvas(const Surface& surface, const YRegion& clip);
	Canvas(const Surface& surface, YRegion&& clip);
	Canvas(const Canvas&) = delete;
	Canvas& operator=(const Canvas&) = delete;

	// The pixels touched since the canvas was made, as a bounding box per call.
	const YRegion& Touched() const { return fTouched; }

	void FillRect(const clipping_rect& rect, const Paint& paint);
	// A shape's coverage, painted with the pattern.
	void FillMask(const display::CoverageMask& mask, const Paint& paint);
	// A text's coverage, painted with the high colour (in copy mode blended
	// from the low colour, as text is drawn on its background).
	void FillTextMask(const display::CoverageMask& mask, const Paint& paint);
	// The source's `from` pixels, scaled to `to` (surface pixels) by the
	// nearest pixel, combined by the paint's mode. Unscaled draws in the copy,
	// over and alpha modes between 32-bit and colour-mapped pixels run through
	// row loops made for their pair of colour spaces; the rest go pixel by
	// pixel.
	void DrawSurface(const Surface& source, const clipping_rect& from, const clipping_rect& to,
	                 const Paint& paint);
	// The same, always pixel by pixel through Combine: every mode on every
	// colour space. The row loops of DrawSurface give exactly its pixels.
	void DrawSurfacePixelByPixel(const Surface& source, const clipping_rect& from,
	                             const clipping_rect& to, const Paint& paint);
	// Whether an unscaled draw of `source` pixels on `destination` pixels
	// with the paint goes through a row loop.
	static bool DrawsByRows(color_space source, color_space destination, const Paint& paint);
	// Moves the pixels of `from` by (dx, dy); only destination pixels inside
	// the clip change.
	void CopyPixels(const clipping_rect& from, int32 dx, int32 dy);

	static rgb_color ReadPixel(const Surface& surface, int32 x, int32 y);
	static void WritePixel(const Surface& surface, int32 x, int32 y, rgb_color color);

private:
	// Calls visit(part) for each rectangle of `box` inside the clip, then
	// visit(y, left, right) for each of their rows, and visit(x, y) for each
	// pixel.
	template <typename Visit> void ForEachPart(const clipping_rect& box, Visit visit);
	template <typename Visit> void ForEachSpan(const clipping_rect& box, Visit visit);
	template <typename Visit> void ForEachPixel(const clipping_rect& box, Visit visit);

	void _KeepInsideSurface();

	Surface fSurface;
	// The caller's clip, or fOwnClip when that had to be cut to the surface
	// or was a temporary.
	const YRegion* fClip;
	YRegion fOwnClip;
	YRegion fTouched;
};

// The result of drawing `source` on `destination` in the paint's mode, with
// `coverage` (0 to 255) of the pixel covered; `fromHigh` says whether the
// source is the high colour (a set pattern bit) and `isBitmap` that it is a
// bitmap's pixel. False when the pixel stays as it is.
bool Combine(rgb_color destination, rgb_color source, uint8 coverage, bool fromHigh, bool isBitmap,
             const Paint& paint, rgb_color* result);

} // namespace interface_private
