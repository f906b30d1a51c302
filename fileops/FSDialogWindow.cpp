// FSDialogWindow: the window, with its description, answer list, check box,
// new-name field and buttons.
#include "fileops/FSDialogWindow.h"

#include "fileops/ViewTree.h"

#include "app/Message.h"
#include "app/Messenger.h"
#include "interface/Alert.h"
#include "interface/Box.h"
#include "interface/Button.h"
#include "interface/CheckBox.h"
#include "interface/InterfaceDefs.h"
#include "interface/RadioButton.h"
#include "interface/Screen.h"
#include "interface/TextControl.h"
#include "interface/TextView.h"
#include "kernel/OS.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace YPrivate {

using fs::FSContext;

// Where the last window stood, for the next one to open there. (-1, -1) means that none has been
// placed yet.
YPoint FSDialogWindow::sWindowLeftTop(-1, -1);
// Carries the expanded or collapsed state of the list from one window to the next.
bool FSDialogWindow::sDefaultExpandedState = false;

namespace {

const rgb_color kStripeColor = {164, 181, 197, 255};

// Both rename answers need a name typed in, so they bring up the name field and make Continue
// depend on it.
bool is_rename(int32 command)
{
	return command == FSContext::kRenameSource || command == FSContext::kRenameTarget;
}

// Answers that are never kept for the session.
bool is_unkeepable(int32 command)
{
	return command == FSContext::kRetryEntry || command == FSContext::kRetryOperation ||
	       is_rename(command);
}

} // namespace

// #pragma mark - Views

namespace {

class AnswerListView;

// One answer; a second click within the click interval continues with it.
class AnswerButton : public YRadioButton
{
public:
	AnswerButton(const FSDialogContent::Answer& answer)
	    : YRadioButton(YRect(0, 0, 10, 10), "AnswerList", answer.label.String(),
	                   _Message(answer.command)),
	      fCommand(answer.command), fExtended(answer.extended), fLastDown(0)
	{
	}

	int32 Command() const { return fCommand; }
	bool IsExtended() const { return fExtended; }

	void MouseDown(YPoint where) override
	{
		bigtime_t now = system_time();
		// Half a second in microseconds, in case the system's click speed can't be read.
		bigtime_t interval = 500000;
		get_click_speed(&interval);
		// Zero means there was no click before. With the half second, clicks at 1.0 and 1.3
		// seconds make a pair, and clicks at 1.0 and 1.6 don't.
		bool second = fLastDown != 0 && now - fLastDown <= interval;
		fLastDown = now;
		YRadioButton::MouseDown(where);
		if (second) {
			// Invoke sends kAnswerChosen ahead of kContinue, so the window knows the answer by the
			// time it is told to go on with it.
			SetValue(1);
			Invoke();
			Window()->PostMessage(FSDialogWindow::kContinue);
		}
	}

	void KeyDown(const char* bytes, int32 numBytes) override;

private:
	static YMessage* _Message(int32 command)
	{
		// The command travels in the message; the window reads it back under kAnswerChosen.
		YMessage* message = new YMessage(FSDialogWindow::kAnswerChosen);
		message->AddInt32("command", command);
		return message;
	}

	int32 fCommand;
	bool fExtended;
	bigtime_t fLastDown;
};

// The list of answers, with the rarer ones shown only when expanded.
class AnswerListView : public YView
{
public:
	AnswerListView(bool expanded)
	    : YView(YRect(0, 0, 200, 10), "RadioButtonView", Y_FOLLOW_LEFT | Y_FOLLOW_TOP,
	            Y_WILL_DRAW | Y_NAVIGABLE),
	      fExpanded(expanded), fHasExtended(false), fHasPlain(false)
	{
	}

	// The list's children must all come through here: the other methods take each child as an
	// AnswerButton, and the two flags decide which ones are shown.
	void AddAnswer(AnswerButton* button)
	{
		AddChild(button);
		if (button->IsExtended())
			fHasExtended = true;
		else
			fHasPlain = true;
	}

