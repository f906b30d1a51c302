// Regions as bands of disjoint rectangles, combined band by band.
#include "interface/Region.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

const clipping_rect kEmpty = {0, 0, -1, -1};

bool IsValid(const clipping_rect& r)
{
	return r.left <= r.right && r.top <= r.bottom;
}

// A span across one band: [left, right) in pixels.
struct Span
{
	int32 left;
	int32 right;
};

// The spans of `rects` over the band [top, bottom), merged and in order.
void SpansIn(const std::vector<clipping_rect>& rects, int32 top, int32 bottom,
             std::vector<Span>* spans)
{
	spans->clear();
	for (const clipping_rect& r : rects) {
		if (r.top <= top && r.bottom + 1 >= bottom)
			spans->push_back(Span{r.left, r.right + 1});
	}
	std::sort(spans->begin(), spans->end(),
	          [](const Span& a, const Span& b) { return a.left < b.left; });
	size_t kept = 0;
	for (size_t i = 0; i < spans->size(); i++) {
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

bool YRegion::operator==(const YRegion& region) const
{
	return fRects == region.fRects;
}

clipping_rect YRegion::ToClipping(const YRect& rect)
{
	if (!rect.IsValid())
		return kEmpty;
	return clipping_rect{int32(std::floor(rect.left)), int32(std::floor(rect.top)),
	                     int32(std::floor(rect.right)), int32(std::floor(rect.bottom))};
}

YRect YRegion::ToRect(const clipping_rect& rect)
{
	return YRect(rect.left, rect.top, rect.right, rect.bottom);
}

YRect YRegion::Frame() const
{
	return fRects.empty() ? YRect() : ToRect(fBounds);
}

clipping_rect YRegion::FrameInt() const
{
	return fBounds;
}

YRect YRegion::RectAt(int32 index) const
{
	return ToRect(RectAtInt(index));
}

clipping_rect YRegion::RectAtInt(int32 index) const
{
	if (index < 0 || index >= CountRects())
		return kEmpty;
	return fRects[index];
}

int32 YRegion::CountRects() const
{
	return int32(fRects.size());
}

void YRegion::Set(const YRect& rect)
{
	Set(ToClipping(rect));
}

void YRegion::Set(const clipping_rect& rect)
{
	fRects.clear();
	if (IsValid(rect))
		fRects.push_back(rect);
	UpdateBounds();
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
	if (!IsValid(rect))
		return false;
	for (const clipping_rect& r : fRects) {
		if (r.left <= rect.right && rect.left <= r.right && r.top <= rect.bottom &&
		    rect.top <= r.bottom)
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
	for (const clipping_rect& r : fRects) {
		if (x >= r.left && x <= r.right && y >= r.top && y <= r.bottom)
			return true;
	}
	return false;
}

void YRegion::OffsetBy(int32 dx, int32 dy)
{
	for (clipping_rect& r : fRects) {
		r.left += dx;
		r.right += dx;
		r.top += dy;
		r.bottom += dy;
	}
	UpdateBounds();
}

void YRegion::OffsetBy(YPoint by)
{
	OffsetBy(int32(std::floor(by.x)), int32(std::floor(by.y)));
}

void YRegion::Include(const YRect& rect)
{
	Include(ToClipping(rect));
}

void YRegion::Include(const clipping_rect& rect)
{
	if (!IsValid(rect))
		return;
	if (fRects.empty()) {
		Set(rect);
		return;
	}
	Combine({rect}, kUnion);
}

void YRegion::Include(const YRegion* region)
{
	if (region != nullptr && !region->fRects.empty())
		Combine(region->fRects, kUnion);
}

void YRegion::Exclude(const YRect& rect)
{
	Exclude(ToClipping(rect));
}

void YRegion::Exclude(const clipping_rect& rect)
{
	if (IsValid(rect) && !fRects.empty())
		Combine({rect}, kDifference);
}

void YRegion::Exclude(const YRegion* region)
{
	if (region != nullptr && !region->fRects.empty() && !fRects.empty())
		Combine(region->fRects, kDifference);
}

void YRegion::IntersectWith(const YRegion* region)
{
	if (region == nullptr || region->fRects.empty()) {
		MakeEmpty();
		return;
	}
	Combine(region->fRects, kIntersection);
}

void YRegion::ExclusiveInclude(const YRegion* region)
{
	if (region != nullptr && !region->fRects.empty())
		Combine(region->fRects, kExclusive);
}

void YRegion::Combine(const std::vector<clipping_rect>& other, Operation operation)
{
	// Cut the plane into bands at every top and bottom edge; within a band
	// both sides are sets of spans, combined edge by edge.
	std::vector<int32> edges;
	edges.reserve((fRects.size() + other.size()) * 2);
	for (const clipping_rect& r : fRects) {
		edges.push_back(r.top);
		edges.push_back(r.bottom + 1);
	}
	for (const clipping_rect& r : other) {
		if (!IsValid(r))
			continue;
		edges.push_back(r.top);
		edges.push_back(r.bottom + 1);
	}
	std::sort(edges.begin(), edges.end());
	edges.erase(std::unique(edges.begin(), edges.end()), edges.end());

	std::vector<clipping_rect> result;
	std::vector<Span> mine, theirs, combined, previous;
	std::vector<int32> xs;
	size_t previousStart = 0;
	int32 previousBottom = 0;
	bool havePrevious = false;
	for (size_t i = 0; i + 1 < edges.size(); i++) {
		int32 top = edges[i];
		int32 bottom = edges[i + 1];
		SpansIn(fRects, top, bottom, &mine);
		SpansIn(other, top, bottom, &theirs);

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
	fRects.swap(result);
	UpdateBounds();
}

void YRegion::UpdateBounds()
{
	if (fRects.empty()) {
		fBounds = kEmpty;
		return;
	}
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
	for (const clipping_rect& r : fRects)
		printf("  (%d, %d, %d, %d)\n", r.left, r.top, r.right, r.bottom);
}
