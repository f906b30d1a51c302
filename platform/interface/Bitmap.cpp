// Bitmaps: pixel storage, conversion between colour spaces, archives, and the
// host their views draw in.
#include "interface/Bitmap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/Instantiation.h"
#include "app/Message.h"
#include "interface/Canvas.h"
#include "interface/View.h"
#include "interface/ViewHost.h"

using interface_private::Canvas;
using interface_private::Surface;
using interface_private::SurfaceOf;

namespace {

// Larger bitmaps are refused, also from archives.
const int32 kLargestSide = 16384;
// 256 MiB, just what 16384 x 16384 pixels of one byte take; with four bytes a pixel such a bitmap
// is refused. The limit also keeps BitsLength() within an int32.
const int64 kLargestBytes = int64(256) << 20;
// Beyond this a float no longer holds every whole number, so neither the
// size worked out from a frame nor its corners made whole would be right.
const float kLargestCoordinate = 16777216.0f;

// Whether every edge of the frame is a number a bitmap can start or end at:
// an archive's frame may hold anything, infinities and NaN among it.
bool FrameFits(YRect frame)
{
	for (float edge : {frame.left, frame.top, frame.right, frame.bottom}) {
		// The isfinite test is needed as well: NaN compares false with everything, so the size
		// test alone would let it through.
		if (!std::isfinite(edge) || std::fabs(edge) > kLargestCoordinate)
			return false;
	}
	return true;
}

int32 BytesPerPixel(color_space space)
{
	switch (space) {
	case Y_CMAP8:
	case Y_GRAY8:
		return 1;
	case Y_RGB32:
	case Y_RGBA32:
		return 4;
	default:
		return 0;
	}
}

int32 RowBytesFor(int32 width, color_space space)
{
	int32 bytes = width * BytesPerPixel(space);
	return (bytes + 3) & ~3;
}

} // namespace

// The surface points into the bitmap's own storage, so drawing through it changes the bitmap, even
// a const one, and it must not outlive the bits. Bounds include their last pixel, hence the + 1.
Surface interface_private::SurfaceOf(const YBitmap& bitmap)
{
	Surface surface;
	YRect bounds = bitmap.Bounds();
	surface.bits = static_cast<uint8*>(bitmap.Bits());
	surface.width = bounds.IntegerWidth() + 1;
	surface.height = bounds.IntegerHeight() + 1;
	surface.bytesPerRow = bitmap.BytesPerRow();
	surface.space = bitmap.ColorSpace();
	return surface;
}

// The host of a bitmap's views: they draw straight into its bits, and nothing
// is drawn again unasked.
class YBitmap::Host : public interface_private::ViewHost
{
public:
	explicit Host(YBitmap* bitmap) : ViewHost(bitmap->Bounds().OffsetToCopy(0, 0)), fBitmap(bitmap)
	{
		AttachTop();
		TopView()->SetViewColor(Y_TRANSPARENT_COLOR);
	}
	// Done here and not left to the base: once this destructor has ended, virtual calls no longer
	// reach the overrides below.
	~Host() override { DestroyTree(); }

	YWindow* Window() const override { return nullptr; }
	Surface DrawingSurface() override { return SurfaceOf(*fBitmap); }
	YPoint ScreenOffset() const override { return YPoint(0, 0); }
	void Invalidate(const YRegion&) override {}
	void Touched(const YRegion&) override {}
	void ShiftInvalid(const YRegion&, int32, int32, const YRegion&) override {}

private:
	YBitmap* fBitmap;
};

YBitmap::YBitmap(YRect bounds, uint32 flags, color_space space, int32 bytesPerRow, screen_id)
    : fLock("bitmap")
{
	_Init(bounds, flags, space, bytesPerRow);
}