	bool IsExpanded() const { return fExpanded; }
	// Only a list with both kinds has anything to expand or collapse.
	bool HasBoth() const { return fHasExtended && fHasPlain; }

	AnswerButton* ButtonAt(int32 index) const
	{
		return dynamic_cast<AnswerButton*>(ChildAt(index));
	}

	bool IsShown(AnswerButton* button) const
	{
		// Extended answers are shown even when collapsed if there are no others, as the list would
		// otherwise look empty.
		return fExpanded || !fHasPlain || !button->IsExtended();
	}

	// Null as long as nothing has been chosen.
	AnswerButton* ActiveButton() const
	{
		for (int32 i = 0; i < CountChildren(); i++) {
			if (ButtonAt(i)->Value() != 0)
				return ButtonAt(i);
		}
		return nullptr;
	}

	AnswerButton* Find(int32 command) const
	{
		for (int32 i = 0; i < CountChildren(); i++) {
			if (ButtonAt(i)->Command() == command)
				return ButtonAt(i);
		}
		return nullptr;
	}

	// Turns the old button off, the new one on, and invokes it. The invocation matters: setting
	// the value alone wouldn't tell the window of the choice.
	void Choose(AnswerButton* button)
	{
		if (button == nullptr)
			return;
		if (AnswerButton* old = ActiveButton(); old != nullptr && old != button)
			old->SetValue(0);
		button->SetValue(1);
		button->Invoke();
	}

	// The visible button before (-1) or after (+1) the active one.
	void Step(int32 direction);

	void SetExpanded(bool expanded);

	void ResizeToPreferred() override
	{
		// Stacks the visible buttons from the top; hidden ones take no room. At a height of 17.2
		// each, three buttons stand at 0, 19 and 38, and the list becomes 56 high.
		float y = 0;
		float width = std::max(Bounds().Width(), 200.0f);
		for (int32 i = 0; i < CountChildren(); i++) {
			AnswerButton* button = ButtonAt(i);
			bool shown = IsShown(button);
			// Show and Hide calls nest, so each is made only when the state really changes; a
			// second Hide would need two Shows to undo.
			if (shown && hidden_here(button))
				button->Show();
			else if (!shown && !hidden_here(button))
				button->Hide();
			if (!shown)
				continue;
			float w, h;
			button->GetPreferredSize(&w, &h);
			button->ResizeTo(std::max(w, width - 80), h);
			button->MoveTo(20, y);
			y += std::ceil(h) + 1;
		}
		// Takes off the gap after the last button, and keeps an empty list from getting a negative
		// height.
		ResizeTo(width, std::max(y - 1, 0.0f));
	}

	void KeyDown(const char* bytes, int32 numBytes) override
	{
		if (numBytes != 1) {
			YView::KeyDown(bytes, numBytes);
			return;
		}
		switch (bytes[0]) {
		case Y_UP_ARROW:
			Step(-1);
			break;
		case Y_DOWN_ARROW:
			Step(1);
			break;
		// Page up and page down go to the first and the last visible answer.
		case Y_PAGE_UP:
			Choose(_Visible(true));
			break;
		case Y_PAGE_DOWN:
			Choose(_Visible(false));
			break;
		case Y_RIGHT_ARROW:
			SetExpanded(true);
			break;
		case Y_LEFT_ARROW:
			SetExpanded(false);
			break;
		default:
			YView::KeyDown(bytes, numBytes);
			break;
		}
	}

