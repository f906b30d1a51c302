// YTextView: the keys, the mouse and the clipboard.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "app/AppDefs.h"
#include "app/Clipboard.h"
#include "app/Message.h"
#include "interface/InterfaceDefs.h"
#include "interface/TextView.h"
#include "interface/Window.h"

namespace {

// Copy writes under these two names and Paste looks for the same ones, so a change here must keep
// both sides in step.
const char* const kTextType = "text/plain";
const char* const kRunsType = "application/x-vnd.Oz-text_run_array";
// More than this is not taken from the clipboard, whatever MaxBytes allows.
const ssize_t kMaxPasteBytes = 16 * 1024 * 1024;

// The copy and paste clipboard, also where no application made one.
YClipboard* SystemClipboard()
{
	if (oz_clipboard != nullptr)
		return oz_clipboard;
	// Built on the first call that finds no oz_clipboard, then shared by later calls. It belongs
	// to this function, so callers must not delete the result.
	static YClipboard sFallback("system");
	return &sFallback;
}

} // namespace

// ---- Clipboard --------------------------------------------------------------------

void YTextView::Copy(YClipboard* clipboard)
{
	// Lock() is tested last, so the early return never leaves the clipboard locked. An empty
	// selection returns before Clear() and keeps the old contents.
	if (clipboard == nullptr || fSelStart == fSelEnd || !clipboard->Lock())
		return;
	clipboard->Clear();
	YMessage* data = clipboard->Data();
	if (data != nullptr) {
		// The length is passed because the selection has no terminating null: offsets 3 to 8 give
		// 5 bytes.
		data->AddData(kTextType, Y_MIME_TYPE, fText.data() + fSelStart,
		              ssize_t(fSelEnd - fSelStart));
		if (fStylable) {
			// Two allocations with two ways to release them: the run array goes to FreeRunArray,
			// the flattened copy to free(). If flattening yields null, only the plain text is
			// offered.
			text_run_array* runs = RunArray(fSelStart, fSelEnd);
			int32 size = 0;
			void* flat = FlattenRunArray(runs, &size);
			if (flat != nullptr)
				data->AddData(kRunsType, Y_MIME_TYPE, flat, size);
			free(flat);
			FreeRunArray(runs);
		}
		clipboard->Commit();
	}
	clipboard->Unlock();
}

void YTextView::Cut(YClipboard* clipboard)
{
	// A read-only view does not even copy here; Copy is the call that works without fEditable.
	if (!fEditable || fSelStart == fSelEnd)
		return;
	// Copy must come first, since it reads the selected bytes that the next call removes.
	Copy(clipboard);
	_UserReplace(fSelStart, fSelEnd, std::string(), nullptr);
}

// Reads both formats under the lock but changes the text only after Unlock(). The bytes are copied
// into `text` first, because the message's pointers are not to be used once the lock is gone.
void YTextView::Paste(YClipboard* clipboard)
{
	if (!fEditable || clipboard == nullptr || !clipboard->Lock())
		return;
	std::string text;
	text_run_array* runs = nullptr;
	if (YMessage* data = clipboard->Data()) {
		const void* bytes = nullptr;
		ssize_t size = 0;
		if (data->FindData(kTextType, Y_MIME_TYPE, &bytes, &size) == Y_OK && size > 0)
			text.assign(static_cast<const char*>(bytes), size_t(std::min(size, kMaxPasteBytes)));
		// `bytes` and `size` are reused, which works because the text has already been copied out.
		// The upper bound keeps the cast to int32 below from cutting the size.
		if (fStylable && data->FindData(kRunsType, Y_MIME_TYPE, &bytes, &size) == Y_OK &&
		    size > 0 && size <= INT32_MAX) {
			int32 runSize = int32(size);
			runs = UnflattenRunArray(bytes, &runSize);
		}
	}
	clipboard->Unlock();
	// Without text nothing is replaced, so a clipboard holding only styles leaves the selection as
	// it is.
	if (!text.empty())
		_UserReplace(fSelStart, fSelEnd, text, runs);
	FreeRunArray(runs);
}

void YTextView::Clear()
{
	_UserReplace(fSelStart, fSelEnd, std::string(), nullptr);
}

