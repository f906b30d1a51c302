// FSStatusWindow: the window, its container of status views, each view with
// its progress bar, buttons and details.
#include "fileops/FSStatusWindow.h"

#include "fileops/DialogPane.h"
#include "fileops/FSDialogWindow.h"
#include "fileops/TFSContext.h"
#include "fileops/ViewTree.h"

#include "services/ImageResources.h"

#include "app/Message.h"
#include "app/MessageRunner.h"
#include "app/Messenger.h"
#include "interface/Alert.h"
#include "interface/Bitmap.h"
#include "interface/Button.h"
#include "interface/InterfaceDefs.h"
#include "interface/Screen.h"
#include "interface/StatusBar.h"
#include "interface/StringView.h"
#include "kernel/OS.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

namespace YPrivate {

using fs::FSContext;

namespace {

enum Glyph { kStopGlyph = 1, kPauseGlyph = 2, kResumeGlyph = 3, kSkipGlyph = 4 };

font_height sFontHeightStruct;
float sFontHeight = 12;

// The last outermost operation on the stack (-1 when none).
int32 displayed_operation(const TFSContext& context)
{
	return context.Operations().OutermostOperation();
}

bool is_counting(const TFSContext& context)
{
	const fs::OperationStack& stack = context.Operations();
	for (int32 i = 0; i < stack.CountItems(); i++) {
		if (stack.ItemAt(i) == FSContext::kCalculatingTotalSize)
			return true;
	}
	return false;
}

// A button without a label that draws its glyph.
class GlyphButton : public YButton
{
public:
	GlyphButton(const char* name, uint32 what, int32 glyph)
	    : YButton(YRect(0, 0, 20, 20), name, "", new YMessage(what)), fGlyph(glyph)
	{
	}

	int32 Glyph() const { return fGlyph; }
	void SetGlyph(int32 glyph)
	{
		if (glyph != fGlyph) {
			fGlyph = glyph;
			Invalidate();
		}
	}

