/*
 * Draws the strip of column titles above the list and turns presses in it into sorting, resizing,
 * moving or removing columns. YTitleView owns the titles, and each title works out its place from
 * its column whenever asked, so a changed width needs no update here. MouseDown follows a press in
 * a loop of its own and feeds a ColumnTrackState, either for resizing or for dragging, ending it
 * with Clicked or Done. The states change columns through the pose view, which can replace the
 * titles, so a title pointer must be looked up again after such a call.
 */
#include "poseview/TitleView.h"

#include "poseview/PoseView.h"
#include "poseview/PoseViewHost.h"
#include "poseview/ViewState.h"

#include "app/Message.h"
#include "interface/Font.h"
#include "interface/InterfaceDefs.h"
#include "interface/PopUpMenu.h"
#include "interface/Window.h"
#include "kernel/OS.h"
#include "support/DataIO.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace YPrivate {

namespace {

constexpr rgb_color kTitleBackground = {220, 220, 220, 255};
constexpr rgb_color kDarkTitleBackground = {180, 180, 180, 255};
constexpr rgb_color kHighlightColor = {100, 100, 210, 255};
constexpr rgb_color kLightGray = {150, 150, 150, 255};
constexpr rgb_color kGray = {100, 100, 100, 255};
constexpr rgb_color kDarkGray = {70, 70, 70, 255};
constexpr rgb_color kWhite = {255, 255, 255, 255};
constexpr rgb_color kBlack = {0, 0, 0, 255};

// How often the mouse is read while a title or an edge is dragged.
constexpr bigtime_t kTrackingPause = 15000;

bigtime_t ClickSpeed()
{
	// Half a second stands in if the system's setting cannot be read.
	bigtime_t interval = 500000;
	get_click_speed(&interval);
	return interval;
}

// ---- Tracking a press in the strip ----

class ColumnTrackState
{
public:
	// The view and the title are borrowed. MouseDown calls MouseMoved while the press is a drag,
	// and finally Done after a drag or Clicked after a still press.
	ColumnTrackState(YTitleView* view, YColumnTitle* title, YPoint where)
	    : fTitleView(view), fTitle(title), fLastPoint(where)
	{
	}
	virtual ~ColumnTrackState() = default;

	void MouseMoved(YPoint where, uint32 buttons)
	{
		// Movement that would change nothing is dropped before it reaches Moved, and fLastPoint
		// then stays as it was.
		if (!ValueChanged(where))
			return;
		Moved(where, buttons);
		fLastPoint = where;
	}
	virtual void Moved(YPoint where, uint32 buttons) = 0;
	virtual void Clicked(YPoint where, uint32 buttons) = 0;
	virtual void Done(YPoint where) = 0;
	virtual bool ValueChanged(YPoint where) = 0;

protected:
	YTitleView* fTitleView;
	YColumnTitle* fTitle;
	YPoint fLastPoint;
};

// This and StrokeInLowColor are passed to ResizeColumn as a pair, one to draw the guide line and
// one to erase it. Both put the view's high colour back.
void StrokeInHighlight(YPoseView* view, YPoint from, YPoint to)
{
	rgb_color old = view->HighColor();
	view->SetHighColor(kHighlightColor);
	view->StrokeLine(from, to);
	view->SetHighColor(old);
}

void StrokeInLowColor(YPoseView* view, YPoint from, YPoint to)
{
	rgb_color old = view->HighColor();
	view->SetHighColor(view->LowColor());
	view->StrokeLine(from, to);
	view->SetHighColor(old);
}

class ColumnResizeState : public ColumnTrackState
{
public:
	// The grab offset is the distance from the mouse to the column's right edge, which keeps the
	// edge from jumping to the mouse. With offset 100, width 80 and a press at 183 it is -3, so
	// moving to 193 gives a width of 90.
	ColumnResizeState(YTitleView* view, YColumnTitle* title, YPoint where)
	    : ColumnTrackState(view, title, where),
	      fGrabOffset(title->Column()->Offset() + title->Column()->Width() - where.x)
	{
		YColumn* column = title->Column();
		YPoseView* poseView = view->PoseView();
		fLastLineDrawPos = column->Offset() + column->Width() + 5;
		YRect bounds = poseView->Bounds();
		StrokeInHighlight(poseView, YPoint(fLastLineDrawPos, bounds.top),
		                  YPoint(fLastLineDrawPos, bounds.bottom));
	}

