// Text views and text controls edited through injected keys and clicks on the
// offscreen display: editing keys, refused characters and the byte limit,
// selection by mouse, cut, copy and paste through the real clipboard (with
// damaged data from elsewhere), wrapping, growing with the text, style runs
// and their flattened form.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ControlTestSupport.h"
#include "app/Clipboard.h"
#include "interface/ScrollView.h"
#include "interface/TextControl.h"
#include "interface/TextView.h"

using namespace layer_test;
using controls_test::WindowFixture;

namespace {

// Each key is the byte string that a key press delivers, so the editing keys can go through the
// same TypeKey call as printable text.
const char* kLeftKey = "\x1c";
const char* kRightKey = "\x1d";
const char* kHomeKey = "\x01";
const char* kEndKey = "\x04";
const char* kBackspaceKey = "\x08";
const char* kDeleteKey = "\x7f";

// The tests drive the view only through its window: keys are sent to the window and reach
// whichever view has the focus. The helpers that read results settle the window first, so that
// waiting input has been handled, and then look at the view with the window locked.
class TextViewTest : public WindowFixture
{
protected:
	// An editor 200 wide, one line high, with the focus.
	YTextView* Editor(bool wrap = false)
	{
		// Rectangles include both edges, so 10 to 209 is 200 pixels. The text rectangle is in the
		// view's own coordinates, two pixels in from its left and top.
		YTextView* view = new YTextView(YRect(10, 10, 209, 29), "editor", YRect(2, 2, 197, 17),
		                                Y_FOLLOW_LEFT | Y_FOLLOW_TOP);
		view->SetWordWrap(wrap);
		Add(view);
		window->Lock();
		// Without the focus the keys typed into the window would not reach this view. It is
		// attached by now, so the call needs the window's lock.
		view->MakeFocus(true);
		window->Unlock();
		return view;
	}

	// Splits UTF-8 text into characters and sends one key for each. It settles once, after the
	// last key; a bare TypeKey does not wait, so tests follow it with TextOf, Selection or Settle
	// before they look.
	void Type(const char* text)
	{
		// Each character as its own key, as typed.
		for (const char* c = text; *c != '\0';) {
			int length = 1;
			// Continuation bytes have 10 as their top two bits. For "\xc3\xa9z" the byte a9 counts
			// and z does not, giving a length of 2. The closing NUL does not match either, so the
			// loop stops at the end of the text.
			while ((uint8(c[length]) & 0xC0) == 0x80)
				length++;
			std::string key(c, size_t(length));
			TypeKey(window, key.c_str());
			c += length;
		}
		EXPECT_TRUE(Settle(window));
	}

	std::string TextOf(YTextView* view)
	{
		EXPECT_TRUE(Settle(window));
		window->Lock();
		// Copied into a string while the lock is held, so later edits cannot change what the test
		// compares.
		std::string text = view->Text();
		window->Unlock();
		return text;
	}

	// Reports byte offsets, not character counts; with nothing selected both ends are the caret.
	void Selection(YTextView* view, int32* start, int32* end)
	{
		EXPECT_TRUE(Settle(window));
		window->Lock();
		view->GetSelection(start, end);
		window->Unlock();
	}

	// Replaces the clipboard's contents with text and, if runs is given, a style run array beside
	// it. The sizes are explicit, so the bytes may hold a NUL or broken UTF-8. A failed ASSERT
	// leaves only this helper; the test itself goes on.
	void PutOnClipboard(YClipboard& clipboard, const std::string& bytes, const void* runs = nullptr,
	                    ssize_t runsSize = 0)
	{
		ASSERT_TRUE(clipboard.Lock());
		clipboard.Clear();
		clipboard.Data()->AddData("text/plain", Y_MIME_TYPE, bytes.data(), ssize_t(bytes.size()));
		if (runs != nullptr)
			clipboard.Data()->AddData("application/x-vnd.Oz-text_run_array", Y_MIME_TYPE, runs,
			                          runsSize);
		ASSERT_EQ(clipboard.Commit(), Y_OK);
		clipboard.Unlock();
	}