	void Draw(YRect update) override
	{
		YButton::Draw(update);
		YRect bounds = Bounds();
		float w = bounds.Width();
		float h = bounds.Height();
		SetHighColor(IsEnabled() ? rgb_color{0, 0, 0, 255} : rgb_color{140, 140, 140, 255});
		switch (fGlyph) {
		case kStopGlyph: {
			float side = std::floor(0.4f * std::min(w, h));
			float x = std::floor((w - side) / 2);
			float y = std::floor((h - side) / 2);
			FillRect(YRect(x, y, x + side, y + side));
			break;
		}
		case kPauseGlyph: {
			YRect inner = bounds;
			inner.InsetBy(std::floor(0.27f * w), std::floor(0.28f * h));
			float bar = std::floor(0.32f * inner.Width());
			FillRect(YRect(inner.left, inner.top, inner.left + bar, inner.bottom));
			FillRect(YRect(inner.right - bar, inner.top, inner.right, inner.bottom));
			break;
		}
		case kResumeGlyph:
		case kSkipGlyph: {
			YRect inner = bounds;
			if (fGlyph == kResumeGlyph)
				inner.InsetBy(std::floor(0.30f * w), std::floor(0.27f * h));
			else
				inner.InsetBy(std::floor(0.25f * w), std::floor(0.25f * h));
			bool up = fGlyph == kSkipGlyph && (modifiers() & Y_CONTROL_KEY) != 0;
			float right = fGlyph == kSkipGlyph ? inner.right - 3 : inner.right;
			if (up) {
				FillTriangle(YPoint(inner.left, inner.bottom - 3),
				             YPoint(inner.right, inner.bottom - 3),
				             YPoint((inner.left + inner.right) / 2, inner.top));
				FillRect(YRect(inner.left, inner.bottom - 1, inner.right, inner.bottom));
			} else {
				FillTriangle(YPoint(inner.left, inner.top), YPoint(inner.left, inner.bottom),
				             YPoint(right, (inner.top + inner.bottom) / 2));
				if (fGlyph == kSkipGlyph)
					FillRect(YRect(inner.right - 1, inner.top, inner.right, inner.bottom));
			}
			break;
		}
		default:
			break;
		}
		rgb_color line = IsFocus()     ? keyboard_navigation_color()
		                 : IsPressed() ? rgb_color{0, 0, 0, 255}
		                               : tint_color(ui_color(Y_PANEL_BACKGROUND_COLOR), 0.59f);
		SetHighColor(line);
		StrokeLine(YPoint(bounds.left + 5, bounds.bottom - 5),
		           YPoint(bounds.right - 5, bounds.bottom - 5));
	}

private:
	int32 fGlyph;
};

YString time_string(bigtime_t microseconds, bool tenths)
{
	char text[32];
	double seconds = double(microseconds) / 1000000;
	int64 whole = microseconds / 1000000;
	if (whole > 60) {
		snprintf(text, sizeof(text), "%.2ld:%.2ld:%.2ld", long(whole / 3600), long(whole / 60 % 60),
		         long(whole % 60));
	} else {
		snprintf(text, sizeof(text), tenths ? "%.1f s" : "%.0f s", seconds);
	}
	return YString(text);
}

} // namespace

// One operation: its progress, its entry, its buttons, its details.
class FSStatusView : public YView
{
public:
	FSStatusView(TFSContext& context)
	    : YView(YRect(0, 0, 360, 54), "Status View", Y_FOLLOW_LEFT_RIGHT,
	            Y_WILL_DRAW | Y_FRAME_EVENTS),
	      fContext(context), fDisplayed(-2), fTotalsDisabledSeen(false), fShowDetails(false),
	      fLastDetails(0)
	{
		SetViewColor(ui_color(Y_PANEL_BACKGROUND_COLOR));
		fBar = new YStatusBar(YRect(60, 0, 260, 30), "StatusBar");
		fBar->SetBarHeight(12);
		fBar->SetMaxValue(1.0f);
		fBar->SetResizingMode(Y_FOLLOW_LEFT_RIGHT);
		AddChild(fBar);
		fPause = new GlyphButton("pause", FSStatusWindow::kPause, kPauseGlyph);
		fStop = new GlyphButton("stop", FSStatusWindow::kStop, kStopGlyph);
		fSkip = new GlyphButton("skip", FSStatusWindow::kSkip, kSkipGlyph);
		for (GlyphButton* button : {fPause, fStop, fSkip}) {
			button->SetResizingMode(Y_FOLLOW_RIGHT | Y_FOLLOW_TOP);
			AddChild(button);
		}
		fSwitch = new PaneSwitch(YRect(4, 30, 58, 44), "Details");
		fSwitch->SetMessage(new YMessage(FSStatusWindow::kDetails));
		AddChild(fSwitch);
		fLabel = new YStringView(YRect(12, 0, 58, 14), "Details", "Details");
		fSwitch->AddChild(fLabel);
	}

	~FSStatusView() override { delete fIcon; }

	TFSContext& Context() const { return fContext; }
	bool ShowsDetails() const { return fShowDetails; }
	GlyphButton* PauseButton() const { return fPause; }
	GlyphButton* SkipButton() const { return fSkip; }
	YStatusBar* Bar() const { return fBar; }

	void AllAttached() override
	{
		GetFontHeight(&sFontHeightStruct);
		sFontHeight = std::ceil(sFontHeightStruct.ascent + sFontHeightStruct.descent);
		for (GlyphButton* button : {fPause, fStop, fSkip})
			button->SetTarget(this);
		fSwitch->SetTarget(this);
		fLabel->ResizeTo(46, sFontHeight);
		fLabel->MoveTo(12, 0);
		_LoadIcon();
		Layout();
		Pulse(true);
		YView::AllAttached();
	}

	void GetPreferredSize(float* width, float* height) override
	{
		*width = std::max(Bounds().Width(), 360.0f);
		float bar = 0, barHeight = 0;
		fBar->GetPreferredSize(&bar, &barHeight);
		float progress = barHeight + std::ceil(1.2f * sFontHeight);
		*height = std::max(progress, 2 * sFontHeight) + 8;
		if (fShowDetails) {
			*height += sFontHeight + 10;
			if (fContext.Info().mShowItemCounts)
				*height += 2 * sFontHeight;
		}
	}

