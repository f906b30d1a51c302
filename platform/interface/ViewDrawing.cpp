// The views' drawing calls: coordinates into surface pixels, shapes into
// coverage, all painted through the canvas with the view's state; or, while
// the view records, steps of its picture.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>

#include "display/Display.h"
#include "display/FontEngine.h"
#include "interface/Bitmap.h"
#include "interface/FontSpec.h"
#include "interface/ViewPrivate.h"

using display::CoverageMask;
using display::Shape;
using interface_private::Canvas;
using interface_private::Paint;
using interface_private::PictureAccess;
using interface_private::Surface;
using interface_private::SurfaceOf;

namespace {

// int32(std::floor(v)) as the processor computes it (INT32_MIN outside the
// range of int32, and for NaN) in fewer steps: each drawing call takes some.
inline int32 FloorToInt(float v)
{
	// Written as a negated range test so that NaN, for which both comparisons are false, also
	// takes this branch; casting such a value to int32 would be undefined.
	if (!(v >= -2147483648.0f && v < 2147483648.0f))
		return INT32_MIN;
	int32 truncated = int32(v);
	// The cast cuts towards zero, so a negative fraction ends up one too high: -2.5 becomes -2,
	// which is greater than -2.5, and the result is -3. For 3.7 the cast already gives 3 and
	// nothing is taken off.
	return truncated - (float(truncated) > v ? 1 : 0);
}

// The edges are floored one by one after the offset is added, and the right and bottom pixels
// belong to the result. An edge pair 10.6 and 20.2 with offset 0.5 gives pixels 11 to 20, ten of
// them.
clipping_rect ToPixels(const YRect& rect, YPoint offset)
{
	return clipping_rect{FloorToInt(rect.left + offset.x), FloorToInt(rect.top + offset.y),
	                     FloorToInt(rect.right + offset.x), FloorToInt(rect.bottom + offset.y)};
}

display::IntRect ToIntRect(const clipping_rect& r)
{
	return display::IntRect{r.left, r.top, r.right, r.bottom};
}

// Adds the coverage of `other` to `into`, taking the larger of the two.
void Merge(CoverageMask* into, const CoverageMask& other)
{
	// Empty masks are dealt with first, so that their bounds never stretch the joint box.
	if (other.IsEmpty())
		return;
	if (into->IsEmpty()) {
		*into = other;
		return;
	}
	// The smallest box around both masks, edges included: columns 0 to 4 and 3 to 9 give 0 to 9.
	display::IntRect box{std::min(into->bounds.left, other.bounds.left),
	                     std::min(into->bounds.top, other.bounds.top),
	                     std::max(into->bounds.right, other.bounds.right),
	                     std::max(into->bounds.bottom, other.bounds.bottom)};
	CoverageMask merged;
	merged.bounds = box;
	// Pixels in the box that neither mask covers stay zero. The cast makes the product a size_t,
	// not an int32.
	merged.coverage.assign(size_t(box.Width()) * box.Height(), 0);
	// `into` is still read in this loop, so the result is gathered in `merged` and moved over it
	// afterwards. The cast gives both list entries the same pointer type.
	for (const CoverageMask* mask : {static_cast<const CoverageMask*>(into), &other}) {
		for (int32 y = mask->bounds.top; y <= mask->bounds.bottom; y++) {
			for (int32 x = mask->bounds.left; x <= mask->bounds.right; x++) {
				// Rows lie one after another, counted from the box's corner. With the box at left
				// 2, top 1 and width 5, pixel (4, 3) is entry 2 * 5 + 2 = 12.
				uint8& c = merged.coverage[size_t(y - box.top) * box.Width() + (x - box.left)];
				// The larger value and not the sum: 200 and 100 give 200, where adding them would
				// overflow the byte.
				c = std::max(c, mask->At(x, y));
			}
		}
	}
	*into = std::move(merged);
}

} // namespace

// Reads the top state at the moment of the call, so a change to the state before drawing, such as
// the line colours set by _StrokeLines, takes effect here.
Paint YView::_PaintFor(const pattern& fill) const
{
	const State& state = *fStates.back();
	Paint paint;
	paint.high = state.high;
	paint.low = state.low;
	paint.mode = state.mode;
	paint.sourceAlpha = state.sourceAlpha;
	paint.alphaFunction = state.alphaFunction;
	paint.fill = fill;
	YPoint offset = _DrawingOffset();
	// The pattern's anchor follows the drawing offset, in whole pixels, and not the corner of the
	// surface.
	paint.patternX = FloorToInt(offset.x);
	paint.patternY = FloorToInt(offset.y);
	return paint;
}

