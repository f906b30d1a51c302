// Regions as bands of disjoint rectangles, combined band by band.
#include "interface/Region.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Both ends are inclusive, so a right edge one less than the left spans no pixels. IsValid rejects
// this value.
const clipping_rect kEmpty = {0, 0, -1, -1};

bool IsValid(const clipping_rect& r)
{
	return r.left <= r.right && r.top <= r.bottom;
}

bool Overlap(const clipping_rect& a, const clipping_rect& b)
{
	// Inclusive edges make a shared pixel column or row count as overlap: a right edge of 9 meets
	// a left edge of 9, but not one of 10.
	return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

bool Inside(const clipping_rect& inner, const clipping_rect& outer)
{
	return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
	       inner.bottom <= outer.bottom;
}

clipping_rect Intersect(const clipping_rect& a, const clipping_rect& b)
{
	clipping_rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
	                std::min(a.bottom, b.bottom)};
	// Rectangles that don't meet give crossed edges here, which are replaced by the one empty
	// value.
	return IsValid(r) ? r : kEmpty;
}

// Whether two rectangles side by side or one above the other, touching or
// overlapping, make one rectangle together.
bool MakeOne(const clipping_rect& a, const clipping_rect& b)
{
	// Adding 1 lets neighbours join without overlapping: rows 0 to 4 and 5 to 9 pass because 5 <=
	// 4 + 1. The sum is done in 64 bits so that an edge at the int32 maximum doesn't overflow.
	if (a.left == b.left && a.right == b.right)
		return int64(b.top) <= int64(a.bottom) + 1 && int64(a.top) <= int64(b.bottom) + 1;
	if (a.top == b.top && a.bottom == b.bottom)
		return int64(b.left) <= int64(a.right) + 1 && int64(a.left) <= int64(b.right) + 1;
	return false;
}

// A span across one band: [left, right) in pixels.
struct Span
{
	int32 left;
	int32 right;
};

// The spans of `rects` over the band [top, bottom), merged and in order.
void SpansIn(const clipping_rect* rects, int32 count, int32 top, int32 bottom,
             std::vector<Span>* spans)
{
	spans->clear();
	for (int32 i = 0; i < count; i++) {
		const clipping_rect& r = rects[i];
		// The caller cuts bands at the top and bottom of each valid rectangle, so a rectangle
		// either crosses the whole band or misses it. With other band edges, one that covers the
		// band only in part would be dropped.
		if (r.top <= top && r.bottom + 1 >= bottom)
			spans->push_back(Span{r.left, r.right + 1});
	}
	std::sort(spans->begin(), spans->end(),
	          [](const Span& a, const Span& b) { return a.left < b.left; });
	size_t kept = 0;
	for (size_t i = 0; i < spans->size(); i++) {
		// Spans that merely touch are merged as well: [0, 5) and [5, 9) become [0, 9). The merged
		// spans are packed at the front of the same vector, and `kept` never gets ahead of `i`, so
		// no unread span is overwritten.
		if (kept > 0 && (*spans)[i].left <= (*spans)[kept - 1].right)
			(*spans)[kept - 1].right = std::max((*spans)[kept - 1].right, (*spans)[i].right);
		else
			(*spans)[kept++] = (*spans)[i];
	}
	spans->resize(kept);
}

bool Inside(const std::vector<Span>& spans, int32 x)
{
	for (const Span& s : spans) {
		// The spans are in order, so once one starts beyond x no later one can hold it.
		if (x < s.left)
			return false;
		if (x < s.right)
			return true;
	}
	return false;
}

} // namespace

YRegion::YRegion() : fBounds(kEmpty) {}

YRegion::YRegion(const YRegion& region) = default;

// The source's bounds must be reset along with its rectangles: valid bounds beside an empty fRects
// stand for a region of one rectangle.
YRegion::YRegion(YRegion&& region) noexcept
    : fRects(std::move(region.fRects)), fBounds(region.fBounds)
{
	region.fRects.clear();
	region.fBounds = kEmpty;
}

YRegion::YRegion(const YRect& rect) : fBounds(kEmpty)
{
	Set(rect);
}

YRegion::YRegion(const clipping_rect& rect) : fBounds(kEmpty)
{
	Set(rect);
}

YRegion::~YRegion() = default;

YRegion& YRegion::operator=(const YRegion& region) = default;

