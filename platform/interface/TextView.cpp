// YTextView: the text and its changes, the selection, and what the view
// allows.
#include "interface/TextView.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>

#include "interface/TextViewPrivate.h"

using interface_private::DecodeUTF8;
using interface_private::IsContinuation;

namespace {

// Bytes of 0x80 and up count as word characters, so every byte of a multi-byte UTF-8 character
// gives the same answer and callers may test whichever byte they have. The unsigned conversion
// matters, since isalnum must not be given a negative value.
bool IsWordCharacter(char byte)
{
	uint8 c = uint8(byte);
	return c >= 0x80 || isalnum(c) || c == '_';
}

} // namespace

YTextView::YTextView(YRect frame, const char* name, YRect textRect, uint32 resizingMode,
                     uint32 flags)
    : YView(frame, name, resizingMode, flags | Y_WILL_DRAW | Y_FRAME_EVENTS)
{
	_Init(textRect, nullptr, nullptr);
}

YTextView::YTextView(YRect frame, const char* name, YRect textRect, const YFont* font,
                     const rgb_color* color, uint32 resizingMode, uint32 flags)
    : YView(frame, name, resizingMode, flags | Y_WILL_DRAW | Y_FRAME_EVENTS)
{
	_Init(textRect, font, color);
}

YTextView::~YTextView() = default;

void YTextView::_Init(YRect textRect, const YFont* font, const rgb_color* color)
{
	fTextRect = textRect;
	fSelStart = fSelEnd = fAnchor = 0;
	fCaretX = 0;
	fEditable = true;
	fSelectable = true;
	fStylable = false;
	fWordWrap = true;
	fMaxBytes = INT32_MAX;
	fAlignment = Y_ALIGN_LEFT;
	fResizable = false;
	fContainer = nullptr;
	fTrackGranularity = 1;
	fTracking = false;
	fTrackStart = fTrackEnd = 0;
	// Set before the font is read back below, so that the first run starts with it. That run must
	// exist before the layout, as _RunAt relies on a list that is never empty.
	if (font != nullptr)
		SetFont(font);
	YFont viewFont;
	GetFont(&viewFont);
	fRuns.push_back(Run{0, viewFont, color != nullptr ? *color : ui_color(Y_DOCUMENT_TEXT_COLOR)});
	SetViewColor(ui_color(Y_DOCUMENT_BACKGROUND_COLOR));
	SetLowColor(ui_color(Y_DOCUMENT_BACKGROUND_COLOR));
	_Layout();
}

// ---- The text ------------------------------------------------------------------

void YTextView::SetText(const char* text, const text_run_array* runs)
{
	SetText(text, text != nullptr ? int32(strlen(text)) : 0, runs);
}

void YTextView::SetText(const char* text, int32 length, const text_run_array* runs)
{
	// Done before the text changes, while the laid out lines still match the selection.
	_InvalidateSelection();
	DeleteText(0, TextLength());
	if (text != nullptr && length > 0)
		InsertText(text, length, 0, runs);
	else if (runs != nullptr && fStylable && runs->count > 0)
		_ApplyStyle(0, 0, &runs->runs[0].font, Y_FONT_ALL, &runs->runs[0].color);
	// InsertText pushes the selection along with the new text, so the caret is put back to the
	// start here.
	fSelStart = fSelEnd = fAnchor = 0;
	_Changed();
}

void YTextView::Insert(const char* text, const text_run_array* runs)
{
	Insert(fSelStart, text, text != nullptr ? int32(strlen(text)) : 0, runs);
}

void YTextView::Insert(const char* text, int32 length, const text_run_array* runs)
{
	Insert(fSelStart, text, length, runs);
}

// For changes by the program: neither _Filtered nor the byte limit applies, and _UserEdited is not
// called.
void YTextView::Insert(int32 offset, const char* text, int32 length, const text_run_array* runs)
{
	if (text == nullptr || length <= 0)
		return;
	InsertText(text, length, offset, runs);
	_Changed();
}

void YTextView::Delete()
{
	Delete(fSelStart, fSelEnd);
}

