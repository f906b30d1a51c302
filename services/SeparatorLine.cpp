/*
 * Draws an etched line as two adjacent one-pixel strokes, a dark one and a white one. The
 * constructor fixes the frame's direction and the panel colour; Draw works the direction out again
 * from the bounds and tints its dark stroke from that colour.
 */
#include "services/SeparatorLine.h"

namespace YPrivate {

namespace {

// The dark line of the etching, against the panel.
constexpr float kLineTint = 1.5f;

YRect LineFrame(YPoint origin, float length, bool vertical)
{
	// The far edge is inclusive, so an offset of 2 makes the line three pixels thick.
	YRect frame(origin, origin + YPoint(2, 2));
	if (vertical)
		frame.bottom = frame.top + length;
	else
		frame.right = frame.left + length;
	return frame;
}

} // namespace

SeparatorLine::SeparatorLine(YPoint origin, float length, bool vertical, const char* name)
    : YView(LineFrame(origin, length, vertical), name, Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW)
{
	SetViewColor(ui_color(Y_PANEL_BACKGROUND_COLOR));
	SetLowColor(ui_color(Y_PANEL_BACKGROUND_COLOR));
}

SeparatorLine::~SeparatorLine() = default;

void SeparatorLine::Draw(YRect)
{
	YRect bounds = Bounds();
	rgb_color dark = tint_color(ViewColor(), kLineTint);
	rgb_color white = make_color(255, 255, 255);
	BeginLineArray(2);
	// A vertical frame has right = left + 2, and left - 1 < left holds; a horizontal one of length
	// 100 gives left + 97, which fails.
	if (bounds.right - 3 < bounds.left) {
		// Down the left edge.
		AddLine(bounds.LeftTop(), bounds.LeftBottom(), dark);
		AddLine(bounds.LeftTop() + YPoint(1, 0), bounds.LeftBottom() + YPoint(1, 0), white);
	} else {
		// Along the top edge.
		AddLine(bounds.LeftTop(), bounds.RightTop(), dark);
		AddLine(bounds.LeftTop() + YPoint(0, 1), bounds.RightTop() + YPoint(0, 1), white);
	}
	EndLineArray();
}

} // namespace YPrivate
