// A rectangle of the drawing plane, inclusive at both ends: (0, 0, 9, 16)
// covers a 10 x 17 pixel area, so Width() is one less than the pixels it
// covers. A rectangle whose right is left of its left (or bottom above top) is
// invalid and covers nothing. Laid out as the app kit's y_rect_data.
#pragma once

#include <cmath>

#include "interface/Point.h"

class YRect
{
public:
	float left;
	float top;
	float right;
	float bottom;

	// An invalid rectangle.
	constexpr YRect() : left(0), top(0), right(-1), bottom(-1) {}
	constexpr YRect(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}
	constexpr YRect(const y_rect_data& r)
	    : left(r.left), top(r.top), right(r.right), bottom(r.bottom)
	{
	}
	constexpr operator y_rect_data() const { return y_rect_data{left, top, right, bottom}; }
	constexpr YRect(YPoint leftTop, YPoint rightBottom)
	    : left(leftTop.x), top(leftTop.y), right(rightBottom.x), bottom(rightBottom.y)
	{
	}

	void Set(float l, float t, float r, float b)
	{
		left = l;
		top = t;
		right = r;
		bottom = b;
	}

	YPoint LeftTop() const { return YPoint(left, top); }
	YPoint RightBottom() const { return YPoint(right, bottom); }
	YPoint LeftBottom() const { return YPoint(left, bottom); }
	YPoint RightTop() const { return YPoint(right, top); }
	void SetLeftTop(YPoint p)
	{
		left = p.x;
		top = p.y;
	}
	void SetRightBottom(YPoint p)
	{
		right = p.x;
		bottom = p.y;
	}

	float Width() const { return right - left; }
	float Height() const { return bottom - top; }
	// The pixels covered across and down, less one (as Width and Height).
	int32 IntegerWidth() const { return int32(std::ceil(right - left)); }
	int32 IntegerHeight() const { return int32(std::ceil(bottom - top)); }
	bool IsValid() const { return left <= right && top <= bottom; }

	// In-place forms, and Copy forms that leave the rectangle as it is.
	YRect& InsetBy(float dx, float dy)
	{
		left += dx;
		top += dy;
		right -= dx;
		bottom -= dy;
		return *this;
	}
	YRect& InsetBy(YPoint d) { return InsetBy(d.x, d.y); }
	YRect& OutsetBy(float dx, float dy) { return InsetBy(-dx, -dy); }
	YRect& OutsetBy(YPoint d) { return InsetBy(-d.x, -d.y); }
	YRect& OffsetBy(float dx, float dy)
	{
		left += dx;
		top += dy;
		right += dx;
		bottom += dy;
		return *this;
	}
	YRect& OffsetBy(YPoint d) { return OffsetBy(d.x, d.y); }
	YRect& OffsetTo(float x, float y) { return OffsetBy(x - left, y - top); }
	YRect& OffsetTo(YPoint p) { return OffsetTo(p.x, p.y); }
	YRect InsetByCopy(float dx, float dy) const { return YRect(*this).InsetBy(dx, dy); }
	YRect OutsetByCopy(float dx, float dy) const { return YRect(*this).OutsetBy(dx, dy); }
	YRect OffsetByCopy(float dx, float dy) const { return YRect(*this).OffsetBy(dx, dy); }
	YRect OffsetByCopy(YPoint d) const { return YRect(*this).OffsetBy(d); }
	YRect OffsetToCopy(float x, float y) const { return YRect(*this).OffsetTo(x, y); }
	YRect OffsetToCopy(YPoint p) const { return YRect(*this).OffsetTo(p); }

	// The intersection (invalid when they do not meet) and the union (the
	// smallest rectangle holding both).
	YRect operator&(const YRect& r) const
	{
		return YRect(std::fmax(left, r.left), std::fmax(top, r.top), std::fmin(right, r.right),
		             std::fmin(bottom, r.bottom));
	}
	YRect operator|(const YRect& r) const
	{
		return YRect(std::fmin(left, r.left), std::fmin(top, r.top), std::fmax(right, r.right),
		             std::fmax(bottom, r.bottom));
	}
	bool Intersects(const YRect& r) const
	{
		return IsValid() && r.IsValid() && (*this & r).IsValid();
	}
	bool Contains(YPoint p) const
	{
		return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom;
	}
	bool Contains(const YRect& r) const
	{
		return r.left >= left && r.right <= right && r.top >= top && r.bottom <= bottom;
	}

	bool operator==(const YRect& r) const
	{
		return left == r.left && top == r.top && right == r.right && bottom == r.bottom;
	}
	bool operator!=(const YRect& r) const { return !(*this == r); }

	void PrintToStream() const;
};

static_assert(sizeof(YRect) == sizeof(y_rect_data), "YRect travels as y_rect_data");
