// The parts of YPoint and YRect that are not inline.
#include "interface/Rect.h"

#include <algorithm>
#include <cstdio>

void YPoint::ConstrainTo(const YRect& rect)
{
	x = std::clamp(x, rect.left, std::max(rect.left, rect.right));
	y = std::clamp(y, rect.top, std::max(rect.top, rect.bottom));
}

void YPoint::PrintToStream() const
{
	printf("YPoint(x:%.0f, y:%.0f)\n", x, y);
}

void YRect::PrintToStream() const
{
	printf("YRect(l:%.1f, t:%.1f, r:%.1f, b:%.1f)\n", left, top, right, bottom);
}