	void MessageReceived(YMessage* message) override
	{
		float delta = 0;
		if (message->what == Y_MOUSE_WHEEL_CHANGED &&
		    message->FindFloat("oz:wheel_delta_y", &delta) == Y_OK) {
			// Only the direction of the wheel counts: one message moves one answer, however large
			// the delta.
			Step(delta > 0 ? 1 : -1);
			return;
		}
		YView::MessageReceived(message);
	}

private:
	// The first visible button, or the last one when the loop is let run to its end.
	AnswerButton* _Visible(bool first) const
	{
		AnswerButton* found = nullptr;
		for (int32 i = 0; i < CountChildren(); i++) {
			if (!IsShown(ButtonAt(i)))
				continue;
			found = ButtonAt(i);
			if (first)
				break;
		}
		return found;
	}

	bool fExpanded;
	bool fHasExtended;
	bool fHasPlain;
};

// Focus may be on a button rather than on the list, so the keys that move through the answers are
// handed to the parent. That parent must be an AnswerListView, as the cast isn't checked. Other
// keys keep their usual meaning for a radio button.
void AnswerButton::KeyDown(const char* bytes, int32 numBytes)
{
	if (numBytes == 1 &&
	    (bytes[0] == Y_UP_ARROW || bytes[0] == Y_DOWN_ARROW || bytes[0] == Y_LEFT_ARROW ||
	     bytes[0] == Y_RIGHT_ARROW || bytes[0] == Y_PAGE_UP || bytes[0] == Y_PAGE_DOWN)) {
		static_cast<AnswerListView*>(Parent())->KeyDown(bytes, numBytes);
		return;
	}
	YRadioButton::KeyDown(bytes, numBytes);
}

void AnswerListView::Step(int32 direction)
{
	AnswerButton* active = ActiveButton();
	if (active == nullptr) {
		// With nothing chosen, down starts at the first visible answer and up at the last.
		Choose(_Visible(direction > 0));
		return;
	}
	int32 count = CountChildren();
	int32 index = index_of_child(this, active);
	// Hidden buttons are passed over: with a plain, an extended and a plain answer in a collapsed
	// list, a step down from the first lands on the third.
	for (int32 i = index + direction; i >= 0 && i < count; i += direction) {
		if (IsShown(ButtonAt(i))) {
			Choose(ButtonAt(i));
			return;
		}
	}
	// Down past the last visible answer shows the hidden ones.
	if (direction > 0 && !fExpanded && fHasExtended && fHasPlain) {
		// The list is expanded by the time Step runs again, so this can't repeat itself.
		SetExpanded(true);
		Step(1);
	}
}

// The list and the window call each other here. The new state is stored before the window is told,
// so the window finds the two equal and only lays itself out, and the comparison above stops any
// second round.
void AnswerListView::SetExpanded(bool expanded)
{
	if (expanded == fExpanded)
		return;
	fExpanded = expanded;
	if (auto* window = dynamic_cast<FSDialogWindow*>(Window()))
		window->SetExpanded(expanded);
	if (!expanded) {
		// The chosen answer may just have been hidden; the choice then moves to a visible one
		// above it.
		AnswerButton* active = ActiveButton();
		if (active != nullptr && !IsShown(active))
			Step(-1);
	}
}

// The box around the list, with "More..." or "Less..." in its corner.
class AnswerBox : public YBox
{
public:
	AnswerBox(AnswerListView* list)
	    : YBox(YRect(0, 0, 10, 10), "AnswerBox"), fList(list), fLabel(0, 0, 10000, 10000)
	{
		AddChild(list);
	}

	// Draws the word on top of the box and remembers where it stands, as MouseUp needs that place
	// for its hit test.
	void DrawAfterChildren(YRect update) override
	{
		if (!fList->HasBoth())
			return;
		const char* text = fList->IsExpanded() ? "Less..." : "More...";
		YFont font(*oz_plain_font);
		font.SetSize(11);
		// An upright font has a shear of 90, so 100 gives a slant.
		font.SetShear(100);
		SetFont(&font);
		font_height height;
		font.GetHeight(&height);
		float width = StringWidth(text);
		YRect bounds = Bounds();
		// Puts 95 percent of the free width to the left of the word: a word of 40 in a box of 300
		// starts at 247.
		float x = std::floor(0.95f * (bounds.Width() - width));
		float baseline = bounds.bottom - 1;
		fLabel = YRect(x - 4, baseline - height.ascent, x + width + 2, bounds.bottom);
		if (!fLabel.Intersects(update))
			return;
		// Clears the ground first, so that nothing already drawn there shows through the word.
		SetHighColor(ViewColor());
		FillRect(fLabel);
		SetHighColor(189, 0, 0);
		SetLowColor(ViewColor());
		DrawString(text, YPoint(x, baseline));
	}

