// A view of text that the user reads, selects and edits: UTF-8 text laid out
// in lines inside the text rectangle (wrapped at its width, or one line per
// paragraph), in one font and colour or, when stylable, in runs of their own.
//
// The user selects with the mouse (double click: a word, triple: a line; Shift
// extends) and the arrow keys (Shift extends; Command moves by words, and with
// Home and End to the text's ends), edits with the usual keys, and cuts, copies
// and pastes through the clipboard (Command-X, -C, -V, -A, or the messages
// Y_CUT, Y_COPY, Y_PASTE, Y_SELECT_ALL). Text that comes from the user, typed or
// pasted, is held to the view's limits: characters it refuses (DisallowChar)
// and control characters are left out, and MaxBytes is never passed. Offsets
// are byte offsets into the text; they always fall on character boundaries.
//
// A resizable text view grows and shrinks with its text, and moves with its
// alignment, resizing the container given with it.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "interface/Font.h"
#include "interface/View.h"

class YClipboard;

// A style run: from `offset` on, the text is in this font and colour.
struct text_run
{
	int32 offset;
	YFont font;
	rgb_color color;
};

// Runs in ascending order of offset. Made with YTextView::AllocRunArray and
// freed with FreeRunArray, which construct and destroy the runs.
struct text_run_array
{
	int32 count;
	text_run runs[1];
};

class YTextView : public YView
{
public:
	// The text rectangle is in the view's coordinates.
	YTextView(YRect frame, const char* name, YRect textRect, uint32 resizingMode,
	          uint32 flags = Y_WILL_DRAW | Y_NAVIGABLE);
	YTextView(YRect frame, const char* name, YRect textRect, const YFont* font,
	          const rgb_color* color, uint32 resizingMode,
	          uint32 flags = Y_WILL_DRAW | Y_NAVIGABLE);
	virtual ~YTextView();

	// ---- The text ----

	// Replaces the text (the runs, when given and the view is stylable); the
	// caret goes to the start.
	void SetText(const char* text, const text_run_array* runs = nullptr);
	void SetText(const char* text, int32 length, const text_run_array* runs = nullptr);
	// Inserts at the caret (replacing nothing), or at an offset.
	void Insert(const char* text, const text_run_array* runs = nullptr);
	void Insert(const char* text, int32 length, const text_run_array* runs = nullptr);
	void Insert(int32 offset, const char* text, int32 length, const text_run_array* runs = nullptr);
	// Deletes the selection, or a range.
	void Delete();
	void Delete(int32 start, int32 end);

	const char* Text() const;
	int32 TextLength() const;
	// Copies up to `length` bytes from the offset, ended by a null (the
	// buffer holds length + 1 bytes).
	void GetText(int32 offset, int32 length, char* buffer) const;
	// The byte at the offset, 0 outside the text.
	char ByteAt(int32 offset) const;

	// ---- Lines and places ----

	int32 CountLines() const;
	// The line of the caret (the selection's start).
	int32 CurrentLine() const;
	int32 LineAt(int32 offset) const;
	int32 LineAt(YPoint point) const;
	// Where the offset is drawn (the top left of its character), and the
	// height of its line.
	YPoint PointAt(int32 offset, float* height = nullptr) const;
	int32 OffsetAt(YPoint point) const;
	// The offset where the line begins.
	int32 OffsetAt(int32 line) const;
	float LineWidth(int32 line = 0) const;
	float LineHeight(int32 line = 0) const;
	// The height of the lines from startLine to endLine, both included.
	float TextHeight(int32 startLine, int32 endLine) const;

	void SetTextRect(YRect rect);
	YRect TextRect() const;

	// ---- Selection ----

	void Select(int32 start, int32 end);
	void SelectAll();
	void GetSelection(int32* start, int32* end) const;
	void ScrollToOffset(int32 offset);
	void ScrollToSelection();

	// ---- The clipboard ----

	void Cut(YClipboard* clipboard);
	void Copy(YClipboard* clipboard);
	// Inserts the clipboard's "text/plain" (and, in a stylable view, its runs)
	// in place of the selection.
	void Paste(YClipboard* clipboard);
	// Deletes the selection.
	void Clear();
	// Whether the clipboard holds text and the view could take it.
	bool AcceptsPaste(YClipboard* clipboard);

	// ---- What the view allows ----

	void MakeEditable(bool editable = true);
	bool IsEditable() const;
	void MakeSelectable(bool selectable = true);
	bool IsSelectable() const;
	void SetStylable(bool stylable);
	bool IsStylable() const;
	void SetWordWrap(bool wrap);
	bool DoesWordWrap() const;
	// The most bytes the user may bring the text to (typing or pasting).
	void SetMaxBytes(int32 max);
	int32 MaxBytes() const;
	// A character (Unicode code point) the user may not type or paste.
	void DisallowChar(uint32 character);
	void AllowChar(uint32 character);
	void SetAlignment(alignment flag);
	alignment Alignment() const;

	// ---- Styles ----

	// The font (the properties of `mode`) and colour of the selection in a
	// stylable view, of the whole text in another.
	void SetFontAndColor(const YFont* font, uint32 mode = Y_FONT_ALL,
	                     const rgb_color* color = nullptr);
	void SetFontAndColor(int32 start, int32 end, const YFont* font, uint32 mode = Y_FONT_ALL,
	                     const rgb_color* color = nullptr);
	void GetFontAndColor(int32 offset, YFont* font, rgb_color* color = nullptr) const;
	// Sets the styles of a range from runs whose offsets count from `start`.
	void SetRunArray(int32 start, int32 end, const text_run_array* runs);
	// The runs of the range, offsets counting from `start`; the caller frees
	// them (FreeRunArray). `length` receives their flattened size.
	text_run_array* RunArray(int32 start, int32 end, int32* length = nullptr) const;