	// Gives an empty string when the clipboard holds no text. ASSERT macros need a function
	// returning void, so a failed lock is reported as a text that no test expects.
	std::string ClipboardText(YClipboard& clipboard)
	{
		std::string text;
		if (!clipboard.Lock())
			return "(not locked)";
		const void* data;
		ssize_t size;
		// The data comes with a size and no promise of a closing NUL, so it is copied by length,
		// and before the clipboard is unlocked.
		if (clipboard.Data()->FindData("text/plain", Y_MIME_TYPE, &data, &size) == Y_OK)
			text.assign(static_cast<const char*>(data), size_t(size));
		clipboard.Unlock();
		return text;
	}
};

} // namespace

TEST_F(TextViewTest, TheEditingKeysMoveTheCaretAndChangeTheText)
{
	YTextView* view = Editor();
	Type("abc");
	EXPECT_EQ(TextOf(view), "abc");
	// Two steps left from offset 3 put the caret at 1, so X lands between a and b and leaves the
	// caret at 2.
	TypeKey(window, kLeftKey);
	TypeKey(window, kLeftKey);
	Type("X");
	EXPECT_EQ(TextOf(view), "aXbc");
	// Shift extends the selection; typing replaces it.
	TypeKey(window, kRightKey, Y_SHIFT_KEY);
	int32 start, end;
	Selection(view, &start, &end);
	EXPECT_EQ(start, 2);
	EXPECT_EQ(end, 3);
	Type("Y");
	EXPECT_EQ(TextOf(view), "aXYc");
	// From "aXYc", Home and Delete take the a, End and Backspace take the c.
	TypeKey(window, kHomeKey);
	TypeKey(window, kDeleteKey);
	TypeKey(window, kEndKey);
	TypeKey(window, kBackspaceKey);
	EXPECT_EQ(TextOf(view), "XY");

	// A character of two bytes is one step and one deletion.
	Type("\xc3\xa9z");
	// The text is now "XY\xc3\xa9z", five bytes. The first step goes from 5 to 4, over z, the
	// second from 4 to 2, over both bytes of the accented letter.
	TypeKey(window, kLeftKey);
	TypeKey(window, kLeftKey);
	Selection(view, &start, &end);
	EXPECT_EQ(start, 2);
	TypeKey(window, kDeleteKey);
	EXPECT_EQ(TextOf(view), "XYz");

	// Command moves and deletes by words.
	window->Lock();
	view->SetText("one two three");
	window->Unlock();
	TypeKey(window, kEndKey);
	TypeKey(window, kBackspaceKey, Y_COMMAND_KEY);
	EXPECT_EQ(TextOf(view), "one two ");
	// The caret stood at 8, after the trailing space; one word back is the start of "two", at 4.
	// The long text below is therefore inserted there, not at the end.
	TypeKey(window, kLeftKey, Y_COMMAND_KEY);
	Selection(view, &start, &end);
	EXPECT_EQ(start, 4);

	// A line longer than the view scrolls with the caret.
	Type("and a line much too long for the view to show at once");
	window->Lock();
	int32 caret;
	// The end is not wanted here, and a null pointer says so.
	view->GetSelection(&caret, nullptr);
	EXPECT_GT(view->Bounds().left, 0);
	EXPECT_TRUE(view->Bounds().Contains(view->PointAt(caret)));
	window->Unlock();
	TypeKey(window, kHomeKey);
	ASSERT_TRUE(Settle(window));
	window->Lock();
	EXPECT_EQ(view->Bounds().left, 0);
	window->Unlock();

	// A view that is not editable takes no typing.
	window->Lock();
	view->MakeEditable(false);
	window->Unlock();
	std::string before = TextOf(view);
	Type("q");
	EXPECT_EQ(TextOf(view), before);
}