// Runs `draw` at most once and before returning, which is why the callers' lambdas may capture
// locals by reference. Without a host, a valid surface or any clip it is not run at all, so the
// work placed inside it, such as turning shapes into masks, is saved too.
template <typename DrawCall> void YView::_Draw(DrawCall draw)
{
	if (fHost == nullptr)
		return;
	Surface surface = fHost->DrawingSurface();
	if (!surface.IsValid())
		return;
	// The view's clip is kept until what makes it changes, which no drawing
	// call does.
	const YRegion& clip = _DrawingClip();
	if (clip.CountRects() == 0)
		return;
	Canvas canvas(surface, clip);
	// The clip's frame goes along so that shapes need to be turned into coverage just within it;
	// the canvas itself holds the exact clip.
	draw(canvas, clip.FrameInt());
	// Must come after `draw`, since the canvas is asked what the drawing touched.
	fHost->Touched(canvas.Touched());
}

void YView::_FillMask(const CoverageMask& mask, const pattern& fill)
{
	_Draw([&](Canvas& canvas, const clipping_rect&) { canvas.FillMask(mask, _PaintFor(fill)); });
}

// Expects the shape in surface pixels: the callers have added the drawing offset already. Pen,
// cap, join and miter limit come from the top state.
void YView::_StrokeShape(const Shape& shape, const pattern& fill)
{
	const State& state = *fStates.back();
	display::StrokeStyle style;
	// A pen thinner than one pixel strokes as one pixel, so a pen size of 0 still leaves a line.
	style.width = std::max(state.penSize, 1.0f);
	// Any cap other than round or square, the butt cap included, becomes flat; in the same way any
	// join other than round or miter becomes a bevel.
	style.cap = state.cap == Y_ROUND_CAP    ? display::LineCap::kRound
	            : state.cap == Y_SQUARE_CAP ? display::LineCap::kSquare
	                                        : display::LineCap::kFlat;
	style.join = state.join == Y_ROUND_JOIN   ? display::LineJoin::kRound
	             : state.join == Y_MITER_JOIN ? display::LineJoin::kMiter
	                                          : display::LineJoin::kBevel;
	style.miterLimit = state.miterLimit;
	_Draw([&](Canvas& canvas, const clipping_rect& clip) {
		CoverageMask mask;
		display::StrokeShape(shape, style, ToIntRect(clip), false, &mask);
		canvas.FillMask(mask, _PaintFor(fill));
	});
}

// `withOutline` is true for polygons and Bezier figures, whose points were moved to pixel centres
// and whose bare fill would cover their edge pixels in part. Shapes made from a Box pass false, as
// that box already spans whole pixels.
void YView::_FillShape(const Shape& shape, const pattern& fill, bool withOutline)
{
	_Draw([&](Canvas& canvas, const clipping_rect& clip) {
		CoverageMask mask;
		display::FillShape(shape, ToIntRect(clip), false, &mask);
		if (withOutline) {
			// Figures through pixel centres keep the pixels on their edges.
			CoverageMask outline;
			display::StrokeShape(shape, display::StrokeStyle(), ToIntRect(clip), false, &outline);
			// Fill and outline become one mask before painting. Painted one after the other, the
			// pixels they share would be blended or inverted twice.
			Merge(&mask, outline);
		}
		canvas.FillMask(mask, _PaintFor(fill));
	});
}

// ---- Lines and rectangles ---------------------------------------------------------

void YView::StrokeLine(YPoint to, const pattern& fill)
{
	StrokeLine(fStates.back()->pen, to, fill);
}

