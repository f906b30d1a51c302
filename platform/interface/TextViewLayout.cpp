// The text view's layout: lines and their metrics, places and offsets, the
// drawing, and the view following its text (resizing, scrolling).
#include <algorithm>
#include <cmath>
#include <limits>

#include "interface/ScrollBar.h"
#include "interface/TextView.h"
#include "interface/TextViewPrivate.h"
#include "interface/Window.h"

using interface_private::IsContinuation;

namespace {

// The selection's colour while the view has the focus of an active window.
rgb_color ActiveHighlight()
{
	return tint_color(ui_color(Y_CONTROL_HIGHLIGHT_COLOR), 0.55f);
}

} // namespace

// ---- Lines --------------------------------------------------------------------------

bool YTextView::CanEndLine(int32 offset)
{
	// Looks at a single byte, which is enough: these characters are ASCII, and no byte inside a
	// multi-byte UTF-8 character equals one of them.
	char c = ByteAt(offset);
	return c == ' ' || c == '\t' || c == '-' || c == '/';
}

// Measures each stretch of one style with its own font and adds them up. With runs beginning at 0
// and 5, the range 3 to 7 is measured as 3 to 5 and 5 to 7. An empty range gives 0. The search
// needs fRuns sorted by offset.
float YTextView::_Width(int32 from, int32 to) const
{
	float width = 0;
	while (from < to) {
		const Run& run = _RunAt(from);
		auto next = std::upper_bound(fRuns.begin(), fRuns.end(), from,
		                             [](int32 value, const Run& r) { return value < r.offset; });
		int32 end = next == fRuns.end() ? to : std::min(next->offset, to);
		width += run.font.StringWidth(fText.data() + from, end - from);
		from = end;
	}
	return width;
}

void YTextView::_LineMetrics(int32 from, int32 to, float* ascent, float* descent) const
{
	*ascent = *descent = 0;
	int32 at = from;
	// The body runs at least once, so an empty line still gets a height.
	do {
		// An empty last line has no character of its own and takes the style of the text's last
		// byte; in an empty text the offset is 0.
		const Run& run = _RunAt(std::min(at, std::max(TextLength() - 1, 0)));
		font_height height;
		run.font.GetHeight(&height);
		*ascent = std::max(*ascent, std::ceil(height.ascent));
		*descent = std::max(*descent, std::ceil(height.descent + height.leading));
		auto next = std::upper_bound(fRuns.begin(), fRuns.end(), at,
		                             [](int32 value, const Run& r) { return value < r.offset; });
		at = next == fRuns.end() ? to : next->offset;
	} while (at < to);
}

// Rebuilds all lines from the start. Afterwards fLines holds at least one line and is sorted by
// both offset and top, which the binary searches in LineAt need.
void YTextView::_Layout()
{
	fLines.clear();
	int32 length = TextLength();
	// The width of a rectangle is right minus left, so one is added to count its pixels. Without
	// wrapping the limit is infinite.
	float wrap =
	    fWordWrap ? std::max(fTextRect.Width() + 1, 1.0f) : std::numeric_limits<float>::infinity();
	int32 start = 0;
	float top = 0;
	while (true) {
		size_t newline = fText.find('\n', size_t(start));
		int32 paragraphEnd = newline == std::string::npos ? length : int32(newline);
		int32 lineEnd = paragraphEnd;
		if (fWordWrap && _Width(start, paragraphEnd) > wrap) {
			// The characters that fit, at least one.
			float width = 0;
			// `fit > start` lets a character wider than the whole line through; otherwise the line
			// would stay empty and the outer loop would never advance.
			int32 fit = start;
			while (fit < paragraphEnd) {
				int32 next = _NextOffset(fit);
				float advance = _Width(fit, next);
				if (width + advance > wrap && fit > start)
					break;
				width += advance;
				fit = next;
			}
			// Stands if no break is found: a long word is cut where it stops fitting.
			lineEnd = fit;
			// Break after the last character a line may end with; spaces
			// after it stay on the line.
			for (int32 at = _PreviousOffset(fit); at > start; at = _PreviousOffset(at)) {
				if (CanEndLine(at)) {
					lineEnd = _NextOffset(at);
					break;
				}
			}
			// These spaces may push the line's width past the wrap limit, but the next line then
			// does not begin with them.
			while (lineEnd < paragraphEnd && fText[size_t(lineEnd)] == ' ')
				lineEnd++;
		}
		Line line{start, top, 0, 0, 0};
		_LineMetrics(start, lineEnd, &line.ascent, &line.descent);
		line.width = _Width(start, lineEnd);
		fLines.push_back(line);
		top += line.ascent + line.descent;
		// A text ending in a newline gets one more, empty line: "ab\n" has lines at 0 and 3. At a
		// paragraph's end the newline is skipped; a wrapped line has no separator to skip.
		if (lineEnd == paragraphEnd) {
			if (paragraphEnd == length)
				break;
			start = paragraphEnd + 1;
		} else {
			start = lineEnd;
		}
	}
}