	void MouseUp(YPoint where) override
	{
		YRect near = fLabel;
		// The word is small, so a quarter of its size is added on each side: a label of 60 by 12
		// takes clicks within 90 by 18.
		near.InsetBy(-fLabel.Width() / 4, -fLabel.Height() / 4);
		if (fList->HasBoth() && near.Contains(where))
			fList->SetExpanded(!fList->IsExpanded());
	}

	void FrameResized(float width, float height) override
	{
		fLabel = YRect(0, 0, 10000, 10000);
		YBox::FrameResized(width, height);
	}

	void ResizeToPreferred() override
	{
		fList->ResizeToPreferred();
		// The list stands 4 in from the left and top, and the 8 below leaves the same on the right
		// and bottom.
		fList->MoveTo(4, 4);
		// Room below the list for "More...".
		float extra = fList->HasBoth() ? 12 : 0;
		ResizeTo(fList->Bounds().Width() + 8, fList->Bounds().Height() + 8 + extra);
	}

private:
	AnswerListView* fList;
	YRect fLabel;
};

// Lets a line end at a backslash too, for long paths.
class DescriptionView : public YTextView
{
public:
	DescriptionView()
	    : YTextView(YRect(0, 0, 200, 90), "TextView", YRect(0, 0, 200, 90),
	                Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW)
	{
	}

	bool CanEndLine(int32 offset) override
	{
		const char* text = Text();
		if (offset >= 0 && offset < TextLength() && text[offset] == '\\')
			return true;
		return YTextView::CanEndLine(offset);
	}

	void ResizeToPreferred() override
	{
		// At least a third of the screen, but no more than 400, is asked for; a view that is
		// already wider keeps its width.
		float target = std::min(0.33f * YScreen().Frame().right, 400.0f);
		if (Bounds().Width() < target)
			ResizeTo(target, 200);
		// Lines break at the text rectangle, so it must have the new width before the height is
		// measured. It is set once more below for the final height.
		SetTextRect(Bounds());
		float height = TextLength() > 0 ? TextHeight(0, CountLines() - 1) : 90;
		ResizeTo(Bounds().Width(), std::ceil(height));
		SetTextRect(Bounds());
	}
};

} // namespace

