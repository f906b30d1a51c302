// Alerts: the layout of icon, text and buttons, the buttons' presses and
// shortcuts, and waiting for the answer.
#include "interface/Alert.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "app/Invoker.h"
#include "app/Message.h"
#include "interface/Button.h"
#include "interface/Screen.h"
#include "interface/View.h"

namespace {

const float kMargin = 10;
const float kIconSize = 32;
const float kTextWidth = 280;
const float kButtonGap = 10;
const float kOffsetGap = 30;
const float kUsualButtonWidth = 75;
const float kLabelPadding = 20;
// While a window thread waits for an alert, it draws its own window this
// often.
const bigtime_t kCallerUpdateInterval = 50000;
// What the buttons send the alert: pointer "source", the button.
const uint32 kButtonPressed = '_ABP';

// Rounded up to a whole number. Draw repeats this sum, and the two must agree, or the text would
// run into the buttons that _Init places below it.
float LineHeight(const YFont& font)
{
	font_height height;
	font.GetHeight(&height);
	return std::ceil(height.ascent + height.descent + height.leading);
}

// The text broken into lines no wider than `width`: at newlines, then between
// words, and inside words longer than a line.
std::vector<std::string> WrapText(const std::string& text, const YFont& font, float width)
{
	std::vector<std::string> lines;
	size_t start = 0;
	// With `<=` a text that is empty or ends in a newline still gives a last, empty line: "a\n"
	// becomes "a" and "".
	while (start <= text.size()) {
		size_t end = text.find('\n', start);
		std::string paragraph = text.substr(start, end == std::string::npos ? end : end - start);
		std::string line;
		size_t at = 0;
		while (at < paragraph.size()) {
			size_t space = paragraph.find(' ', at);
			std::string word =
			    paragraph.substr(at, space == std::string::npos ? space : space - at);
			at = space == std::string::npos ? paragraph.size() : space + 1;
			std::string candidate = line.empty() ? word : line + " " + word;
			if (font.StringWidth(candidate.c_str()) <= width) {
				line = candidate;
				continue;
			}
			if (!line.empty())
				lines.push_back(line);
			line.clear();
			// A word wider than a line goes character by character.
			while (font.StringWidth(word.c_str()) > width && word.size() > 1) {
				// At least one byte leaves the word each round, so the loop ends even when nothing
				// fits. `next` skips UTF-8 continuation bytes (10xxxxxx), so that the lengths
				// tried end at a character's edge.
				size_t fit = 1;
				while (fit < word.size()) {
					size_t next = fit + 1;
					while (next < word.size() && (uint8(word[next]) & 0xC0) == 0x80)
						next++;
					if (font.StringWidth(word.substr(0, next).c_str()) > width)
						break;
					fit = next;
				}
				lines.push_back(word.substr(0, fit));
				word = word.substr(fit);
			}
			line = word;
		}
		lines.push_back(line);
		if (end == std::string::npos)
			break;
		start = end + 1;
	}
	return lines;
}

} // namespace

// What waits for an alert's answer shares this with the alert, so that either
// may go first.
struct AlertAnswer
{
	// Created with a count of 0 by Go, which waits on it and deletes it; released once, by the
	// press or by the alert's destructor.
	sem_id done = -1;
	// The index of the pressed button; stays -1 when the alert goes away unanswered.
	int32 chosen = -1;
	bool alertGone = false;
};

// ---- The body: icon and text ----------------------------------------------------------

class YAlert::AlertView : public YView
{
public:
	AlertView(YRect frame, YAlert* alert, std::vector<std::string> lines, float textLeft)
	    : YView(frame, "alert view", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW | Y_NAVIGABLE), fAlert(alert),
	      fLines(std::move(lines)), fTextLeft(textLeft)
	{
		SetViewColor(ui_color(Y_PANEL_BACKGROUND_COLOR));
		SetLowColor(ui_color(Y_PANEL_BACKGROUND_COLOR));
	}