void YView::StrokeLine(YPoint from, YPoint to, const pattern& fill)
{
	State& state = *fStates.back();
	// The pen moves before the recording check, so a chain of calls that start at the pen goes on
	// correctly while a picture is recorded.
	state.pen = to;
	// While the view records, the call is kept as a step and nothing is painted. The step holds
	// its arguments by value because it outlives this call, and it holds them without the drawing
	// offset, which is worked out when the step is played. The other drawing methods follow the
	// same scheme.
	if (_RecordDrawing([from, to, fill](YView* view, YPoint) { view->StrokeLine(from, to, fill); }))
		return;
	YPoint offset = _DrawingOffset();
	bool straight = from.x == to.x || from.y == to.y;
	// Thin horizontal and vertical lines are filled as a rectangle one pixel wide, with no mask
	// and no regard to the cap. From (10, 5) to (3, 5) the sorted span covers columns 3 to 10 of
	// row 5, and equal ends give a single pixel.
	if (state.penSize <= 1 && straight) {
		YRect span(std::min(from.x, to.x), std::min(from.y, to.y), std::max(from.x, to.x),
		           std::max(from.y, to.y));
		_Draw([&](Canvas& canvas, const clipping_rect&) {
			canvas.FillRect(ToPixels(span, offset), _PaintFor(fill));
		});
		return;
	}
	// Through the pixels' centres; a butt cap still covers the end pixels.
	YPoint a = from + offset + YPoint(0.5f, 0.5f);
	YPoint b = to + offset + YPoint(0.5f, 0.5f);
	float length = std::hypot(b.x - a.x, b.y - a.y);
	// The length test keeps the division below from dividing by zero when a wide pen strokes a
	// line whose ends coincide.
	if (state.cap == Y_BUTT_CAP && length > 0) {
		// Half a pixel along the line's direction. From (0, 0) to (3, 4) the length is 5 and the
		// step (0.3, 0.4), so with no offset the ends move from (0.5, 0.5) to (0.2, 0.1) and from
		// (3.5, 4.5) to (3.8, 4.9).
		float ux = (b.x - a.x) / length * 0.5f, uy = (b.y - a.y) / length * 0.5f;
		a -= YPoint(ux, uy);
		b += YPoint(ux, uy);
	}
	Shape shape;
	shape.MoveTo(a.x, a.y);
	shape.LineTo(b.x, b.y);
	_StrokeShape(shape, fill);
}

// Replaces an array that is still open, dropping its lines. A negative count is taken as zero, and
// AddLine then adds nothing.
void YView::BeginLineArray(int32 count)
{
	fLineArray = std::make_unique<LineArray>();
	fLineArray->capacity = std::max<int32>(count, 0);
	fLineArray->lines.reserve(size_t(fLineArray->capacity));
}

// Lines outside a Begin/End pair, or beyond the announced count, are dropped without notice.
// Nothing is drawn until EndLineArray.
void YView::AddLine(YPoint from, YPoint to, rgb_color color)
{
	if (fLineArray == nullptr || int32(fLineArray->lines.size()) >= fLineArray->capacity)
		return;
	fLineArray->lines.push_back(LineArray::Line{from, to, color});
}

void YView::EndLineArray()
{
	if (fLineArray == nullptr)
		return;
	// Moving the array out leaves fLineArray null, which closes it for AddLine. Shared ownership
	// lets a recorded step keep the lines after this method returns without copying them.
	std::shared_ptr<const LineArray> array(std::move(fLineArray));
	if (_RecordDrawing([array](YView* view, YPoint) { view->_StrokeLines(*array); }))
		return;
	_StrokeLines(*array);
}

// Each StrokeLine takes its colour from the state and moves the pen, so both are saved first and
// put back at the end; the caller sees neither change.
void YView::_StrokeLines(const LineArray& array)
{
	State& state = *fStates.back();
	rgb_color high = state.high;
	YPoint pen = state.pen;
	for (const LineArray::Line& line : array.lines) {
		state.high = line.color;
		StrokeLine(line.from, line.to);
	}
	state.high = high;
	state.pen = pen;
}

void YView::StrokeRect(YRect rect, const pattern& fill)
{
	if (!rect.IsValid())
		return;
	if (_RecordDrawing([rect, fill](YView* view, YPoint) { view->StrokeRect(rect, fill); }))
		return;
	YPoint offset = _DrawingOffset();
	float pen = fStates.back()->penSize;
	if (pen <= 1) {
		clipping_rect r = ToPixels(rect, offset);
		_Draw([&](Canvas& canvas, const clipping_rect&) {
			Paint paint = _PaintFor(fill);
			// The four runs share no pixel: the top and bottom rows take the corners, the sides
			// fill the rows between. Otherwise blending or inverting would hit the corners twice.
			// For rows 0 to 3 the sides cover rows 1 and 2.
			canvas.FillRect(clipping_rect{r.left, r.top, r.right, r.top}, paint);
			// A rectangle one pixel high has its single row painted already; the same test on the
			// columns below spares a rectangle one pixel wide.
			if (r.bottom > r.top)
				canvas.FillRect(clipping_rect{r.left, r.bottom, r.right, r.bottom}, paint);
			if (r.bottom - r.top > 1) {
				canvas.FillRect(clipping_rect{r.left, r.top + 1, r.left, r.bottom - 1}, paint);
				if (r.right > r.left)
					canvas.FillRect(clipping_rect{r.right, r.top + 1, r.right, r.bottom - 1},
					                paint);
			}
		});
		return;
	}
	clipping_rect r = ToPixels(rect, offset);
	Shape shape;
	// The path runs through the centres of the edge pixels, so a wide pen lies on both sides of
	// it: a left edge at pixel 10 puts the path at 10.5, and a pen of 3 covers pixels 9 to 11. The
	// round shapes below keep the pen inside instead.
	shape.AddRect(r.left + 0.5f, r.top + 0.5f, r.right - r.left, r.bottom - r.top);
	_StrokeShape(shape, fill);
}