	bool ValueChanged(YPoint where) override
	{
		// The compared width is already held at the minimum, so dragging further left beyond it
		// causes no more redraws.
		return _NewWidth(where) != fTitle->Column()->Width();
	}

	void Moved(YPoint where, uint32) override
	{
		YColumn* column = fTitle->Column();
		// The line's position is passed by address so that it stays current for _UndrawLine.
		fTitleView->PoseView()->ResizeColumn(column, _NewWidth(where), &fLastLineDrawPos,
		                                     &StrokeInHighlight, &StrokeInLowColor);
		YRect bounds = fTitleView->Bounds();
		bounds.left = column->Offset();
		fTitleView->Draw(bounds, false, nullptr);
	}

	// The width was applied during the moves, so both endings only have to take the guide line
	// away.
	void Clicked(YPoint, uint32) override { _UndrawLine(); }
	void Done(YPoint) override { _UndrawLine(); }

private:
	float _NewWidth(YPoint where) const
	{
		return std::max(kMinTitleColumnWidth, where.x + fGrabOffset - fTitle->Column()->Offset());
	}

	void _UndrawLine()
	{
		// A negative position means that no line is drawn, so a second call does nothing.
		if (fLastLineDrawPos < 0)
			return;
		YPoseView* poseView = fTitleView->PoseView();
		YRect bounds = poseView->Bounds();
		StrokeInLowColor(poseView, YPoint(fLastLineDrawPos, bounds.top),
		                 YPoint(fLastLineDrawPos, bounds.bottom));
		fLastLineDrawPos = -1;
	}

	float fLastLineDrawPos = -1;
	float fGrabOffset;
};

class ColumnDragState : public ColumnTrackState
{
public:
	// Starting the grab offset at the press makes the outline's shift zero at first. The title is
	// shown pressed at once, before it is known whether this is a click or a drag.
	ColumnDragState(YTitleView* view, YColumnTitle* title, YPoint where)
	    : ColumnTrackState(view, title, where), fGrabOffset(where.x)
	{
		fTitleView->Draw(fTitleView->Bounds(), false, fTitle);
	}

	// Each move counts, since the outline follows the mouse and leaving the strip matters too.
	bool ValueChanged(YPoint) override { return true; }

	void Moved(YPoint where, uint32) override
	{
		YRect bounds = fTitleView->Bounds();
		bool inside = bounds.Contains(where);
		YColumnTitle* over = inside ? fTitleView->FindColumnTitle(where) : nullptr;
		YRect nearBounds = bounds;
		// The negative inset adds 10 above and below the strip, so small slips do not remove the
		// column: y = -8 is still near, y = -12 is not. The sides get no such margin.
		nearBounds.InsetBy(0, -10);
		bool near = inside || nearBounds.Contains(where);
		if (fDraggedOut) {
			// Back in the strip: the column comes back after the one under
			// the mouse.
			if (inside)
				_Reinsert(where, over);
			return;
		}
		if (!near) {
			_DragOut();
			return;
		}
		if (over == nullptr || over == fTitle) {
			_DrawOutline(where);
			return;
		}
		YRect own = fTitle->Bounds();
		YRect other = over->Bounds();
		// A title to the left of the other swaps at once. One to the right waits until the mouse
		// is where it will land: if it is 60 wide and the other spans 100 to 300, it swaps only
		// below 160. This stops a narrow title from swapping back and forth over a wide one.
		bool swap = own.right <= other.left || where.x < other.left + own.Width();
		if (!swap) {
			_DrawOutline(where);
			return;
		}
		YColumn* moved = fTitle->Column();
		// Takes off the old left edge and adds the new one, so the mouse keeps its spot in the
		// title. A press at 130 in a title starting at 100 is 30 inside; once the title starts at
		// 20, the offset is 50.
		fGrabOffset -= own.left;
		fTitleView->PoseView()->MoveColumnTo(moved, over->Column());
		fTitle = fTitleView->FindColumnTitle(moved);
		fGrabOffset += fTitle->Bounds().left;
		_DrawOutline(where);
	}

