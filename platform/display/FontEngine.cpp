// Fonts through QFont and QFontMetricsF, measured and drawn at 72 dots per inch.
#include "display/FontEngine.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QTransform>

#include <cmath>
#include <list>
#include <memory>

#include "display/MaskImage.h"

namespace display {
namespace {

// Measures text and draws it into coverage masks with Qt's font classes. Each request arrives as a
// FontSpec; FontFor turns it into a cached QFont with its metrics, and both the measuring
// functions and RenderText work from that entry, so widths and drawing come from the same font.
// Characters splits text wherever it is handled piece by piece. The reference FontFor returns
// lives in the calling thread's cache and can be evicted by a later lookup there, so use it at
// once and do not keep it.
struct CachedFont
{
	FontSpec request;
	QFont font;
	std::unique_ptr<QFontMetricsF> metrics;
};

QFont MakeFont(const FontSpec& request)
{
	QFont font(QString::fromStdString(request.family));
	if (!request.style.empty())
		font.setStyleName(QString::fromStdString(request.style));
	// Bold and italic are only ever switched on, so a false flag leaves the weight and slant to
	// the named style.
	if (request.bold)
		font.setBold(true);
	if (request.italic)
		font.setItalic(true);
	font.setUnderline(request.underline);
	font.setStrikeOut(request.strikeout);
	// Qt refuses point sizes of zero or less, so such a request becomes size 1.
	font.setPointSizeF(request.size > 0 ? request.size : 1);
	font.setHintingPreference(QFont::PreferNoHinting);
	font.setStyleStrategy(request.antialias ? QFont::PreferAntialias : QFont::NoAntialias);
	return font;
}

// A small per-thread cache: QFont is not to be shared between threads.
CachedFont& FontFor(const FontSpec& request)
{
	thread_local std::list<CachedFont> cache;
	for (auto it = cache.begin(); it != cache.end(); ++it) {
		if (it->request == request) {
			// Splicing relinks the node without copying the font, and keeps the list ordered from
			// most to least recently used.
			if (it != cache.begin())
				cache.splice(cache.begin(), cache, it);
			return cache.front();
		}
	}
	// Evicting before the insertion holds the list to 32 entries; the back is the one unused for
	// longest.
	if (cache.size() >= 32)
		cache.pop_back();
	cache.push_front(CachedFont{request, MakeFont(request), nullptr});
	CachedFont& entry = cache.front();
	entry.metrics = std::make_unique<QFontMetricsF>(entry.font, MetricsDevice());
	return entry;
}

// The text split into characters (code points, surrogate pairs kept whole).
std::vector<QString> Characters(const QString& text)
{
	std::vector<QString> characters;
	for (qsizetype i = 0; i < text.size(); i++) {
		// Lengths are in UTF-16 units: U+1F600 takes two, so both go into one string and i skips
		// the second. A high surrogate at the very end counts as one unit. Combining marks become
		// entries of their own.
		qsizetype length = (text[i].isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
		characters.push_back(text.mid(i, length));
		i += length - 1;
	}
	return characters;
}

bool HasFamily(const QStringList& families, const char* family)
{
	return families.contains(QString::fromLatin1(family));
}

} // namespace

void DefaultFont(FontRole role, std::string* family, std::string* style)
{
	QStringList families = QFontDatabase::families();
	bool fixed = role == FontRole::kFixed;
	const char* preferred = fixed ? "DejaVu Sans Mono" : "DejaVu Sans";
	if (HasFamily(families, preferred)) {
		*family = preferred;
		*style = role == FontRole::kBold ? "Bold" : "Book";
		return;
	}
	// QFontInfo gives the family the host really resolves to, where the system font itself may
	// carry only an alias.
	QFont system =
	    QFontDatabase::systemFont(fixed ? QFontDatabase::FixedFont : QFontDatabase::GeneralFont);
	*family = QFontInfo(system).family().toStdString();
	*style = role == FontRole::kBold ? "Bold" : "Regular";
}

std::vector<std::string> FontFamilies()
{
	std::vector<std::string> result;
	for (const QString& family : QFontDatabase::families())
		result.push_back(family.toStdString());
	return result;
}

std::vector<std::string> FontStyles(const std::string& family)
{
	std::vector<std::string> result;
	for (const QString& style : QFontDatabase::styles(QString::fromStdString(family)))
		result.push_back(style.toStdString());
	return result;
}

bool IsFixedPitch(const std::string& family)
{
	return QFontDatabase::isFixedPitch(QString::fromStdString(family));
}

FontMetrics MeasureFont(const FontSpec& request)
{
	const QFontMetricsF& metrics = *FontFor(request).metrics;
	return FontMetrics{float(metrics.ascent()), float(metrics.descent()), float(metrics.leading())};
}

float TextWidth(const FontSpec& request, const char* utf8, int32 length)
{
	// A length of -1 must not reach fromUtf8, which would read on to a terminating NUL.
	if (utf8 == nullptr || length <= 0)
		return 0;
	const QFontMetricsF& metrics = *FontFor(request).metrics;
	QString text = QString::fromUtf8(utf8, length);
	// Measured whole, the text keeps its kerning. With whole advances each character is rounded
	// alone: three advances of 6.4 give 18, not 19.2. RenderText steps its pen by the same
	// rounding, so the two must change together.
	if (!request.wholeAdvances)
		return float(metrics.horizontalAdvance(text));
	float width = 0;
	for (const QString& character : Characters(text))
		width += std::round(metrics.horizontalAdvance(character));
	return width;
}

std::vector<GlyphEdges> CharacterEdges(const FontSpec& request, const char* utf8, int32 length)
{
	std::vector<GlyphEdges> edges;
	if (utf8 == nullptr || length <= 0)
		return edges;
	const QFontMetricsF& metrics = *FontFor(request).metrics;
	for (const QString& character : Characters(QString::fromUtf8(utf8, length))) {
		GlyphEdges edge;
		QRectF ink = metrics.tightBoundingRect(character);
		// A space has no ink and keeps 0 and 0, but is still added, so entries stay in step with
		// the characters. With ink from 0.5 to 7.5 and an advance of 7, left is 0.5 and right is
		// -0.5.
		if (!ink.isEmpty()) {
			edge.left = float(ink.left());
			edge.right = float(metrics.horizontalAdvance(character) - ink.right());
		}
		edges.push_back(edge);
	}
	return edges;
}

void RenderText(const FontSpec& request, const char* utf8, int32 length, float x, float y,
                const IntRect& clip, CoverageMask* mask)
{
	*mask = CoverageMask();
	// The mask is already emptied, so this return and the one for a fully clipped text leave no
	// stale coverage.
	if (utf8 == nullptr || length <= 0)
		return;
	CachedFont& cached = FontFor(request);
	QString text = QString::fromUtf8(utf8, length);

	// Qt applies the last added step first: the text is sheared, then turned about its baseline
	// start, then moved to (x, y).
	QTransform transform;
	transform.translate(x, y);
	// With y growing downwards Qt's positive angles turn clockwise, hence the minus sign.
	if (request.rotation != 0)
		transform.rotate(-request.rotation);
	// A shear of 100 gives a factor of about -0.176, so a point 10 pixels above the baseline (y =
	// -10) moves right by 1.76.
	if (request.shear != 90)
		transform.shear(-std::tan((request.shear - 90) * M_PI / 180), 0);

	QRectF extent = cached.metrics->boundingRect(text);
	extent.setWidth(std::max(extent.width(), cached.metrics->horizontalAdvance(text)));
	extent.adjust(-2, -2, 2, 2);
	QRectF placed = transform.mapRect(extent);
	// Rounds outwards so partly covered pixels are kept: 3.2 to 10.5 becomes columns 3 to 11.
	IntRect box{int32(std::floor(placed.left())), int32(std::floor(placed.top())),
	            int32(std::ceil(placed.right())), int32(std::ceil(placed.bottom()))};
	box = box.Intersect(clip);
	if (!box.IsValid())
		return;

	MaskImage image(box);
	{
		// The inner scope ends the painter before TakeInto reads the image's rows.
		QPainter painter(&image.Image());
		painter.setRenderHint(QPainter::TextAntialiasing, request.antialias);
		painter.setRenderHint(QPainter::Antialiasing, request.antialias);
		painter.setFont(cached.font);
		painter.setPen(Qt::white);
		// The shift comes after the text's own transform, so target pixel (box.left, box.top)
		// lands on the image's (0, 0).
		painter.setTransform(transform * QTransform::fromTranslate(-box.left, -box.top));
		if (!request.wholeAdvances) {
			painter.drawText(QPointF(0, 0), text);
		} else {
			float pen = 0;
			for (const QString& character : Characters(text)) {
				painter.drawText(QPointF(pen, 0), character);
				pen += std::round(cached.metrics->horizontalAdvance(character));
			}
		}
	}
	image.TakeInto(mask);
}

} // namespace display