	static text_run_array* AllocRunArray(int32 count, int32* outSize = nullptr);
	static void FreeRunArray(text_run_array* runs);
	// The runs as bytes (little-endian; freed with free()), and back. A
	// flattened array holds: uint32 magic 'OZrn', uint32 version 1, int32
	// count (1 to 65536), then per run: int32 offset, 64 bytes of font family
	// and 64 of style (null-terminated), float size, float shear, uint16 face,
	// uint8 spacing, uint8 0, uint32 font flags, and the colour's red, green,
	// blue and alpha bytes. Unflattening refuses (null) anything damaged:
	// another size, count or magic, offsets that go down, sizes or shears out
	// of range. With `size`, the data's size goes in (it bounds the reading)
	// and the size read comes out; without it the data is trusted to be whole.
	static void* FlattenRunArray(const text_run_array* runs, int32* size = nullptr);
	static text_run_array* UnflattenRunArray(const void* data, int32* size = nullptr);

	// ---- Resizing with the text ----

	// The view (or the container) grows and shrinks with its text: across
	// when the text does not wrap, down when it does.
	void MakeResizable(bool resize, YView* resizeView = nullptr);
	bool IsResizable() const;

	// Whether a line may end after the character at the offset: after white
	// space, '-' and '/'.
	virtual bool CanEndLine(int32 offset);

	// ---- Hooks ----

	void AttachedToWindow() override;
	void DetachedFromWindow() override;
	void Draw(YRect update) override;
	void MouseDown(YPoint where) override;
	void MouseMoved(YPoint where, uint32 transit, const YMessage* dragMessage) override;
	void MouseUp(YPoint where) override;
	void KeyDown(const char* bytes, int32 numBytes) override;
	void MakeFocus(bool focus = true) override;
	void WindowActivated(bool active) override;
	void FrameResized(float width, float height) override;
	void TargetedByScrollView(YScrollView* scrollView) override;
	void MessageReceived(YMessage* message) override;
	// Room for the text at its text rectangle's margins.
	void GetPreferredSize(float* width, float* height) override;

protected:
	// Every change of the text goes through these two; a subclass that
	// overrides them calls the base to make the change.
	virtual void InsertText(const char* text, int32 length, int32 offset,
	                        const text_run_array* runs);
	virtual void DeleteText(int32 fromOffset, int32 toOffset);

private:
	struct Run
	{
		int32 offset;
		YFont font;
		rgb_color color;
	};
	struct Line
	{
		int32 offset;
		float top;
		float ascent;
		float descent;
		float width;
	};

	void _Init(YRect textRect, const YFont* font, const rgb_color* color);

	// ---- Editing (TextView.cpp) ----
	// Replaces a range with text as the user's input: held to the view's
	// limits, then laid out, drawn and scrolled to.
	bool _UserReplace(int32 start, int32 end, std::string text, const text_run_array* runs);
	// Called once for each change the user made; a text control overrides it.
	virtual void _UserEdited();
	std::string _Filtered(const char* text, size_t length) const;
	void _Changed();
	void _SetSelection(int32 start, int32 end, int32 anchor, bool scroll);
	void _MoveCaret(int32 offset, bool extend);
	void _DeleteBackward(bool word);
	void _DeleteForward(bool word);
	int32 _PreviousOffset(int32 offset) const;
	int32 _NextOffset(int32 offset) const;
	int32 _PreviousWord(int32 offset) const;
	int32 _NextWord(int32 offset) const;
	void _SelectWordAt(int32 offset, int32* start, int32* end) const;
	void _InvalidateSelection();
	uint32 _CurrentModifiers() const;

	// ---- Styles (TextRuns.cpp) ----
	const Run& _RunAt(int32 offset) const;
	void _InsertRuns(int32 offset, int32 length, const text_run_array* runs);
	void _DeleteRuns(int32 from, int32 to);
	void _ApplyStyle(int32 start, int32 end, const YFont* font, uint32 mode,
	                 const rgb_color* color);
	void _MergeRuns();

	// ---- Layout and drawing (TextViewLayout.cpp) ----
	void _Layout();
	// Where the line's characters end: before its newline, if it has one.
	int32 _LineEnd(int32 line) const;
	float _Width(int32 from, int32 to) const;
	float _LineLeft(const Line& line) const;
	float _X(int32 offset, int32 line) const;
	int32 _OffsetInLine(int32 line, float x) const;
	void _LineMetrics(int32 from, int32 to, float* ascent, float* descent) const;
	void _DrawLine(int32 index, YRect update);
	void _AutoResize();
	void _UpdateScrollBars();
	float _TextWidth() const;
	float _TextHeight() const;

	std::string fText;
	std::vector<Run> fRuns;
	std::vector<Line> fLines;
	YRect fTextRect;
	int32 fSelStart;
	int32 fSelEnd;
	// The end of the selection that stays when Shift extends it.
	int32 fAnchor;
	// The x the caret keeps while it moves up and down.
	float fCaretX;
	bool fEditable;
	bool fSelectable;
	bool fStylable;
	bool fWordWrap;
	int32 fMaxBytes;
	std::set<uint32> fDisallowed;
	alignment fAlignment;
	bool fResizable;
	YView* fContainer;
	// Mouse selection: 1 by characters, 2 by words, 3 by lines.
	int32 fTrackGranularity;
	bool fTracking;
	int32 fTrackStart;
	int32 fTrackEnd;
};