void YTextView::Delete(int32 start, int32 end)
{
	start = std::clamp(start, 0, TextLength());
	end = std::clamp(end, start, TextLength());
	if (start == end)
		return;
	_InvalidateSelection();
	DeleteText(start, end);
	_Changed();
}

// Changes the text, runs and selection only. Callers follow it with _Changed. The insertion stops
// at a zero byte, and an offset inside a UTF-8 character moves back to its first byte. Selection
// ends at or after the offset move along.
void YTextView::InsertText(const char* text, int32 length, int32 offset, const text_run_array* runs)
{
	if (text == nullptr || length <= 0)
		return;
	length = int32(strnlen(text, size_t(length)));
	offset = std::clamp(offset, 0, TextLength());
	while (offset > 0 && offset < TextLength() && IsContinuation(fText[size_t(offset)]))
		offset--;
	fText.insert(size_t(offset), text, size_t(length));
	_InsertRuns(offset, length, runs);
	for (int32* end : {&fSelStart, &fSelEnd, &fAnchor}) {
		if (*end >= offset)
			*end += length;
	}
}

// The bytes go before _DeleteRuns, which needs the new length. Selection ends inside the range
// fall back to its start: with 3 to 8 selected, deleting 5 to 10 leaves 3 to 5.
void YTextView::DeleteText(int32 fromOffset, int32 toOffset)
{
	fromOffset = std::clamp(fromOffset, 0, TextLength());
	toOffset = std::clamp(toOffset, fromOffset, TextLength());
	if (fromOffset == toOffset)
		return;
	fText.erase(size_t(fromOffset), size_t(toOffset - fromOffset));
	_DeleteRuns(fromOffset, toOffset);
	for (int32* end : {&fSelStart, &fSelEnd, &fAnchor}) {
		if (*end >= toOffset)
			*end -= toOffset - fromOffset;
		else if (*end > fromOffset)
			*end = fromOffset;
	}
}

const char* YTextView::Text() const
{
	return fText.c_str();
}

int32 YTextView::TextLength() const
{
	return int32(fText.size());
}

// The buffer must have room for the clamped length and one byte more for the closing zero.
void YTextView::GetText(int32 offset, int32 length, char* buffer) const
{
	if (buffer == nullptr)
		return;
	offset = std::clamp(offset, 0, TextLength());
	length = std::clamp(length, 0, TextLength() - offset);
	memcpy(buffer, fText.data() + offset, size_t(length));
	buffer[length] = '\0';
}

char YTextView::ByteAt(int32 offset) const
{
	return offset >= 0 && offset < TextLength() ? fText[size_t(offset)] : '\0';
}

// The layout comes first, so that the size, the scroll bars and the redraw go by the new lines.
void YTextView::_Changed()
{
	_Layout();
	_AutoResize();
	_UpdateScrollBars();
	Invalidate();
}

std::string YTextView::_Filtered(const char* text, size_t length) const
{
	std::string result;
	result.reserve(length);
	size_t at = 0;
	while (at < length) {
		uint32 codePoint = 0;
		int32 count = DecodeUTF8(text, length, at, &codePoint);
		if (count == 0) {
			// A byte that is not well-formed text is dropped.
			at++;
			continue;
		}
		// Line feed and tab are the control characters that stay; the others, such as carriage
		// return, are dropped.
		bool control =
		    (codePoint < 0x20 && codePoint != '\n' && codePoint != '\t') || codePoint == 0x7F;
		if (!control && fDisallowed.count(codePoint) == 0)
			result.append(text + at, size_t(count));
		at += size_t(count);
	}
	return result;
}