bool YTextView::AcceptsPaste(YClipboard* clipboard)
{
	if (!fEditable || clipboard == nullptr || !clipboard->Lock())
		return false;
	YMessage* data = clipboard->Data();
	// Styles alone do not count, which matches Paste: it inserts nothing without plain text.
	bool accepts = data != nullptr && data->HasData(kTextType, Y_MIME_TYPE);
	clipboard->Unlock();
	return accepts;
}

// ---- Input ------------------------------------------------------------------------

uint32 YTextView::_CurrentModifiers() const
{
	// Prefers the modifiers stored in the message being handled, as the keys may have changed
	// since it was sent. Without a window, a message or that field, the present state is used.
	YWindow* window = Window();
	int32 held = 0;
	if (window != nullptr && window->CurrentMessage() != nullptr &&
	    window->CurrentMessage()->FindInt32("modifiers", &held) == Y_OK)
		return uint32(held);
	return modifiers();
}

void YTextView::_DeleteBackward(bool word)
{
	// A selection takes precedence: it is deleted as a whole, and `word` plays no part.
	if (fSelStart != fSelEnd) {
		_UserReplace(fSelStart, fSelEnd, std::string(), nullptr);
		return;
	}
	int32 from = word ? _PreviousWord(fSelStart) : _PreviousOffset(fSelStart);
	// At the start of the text there is nothing before the caret, so no empty replacement is made.
	if (from < fSelStart)
		_UserReplace(from, fSelStart, std::string(), nullptr);
}

void YTextView::_DeleteForward(bool word)
{
	if (fSelStart != fSelEnd) {
		_UserReplace(fSelStart, fSelEnd, std::string(), nullptr);
		return;
	}
	// Mirrors _DeleteBackward, but measures from fSelEnd; at the end of the text `to` does not
	// grow and nothing happens.
	int32 to = word ? _NextWord(fSelEnd) : _NextOffset(fSelEnd);
	if (to > fSelEnd)
		_UserReplace(fSelEnd, to, std::string(), nullptr);
}