TEST_F(TextViewTest, RefusedCharactersAndTheByteLimitHoldForTypingAndPasting)
{
	YTextView* view = Editor();
	YClipboard clipboard("system");
	window->Lock();
	// As a file name editor sets itself up: no ':' or '/', no meta keys.
	for (uint32 c : {uint32(':'), uint32('/'), uint32(Y_TAB), uint32(Y_DELETE), uint32(Y_HOME)})
		view->DisallowChar(c);
	// The limit counts bytes, not characters, which matters for the three-byte characters pasted
	// below.
	view->SetMaxBytes(6);
	window->Unlock();

	Type("a/b:c");
	EXPECT_EQ(TextOf(view), "abc");
	// Refused as characters, Home and Delete still edit.
	TypeKey(window, kHomeKey);
	TypeKey(window, kDeleteKey);
	TypeKey(window, kEndKey);
	EXPECT_EQ(TextOf(view), "bc");

	// Pasted text loses what the view refuses and stops at the limit, on a
	// character boundary.
	PutOnClipboard(clipboard, "d/e\xe2\x82\xac\xe2\x82\xac");
	// "bc" holds 2 bytes and "de" makes 4 once the slash is dropped. The next character needs 3,
	// which would make 7, so the paste ends there rather than keep part of it.
	TypeKey(window, "v", Y_COMMAND_KEY);
	EXPECT_EQ(TextOf(view), "bcde");
	window->Lock();
	view->Select(4, 4);
	window->Unlock();
	PutOnClipboard(clipboard, "\xe2\x82\xac");
	// Two bytes are still free but the character needs three, so nothing goes in. The single-byte
	// f and g then fill the view to exactly 6.
	TypeKey(window, "v", Y_COMMAND_KEY);
	EXPECT_EQ(TextOf(view), "bcde");
	Type("fg");
	EXPECT_EQ(TextOf(view), "bcdefg");
	Type("h");
	EXPECT_EQ(TextOf(view), "bcdefg");
}

TEST_F(TextViewTest, CutCopyAndPasteGoThroughTheClipboard)
{
	YTextView* view = Editor();
	YClipboard clipboard("system");
	Type("copy me");
	window->Lock();
	view->Select(0, 4);
	window->Unlock();
	TypeKey(window, "c", Y_COMMAND_KEY);
	ASSERT_TRUE(Settle(window));
	EXPECT_EQ(ClipboardText(clipboard), "copy");

	// End also drops the selection, so the paste appends instead of replacing "copy".
	TypeKey(window, kEndKey);
	TypeKey(window, "v", Y_COMMAND_KEY);
	EXPECT_EQ(TextOf(view), "copy mecopy");

	// The messages of a menu do the same.
	window->Lock();
	// In "copy mecopy" bytes 5 and 6 are "me".
	view->Select(5, 7);
	window->Unlock();
	YMessage cut(Y_CUT);
	window->PostMessage(&cut, view);
	EXPECT_EQ(TextOf(view), "copy copy");
	EXPECT_EQ(ClipboardText(clipboard), "me");
	window->Lock();
	view->SelectAll();
	// Called directly, under the lock, while the clipboard still holds the "me" of the cut; with
	// everything selected it replaces the whole text.
	view->Paste(&clipboard);
	window->Unlock();
	EXPECT_EQ(TextOf(view), "me");

	// Another program's data: control bytes, bytes that are not UTF-8 and a
	// NUL are left out; a damaged run array does not stop the text.
	window->Lock();
	view->SetStylable(true);
	view->SelectAll();
	window->Unlock();
	// The length of 13 is given because the string would otherwise end at its NUL. The byte c3
	// announces a second byte, but 28 is a plain "(": only c3 is dropped and the "(" stays.
	std::string foreign("o\x01k\xff\xfe\xc3\x28!\0tail", 13);
	char damagedRuns[] = "OZrn garbage";
	PutOnClipboard(clipboard, foreign, damagedRuns, sizeof(damagedRuns));
	TypeKey(window, "v", Y_COMMAND_KEY);
	EXPECT_EQ(TextOf(view), "ok(!tail");
}

