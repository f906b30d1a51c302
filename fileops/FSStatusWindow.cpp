// FSStatusWindow: the window, its container of status views, each view with
// its progress bar, buttons and details, and the dragger by which the
// container goes onto a shelf as the replicant.
#include "fileops/FSStatusWindow.h"

#include "fileops/DialogPane.h"
#include "fileops/FSDialogWindow.h"
#include "fileops/TFSContext.h"
#include "fileops/ViewTree.h"

#include "services/ImageResources.h"
#include "services/ShellHooks.h"

#include "app/Application.h"
#include "app/Archivable.h"
#include "app/Message.h"
#include "app/MessageRunner.h"
#include "app/Messenger.h"
#include "interface/Alert.h"
#include "interface/Bitmap.h"
#include "interface/Button.h"
#include "interface/Dragger.h"
#include "interface/InterfaceDefs.h"
#include "interface/Screen.h"
#include "interface/StatusBar.h"
#include "interface/StringView.h"
#include "kernel/OS.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <strings.h>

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
		// Attached again whenever it moves between the window and the
		// replicant: the icon is loaded once.
		if (fIcon == nullptr)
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

	// A press on the view itself goes to the dragger that holds the
	// container, to drag the whole panel out or remove the replicant.
	void MouseDown(YPoint where) override
	{
		if (Parent() == nullptr)
			return;
		if (auto* dragger = dynamic_cast<YDragger*>(Parent()->Parent()))
			dragger->MouseDown(dragger->ConvertFromScreen(ConvertToScreen(where)));
	}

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

// #pragma mark - The container and its replicant

namespace {

// The names the archives give the panel's classes, as shelves' files and
// other processes have them.
constexpr char kContainerClass[] = "FSStatusWindow::ContainerView";
constexpr char kDraggerClass[] = "FSStatusWindow::CustomDragger";
// An archived panel larger or farther out than this is none of ours.
constexpr float kMaxArchivedSize = 4096;
constexpr float kMaxArchivedPlace = 65536;

// The replicant container: the one made (from its instantiation to its
// destruction; there is at most one) and the one in use (while it is
// attached to a window, with a messenger to lock that window by). Read and
// changed under sReplicantLock; the one in use changes only with both its
// window and the status window locked, so whoever holds either lock and
// finds it unchanged may work on it.
std::mutex sReplicantLock;
FSStatusContainer* sReplicant = nullptr;
FSStatusContainer* sInUse = nullptr;
YMessenger sInUseMessenger;

// The status window, locked; null once it has quit (as the program ends),
// when its pointer must not be touched.
FSStatusWindow* lock_status_window();

// Whether this process may make the archive: it is the shell's, the archive
// is of the class and names no other add-on than the shell.
bool archive_is_ours(YMessage* archive, const char* className)
{
	if (archive == nullptr)
		return false;
	if (oz_app == nullptr || oz_app->Signature() == nullptr ||
	    strcasecmp(oz_app->Signature(), kOrchardSignature) != 0) {
		beep();
		return false;
	}
	if (!validate_instantiation(archive, className))
		return false;
	type_code type = 0;
	int32 count = 0;
	if (archive->GetInfo("add_on", &type, &count) != Y_OK)
		return true;
	const char* addOn = nullptr;
	return type == Y_STRING_TYPE && count == 1 && archive->FindString("add_on", &addOn) == Y_OK &&
	       strcasecmp(addOn, kOrchardSignature) == 0;
}

// A rectangle of the archive that a panel can have: there, finite, valid, of
// a sane size and place, rounded to whole pixels.
bool find_panel_rect(YMessage* archive, const char* name, YRect* rect)
{
	YRect found;
	if (archive->FindRect(name, &found) != Y_OK)
		return false;
	for (float edge : {found.left, found.top, found.right, found.bottom}) {
		if (!std::isfinite(edge) || std::fabs(edge) > kMaxArchivedPlace)
			return false;
	}
	// On whole pixels.
	found = YRect(std::round(found.left), std::round(found.top), std::round(found.right),
	              std::round(found.bottom));
	if (!found.IsValid() || found.Width() > kMaxArchivedSize || found.Height() > kMaxArchivedSize)
		return false;
	*rect = found;
	return true;
}

// Names the archive's class as the archives of the panel do, in place of
// the C++ name the platform gives it.
void name_archive_class(YMessage* into, const char* name, const char* base)
{
	into->RemoveName("class");
	into->AddString("class", name);
	if (base != nullptr)
		into->AddString("class", base);
}

} // namespace