void YView::FillRect(YRect rect, const pattern& fill)
{
	if (!rect.IsValid())
		return;
	if (_RecordDrawing([rect, fill](YView* view, YPoint) { view->FillRect(rect, fill); }))
		return;
	YPoint offset = _DrawingOffset();
	_Draw([&](Canvas& canvas, const clipping_rect&) {
		canvas.FillRect(ToPixels(rect, offset), _PaintFor(fill));
	});
}

void YView::InvertRect(YRect rect)
{
	if (!rect.IsValid())
		return;
	if (_RecordDrawing([rect](YView* view, YPoint) { view->InvertRect(rect); }))
		return;
	YPoint offset = _DrawingOffset();
	_Draw([&](Canvas& canvas, const clipping_rect&) {
		// Inverting takes no colour: whatever the high colour, every pixel turns.
		Paint paint = _PaintFor(Y_SOLID_HIGH);
		// Set after _PaintFor, so that it replaces the state's own drawing mode.
		paint.mode = Y_OP_INVERT;
		paint.high = make_color(0, 0, 0);
		canvas.FillRect(ToPixels(rect, offset), paint);
	});
}

void YView::FillRegion(YRegion* region, const pattern& fill)
{
	if (region == nullptr)
		return;
	// The step keeps a copy of the region, as the caller may change or delete its own. The
	// captured copy is const inside the lambda, hence the second copy to pass by pointer.
	if (_RecordDrawing([area = *region, fill](YView* view, YPoint) {
		    YRegion copy(area);
		    view->FillRegion(&copy, fill);
	    }))
		return;
	YPoint offset = _DrawingOffset();
	// All rectangles go through one canvas, so the host is told once what was touched.
	_Draw([&](Canvas& canvas, const clipping_rect&) {
		Paint paint = _PaintFor(fill);
		for (int32 i = 0; i < region->CountRects(); i++)
			canvas.FillRect(ToPixels(region->RectAt(i), offset), paint);
	});
}

// ---- Curves and polygons ------------------------------------------------------------

namespace {

// The pixel box of a rectangle: left, top, width, height in surface pixels.
struct Box
{
	float left, top, width, height;
};

Box BoxOf(const YRect& rect, YPoint offset)
{
	clipping_rect r = ToPixels(rect, offset);
	// Both edge pixels count, hence the + 1: pixels 10 to 19 give left 10 and width 10, the span
	// from 10.0 to 20.0.
	return Box{float(r.left), float(r.top), float(r.right - r.left + 1),
	           float(r.bottom - r.top + 1)};
}

// The box shrunk so that a stroke of width `pen` along it stays inside.
Box InsetForPen(Box box, float pen)
{
	// The same lower limit as in _StrokeShape, so the inset matches the width really stroked.
	pen = std::max(pen, 1.0f);
	// The path moves in by half the pen on every side. A box 10 wide with a pen of 4 gives a path
	// 6 wide, starting 2 further in, whose outer edge meets the box. If the pen is wider than the
	// box, the path shrinks to zero width and not below.
	return Box{box.left + pen / 2, box.top + pen / 2, std::max(box.width - pen, 0.0f),
	           std::max(box.height - pen, 0.0f)};
}

} // namespace

void YView::StrokeRoundRect(YRect rect, float xRadius, float yRadius, const pattern& fill)
{
	if (!rect.IsValid())
		return;
	if (_RecordDrawing([rect, xRadius, yRadius, fill](YView* view, YPoint) {
		    view->StrokeRoundRect(rect, xRadius, yRadius, fill);
	    }))
		return;
	// The box is inset but the radii are passed on unchanged, so they apply to the middle of the
	// stroke and not to its outer edge.
	Box box = InsetForPen(BoxOf(rect, _DrawingOffset()), fStates.back()->penSize);
	Shape shape;
	shape.AddRoundRect(box.left, box.top, box.width, box.height, xRadius, yRadius);
	_StrokeShape(shape, fill);
}

void YView::FillRoundRect(YRect rect, float xRadius, float yRadius, const pattern& fill)
{
	if (!rect.IsValid())
		return;
	if (_RecordDrawing([rect, xRadius, yRadius, fill](YView* view, YPoint) {
		    view->FillRoundRect(rect, xRadius, yRadius, fill);
	    }))
		return;
	// No inset, as there is no pen: the fill reaches the outer edges of the box.
	Box box = BoxOf(rect, _DrawingOffset());
	Shape shape;
	shape.AddRoundRect(box.left, box.top, box.width, box.height, xRadius, yRadius);
	_FillShape(shape, fill, false);
}

