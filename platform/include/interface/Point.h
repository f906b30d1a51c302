// A point of the drawing plane: float coordinates, x to the right and y down.
// Laid out as the app kit's y_point_data, so that messages carry it as is.
#pragma once

#include "app/GeometryTypes.h"
#include "support/SupportDefs.h"

class YRect;

class YPoint
{
public:
	float x;
	float y;

	constexpr YPoint() : x(0), y(0) {}
	constexpr YPoint(float x, float y) : x(x), y(y) {}
	constexpr YPoint(const y_point_data& p) : x(p.x), y(p.y) {}
	constexpr operator y_point_data() const { return y_point_data{x, y}; }

	void Set(float newX, float newY)
	{
		x = newX;
		y = newY;
	}
	// Moves the point to the nearest place inside the rectangle.
	void ConstrainTo(const YRect& rect);
	void PrintToStream() const;

	YPoint operator-() const { return YPoint(-x, -y); }
	YPoint operator+(const YPoint& p) const { return YPoint(x + p.x, y + p.y); }
	YPoint operator-(const YPoint& p) const { return YPoint(x - p.x, y - p.y); }
	YPoint& operator+=(const YPoint& p)
	{
		x += p.x;
		y += p.y;
		return *this;
	}
	YPoint& operator-=(const YPoint& p)
	{
		x -= p.x;
		y -= p.y;
		return *this;
	}
	bool operator==(const YPoint& p) const { return x == p.x && y == p.y; }
	bool operator!=(const YPoint& p) const { return !(*this == p); }
};

// The origin (0, 0).
constexpr YPoint Y_ORIGIN(0, 0);

static_assert(sizeof(YPoint) == sizeof(y_point_data), "YPoint travels as y_point_data");