// The window's one view: the stripe, the description, the answers and the
// buttons.
class FSDialogMainView : public YView
{
public:
	// The content is kept by reference, so it must outlive this view; the window passes its own
	// member.
	FSDialogMainView(const FSDialogContent& content)
	    : YView(YRect(0, 0, 100, 100), "MainView", Y_FOLLOW_ALL, Y_WILL_DRAW), fContent(content)
	{
		SetViewColor(ui_color(Y_PANEL_BACKGROUND_COLOR));
		fContinue = new YButton(YRect(0, 0, 10, 10), "ContinueButton", "Continue",
		                        new YMessage(FSDialogWindow::kContinue));
		fStop = new YButton(YRect(0, 0, 10, 10), "CancelButton", "Stop",
		                    new YMessage(FSDialogWindow::kStop));
		fRetry = new YButton(YRect(0, 0, 10, 10), "RetryButton", "Retry",
		                     new YMessage(FSDialogWindow::kRetry));
		AddChild(fContinue);
		AddChild(fStop);
		AddChild(fRetry);

		fDialog = new YView(YRect(0, 0, 10, 10), "SomeDialogView", Y_FOLLOW_NONE, Y_WILL_DRAW);
		fDialog->SetViewColor(ui_color(Y_PANEL_BACKGROUND_COLOR));
		AddChild(fDialog);

		fText = new DescriptionView();
		fText->MakeEditable(false);
		fText->MakeSelectable(false);
		// Must be on before the text is set, or the runs couldn't each have their own font and
		// color.
		fText->SetStylable(true);
		fText->SetViewColor(ui_color(Y_PANEL_BACKGROUND_COLOR));
		fDialog->AddChild(fText);
		_SetText();

		fList = new AnswerListView(FSDialogWindow::sDefaultExpandedState);
		fList->SetViewColor(ui_color(Y_PANEL_BACKGROUND_COLOR));
		for (const FSDialogContent::Answer& answer : content.answers)
			fList->AddAnswer(new AnswerButton(answer));
		fBox = new AnswerBox(fList);
		fDialog->AddChild(fBox);
		if (!content.showAnswers)
			fBox->Hide();

		fName = new YTextControl(YRect(0, 0, 200, 20), "TextControl", nullptr, "", nullptr);
		YMessage* changed = new YMessage(FSDialogWindow::kNameChanged);
		fName->SetModificationMessage(changed);
		fDialog->AddChild(fName);
		// Stays hidden until a rename is chosen, when Pack shows it.
		fName->Hide();

		fDontAsk = new YCheckBox(YRect(0, 0, 10, 10), "DefaultAnswerCB",
		                         "Don't ask again for this session",
		                         new YMessage(FSDialogWindow::kDontAskChanged));
		fDialog->AddChild(fDontAsk);
		if (!content.showDontAsk)
			fDontAsk->Hide();
	}

	// Preferred sizes and the default button need the window, so this part waits until all views
	// are attached.
	void AllAttached() override
	{
		for (YButton* button : {fContinue, fStop, fRetry})
			button->ResizeToPreferred();
		// Nothing has been chosen yet; the window enables the button once CanContinue agrees.
		fContinue->SetEnabled(false);
		Window()->SetDefaultButton(fContinue);
		if (!fContent.retryAllowed)
			fRetry->Hide();
		fDontAsk->ResizeToPreferred();
		fDontAsk->SetEnabled(false);
		fName->SetTarget(Window());
		// The arrow keys work on the answers from the start, without a click first.
		fList->MakeFocus(true);
		YView::AllAttached();
	}

	void Draw(YRect) override
	{
		YRect bounds = Bounds();
		SetHighColor(kStripeColor);
		// The stripe and its edge take the columns 0 to 35; Pack puts the dialog view at 36, right
		// beside them.
		FillRect(YRect(0, 0, 35, bounds.bottom));
		SetHighColor(tint_color(kStripeColor, 1.555f));
		StrokeLine(YPoint(35, 0), YPoint(35, bounds.bottom));
	}

