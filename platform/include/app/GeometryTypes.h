// The plain forms in which YMessage stores points and rects. The interface kit
// defines YPoint and YRect with the same fields; the message's point and rect
// calls are templates over any type with these members (x, y; left, top,
// right, bottom), so both kinds work without conversions.
#pragma once

struct y_point_data
{
	float x, y;
};

struct y_rect_data
{
	float left, top, right, bottom;
};

static_assert(sizeof(y_point_data) == 8 && sizeof(y_rect_data) == 16,
              "points and rects travel as 2 and 4 floats");