YRegion& YRegion::operator=(YRegion&& region) noexcept
{
	// Without this check, moving a region onto itself would end by clearing it.
	if (this == &region)
		return *this;
	fRects = std::move(region.fRects);
	fBounds = region.fBounds;
	region.fRects.clear();
	region.fBounds = kEmpty;
	return *this;
}

bool YRegion::operator==(const YRegion& region) const
{
	int32 count = CountRects();
	// Comparing position by position is enough because equal areas are kept as the same rectangles
	// in the same order.
	return count == region.CountRects() && std::equal(Rects(), Rects() + count, region.Rects());
}

clipping_rect YRegion::ToClipping(const YRect& rect)
{
	if (!rect.IsValid())
		return kEmpty;
	// Rounding goes down rather than toward zero, so a corner at -0.5 falls in pixel -1, where a
	// plain cast would give 0.
	return clipping_rect{int32(std::floor(rect.left)), int32(std::floor(rect.top)),
	                     int32(std::floor(rect.right)), int32(std::floor(rect.bottom))};
}

YRect YRegion::ToRect(const clipping_rect& rect)
{
	return YRect(rect.left, rect.top, rect.right, rect.bottom);
}

YRect YRegion::Frame() const
{
	return CountRects() == 0 ? YRect() : ToRect(fBounds);
}

YRect YRegion::RectAt(int32 index) const
{
	return ToRect(RectAtInt(index));
}

void YRegion::Set(const YRect& rect)
{
	Set(ToClipping(rect));
}

// A single rectangle is held in fBounds alone, with fRects left empty; only regions of two or more
// rectangles fill fRects. An invalid rectangle makes the region empty.
void YRegion::Set(const clipping_rect& rect)
{
	fRects.clear();
	fBounds = IsValid(rect) ? rect : kEmpty;
}

void YRegion::MakeEmpty()
{
	fRects.clear();
	fBounds = kEmpty;
}

bool YRegion::Intersects(const YRect& rect) const
{
	return Intersects(ToClipping(rect));
}

bool YRegion::Intersects(const clipping_rect& rect) const
{
	// The bounds rule out most distant rectangles before the list is searched.
	if (!IsValid(rect) || CountRects() == 0 || !Overlap(rect, fBounds))
		return false;
	const clipping_rect* rects = Rects();
	for (int32 i = 0; i < CountRects(); i++) {
		if (Overlap(rects[i], rect))
			return true;
	}
	return false;
}

bool YRegion::Contains(YPoint point) const
{
	return Contains(int32(std::floor(point.x)), int32(std::floor(point.y)));
}

bool YRegion::Contains(int32 x, int32 y) const
{
	const clipping_rect* rects = Rects();
	for (int32 i = 0; i < CountRects(); i++) {
		const clipping_rect& r = rects[i];
		if (x >= r.left && x <= r.right && y >= r.top && y <= r.bottom)
			return true;
	}
	return false;
}

// True only when one rectangle of the region holds all of `rect`. An area covered by two
// rectangles together gives false, so callers take false as "not known" and go on to Combine,
// which gives the right area either way.
bool YRegion::Covers(const clipping_rect& rect) const
{
	if (CountRects() == 0 || !Inside(rect, fBounds))
		return false;
	const clipping_rect* rects = Rects();
	for (int32 i = 0; i < CountRects(); i++) {
		if (Inside(rect, rects[i]))
			return true;
	}
	return false;
}

void YRegion::OffsetBy(int32 dx, int32 dy)
{
	if (CountRects() == 0)
		return;
	auto offset = [dx, dy](clipping_rect& r) {
		r.left += dx;
		r.right += dx;
		r.top += dy;
		r.bottom += dy;
	};
	// For a region of one rectangle this loop does nothing, and moving fBounds moves the region. A
	// common offset keeps the rectangles disjoint and in band order.
	for (clipping_rect& r : fRects)
		offset(r);
	offset(fBounds);
}

void YRegion::OffsetBy(YPoint by)
{
	OffsetBy(int32(std::floor(by.x)), int32(std::floor(by.y)));
}

// Where the answer is one rectangle, or the region as it is, it is found
// without cutting the plane into bands.

void YRegion::Include(const YRect& rect)
{
	Include(ToClipping(rect));
}