	void Clicked(YPoint, uint32) override
	{
		YPoseView* poseView = fTitleView->PoseView();
		const YViewState* state = poseView->ViewState();
		const uint32 clicked = fTitle->Column()->AttrHash();
		const uint32 primary = state->PrimarySort();
		const uint32 secondary = state->SecondarySort();
		const bool shift = (modifiers() & Y_SHIFT_KEY) != 0;
		// A plain click on the primary key's title reverses the order, and Shift there exchanges
		// both keys if a secondary one is set. On another title a plain click makes it primary,
		// while Shift makes it secondary or, if it already is, clears that key. A hash of 0 stands
		// for no secondary key.
		if (clicked == primary) {
			if (shift && secondary != 0) {
				poseView->SetPrimarySort(secondary);
				poseView->SetSecondarySort(clicked);
			} else {
				poseView->SetReverseSort(!state->ReverseSort());
			}
		} else if (shift) {
			poseView->SetSecondarySort(clicked == secondary ? 0 : clicked);
		} else {
			poseView->SetPrimarySort(clicked);
		}
		// A plain click on the secondary key's title has just made it primary as well, so the
		// duplicate is cleared before sorting.
		if (state->SecondarySort() == state->PrimarySort())
			poseView->SetSecondarySort(0);
		fTitleView->Draw(fTitleView->Bounds(), false, nullptr);
		poseView->SortPoses();
		poseView->Invalidate();
	}

	void Done(YPoint) override { fTitleView->Draw(fTitleView->Bounds(), false, nullptr); }

private:
	// Takes the column out, kept in the stream; the last column stays.
	void _DragOut()
	{
		YColumn* column = fTitle->Column();
		// Emptied first, so that a longer archive from an earlier drag leaves no tail. The column
		// is written before RemoveColumn, after which it is not touched again.
		fArchive.SetSize(0);
		fArchive.Seek(0, SEEK_SET);
		column->ArchiveToStream(&fArchive);
		float left = fTitle->Bounds().left;
		// A refused removal leaves the drag as it was, and the next move outside tries again.
		if (!fTitleView->PoseView()->RemoveColumn(column, false))
			return;
		// The titles were made anew.
		fTitle = nullptr;
		// From here on the offset is relative to the title's left edge; _Reinsert adds the new
		// left edge to make it a strip position again.
		fGrabOffset -= left;
		fDraggedOut = true;
		fTitleView->Draw(fTitleView->Bounds(), false, nullptr);
	}

	void _Reinsert(YPoint where, YColumnTitle* over)
	{
		// Writing left the stream at its end, so it is rewound before reading. The column that
		// comes back is a new object, and if none can be made the state stays dragged out.
		fArchive.Seek(0, SEEK_SET);
		YColumn* column = YColumn::InstantiateFromStream(&fArchive);
		if (column == nullptr)
			return;
		fDraggedOut = false;
		fTitleView->PoseView()->AddColumn(column, over != nullptr ? over->Column() : nullptr);
		fTitle = fTitleView->FindColumnTitle(column);
		if (fTitle == nullptr)
			return;
		fGrabOffset += fTitle->Bounds().left;
		_DrawOutline(where);
	}

	void _DrawOutline(YPoint where)
	{
		if (fTitle == nullptr)
			return;
		YRect outline = fTitle->Bounds();
		// The shift is how far the mouse has moved from its spot in the title: grabbed at 130 and
		// now at 145, the outline stands 15 to the right.
		outline.OffsetBy(where.x - fGrabOffset, 0);
		outline.InsetBy(1, 1);
		fTitleView->Draw(fTitleView->Bounds(), false, fTitle, &outline);
	}

	float fGrabOffset;
	bool fDraggedOut = false;
	YMallocIO fArchive;
};

} // namespace

// ---- One title ----

YRect YColumnTitle::Bounds() const
{
	// Reaches 10 before the column and 5 past it: a column at 100 that is 80 wide has a title from
	// 90 to 185.
	return YRect(fColumn->Offset() - 10, 0, fColumn->Offset() + fColumn->Width() + 5,
	             kTitleViewHeight);
}