	// The bar, the buttons and the switch in their places.
	void Layout()
	{
		YRect bounds = Bounds();
		float side = 2 * sFontHeight;
		float buttonsWidth = std::ceil(3.8f * side);
		float barWidth = bounds.Width() - buttonsWidth - 60;
		float w, h;
		fBar->GetPreferredSize(&w, &h);
		fBar->MoveTo(60, 0);
		fBar->ResizeTo(barWidth, h);
		fProgressBottom = h + std::ceil(1.2f * sFontHeight);
		float left = bounds.right - buttonsWidth;
		float x = left + std::floor((buttonsWidth - 3.2f * side) / 2);
		float y = std::floor((fProgressBottom - side) / 2) + 2;
		for (GlyphButton* button : {fPause, fStop, fSkip}) {
			button->ResizeTo(side, side);
			button->MoveTo(x, std::max(y, 0.0f));
			x += std::floor(1.1f * side);
		}
		fSwitch->MoveTo(4, fProgressBottom - (sFontHeightStruct.ascent + 1));
		fSwitch->ResizeTo(54, sFontHeightStruct.ascent + 1);
		float pw, ph;
		GetPreferredSize(&pw, &ph);
		ResizeTo(bounds.Width(), ph);
		Invalidate();
	}

	void FrameResized(float, float) override { Layout(); }

	void Draw(YRect) override
	{
		YRect bounds = Bounds();
		SetLowColor(ViewColor());
		if (fIcon != nullptr) {
			// Centred above the "Details" switch.
			YRect icon = fIcon->Bounds();
			float top = std::max(0.0f, std::floor((fSwitch->Frame().top - icon.Height()) / 2));
			float left = std::floor((59 - icon.Width()) / 2);
			SetDrawingMode(Y_OP_ALPHA);
			DrawBitmap(fIcon, YPoint(left, top));
			SetDrawingMode(Y_OP_COPY);
		}
		// The entry being worked on, below the bar.
		float lineTop = fBar->Frame().bottom + 1;
		float baseline = lineTop + sFontHeightStruct.ascent + 1;
		const fs::ProgressInfo& info = fContext.Info();
		fs::EntryRef* current = fContext.CurrentEntry();
		YString name(current != nullptr && current->name != nullptr ? current->name : "");
		if (info.mCurrentFileSize > 0 && info.mCurrentFileProgress * 1000 > info.mCurrentFileSize) {
			char percent[16];
			snprintf(percent, sizeof(percent), " (%.0f%%)",
			         double(info.mCurrentFileProgress) / double(info.mCurrentFileSize) * 100);
			name << percent;
		}
		SetHighColor(0, 0, 0);
		float right = fBar->Frame().right;
		float room = right - 60 - 4;
		if (info.mShowItemCounts) {
			YString count = _ItemCount();
			float width = StringWidth(count.String());
			DrawString(count.String(), YPoint(right - width, baseline));
			room -= width;
		}
		YString shown(name);
		TruncateString(&shown, Y_TRUNCATE_END, std::max(room, 10.0f));
		DrawString(shown.String(), YPoint(60, baseline));
		if (fShowDetails)
			_DrawDetails(bounds);
	}