// Handles a key in three stages: single-byte navigation and editing keys, then command shortcuts,
// then typing. Each stage returns once it has dealt with the key, so the order decides which
// meaning wins.
void YTextView::KeyDown(const char* bytes, int32 numBytes)
{
	if (bytes == nullptr || numBytes <= 0)
		return;
	uint32 held = _CurrentModifiers();
	bool shift = (held & Y_SHIFT_KEY) != 0;
	bool command = (held & Y_COMMAND_KEY) != 0;
	// The moving end of the selection: the caret.
	int32 caret = fAnchor == fSelStart ? fSelEnd : fSelStart;
	// An arrow without shift first drops the selection and lands on its edge instead of stepping
	// further: with 3 to 7 selected, left goes to 3 and right to 7.
	bool collapse = !shift && fSelStart != fSelEnd;

	// Longer input is a multi-byte character, whose first byte must not be compared with the key
	// codes.
	if (numBytes == 1) {
		int32 line = LineAt(caret);
		switch (bytes[0]) {
		case Y_LEFT_ARROW:
			if (fSelectable) {
				_MoveCaret(collapse  ? fSelStart
				           : command ? _PreviousWord(caret)
				                     : _PreviousOffset(caret),
				           shift);
				fCaretX = PointAt(collapse ? fSelStart : caret).x;
			}
			return;
		case Y_RIGHT_ARROW:
			if (fSelectable) {
				int32 to = collapse ? fSelEnd : command ? _NextWord(caret) : _NextOffset(caret);
				_MoveCaret(to, shift);
				// fCaretX is the column that later up and down moves aim for, so a sideways move
				// sets it anew.
				fCaretX = PointAt(to).x;
			}
			return;
		case Y_UP_ARROW:
		case Y_DOWN_ARROW:
		case Y_PAGE_UP:
		case Y_PAGE_DOWN: {
			if (!fSelectable)
				return;
			int32 step = 1;
			if (bytes[0] == Y_PAGE_UP || bytes[0] == Y_PAGE_DOWN) {
				// A page is one line less than fits, so one line stays in sight. With 200 pixels
				// and lines of 15, 13 fit and the step is 12. The lower bounds prevent a division
				// by zero and a step of zero.
				float lineHeight = std::max(LineHeight(line), 1.0f);
				step = std::max(int32((Bounds().Height() + 1) / lineHeight) - 1, 1);
			}
			bool up = bytes[0] == Y_UP_ARROW || bytes[0] == Y_PAGE_UP;
			int32 target = up ? line - step : line + step;
			int32 to;
			// Moving past the first or last line goes to the very start or end of the text rather
			// than staying put.
			if (target < 0)
				to = 0;
			else if (target >= CountLines())
				to = TextLength();
			else
				to = _OffsetInLine(target, fCaretX);
			// The wanted column is put back after the move, so passing through a short line does
			// not pull the caret left for good.
			float keepX = fCaretX;
			_MoveCaret(to, shift);
			fCaretX = keepX;
			return;
		}
		case Y_HOME:
		case Y_END: {
			if (!fSelectable)
				return;
			// For "ab\ncd", End on the first line starts from 3, the next line's offset, and steps
			// back over the newline to 2. With command held, Home and End go to the ends of the
			// whole text.
			int32 to;
			if (command)
				to = bytes[0] == Y_HOME ? 0 : TextLength();
			else if (bytes[0] == Y_HOME)
				to = OffsetAt(line);
			else
				to = line + 1 < CountLines() ? OffsetAt(line + 1) : TextLength();
			// The end of a line that goes on (after a newline, or wrapped
			// after a space) is before that character.
			if (!command && bytes[0] == Y_END && line + 1 < CountLines() && to > OffsetAt(line) &&
			    (fText[size_t(to - 1)] == '\n' || fText[size_t(to - 1)] == ' '))
				to--;
			_MoveCaret(to, shift);
			fCaretX = PointAt(to).x;
			return;
		}
		case Y_BACKSPACE:
			_DeleteBackward(command);
			return;
		case Y_DELETE:
			_DeleteForward(command);
			return;
		case Y_TAB:
			// Tab is not typed: YView::KeyDown uses it to move the focus to another navigable
			// view.
			YView::KeyDown(bytes, numBytes);
			return;
		case Y_ESCAPE:
		case Y_INSERT:
		case Y_FUNCTION_KEY:
			return;
		default:
			break;
		}
	}

	if (command) {
		if (numBytes == 1) {
			// tolower accepts the letters with shift or caps lock too. The cast to uint8 matters,
			// as a negative char is not a valid argument for it.
			switch (tolower(uint8(bytes[0]))) {
			case 'a':
				if (fSelectable)
					SelectAll();
				return;
			case 'c':
				Copy(SystemClipboard());
				return;
			case 'x':
				Cut(SystemClipboard());
				return;
			case 'v':
				Paste(SystemClipboard());
				return;
			default:
				break;
			}
		}
		// Other command combinations stop here, so they are not typed as text.
		return;
	}

	// Tested only now, so that moving, selecting and copying still work in a read-only view.
	if (!fEditable)
		return;
	// Control bytes other than Enter are dropped. Without the cast, the lead byte of a multi-byte
	// character could be negative and be dropped with them.
	if (uint8(bytes[0]) < 0x20 && bytes[0] != Y_ENTER)
		return;
	std::string typed(bytes, size_t(numBytes));
	// A refused character is not typed at all.
	if (_Filtered(typed.data(), typed.size()) != typed ||
	    int64(TextLength()) - (fSelEnd - fSelStart) + numBytes > fMaxBytes) {
		// The limit counts the text as it would be after typing: 10 bytes with 4 selected and 1
		// typed make 7. The sum is done in int64 so that it can't overflow.
		beep();
		return;
	}
	_UserReplace(fSelStart, fSelEnd, typed, nullptr);
}