void YView::StrokeEllipse(YRect rect, const pattern& fill)
{
	if (!rect.IsValid())
		return;
	if (_RecordDrawing([rect, fill](YView* view, YPoint) { view->StrokeEllipse(rect, fill); }))
		return;
	Box box = InsetForPen(BoxOf(rect, _DrawingOffset()), fStates.back()->penSize);
	Shape shape;
	shape.AddEllipse(box.left, box.top, box.width, box.height);
	_StrokeShape(shape, fill);
}

// Forwards to the rectangle form, which does the checking and recording. Centre 10 with radius 5
// gives pixels 5 to 15, eleven across, because both edges count.
void YView::StrokeEllipse(YPoint center, float xRadius, float yRadius, const pattern& fill)
{
	StrokeEllipse(
	    YRect(center.x - xRadius, center.y - yRadius, center.x + xRadius, center.y + yRadius),
	    fill);
}

void YView::FillEllipse(YRect rect, const pattern& fill)
{
	if (!rect.IsValid())
		return;
	if (_RecordDrawing([rect, fill](YView* view, YPoint) { view->FillEllipse(rect, fill); }))
		return;
	Box box = BoxOf(rect, _DrawingOffset());
	Shape shape;
	shape.AddEllipse(box.left, box.top, box.width, box.height);
	_FillShape(shape, fill, false);
}

void YView::FillEllipse(YPoint center, float xRadius, float yRadius, const pattern& fill)
{
	FillEllipse(
	    YRect(center.x - xRadius, center.y - yRadius, center.x + xRadius, center.y + yRadius),
	    fill);
}

void YView::StrokeArc(YRect rect, float startAngle, float arcAngle, const pattern& fill)
{
	if (!rect.IsValid())
		return;
	if (_RecordDrawing([rect, startAngle, arcAngle, fill](YView* view, YPoint) {
		    view->StrokeArc(rect, startAngle, arcAngle, fill);
	    }))
		return;
	Box box = InsetForPen(BoxOf(rect, _DrawingOffset()), fStates.back()->penSize);
	Shape shape;
	shape.AddArc(box.left, box.top, box.width, box.height, startAngle, arcAngle, false);
	_StrokeShape(shape, fill);
}

void YView::StrokeArc(YPoint center, float xRadius, float yRadius, float startAngle, float arcAngle,
                      const pattern& fill)
{
	StrokeArc(YRect(center.x - xRadius, center.y - yRadius, center.x + xRadius, center.y + yRadius),
	          startAngle, arcAngle, fill);
}

void YView::FillArc(YRect rect, float startAngle, float arcAngle, const pattern& fill)
{
	if (!rect.IsValid())
		return;
	if (_RecordDrawing([rect, startAngle, arcAngle, fill](YView* view, YPoint) {
		    view->FillArc(rect, startAngle, arcAngle, fill);
	    }))
		return;
	Box box = BoxOf(rect, _DrawingOffset());
	Shape shape;
	// Differs from StrokeArc in the last argument and in using the whole box, with no inset for a
	// pen.
	shape.AddArc(box.left, box.top, box.width, box.height, startAngle, arcAngle, true);
	_FillShape(shape, fill, false);
}

void YView::FillArc(YPoint center, float xRadius, float yRadius, float startAngle, float arcAngle,
                    const pattern& fill)
{
	FillArc(YRect(center.x - xRadius, center.y - yRadius, center.x + xRadius, center.y + yRadius),
	        startAngle, arcAngle, fill);
}

// Null checks, recording and drawing are left to StrokePolygon, so a recorded triangle is kept as
// a closed polygon of three points.
void YView::StrokeTriangle(YPoint p1, YPoint p2, YPoint p3, const pattern& fill)
{
	const YPoint points[3] = {p1, p2, p3};
	StrokePolygon(points, 3, true, fill);
}

void YView::FillTriangle(YPoint p1, YPoint p2, YPoint p3, const pattern& fill)
{
	const YPoint points[3] = {p1, p2, p3};
	FillPolygon(points, 3, fill);
}

namespace {

// Adds the drawing offset and half a pixel to each point, so that whole coordinates fall on pixel
// centres. The result is in surface pixels, ready for _StrokeShape or _FillShape.
Shape PolygonThroughCentres(const YPoint* points, int32 count, bool closed, YPoint offset)
{
	Shape shape;
	for (int32 i = 0; i < count; i++) {
		YPoint p = points[i] + offset + YPoint(0.5f, 0.5f);
		if (i == 0)
			shape.MoveTo(p.x, p.y);
		else
			shape.LineTo(p.x, p.y);
	}
	if (closed)
		shape.Close();
	return shape;
}

} // namespace