	// What the bar says, from the context's record; true when it changed.
	void Pulse(bool force = false)
	{
		const fs::ProgressInfo& info = fContext.Info();
		int32 operation = displayed_operation(fContext);
		if (operation != fDisplayed || (info.mTotalsDisabled && !fTotalsDisabledSeen) || force) {
			fDisplayed = operation;
			fTotalsDisabledSeen = info.mTotalsDisabled;
			rgb_color color = info.mShowItemCounts ? rgb_color{100, 200, 100, 255}
			                                       : rgb_color{100, 100, 200, 255};
			if (info.mTotalsDisabled)
				color = tint_color(color, 0.385f);
			fBar->SetBarColor(color);
			fContext.fViewNeedsRedraw = true;
		}
		if (fContext.fViewNeedsRedraw.exchange(false) || force)
			fBar->SetText(_OperationText().String());
		float value = 0;
		YString trailing;
		char text[96];
		bool counting = operation == FSContext::kCalculatingTotalSize;
		if (info.mShowItemCounts) {
			if (counting && info.mCurrentSize == 0) {
				FSContext::GetSizeString(text, float(info.mTotalSize), 0);
				trailing = text;
			} else if (info.mTotalsDisabled && info.mTotalSize <= info.mCurrentSize) {
				FSContext::GetSizeString(text, float(info.mCurrentSize), 0);
				trailing = text;
			} else {
				FSContext::GetSizeString(text, float(info.mCurrentSize), float(info.mTotalSize));
				trailing = text;
				if (info.mTotalsDisabled)
					trailing << " (?)";
			}
			if (info.mTotalSize > 0)
				value = float(double(info.mCurrentSize) / double(info.mTotalSize));
		} else {
			trailing = _ItemCount();
			if (info.mTotalItems > 0)
				value = float(info.mDoneItems) / float(info.mTotalItems);
		}
		fBar->SetTo(std::clamp(value, 0.0f, 1.0f), nullptr, trailing.String());
		fPause->SetGlyph(fContext.IsPauseRequested() ? kResumeGlyph : kPauseGlyph);
		ModifiersChanged();
		Invalidate(YRect(0, fBar->Frame().bottom + 1, Bounds().right, Bounds().bottom));
	}

	void ModifiersChanged()
	{
		uint32 held = modifiers();
		int32 mask = fContext.AllowedCommands();
		bool enabled =
		    ((mask & FSContext::kSkipOperationAllowed) != 0 &&
		     displayed_operation(fContext) == FSContext::kCalculatingTotalSize) ||
		    ((mask & FSContext::kSkipDirectoryAllowed) != 0 && (held & Y_CONTROL_KEY) != 0) ||
		    ((mask & FSContext::kSkipEntryAllowed) != 0 && (held & Y_SHIFT_KEY) != 0);
		if (enabled != fSkip->IsEnabled())
			fSkip->SetEnabled(enabled);
	}

	void MessageReceived(YMessage* message) override
	{
		switch (message->what) {
		case FSStatusWindow::kStop:
			fBar->SetText("Cancelling...");
			fContext.fAutoPauseEnabled = false;
			fContext.Request(FSContext::kCancel);
			fContext.HardResume();
			break;
		case FSStatusWindow::kSkip: {
			uint32 held = modifiers();
			fContext.Request((held & Y_CONTROL_KEY) != 0 ? FSContext::kSkipDirectory
			                 : (held & Y_SHIFT_KEY) != 0 ? FSContext::kSkipEntry
			                                             : FSContext::kSkipOperation);
			break;
		}
		case FSStatusWindow::kPause:
			// A question waits for its answer, not for a pause.
			if (fContext.IsWaitingOnDialog())
				break;
			fPause->SetGlyph(fContext.Pause() ? kResumeGlyph : kPauseGlyph);
			fBar->SetText(_OperationText().String());
			break;
		case FSStatusWindow::kDetails:
			fShowDetails = !fShowDetails;
			Layout();
			if (Parent() != nullptr)
				Parent()->FrameResized(Parent()->Bounds().Width(), Parent()->Bounds().Height());
			break;
		default:
			YView::MessageReceived(message);
			break;
		}
	}

	bool fLaidOut = false;

private:
	// The icon of the kind of operation, from the program's resources.
	void _LoadIcon()
	{
		const fs::OperationStack& stack = fContext.Operations();
		int32 id = 0;
		switch (stack.CountItems() > 0 ? stack.ItemAt(0) : -1) {
		case FSContext::kCopying:
		case FSContext::kDuplicating:
			id = 1040;
			break;
		case FSContext::kMoving:
		case FSContext::kCreatingLink:
			id = 1039;
			break;
		case FSContext::kDeleting:
		case FSContext::kMovingToTrash:
		case FSContext::kEmptyingTrash:
			id = 1041;
			break;
		default:
			return;
		}
		// FIXME: the program's resources hold no archived operation bitmaps
		// (1039-1041) yet, so the icon area stays empty until they do.
		YBitmap* icon = nullptr;
		if (GetOrchardResources()->GetBitmapResource('MSGG', id, &icon) == Y_OK)
			fIcon = icon;
	}