// The parent of the status views, which lays them out one below the other:
// the status window's, or the replicant's on a shelf.
class FSStatusContainer : public YView
{
public:
	FSStatusContainer(YRect frame, bool replicant)
	    : YView(frame, "StatusView Container", Y_FOLLOW_ALL,
	            Y_WILL_DRAW | Y_FRAME_EVENTS | Y_PULSE_NEEDED),
	      fReplicant(replicant)
	{
		SetViewColor(ui_color(Y_PANEL_BACKGROUND_COLOR));
	}

	~FSStatusContainer() override
	{
		fPulse.reset();
		if (!fReplicant)
			return;
		// Deleted while still attached, before the platform detaches it: the
		// views go back now, as on a detach.
		if (CountViews() > 0)
			_ReturnViews();
		std::lock_guard<std::mutex> hold(sReplicantLock);
		if (sReplicant == this)
			sReplicant = nullptr;
	}

	// The replicant, from an archive of the shell's (checked field by field:
	// archives come from other processes and from disk); null for any other
	// archive, and while a replicant exists.
	static FSStatusContainer* Make(YMessage* archive)
	{
		if (!archive_is_ours(archive, kContainerClass))
			return nullptr;
		YRect bounds, frame;
		if (!find_panel_rect(archive, "bounds", &bounds) ||
		    !find_panel_rect(archive, "_frame", &frame))
			return nullptr;
		float width = std::max(bounds.Width(), 359.0f);
		float height = std::max(bounds.Height(), 19.0f);
		std::lock_guard<std::mutex> hold(sReplicantLock);
		if (sReplicant != nullptr)
			return nullptr;
		sReplicant = new FSStatusContainer(
		    YRect(frame.left, frame.top, frame.left + width, frame.top + height), true);
		return sReplicant;
	}

	static YArchivable* Instantiate(YMessage* archive) { return Make(archive); }

	// The container alone, without its status views: they belong to this
	// process's operations.
	status_t Archive(YMessage* into, bool) const override
	{
		status_t status = YView::Archive(into, false);
		if (status != Y_OK)
			return status;
		name_archive_class(into, kContainerClass, nullptr);
		into->RemoveName("add_on");
		into->AddString("add_on", kOrchardSignature);
		into->AddRect("bounds", Bounds());
		return Y_OK;
	}

	bool IsReplicant() const { return fReplicant; }

	void AllAttached() override
	{
		YView::AllAttached();
		if (fReplicant)
			_TakeViews();
	}

	void DetachedFromWindow() override
	{
		if (fReplicant)
			_ReturnViews();
		YView::DetachedFromWindow();
	}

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
			// The replicant's window is a shelf's: only the status window hides.
			if (!fReplicant && !Window()->IsHidden())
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
		for (int32 i = 0; i < CountViews(); i++)
			_Cancel(ViewAt(i)->Context());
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
		YWindow* window = Window();
		window->DisableUpdates();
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
		float height = std::max(y - 3, 20.0f);
		if (!fReplicant) {
			window->ResizeTo(window->Bounds().Width(), height);
		} else {
			// The replicant grows and shrinks on its shelf, with the dragger
			// that holds it.
			YView* holder = dynamic_cast<YDragger*>(Parent()) != nullptr ? Parent() : this;
			holder->ResizeTo(holder->Bounds().Width(), height);
		}
		window->EnableUpdates();
		Invalidate();
	}

	void FrameResized(float, float) override {}

	// A press between the views goes to the dragger, as one on a view does.
	void MouseDown(YPoint where) override
	{
		if (auto* dragger = dynamic_cast<YDragger*>(Parent()))
			dragger->MouseDown(ConvertToParent(where));
	}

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

	// Moves every status view of `from` to the end of this one; both
	// windows are locked.
	void TakeViewsFrom(FSStatusContainer* from)
	{
		while (from->CountViews() > 0) {
			FSStatusView* view = from->ViewAt(0);
			view->RemoveSelf();
			view->fLaidOut = false;
			AddChild(view);
		}
	}