	void Draw(YRect) override
	{
		_DrawIcon(YRect(kMargin, kMargin, kMargin + kIconSize - 1, kMargin + kIconSize - 1));
		font_height height;
		GetFontHeight(&height);
		float line = std::ceil(height.ascent + height.descent + height.leading);
		// _DrawIcon leaves its last colour as the high colour, so the text's colour is set after
		// it.
		SetHighColor(ui_color(Y_PANEL_TEXT_COLOR));
		SetLowColor(ViewColor());
		float baseline = kMargin + std::ceil(height.ascent);
		for (const std::string& text : fLines) {
			DrawString(text.c_str(), YPoint(fTextLeft, baseline));
			baseline += line;
		}
	}

private:
	void _DrawIcon(YRect box)
	{
		YPoint center((box.left + box.right) / 2, (box.top + box.bottom) / 2);
		float r = box.Width() / 2;
		switch (fAlert->fAlertType) {
		case Y_INFO_ALERT:
			SetHighColor(0, 90, 200);
			FillEllipse(box);
			SetHighColor(255, 255, 255);
			FillRect(YRect(center.x - 2, center.y - 4, center.x + 2, center.y + r - 6));
			FillEllipse(YRect(center.x - 2, box.top + 5, center.x + 2, box.top + 9));
			break;
		case Y_IDEA_ALERT:
			SetHighColor(255, 216, 0);
			FillEllipse(box.InsetByCopy(3, 0).OffsetByCopy(0, -3));
			SetHighColor(120, 120, 120);
			FillRect(YRect(center.x - 5, box.bottom - 7, center.x + 5, box.bottom));
			break;
		case Y_WARNING_ALERT:
			SetHighColor(255, 200, 0);
			FillTriangle(YPoint(center.x, box.top), YPoint(box.left, box.bottom),
			             YPoint(box.right, box.bottom));
			SetHighColor(0, 0, 0);
			FillRect(YRect(center.x - 2, box.top + 9, center.x + 2, box.bottom - 10));
			FillRect(YRect(center.x - 2, box.bottom - 6, center.x + 2, box.bottom - 3));
			break;
		case Y_STOP_ALERT: {
			SetHighColor(210, 0, 0);
			float c = std::floor(box.Width() * 0.3f);
			YPoint octagon[8] = {
			    YPoint(box.left + c, box.top),     YPoint(box.right - c, box.top),
			    YPoint(box.right, box.top + c),    YPoint(box.right, box.bottom - c),
			    YPoint(box.right - c, box.bottom), YPoint(box.left + c, box.bottom),
			    YPoint(box.left, box.bottom - c),  YPoint(box.left, box.top + c)};
			FillPolygon(octagon, 8);
			SetHighColor(255, 255, 255);
			FillRect(YRect(center.x - 2, box.top + 6, center.x + 2, box.bottom - 12));
			FillRect(YRect(center.x - 2, box.bottom - 8, center.x + 2, box.bottom - 5));
			break;
		}
		case Y_EMPTY_ALERT:
			break;
		}
	}

	YAlert* fAlert;
	std::vector<std::string> fLines;
	float fTextLeft;
};

// ---- The alert ------------------------------------------------------------------------------

YAlert::YAlert(const char* title, const char* text, const char* button0, const char* button1,
               const char* button2, button_width width, alert_type type)
    : YWindow(YRect(0, 0, 100, 100), title, Y_MODAL_WINDOW_LOOK, Y_MODAL_APP_WINDOW_FEEL,
              Y_NOT_RESIZABLE | Y_NOT_ZOOMABLE | Y_NOT_CLOSABLE | Y_NOT_MINIMIZABLE |
                  Y_ASYNCHRONOUS_CONTROLS,
              Y_ALL_WORKSPACES)
{
	const char* buttons[3] = {button0, button1, button2};
	_Init(text, buttons, width, Y_EVEN_SPACING, type);
}

YAlert::YAlert(const char* title, const char* text, const char* button0, const char* button1,
               const char* button2, button_width width, button_spacing spacing, alert_type type)
    : YWindow(YRect(0, 0, 100, 100), title, Y_MODAL_WINDOW_LOOK, Y_MODAL_APP_WINDOW_FEEL,
              Y_NOT_RESIZABLE | Y_NOT_ZOOMABLE | Y_NOT_CLOSABLE | Y_NOT_MINIMIZABLE |
                  Y_ASYNCHRONOUS_CONTROLS,
              Y_ALL_WORKSPACES)
{
	const char* buttons[3] = {button0, button1, button2};
	_Init(text, buttons, width, spacing, type);
}