void YRegion::Include(const clipping_rect& rect)
{
	if (!IsValid(rect))
		return;
	// The copy keeps the value intact if `rect` refers to this region's own storage, which Set
	// clears before it reads its argument.
	const clipping_rect added = rect;
	if (CountRects() == 0 || Inside(fBounds, added)) {
		Set(added);
		return;
	}
	// Joining with fBounds is valid only for a single rectangle; with more, fBounds may also span
	// gaps that are not in the region.
	if (CountRects() == 1 && MakeOne(fBounds, added)) {
		Set(clipping_rect{std::min(fBounds.left, added.left), std::min(fBounds.top, added.top),
		                  std::max(fBounds.right, added.right),
		                  std::max(fBounds.bottom, added.bottom)});
		return;
	}
	if (Covers(added))
		return;
	Combine(&added, 1, kUnion);
}

void YRegion::Include(const YRegion* region)
{
	if (region == nullptr || region->CountRects() == 0)
		return;
	if (region->CountRects() == 1) {
		// The bounds are passed as a copy because `region` may be this same region.
		Include(clipping_rect(region->fBounds));
		return;
	}
	if (CountRects() == 0) {
		*this = *region;
		return;
	}
	Combine(*region, kUnion);
}

void YRegion::Exclude(const YRect& rect)
{
	Exclude(ToClipping(rect));
}

void YRegion::Exclude(const clipping_rect& rect)
{
	if (!IsValid(rect) || CountRects() == 0 || !Overlap(rect, fBounds))
		return;
	const clipping_rect removed = rect;
	if (Inside(fBounds, removed)) {
		MakeEmpty();
		return;
	}
	Combine(&removed, 1, kDifference);
}

void YRegion::Exclude(const YRegion* region)
{
	if (region == nullptr || region->CountRects() == 0 || CountRects() == 0 ||
	    !Overlap(region->fBounds, fBounds))
		return;
	if (region->CountRects() == 1) {
		Exclude(clipping_rect(region->fBounds));
		return;
	}
	Combine(*region, kDifference);
}

void YRegion::IntersectWith(const YRegion* region)
{
	if (CountRects() == 0)
		return;
	// A null region counts as empty and so empties this one, whereas Include and Exclude do
	// nothing on null.
	if (region == nullptr || region->CountRects() == 0 || !Overlap(region->fBounds, fBounds)) {
		MakeEmpty();
		return;
	}
	if (region->CountRects() == 1) {
		// Two single rectangles need only a clip. With several here, the other rectangle changes
		// nothing if it holds the bounds, and otherwise the bands are cut.
		if (CountRects() == 1)
			Set(Intersect(fBounds, region->fBounds));
		else if (!Inside(fBounds, region->fBounds))
			Combine(*region, kIntersection);
		return;
	}
	if (CountRects() == 1 && region->Covers(fBounds))
		return;
	Combine(*region, kIntersection);
}

void YRegion::ExclusiveInclude(const YRegion* region)
{
	if (region == nullptr || region->CountRects() == 0)
		return;
	if (CountRects() == 0) {
		*this = *region;
		return;
	}
	// Combining a region with itself leaves no spans in any band, so the result is empty.
	Combine(*region, kExclusive);
}

void YRegion::Combine(const YRegion& other, Operation operation)
{
	Combine(other.Rects(), other.CountRects(), operation);
}