	YString _OperationText() const
	{
		int32 operation = fDisplayed;
		const fs::OperationStack& stack = fContext.Operations();
		if (stack.CountItems() > 0 && stack.ItemAt(0) == FSContext::kEmptyingTrash &&
		    operation != FSContext::kCalculatingTotalSize)
			operation = FSContext::kEmptyingTrash;
		YString text(operation >= 0 ? fs::OperationStack::AsString(operation) : "");
		if (fContext.IsPauseRequested())
			text << (fContext.IsSuspended() ? " (Paused)" : " (Pausing...)");
		return text;
	}

	YString _ItemCount() const
	{
		const fs::ProgressInfo& info = fContext.Info();
		char text[64];
		bool counting = displayed_operation(fContext) == FSContext::kCalculatingTotalSize;
		if (counting && info.mDoneItems == 0)
			snprintf(text, sizeof(text), "%ld", long(info.mTotalItems));
		else if (info.mTotalsDisabled && info.mTotalItems <= info.mDoneItems)
			snprintf(text, sizeof(text), "%ld", long(info.mDoneItems + 1));
		else
			snprintf(text, sizeof(text), "%ld / %ld%s",
			         long(std::min(int32(info.mDoneItems) + 1, int32(info.mTotalItems))),
			         long(info.mTotalItems), info.mTotalsDisabled ? " (?)" : "");
		return YString(text);
	}

	void _DrawDetails(YRect bounds)
	{
		YRect details(bounds.left + 3, fProgressBottom + 4, bounds.right - 3, bounds.bottom - 3);
		SetHighColor(tint_color(ui_color(Y_PANEL_BACKGROUND_COLOR), 1.07f));
		FillRoundRect(details, 6, 6);
		SetLowColor(tint_color(ui_color(Y_PANEL_BACKGROUND_COLOR), 1.07f));
		SetHighColor(0, 0, 0);
		float y = details.top + sFontHeightStruct.ascent + 3;
		DrawString("Time remaining:", YPoint(details.left + 3, y));
		if (!is_counting(fContext)) {
			float left = fContext.EstimatedTimeLeft();
			YString text =
			    left == 0 || left > 3600 ? YString("?") : time_string(bigtime_t(left * 1e6), false);
			DrawString(text.String(), YPoint(details.left + 100, y));
		}
		if (!fContext.Info().mShowItemCounts)
			return;
		auto right_aligned = [&](const YString& text, float baseline) {
			DrawString(text.String(),
			           YPoint(details.right - 3 - StringWidth(text.String()), baseline));
		};
		DrawString("Time elapsed:", YPoint(details.right - 140, y));
		right_aligned(time_string(fContext.ElapsedTime(), false), y);
		y += sFontHeight;
		bigtime_t elapsed = fContext.ElapsedTime();
		char speed[32];
		snprintf(speed, sizeof(speed), "%.2f MB/s",
		         elapsed > 0 ? double(fContext.Info().mCurrentSize) / double(elapsed) : 0.0);
		DrawString("Copy speed:", YPoint(details.left + 3, y));
		DrawString(speed, YPoint(details.left + 100, y));
		bool twoDevices = fContext.TwoDeviceCopyUsed();
		if (twoDevices) {
			DrawString("Reader waiting:", YPoint(details.right - 140, y));
			right_aligned(time_string(fContext.ReaderWaiting().ElapsedTime(), true), y);
		}
		y += sFontHeight;
		char queue[64];
		FSContext::GetSizeString(queue, float(fContext.BufferSize()), 0);
		DrawString("Queue size:", YPoint(details.left + 3, y));
		DrawString(queue, YPoint(details.left + 100, y));
		if (twoDevices) {
			DrawString("Writer waiting:", YPoint(details.right - 140, y));
			right_aligned(time_string(fContext.WriterWaiting().ElapsedTime(), true), y);
		}
	}

