// The drawing modes, pixel by pixel, on the platform's colour spaces; and the
// row loops by which icons and other bitmaps are drawn unscaled.
#include "interface/Canvas.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

#include "interface/ColorMap.h"

namespace interface_private {
namespace {

// Adding 127 rounds to the nearest value, and the ends are exact: amount 0 gives from, 255 gives
// to. Mixing 0 towards 255 by 128 gives (32640 + 127) / 255 = 128. The amount must not exceed 255,
// or the unsigned subtraction wraps.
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

// The channels go through op one by one; the destination keeps its alpha.
template <typename Op> rgb_color PerChannel(rgb_color d, rgb_color s, Op op)
{
	return make_color(op(d.red, s.red), op(d.green, s.green), op(d.blue, s.blue), d.alpha);
}

// The pattern repeats every 8 pixels both ways, with the highest bit of a row leftmost. The casts
// to unsigned make this hold left of and above the origin too: x = -1 becomes column 7, the lowest
// bit.
bool PatternBit(const pattern& fill, int32 x, int32 y)
{
	uint8 row = fill.data[uint32(y) & 7];
	return (row >> (7 - (uint32(x) & 7))) & 1;
}

// Writes to high only when it returns true, so a caller that goes on regardless must set it
// beforehand.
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

// Rectangles that do not meet give one with its edges crossed, which IsValid rejects; callers test
// for that before using the result.
clipping_rect Intersect(const clipping_rect& a, const clipping_rect& b)
{
	return clipping_rect{std::max(a.left, b.left), std::max(a.top, b.top),
	                     std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

// The edges are inclusive: left equal to right is one pixel wide, not empty.
bool IsValid(const clipping_rect& r)
{
	return r.left <= r.right && r.top <= r.bottom;
}

// A bitmap's pixel as a source: transparent pixels read with alpha 0.
rgb_color ReadSource(const Surface& surface, int32 x, int32 y)
{
	// The test comes before ReadPixel, which would give every Y_RGB32 pixel alpha 255 and so hide
	// the transparent colour.
	if (surface.space == Y_RGB32) {
		uint32 word = *reinterpret_cast<const uint32*>(
		    surface.bits + size_t(y) * surface.bytesPerRow + size_t(x) * 4);
		if ((word & 0x00ffffff) == Y_TRANSPARENT_MAGIC_RGBA32)
			return Y_TRANSPARENT_32_BIT;
	}
	return Canvas::ReadPixel(surface, x, y);
}

// ---- Row loops ------------------------------------------------------------------------
//
// A row loop draws rows of source pixels onto as many surface pixels, for
// one drawing mode and one pair of colour spaces, chosen once per draw.
// Inside, pixels are words 0xAARRGGBB read and written as ReadSource,
// ReadPixel and WritePixel do, so that the results are those of Combine.

struct RowContext
{
	const ColorTables* tables;
	// The high colour's alpha, for Y_CONSTANT_ALPHA.
	uint32 constantAlpha;
};

// Rows of pixels drawn by one call: `width` pixels each, the first at `from`
// and `to`, the next a stride further on.
struct Rows
{
	const uint8* from;
	size_t fromStride;
	uint8* to;
	size_t toStride;
	int32 width;
	int32 count;
};

using RowLoop = void (*)(const Rows& rows, const RowContext& context);

// Copying with memcpy asks no alignment of the row and breaks no aliasing rule.
uint32 LoadWord(const uint8* row, int32 i)
{
	uint32 word;
	memcpy(&word, row + size_t(i) * 4, 4);
	return word;
}

void StoreWord(uint8* row, int32 i, uint32 word)
{
	memcpy(row + size_t(i) * 4, &word, 4);
}

// Sources. The transparent colour in a 32-bit bitmap without alpha reads as
// transparent.
struct FromRGB32
{
	static constexpr int32 kBytes = 4;
	static uint32 Read(const uint8* row, int32 i, const RowContext&)
	{
		// The masked word can equal the transparent colour only if that constant's top byte is 0,
		// so returning the constant itself yields alpha 0. Other pixels get alpha 255, whatever
		// their top byte holds.
		uint32 word = LoadWord(row, i);
		return (word & 0x00ffffff) == Y_TRANSPARENT_MAGIC_RGBA32 ? Y_TRANSPARENT_MAGIC_RGBA32
		                                                         : word | 0xff000000;
	}
};

struct FromRGBA32
{
	static constexpr int32 kBytes = 4;
	static uint32 Read(const uint8* row, int32 i, const RowContext&) { return LoadWord(row, i); }
};

struct FromCMAP8
{
	static constexpr int32 kBytes = 1;
	static uint32 Read(const uint8* row, int32 i, const RowContext& context)
	{
		return context.tables->words[row[i]];
	}
};

// Destinations. Opaque ones read and write alpha 255 whatever their alpha
// byte holds.
struct ToRGB32
{
	static constexpr int32 kBytes = 4;
	static constexpr bool kOpaque = true;
	// Separate from Store because BlendRow's 32-bit kOver loop picks between this word and the old
	// one before it writes.
	static uint32 Stored(uint32 word) { return word | 0xff000000; }
	static uint32 Load(const uint8* row, int32 i, const RowContext&)
	{
		return LoadWord(row, i) | 0xff000000;
	}
	static void Store(uint8* row, int32 i, uint32 word, const RowContext&)
	{
		StoreWord(row, i, Stored(word));
	}
};

struct ToRGBA32
{
	static constexpr int32 kBytes = 4;
	static constexpr bool kOpaque = false;
	static uint32 Stored(uint32 word) { return word; }
	static uint32 Load(const uint8* row, int32 i, const RowContext&) { return LoadWord(row, i); }
	static void Store(uint8* row, int32 i, uint32 word, const RowContext&)
	{
		StoreWord(row, i, word);
	}
};

struct ToCMAP8
{
	static constexpr int32 kBytes = 1;
	// Not opaque, because the transparent index loads with alpha 0 and CompositeWord has to see
	// that.
	static constexpr bool kOpaque = false;
	static uint32 Load(const uint8* row, int32 i, const RowContext& context)
	{
		return context.tables->words[row[i]];
	}
	static void Store(uint8* row, int32 i, uint32 word, const RowContext& context)
	{
		row[i] = IndexForWord(*context.tables, word);
	}
};

uint32 Channel(uint32 word, int shift)
{
	return (word >> shift) & 0xff;
}

// Mix() on each colour channel; the destination keeps its alpha.
uint32 OverlayWord(uint32 d, uint32 s, uint32 alpha)
{
	// A shortcut with the same result as the mix below, since (s * 255 + 127) / 255 is s.
	if (alpha == 255)
		return (d & 0xff000000) | (s & 0x00ffffff);
	uint32 rest = 255 - alpha;
	auto mix = [&](int shift) {
		// The division binds tighter than the shift, so the finished 8-bit quotient is what moves
		// into place.
		return (Channel(d, shift) * rest + Channel(s, shift) * alpha + 127) / 255 << shift;
	};
	return (d & 0xff000000) | mix(16) | mix(8) | mix(0);
}

// The source over the destination, both with their own alpha, as Combine
// composites them; over an opaque destination that is the overlay.
template <bool opaque> uint32 CompositeWord(uint32 d, uint32 s, uint32 alpha)
{
	// Over a destination of alpha 255 the weights add up to 255 and the general formula becomes
	// the overlay, so that cheaper path is taken. The callers skip source alpha 0, so total is at
	// least 1 and the division below cannot be by zero.
	uint32 destinationAlpha = d >> 24;
	if (opaque || destinationAlpha == 255)
		return OverlayWord(d | 0xff000000, s, alpha);
	// With both alphas 128, below is 128 * 127 / 255 = 63 and total 191. A source channel of 255
	// over 0 then gives (32640 + 95) / 191 = 171.
	uint32 below = destinationAlpha * (255 - alpha) / 255;
	uint32 total = alpha + below;
	auto channel = [&](int shift) {
		return (Channel(s, shift) * alpha + Channel(d, shift) * below + total / 2) / total << shift;
	};
	return (total << 24) | channel(16) | channel(8) | channel(0);
}

// memcpy for the short rows of icons, without the cost of a call per row.
inline void CopyBytes(uint8* to, const uint8* from, size_t bytes)
{
	// Whole blocks of 16 first, then the rest byte by byte: 40 bytes are two blocks and 8 single
	// bytes. The two ranges must not overlap, as memcpy requires.
	size_t i = 0;
	for (; i + 16 <= bytes; i += 16)
		memcpy(to + i, from + i, 16);
	for (; i < bytes; i++)
		to[i] = from[i];
}

// kCopy stores transparent pixels too; kOver skips them and stores the others unmixed. kOverlay
// and kComposite are the two alpha functions of Y_OP_ALPHA, and the only ones for which
// constantAlpha matters.
enum class Blend { kCopy, kOver, kOverlay, kComposite };

template <typename From, typename To, Blend blend, bool constantAlpha>
inline void BlendRow(const uint8* from, uint8* to, int32 count, const RowContext& context)
{
	// Every index of the colour map maps back to itself (and the transparent
	// index to itself), so colour-mapped copies move the indices as they are.
	constexpr bool indices = std::is_same_v<From, FromCMAP8> && std::is_same_v<To, ToCMAP8>;
	// Y_RGB32 to Y_RGB32 is not among the plain copies: the top byte has to be written as 255,
	// whatever the source holds there.
	if constexpr ((indices || (std::is_same_v<From, FromRGBA32> && std::is_same_v<To, ToRGBA32>)) &&
	              blend == Blend::kCopy) {
		CopyBytes(to, from, size_t(count) * From::kBytes);
	} else if constexpr (indices && blend == Blend::kOver) {
		// A skipped pixel is written back as it was: a choice, not a jump, so
		// that the loop vectorises.
		for (int32 i = 0; i < count; i++)
			to[i] = from[i] != Y_TRANSPARENT_MAGIC_CMAP8 ? from[i] : to[i];
	} else if constexpr (blend == Blend::kOver && std::is_same_v<From, FromCMAP8> &&
	                     To::kBytes == 4) {
		// Only the transparent index reads with alpha 0: the index decides,
		// before the colour is looked up.
		for (int32 i = 0; i < count; i++) {
			if (from[i] != Y_TRANSPARENT_MAGIC_CMAP8)
				To::Store(to, i, From::Read(from, i, context), context);
		}
	} else if constexpr (blend == Blend::kOver && From::kBytes == 4 && To::kBytes == 4) {
		// As in the index loop above, a skipped pixel is stored back. It is read with LoadWord and
		// not To::Load, so that its top byte stays as it was.
		for (int32 i = 0; i < count; i++) {
			uint32 s = From::Read(from, i, context);
			StoreWord(to, i, (s >> 24) != 0 ? To::Stored(s) : LoadWord(to, i));
		}
	} else {
		for (int32 i = 0; i < count; i++) {
			uint32 s = From::Read(from, i, context);
			if constexpr (blend == Blend::kCopy) {
				To::Store(to, i, s, context);
				continue;
			}
			// Transparent pixels are skipped even under a constant alpha, as in Combine; the
			// constant replaces only the alpha of pixels that are drawn. With a constant of 128, a
			// pixel of alpha 40 is mixed at 128 and one of alpha 0 not at all.
			uint32 sourceAlpha = s >> 24;
			if (sourceAlpha == 0)
				continue;
			// Reached by 32-bit sources on a colour-mapped surface; the other kOver pairs have
			// their own loops above.
			if constexpr (blend == Blend::kOver) {
				To::Store(to, i, s, context);
			} else {
				uint32 alpha = constantAlpha ? context.constantAlpha : sourceAlpha;
				if (constantAlpha && alpha == 0)
					continue;
				uint32 d = To::Load(to, i, context);
				To::Store(to, i,
				          blend == Blend::kOverlay ? OverlayWord(d, s, alpha)
				                                   : CompositeWord<To::kOpaque>(d, s, alpha),
				          context);
			}
		}
	}
}

template <typename From, typename To, Blend blend, bool constantAlpha, int32 kWidth = 0>
void BlendRowsOf(const Rows& rows, const RowContext& context)
{
	// Copied out: the pixels written might otherwise be taken to alias them.
	const Rows r = rows;
	const RowContext c = context;
	// A nonzero kWidth makes this a constant known when compiling, which lets CopyBytes be
	// unrolled; 0 means the width comes from the rows.
	const int32 width = kWidth != 0 ? kWidth : r.width;
	const uint8* from = r.from;
	uint8* to = r.to;
	for (int32 row = 0; row < r.count; row++) {
		BlendRow<From, To, blend, constantAlpha>(from, to, width, c);
		from += r.fromStride;
		to += r.toStride;
	}
}

template <typename From, typename To, Blend blend, bool constantAlpha>
void BlendRows(const Rows& rows, const RowContext& context)
{
	// Icons are 16 or 32 pixels wide: their rows copied at a width known
	// here are a few moves each, without a loop.
	if constexpr (blend == Blend::kCopy) {
		if (rows.width == 32)
			return BlendRowsOf<From, To, blend, constantAlpha, 32>(rows, context);
		if (rows.width == 16)
			return BlendRowsOf<From, To, blend, constantAlpha, 16>(rows, context);
	}
	BlendRowsOf<From, To, blend, constantAlpha>(rows, context);
}

// Turns the paint's run-time settings into template arguments, so that the loops do not test them
// for each pixel. A null result sends DrawSurface to the pixel-by-pixel path. The constant alpha
// counts in Y_OP_ALPHA alone.
template <typename From, typename To> RowLoop RowLoopFor(const Paint& paint)
{
	bool constant = paint.sourceAlpha == Y_CONSTANT_ALPHA;
	switch (paint.mode) {
	case Y_OP_COPY:
		return BlendRows<From, To, Blend::kCopy, false>;
	case Y_OP_OVER:
		return BlendRows<From, To, Blend::kOver, false>;
	case Y_OP_ALPHA:
		if (paint.alphaFunction == Y_ALPHA_OVERLAY)
			return constant ? BlendRows<From, To, Blend::kOverlay, true>
			                : BlendRows<From, To, Blend::kOverlay, false>;
		return constant ? BlendRows<From, To, Blend::kComposite, true>
		                : BlendRows<From, To, Blend::kComposite, false>;
	default:
		return nullptr;
	}
}

template <typename From> RowLoop RowLoopFrom(color_space to, const Paint& paint)
{
	switch (to) {
	case Y_RGB32:
		return RowLoopFor<From, ToRGB32>(paint);
	case Y_RGBA32:
		return RowLoopFor<From, ToRGBA32>(paint);
	case Y_CMAP8:
		return RowLoopFor<From, ToCMAP8>(paint);
	// Y_GRAY8 surfaces end up here and are drawn pixel by pixel.
	default:
		return nullptr;
	}
}

// The row loop for the pair of colour spaces and the paint's mode; none for
// those drawn pixel by pixel.
RowLoop ChooseRowLoop(color_space from, color_space to, const Paint& paint)
{
	switch (from) {
	case Y_RGB32:
		return RowLoopFrom<FromRGB32>(to, paint);
	case Y_RGBA32:
		return RowLoopFrom<FromRGBA32>(to, paint);
	case Y_CMAP8:
		return RowLoopFrom<FromCMAP8>(to, paint);
	default:
		return nullptr;
	}
}

} // namespace

// Works out one pixel: d is what the surface holds, s what is drawn. On false the pixel is to stay
// as it is and result has not been written, so callers must not store it. The row loops repeat the
// copy, over and alpha cases for bitmaps; a change to those here must be made there too.
bool Combine(rgb_color d, rgb_color s, uint8 coverage, bool fromHigh, bool isBitmap,
             const Paint& paint, rgb_color* result)
{
	if (coverage == 0)
		return false;
	// A bitmap pixel is transparent at alpha 0 whatever its colour, a drawn colour only when it
	// equals Y_TRANSPARENT_COLOR exactly.
	bool transparent = isBitmap ? s.alpha == 0 : s == Y_TRANSPARENT_COLOR;
	// In the modes that draw only "the source", a clear pattern bit draws
	// nothing.
	bool skipped = transparent || (!isBitmap && !fromHigh);
	// The outcome at full coverage. After the switch, partly covered pixels mix it with the
	// destination, alpha included; Y_OP_ALPHA returns before that.
	rgb_color full;
	switch (paint.mode) {
	// Copy does not look at transparency: a transparent source is stored like any other.
	case Y_OP_COPY:
		full = s;
		break;
	case Y_OP_OVER:
		if (skipped)
			return false;
		full = s;
		break;
	// The source decides only where to draw; the colour put there is the low one.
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
	// Swaps the high and low colours where the surface holds either, comparing without alpha, and
	// leaves other colours alone.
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
	// From here to Y_OP_MAX a clear pattern bit draws too, with the low colour as its source; only
	// a transparent source is held back. Sums are limited to the channel's range: 200 + 100 gives
	// 255.
	case Y_OP_ADD:
		if (transparent)
			return false;
		full = PerChannel(d, s, [](int a, int b) { return uint8(std::min(a + b, 255)); });
		break;
	case Y_OP_SUBTRACT:
		if (transparent)
			return false;
		// Limited at the lower end: 50 - 80 gives 0.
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
		// Coverage is folded into the alpha, so an alpha of 128 at coverage 128 becomes 64. That
		// is why this case returns on its own: the mix after the switch would apply the coverage a
		// second time.
		alpha = (alpha * coverage + 127) / 255;
		if (alpha == 0)
			return false;
		if (paint.alphaFunction == Y_ALPHA_OVERLAY) {
			rgb_color mixed = MixColor(d, s, alpha);
			// MixColor has mixed the alpha as well; an overlay leaves the destination's as it was.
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
		// The colours are weighted by the two shares and divided by their sum, because the result
		// is stored with its colour not multiplied by alpha. CompositeWord does the same sum on
		// words.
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

// Keeps a pointer to the caller's region, not a copy, as long as it lies inside the surface; the
// region must then outlive the canvas.
Canvas::Canvas(const Surface& surface, const YRegion& clip) : fSurface(surface), fClip(&clip)
{
	_KeepInsideSurface();
}

// Takes the region over, so nothing of the caller's has to stay alive for the clip.
Canvas::Canvas(const Surface& surface, YRegion&& clip)
    : fSurface(surface), fClip(&fOwnClip), fOwnClip(std::move(clip))
{
	_KeepInsideSurface();
}

// The drawing methods write wherever the clip lets them, without testing surface bounds again.
// This is what keeps their writes inside the pixel memory.
void Canvas::_KeepInsideSurface()
{
	// A view's clip mostly lies inside its surface already.
	clipping_rect frame = fClip->FrameInt();
	if (frame.left >= 0 && frame.top >= 0 && frame.right < fSurface.width &&
	    frame.bottom < fSurface.height)
		return;
	// The caller's region is copied before it is cut down, since it is not ours to change.
	if (fClip != &fOwnClip)
		fOwnClip = *fClip;
	YRegion bounds(fSurface.Bounds());
	fOwnClip.IntersectWith(&bounds);
	fClip = &fOwnClip;
}

// Does no bounds check: x and y must lie inside the surface. Y_RGB32 pixels read with alpha 255,
// whatever their top byte holds.
rgb_color Canvas::ReadPixel(const Surface& surface, int32 x, int32 y)
{
	const uint8* row = surface.bits + size_t(y) * surface.bytesPerRow;
	switch (surface.space) {
	case Y_CMAP8:
		return SystemColorTables().map.color_list[row[x]];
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
		row[x] =
		    IndexForColor(SystemColorTables(), color.red, color.green, color.blue, color.alpha);
		break;
	case Y_GRAY8:
		// The weights add up to 256, so the shift by 8 brings white back to exactly 255.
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

// Calls visit with the part of the box inside each rectangle of the clip, leaving out empty ones.
// The other loops over pixels are built on it, so clipping happens here and not in the visitors.
template <typename Visit> void Canvas::ForEachPart(const clipping_rect& box, Visit visit)
{
	if (!IsValid(box))
		return;
	bool any = false;
	for (int32 i = 0; i < fClip->CountRects(); i++) {
		clipping_rect part = Intersect(fClip->RectAtInt(i), box);
		if (IsValid(part)) {
			visit(part);
			any = true;
		}
	}
	// The touched area grows by a single rectangle around the clipped box, which can be larger
	// than the parts visited. A box wholly outside the clip adds nothing.
	if (any)
		fTouched.Include(Intersect(box, fClip->FrameInt()));
}

template <typename Visit> void Canvas::ForEachSpan(const clipping_rect& box, Visit visit)
{
	ForEachPart(box, [&](const clipping_rect& part) {
		for (int32 y = part.top; y <= part.bottom; y++)
			visit(y, part.left, part.right);
	});
}

template <typename Visit> void Canvas::ForEachPixel(const clipping_rect& box, Visit visit)
{
	ForEachSpan(box, [&](int32 y, int32 left, int32 right) {
		for (int32 x = left; x <= right; x++)
			visit(x, y);
	});
}

void Canvas::FillRect(const clipping_rect& rect, const Paint& paint)
{
	bool high = true;
	bool solid = IsSolid(paint.fill, &high);
	rgb_color color = high ? paint.high : paint.low;
	// These cases store one fixed colour whatever lies beneath, so the pixels need not be read or
	// combined. Over with the low colour is left out because it draws nothing.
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
		// The pattern is anchored at patternX and patternY, not at the rectangle, so neighbouring
		// fills with the same origin join without a seam.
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
		// Left here before the surface is read, since Combine would refuse the pixel anyway.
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
		// Text ignores the pattern and takes the high colour, passed as a set bit so that no mode
		// skips it. In copy mode with low 0 and high 255, coverage 128 gives 128 over any
		// background.
		if (Combine(below, paint.high, coverage, true, false, paint, &result))
			WritePixel(fSurface, x, y, result);
	});
}

void Canvas::DrawSurface(const Surface& source, const clipping_rect& from, const clipping_rect& to,
                         const Paint& paint)
{
	if (!source.IsValid() || !IsValid(from) || !IsValid(to))
		return;
	// Widened to 64 bits so that the extents of far-apart edges do not overflow.
	bool unscaled = int64(from.right) - from.left == int64(to.right) - to.left &&
	                int64(from.bottom) - from.top == int64(to.bottom) - to.top;
	// A bitmap drawn into itself reads what it has just written, pixel by pixel.
	RowLoop loop = unscaled && source.bits != fSurface.bits
	                   ? ChooseRowLoop(source.space, fSurface.space, paint)
	                   : nullptr;
	if (loop == nullptr) {
		DrawSurfacePixelByPixel(source, from, to, paint);
		return;
	}
	const RowContext context{&SystemColorTables(), paint.high.alpha};
	// Surface pixel (x, y) takes source pixel (x + dx, y + dy), where there is one.
	int64 dx = int64(from.left) - to.left;
	int64 dy = int64(from.top) - to.top;
	// The last surface column and row that still have a source pixel. With from.left 5 and to.left
	// 100, dx is -95; a source 16 wide ends at column 15, which falls on surface column 110.
	const int64 sourceRight = source.width - 1 - dx, sourceBottom = source.height - 1 - dy;
	size_t fromBytes = BytesPerPixel(source.space);
	size_t toBytes = BytesPerPixel(fSurface.space);
	ForEachPart(to, [&](const clipping_rect& part) {
		// Cuts the part to the pixels the source covers; the rest of the target is left as it was.
		int64 left = std::max<int64>(part.left, -dx);
		int64 top = std::max<int64>(part.top, -dy);
		int64 right = std::min<int64>(part.right, sourceRight);
		int64 bottom = std::min<int64>(part.bottom, sourceBottom);
		if (left > right || top > bottom)
			return;
		Rows rows;
		rows.from =
		    source.bits + size_t(top + dy) * source.bytesPerRow + size_t(left + dx) * fromBytes;
		rows.fromStride = size_t(source.bytesPerRow);
		rows.to = fSurface.bits + size_t(top) * fSurface.bytesPerRow + size_t(left) * toBytes;
		rows.toStride = size_t(fSurface.bytesPerRow);
		rows.width = int32(right - left + 1);
		rows.count = int32(bottom - top + 1);
		loop(rows, context);
	});
}

// Answers for the colour spaces and the mode alone: DrawSurface still goes pixel by pixel when it
// scales or draws a bitmap into itself.
bool Canvas::DrawsByRows(color_space source, color_space destination, const Paint& paint)
{
	return ChooseRowLoop(source, destination, paint) != nullptr;
}

void Canvas::DrawSurfacePixelByPixel(const Surface& source, const clipping_rect& from,
                                     const clipping_rect& to, const Paint& paint)
{
	if (!source.IsValid() || !IsValid(from) || !IsValid(to))
		return;
	int64 fromWidth = int64(from.right) - from.left + 1;
	int64 fromHeight = int64(from.bottom) - from.top + 1;
	int64 toWidth = int64(to.right) - to.left + 1;
	int64 toHeight = int64(to.bottom) - to.top + 1;
	// Surface pixel k of a row (from to.left) takes the source column
	// ((2k + 1) * fromWidth) / (2 * toWidth), the one under its centre: the
	// quotient is carried from pixel to pixel instead of divided anew.
	int64 divisor = toWidth * 2;
	// For 3 columns stretched over 4, the divisor is 8, the step 0 and its rest 6. The rests start
	// at 3, and the pixels take columns 0, 1, 1 and 2.
	int64 stepColumns = fromWidth * 2 / divisor, stepRest = fromWidth * 2 % divisor;
	ForEachSpan(to, [&](int32 y, int32 left, int32 right) {
		int64 sy = from.top + ((int64(y) - to.top) * 2 + 1) * fromHeight / (toHeight * 2);
		if (sy < 0 || sy >= source.height)
			return;
		// The clip may start a span in the middle of the target, so the quotient is set up for its
		// first pixel and not for to.left.
		int64 reach = ((int64(left) - to.left) * 2 + 1) * fromWidth;
		int64 column = reach / divisor, rest = reach % divisor;
		for (int32 x = left; x <= right; x++) {
			int64 sx = from.left + column;
			// Stepped before the test below, so that skipping a column outside the source does not
			// put the following pixels out of step. Both rests are below the divisor, so one
			// subtraction is enough.
			column += stepColumns;
			rest += stepRest;
			if (rest >= divisor) {
				rest -= divisor;
				column++;
			}
			if (sx < 0 || sx >= source.width)
				continue;
			rgb_color result;
			if (Combine(ReadPixel(fSurface, x, y), ReadSource(source, int32(sx), int32(sy)), 255,
			            true, true, paint, &result))
				WritePixel(fSurface, x, y, result);
		}
	});
}

// Moves pixels within the surface by dx and dy. They go through a copy because source and target
// may overlap, and writing directly could overwrite pixels not yet read.
void Canvas::CopyPixels(const clipping_rect& from, int32 dx, int32 dy)
{
	// The source is cut to the surface but not to the clip: the clip limits where pixels are
	// written, not where they are read.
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
	for (int32 i = 0; i < fClip->CountRects(); i++) {
		clipping_rect part = Intersect(fClip->RectAtInt(i), target);
		if (!IsValid(part))
			continue;
		size_t bytes = size_t(part.right - part.left + 1) * bytesPerPixel;
		for (int32 y = part.top; y <= part.bottom; y++) {
			// The copy is indexed from the target's corner. If source.left is 10 and dx 5, the
			// target starts at 15, and a part starting at 20 begins 5 pixels into the copied row.
			const uint8* from = copy.data() + size_t(y - target.top) * rowBytes +
			                    size_t(part.left - target.left) * bytesPerPixel;
			memcpy(fSurface.bits + size_t(y) * fSurface.bytesPerRow +
			           size_t(part.left) * bytesPerPixel,
			       from, bytes);
		}
	}
	fTouched.Include(Intersect(target, fClip->FrameInt()));
}

} // namespace interface_private