void YView::StrokePolygon(const YPoint* points, int32 count, bool closed, const pattern& fill)
{
	// Two points are enough for a stroke, while FillPolygon asks for three, since fewer enclose no
	// area.
	if (points == nullptr || count < 2)
		return;
	// The points are copied because the caller's array need not live until the picture is played.
	if (_RecordDrawing([copy = std::vector<YPoint>(points, points + count), closed,
	                    fill](YView* view, YPoint) {
		    view->StrokePolygon(copy.data(), int32(copy.size()), closed, fill);
	    }))
		return;
	_StrokeShape(PolygonThroughCentres(points, count, closed, _DrawingOffset()), fill);
}

void YView::FillPolygon(const YPoint* points, int32 count, const pattern& fill)
{
	if (points == nullptr || count < 3)
		return;
	if (_RecordDrawing(
	        [copy = std::vector<YPoint>(points, points + count), fill](YView* view, YPoint) {
		        view->FillPolygon(copy.data(), int32(copy.size()), fill);
	        }))
		return;
	// A filled polygon is closed whatever the points, and its outline is added to keep the edge
	// pixels.
	_FillShape(PolygonThroughCentres(points, count, true, _DrawingOffset()), fill, true);
}

void YView::StrokeBezier(const YPoint* points, const pattern& fill)
{
	if (points == nullptr)
		return;
	// Exactly four points are read, start, two control points and end, so the caller must supply
	// them all. The array is captured by value for the recorded step.
	std::array<YPoint, 4> copy{points[0], points[1], points[2], points[3]};
	if (_RecordDrawing(
	        [copy, fill](YView* view, YPoint) { view->StrokeBezier(copy.data(), fill); }))
		return;
	YPoint offset = _DrawingOffset() + YPoint(0.5f, 0.5f);
	YPoint p[4];
	for (int i = 0; i < 4; i++)
		p[i] = points[i] + offset;
	Shape shape;
	shape.MoveTo(p[0].x, p[0].y);
	shape.CubicTo(p[1].x, p[1].y, p[2].x, p[2].y, p[3].x, p[3].y);
	_StrokeShape(shape, fill);
}

void YView::FillBezier(const YPoint* points, const pattern& fill)
{
	if (points == nullptr)
		return;
	std::array<YPoint, 4> copy{points[0], points[1], points[2], points[3]};
	if (_RecordDrawing([copy, fill](YView* view, YPoint) { view->FillBezier(copy.data(), fill); }))
		return;
	YPoint offset = _DrawingOffset() + YPoint(0.5f, 0.5f);
	YPoint p[4];
	for (int i = 0; i < 4; i++)
		p[i] = points[i] + offset;
	Shape shape;
	shape.MoveTo(p[0].x, p[0].y);
	shape.CubicTo(p[1].x, p[1].y, p[2].x, p[2].y, p[3].x, p[3].y);
	// A straight line from the end point back to the start bounds the area to fill.
	shape.Close();
	_FillShape(shape, fill, true);
}

// ---- Text -----------------------------------------------------------------------------

void YView::DrawString(const char* string)
{
	if (string != nullptr)
		DrawString(string, int32(strlen(string)), fStates.back()->pen);
}

void YView::DrawString(const char* string, YPoint where)
{
	if (string != nullptr)
		DrawString(string, int32(strlen(string)), where);
}

void YView::DrawString(const char* string, int32 length)
{
	DrawString(string, length, fStates.back()->pen);
}

// The other text calls, DrawChar included, end up here. Null or a length of zero or less returns
// early and leaves the pen where it was.
void YView::DrawString(const char* string, int32 length, YPoint where)
{
	if (string == nullptr || length <= 0)
		return;
	// The text also ends at a zero byte within the given length: length 10 on "abc" gives 3. Past
	// this point the length may be 0, in which case the pen just moves to `where`.
	length = int32(strnlen(string, size_t(length)));
	State& state = *fStates.back();
	bool recorded =
	    _RecordDrawing([text = std::string(string, size_t(length)), where](YView* view, YPoint) {
		    view->DrawString(text.data(), int32(text.size()), where);
	    });
	// No early return after recording or without fonts, because the pen below has to move in every
	// case.
	if (!recorded && FontAccess::Available()) {
		display::FontSpec request = FontAccess::SpecFor(state.font);
		YPoint offset = _DrawingOffset();
		// The baseline is the bottom of the pixel row it names: glyphs sit on
		// that row.
		float x = where.x + offset.x;
		float y = where.y + offset.y + 1;
		_Draw([&](Canvas& canvas, const clipping_rect& clip) {
			CoverageMask mask;
			display::RenderText(request, string, length, x, y, ToIntRect(clip), &mask);
			// Text is painted in the solid high colour; there is no pattern argument to follow.
			canvas.FillTextMask(mask, _PaintFor(Y_SOLID_HIGH));
		});
	}
	// The pen ends behind the text on the same baseline, so the next call without a point
	// continues the line. While recording this matters too, as each step stores the position it
	// was given.
	state.pen = where + YPoint(state.font.StringWidth(string, length), 0);
}