	TFSContext& fContext;
	YStatusBar* fBar;
	GlyphButton* fPause;
	GlyphButton* fStop;
	GlyphButton* fSkip;
	PaneSwitch* fSwitch;
	YStringView* fLabel;
	int32 fDisplayed;
	bool fTotalsDisabledSeen;
	bool fShowDetails;
	bigtime_t fLastDetails;
	float fProgressBottom = 30;
	YBitmap* fIcon = nullptr;
};

// The parent of the status views, which lays them out one below the other.
class FSStatusContainer : public YView
{
public:
	FSStatusContainer(YRect frame)
	    : YView(frame, "StatusView Container", Y_FOLLOW_ALL,
	            Y_WILL_DRAW | Y_FRAME_EVENTS | Y_PULSE_NEEDED)
	{
		SetViewColor(ui_color(Y_PANEL_BACKGROUND_COLOR));
	}

	~FSStatusContainer() override { fPulse.reset(); }

	int32 CountViews() const { return CountChildren(); }
	FSStatusView* ViewAt(int32 index) const { return static_cast<FSStatusView*>(ChildAt(index)); }

	FSStatusView* ViewOf(const TFSContext& context) const
	{
		for (int32 i = 0; i < CountViews(); i++) {
			if (&ViewAt(i)->Context() == &context)
				return ViewAt(i);
		}
		return nullptr;
	}

	void Add(TFSContext& context)
	{
		FSStatusView* view = new FSStatusView(context);
		view->ResizeTo(Bounds().Width(), 54);
		AddChild(view);
		view->Hide();
		SetPulseRate(FSStatusWindow::kPulseRate);
	}

	void Remove(const TFSContext& context)
	{
		FSStatusView* view = ViewOf(context);
		if (view == nullptr)
			return;
		int32 index = index_of_child(this, view);
		view->RemoveSelf();
		delete view;
		// The first operation that waited for this one goes on.
		for (int32 i = index; i < CountViews(); i++) {
			TFSContext& next = ViewAt(i)->Context();
			if (next.IsAutoPaused()) {
				next.fAutoPauseEnabled = false;
				next.fAutoPaused = false;
				next.HardResume();
				break;
			}
		}
		Pack();
		if (CountViews() == 0) {
			SetPulseRate(0);
			if (!Window()->IsHidden())
				Window()->Hide();
		}
	}

	bool ShouldPause(TFSContext& context)
	{
		if (CountViews() < 2 || &ViewAt(0)->Context() == &context || ViewOf(context) == nullptr)
			return false;
		device_t source = context.SourceDevice();
		device_t target = context.TargetVolume().Device();
		// Only the operations listed before this one are waited for: the
		// removal of one resumes a waiting operation after it, so waiting for
		// a later one (itself waiting, perhaps, for this one) could last for
		// ever.
		for (int32 i = 0; i < CountViews(); i++) {
			const TFSContext& other = ViewAt(i)->Context();
			if (&other == &context)
				break;
			device_t otherSource = other.SourceDevice();
			device_t otherTarget = const_cast<TFSContext&>(other).TargetVolume().Device();
			bool shares = (source >= 0 && (source == otherSource || source == otherTarget)) ||
			              (target >= 0 && (target == otherSource || target == otherTarget));
			if (shares) {
				context.fAutoPaused = true;
				context.fPauseRequested = true;
				context.fViewNeedsRedraw = true;
				return true;
			}
		}
		return false;
	}

	void AttemptToQuit()
	{
		for (int32 i = 0; i < CountViews(); i++) {
			TFSContext& context = ViewAt(i)->Context();
			context.Request(FSContext::kCancel);
			context.HardResume();
		}
	}

	void SetPulseRate(bigtime_t rate)
	{
		if (rate == 0) {
			fPulse.reset();
			return;
		}
		if (fPulse) {
			fPulse->SetInterval(rate);
			return;
		}
		YMessage pulse(Y_PULSE);
		fPulse = std::make_unique<YMessageRunner>(YMessenger(this, Window()), &pulse, rate);
	}