// Taking (3, 3, 5, 5) out of (0, 0, 9, 9) cuts the rows at 0, 3, 6 and 10. The middle band has the
// edges 0, 3, 6 and 10 across and keeps [0, 3) and [6, 10). The result is (0, 0, 9, 2), (0, 3, 2,
// 5), (6, 3, 9, 5) and (0, 6, 9, 9).
void YRegion::Combine(const clipping_rect* other, int32 otherCount, Operation operation)
{
	// Cut the plane into bands at every top and bottom edge; within a band
	// both sides are sets of spans, combined edge by edge.
	const clipping_rect* own = Rects();
	const int32 ownCount = CountRects();
	std::vector<int32> edges;
	edges.reserve((size_t(ownCount) + size_t(otherCount)) * 2);
	for (int32 i = 0; i < ownCount; i++) {
		edges.push_back(own[i].top);
		edges.push_back(own[i].bottom + 1);
	}
	for (int32 i = 0; i < otherCount; i++) {
		const clipping_rect& r = other[i];
		if (!IsValid(r))
			continue;
		edges.push_back(r.top);
		edges.push_back(r.bottom + 1);
	}
	std::sort(edges.begin(), edges.end());
	edges.erase(std::unique(edges.begin(), edges.end()), edges.end());

	// The result is built apart because `own`, and `other` when a region is combined with itself,
	// point into storage that must stay unchanged until the last band is done.
	std::vector<clipping_rect> result;
	std::vector<Span> mine, theirs, combined, previous;
	std::vector<int32> xs;
	size_t previousStart = 0;
	int32 previousBottom = 0;
	bool havePrevious = false;
	for (size_t i = 0; i + 1 < edges.size(); i++) {
		int32 top = edges[i];
		int32 bottom = edges[i + 1];
		SpansIn(own, ownCount, top, bottom, &mine);
		SpansIn(other, otherCount, top, bottom, &theirs);

		xs.clear();
		for (const Span& s : mine) {
			xs.push_back(s.left);
			xs.push_back(s.right);
		}
		for (const Span& s : theirs) {
			xs.push_back(s.left);
			xs.push_back(s.right);
		}
		std::sort(xs.begin(), xs.end());
		xs.erase(std::unique(xs.begin(), xs.end()), xs.end());

		combined.clear();
		for (size_t j = 0; j + 1 < xs.size(); j++) {
			// No span begins or ends between neighbouring values of xs, so testing the left one
			// settles the whole piece.
			bool a = Inside(mine, xs[j]);
			bool b = Inside(theirs, xs[j]);
			bool in = false;
			switch (operation) {
			case kUnion:
				in = a || b;
				break;
			case kIntersection:
				in = a && b;
				break;
			case kDifference:
				in = a && !b;
				break;
			case kExclusive:
				in = a != b;
				break;
			}
			if (!in)
				continue;
			// Pieces cut at an inner edge are joined again: the union of [0, 6) and [4, 9) is
			// tested as three pieces and comes out as [0, 9). Unjoined pieces would make equal
			// areas compare as different.
			if (!combined.empty() && combined.back().right == xs[j])
				combined.back().right = xs[j + 1];
			else
				combined.push_back(Span{xs[j], xs[j + 1]});
		}
		if (combined.empty()) {
			havePrevious = false;
			continue;
		}

		// A band that continues the one above with the same spans only
		// lengthens that band's rectangles.
		bool same = havePrevious && previousBottom == top && previous.size() == combined.size();
		for (size_t j = 0; same && j < combined.size(); j++)
			same = previous[j].left == combined[j].left && previous[j].right == combined[j].right;
		if (same) {
			// previousStart still marks the first rectangle of the run after a merge, so a third
			// equal band lengthens the same rectangles again.
			for (size_t j = previousStart; j < result.size(); j++)
				result[j].bottom = bottom - 1;
		} else {
			previousStart = result.size();
			for (const Span& s : combined)
				result.push_back(clipping_rect{s.left, top, s.right - 1, bottom - 1});
			previous = combined;
		}
		previousBottom = bottom;
		havePrevious = true;
	}
	Adopt(&result);
}

void YRegion::Adopt(std::vector<clipping_rect>* rects)
{
	// Results of none or one rectangle go through Set, so that they take the same form as regions
	// made directly from a rectangle.
	if (rects->size() <= 1) {
		Set(rects->empty() ? kEmpty : rects->front());
		return;
	}
	fRects.swap(*rects);
	// The bounds grow from a real rectangle; starting from kEmpty would pull them toward (0, 0).
	fBounds = fRects.front();
	for (const clipping_rect& r : fRects) {
		fBounds.left = std::min(fBounds.left, r.left);
		fBounds.top = std::min(fBounds.top, r.top);
		fBounds.right = std::max(fBounds.right, r.right);
		fBounds.bottom = std::max(fBounds.bottom, r.bottom);
	}
}

void YRegion::PrintToStream() const
{
	printf("YRegion: %d rects, frame (%d, %d, %d, %d)\n", CountRects(), fBounds.left, fBounds.top,
	       fBounds.right, fBounds.bottom);
	for (int32 i = 0; i < CountRects(); i++) {
		const clipping_rect& r = Rects()[i];
		printf("  (%d, %d, %d, %d)\n", r.left, r.top, r.right, r.bottom);
	}
}