YBitmap::YBitmap(YRect bounds, color_space space, bool acceptsViews, bool needsContiguous)
    : fLock("bitmap")
{
	uint32 flags = (acceptsViews ? Y_BITMAP_ACCEPTS_VIEWS : 0) |
	               (needsContiguous ? Y_BITMAP_IS_CONTIGUOUS : 0);
	_Init(bounds, flags, space, Y_ANY_BYTES_PER_ROW);
}

// Copies layout and pixels, but neither the source's flags nor its views. Passing on the source's
// row length makes both buffers the same size, so the pixels can be taken over whole.
YBitmap::YBitmap(const YBitmap* source, uint32 flags) : fLock("bitmap")
{
	if (source == nullptr || source->InitCheck() != Y_OK) {
		_Init(YRect(), flags, Y_RGBA32, Y_ANY_BYTES_PER_ROW);
		return;
	}
	_Init(source->fBounds, flags, source->fSpace, source->fBytesPerRow);
	if (fInitStatus == Y_OK)
		fBits = source->fBits;
}

YBitmap::YBitmap(const YBitmap& source) : YBitmap(&source, 0) {}

YBitmap::YBitmap(YMessage* archive) : YArchivable(archive), fLock("bitmap")
{
	YRect bounds;
	int32 space = 0, flags = 0, rowBytes = Y_ANY_BYTES_PER_ROW;
	if (archive == nullptr || archive->FindRect("_frame", &bounds) != Y_OK ||
	    archive->FindInt32("_cspace", &space) != Y_OK) {
		_Init(YRect(), 0, Y_NO_COLOR_SPACE, Y_ANY_BYTES_PER_ROW);
		return;
	}
	archive->FindInt32("_bmflags", &flags);
	archive->FindInt32("_rowbytes", &rowBytes);
	_Init(bounds, uint32(flags), color_space(space), rowBytes);
	if (fInitStatus != Y_OK)
		return;
	const void* data = nullptr;
	ssize_t size = 0;
	// Short data leaves the remaining bytes as _Init filled them; surplus data is ignored.
	if (archive->FindData("_data", Y_RAW_TYPE, &data, &size) == Y_OK && size > 0)
		memcpy(fBits.data(), data, std::min(size_t(size), fBits.size()));
}

void YBitmap::_Init(YRect bounds, uint32 flags, color_space space, int32 bytesPerRow)
{
	// A frame that cannot be one is not kept either: Bounds() stays a number.
	fBounds = FrameFits(bounds) ? bounds : YRect();
	fSpace = space;
	fFlags = flags;
	fBytesPerRow = 0;
	// Set before the checks, so that each early return leaves a failed bitmap without bits.
	fInitStatus = Y_BAD_VALUE;
	int32 bytesPerPixel = BytesPerPixel(space);
	if (!FrameFits(bounds) || !bounds.IsValid() || bytesPerPixel == 0)
		return;
	// Edges are rounded down before counting: 0.5 to 9.7 covers pixels 0 to 9, so the width is 10
	// and the bounds become 0 to 9.
	int64 width = int64(std::floor(bounds.right)) - int64(std::floor(bounds.left)) + 1;
	int64 height = int64(std::floor(bounds.bottom)) - int64(std::floor(bounds.top)) + 1;
	if (width < 1 || height < 1 || width > kLargestSide || height > kLargestSide)
		return;
	int32 minimum = RowBytesFor(int32(width), space);
	if (bytesPerRow == Y_ANY_BYTES_PER_ROW)
		bytesPerRow = minimum;
	// A caller's row length need not be a multiple of 4, but it must hold the pixels and may
	// exceed the usual length by at most 4096 bytes: for five one-byte pixels, 5 to 4104.
	if (bytesPerRow < int32(width) * bytesPerPixel || bytesPerRow > minimum + 4096 ||
	    int64(bytesPerRow) * height > kLargestBytes)
		return;
	fBounds = YRect(std::floor(bounds.left), std::floor(bounds.top),
	                std::floor(bounds.left) + float(width - 1),
	                std::floor(bounds.top) + float(height - 1));
	fBytesPerRow = bytesPerRow;
	uint8 fill = 0;
	// White in Y_CMAP8 is a palette index that must be looked up; in the other spaces every byte
	// is 0xff, which makes Y_RGBA32 opaque too.
	if (flags & Y_BITMAP_CLEAR_TO_WHITE)
		fill = space == Y_CMAP8 ? YScreen().IndexForColor(255, 255, 255) : uint8(0xff);
	fBits.assign(size_t(bytesPerRow) * size_t(height), fill);
	fInitStatus = Y_OK;
	// Comes last, because the host's constructor reads the bounds and its views draw into the
	// bits.
	if (flags & Y_BITMAP_ACCEPTS_VIEWS)
		fHost = std::make_unique<Host>(this);
}

