// YTextControl: the label, the field and when the control is invoked.
#include "interface/TextControl.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "app/Message.h"
#include "interface/ControlLook.h"
#include "interface/TextView.h"
#include "interface/Window.h"

using namespace interface_private;

namespace {

// Between the field's frame and its text view, and from the label to the
// divider.
const float kFieldInset = 2;
const float kLabelGap = 5;

} // namespace

// The field: a one-line text view that reports the user's changes, Enter and
// leaving it to its control.
class YTextControl::TextInput : public YTextView
{
public:
	TextInput(YRect frame, YTextControl* owner)
	    : YTextView(frame, "_input_", YRect(0, 0, frame.Width(), frame.Height()),
	                Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW | Y_NAVIGABLE),
	      fOwner(owner)
	{
		SetWordWrap(false);
	}

	// Line breaks and tabs become spaces one byte for one byte, so the length stays the same. The
	// style runs still fit, and _UserReplace can work out the caret from the number of bytes it
	// passed in.
	void InsertText(const char* text, int32 length, int32 offset,
	                const text_run_array* runs) override
	{
		std::string line(text, strnlen(text, size_t(length)));
		std::replace_if(
		    line.begin(), line.end(), [](char c) { return c == '\n' || c == '\r' || c == '\t'; },
		    ' ');
		YTextView::InsertText(line.data(), int32(line.size()), offset, runs);
	}

	void KeyDown(const char* bytes, int32 numBytes) override
	{
		// Enter commits even when nothing has changed. It is swallowed in a disabled control too,
		// so the base class never sees it as text to insert.
		if (numBytes == 1 && bytes[0] == Y_ENTER) {
			if (fOwner->IsEnabled())
				fOwner->_Commit();
			return;
		}
		YTextView::KeyDown(bytes, numBytes);
	}

	void MakeFocus(bool focus) override
	{
		// The base class goes first and IsFocus() is then asked, so the steps below follow the
		// focus the view really has, not the one requested. fFocused remembers the last state: a
		// repeated MakeFocus(true) does not select everything again.
		YTextView::MakeFocus(focus);
		// Coming into the field selects its text (a click then puts the caret
		// where it points); leaving it after a change commits it.
		if (IsFocus() && !fFocused) {
			fFocused = true;
			SelectAll();
		} else if (!IsFocus() && fFocused) {
			fFocused = false;
			if (fOwner->fChangedSinceInvoke)
				fOwner->_Commit();
		}
		fOwner->Invalidate();
	}

	// Forgets the focus without committing. If fFocused stayed true, the next focus after
	// attaching again would not select the text.
	void DetachedFromWindow() override
	{
		YTextView::DetachedFromWindow();
		fFocused = false;
	}

	// The owner draws the focus colour only while the window is active, so its frame has to be
	// redrawn here.
	void WindowActivated(bool active) override
	{
		YTextView::WindowActivated(active);
		fOwner->Invalidate();
	}

private:
	// YTextView calls this at the end of _UserReplace, after the text, selection and layout are up
	// to date.
	void _UserEdited() override { fOwner->_UserChanged(); }

	YTextControl* fOwner;
	bool fFocused = false;
};

// Y_NAVIGABLE is taken from the control and left to the field, so keyboard navigation stops once,
// not twice. The divider has to be known before the field is made, because _FieldFrame starts from
// it: a label 41.3 wide gives 42 + 5 = 47, no label gives 0.
YTextControl::YTextControl(YRect frame, const char* name, const char* label, const char* text,
                           YMessage* message, uint32 resizingMode, uint32 flags)
    : YControl(frame, name, label, message, resizingMode, flags & ~uint32(Y_NAVIGABLE)),
      fText(nullptr), fLabelAlignment(Y_ALIGN_LEFT), fDivider(0), fChangedSinceInvoke(false),
      fSettingText(false)
{
	if (label != nullptr && label[0] != '\0') {
		YFont font;
		GetFont(&font);
		fDivider = std::ceil(font.StringWidth(label)) + kLabelGap;
	}
	fText = new TextInput(_FieldFrame(), this);
	if ((flags & Y_NAVIGABLE) == 0)
		fText->SetFlags(fText->Flags() & ~uint32(Y_NAVIGABLE));
	AddChild(fText);
	_LayoutField();
	SetText(text);
}

YTextControl::~YTextControl() = default;

// While fSettingText is on, _UserChanged ignores what the field reports. Clearing
// fChangedSinceInvoke afterwards means that leaving the field does not commit a text the program
// set, and drops a user's change that was still waiting.
void YTextControl::SetText(const char* text)
{
	fSettingText = true;
	fText->SetText(text != nullptr ? text : "");
	fSettingText = false;
	fChangedSinceInvoke = false;
}

const char* YTextControl::Text() const
{
	return fText->Text();
}

YTextView* YTextControl::TextView() const
{
	return fText;
}

// The control takes ownership and deletes the message it held before. Null turns off the reports
// made for each change.
void YTextControl::SetModificationMessage(YMessage* message)
{
	fModificationMessage.reset(message);
}

YMessage* YTextControl::ModificationMessage() const
{
	return fModificationMessage.get();
}

void YTextControl::SetAlignment(alignment label, alignment text)
{
	fLabelAlignment = label;
	fText->SetAlignment(text);
	Invalidate();
}

void YTextControl::GetAlignment(alignment* label, alignment* text) const
{
	if (label != nullptr)
		*label = fLabelAlignment;
	if (text != nullptr)
		*text = fText->Alignment();
}

// Kept to whole pixels and never negative: 80.7 becomes 80, -3 becomes 0.
void YTextControl::SetDivider(float position)
{
	fDivider = std::max(std::floor(position), 0.0f);
	_LayoutField();
	Invalidate();
}