TEST_F(TextViewTest, TheMouseSelectsCharactersWordsAndLines)
{
	YTextView* view = Editor();
	window->Lock();
	view->SetText("alpha beta gamma");
	float height = view->LineHeight(0);
	// PointAt gives the top of the line, so half a line height is added to aim at the middle of
	// the row. In this text "beta" is 6 to 10 and "gamma" 11 to 16.
	YPoint at6 = view->PointAt(6) + YPoint(0, height / 2);
	YPoint at10 = view->PointAt(10) + YPoint(0, height / 2);
	YPoint inGamma = view->PointAt(13) + YPoint(1, height / 2);
	YPoint at5 = view->PointAt(5) + YPoint(0, height / 2);
	window->Unlock();

	Click(view, at6);
	int32 start, end;
	Selection(view, &start, &end);
	EXPECT_EQ(start, 6);
	EXPECT_EQ(end, 6);
	Click(view, at10, Y_PRIMARY_MOUSE_BUTTON, Y_SHIFT_KEY);
	Selection(view, &start, &end);
	EXPECT_EQ(start, 6);
	EXPECT_EQ(end, 10);
	// The last argument is the click count: two clicks take the word around the pointer, three
	// take the line.
	Click(view, inGamma, Y_PRIMARY_MOUSE_BUTTON, 0, 2);
	Selection(view, &start, &end);
	EXPECT_EQ(start, 11);
	EXPECT_EQ(end, 16);
	Click(view, inGamma, Y_PRIMARY_MOUSE_BUTTON, 0, 3);
	Selection(view, &start, &end);
	EXPECT_EQ(start, 0);
	EXPECT_EQ(end, 16);

	// Dragging selects from the press to the pointer.
	MouseDown(view, view->Bounds().LeftTop() + YPoint(1, height / 2));
	MouseMove(view, at5, Y_PRIMARY_MOUSE_BUTTON);
	MouseUp(view, at5);
	Selection(view, &start, &end);
	EXPECT_EQ(start, 0);
	EXPECT_EQ(end, 5);
}

TEST_F(TextViewTest, LongTextWrapsWhereLinesMayEnd)
{
	class PathView : public YTextView
	{
	public:
		using YTextView::YTextView;
		// Lets a line end after a backslash as well as wherever the base class allows it. The
		// offset is that of the last byte on the line, so the backslash stays with the part before
		// it.
		bool CanEndLine(int32 offset) override
		{
			return ByteAt(offset) == '\\' || YTextView::CanEndLine(offset);
		}
	};
	YTextView* plain =
	    Add(new YTextView(YRect(10, 10, 109, 109), "plain", YRect(0, 0, 99, 99), Y_FOLLOW_NONE));
	PathView* paths =
	    Add(new PathView(YRect(120, 10, 219, 109), "paths", YRect(0, 0, 99, 99), Y_FOLLOW_NONE));
	window->Lock();
	plain->SetText("the quick brown fox jumps over the lazy dog again and again");
	ASSERT_GT(plain->CountLines(), 2);
	for (int32 line = 0; line < plain->CountLines(); line++) {
		EXPECT_LE(plain->LineWidth(line), 100) << "line " << line;
		// The first line starts at offset 0 and has no byte before it to check.
		if (line > 0) {
			EXPECT_EQ(plain->ByteAt(plain->OffsetAt(line) - 1), ' ') << "line " << line;
		}
	}
	// The last line index is included in the range. One font is used throughout, so all lines are
	// equally high.
	EXPECT_FLOAT_EQ(plain->TextHeight(0, plain->CountLines() - 1),
	                plain->CountLines() * plain->LineHeight(0));

	const char* path = "aaaaa\\bbbbb\\ccccc\\ddddd\\eeeee\\fffff";
	paths->SetText(path);
	plain->SetText(path);
	ASSERT_GT(paths->CountLines(), 1);
	for (int32 line = 1; line < paths->CountLines(); line++)
		EXPECT_EQ(paths->ByteAt(paths->OffsetAt(line) - 1), '\\');
	// Without the override, the same text breaks inside its words.
	bool brokenInside = false;
	// One break away from a backslash is enough; some breaks may fall after one by chance.
	for (int32 line = 1; line < plain->CountLines(); line++)
		brokenInside = brokenInside || plain->ByteAt(plain->OffsetAt(line) - 1) != '\\';
	EXPECT_TRUE(brokenInside);
	window->Unlock();
}