void YView::DrawChar(char c)
{
	// The address of the parameter is good enough, since a recorded step copies the character into
	// a string of its own.
	DrawString(&c, 1);
}

void YView::DrawChar(char c, YPoint where)
{
	DrawString(&c, 1, where);
}

// ---- Bitmaps -----------------------------------------------------------------------------

void YView::_DrawBitmap(const YBitmap* bitmap, YRect source, YRect destination)
{
	if (bitmap == nullptr || bitmap->InitCheck() != Y_OK || !source.IsValid() ||
	    !destination.IsValid())
		return;
	// The picture keeps the pixels of the moment: the bitmap may change or go.
	if (!fRecordings.empty()) {
		std::shared_ptr<const YBitmap> copy = std::make_shared<YBitmap>(bitmap);
		_RecordDrawing([copy, source, destination](YView* view, YPoint) {
			view->_DrawBitmap(copy.get(), source, destination);
		});
		return;
	}
	Surface from = SurfaceOf(*bitmap);
	YPoint corner = bitmap->Bounds().LeftTop();
	// The source is given in the bitmap's own coordinates, whose corner need not be (0, 0). With
	// bounds starting at 10, a source of 12 to 15 means pixels 2 to 5.
	clipping_rect sourcePixels = ToPixels(source, YPoint(-corner.x, -corner.y));
	clipping_rect targetPixels = ToPixels(destination, _DrawingOffset());
	_Draw([&](Canvas& canvas, const clipping_rect&) {
		canvas.DrawSurface(from, sourcePixels, targetPixels, _PaintFor(Y_SOLID_HIGH));
	});
}

void YView::DrawBitmap(const YBitmap* bitmap)
{
	DrawBitmap(bitmap, fStates.back()->pen);
}

void YView::DrawBitmap(const YBitmap* bitmap, YPoint where)
{
	if (bitmap == nullptr)
		return;
	YRect bounds = bitmap->Bounds();
	// The bounds keep their size and move with their corner to `where`, so source and destination
	// are equally large.
	_DrawBitmap(bitmap, bounds, bounds.OffsetToCopy(where));
}

void YView::DrawBitmap(const YBitmap* bitmap, YRect destination)
{
	if (bitmap != nullptr)
		_DrawBitmap(bitmap, bitmap->Bounds(), destination);
}

void YView::DrawBitmap(const YBitmap* bitmap, YRect source, YRect destination)
{
	_DrawBitmap(bitmap, source, destination);
}

// The pixels are taken at once, so the asynchronous forms are the synchronous.
void YView::DrawBitmapAsync(const YBitmap* bitmap)
{
	DrawBitmap(bitmap);
}

void YView::DrawBitmapAsync(const YBitmap* bitmap, YPoint where)
{
	DrawBitmap(bitmap, where);
}

void YView::DrawBitmapAsync(const YBitmap* bitmap, YRect destination)
{
	DrawBitmap(bitmap, destination);
}

void YView::DrawBitmapAsync(const YBitmap* bitmap, YRect source, YRect destination)
{
	DrawBitmap(bitmap, source, destination);
}

// ---- Pictures ------------------------------------------------------------------------------

void YView::BeginPicture(YPicture* picture)
{
	if (picture == nullptr)
		return;
	// Clearing first is the whole difference from AppendToPicture, which keeps the steps already
	// there.
	PictureAccess::Clear(picture);
	AppendToPicture(picture);
}

// Recordings form a stack: a second one may begin inside the first, and EndPicture ends the
// latest. The recording holds the caller's pointer, so the picture must live until then.
void YView::AppendToPicture(YPicture* picture)
{
	if (picture == nullptr)
		return;
	auto recording = std::make_unique<Recording>();
	recording->picture = picture;
	// Remembers the origin in force at the start of the recording.
	recording->origin = fStates.back()->origin;
	fRecordings.push_back(std::move(recording));
}