	void Pack()
	{
		Window()->DisableUpdates();
		bigtime_t now = system_time();
		float y = 0;
		for (int32 i = 0; i < CountViews(); i++) {
			FSStatusView* view = ViewAt(i);
			bigtime_t prepared = view->Context().PreparationTime();
			if (prepared < 0 || now - prepared <= FSStatusWindow::kViewDelay) {
				if (!hidden_here(view))
					view->Hide();
				continue;
			}
			float width, height;
			view->GetPreferredSize(&width, &height);
			view->ResizeTo(Bounds().Width(), height);
			view->MoveTo(0, y);
			if (hidden_here(view))
				view->Show();
			view->fLaidOut = true;
			y += height + 3;
		}
		Window()->ResizeTo(Window()->Bounds().Width(), std::max(y - 3, 20.0f));
		Window()->EnableUpdates();
		Invalidate();
	}

	void FrameResized(float, float) override {}

	void Draw(YRect) override
	{
		for (int32 i = 0; i < CountViews(); i++) {
			FSStatusView* view = ViewAt(i);
			if (hidden_here(view))
				continue;
			YRect frame = view->Frame();
			SetHighColor(tint_color(ViewColor(), 1.295f));
			StrokeLine(YPoint(0, frame.bottom + 1), YPoint(Bounds().right, frame.bottom + 1));
			SetHighColor(tint_color(ViewColor(), 0.385f));
			StrokeLine(YPoint(0, frame.bottom + 2), YPoint(Bounds().right, frame.bottom + 2));
		}
	}

	// The runner's '_PUL' reaches the container as the window's pulse.
	void Pulse() override { _Pulse(); }

private:
	void _Pulse()
	{
		YWindow* window = Window();
		if (window->IsHidden()) {
			for (int32 i = 0; i < CountViews(); i++) {
				TFSContext& context = ViewAt(i)->Context();
				if (context.ElapsedTime() > FSStatusWindow::kShowDelay) {
					window->Show();
					YMessenger dialog = context.DialogMessenger();
					if (dialog.IsValid())
						dialog.SendMessage(Y_WINDOW_ACTIVATED);
					break;
				}
			}
		}
		bool pack = false;
		bigtime_t now = system_time();
		for (int32 i = 0; i < CountViews(); i++) {
			FSStatusView* view = ViewAt(i);
			bigtime_t prepared = view->Context().PreparationTime();
			if (!view->fLaidOut && prepared >= 0 && now - prepared > FSStatusWindow::kViewDelay)
				pack = true;
			view->Pulse();
		}
		if (pack)
			Pack();
	}