bool YColumnTitle::InColumnResizeArea(YPoint where) const
{
	YRect edge = Bounds();
	// The area extends 6 to either side of the right edge, 179 to 191 for an edge at 185. It goes
	// beyond the title itself, so a press there can belong to this edge while lying outside its
	// bounds.
	edge.left = edge.right - 6;
	edge.right += 6;
	return edge.Contains(where);
}

void YColumnTitle::Draw(YView* view, bool pressed)
{
	YRect bounds = Bounds();
	view->SetHighColor(pressed ? kDarkTitleBackground : kTitleBackground);
	view->FillRect(bounds);

	YString title(fColumn->Title());
	view->TruncateString(&title, Y_TRUNCATE_END, bounds.Width() - 15);
	// Measured after the truncation, because alignment and the sort line both depend on the width
	// really drawn.
	float width = view->StringWidth(title.String());
	YPoint location(bounds.left + 11, 12);
	if (fColumn->Alignment() == 1)
		location.x = bounds.right - width - 5;
	else if (fColumn->Alignment() == 2)
		location.x = (bounds.left + bounds.right) / 2 - width / 2;
	view->SetHighColor(kBlack);
	view->DrawString(title.String(), location);

	// The sort marks: a line under the primary key's title, a dotted one
	// under the secondary key's.
	const YViewState* state = fParent->PoseView()->ViewState();
	YPoint from(location.x - 1, location.y + 1);
	YPoint to(location.x + width - 1, location.y + 1);
	if (fColumn->AttrHash() == state->PrimarySort())
		view->StrokeLine(from, to);
	else if (fColumn->AttrHash() == state->SecondarySort())
		view->StrokeLine(from, to, Y_MIXED_COLORS);

	view->SetHighColor(kGray);
	view->StrokeRect(bounds);
	YRect inner = bounds.InsetByCopy(1, 1);
	view->SetHighColor(kLightGray);
	view->StrokeLine(inner.LeftBottom(), inner.RightBottom());
	view->StrokeLine(inner.RightBottom(), inner.RightTop());
	// Light upper and left edges make the title look raised; dark ones make it look pushed in.
	view->SetHighColor(pressed ? kDarkGray : kWhite);
	view->StrokeLine(inner.LeftTop(), inner.RightTop());
	view->StrokeLine(inner.LeftTop(), inner.LeftBottom());
}

// ---- The strip ----

YTitleView::YTitleView(YRect frame, YPoseView* view)
    : YView(frame, "TitleView", Y_FOLLOW_LEFT_RIGHT | Y_FOLLOW_TOP, Y_WILL_DRAW), fPoseView(view),
      fTitleList(10, true), fHorizontalResizeCursor(Y_CURSOR_ID_RESIZE_EAST_WEST)
{
	SetHighColor(kTitleBackground);
	SetLowColor(kTitleBackground);
	SetViewColor(kTitleBackground);
	// A copy of the system font is resized, so the shared one keeps its size.
	YFont font(*oz_plain_font);
	font.SetSize(9);
	SetFont(&font);
	Reset();
}

YTitleView::~YTitleView()
{
	// The back pointer is cleared only if it still names this strip, so that another strip set
	// there is kept.
	if (fPoseView != nullptr && fPoseView->fTitleView == this)
		fPoseView->fTitleView = nullptr;
}

void YTitleView::Orphan()
{
	// Cuts the strip off from its pose view. The titles go too, as they point to columns, and
	// MouseDown does nothing from then on.
	fPoseView = nullptr;
	fPreviouslyClickedColumnTitle = nullptr;
	fTitleList.MakeEmpty();
}

void YTitleView::Reset()
{
	// The remembered title is about to be deleted with the list, so the pointer is dropped first.
	fPreviouslyClickedColumnTitle = nullptr;
	fTitleList.MakeEmpty();
	if (fPoseView != nullptr) {
		for (int32 i = 0; i < fPoseView->CountColumns(); i++)
			fTitleList.AddItem(new YColumnTitle(this, fPoseView->ColumnAt(i)));
	}
	Invalidate();
}

