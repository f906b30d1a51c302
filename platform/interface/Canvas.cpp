// The drawing modes, pixel by pixel, on the platform's colour spaces.
#include "interface/Canvas.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "interface/Screen.h"

namespace interface_private {
namespace {

uint8 Mix(uint8 from, uint8 to, uint32 amount)
{
	return uint8((from * (255 - amount) + to * amount + 127) / 255);
}

rgb_color MixColor(rgb_color from, rgb_color to, uint32 amount)
{
	return make_color(Mix(from.red, to.red, amount), Mix(from.green, to.green, amount),
	                  Mix(from.blue, to.blue, amount), Mix(from.alpha, to.alpha, amount));
}

bool SameRGB(rgb_color a, rgb_color b)
{
	return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

template <typename Op> rgb_color PerChannel(rgb_color d, rgb_color s, Op op)
{
	return make_color(op(d.red, s.red), op(d.green, s.green), op(d.blue, s.blue), d.alpha);
}

bool PatternBit(const pattern& fill, int32 x, int32 y)
{
	uint8 row = fill.data[uint32(y) & 7];
	return (row >> (7 - (uint32(x) & 7))) & 1;
}

bool IsSolid(const pattern& fill, bool* high)
{
	if (fill == Y_SOLID_HIGH) {
		*high = true;
		return true;
	}
	if (fill == Y_SOLID_LOW) {
		*high = false;
		return true;
	}
	return false;
}

int32 BytesPerPixel(color_space space)
{
	return (space == Y_CMAP8 || space == Y_GRAY8) ? 1 : 4;
}

clipping_rect Intersect(const clipping_rect& a, const clipping_rect& b)
{
	return clipping_rect{std::max(a.left, b.left), std::max(a.top, b.top),
	                     std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

bool IsValid(const clipping_rect& r)
{
	return r.left <= r.right && r.top <= r.bottom;
}

// A bitmap's pixel as a source: transparent pixels read with alpha 0.
rgb_color ReadSource(const Surface& surface, int32 x, int32 y)
{
	if (surface.space == Y_RGB32) {
		uint32 word = *reinterpret_cast<const uint32*>(
		    surface.bits + size_t(y) * surface.bytesPerRow + size_t(x) * 4);
		if ((word & 0x00ffffff) == Y_TRANSPARENT_MAGIC_RGBA32)
			return Y_TRANSPARENT_32_BIT;
	}
	return Canvas::ReadPixel(surface, x, y);
}

} // namespace

bool Combine(rgb_color d, rgb_color s, uint8 coverage, bool fromHigh, bool isBitmap,
             const Paint& paint, rgb_color* result)
{
	if (coverage == 0)
		return false;
	bool transparent = isBitmap ? s.alpha == 0 : s == Y_TRANSPARENT_COLOR;
	// In the modes that draw only "the source", a clear pattern bit draws
	// nothing.
	bool skipped = transparent || (!isBitmap && !fromHigh);
	rgb_color full;
	switch (paint.mode) {
	case Y_OP_COPY:
		full = s;
		break;
	case Y_OP_OVER:
		if (skipped)
			return false;
		full = s;
		break;
	case Y_OP_ERASE:
		if (skipped)
			return false;
		full = paint.low;
		break;
	case Y_OP_INVERT:
		if (skipped)
			return false;
		full = make_color(255 - d.red, 255 - d.green, 255 - d.blue, d.alpha);
		break;
	case Y_OP_SELECT:
		if (skipped)
			return false;
		if (SameRGB(d, paint.high))
			full = paint.low;
		else if (SameRGB(d, paint.low))
			full = paint.high;
		else
			return false;
		break;
	case Y_OP_ADD:
		if (transparent)
			return false;
		full = PerChannel(d, s, [](int a, int b) { return uint8(std::min(a + b, 255)); });
		break;
	case Y_OP_SUBTRACT:
		if (transparent)
			return false;
		full = PerChannel(d, s, [](int a, int b) { return uint8(std::max(a - b, 0)); });
		break;
	case Y_OP_BLEND:
		if (transparent)
			return false;
		full = PerChannel(d, s, [](int a, int b) { return uint8((a + b) / 2); });
		break;
	case Y_OP_MIN:
		if (transparent)
			return false;
		full = PerChannel(d, s, [](int a, int b) { return uint8(std::min(a, b)); });
		break;
	case Y_OP_MAX:
		if (transparent)
			return false;
		full = PerChannel(d, s, [](int a, int b) { return uint8(std::max(a, b)); });
		break;
	case Y_OP_ALPHA: {
		if (isBitmap && s.alpha == 0)
			return false;
		uint32 alpha =
		    paint.sourceAlpha == Y_CONSTANT_ALPHA && isBitmap ? paint.high.alpha : s.alpha;
		alpha = (alpha * coverage + 127) / 255;
		if (alpha == 0)
			return false;
		if (paint.alphaFunction == Y_ALPHA_OVERLAY) {
			rgb_color mixed = MixColor(d, s, alpha);
			mixed.alpha = d.alpha;
			*result = mixed;
			return true;
		}
		// Composite: the source over the destination, both with their
		// own alpha.
		uint32 below = d.alpha * (255 - alpha) / 255;
		uint32 total = alpha + below;
		if (total == 0)
			return false;
		auto channel = [&](uint8 sc, uint8 dc) {
			return uint8((sc * alpha + dc * below + total / 2) / total);
		};
		*result = make_color(channel(s.red, d.red), channel(s.green, d.green),
		                     channel(s.blue, d.blue), uint8(total));
		return true;
	}
	default:
		return false;
	}
	*result = coverage == 255 ? full : MixColor(d, full, coverage);
	return true;
}

Canvas::Canvas(const Surface& surface, const YRegion& clip) : fSurface(surface), fClip(clip)
{
	YRegion bounds(surface.Bounds());
	fClip.IntersectWith(&bounds);
}

rgb_color Canvas::ReadPixel(const Surface& surface, int32 x, int32 y)
{
	const uint8* row = surface.bits + size_t(y) * surface.bytesPerRow;
	switch (surface.space) {
	case Y_CMAP8:
		return system_colors()->color_list[row[x]];
	case Y_GRAY8:
		return make_color(row[x], row[x], row[x]);
	case Y_RGBA32:
	case Y_RGB32:
	default: {
		uint32 word = reinterpret_cast<const uint32*>(row)[x];
		uint8 alpha = surface.space == Y_RGBA32 ? uint8(word >> 24) : 255;
		return make_color(uint8(word >> 16), uint8(word >> 8), uint8(word), alpha);
	}
	}
}

void Canvas::WritePixel(const Surface& surface, int32 x, int32 y, rgb_color color)
{
	uint8* row = surface.bits + size_t(y) * surface.bytesPerRow;
	switch (surface.space) {
	case Y_CMAP8:
		row[x] = YScreen().IndexForColor(color);
		break;
	case Y_GRAY8:
		row[x] = uint8((color.red * 77 + color.green * 151 + color.blue * 28) >> 8);
		break;
	case Y_RGBA32:
	case Y_RGB32:
	default: {
		uint32 alpha = surface.space == Y_RGBA32 ? color.alpha : 255;
		reinterpret_cast<uint32*>(row)[x] =
		    (alpha << 24) | (uint32(color.red) << 16) | (uint32(color.green) << 8) | color.blue;
		break;
	}
	}
}

template <typename Visit> void Canvas::ForEachPixel(const clipping_rect& box, Visit visit)
{
	if (!IsValid(box) || !fClip.Intersects(box))
		return;
	for (int32 i = 0; i < fClip.CountRects(); i++) {
		clipping_rect part = Intersect(fClip.RectAtInt(i), box);
		if (!IsValid(part))
			continue;
		for (int32 y = part.top; y <= part.bottom; y++) {
			for (int32 x = part.left; x <= part.right; x++)
				visit(x, y);
		}
	}
	fTouched.Include(Intersect(box, fClip.FrameInt()));
}

void Canvas::FillRect(const clipping_rect& rect, const Paint& paint)
{
	bool high = true;
	bool solid = IsSolid(paint.fill, &high);
	rgb_color color = high ? paint.high : paint.low;
	bool plainCopy = solid && (paint.mode == Y_OP_COPY ||
	                           (paint.mode == Y_OP_OVER && high && color != Y_TRANSPARENT_COLOR));
	if (plainCopy && (fSurface.space == Y_RGB32 || fSurface.space == Y_RGBA32)) {
		uint32 alpha = fSurface.space == Y_RGBA32 ? color.alpha : 255;
		uint32 word =
		    (alpha << 24) | (uint32(color.red) << 16) | (uint32(color.green) << 8) | color.blue;
		ForEachPixel(rect, [&](int32 x, int32 y) {
			reinterpret_cast<uint32*>(fSurface.bits + size_t(y) * fSurface.bytesPerRow)[x] = word;
		});
		return;
	}
	ForEachPixel(rect, [&](int32 x, int32 y) {
		bool bit = PatternBit(paint.fill, x - paint.patternX, y - paint.patternY);
		rgb_color result;
		if (Combine(ReadPixel(fSurface, x, y), bit ? paint.high : paint.low, 255, bit, false, paint,
		            &result))
			WritePixel(fSurface, x, y, result);
	});
}

void Canvas::FillMask(const display::CoverageMask& mask, const Paint& paint)
{
	if (mask.IsEmpty())
		return;
	const display::IntRect& b = mask.bounds;
	ForEachPixel(clipping_rect{b.left, b.top, b.right, b.bottom}, [&](int32 x, int32 y) {
		uint8 coverage = mask.At(x, y);
		if (coverage == 0)
			return;
		bool bit = PatternBit(paint.fill, x - paint.patternX, y - paint.patternY);
		rgb_color result;
		if (Combine(ReadPixel(fSurface, x, y), bit ? paint.high : paint.low, coverage, bit, false,
		            paint, &result))
			WritePixel(fSurface, x, y, result);
	});
}

void Canvas::FillTextMask(const display::CoverageMask& mask, const Paint& paint)
{
	if (mask.IsEmpty())
		return;
	const display::IntRect& b = mask.bounds;
	ForEachPixel(clipping_rect{b.left, b.top, b.right, b.bottom}, [&](int32 x, int32 y) {
		uint8 coverage = mask.At(x, y);
		if (coverage == 0)
			return;
		// Copy mode draws text on the low colour, whatever lies beneath.
		rgb_color below = paint.mode == Y_OP_COPY ? paint.low : ReadPixel(fSurface, x, y);
		rgb_color result;
		if (Combine(below, paint.high, coverage, true, false, paint, &result))
			WritePixel(fSurface, x, y, result);
	});
}

void Canvas::DrawSurface(const Surface& source, const clipping_rect& from, const clipping_rect& to,
                         const Paint& paint)
{
	if (!source.IsValid() || !IsValid(from) || !IsValid(to))
		return;
	int64 fromWidth = from.right - from.left + 1;
	int64 fromHeight = from.bottom - from.top + 1;
	int64 toWidth = to.right - to.left + 1;
	int64 toHeight = to.bottom - to.top + 1;
	ForEachPixel(to, [&](int32 x, int32 y) {
		int32 sx = from.left + int32(((x - to.left) * 2 + 1) * fromWidth / (toWidth * 2));
		int32 sy = from.top + int32(((y - to.top) * 2 + 1) * fromHeight / (toHeight * 2));
		if (sx < 0 || sy < 0 || sx >= source.width || sy >= source.height)
			return;
		rgb_color result;
		if (Combine(ReadPixel(fSurface, x, y), ReadSource(source, sx, sy), 255, true, true, paint,
		            &result))
			WritePixel(fSurface, x, y, result);
	});
}

void Canvas::CopyPixels(const clipping_rect& from, int32 dx, int32 dy)
{
	clipping_rect source = Intersect(from, fSurface.Bounds());
	if (!IsValid(source))
		return;
	int32 bytesPerPixel = BytesPerPixel(fSurface.space);
	int32 width = source.right - source.left + 1;
	int32 height = source.bottom - source.top + 1;
	size_t rowBytes = size_t(width) * bytesPerPixel;
	std::vector<uint8> copy(rowBytes * height);
	for (int32 y = 0; y < height; y++) {
		memcpy(copy.data() + y * rowBytes,
		       fSurface.bits + size_t(source.top + y) * fSurface.bytesPerRow +
		           size_t(source.left) * bytesPerPixel,
		       rowBytes);
	}
	clipping_rect target{source.left + dx, source.top + dy, source.right + dx, source.bottom + dy};
	for (int32 i = 0; i < fClip.CountRects(); i++) {
		clipping_rect part = Intersect(fClip.RectAtInt(i), target);
		if (!IsValid(part))
			continue;
		size_t bytes = size_t(part.right - part.left + 1) * bytesPerPixel;
		for (int32 y = part.top; y <= part.bottom; y++) {
			const uint8* from = copy.data() + size_t(y - target.top) * rowBytes +
			                    size_t(part.left - target.left) * bytesPerPixel;
			memcpy(fSurface.bits + size_t(y) * fSurface.bytesPerRow +
			           size_t(part.left) * bytesPerPixel,
			       from, bytes);
		}
	}
	fTouched.Include(Intersect(target, fClip.FrameInt()));
}

} // namespace interface_private
