// An area of whole pixels made of rectangles: the update area of a window, a
// clipping region. Kept as disjoint rectangles in bands, top to bottom and left
// to right in each band, so that equal areas have equal rectangles. A region
// of one rectangle keeps it without allocating: views' clips and the areas a
// drawing call touches are mostly one.
//
// A float rectangle covers the pixels its corners fall in: (0.5, 0, 9.5, 9)
// covers the pixels 0 to 9 across.
#pragma once

#include <vector>

#include "interface/Rect.h"

// A rectangle of whole pixels, inclusive at both ends.
struct clipping_rect
{
	int32 left;
	int32 top;
	int32 right;
	int32 bottom;

	bool operator==(const clipping_rect& o) const = default;
};

class YRegion
{
public:
	YRegion();
	YRegion(const YRegion& region);
	YRegion(YRegion&& region) noexcept;
	explicit YRegion(const YRect& rect);
	explicit YRegion(const clipping_rect& rect);
	~YRegion();

	YRegion& operator=(const YRegion& region);
	YRegion& operator=(YRegion&& region) noexcept;
	bool operator==(const YRegion& region) const;
	bool operator!=(const YRegion& region) const { return !(*this == region); }

	// The smallest rectangle holding the region; invalid when it is empty.
	YRect Frame() const;
	clipping_rect FrameInt() const { return fBounds; }
	YRect RectAt(int32 index) const;
	clipping_rect RectAtInt(int32 index) const
	{
		if (index < 0 || index >= CountRects())
			return clipping_rect{0, 0, -1, -1};
		return Rects()[index];
	}
	int32 CountRects() const
	{
		return fRects.empty() ? (fBounds.left <= fBounds.right ? 1 : 0) : int32(fRects.size());
	}

	void Set(const YRect& rect);
	void Set(const clipping_rect& rect);
	void MakeEmpty();

	bool Intersects(const YRect& rect) const;
	bool Intersects(const clipping_rect& rect) const;
	bool Contains(YPoint point) const;
	bool Contains(int32 x, int32 y) const;

	void OffsetBy(int32 dx, int32 dy);
	void OffsetBy(YPoint by);

	void Include(const YRect& rect);
	void Include(const clipping_rect& rect);
	void Include(const YRegion* region);
	void Exclude(const YRect& rect);
	void Exclude(const clipping_rect& rect);
	void Exclude(const YRegion* region);
	void IntersectWith(const YRegion* region);
	// Keeps what lies in exactly one of the two.
	void ExclusiveInclude(const YRegion* region);

	void PrintToStream() const;

	// The pixels a float rectangle covers; invalid when it covers none.
	static clipping_rect ToClipping(const YRect& rect);
	static YRect ToRect(const clipping_rect& rect);

private:
	enum Operation { kUnion, kIntersection, kDifference, kExclusive };
	void Combine(const clipping_rect* other, int32 count, Operation operation);
	void Combine(const YRegion& other, Operation operation);
	// Whether the rectangle lies wholly inside one of the region's.
	bool Covers(const clipping_rect& rect) const;
	// Takes `rects` (disjoint, in bands) as the region's.
	void Adopt(std::vector<clipping_rect>* rects);
	const clipping_rect* Rects() const { return fRects.empty() ? &fBounds : fRects.data(); }

	// Two rectangles or more; empty when the region is one rectangle (kept
	// in fBounds) or none (fBounds then is {0, 0, -1, -1}).
	std::vector<clipping_rect> fRects;
	clipping_rect fBounds;
};