int32 YTextView::_LineEnd(int32 line) const
{
	if (line + 1 >= CountLines())
		return TextLength();
	// The end leaves out a newline but not the spaces at a wrap. For "ab\ncd" the first line ends
	// at 2, although the next begins at 3.
	int32 next = fLines[size_t(line + 1)].offset;
	return next > 0 && fText[size_t(next - 1)] == '\n' ? next - 1 : next;
}

int32 YTextView::CountLines() const
{
	return int32(fLines.size());
}

int32 YTextView::CurrentLine() const
{
	return LineAt(fSelStart);
}

int32 YTextView::LineAt(int32 offset) const
{
	auto after =
	    std::upper_bound(fLines.begin(), fLines.end(), offset,
	                     [](int32 value, const Line& line) { return value < line.offset; });
	return std::max(int32(after - fLines.begin()) - 1, 0);
}

int32 YTextView::LineAt(YPoint point) const
{
	// Line tops count from the text rectangle, not from the view. A point above the text gives the
	// first line, one below it the last.
	float y = point.y - fTextRect.top;
	auto after = std::upper_bound(fLines.begin(), fLines.end(), y,
	                              [](float value, const Line& line) { return value < line.top; });
	return std::max(int32(after - fLines.begin()) - 1, 0);
}

float YTextView::LineWidth(int32 line) const
{
	return line >= 0 && line < CountLines() ? fLines[size_t(line)].width : 0;
}

float YTextView::LineHeight(int32 line) const
{
	if (line < 0 || line >= CountLines())
		return 0;
	return fLines[size_t(line)].ascent + fLines[size_t(line)].descent;
}

float YTextView::TextHeight(int32 startLine, int32 endLine) const
{
	// The range is cut to the lines there are, and a start past the end gives 0.
	startLine = std::max(startLine, 0);
	endLine = std::min(endLine, CountLines() - 1);
	float height = 0;
	for (int32 line = startLine; line <= endLine; line++)
		height += LineHeight(line);
	return height;
}

float YTextView::_TextWidth() const
{
	float width = 0;
	for (const Line& line : fLines)
		width = std::max(width, line.width);
	return width;
}

float YTextView::_TextHeight() const
{
	return TextHeight(0, CountLines() - 1);
}

int32 YTextView::OffsetAt(int32 line) const
{
	// Lines out of range map to the ends of the text, so callers may ask for the line before the
	// first or after the last.
	if (line < 0)
		return 0;
	if (line >= CountLines())
		return TextLength();
	return fLines[size_t(line)].offset;
}

// ---- Places ----------------------------------------------------------------------

float YTextView::_LineLeft(const Line& line) const
{
	// With 100 pixels of room and a line of 60, centring shifts by 20 and right alignment by 40. A
	// line wider than the rectangle would shift by a negative amount and is held at the left edge
	// instead.
	float room = fTextRect.Width() + 1 - line.width;
	float shift = 0;
	if (fAlignment == Y_ALIGN_CENTER)
		shift = std::floor(room / 2);
	else if (fAlignment == Y_ALIGN_RIGHT)
		shift = std::floor(room);
	return fTextRect.left + std::max(shift, 0.0f);
}

float YTextView::_X(int32 offset, int32 line) const
{
	const Line& l = fLines[size_t(line)];
	// The offset is held within the line, so the one after its newline measures as the line's
	// visible end.
	return _LineLeft(l) + _Width(l.offset, std::clamp(offset, l.offset, _LineEnd(line)));
}

YPoint YTextView::PointAt(int32 offset, float* height) const
{
	// Any offset may be passed, but a layout must exist, as the line is read without a check. The
	// point is the top of the line at the left of the character.
	offset = std::clamp(offset, 0, TextLength());
	int32 line = LineAt(offset);
	if (height != nullptr)
		*height = LineHeight(line);
	return YPoint(_X(offset, line), fTextRect.top + fLines[size_t(line)].top);
}

