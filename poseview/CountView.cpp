/*
 * Draws one line of text and a striped pole, and turns a click into the host's folder menu. State
 * changes only mark areas invalid; Draw then works out the text afresh from the typed string or
 * the pose list. Starting the pole sets a deadline, and the first pulse or count check after it
 * clears the deadline, which makes the pole visible. From then on each such call invalidates the
 * stripes, and Draw moves them one step.
 */
#include "poseview/CountView.h"

#include "poseview/PoseList.h"
#include "poseview/PoseView.h"
#include "poseview/PoseViewHost.h"

#include "services/ImageResources.h"
#include "services/InterfaceUtils.h"
#include "services/Model.h"

#include "interface/Bitmap.h"
#include "interface/Font.h"
#include "interface/InterfaceDefs.h"
#include "interface/Region.h"
#include "interface/Window.h"

#include <cinttypes>
#include <cstdio>

namespace YPrivate {

namespace {

constexpr rgb_color kBackground = {219, 219, 219, 255};
constexpr rgb_color kShadow = {150, 150, 150, 255};
constexpr rgb_color kLight = {255, 255, 255, 255};
constexpr rgb_color kText = {0, 0, 0, 255};
// The pole waits this long after its start before it shows.
constexpr bigtime_t kBarberPoleDelay = 500000;
// The stripes' offset runs from 5 down to 0 and round again.
constexpr float kBarberPolePhases = 5;

} // namespace

// A last count of -1 matches no real count, so the first CheckCount invalidates the text even for
// an empty folder. Without the bitmap the pole is drawn as a bare frame.
YCountView::YCountView(YRect frame, YPoseView* poseView)
    : YView(frame, "CountVw", Y_FOLLOW_LEFT | Y_FOLLOW_BOTTOM, Y_WILL_DRAW | Y_PULSE_NEEDED),
      fLastCount(-1), fPoseView(poseView), fShowingBarberPole(false),
      fLastBarberPoleOffset(kBarberPolePhases), fStartSpinningAfter(0)
{
	YBitmap* bitmap = nullptr;
	if (YImageResources* resources = GetOrchardResources()) {
		if (resources->GetBitmapResource('MSGG', 1038, &bitmap) == Y_OK)
			fBarberPoleMap.reset(bitmap);
	}
}

// The back pointer is cleared only while it still names this view, so another view set in its
// place is left alone.
YCountView::~YCountView()
{
	// The window's tree may go before the pose view does.
	if (fPoseView != nullptr && fPoseView->fCountView == this)
		fPoseView->fCountView = nullptr;
}

void YCountView::AttachedToWindow()
{
	YFont font(*oz_plain_font);
	font.SetSize(9);
	SetFont(&font, Y_FONT_ALL);
	SetLowColor(kBackground);
	SetViewColor(kBackground);
	CheckCount();
}

int32 YCountView::PoseCount() const
{
	// After Orphan there is no pose view, and the count reads as zero.
	return fPoseView != nullptr ? fPoseView->CurrentPoseList()->CountItems() : 0;
}

void YCountView::CheckCount()
{
	int32 count = PoseCount();
	if (count != fLastCount) {
		fLastCount = count;
		Invalidate(TextInvalRect());
	}
	TrySpinningBarberPole();
}

// A second start while the pole is on keeps the first deadline. Nothing is invalidated, since the
// pole is not visible yet. The lock is released only if it was taken here; a view without a window
// just sets its state.
void YCountView::StartBarberPole()
{
	YWindow* window = Window();
	bool locked = window != nullptr && window->Lock();
	if (!fShowingBarberPole) {
		fShowingBarberPole = true;
		fStartSpinningAfter = system_time() + kBarberPoleDelay;
	}
	if (locked)
		window->Unlock();
}

void YCountView::EndBarberPole()
{
	if (!fShowingBarberPole)
		return;
	fShowingBarberPole = false;
	fStartSpinningAfter = 0;
	// The whole view is redrawn, as text cut short to make room for the pole can be shown in full
	// again.
	Invalidate();
}

void YCountView::Pulse()
{
	TrySpinningBarberPole();
}

void YCountView::TrySpinningBarberPole()
{
	if (!fShowingBarberPole)
		return;
	if (fStartSpinningAfter != 0) {
		// A folder read within half a second never shows the pole.
		if (system_time() < fStartSpinningAfter)
			return;
		// Zero means the wait is over. The frame needs drawing once, so this step covers the outer
		// rectangle and later ones just the stripes.
		fStartSpinningAfter = 0;
		Invalidate(BarberPoleOuterRect());
		return;
	}
	Invalidate(BarberPoleInnerRect());
}

void YCountView::SetTypeAhead(const char* text)
{
	fTypeAhead = text != nullptr ? text : "";
	Invalidate();
}

YString YCountView::CountText(int32 count)
{
	if (count == 0)
		return YString("no items");
	if (count == 1)
		return YString("1 item");
	// The longest result, "-2147483648 items", takes 18 bytes with its terminator.
	char text[32];
	snprintf(text, sizeof(text), "%" PRId32 " items", count);
	return YString(text);
}

YString YCountView::Text() const
{
	return IsTypingAhead() ? fTypeAhead : CountText(PoseCount());
}

// Leaves room for the pole: in a view whose right edge is 100 the text ends at 86, and the pole's
// frame starts at 89.
YRect YCountView::TextInvalRect() const
{
	YRect result = Bounds();
	result.InsetBy(4, 1);
	result.top++;
	result.right -= 10;
	return result;
}

YRect YCountView::BarberPoleInnerRect() const
{
	YRect result = Bounds();
	result.InsetBy(3, 4);
	result.left = result.right - 7;
	result.bottom = result.top + 7;
	return result;
}

YRect YCountView::BarberPoleOuterRect() const
{
	YRect result = BarberPoleInnerRect();
	result.InsetBy(-1, -1);
	return result;
}

void YCountView::Draw(YRect)
{
	YRect bounds = Bounds();
	YRect textRect = TextInvalRect();
	YString text = Text();
	// The source is a temporary copy, so the string being written is not also the one being read.
	if (BarberPoleVisible())
		TruncString(&text, YString(text).String(), this, textRect.Width());

	SetHighColor(IsTypingAhead() ? tint_color(ui_color(Y_PANEL_BACKGROUND_COLOR), 1.555f) : kText);
	MovePenTo(textRect.LeftBottom());
	DrawString(text.String());

	bounds.top++;
	SetHighColor(kLight);
	StrokeLine(bounds.LeftTop(), bounds.RightTop());
	StrokeLine(bounds.LeftTop(), bounds.LeftBottom());
	bounds.top--;
	// Drawn after the light lines, so the shadow covers the last pixel of the upper light line at
	// the right edge.
	SetHighColor(kShadow);
	StrokeLine(bounds.LeftTop(), bounds.RightTop());
	StrokeLine(bounds.RightTop(), bounds.RightBottom());

	if (!BarberPoleVisible())
		return;
	YRect outer = BarberPoleOuterRect();
	SetHighColor(kShadow);
	StrokeLine(outer.LeftBottom(), outer.LeftTop());
	StrokeLine(outer.LeftTop(), outer.RightTop());
	SetHighColor(kLight);
	StrokeLine(outer.RightTop(), outer.RightBottom());
	StrokeLine(outer.RightBottom(), outer.LeftBottom());

	YRect inner = BarberPoleInnerRect();
	if (fBarberPoleMap != nullptr) {
		// The bitmap starts up to 5 pixels above the inner rectangle, and the clipping keeps that
		// part off the frame. Pushing the state confines the clipping to this one drawing.
		PushState();
		YRegion clip(inner);
		ConstrainClippingRegion(&clip);
		DrawBitmap(fBarberPoleMap.get(), YPoint(inner.left, inner.top - fLastBarberPoleOffset));
		PopState();
	}
	// The stripes take six positions, 5 down to 0.
	fLastBarberPoleOffset -= 1;
	// A step from 0 gives -1, which goes back to 5. Because the step is taken here, any redraw
	// with the pole visible moves the stripes, not just a pulse.
	if (fLastBarberPoleOffset < 0)
		fLastBarberPoleOffset = kBarberPolePhases;
}

void YCountView::MouseDown(YPoint)
{
	YWindow* window = Window();
	PoseViewHost* host = dynamic_cast<PoseViewHost*>(window);
	// This also covers a view with no window, as the cast of null gives null.
	if (host == nullptr)
		return;
	window->Activate();
	window->UpdateIfNeeded();
	if (fPoseView == nullptr || fPoseView->IsFilePanel() || fPoseView->TargetModel() == nullptr ||
	    fPoseView->TargetModel()->IsRoot())
		return;
	YRect bounds = Bounds();
	host->PopUpFolderMenu(ConvertToScreen(YPoint(bounds.left, bounds.bottom + 3)),
	                      ConvertToScreen(bounds));
}

} // namespace YPrivate
