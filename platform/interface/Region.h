// An area of whole pixels made of rectangles: the update area of a window, a
// clipping region. Kept as disjoint rectangles in bands, top to bottom and left
// to right in each band, so that equal areas have equal rectangles.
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
	explicit YRegion(const YRect& rect);
	explicit YRegion(const clipping_rect& rect);
	~YRegion();

	YRegion& operator=(const YRegion& region);
	bool operator==(const YRegion& region) const;
	bool operator!=(const YRegion& region) const { return !(*this == region); }

	// The smallest rectangle holding the region; invalid when it is empty.
	YRect Frame() const;
	clipping_rect FrameInt() const;
	YRect RectAt(int32 index) const;
	clipping_rect RectAtInt(int32 index) const;
	int32 CountRects() const;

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
	void Combine(const std::vector<clipping_rect>& other, Operation operation);
	void UpdateBounds();

	std::vector<clipping_rect> fRects;
	clipping_rect fBounds;
};
