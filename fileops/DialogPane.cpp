// DialogPane, its view lists and the pane switch.
#include "fileops/DialogPane.h"

#include "services/SeparatorLine.h"

#include "app/Message.h"
#include "interface/InterfaceDefs.h"

#include <cmath>

namespace YPrivate {

namespace {

const char kSeparatorName[] = "separatorLine";
// Whether a view's bottom edge follows its parent's bottom. (Following the
// top also sets bits of Y_FOLLOW_BOTTOM, so a test of "any of its bits"
// would move panes and switches that follow the top.)
bool follows_bottom(uint32 resizingMode)
{
	// The rule for the bottom edge sits in bits 4 to 7 and is compared whole: 0x30 gives 3 and
	// passes, 0x10 gives 1 and fails although 1 and 3 share a bit.
	return ((resizingMode >> 4) & 0xF) == 3;
}

const rgb_color kBlack = {0, 0, 0, 255};
const rgb_color kNormalColor = {150, 150, 150, 255};
const rgb_color kHighlightColor = {100, 100, 0, 255};
const rgb_color kWhite = {255, 255, 255, 255};

} // namespace

// #pragma mark - ViewList

void ViewList::AddAll(YView* parent)
{
	for (int32 index = 0; index < CountItems(); index++)
		parent->AddChild(ItemAt(index));
}

void ViewList::RemoveAll(YView*)
{
	// This only detaches the views; they stay in the list, ready for the next AddAll.
	for (int32 index = 0; index < CountItems(); index++)
		ItemAt(index)->RemoveSelf();
}

// #pragma mark - DialogPane

DialogPane::DialogPane(YRect mode0Frame, YRect mode1Frame, int32 initialMode, const char* name,
                       uint32 resizeMask, uint32 flags)
    : YView(FrameForMode(initialMode, mode0Frame, mode1Frame, mode1Frame), name, resizeMask, flags),
      fMode(initialMode), fMode0Frame(mode0Frame), fMode1Frame(mode1Frame), fMode2Frame(mode1Frame),
      fSwitch(nullptr)
{
	_Init(initialMode);
}

DialogPane::DialogPane(YRect mode0Frame, YRect mode1Frame, YRect mode2Frame, int32 initialMode,
                       const char* name, uint32 resizeMask, uint32 flags)
    : YView(FrameForMode(initialMode, mode0Frame, mode1Frame, mode2Frame), name, resizeMask, flags),
      fMode(initialMode), fMode0Frame(mode0Frame), fMode1Frame(mode1Frame), fMode2Frame(mode2Frame),
      fSwitch(nullptr)
{
	_Init(initialMode);
}

void DialogPane::_Init(int32 initialMode)
{
	// The lists are still empty here, so this sets the size and, in mode 0, adds the separator.
	// Items come later through AddItem.
	SetMode(initialMode, true);
}

DialogPane::~DialogPane()
{
	// The lists own their views, shown or not; they must leave the pane
	// before it deletes its children.
	fMode2Items.RemoveAll(this);
	fMode1Items.RemoveAll(this);
}

YRect DialogPane::FrameForMode(int32 mode, YRect mode0Frame, YRect mode1Frame, YRect mode2Frame)
{
	switch (mode) {
	case 1:
		return mode1Frame;
	case 2:
		return mode2Frame;
	default:
		return mode0Frame;
	}
}

YRect DialogPane::FrameForMode(int32 mode) const
{
	return FrameForMode(mode, fMode0Frame, fMode1Frame, fMode2Frame);
}

YRect DialogPane::BoundsForMode(int32 mode) const
{
	// An unknown mode gives a rectangle of width and height -1, where FrameForMode would fall back
	// to mode 0.
	if (mode < 0 || mode > 2)
		return YRect(0, 0, -1, -1);
	YRect frame = FrameForMode(mode);
	frame.OffsetTo(0, 0);
	return frame;
}

void DialogPane::ResizeParentWindow(int32 fromMode, int32 toMode)
{
	if (Window() == nullptr)
		return;
	YRect from = BoundsForMode(fromMode);
	YRect to = BoundsForMode(toMode);
	// Both rectangles start at 0, 0, so the difference of their far edges is the growth: from
	// bottom 99 to bottom 249 the window grows by 150.
	float dx = to.right - from.right;
	float dy = to.bottom - from.bottom;
	if (dx != 0 || dy != 0)
		Window()->ResizeBy(dx, dy);
}

void DialogPane::_RemoveSeparator()
{
	if (YView* separator = FindView(kSeparatorName)) {
		separator->RemoveSelf();
		delete separator;
	}
}

void DialogPane::SetMode(int32 mode, bool initialSetup)
{
	if (!initialSetup && mode == fMode)
		return;
	int32 oldMode = fMode;
	fMode = mode;

	// A pane that follows the bottom is shifted when the window grows, and then grows itself, so
	// it must be moved back. With the window's bottom at 200 and the pane at 50 to 150, the space
	// below is 50. Growing by 100 shifts the pane to 150 to 250 and stretches it to 350 in a
	// window ending at 300: the space is -50, the change -100, and the pane ends at 50 to 250.
	bool keepsBottom = follows_bottom(ResizingMode()) && Window() != nullptr;
	int32 spaceBelow = 0;
	if (keepsBottom)
		spaceBelow = int32(Window()->Bounds().bottom - Frame().bottom);

	if (!initialSetup)
		ResizeParentWindow(oldMode, mode);
	YRect bounds = BoundsForMode(mode);
	ResizeTo(bounds.Width(), bounds.Height());

	if (keepsBottom) {
		int32 change = int32(Window()->Bounds().bottom - Frame().bottom) - spaceBelow;
		if (change != 0) {
			MoveBy(0, float(change));
			if (fSwitch != nullptr && follows_bottom(fSwitch->ResizingMode()))
				fSwitch->MoveBy(0, float(change));
		}
	}

	// Mode 1 shows the first list and mode 2 shows both, so each case adds or removes only the
	// difference: from 2 to 1 just the second list goes, from 0 to 2 both come. In the initial
	// setup oldMode equals mode and says nothing about what is shown.
	switch (mode) {
	case 0:
		if (oldMode >= 2 && !initialSetup)
			fMode2Items.RemoveAll(this);
		if (oldMode >= 1 && !initialSetup)
			fMode1Items.RemoveAll(this);
		_RemoveSeparator();
		Invalidate();
		AddChild(new SeparatorLine(YPoint(bounds.left, std::floor(bounds.Height() / 2)),
		                           bounds.Width(), false, kSeparatorName));
		break;
	case 1:
		if (oldMode < 2 || initialSetup)
			fMode1Items.AddAll(this);
		else
			fMode2Items.RemoveAll(this);
		_RemoveSeparator();
		Invalidate();
		break;
	case 2:
		fMode2Items.AddAll(this);
		if (oldMode < 1 || initialSetup)
			fMode1Items.AddAll(this);
		_RemoveSeparator();
		Invalidate();
		break;
	default:
		break;
	}
}

// The control must not be null. The pane keeps a bare pointer to it, which SetMode uses to move it
// along with the pane.
void DialogPane::SetSwitch(YControl* control)
{
	fSwitch = control;
	control->SetMessage(new YMessage(kSwitchMessage));
	control->SetTarget(this);
}

void DialogPane::AddItem(YView* view, int32 mode)
{
	if (mode == 1)
		fMode1Items.AddItem(view);
	else if (mode == 2)
		fMode2Items.AddItem(view);
	else
		return;
	// An item of mode 1 also shows in mode 2. An item of mode 2 added during mode 1 waits in its
	// list until SetMode(2).
	if (fMode >= mode)
		AddChild(view);
}

void DialogPane::AttachedToWindow()
{
	if (YView* parent = Parent()) {
		SetViewColor(parent->ViewColor());
		SetLowColor(parent->LowColor());
	}
	YView::AttachedToWindow();
}

void DialogPane::MessageReceived(YMessage* message)
{
	if (message->what != kSwitchMessage) {
		YView::MessageReceived(message);
		return;
	}
	int32 value = 0;
	// The control's value is the mode itself, so a PaneSwitch, which flips between 0 and 1, never
	// asks for mode 2.
	if (message->FindInt32("oz:value", &value) == Y_OK)
		SetMode(value, false);
}

// #pragma mark - PaneSwitch

PaneSwitch::PaneSwitch(YRect frame, const char* name, bool mirrored, uint32 resizeMask,
                       uint32 flags)
    : YControl(frame, name, nullptr, nullptr, resizeMask, flags), fMirrored(mirrored),
      fPressed(false)
{
}

void PaneSwitch::Draw(YRect)
{
	DrawInState(fPressed ? kPressed : Value() != 0 ? kOpen : kClosed);
	YRect bounds = Bounds();
	bool focused = IsFocus() && Window() != nullptr && Window()->IsActive();
	// Without focus both lines are drawn in the background colour, which wipes an earlier focus
	// mark.
	SetHighColor(focused ? keyboard_navigation_color() : ViewColor());
	StrokeLine(YPoint(bounds.left + 2, bounds.bottom - 1),
	           YPoint(bounds.right - 2, bounds.bottom - 1));
	SetHighColor(focused ? kWhite : ViewColor());
	StrokeLine(YPoint(bounds.left + 2, bounds.bottom), YPoint(bounds.right - 2, bounds.bottom));
}

void PaneSwitch::MouseDown(YPoint)
{
	if (!IsEnabled())
		return;
	fPressed = true;
	MouseDownThread<PaneSwitch>::TrackMouse(this, &PaneSwitch::DoneTracking, &PaneSwitch::Track);
	Invalidate();
}

void PaneSwitch::Track(YPoint where, uint32)
{
	YRect near = Bounds();
	// A negative inset widens the area, so the pointer may stray 3 units outside before the press
	// is let go.
	near.InsetBy(-3, -3);
	bool inside = near.Contains(where);
	if (inside != fPressed) {
		fPressed = inside;
		Invalidate();
	}
}

void PaneSwitch::DoneTracking(YPoint where)
{
	fPressed = false;
	Invalidate();
	YRect near = Bounds();
	near.InsetBy(-3, -3);
	if (near.Contains(where)) {
		// Flipped before Invoke, so that the new value is in place when the message goes out.
		SetValue(!Value());
		Invoke();
	}
}

void PaneSwitch::DrawInState(int32 state)
{
	struct Line
	{
		float x0, y0, x1, y1;
	};
	// Each line is given by its two end points. A mirrored table replaces x by 10 - x, so 7, 1 to
	// 3, 5 becomes 3, 1 to 7, 5. The open arrow is symmetric about x = 5 and needs no mirrored
	// form.
	static const Line kClosedOutline[] = {{7, 1, 7, 9}, {7, 1, 3, 5}, {3, 5, 7, 9}};
	static const Line kClosedFill[] = {{6, 3, 6, 7}, {5, 4, 5, 6}, {5, 5, 4, 5}};
	static const Line kClosedMirroredOutline[] = {{3, 1, 3, 9}, {3, 1, 7, 5}, {7, 5, 3, 9}};
	static const Line kClosedMirroredFill[] = {{4, 3, 4, 7}, {5, 4, 5, 6}, {5, 5, 6, 5}};
	static const Line kPressedOutline[] = {{9, 7, 3, 7}, {3, 1, 3, 7}, {9, 7, 3, 1}};
	static const Line kPressedFill[] = {{7, 6, 4, 6}, {6, 5, 4, 5}, {5, 4, 4, 4}, {4, 3, 4, 4}};
	static const Line kPressedMirroredOutline[] = {{1, 7, 7, 7}, {7, 1, 7, 7}, {1, 7, 7, 1}};
	static const Line kPressedMirroredFill[] = {
	    {3, 6, 6, 6}, {4, 5, 6, 5}, {5, 4, 6, 4}, {6, 3, 6, 4}};
	static const Line kOpenOutline[] = {{1, 3, 9, 3}, {1, 3, 5, 7}, {5, 7, 9, 3}};
	static const Line kOpenFill[] = {{3, 4, 7, 4}, {4, 5, 6, 5}, {5, 5, 5, 6}};

	const Line* outline = nullptr;
	const Line* fill = nullptr;
	// The pointers carry no length, so these counts must match the tables chosen below; only the
	// pressed fills have four lines.
	int32 outlines = 3;
	int32 fills = 3;
	switch (state) {
	case kClosed:
		outline = fMirrored ? kClosedMirroredOutline : kClosedOutline;
		fill = fMirrored ? kClosedMirroredFill : kClosedFill;
		break;
	case kPressed:
		outline = fMirrored ? kPressedMirroredOutline : kPressedOutline;
		fill = fMirrored ? kPressedMirroredFill : kPressedFill;
		fills = 4;
		break;
	case kOpen:
		outline = kOpenOutline;
		fill = kOpenFill;
		break;
	default:
		return;
	}
	SetDrawingMode(Y_OP_COPY);
	SetHighColor(ViewColor());
	// Clears the last state's arrow; all the points in the tables lie between 1 and 9, inside this
	// square.
	FillRect(YRect(0, 0, 10, 10));
	SetHighColor(kBlack);
	for (int32 i = 0; i < outlines; i++)
		StrokeLine(YPoint(outline[i].x0, outline[i].y0), YPoint(outline[i].x1, outline[i].y1));
	SetHighColor(state == kPressed ? kHighlightColor : kNormalColor);
	for (int32 i = 0; i < fills; i++)
		StrokeLine(YPoint(fill[i].x0, fill[i].y0), YPoint(fill[i].x1, fill[i].y1));
}

} // namespace YPrivate