void YTitleView::AddTitle(YColumn* column, const YColumn* after)
{
	// The title goes to the end when after is null or has no title here.
	int32 index = fTitleList.CountItems();
	if (YColumnTitle* previous = after != nullptr ? FindColumnTitle(after) : nullptr)
		index = fTitleList.IndexOf(previous) + 1;
	fTitleList.AddItem(new YColumnTitle(this, column), index);
	Invalidate();
}

void YTitleView::RemoveTitle(YColumn* column)
{
	if (YColumnTitle* title = FindColumnTitle(column)) {
		// Forgotten before the title leaves the list, or the next press on an edge would work with
		// a stale pointer.
		if (fPreviouslyClickedColumnTitle == title)
			fPreviouslyClickedColumnTitle = nullptr;
		fTitleList.RemoveItem(title);
	}
	Invalidate();
}

YColumnTitle* YTitleView::FindColumnTitle(const YColumn* column) const
{
	for (int32 i = 0; i < fTitleList.CountItems(); i++) {
		if (fTitleList.ItemAt(i)->Column() == column)
			return fTitleList.ItemAt(i);
	}
	return nullptr;
}

YColumnTitle* YTitleView::FindColumnTitle(YPoint where) const
{
	// The first match in strip order wins where bounds overlap; null means that the point is on no
	// title.
	for (int32 i = 0; i < fTitleList.CountItems(); i++) {
		if (fTitleList.ItemAt(i)->Bounds().Contains(where))
			return fTitleList.ItemAt(i);
	}
	return nullptr;
}

YColumnTitle* YTitleView::InColumnResizeArea(YPoint where) const
{
	for (int32 i = 0; i < fTitleList.CountItems(); i++) {
		if (fTitleList.ItemAt(i)->InColumnResizeArea(where))
			return fTitleList.ItemAt(i);
	}
	return nullptr;
}

void YTitleView::Draw(YRect update)
{
	// The view colour has already filled the background on a system redraw, so the clearing fill
	// is left out.
	Draw(update, true, nullptr);
}

// The whole strip is painted whatever rectangle is passed. The pressed title is only compared, so
// null simply means that none is pressed, and the outline comes last to lie over the titles.
void YTitleView::Draw(YRect, bool updateOnly, const YColumnTitle* pressed, const YRect* outline)
{
	YRect bounds = Bounds();
	if (!updateOnly) {
		SetHighColor(LowColor());
		FillRect(bounds);
	}
	SetHighColor(kGray);
	StrokeLine(bounds.LeftTop(), bounds.RightTop());
	StrokeLine(bounds.LeftBottom(), bounds.RightBottom());
	YRect inner = bounds.InsetByCopy(0, 1);
	SetHighColor(kLightGray);
	StrokeLine(inner.LeftBottom(), inner.RightBottom());
	SetHighColor(kWhite);
	StrokeLine(inner.LeftTop(), inner.RightTop());

	// Both start at the opposite end, so the first title sets them. They then mark the outer edges
	// of all titles, where the two closing lines are drawn.
	float minX = bounds.right;
	float maxX = bounds.left;
	for (int32 i = 0; i < fTitleList.CountItems(); i++) {
		YColumnTitle* title = fTitleList.ItemAt(i);
		title->Draw(this, title == pressed);
		minX = std::min(minX, title->Bounds().left);
		maxX = std::max(maxX, title->Bounds().right);
	}
	SetHighColor(kGray);
	StrokeLine(YPoint(minX - 1, bounds.top), YPoint(minX - 1, bounds.bottom));
	SetHighColor(kWhite);
	StrokeLine(YPoint(maxX + 1, bounds.top), YPoint(maxX + 1, bounds.bottom));
	if (outline != nullptr) {
		SetHighColor(kHighlightColor);
		StrokeRect(*outline);
	}
	SetHighColor(LowColor());
}