TEST_F(TextViewTest, AResizableViewGrowsItsContainerAroundItsCentre)
{
	window->Lock();
	YTextView* view = new YTextView(YRect(0, 0, 40, 16), "WidgetTextView", YRect(2, 1, 38, 15),
	                                Y_FOLLOW_ALL_SIDES);
	view->SetWordWrap(false);
	view->SetText("ab");
	view->SetAlignment(Y_ALIGN_CENTER);
	YScrollView* border =
	    new YScrollView("BorderView", view, Y_FOLLOW_NONE, 0, false, false, Y_PLAIN_BORDER);
	border->MoveTo(100, 50);
	window->AddChild(border);
	view->MakeResizable(true, border);
	view->MakeFocus(true);
	// Puts the caret behind "ab", so that the typed letters are appended.
	view->Select(2, 2);
	YRect before = border->Frame();
	float widthBefore = view->LineWidth(0);
	window->Unlock();

	Type("cdefgh");
	ASSERT_TRUE(Settle(window));
	window->Lock();
	YRect after = border->Frame();
	// The container grows by whole pixels, so the text widths are rounded up before they are
	// subtracted: 12.3 to 40.6 would count as 41 - 13 = 28.
	float grown = std::ceil(view->LineWidth(0)) - std::ceil(widthBefore);
	EXPECT_GT(grown, 10);
	EXPECT_FLOAT_EQ(after.Width() - before.Width(), grown);
	// An odd number of pixels cannot be shared equally between the two sides, hence the tolerance
	// of 1.
	EXPECT_NEAR((after.left + after.right) / 2, (before.left + before.right) / 2, 1);
	// The text view fills its container still, and its text fits it.
	EXPECT_EQ(view->Frame().Width(), border->Bounds().Width() - 2);
	EXPECT_GE(view->TextRect().Width(), view->LineWidth(0));
	window->Unlock();

	TypeKey(window, kBackspaceKey);
	TypeKey(window, kBackspaceKey);
	ASSERT_TRUE(Settle(window));
	window->Lock();
	EXPECT_LT(border->Frame().Width(), after.Width());
	window->Unlock();
}