	// Lays out the dialog view and the buttons; the window follows.
	void Pack(bool full)
	{
		// Works from the top down: description, answers, name field, check box, then buttons, each
		// placed below the last visible part. Unless full is set, the description isn't measured
		// again.
		fBox->ResizeToPreferred();
		// The present width is part of the maximum, so the dialog view grows with its contents but
		// doesn't shrink when another answer is chosen.
		float width = std::max(fDialog->Bounds().Width(), fBox->Bounds().Width() + 10);
		if (full) {
			fText->MoveTo(5, 5);
			fText->ResizeToPreferred();
			width = std::max(width, fText->Bounds().Width() + 10);
		}
		fBox->MoveTo(5, fText->Frame().bottom + 6);
		// A hidden box still has a frame, but it must leave no gap.
		float below = hidden_here(fBox) ? fText->Frame().bottom : fBox->Frame().bottom;
		AnswerButton* active = fList->ActiveButton();
		bool naming = active != nullptr && is_rename(active->Command());
		if (naming) {
			float w, h;
			fName->GetPreferredSize(&w, &h);
			fName->ResizeTo(width - 10, h);
			fName->MoveTo(5, below + 4);
			if (hidden_here(fName))
				fName->Show();
			below = fName->Frame().bottom;
		} else if (!hidden_here(fName)) {
			fName->Hide();
		}
		fDontAsk->ResizeToPreferred();
		// Centered, and placed even when hidden; only a visible check box counts for the height.
		fDontAsk->MoveTo(std::floor((width - fDontAsk->Bounds().Width()) / 2), below + 4);
		if (!hidden_here(fDontAsk))
			below = fDontAsk->Frame().bottom;
		// Description and box are stretched to the common width, less 5 on each side.
		if (fText->Bounds().Width() < width - 10)
			fText->ResizeTo(width - 10, fText->Bounds().Height());
		if (fBox->Bounds().Width() < width - 10)
			fBox->ResizeTo(width - 10, fBox->Bounds().Height());
		fDialog->ResizeTo(width, below);

		float buttons =
		    fContinue->Bounds().Width() + fStop->Bounds().Width() + fRetry->Bounds().Width();
		// Room for three buttons with space between them, plus the stripe: at 75 each, 1.3 times
		// 225 plus 35 is rounded up to 328. Retry counts even when hidden.
		float minimum = std::ceil(1.3f * buttons + 35);
		fDialog->MoveTo(36, 0);
		if (fDialog->Bounds().Width() < minimum)
			fDialog->ResizeTo(minimum, fDialog->Bounds().Height());
		float windowWidth =
		    std::max({minimum, fDialog->Frame().right, 3 * fContinue->Bounds().Width()});
		float buttonHeight = fContinue->Bounds().Height();
		float height = std::ceil(fDialog->Frame().bottom + 1.2f * buttonHeight + 8);
		YRect row = fDialog->Frame();
		// The buttons keep 7 percent off both edges: 29 for a dialog view 420 wide.
		row.InsetBy(std::floor(0.07f * row.Width()), 0);
		float y = row.bottom + std::floor(buttonHeight / 10) + 4;
		fStop->MoveTo(row.left, y);
		fContinue->MoveTo(row.right - fContinue->Bounds().Width(), y);
		// Measured back from Continue's left edge: a Retry button 72 wide starts 87 before it,
		// which leaves a gap of 15.
		fRetry->MoveTo(fContinue->Frame().left - std::ceil(1.2f * fRetry->Bounds().Width()), y);
		ResizeTo(windowWidth, height);
		Invalidate();
	}

	void SetContinueEnabled(bool enabled) { fContinue->SetEnabled(enabled); }
	bool IsContinueEnabled() const { return fContinue->IsEnabled(); }

	void AnswerSelectionChanged(int32 command, const YString& name)
	{
		// An answer that can't be kept for the session turns the check box off.
		fDontAsk->SetEnabled(!is_unkeepable(command));
		if (command == FSContext::kRenameSource)
			fName->SetText(fContent.nameBeingCreated.String());
		else if (command == FSContext::kRenameTarget)
			fName->SetText(fContent.proposedName.String());
		(void)name;
		// The name field may have to appear or go, which moves everything below it.
		Pack(false);
	}

	AnswerListView* List() const { return fList; }
	YCheckBox* DontAsk() const { return fDontAsk; }
	YTextControl* NameField() const { return fName; }

private:
	void _SetText()
	{
		int32 count = int32(fContent.runs.size());
		// At least one run is allocated, even for a text without styles.
		text_run_array* runs = YTextView::AllocRunArray(std::max(count, 1));
		for (int32 i = 0; i < count; i++) {
			const FSDialogContent::Run& run = fContent.runs[i];
			YFont font(FSDialogContent::StyleIsBold(run.style) ? *oz_bold_font : *oz_plain_font);
			// Sizes are relative to the user's plain font: at 12 points, a factor of 1.2 gives
			// 14.4.
			font.SetSize(oz_plain_font->Size() * run.sizeFactor);
			runs->runs[i].offset = run.offset;
			runs->runs[i].font = font;
			runs->runs[i].color = FSDialogContent::StyleColor(run.style);
		}
		runs->count = count;
		fText->SetText(fContent.text.String(), count > 0 ? runs : nullptr);
		// SetText has made its own copy, so the array is freed here.
		YTextView::FreeRunArray(runs);
	}