void YTitleView::MouseMoved(YPoint where, uint32 transit, const YMessage* message)
{
	if (transit == Y_EXITED_VIEW || transit == Y_OUTSIDE_VIEW || Window() == nullptr)
		SetViewCursor(Y_CURSOR_SYSTEM_DEFAULT);
	else if (Window()->IsActive() && InColumnResizeArea(where) != nullptr)
		SetViewCursor(&fHorizontalResizeCursor);
	else
		SetViewCursor(Y_CURSOR_SYSTEM_DEFAULT);
	YView::MouseMoved(where, transit, message);
}

void YTitleView::_ShowAttributesMenu(YPoint where)
{
	auto* host = dynamic_cast<PoseViewHost*>(Window());
	if (host == nullptr)
		return;
	// Shown synchronously and deleted here, whatever is chosen (or nothing).
	std::unique_ptr<YPopUpMenu> menu(new YPopUpMenu("Attributes", false, false));
	menu->SetFont(oz_plain_font);
	host->FillAttributesMenu(menu.get());
	if (menu->CountItems() == 0)
		return;
	menu->SetTargetForItems(fPoseView);
	// The menu opens in screen coordinates, hence the conversion. The chosen item sends its
	// message to the pose view set as target above.
	menu->Go(ConvertToScreen(where), true, false);
}

void YTitleView::MouseDown(YPoint where)
{
	if (fPoseView == nullptr || Window() == nullptr)
		return;
	if (!Window()->IsActive()) {
		Window()->Activate();
		return;
	}
	// Ends a running edit before the titles are looked up and before any column can change.
	fPoseView->CommitActivePose(true);

	YColumnTitle* title = FindColumnTitle(where);
	YColumnTitle* resizedTitle = InColumnResizeArea(where);
	YPoint ignored;
	uint32 buttons = 0;
	GetMouse(&ignored, &buttons, false);
	// The press message is read after the live state, because a quick release may already have
	// changed the latter.
	if (YMessage* current = Window()->CurrentMessage())
		current->FindInt32("buttons", reinterpret_cast<int32*>(&buttons));

	if ((buttons & Y_SECONDARY_MOUSE_BUTTON) != 0) {
		_ShowAttributesMenu(where);
		return;
	}
	const bigtime_t clickSpeed = ClickSpeed();
	if (resizedTitle != nullptr) {
		const bigtime_t now = system_time();
		bool fit =
		    (buttons & Y_TERTIARY_MOUSE_BUTTON) != 0 ||
		    (fPreviouslyClickedColumnTitle != nullptr && now - fPreviousLeftClickTime < clickSpeed);
		if (fit) {
			// Cleared so that a third quick press does not count as another double click. If the
			// column cannot be fitted, the press goes on as an ordinary resize.
			fPreviouslyClickedColumnTitle = nullptr;
			if (fPoseView->ResizeColumnToWidest(resizedTitle->Column())) {
				Invalidate();
				return;
			}
		} else {
			fPreviousLeftClickTime = now;
			fPreviouslyClickedColumnTitle = resizedTitle;
		}
	}
	if (title == nullptr && resizedTitle == nullptr)
		return;

	std::unique_ptr<ColumnTrackState> state;
	// Resizing comes first where an edge area overlaps a title.
	if (resizedTitle != nullptr)
		state = std::make_unique<ColumnResizeState>(this, resizedTitle, where);
	else
		state = std::make_unique<ColumnDragState>(this, title, where);

	const bigtime_t pressed = system_time();
	bool moving = false;
	YPoint previous = where;
	YPoint point = where;
	for (;;) {
		GetMouse(&point, &buttons, true);
		if (buttons == 0)
			break;
		// A press becomes a drag once two readings differ by more than 1 in either direction, or
		// when it is held longer than the click interval. It stays one from then on, so a long
		// still press ends in Done and does not change the sorting.
		if (!moving &&
		    (std::fabs(point.x - previous.x) > 1 || std::fabs(point.y - previous.y) > 1 ||
		     system_time() - pressed > clickSpeed))
			moving = true;
		if (moving && point != previous)
			state->MouseMoved(point, buttons);
		previous = point;
		snooze(kTrackingPause);
	}
	if (moving) {
		state->Done(point);
		// A drag is no click: the press after it starts anew.
		fPreviouslyClickedColumnTitle = nullptr;
	} else {
		state->Clicked(point, 0);
	}
}

} // namespace YPrivate