// Measures text and buttons first, then sizes and places the window, and only then makes the
// views, because the body takes its frame from the window's Bounds(). The frame the constructors
// pass is thus only provisional.
void YAlert::_Init(const char* text, const char* buttons[3], button_width width,
                   button_spacing spacing, alert_type type)
{
	fText = text != nullptr ? text : "";
	fAlertType = type;
	fView = nullptr;
	fAnswered = false;

	const YFont& font = *oz_plain_font;
	float textLeft = type == Y_EMPTY_ALERT ? kMargin : kMargin + kIconSize + kMargin;
	std::vector<std::string> lines = WrapText(fText, font, kTextWidth);
	float lineHeight = LineHeight(font);
	float textBottom = kMargin + lines.size() * lineHeight;
	// The buttons start below the taller of text and icon. One line of height 15 ends at 25, but
	// the icon at 42, so top is 52; without an icon it is 35.
	float top = std::max(textBottom, type == Y_EMPTY_ALERT ? 0 : kMargin + kIconSize) + kMargin;

	// The buttons' widths.
	std::vector<std::string> labels;
	// Labels end at the first null: a button2 after a null button1 is ignored.
	for (int i = 0; i < 3 && buttons[i] != nullptr; i++)
		labels.push_back(buttons[i]);
	// There is always at least one button, which the size() - 1 and back() below rely on.
	if (labels.empty())
		labels.push_back("OK");
	std::vector<float> widths;
	float widest = 0;
	for (const std::string& label : labels) {
		widths.push_back(std::ceil(font.StringWidth(label.c_str())) + kLabelPadding);
		widest = std::max(widest, widths.back());
	}
	// Buttons that need 38 and 90 get 75 and 90 with Y_WIDTH_AS_USUAL, and 90 and 90 with
	// Y_WIDTH_FROM_WIDEST; any other value keeps each label's own width.
	for (float& w : widths) {
		if (width == Y_WIDTH_FROM_WIDEST)
			w = std::max(widest, kUsualButtonWidth);
		else if (width == Y_WIDTH_AS_USUAL)
			w = std::max(w, kUsualButtonWidth);
	}
	float buttonHeight = lineHeight + 12;
	float buttonsWidth = 0;
	for (float w : widths)
		buttonsWidth += w;
	buttonsWidth += kButtonGap * float(widths.size() - 1);
	bool offset = spacing == Y_OFFSET_SPACING && widths.size() > 1;
	if (offset)
		buttonsWidth += kOffsetGap;

	float windowWidth =
	    std::ceil(std::max(textLeft + kTextWidth + kMargin, buttonsWidth + 2 * kMargin));
	float windowHeight = std::ceil(top + buttonHeight + kMargin);
	YPoint place = AlertPosition(windowWidth, windowHeight);
	MoveTo(place);
	// A frame includes its last pixel, so a width of 342 pixels means a right edge at 341.
	ResizeTo(windowWidth - 1, windowHeight - 1);

	fView = new AlertView(Bounds(), this, lines, textLeft);
	AddChild(fView);
	float right = windowWidth - kMargin;
	std::vector<YRect> frames(labels.size());
	// Goes from right to left, the last button ending at the margin. In a window 342 wide, two
	// buttons of 75 start at 257 and 172; with offset spacing the first goes to 10 instead.
	for (int i = int(labels.size()) - 1; i >= 0; i--) {
		float left = right - widths[i];
		if (offset && i == 0)
			left = kMargin;
		frames[i] = YRect(left, top, left + widths[i] - 1, top + buttonHeight - 1);
		right = left - kButtonGap;
	}
	for (size_t i = 0; i < labels.size(); i++) {
		// Without a target of its own, the button sends to its window: here.
		YButton* button =
		    new YButton(frames[i], labels[i].c_str(), labels[i].c_str(),
		                new YMessage(kButtonPressed), Y_FOLLOW_RIGHT | Y_FOLLOW_BOTTOM);
		fView->AddChild(button);
		fButtons.push_back(button);
		fShortcuts.push_back(0);
	}
	fButtons.back()->MakeDefault(true);
	fView->MakeFocus(true);
}

// An alert destroyed unanswered must wake a waiting Go, and the flag, set before the release,
// tells it not to touch the alert again. After a press the semaphore has already been released and
// may be deleted.
YAlert::~YAlert()
{
	if (fAnswer != nullptr && !fAnswered) {
		fAnswer->alertGone = true;
		release_sem(fAnswer->done);
	}
}

void YAlert::SetShortcut(int32 index, char key)
{
	if (index >= 0 && index < CountButtons())
		fShortcuts[index] = key;
}

char YAlert::Shortcut(int32 index) const
{
	return index >= 0 && index < CountButtons() ? fShortcuts[index] : 0;
}

int32 YAlert::CountButtons() const
{
	return int32(fButtons.size());
}

YButton* YAlert::ButtonAt(int32 index) const
{
	return index >= 0 && index < CountButtons() ? fButtons[index] : nullptr;
}

alert_type YAlert::Type() const
{
	return fAlertType;
}

const char* YAlert::Text() const
{
	return fText.c_str();
}