YBitmap::~YBitmap()
{
	// The views go first, while the bits and the lock still exist, whatever the order of the
	// members.
	fHost.reset();
}

YArchivable* YBitmap::Instantiate(YMessage* archive)
{
	if (!validate_instantiation(archive, "YBitmap"))
		return nullptr;
	return new YBitmap(archive);
}

status_t YBitmap::Archive(YMessage* into, bool deep) const
{
	if (fInitStatus != Y_OK)
		return fInitStatus;
	status_t status = YArchivable::Archive(into, deep);
	if (status != Y_OK)
		return status;
	into->AddRect("_frame", fBounds);
	into->AddInt32("_cspace", int32(fSpace));
	// Child views are not archived, so the stored flags do not ask for a host.
	into->AddInt32("_bmflags", int32(fFlags & ~Y_BITMAP_ACCEPTS_VIEWS));
	into->AddInt32("_rowbytes", fBytesPerRow);
	return into->AddData("_data", Y_RAW_TYPE, fBits.data(), ssize_t(fBits.size()));
}

status_t YBitmap::InitCheck() const
{
	return fInitStatus;
}

bool YBitmap::IsValid() const
{
	return fInitStatus == Y_OK;
}

uint32 YBitmap::Flags() const
{
	return fFlags;
}

YRect YBitmap::Bounds() const
{
	return fBounds;
}

int32 YBitmap::BytesPerRow() const
{
	return fBytesPerRow;
}

color_space YBitmap::ColorSpace() const
{
	return fSpace;
}

void* YBitmap::Bits() const
{
	return fBits.empty() ? nullptr : const_cast<uint8*>(fBits.data());
}

int32 YBitmap::BitsLength() const
{
	return int32(fBits.size());
}

// `offset` counts bytes in this bitmap. Source rows that need converting are taken to be as wide
// as this bitmap and padded to a multiple of 4 bytes. Writing stops at the end of the data or of
// the bitmap, whichever comes first.
void YBitmap::SetBits(const void* data, int32 length, int32 offset, color_space space)
{
	if (fInitStatus != Y_OK || data == nullptr || length <= 0 || offset < 0 ||
	    offset >= BitsLength())
		return;
	const uint8* from = static_cast<const uint8*>(data);
	bool same = space == fSpace || (BytesPerPixel(space) == 4 && BytesPerPixel(fSpace) == 4);
	if (same) {
		memcpy(fBits.data() + offset, from, std::min<size_t>(length, fBits.size() - offset));
		return;
	}
	int32 sourceBytes = BytesPerPixel(space);
	if (sourceBytes == 0)
		return;

	// Pixel by pixel: the n-th source pixel is the n-th pixel from the offset.
	Surface target = SurfaceOf(*this);
	int32 width = target.width;
	int32 sourceRow = RowBytesFor(width, space);
	int32 targetBytes = BytesPerPixel(fSpace);
	// In a one-byte bitmap 5 pixels wide with rows of 8 bytes, offset 10 is row 1, column 2, so
	// the first pixel is 1 * 5 + 2 = 7.
	int32 firstPixel = (offset / fBytesPerRow) * width + (offset % fBytesPerRow) / targetBytes;
	Surface source;
	source.bits = const_cast<uint8*>(from);
	source.width = width;
	source.bytesPerRow = sourceRow;
	source.space = space;
	int64 available = int64(length);
	for (int64 n = 0;; n++) {
		int64 sourceY = n / width, sourceX = n % width;
		int64 at = sourceY * sourceRow + sourceX * sourceBytes;
		if (at + sourceBytes > available)
			break;
		int64 pixel = firstPixel + n;
		int64 y = pixel / width, x = pixel % width;
		if (y >= target.height)
			break;
		source.height = int32(sourceY + 1);
		rgb_color color = Canvas::ReadPixel(source, int32(sourceX), int32(sourceY));
		// The fourth byte of Y_RGB32 is no alpha, so 0 takes its place in the comparison; a pixel
		// that then matches is written as the transparent colour.
		if (space == Y_RGB32 &&
		    make_color(color.red, color.green, color.blue, 0) == Y_TRANSPARENT_32_BIT)
			color = Y_TRANSPARENT_32_BIT;
		Canvas::WritePixel(target, int32(x), int32(y), color);
	}
}