TEST_F(TextViewTest, StyleRunsFlattenAndDamagedOnesAreRefused)
{
	YTextView* view = Editor();
	window->Lock();
	view->SetStylable(true);
	text_run_array* runs = YTextView::AllocRunArray(2);
	ASSERT_NE(runs, nullptr);
	runs->runs[0].offset = 0;
	runs->runs[0].color = make_color(20, 20, 20);
	// Offset 6 is the C of "Copying"; run 0 covers "While " before it.
	runs->runs[1].offset = 6;
	runs->runs[1].font = *oz_bold_font;
	runs->runs[1].font.SetSize(14);
	runs->runs[1].color = make_color(0, 100, 50);
	view->SetText("While Copying", runs);
	// Freed before anything is read back, so the checks below hold only if the view keeps runs of
	// its own.
	YTextView::FreeRunArray(runs);

	text_run_array* read = view->RunArray(0, view->TextLength());
	ASSERT_NE(read, nullptr);
	ASSERT_EQ(read->count, 2);
	EXPECT_EQ(read->runs[1].offset, 6);
	EXPECT_EQ(read->runs[1].color, make_color(0, 100, 50));
	EXPECT_FLOAT_EQ(read->runs[1].font.Size(), 14);
	EXPECT_NE(read->runs[1].font, read->runs[0].font);
	int32 size = 0;
	void* flat = YTextView::FlattenRunArray(read, &size);
	ASSERT_NE(flat, nullptr);
	// The size goes both ways: in, the bytes available; out, the bytes used. It is a copy, since
	// size is needed again for the damaged buffers.
	int32 readSize = size;
	text_run_array* back = YTextView::UnflattenRunArray(flat, &readSize);
	ASSERT_NE(back, nullptr);
	EXPECT_EQ(readSize, size);
	ASSERT_EQ(back->count, 2);
	EXPECT_EQ(back->runs[1].offset, 6);
	EXPECT_EQ(back->runs[1].color, read->runs[1].color);
	EXPECT_EQ(back->runs[1].font, read->runs[1].font);
	EXPECT_FLOAT_EQ(back->runs[1].font.Size(), 14);
	YTextView::FreeRunArray(back);
	YTextView::FreeRunArray(read);

	// Text typed where a run begins takes the style before it.
	view->Select(6, 6);
	window->Unlock();
	Type("x");
	ASSERT_TRUE(Settle(window));
	window->Lock();
	rgb_color color;
	// The x now sits at 6 with the first run's colour, and the second run has moved on to 7.
	view->GetFontAndColor(6, nullptr, &color);
	EXPECT_EQ(color, make_color(20, 20, 20));
	view->GetFontAndColor(7, nullptr, &color);
	EXPECT_EQ(color, make_color(0, 100, 50));
	window->Unlock();

	// One way to spoil the flattened runs: either four bytes at a position are overwritten, or,
	// when sizeChange is not 0, the bytes stay intact and only the size given is changed.
	struct Damage
	{
		const char* what;
		size_t at;
		uint32 value;
		int32 sizeChange;
	};
	const Damage damages[] = {
	    {"magic", 0, 0x12345678, 0},
	    {"version", 4, 2, 0},
	    {"count of none", 8, 0, 0},
	    {"count past the data", 8, 3, 0},
	    {"offsets going down", 12 + 152, 0xFFFFFFFF, 0},
	    {"a size that is not a number", 12 + 132, 0x7FC00000, 0},
	    {"a shear out of range", 12 + 136, 0x43480000, 0}, // 200 degrees
	    {"a short buffer", 0, 0, -1},
	};
	for (const Damage& damage : damages) {
		// A fresh copy for each row, so that a refusal comes from that row's damage alone.
		std::vector<uint8> bytes(static_cast<uint8*>(flat), static_cast<uint8*>(flat) + size);
		if (damage.sizeChange == 0)
			memcpy(bytes.data() + damage.at, &damage.value, 4);
		int32 given = size + damage.sizeChange;
		EXPECT_EQ(YTextView::UnflattenRunArray(bytes.data(), &given), nullptr) << damage.what;
	}
	EXPECT_EQ(YTextView::UnflattenRunArray(nullptr), nullptr);
	// The flattened block is released with free, unlike the run arrays, which go through
	// FreeRunArray.
	free(flat);
}

TEST_F(TextViewTest, TextControlsCommitOnEnterOrLeavingAndTellEveryChange)
{
	YTextControl* first =
	    Add(new YTextControl(YRect(10, 10, 250, 30), "first", "Name:", "x", new YMessage('tTXT')));
	YTextControl* second =
	    Add(new YTextControl(YRect(10, 40, 250, 60), "second", "Other:", "", new YMessage('tTX2')));
	YClipboard clipboard("system");
	window->Lock();
	first->SetModificationMessage(new YMessage('tMOD'));
	// Text set by the program sends no modification message, though the message is already in
	// place; only the typing below does.
	first->SetText("start");
	first->MakeFocus(true);
	window->Unlock();
	EXPECT_TRUE(Received('tMOD').empty());

	// Coming in selected everything: typing replaces it.
	Type("ab");
	EXPECT_EQ(Received('tMOD').size(), 2u);
	TypeKey(window, "\n");
	std::vector<YMessage> commits = Received('tTXT');
	ASSERT_EQ(commits.size(), 1u);
	window->Lock();
	EXPECT_STREQ(first->Text(), "ab");
	window->Unlock();

	// Leaving unchanged commits nothing; leaving after a change commits.
	TypeKey(window, "\t");
	ASSERT_TRUE(Settle(window));
	window->Lock();
	EXPECT_TRUE(second->TextView()->IsFocus());
	window->Unlock();
	EXPECT_EQ(Received('tTXT').size(), 1u);
	TypeKey(window, "\t", Y_SHIFT_KEY);
	Type("c");
	TypeKey(window, "\t");
	EXPECT_EQ(Received('tTXT').size(), 2u);

	// A line break pasted into the one-line field becomes a space.
	PutOnClipboard(clipboard, "one\ntwo");
	window->Lock();
	second->TextView()->Paste(&clipboard);
	EXPECT_STREQ(second->Text(), "one two");
	window->Unlock();
}