// The path for changes by the user, with the editable flag, the filter and the byte limit applied.
// False means that nothing changed and _UserEdited was not called.
bool YTextView::_UserReplace(int32 start, int32 end, std::string text, const text_run_array* runs)
{
	if (!fEditable)
		return false;
	std::string filtered = _Filtered(text.data(), text.size());
	// Runs fit only the text they came with.
	if (filtered.size() != text.size())
		runs = nullptr;
	// The bytes being replaced count as free: with a limit of 10 and a text of 9, replacing 3
	// leaves room for 10 - (9 - 3) = 4. The 64-bit type keeps the sums from overflowing.
	int64 room = int64(fMaxBytes) - (int64(TextLength()) - (end - start));
	if (room < 0)
		room = 0;
	if (int64(filtered.size()) > room) {
		size_t cut = size_t(room);
		// Steps back to the start of a character, so that the limit never leaves half of one.
		while (cut > 0 && IsContinuation(filtered[cut]))
			cut--;
		filtered.resize(cut);
	}
	if (filtered.empty() && start == end)
		return false;
	_InvalidateSelection();
	DeleteText(start, end);
	InsertText(filtered.data(), int32(filtered.size()), start, runs);
	// Relies on InsertText adding exactly the bytes given, so an override may swap characters but
	// must keep the length.
	int32 caret = start + int32(filtered.size());
	fSelStart = fSelEnd = fAnchor = caret;
	_Changed();
	// Needs the layout _Changed has just made. The column is remembered along with the new caret.
	fCaretX = PointAt(caret).x;
	ScrollToOffset(caret);
	_UserEdited();
	return true;
}

void YTextView::_UserEdited() {}

// ---- Selection --------------------------------------------------------------------

void YTextView::Select(int32 start, int32 end)
{
	start = std::clamp(start, 0, TextLength());
	end = std::clamp(end, 0, TextLength());
	if (start > end)
		std::swap(start, end);
	// A partly covered character is taken whole, the start moving back and the end forward. In
	// "aéb", where é is bytes 1 and 2, Select(2, 2) selects 1 to 3.
	while (start > 0 && IsContinuation(fText[size_t(start)]))
		start--;
	while (end < TextLength() && IsContinuation(fText[size_t(end)]))
		end++;
	_SetSelection(start, end, start, false);
}

void YTextView::SelectAll()
{
	Select(0, TextLength());
}

void YTextView::GetSelection(int32* start, int32* end) const
{
	if (start != nullptr)
		*start = fSelStart;
	if (end != nullptr)
		*end = fSelEnd;
}

void YTextView::_SetSelection(int32 start, int32 end, int32 anchor, bool scroll)
{
	if (start == fSelStart && end == fSelEnd && anchor == fAnchor)
		return;
	// Called before and after the change, so that both the old and the new lines are redrawn.
	_InvalidateSelection();
	fSelStart = start;
	fSelEnd = end;
	fAnchor = anchor;
	_InvalidateSelection();
	// The end away from the anchor is the one that moves, so that is where the view scrolls.
	if (scroll)
		ScrollToOffset(anchor == start ? end : start);
}

// Needs lines that fit the current text, so callers run it before they edit. It does nothing until
// there is a first layout.
void YTextView::_InvalidateSelection()
{
	if (fLines.empty())
		return;
	// The lines of the selection (or of the caret), across the whole view.
	int32 first = LineAt(fSelStart), last = LineAt(fSelEnd);
	YRect bounds = Bounds();
	float top = fTextRect.top + fLines[size_t(first)].top;
	float bottom = fTextRect.top + fLines[size_t(last)].top + LineHeight(last) - 1;
	Invalidate(YRect(bounds.left, top, bounds.right, bottom));
}

// With extend, the anchor stays and the selection spans from it to the offset: anchor 5 and offset
// 2 select 2 to 5. Scrolling is done here because _SetSelection returns early when nothing
// changes, and the caret should come into view even then.
void YTextView::_MoveCaret(int32 offset, bool extend)
{
	offset = std::clamp(offset, 0, TextLength());
	if (extend)
		_SetSelection(std::min(fAnchor, offset), std::max(fAnchor, offset), fAnchor, false);
	else
		_SetSelection(offset, offset, offset, false);
	ScrollToOffset(offset);
}

int32 YTextView::_PreviousOffset(int32 offset) const
{
	if (offset <= 0)
		return 0;
	offset--;
	while (offset > 0 && IsContinuation(fText[size_t(offset)]))
		offset--;
	return offset;
}

int32 YTextView::_NextOffset(int32 offset) const
{
	if (offset >= TextLength())
		return TextLength();
	offset++;
	while (offset < TextLength() && IsContinuation(fText[size_t(offset)]))
		offset++;
	return offset;
}