	const FSDialogContent& fContent;
	YButton* fContinue;
	YButton* fStop;
	YButton* fRetry;
	YView* fDialog;
	DescriptionView* fText;
	AnswerListView* fList;
	AnswerBox* fBox;
	YTextControl* fName;
	YCheckBox* fDontAsk;
};

// #pragma mark - FSDialogWindow

FSDialogWindow::FSDialogWindow(const FSDialogContent& content, std::shared_ptr<FSDialogReply> reply)
    : YWindow(YRect(0, 0, 100, 100), content.isQuestion ? "Orchard Question" : "Orchard Error",
              Y_TITLED_WINDOW_LOOK, Y_NORMAL_WINDOW_FEEL,
              Y_NOT_RESIZABLE | Y_NOT_ZOOMABLE | Y_WILL_ACCEPT_FIRST_CLICK, Y_ALL_WORKSPACES),
      fContent(content), fReply(std::move(reply)), fAnswer(FSContext::kNoAnswer), fDontAsk(false),
      fMainView(nullptr)
{
	fMainView = new FSDialogMainView(fContent);
	AddChild(fMainView);
	SetSizeLimits(20, 1000, 20, 1000);
	AddShortcut(Y_ESCAPE, 0, new YMessage(kStop));
	AddShortcut(Y_SPACE, Y_COMMAND_KEY, new YMessage(kToggleDontAsk));
	// Laid out now; the looper starts when Go shows the window.
	Lock();
	// Size and place are settled first; a preselected answer may then expand the list and lay
	// things out again.
	_Pack(true);
	if (fContent.preselected != FSContext::kNoAnswer)
		SelectAnswer(fContent.preselected);
	Unlock();
}

FSDialogWindow::~FSDialogWindow()
{
	// Saved for the next window. The views still exist here, since the base class deletes them
	// after this destructor, so the list can be asked for its state.
	sWindowLeftTop = Frame().LeftTop();
	if (fMainView != nullptr)
		sDefaultExpandedState = fMainView->List()->IsExpanded();
	// However the window went, the waiting thread is told (once).
	if (fReply)
		fReply->Cancel();
}

// Shows the window the first time and brings it back if minimized. Show is called only on a hidden
// window, as its calls nest with Hide.
void FSDialogWindow::Go()
{
	Lock();
	if (IsMinimized())
		Minimize(false);
	if (IsHidden())
		Show();
	Unlock();
}

// The one test for the Continue button and for the message it sends: some answer must be chosen,
// and a rename needs a usable name as well.
bool FSDialogWindow::CanContinue() const
{
	if (fAnswer == FSContext::kNoAnswer)
		return false;
	if (is_rename(fAnswer))
		return IsValidName(fNewName.String());
	return true;
}