void YTextView::MouseDown(YPoint where)
{
	if (!fSelectable)
		return;
	// A view that is only selectable can be dragged over without taking the focus from another
	// view.
	if (fEditable || (Flags() & Y_NAVIGABLE) != 0)
		MakeFocus(true);
	// Stays 1 when there is no current message or it has no "clicks" field.
	int32 clicks = 1;
	if (YWindow* window = Window(); window != nullptr && window->CurrentMessage() != nullptr)
		window->CurrentMessage()->FindInt32("clicks", &clicks);
	bool shift = (_CurrentModifiers() & Y_SHIFT_KEY) != 0;
	int32 offset = OffsetAt(where);
	if (clicks >= 3) {
		fTrackGranularity = 3;
		int32 line = LineAt(offset);
		fTrackStart = OffsetAt(line);
		// The end is the next line's start, so a triple click takes the newline along.
		fTrackEnd = line + 1 < CountLines() ? OffsetAt(line + 1) : TextLength();
		_SetSelection(fTrackStart, fTrackEnd, fTrackStart, false);
	} else if (clicks == 2) {
		fTrackGranularity = 2;
		_SelectWordAt(offset, &fTrackStart, &fTrackEnd);
		_SetSelection(fTrackStart, fTrackEnd, fTrackStart, false);
	} else {
		fTrackGranularity = 1;
		if (shift)
			_MoveCaret(offset, true);
		else
			_MoveCaret(offset, false);
		// After a shift click fAnchor is still the old fixed end, so the drag goes on from there
		// and not from the click.
		fTrackStart = fTrackEnd = fAnchor;
		fCaretX = PointAt(offset).x;
	}
	fTracking = true;
	SetMouseEventMask(Y_POINTER_EVENTS);
}

// Extends the unit chosen in MouseDown by the unit under the pointer. If a double click took 4 to
// 8, dragging to a word at 12 to 15 selects 4 to 15, and dragging back to one at 0 to 2 selects 0
// to 8.
void YTextView::MouseMoved(YPoint where, uint32, const YMessage*)
{
	if (!fTracking)
		return;
	int32 offset = OffsetAt(where);
	int32 start = fTrackStart, end = fTrackEnd;
	if (fTrackGranularity == 2) {
		int32 wordStart, wordEnd;
		_SelectWordAt(offset, &wordStart, &wordEnd);
		start = std::min(start, wordStart);
		end = std::max(end, wordEnd);
	} else if (fTrackGranularity == 3) {
		int32 line = LineAt(offset);
		start = std::min(start, OffsetAt(line));
		end = std::max(end, line + 1 < CountLines() ? OffsetAt(line + 1) : TextLength());
	} else {
		start = std::min(fAnchor, offset);
		end = std::max(fAnchor, offset);
	}
	// The anchor is the end away from the pointer: left of the first unit it is `end`, otherwise
	// `start`. Plain dragging keeps the anchor set at the press.
	int32 anchor = offset < fTrackStart ? end : start;
	if (fTrackGranularity == 1)
		anchor = fAnchor;
	_SetSelection(start, end, anchor, false);
	ScrollToOffset(offset);
}

void YTextView::MouseUp(YPoint)
{
	fTracking = false;
}

void YTextView::MakeFocus(bool focus)
{
	// The base class goes first, so that IsFocus() already gives the new answer when the selection
	// is drawn again.
	YView::MakeFocus(focus);
	_InvalidateSelection();
}

void YTextView::WindowActivated(bool active)
{
	YView::WindowActivated(active);
	// Only the focused view looks different in an active window, through its highlight and caret.
	if (IsFocus())
		_InvalidateSelection();
}

void YTextView::MessageReceived(YMessage* message)
{
	switch (message->what) {
	case Y_CUT:
		Cut(SystemClipboard());
		return;
	case Y_COPY:
		Copy(SystemClipboard());
		return;
	case Y_PASTE:
		Paste(SystemClipboard());
		return;
	case Y_SELECT_ALL:
		if (fSelectable)
			SelectAll();
		// The command counts as handled even when the view is not selectable, and is not passed
		// on.
		return;
	default:
		YView::MessageReceived(message);
	}
}

void YTextView::AttachedToWindow()
{
	// Fonts measure once the view is on the screen.
	_Changed();
}

void YTextView::DetachedFromWindow()
{
	// Ends a drag whose MouseUp may no longer arrive.
	fTracking = false;
}

void YTextView::FrameResized(float, float)
{
	// Lines wrap at fTextRect, not at the frame, so only the scroll bars need the new size. YView
	// calls this hook only with Y_FRAME_EVENTS set.
	_UpdateScrollBars();
}

void YTextView::TargetedByScrollView(YScrollView*)
{
	_UpdateScrollBars();
}