// Gives back the pointer handed to BeginPicture or AppendToPicture, or null when no recording is
// open.
YPicture* YView::EndPicture()
{
	if (fRecordings.empty())
		return nullptr;
	YPicture* picture = fRecordings.back()->picture;
	fRecordings.pop_back();
	return picture;
}

void YView::DrawPicture(const YPicture* picture)
{
	DrawPicture(picture, fStates.back()->pen);
}

void YView::DrawPicture(const YPicture* picture, YPoint where)
{
	if (picture != nullptr)
		picture->Play(this, where);
}

void YView::DrawPictureAsync(const YPicture* picture)
{
	DrawPicture(picture);
}

void YView::DrawPictureAsync(const YPicture* picture, YPoint where)
{
	DrawPicture(picture, where);
}

// Needs fViewBitmap and fHost to be set, as both are used unchecked. It goes around _Draw: the
// clip is `area`, the offset is the device offset, and the paint is a default one, so the view's
// drawing state has no influence.
void YView::_DrawViewBitmap(const YRegion& area)
{
	const ViewBitmap& view = *fViewBitmap;
	Surface from = SurfaceOf(*view.bitmap);
	YPoint corner = view.bitmap->Bounds().LeftTop();
	clipping_rect sourcePixels = ToPixels(view.source, YPoint(-corner.x, -corner.y));
	YPoint offset = _DeviceOffset();
	clipping_rect first = ToPixels(view.destination, offset);
	int32 width = first.right - first.left + 1;
	int32 height = first.bottom - first.top + 1;
	// The tile size is a divisor and the loops' step below, so it must be positive.
	if (width <= 0 || height <= 0)
		return;
	clipping_rect extent = area.FrameInt();
	// Tiles start at the destination and repeat over the whole area.
	int32 firstX = first.left, firstY = first.top;
	if (view.options & Y_TILE_BITMAP_X) {
		// First back to or before the left edge of the area, then forward over whole tiles that
		// would lie outside it. With width 20 and the area starting at 130, a first tile at 0
		// moves to 0 + 6 * 20 = 120; starting at 5, a tile at 50 goes back to -10 and stays.
		while (firstX > extent.left)
			firstX -= width;
		firstX += ((extent.left - firstX) / width) * width;
	}
	if (view.options & Y_TILE_BITMAP_Y) {
		while (firstY > extent.top)
			firstY -= height;
		firstY += ((extent.top - firstY) / height) * height;
	}
	Canvas canvas(fHost->DrawingSurface(), area);
	Paint paint;
	for (int32 y = firstY; y <= extent.bottom; y += height) {
		for (int32 x = firstX; x <= extent.right; x += width) {
			canvas.DrawSurface(from, sourcePixels,
			                   clipping_rect{x, y, x + width - 1, y + height - 1}, paint);
			// Without tiling in this direction one tile is enough; the rows below do the same.
			if (!(view.options & Y_TILE_BITMAP_X))
				break;
		}
		if (!(view.options & Y_TILE_BITMAP_Y))
			break;
	}
	fHost->Touched(canvas.Touched());
}

// ---- Copying pixels -----------------------------------------------------------------------

void YView::CopyBits(YRect source, YRect destination)
{
	// There is no recording step here: the pixels are copied at once even while a picture is being
	// recorded.
	if (fHost == nullptr || !source.IsValid())
		return;
	Surface surface = fHost->DrawingSurface();
	if (!surface.IsValid())
		return;
	YPoint offset = _DrawingOffset();
	clipping_rect from = ToPixels(source, offset);
	// Just the distance between the two left top corners counts, in whole pixels; the size of the
	// destination is not used.
	int32 dx = int32(std::floor(destination.left - source.left));
	int32 dy = int32(std::floor(destination.top - source.top));
	YRegion visible = _VisibleRegion(false);

	Canvas canvas(surface, visible);
	canvas.CopyPixels(from, dx, dy);
	fHost->Touched(canvas.Touched());

	// Where the source was hidden, the copy brought nothing good.
	YRegion shown(from);
	shown.IntersectWith(&visible);
	// What the moved source should cover, less what its visible part really brought, has to be
	// drawn anew. With columns 4 to 30 visible, a source of 0 to 9 and dx 10, the target is 10 to
	// 19, the copy brought 14 to 19, and 10 to 13 are invalidated.
	YRegion target(from);
	target.OffsetBy(dx, dy);
	target.IntersectWith(&visible);
	YRegion brought(shown);
	brought.OffsetBy(dx, dy);
	target.Exclude(&brought);
	fHost->ShiftInvalid(shown, dx, dy, visible);
	if (target.CountRects() > 0)
		fHost->Invalidate(target);
}