bool FSDialogWindow::IsValidName(const char* name)
{
	if (name == nullptr || name[0] == '\0' || strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
		return false;
	// The length limit includes the terminator, so a name must be at least one byte shorter.
	return strchr(name, '/') == nullptr && strlen(name) < Y_FILE_NAME_LENGTH;
}

// Chooses an answer from code. One that isn't offered gives false and changes nothing; a hidden
// one has the list expanded first, so the choice can be seen.
bool FSDialogWindow::SelectAnswer(int32 command)
{
	AnswerButton* button = fMainView->List()->Find(command);
	if (button == nullptr)
		return false;
	if (!fMainView->List()->IsShown(button))
		fMainView->List()->SetExpanded(true);
	fMainView->List()->Choose(button);
	// The button's message comes later; the choice holds at once.
	fAnswer = command;
	// A rename has no name until the button's message arrives, so Continue comes on only then.
	fMainView->SetContinueEnabled(CanContinue());
	return true;
}

void FSDialogWindow::SetExpanded(bool expanded)
{
	// The list calls back into this method when it changes, and by then the states are equal, so
	// the call isn't passed on again.
	if (fMainView->List()->IsExpanded() != expanded)
		fMainView->List()->SetExpanded(expanded);
	_Pack(false);
}

bool FSDialogWindow::IsExpanded() const
{
	return fMainView->List()->IsExpanded();
}

void FSDialogWindow::_Pack(bool full)
{
	// Updates are held back so that the steps in between aren't drawn.
	DisableUpdates();
	fMainView->Pack(full);
	ResizeTo(fMainView->Bounds().Width(), fMainView->Bounds().Height());
	if (full) {
		// The first window of the session goes where an alert would; later ones take the saved
		// place. A partial layout doesn't move the window, so it stays where the user put it.
		if (sWindowLeftTop == YPoint(-1, -1))
			sWindowLeftTop = YAlert::AlertPosition(Frame().Width(), Frame().Height());
		MoveTo(sWindowLeftTop);
	}
	EnableUpdates();
}

void FSDialogWindow::_Cancel()
{
	// Also used when the window is closed by its tab. The destructor cancels again, which the
	// reply ignores.
	fAnswer = FSContext::kCancel;
	if (fReply)
		fReply->Cancel();
}

bool FSDialogWindow::QuitRequested()
{
	_Cancel();
	return true;
}

void FSDialogWindow::MessageReceived(YMessage* message)
{
	switch (message->what) {
	case kContinue:
		// Checked again because a second click on an answer also sends this message, and the name
		// may not be usable.
		if (!CanContinue())
			break;
		if (fReply)
			fReply->Answer(fAnswer, fDontAsk, fNewName.String());
		// Quit doesn't return when called from the window's own thread, so the answer must be
		// given before it.
		Quit();
		break;
	case kStop:
		_Cancel();
		Quit();
		break;
	case kRetry:
		// Retry needs no choice in the list, and passes on neither the check box nor a name.
		fAnswer = FSContext::kRetryOperation;
		if (fReply)
			fReply->Answer(fAnswer, false, nullptr);
		Quit();
		break;
	case kDontAskChanged:
		fDontAsk = fMainView->DontAsk()->Value() != 0;
		break;
	case kAnswerChosen: {
		int32 command = FSContext::kNoAnswer;
		if (message->FindInt32("command", &command) != Y_OK)
			break;
		// The answer and its starting name are set before CanContinue is asked, as it depends on
		// both.
		fAnswer = command;
		if (command == FSContext::kRenameSource)
			fNewName = fContent.nameBeingCreated;
		else if (command == FSContext::kRenameTarget)
			fNewName = fContent.proposedName;
		fMainView->AnswerSelectionChanged(command, fNewName);
		fMainView->SetContinueEnabled(CanContinue());
		// The main view has resized only itself while laying out, and the window has to follow.
		ResizeTo(fMainView->Bounds().Width(), fMainView->Bounds().Height());
		break;
	}
	case kToggleDontAsk: {
		YCheckBox* box = fMainView->DontAsk();
		// The shortcut works only where a click on the check box would.
		if (box->IsEnabled() && !hidden_here(box)) {
			// SetValue sends nothing by itself; Invoke sends kDontAskChanged, which updates
			// fDontAsk.
			box->SetValue(!box->Value());
			box->Invoke();
		}
		break;
	}
	case kNameChanged:
		// Runs at each edit, so typing a slash turns Continue off and deleting it turns it on
		// again.
		fNewName = fMainView->NameField()->Text();
		fMainView->SetContinueEnabled(CanContinue());
		break;
	default:
		YWindow::MessageReceived(message);
		break;
	}
}

} // namespace YPrivate