int32 YTextView::_OffsetInLine(int32 line, float x) const
{
	int32 start = fLines[size_t(line)].offset, end = _LineEnd(line);
	// Only offsets where a character begins are candidates, plus the line's end, so the result
	// never splits a UTF-8 sequence.
	std::vector<int32> bounds{start};
	for (int32 at = start + 1; at <= end; at++) {
		if (at == end || !IsContinuation(fText[size_t(at)]))
			bounds.push_back(at);
	}
	// The last boundary at or left of x, then whichever neighbour is nearer.
	size_t low = 0, high = bounds.size();
	// A binary search, which works because _X does not shrink along the line; it spares measuring
	// at each character.
	while (low < high) {
		size_t middle = (low + high) / 2;
		if (_X(bounds[middle], line) <= x)
			low = middle + 1;
		else
			high = middle;
	}
	if (low == 0)
		return start;
	size_t at = low - 1;
	if (at + 1 < bounds.size()) {
		// With boundaries at 10 and 20, x = 14 stays on the left one and x = 16 takes the right
		// one. A tie stays left.
		float left = _X(bounds[at], line), right = _X(bounds[at + 1], line);
		if (x - left > right - x)
			at++;
	}
	return bounds[at];
}

int32 YTextView::OffsetAt(YPoint point) const
{
	if (point.y < fTextRect.top)
		return _OffsetInLine(0, point.x);
	return _OffsetInLine(LineAt(point), point.x);
}

void YTextView::SetTextRect(YRect rect)
{
	fTextRect = rect;
	// The scroll bars are computed from the lines, so the layout has to come before them.
	_Layout();
	_UpdateScrollBars();
	Invalidate();
}

YRect YTextView::TextRect() const
{
	return fTextRect;
}

// ---- Drawing -----------------------------------------------------------------------

void YTextView::Draw(YRect update)
{
	// _DrawLine changes the font and colours; the pushed state keeps that from reaching later
	// drawing.
	PushState();
	for (int32 line = LineAt(update.LeftTop()); line < CountLines(); line++) {
		// Lines are sorted from top to bottom, so the first one below the update area ends the
		// loop.
		if (fTextRect.top + fLines[size_t(line)].top > update.bottom)
			break;
		_DrawLine(line, update);
	}
	YWindow* window = Window();
	bool active = window != nullptr && window->IsActive() && IsFocus();
	if (active && fEditable && fSelStart == fSelEnd) {
		float height;
		YPoint caret = PointAt(fSelStart, &height);
		rgb_color color;
		// The caret takes the colour of the character before it; at offset 0 it uses the first
		// one's.
		GetFontAndColor(std::max(fSelStart - 1, 0), nullptr, &color);
		SetHighColor(color);
		StrokeLine(caret, YPoint(caret.x, caret.y + height - 1));
	}
	PopState();
}

void YTextView::_DrawLine(int32 index, YRect)
{
	const Line& line = fLines[size_t(index)];
	int32 end = _LineEnd(index);
	float top = fTextRect.top + line.top;
	float bottom = top + line.ascent + line.descent - 1;

	if (fSelStart < fSelEnd) {
		int32 next = index + 1 < CountLines() ? fLines[size_t(index + 1)].offset : TextLength();
		int32 from = std::max(fSelStart, line.offset);
		int32 to = std::min(fSelEnd, end);
		// The last condition covers a selection that holds only this line's newline: `from` equals
		// `to`, yet the line must show as selected. Empty lines inside a longer selection depend
		// on it.
		if (fSelStart < next && fSelEnd > line.offset && (from < to || fSelEnd > end)) {
			float left = _X(from, index);
			float right = _X(to, index);
			// A selection that goes on past the line covers its end.
			if (fSelEnd > end && index + 1 < CountLines())
				right = std::max(right, fTextRect.right);
			YWindow* window = Window();
			bool active = window != nullptr && window->IsActive() && IsFocus();
			// A transparent view has no colour of its own to darken, so the document background
			// stands in.
			rgb_color background = ViewColor() == Y_TRANSPARENT_COLOR
			                           ? ui_color(Y_DOCUMENT_BACKGROUND_COLOR)
			                           : ViewColor();
			SetHighColor(active ? ActiveHighlight() : tint_color(background, Y_DARKEN_1_TINT));
			// Drawn before the text, which would otherwise be covered. The width is held to at
			// least one pixel column.
			FillRect(YRect(left, top, std::max(right - 1, left), bottom));
		}
	}

	float x = _LineLeft(line);
	float baseline = top + line.ascent - 1;
	for (int32 at = line.offset; at < end;) {
		const Run& run = _RunAt(at);
		auto next = std::upper_bound(fRuns.begin(), fRuns.end(), at,
		                             [](int32 value, const Run& r) { return value < r.offset; });
		int32 stop = next == fRuns.end() ? end : std::min(next->offset, end);
		SetFont(&run.font);
		SetHighColor(run.color);
		DrawString(fText.data() + at, stop - at, YPoint(x, baseline));
		// Advances by the same font widths that _Width adds up, so the caret and the highlight
		// line up with the drawn text.
		x += run.font.StringWidth(fText.data() + at, stop - at);
		at = stop;
	}
}

// ---- Following the text ------------------------------------------------------------------