// Converts pixel by pixel from the two top left corners, wherever the bounds begin; pixels outside
// the common area keep their values.
status_t YBitmap::ImportBits(const YBitmap* source)
{
	if (source == nullptr || source->InitCheck() != Y_OK || fInitStatus != Y_OK)
		return Y_BAD_VALUE;
	Surface from = SurfaceOf(*source);
	Surface to = SurfaceOf(*this);
	int32 width = std::min(from.width, to.width);
	int32 height = std::min(from.height, to.height);
	for (int32 y = 0; y < height; y++) {
		for (int32 x = 0; x < width; x++)
			Canvas::WritePixel(to, x, y, Canvas::ReadPixel(from, x, y));
	}
	return Y_OK;
}

void YBitmap::AddChild(YView* view)
{
	// Without a host the call does nothing and the view stays the caller's.
	if (fHost != nullptr)
		fHost->TopView()->AddChild(view);
}

bool YBitmap::RemoveChild(YView* view)
{
	return fHost != nullptr && fHost->TopView()->RemoveChild(view);
}

int32 YBitmap::CountChildren() const
{
	return fHost != nullptr ? fHost->TopView()->CountChildren() : 0;
}

YView* YBitmap::ChildAt(int32 index) const
{
	return fHost != nullptr ? fHost->TopView()->ChildAt(index) : nullptr;
}

YView* YBitmap::FindView(const char* name) const
{
	if (fHost == nullptr)
		return nullptr;
	for (int32 i = 0; i < CountChildren(); i++) {
		if (YView* found = ChildAt(i)->FindView(name))
			return found;
	}
	return nullptr;
}

// Walks down from the top view, converting the point into each child's coordinates as it descends.
// Children are tried from last to first, so the later of two overlapping siblings wins. A point
// that hits no child gives null, not the top view.
YView* YBitmap::FindView(YPoint point) const
{
	if (fHost == nullptr)
		return nullptr;
	YView* found = nullptr;
	for (YView* view = fHost->TopView(); view != nullptr;) {
		YView* deeper = nullptr;
		for (int32 i = view->CountChildren() - 1; i >= 0; i--) {
			YView* child = view->ChildAt(i);
			if (!child->IsHidden(view) && child->Frame().Contains(point)) {
				point = child->ConvertFromParent(point);
				deeper = child;
				break;
			}
		}
		if (deeper == nullptr)
			break;
		found = view = deeper;
	}
	return found;
}

// The bitmap's own methods do not take this lock; threads that share a bitmap must hold it around
// their use.
bool YBitmap::Lock()
{
	return fLock.Lock();
}

void YBitmap::Unlock()
{
	fLock.Unlock();
}

bool YBitmap::IsLocked() const
{
	return fLock.IsLocked();
}