// Centred across, and a third of the free height down. With a screen frame from 0, 0 to 1023, 767
// and an alert of 342 by 120, x is 681 / 2 = 340 and y is 647 / 3 = 215, both rounded down.
YPoint YAlert::AlertPosition(float width, float height)
{
	YRect screen = YScreen().Frame();
	return YPoint(std::floor(screen.left + (screen.Width() - width) / 2),
	              std::floor(screen.top + (screen.Height() - height) / 3));
}

// True means the key is used up, even when its button is disabled. Only a single byte can match,
// so a multi-byte UTF-8 character never does; the uint8 casts keep negative chars out of tolower,
// which is undefined for them.
bool YAlert::_ShortcutPressed(const char* bytes, int32 count)
{
	if (count != 1)
		return false;
	for (int32 i = 0; i < CountButtons(); i++) {
		char key = fShortcuts[i];
		if (key == 0 || tolower(uint8(key)) != tolower(uint8(bytes[0])))
			continue;
		// The button presses itself, as for Space; a disabled one does nothing.
		const char space = Y_SPACE;
		if (fButtons[i]->IsEnabled())
			fButtons[i]->KeyDown(&space, 1);
		return true;
	}
	return false;
}

// Shortcuts are tried before the window handles the key; keys with Command held and keys no button
// claims go on as usual.
void YAlert::DispatchMessage(YMessage* message, YHandler* handler)
{
	if (message->what == Y_KEY_DOWN) {
		const char* bytes = nullptr;
		int32 held = 0;
		message->FindInt32("modifiers", &held);
		if (message->FindString("bytes", &bytes) == Y_OK && (held & Y_COMMAND_KEY) == 0 &&
		    _ShortcutPressed(bytes, int32(strlen(bytes)))) {
			UpdateIfNeeded();
			return;
		}
	}
	YWindow::DispatchMessage(message, handler);
}

void YAlert::MessageReceived(YMessage* message)
{
	if (message->what != kButtonPressed) {
		YWindow::MessageReceived(message);
		return;
	}
	// Only the alert's own buttons answer it, never another process.
	void* source = nullptr;
	if (message->IsSourceRemote() || message->FindPointer("source", &source) != Y_OK)
		return;
	for (int32 i = 0; i < CountButtons(); i++) {
		// Compared as a YControl address: a void pointer carries no type, and a base class part
		// may lie at another address than the whole object.
		if (source == static_cast<void*>(static_cast<YControl*>(fButtons[i]))) {
			_Pressed(i);
			return;
		}
	}
}

void YAlert::_Pressed(int32 index)
{
	// A second press may already be queued; without this it would release the semaphore or invoke
	// again.
	if (fAnswered)
		return;
	fAnswered = true;
	if (fAnswer != nullptr) {
		// Go reads the answer and then quits the alert.
		fAnswer->chosen = index;
		Hide();
		// The choice must be stored before the release, since Go reads it as soon as it wakes.
		release_sem(fAnswer->done);
		return;
	}
	if (fInvoker != nullptr && fInvoker->Message() != nullptr) {
		// A copy, so that "which" is added to a message of its own and the invoker's stays as it
		// was.
		YMessage message(*fInvoker->Message());
		message.AddInt32("which", index);
		fInvoker->Invoke(&message);
	}
	Quit();
}

int32 YAlert::Go()
{
	auto answer = std::make_shared<AlertAnswer>();
	answer->done = create_sem(0, "alert answer");
	if (answer->done < 0) {
		Quit();
		return -1;
	}
	fAnswer = answer;
	Show();
	if (IsLocked())
		Unlock();

	// A window that waits keeps its own contents drawn.
	YWindow* caller = dynamic_cast<YWindow*>(YLooper::LooperForThread(find_thread(nullptr)));
	if (caller != nullptr && caller != this) {
		// A timeout only means no answer yet: every 50 ms the window redraws what needs it and
		// waits again.
		while (acquire_sem_etc(answer->done, 1, Y_RELATIVE_TIMEOUT, kCallerUpdateInterval) ==
		       Y_TIMED_OUT)
			caller->UpdateIfNeeded();
	} else {
		while (acquire_sem(answer->done) == Y_INTERRUPTED) {
		}
	}
	delete_sem(answer->done);
	// The alert may have been deleted by now, so alertGone is read first, from the shared record
	// that the local pointer keeps alive; only an alert that still exists is locked and quit.
	if (!answer->alertGone && Lock())
		Quit();
	return answer->chosen;
}

// Returns at once and takes ownership of the invoker. With a null one, or one without a message, a
// press only closes the alert.
status_t YAlert::Go(YInvoker* invoker)
{
	fInvoker.reset(invoker);
	Show();
	if (IsLocked())
		Unlock();
	return Y_OK;
}