void YTextView::_AutoResize()
{
	if (!fResizable)
		return;
	// Wrapped text keeps its width and grows only in height, since the width is what decides the
	// wrapping.
	float dx = fWordWrap ? 0 : std::ceil(_TextWidth()) - fTextRect.Width();
	float dy = _TextHeight() - fTextRect.Height();
	if (dx == 0 && dy == 0)
		return;
	fTextRect.right += dx;
	fTextRect.bottom += dy;
	YView* target = fContainer != nullptr ? fContainer : this;
	// Centred text keeps the view's middle where it was, right-aligned text
	// its right edge.
	float width = target->Frame().Width();
	// With a width of 100 and dx of 11, centred text moves by 50 - 55 = -5, so it grows about
	// equally to both sides.
	float move = 0;
	if (fAlignment == Y_ALIGN_CENTER)
		move = std::floor(width / 2) - std::floor((width + dx) / 2);
	else if (fAlignment == Y_ALIGN_RIGHT)
		move = -dx;
	// Taken before the container changes, because resizing it may already resize this view through
	// its resizing mode.
	YRect before = Frame();
	target->MoveBy(move, 0);
	target->ResizeBy(dx, dy);
	// A view that does not follow its container's size is resized too.
	if (target != this) {
		YRect after = Frame();
		// What is left to do: 0 if this view grew along with its container, the full dx if it did
		// not follow.
		float ownDx = dx - (after.Width() - before.Width());
		float ownDy = dy - (after.Height() - before.Height());
		if (ownDx != 0 || ownDy != 0)
			ResizeBy(ownDx, ownDy);
	}
	Invalidate();
}

void YTextView::_UpdateScrollBars()
{
	YRect bounds = Bounds();
	if (YScrollBar* bar = ScrollBar(Y_VERTICAL)) {
		// The margin above the text is repeated below it: a top of 4 and a height of 200 make 208.
		float content = fTextRect.top + _TextHeight() + std::max(fTextRect.top, 0.0f);
		float visible = bounds.Height() + 1;
		float step = std::max(LineHeight(0), 1.0f);
		bar->SetRange(0, std::max(content - visible, 0.0f));
		// An empty content height would divide by zero, so it counts as fully visible.
		bar->SetProportion(content > 0 ? std::min(visible / content, 1.0f) : 1.0f);
		// A page step leaves one line of the old view in sight.
		bar->SetSteps(step, std::max(visible - step, 1.0f));
	}
	if (YScrollBar* bar = ScrollBar(Y_HORIZONTAL)) {
		float content = fTextRect.left + std::max(_TextWidth(), fTextRect.Width() + 1);
		float visible = bounds.Width() + 1;
		bar->SetRange(0, std::max(content - visible, 0.0f));
		bar->SetProportion(content > 0 ? std::min(visible / content, 1.0f) : 1.0f);
		bar->SetSteps(10, std::max(visible - 10, 1.0f));
	}
}

void YTextView::ScrollToOffset(int32 offset)
{
	// A resizable view grows with its text in _AutoResize instead of scrolling. The second test
	// protects PointAt, which needs a line.
	if (fResizable || fLines.empty())
		return;
	float height;
	YPoint point = PointAt(offset, &height);
	YRect bounds = Bounds();
	// Begins from the present position, so a direction that already shows the offset does not
	// scroll.
	YPoint to = bounds.LeftTop();
	// Some room beside the caret, so that what follows it shows too.
	float margin = std::min(std::floor((bounds.Width() + 1) / 4), 20.0f);
	if (point.x < bounds.left)
		to.x = std::max(point.x - margin, 0.0f);
	else if (point.x > bounds.right)
		to.x = point.x - bounds.Width() + margin;
	// The top is tested first, so when a line is taller than the view its beginning is what shows.
	if (point.y < bounds.top)
		to.y = std::max(point.y, 0.0f);
	else if (point.y + height - 1 > bounds.bottom)
		to.y = point.y + height - 1 - bounds.Height();
	if (to != bounds.LeftTop())
		ScrollTo(to);
}

void YTextView::ScrollToSelection()
{
	ScrollToOffset(fSelStart);
}

void YTextView::GetPreferredSize(float* width, float* height)
{
	// Keeps the present margins around the text rectangle and puts the text's own size between
	// them. The right and bottom margins count as 0 when the rectangle reaches past the view.
	YRect bounds = Bounds();
	float left = fTextRect.left - bounds.left;
	float top = fTextRect.top - bounds.top;
	float right = std::max(bounds.right - fTextRect.right, 0.0f);
	float bottom = std::max(bounds.bottom - fTextRect.bottom, 0.0f);
	if (width != nullptr)
		*width = std::ceil(left + _TextWidth() + right);
	if (height != nullptr)
		*height = std::ceil(top + _TextHeight() + bottom) - 1;
}