private:
	static void _Cancel(TFSContext& context)
	{
		context.Request(FSContext::kCancel);
		context.HardResume();
	}

	// Attached: the replicant becomes the container in use and takes the
	// window's views, and the window hides.
	void _TakeViews()
	{
		FSStatusWindow* window = lock_status_window();
		bool locked = window != nullptr;
		if (locked) {
			FSStatusContainer* home = window->Container();
			if (home->CountViews() > 0) {
				home->SetPulseRate(0);
				if (!window->IsHidden())
					window->Hide();
				TakeViewsFrom(home);
				home->Pack();
			}
		}
		{
			std::lock_guard<std::mutex> hold(sReplicantLock);
			sInUse = this;
			sInUseMessenger = YMessenger(this, Window());
		}
		if (locked)
			window->Unlock();
		Pack();
		if (CountViews() > 0)
			SetPulseRate(FSStatusWindow::kPulseRate);
	}

	// Detached or going: the status window is the container in use again and
	// takes the views back.
	void _ReturnViews()
	{
		SetPulseRate(0);
		FSStatusWindow* window = lock_status_window();
		bool locked = window != nullptr;
		{
			std::lock_guard<std::mutex> hold(sReplicantLock);
			if (sInUse == this) {
				sInUse = nullptr;
				sInUseMessenger = YMessenger();
			}
		}
		if (!locked) {
			// The window has gone with the program: the operations are
			// cancelled and run on to their end, no view left reading them.
			while (CountViews() > 0) {
				FSStatusView* view = ViewAt(0);
				_Cancel(view->Context());
				view->RemoveSelf();
				delete view;
			}
			return;
		}
		FSStatusContainer* home = window->Container();
		home->TakeViewsFrom(this);
		if (home->CountViews() > 0) {
			home->Pack();
			if (window->IsHidden())
				window->Show();
			home->SetPulseRate(FSStatusWindow::kPulseRate);
		}
		window->Unlock();
	}

	void _Pulse()
	{
		YWindow* window = Window();
		if (!fReplicant && window->IsHidden()) {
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
	bool fReplicant;
};

// The handle of the panel: it holds the container and draws its handle over
// the container's views.
class FSStatusDragger : public YDragger
{
public:
	FSStatusDragger(YRect frame, FSStatusContainer* container, uint32 resizingMode)
	    : YDragger(frame, container, resizingMode, Y_WILL_DRAW | Y_DRAW_ON_CHILDREN)
	{
	}

	// The replicant's dragger with its container, from a checked archive:
	// it holds one archived view, the container, and nothing else is read.
	static YArchivable* Instantiate(YMessage* archive)
	{
		if (!archive_is_ours(archive, kDraggerClass))
			return nullptr;
		YRect frame;
		type_code type = 0;
		int32 count = 0;
		YMessage inner;
		if (!find_panel_rect(archive, "_frame", &frame) ||
		    archive->GetInfo("_views", &type, &count) != Y_OK || type != Y_MESSAGE_TYPE ||
		    count != 1 || archive->FindMessage("_views", 0, &inner) != Y_OK)
			return nullptr;
		FSStatusContainer* container = FSStatusContainer::Make(&inner);
		if (container == nullptr)
			return nullptr;
		container->MoveTo(0, 0);
		YRect bounds = container->Bounds();
		auto* dragger =
		    new FSStatusDragger(bounds.OffsetToCopy(frame.LeftTop()), container, Y_FOLLOW_NONE);
		dragger->AddChild(container);
		return dragger;
	}

	status_t Archive(YMessage* into, bool deep) const override
	{
		status_t status = YDragger::Archive(into, deep);
		if (status != Y_OK)
			return status;
		name_archive_class(into, kDraggerClass, "YDragger");
		into->RemoveName("add_on");
		into->AddString("add_on", kOrchardSignature);
		into->AddRect("bounds", Bounds());
		return Y_OK;
	}

	void DrawAfterChildren(YRect update) override
	{
		YDragger::DrawAfterChildren(update);
		if (!IsVisibilityChanging())
			return;
		// The handle lies over the bottom of the last status view.
		auto* container = dynamic_cast<FSStatusContainer*>(Target());
		if (container != nullptr && container->CountViews() > 0) {
			YView* last = container->ViewAt(container->CountViews() - 1);
			YRect strip = last->Bounds();
			strip.top = std::max(strip.top, strip.bottom - 10);
			last->Invalidate(strip);
		}
	}
};

namespace {

// Before main: a shelf may make the replicant before any operation runs.
struct Registrar
{
	Registrar() { FSStatusWindow::RegisterArchivedClasses(); }
} sRegistrar;

// Runs the work on the container in use, the replicant's when it is
// attached, else the window's, under its window's lock. Tried again when
// the replicant comes or goes meanwhile, so that a removal always reaches
// the view; false only when the status window is gone (and its views with
// it).
template <class Work> bool with_container(Work&& work)
{
	for (;;) {
		FSStatusContainer* chosen;
		YMessenger messenger;
		{
			std::lock_guard<std::mutex> hold(sReplicantLock);
			chosen = sInUse;
			messenger = sInUseMessenger;
		}
		YLooper* looper = nullptr;
		FSStatusWindow* window = nullptr;
		if (chosen == nullptr) {
			if ((window = lock_status_window()) == nullptr)
				return false;
			looper = window;
		} else if (messenger.LockTarget()) {
			messenger.Target(&looper);
		}
		if (looper != nullptr) {
			bool same;
			{
				std::lock_guard<std::mutex> hold(sReplicantLock);
				same = sInUse == chosen;
			}
			if (same) {
				work(chosen != nullptr ? chosen : window->Container());
				looper->Unlock();
				return true;
			}
			looper->Unlock();
		} else {
			// The replicant's window is going; it hands the views back to
			// the status window first.
			snooze(1000);
		}
	}
}

} // namespace

// #pragma mark - FSStatusWindow

namespace {

std::once_flag sOnce;
FSStatusWindow* sSelf = nullptr;
// Set once with sSelf: what reaches the window safely, and its thread.
YMessenger sSelfMessenger;
thread_id sSelfThread = -1;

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
      fContainer(nullptr), fDragger(nullptr), fTimesShown(0)
{
	SetSizeLimits(360, 1000, 20, 1000);
	// The dragger fills the window and holds the container, which fills it
	// too: the panel can be dragged out onto a shelf as a replicant.
	fContainer = new FSStatusContainer(Bounds(), false);
	fDragger = new FSStatusDragger(Bounds(), fContainer, Y_FOLLOW_ALL);
	fDragger->AddChild(fContainer);
	AddChild(fDragger);
	YRect frame = Frame();
	MoveTo(YAlert::AlertPosition(frame.Width(), frame.Height()));
}

FSStatusWindow* FSStatusWindow::Get()
{
	std::call_once(sOnce, [] {
		sSelf = new FSStatusWindow();
		sSelfMessenger = YMessenger(sSelf, sSelf);
		// The looper runs; the window stays hidden until an operation lasts.
		sSelfThread = sSelf->Run();
	});
	return sSelf;
}

namespace {

FSStatusWindow* lock_status_window()
{
	FSStatusWindow* window = FSStatusWindow::Get();
	return sSelfMessenger.LockTarget() ? window : nullptr;
}

} // namespace

void FSStatusWindow::Show()
{
	fTimesShown++;
	YWindow::Show();
}

void FSStatusWindow::Add(TFSContext& context)
{
	with_container([&](FSStatusContainer* container) { container->Add(context); });
}

void FSStatusWindow::Remove(const TFSContext& context)
{
	// Blocks until the view is gone, wherever it is: the context is freed
	// next.
	with_container([&](FSStatusContainer* container) { container->Remove(context); });
}

bool FSStatusWindow::ShouldPause(TFSContext& context)
{
	bool pause = false;
	with_container([&](FSStatusContainer* container) { pause = container->ShouldPause(context); });
	return pause;
}

void FSStatusWindow::AttemptToQuit()
{
	with_container([](FSStatusContainer* container) { container->AttemptToQuit(); });
}

void FSStatusWindow::RegisterArchivedClasses()
{
	register_instantiation_func(kContainerClass, FSStatusContainer::Instantiate);
	register_instantiation_func(kDraggerClass, FSStatusDragger::Instantiate);
}

status_t FSStatusWindow::ArchivePanel(YMessage* into)
{
	if (into == nullptr)
		return Y_BAD_VALUE;
	FSStatusWindow* window = lock_status_window();
	if (window == nullptr)
		return Y_ERROR;
	status_t status = window->fDragger->Archive(into, true);
	window->Unlock();
	return status;
}

YMessenger FSStatusWindow::OpenDialog(const FSDialogContent& content,
                                      std::shared_ptr<FSDialogReply> reply)
{
	DialogRequest request{&content, reply, YMessenger()};
	YMessage message(kOpenDialog);
	message.AddPointer("request", &request);
	YMessage answer;
	Get();
	if (find_thread(nullptr) != sSelfThread &&
	    sSelfMessenger.SendMessage(&message, &answer) == Y_OK && request.dialog.IsValid())
		return request.dialog;
	// The window is gone (the program is ending), or this is its thread.
	return open_dialog_here(content, std::move(reply));
}

std::vector<FSStatusWindow::ViewState> FSStatusWindow::Views()
{
	std::vector<ViewState> views;
	with_container([&](FSStatusContainer* container) {
		for (int32 i = 0; i < container->CountViews(); i++) {
			FSStatusView* view = container->ViewAt(i);
			views.push_back(
			    ViewState{&view->Context(), !hidden_here(view) && !container->Window()->IsHidden(),
			              view->Bar()->Text(), view->Bar()->TrailingText(),
			              view->PauseButton()->Glyph(), view->SkipButton()->IsEnabled(),
			              view->ShowsDetails(), view->Bounds().Height(), container->IsReplicant()});
		}
	});
	return views;
}

int32 FSStatusWindow::TimesShown()
{
	FSStatusWindow* window = lock_status_window();
	if (window == nullptr)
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