// Skips what is not a word, then the word itself. In "foo, bar", 8 leads to 5 and 5 leads to 0.
int32 YTextView::_PreviousWord(int32 offset) const
{
	while (offset > 0 && !IsWordCharacter(fText[size_t(offset - 1)]))
		offset = _PreviousOffset(offset);
	while (offset > 0 && IsWordCharacter(fText[size_t(offset - 1)]))
		offset = _PreviousOffset(offset);
	return offset;
}

// Stops after a word, not before the next: in "foo, bar", 0 leads to 3 and 3 leads to 8.
int32 YTextView::_NextWord(int32 offset) const
{
	while (offset < TextLength() && !IsWordCharacter(fText[size_t(offset)]))
		offset = _NextOffset(offset);
	while (offset < TextLength() && IsWordCharacter(fText[size_t(offset)]))
		offset = _NextOffset(offset);
	return offset;
}

void YTextView::_SelectWordAt(int32 offset, int32* start, int32* end) const
{
	*start = *end = offset;
	// Past the last character, the word just before the end is taken. If the text ends in
	// something else, the result is empty.
	if (offset >= TextLength()) {
		*start = _PreviousOffset(offset);
		if (*start == offset || !IsWordCharacter(fText[size_t(*start)]))
			return;
		offset = *start;
	}
	bool word = IsWordCharacter(fText[size_t(offset)]);
	// Spreads over neighbours of the same kind: in "foo, bar", offset 4 gives 3 to 5. A
	// neighbouring newline is not taken.
	auto same = [&](int32 at) {
		char c = fText[size_t(at)];
		return word ? IsWordCharacter(c) : (!IsWordCharacter(c) && c != '\n');
	};
	*start = offset;
	while (*start > 0 && same(_PreviousOffset(*start)))
		*start = _PreviousOffset(*start);
	*end = _NextOffset(offset);
	while (*end < TextLength() && same(*end))
		*end = _NextOffset(*end);
}

// ---- What the view allows --------------------------------------------------------------

void YTextView::MakeEditable(bool editable)
{
	if (editable == fEditable)
		return;
	fEditable = editable;
	Invalidate();
}

bool YTextView::IsEditable() const
{
	return fEditable;
}

void YTextView::MakeSelectable(bool selectable)
{
	if (selectable == fSelectable)
		return;
	fSelectable = selectable;
	Invalidate();
}

bool YTextView::IsSelectable() const
{
	return fSelectable;
}

// Only the flag changes; runs already in the text stay as they are.
void YTextView::SetStylable(bool stylable)
{
	fStylable = stylable;
}

bool YTextView::IsStylable() const
{
	return fStylable;
}

void YTextView::SetWordWrap(bool wrap)
{
	if (wrap == fWordWrap)
		return;
	fWordWrap = wrap;
	_Changed();
}

bool YTextView::DoesWordWrap() const
{
	return fWordWrap;
}

void YTextView::SetMaxBytes(int32 max)
{
	fMaxBytes = std::max(max, 0);
	// A text already longer is cut, at a character boundary.
	if (TextLength() > fMaxBytes) {
		// In "aéb" a limit of 2 falls inside é, so the cut moves back to 1 and leaves "a".
		int32 cut = fMaxBytes;
		while (cut > 0 && IsContinuation(fText[size_t(cut)]))
			cut--;
		Delete(cut, TextLength());
	}
}

int32 YTextView::MaxBytes() const
{
	return fMaxBytes;
}

// Takes effect in _Filtered, so text already in the view keeps the character.
void YTextView::DisallowChar(uint32 character)
{
	fDisallowed.insert(character);
}

void YTextView::AllowChar(uint32 character)
{
	fDisallowed.erase(character);
}

void YTextView::SetAlignment(alignment flag)
{
	if (flag == fAlignment)
		return;
	// A redraw is enough, unlike for word wrap, which changes where lines break.
	fAlignment = flag;
	Invalidate();
}

alignment YTextView::Alignment() const
{
	return fAlignment;
}

void YTextView::MakeResizable(bool resize, YView* resizeView)
{
	fResizable = resize;
	// Turning resizing off also drops the pointer to the other view, so it is not held longer than
	// needed.
	fContainer = resize ? resizeView : nullptr;
	if (resize)
		_AutoResize();
}

bool YTextView::IsResizable() const
{
	return fResizable;
}
