// Coverage masks drawn by QPainter into 8-bit alpha images.
#include "display/Rasterizer.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

#include <cmath>
#include <cstring>

#include "display/MaskImage.h"

namespace display {

// Only records the call, as the other Shape methods do: no Qt path exists until PathFor replays
// the list, so operations take effect in the order they were added.
void Shape::MoveTo(float x, float y)
{
	fOps.push_back(Op{Op::kMove, {x, y}});
}

void Shape::LineTo(float x, float y)
{
	fOps.push_back(Op{Op::kLine, {x, y}});
}

void Shape::CubicTo(float x1, float y1, float x2, float y2, float x, float y)
{
	fOps.push_back(Op{Op::kCubic, {x1, y1, x2, y2, x, y}});
}

void Shape::Close()
{
	fOps.push_back(Op{Op::kClose, {}});
}

void Shape::AddRect(float left, float top, float width, float height)
{
	fOps.push_back(Op{Op::kRect, {left, top, width, height}});
}

void Shape::AddEllipse(float left, float top, float width, float height)
{
	fOps.push_back(Op{Op::kEllipse, {left, top, width, height}});
}

void Shape::AddArc(float left, float top, float width, float height, float start, float span,
                   bool pie)
{
	// Both kinds store the same six values; the kind alone decides whether PathFor adds the radii.
	fOps.push_back(Op{pie ? Op::kPie : Op::kArc, {left, top, width, height, start, span}});
}

void Shape::AddRoundRect(float left, float top, float width, float height, float xRadius,
                         float yRadius)
{
	fOps.push_back(Op{Op::kRoundRect, {left, top, width, height, xRadius, yRadius}});
}

namespace {

// Replays the recorded operations for both filling and stroking; each kind reads only the leading
// values of v that its method stored.
QPainterPath PathFor(const Shape& shape)
{
	QPainterPath path;
	// Qt's default is the odd-even rule, which would leave a hole where two figures wound the same
	// way overlap.
	path.setFillRule(Qt::WindingFill);
	for (const Shape::Op& op : shape.Ops()) {
		const float* v = op.v;
		switch (op.kind) {
		case Shape::Op::kMove:
			path.moveTo(v[0], v[1]);
			break;
		case Shape::Op::kLine:
			path.lineTo(v[0], v[1]);
			break;
		case Shape::Op::kCubic:
			path.cubicTo(v[0], v[1], v[2], v[3], v[4], v[5]);
			break;
		case Shape::Op::kClose:
			path.closeSubpath();
			break;
		case Shape::Op::kRect:
			path.addRect(QRectF(v[0], v[1], v[2], v[3]));
			break;
		case Shape::Op::kEllipse:
			path.addEllipse(QRectF(v[0], v[1], v[2], v[3]));
			break;
		case Shape::Op::kArc:
			// Starts a new sub-path at the arc's first point; arcTo alone would draw a line there
			// from the current position.
			path.arcMoveTo(QRectF(v[0], v[1], v[2], v[3]), v[4]);
			path.arcTo(QRectF(v[0], v[1], v[2], v[3]), v[4], v[5]);
			break;
		case Shape::Op::kPie:
			// Starting at the centre makes arcTo draw the first radius, and closing draws the
			// second. A box at (0, 0) of 10 by 20 has its centre at (5, 10).
			path.moveTo(v[0] + v[2] / 2, v[1] + v[3] / 2);
			path.arcTo(QRectF(v[0], v[1], v[2], v[3]), v[4], v[5]);
			path.closeSubpath();
			break;
		case Shape::Op::kRoundRect:
			path.addRoundedRect(QRectF(v[0], v[1], v[2], v[3]), v[4], v[5]);
			break;
		}
	}
	return path;
}

void RasterizePath(const QPainterPath& path, const IntRect& clip, bool antialias,
                   CoverageMask* mask)
{
	QRectF extent = path.boundingRect();
	// Rounds outwards and adds a pixel on each side: an extent from 2.3 to 5.6 gives 1 to 7. Floor
	// matters left of zero, where a plain cast would turn -0.5 into 0.
	IntRect box{int32(std::floor(extent.left())) - 1, int32(std::floor(extent.top())) - 1,
	            int32(std::ceil(extent.right())) + 1, int32(std::ceil(extent.bottom())) + 1};
	// Clipping before the image is made keeps its size within the clip, however large the shape
	// is.
	box = box.Intersect(clip);
	if (path.isEmpty() || !box.IsValid()) {
		*mask = CoverageMask();
		return;
	}
	MaskImage image(box);
	{
		QPainter painter(&image.Image());
		painter.setRenderHint(QPainter::Antialiasing, antialias);
		// Moves the box's corner to the image's origin: with box.left at 1, x = 2.3 is drawn at
		// 1.3.
		painter.translate(-box.left, -box.top);
		painter.fillPath(path, Qt::white);
	}
	image.TakeInto(mask);
}

} // namespace

void FillShape(const Shape& shape, const IntRect& clip, bool antialias, CoverageMask* mask)
{
	RasterizePath(PathFor(shape), clip, antialias, mask);
}

void StrokeShape(const Shape& shape, const StrokeStyle& style, const IntRect& clip, bool antialias,
                 CoverageMask* mask)
{
	QPainterPathStroker stroker;
	// A zero or negative width becomes one pixel.
	stroker.setWidth(style.width > 0 ? style.width : 1);
	switch (style.cap) {
	case LineCap::kFlat:
		stroker.setCapStyle(Qt::FlatCap);
		break;
	case LineCap::kSquare:
		stroker.setCapStyle(Qt::SquareCap);
		break;
	case LineCap::kRound:
		stroker.setCapStyle(Qt::RoundCap);
		break;
	}
	switch (style.join) {
	case LineJoin::kMiter:
		stroker.setJoinStyle(Qt::MiterJoin);
		break;
	case LineJoin::kBevel:
		stroker.setJoinStyle(Qt::BevelJoin);
		break;
	case LineJoin::kRound:
		stroker.setJoinStyle(Qt::RoundJoin);
		break;
	}
	stroker.setMiterLimit(style.miterLimit);
	QPainterPath outline = stroker.createStroke(PathFor(shape));
	// The band can overlap itself at joins and crossings, and those parts must stay covered.
	outline.setFillRule(Qt::WindingFill);
	RasterizePath(outline, clip, antialias, mask);
}

} // namespace display