	std::unique_ptr<YMessageRunner> fPulse;
};

// #pragma mark - FSStatusWindow

namespace {

std::once_flag sOnce;
FSStatusWindow* sSelf = nullptr;

// Opens a dialog on the window's thread ('Tdlg', "request": a pointer to
// this, valid until the reply).
constexpr uint32 kOpenDialog = 'Tdlg';
struct DialogRequest
{
	const FSDialogContent* content;
	std::shared_ptr<FSDialogReply> reply;
	YMessenger dialog;
};

YMessenger open_dialog_here(const FSDialogContent& content, std::shared_ptr<FSDialogReply> reply)
{
	auto* dialog = new FSDialogWindow(content, std::move(reply));
	YMessenger messenger(dialog, dialog);
	dialog->Go();
	return messenger;
}

} // namespace

FSStatusWindow::FSStatusWindow()
    : YWindow(YRect(0, 0, 360, 100), "Orchard Status", Y_FLOATING_WINDOW_LOOK, Y_NORMAL_WINDOW_FEEL,
              Y_NOT_ZOOMABLE | Y_NOT_CLOSABLE | Y_NOT_V_RESIZABLE | Y_WILL_ACCEPT_FIRST_CLICK,
              Y_ALL_WORKSPACES),
      fContainer(nullptr), fTimesShown(0)
{
	SetSizeLimits(360, 1000, 20, 1000);
	// FIXME: the container is not yet held by a dragger, so it cannot be
	// dragged out as a replicant.
	fContainer = new FSStatusContainer(Bounds());
	AddChild(fContainer);
	YRect frame = Frame();
	MoveTo(YAlert::AlertPosition(frame.Width(), frame.Height()));
}

FSStatusWindow* FSStatusWindow::Get()
{
	std::call_once(sOnce, [] {
		sSelf = new FSStatusWindow();
		// The looper runs; the window stays hidden until an operation lasts.
		sSelf->Run();
	});
	return sSelf;
}

void FSStatusWindow::Show()
{
	fTimesShown++;
	YWindow::Show();
}

void FSStatusWindow::Add(TFSContext& context)
{
	FSStatusWindow* window = Get();
	if (!window->Lock())
		return;
	window->fContainer->Add(context);
	window->Unlock();
}

void FSStatusWindow::Remove(const TFSContext& context)
{
	FSStatusWindow* window = Get();
	// Blocks until the view is gone: the context is freed next.
	if (!window->Lock())
		return;
	window->fContainer->Remove(context);
	window->Unlock();
}

bool FSStatusWindow::ShouldPause(TFSContext& context)
{
	FSStatusWindow* window = Get();
	if (!window->Lock())
		return false;
	bool pause = window->fContainer->ShouldPause(context);
	window->Unlock();
	return pause;
}

void FSStatusWindow::AttemptToQuit()
{
	FSStatusWindow* window = Get();
	if (!window->Lock())
		return;
	window->fContainer->AttemptToQuit();
	window->Unlock();
}

YMessenger FSStatusWindow::OpenDialog(const FSDialogContent& content,
                                      std::shared_ptr<FSDialogReply> reply)
{
	DialogRequest request{&content, reply, YMessenger()};
	YMessage message(kOpenDialog);
	message.AddPointer("request", &request);
	YMessage answer;
	FSStatusWindow* window = Get();
	if (find_thread(nullptr) != window->Thread() &&
	    YMessenger(window, window).SendMessage(&message, &answer) == Y_OK &&
	    request.dialog.IsValid())
		return request.dialog;
	// The window is gone (the program is ending), or this is its thread.
	return open_dialog_here(content, std::move(reply));
}

std::vector<FSStatusWindow::ViewState> FSStatusWindow::Views()
{
	std::vector<ViewState> views;
	FSStatusWindow* window = Get();
	if (!window->Lock())
		return views;
	for (int32 i = 0; i < window->fContainer->CountViews(); i++) {
		FSStatusView* view = window->fContainer->ViewAt(i);
		views.push_back(ViewState{&view->Context(), !hidden_here(view) && !window->IsHidden(),
		                          view->Bar()->Text(), view->Bar()->TrailingText(),
		                          view->PauseButton()->Glyph(), view->SkipButton()->IsEnabled(),
		                          view->ShowsDetails(), view->Bounds().Height()});
	}
	window->Unlock();
	return views;
}

int32 FSStatusWindow::TimesShown()
{
	FSStatusWindow* window = Get();
	if (!window->Lock())
		return 0;
	int32 shown = window->fTimesShown;
	window->Unlock();
	return shown;
}

bool FSStatusWindow::QuitRequested()
{
	return fContainer->CountViews() == 0;
}

void FSStatusWindow::MessageReceived(YMessage* message)
{
	if (message->what == kOpenDialog) {
		void* pointer = nullptr;
		if (message->FindPointer("request", &pointer) == Y_OK) {
			auto* request = static_cast<DialogRequest*>(pointer);
			request->dialog = open_dialog_here(*request->content, request->reply);
		}
		message->SendReply(kOpenDialog);
		return;
	}
	if (message->what == Y_MODIFIERS_CHANGED) {
		for (int32 i = 0; i < fContainer->CountViews(); i++)
			fContainer->ViewAt(i)->ModifiersChanged();
	}
	YWindow::MessageReceived(message);
}

} // namespace YPrivate
