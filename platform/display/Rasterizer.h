// Turns shapes into coverage masks: for each pixel, how much of it a filled or
// stroked shape covers (0 to 255). The interface kit mixes colours through
// these masks with its own drawing modes, so the host only rasterises.
//
// Coordinates are pixels of the target, continuous: pixel (x, y) is the square
// from (x, y) to (x + 1, y + 1). Without antialiasing a pixel is covered when
// its centre is inside the shape.
#pragma once

#include <vector>

#include "display/DisplayTypes.h"

namespace display {

struct CoverageMask
{
	IntRect bounds;              // no covered pixel lies outside
	std::vector<uint8> coverage; // bounds' rows, top to bottom

	bool IsEmpty() const { return !bounds.IsValid(); }
	uint8 At(int32 x, int32 y) const
	{
		return coverage[size_t(y - bounds.top) * bounds.Width() + (x - bounds.left)];
	}
};

// An outline made of sub-paths and whole figures.
class Shape
{
public:
	struct Op
	{
		enum Kind { kMove, kLine, kCubic, kClose, kRect, kEllipse, kArc, kPie, kRoundRect };
		Kind kind;
		float v[6];
	};

	void MoveTo(float x, float y);
	void LineTo(float x, float y);
	void CubicTo(float x1, float y1, float x2, float y2, float x, float y);
	void Close();
	void AddRect(float left, float top, float width, float height);
	void AddEllipse(float left, float top, float width, float height);
	// Part of the ellipse in the box: from `start` degrees (0 at three
	// o'clock, counter-clockwise) through `span` degrees; a pie adds the two
	// radii.
	void AddArc(float left, float top, float width, float height, float start, float span,
	            bool pie);
	void AddRoundRect(float left, float top, float width, float height, float xRadius,
	                  float yRadius);

	bool IsEmpty() const { return fOps.empty(); }
	const std::vector<Op>& Ops() const { return fOps; }

private:
	std::vector<Op> fOps;
};

enum class LineCap { kFlat, kSquare, kRound };
enum class LineJoin { kMiter, kBevel, kRound };

struct StrokeStyle
{
	float width = 1;
	LineCap cap = LineCap::kFlat;
	LineJoin join = LineJoin::kMiter;
	float miterLimit = 10;
};

// The coverage of the shape within `clip`; an empty mask when nothing of it
// falls there. The non-zero rule decides what is inside.
void FillShape(const Shape& shape, const IntRect& clip, bool antialias, CoverageMask* mask);
// The coverage of the band of the given width along the shape's outline.
void StrokeShape(const Shape& shape, const StrokeStyle& style, const IntRect& clip, bool antialias,
                 CoverageMask* mask);

} // namespace display