float YTextControl::Divider() const
{
	return fDivider;
}

void YTextControl::SetEnabled(bool enabled)
{
	if (enabled == IsEnabled())
		return;
	YControl::SetEnabled(enabled);
	// The control stays out of the keyboard navigation; its field takes part.
	SetFlags(Flags() & ~uint32(Y_NAVIGABLE));
	fText->SetFlags(enabled ? fText->Flags() | Y_NAVIGABLE : fText->Flags() & ~uint32(Y_NAVIGABLE));
	// Giving up the focus runs TextInput::MakeFocus, so a change not yet committed reaches _Commit
	// in the middle of this call.
	if (!enabled && fText->IsFocus())
		fText->MakeFocus(false);
	fText->MakeEditable(enabled);
	fText->MakeSelectable(enabled);
	// The null font leaves the field's font alone. The field is not stylable unless someone makes
	// it so, and then the colour covers the whole text.
	rgb_color text = LabelColor(enabled);
	fText->SetFontAndColor(nullptr, 0, &text);
	fText->SetViewColor(enabled ? ui_color(Y_DOCUMENT_BACKGROUND_COLOR)
	                            : tint_color(ui_color(Y_PANEL_BACKGROUND_COLOR), Y_LIGHTEN_2_TINT));
	fText->Invalidate();
}

void YTextControl::MakeFocus(bool focus)
{
	fText->MakeFocus(focus);
}

// The part right of the divider, less the inset on each side: bounds 0, 0, 199, 21 with a divider
// at 47 give 49, 2, 197, 19. In a control too small for that, the right and bottom edges are
// pulled back so the rectangle never turns inside out.
YRect YTextControl::_FieldFrame() const
{
	YRect bounds = Bounds();
	YRect field(bounds.left + fDivider, bounds.top, bounds.right, bounds.bottom);
	field.InsetBy(kFieldInset, kFieldInset);
	if (field.right < field.left)
		field.right = field.left;
	if (field.bottom < field.top)
		field.bottom = field.top;
	return field;
}

void YTextControl::_LayoutField()
{
	if (fText == nullptr)
		return;
	YRect field = _FieldFrame();
	fText->MoveTo(field.LeftTop());
	fText->ResizeTo(field.Width(), field.Height());
	// One line, centred down in the field, a pixel in from its sides.
	YFont font;
	fText->GetFont(&font);
	float line = LineHeight(font);
	// Height is one less than the number of pixel rows. A height of 17 with a line of 14 gives
	// floor((18 - 14) / 2) = 2, so the text takes rows 2 to 15. A field lower than its line starts
	// at 0, keeping the top of the text in view.
	float top = std::max(std::floor((field.Height() + 1 - line) / 2), 0.0f);
	fText->SetTextRect(YRect(1, top, std::max(field.Width() - 1, 1.0f), top + line - 1));
}

void YTextControl::_UserChanged()
{
	if (fSettingText)
		return;
	fChangedSinceInvoke = true;
	if (fModificationMessage != nullptr)
		Invoke(fModificationMessage.get());
}

// The flag is cleared before Invoke, so if the invocation takes the focus away from the field,
// TextInput::MakeFocus does not commit a second time.
void YTextControl::_Commit()
{
	fChangedSinceInvoke = false;
	Invoke();
}

void YTextControl::AttachedToWindow()
{
	YControl::AttachedToWindow();
	_LayoutField();
}

void YTextControl::Draw(YRect)
{
	YRect bounds = Bounds();
	FillTransparentBackground(this, bounds);
	bool enabled = IsEnabled();
	// This frame is larger than the text view by kFieldInset on each side. Filling it with the
	// text view's own colour makes the gap look like part of the field.
	YRect frame(bounds.left + fDivider, bounds.top, bounds.right, bounds.bottom);
	if (frame.IsValid()) {
		SetHighColor(fText->ViewColor());
		FillRect(frame.InsetByCopy(1, 1));
		YWindow* window = Window();
		bool focus = fText->IsFocus() && window != nullptr && window->IsActive();
		SetHighColor(focus ? keyboard_navigation_color() : FrameColor(enabled));
		StrokeRect(frame);
	}
	const char* label = Label();
	if (label == nullptr || label[0] == '\0' || fDivider <= 0)
		return;
	YFont font;
	GetFont(&font);
	float width = font.StringWidth(label);
	// Alignment works in the space left of the gap: a divider at 80 leaves 75, so a label 40.5
	// wide starts at 34 on the right or 17 centred. A label wider than the space would start left
	// of the view, which the max below prevents.
	float room = fDivider - kLabelGap;
	float x = bounds.left;
	if (fLabelAlignment == Y_ALIGN_RIGHT)
		x = bounds.left + std::floor(room - width);
	else if (fLabelAlignment == Y_ALIGN_CENTER)
		x = bounds.left + std::floor((room - width) / 2);
	SetHighColor(LabelColor(enabled));
	DrawString(label,
	           YPoint(std::max(x, bounds.left), CenteredBaseline(font, bounds.top, bounds.bottom)));
}

// The field follows the new size by itself, but the line centred inside it has to be placed again.
void YTextControl::FrameResized(float, float)
{
	_LayoutField();
	Invalidate();
}

void YTextControl::MouseDown(YPoint)
{
	// A click on the label or the frame goes to the field.
	if (IsEnabled())
		fText->MakeFocus(true);
}

// The width is just the current one, as the text gives no natural width. A line of 14 asks for a
// height of 14 + 4 + 4 = 22.
void YTextControl::GetPreferredSize(float* width, float* height)
{
	YFont font;
	fText->GetFont(&font);
	if (width != nullptr)
		*width = Frame().Width();
	if (height != nullptr)
		*height = LineHeight(font) + 2 * kFieldInset + 4;
}
