// The pose view's drawing (the rows or icons an update touches), its extent
// and scroll range, the order of the list (comparison, binary insertion,
// moving one pose, sorting all) with its sort keys, the closing and opening
// of rows, the resizing and moving of list columns, and the colours of
// desktop texts.
#include "poseview/PoseView.h"

#include "poseview/CountView.h"
#include "poseview/Pose.h"
#include "poseview/PoseViewLayout.h"
#include "poseview/TextWidget.h"
#include "poseview/TitleView.h"
#include "poseview/WidgetAttributeText.h"

#include "services/Model.h"
#include "services/OrchardSettings.h"
#include "services/ShellHooks.h"
#include "services/Utilities.h"

#include "app/Messenger.h"
#include "interface/Region.h"
#include "interface/Screen.h"
#include "interface/ScrollBar.h"
#include "interface/Window.h"

#include <algorithm>
#include <cmath>

namespace YPrivate {

namespace {

// Paints the view, works out its scroll range, and keeps the order of the rows and the layout of
// the columns. Bulk painting goes through DrawViewCommon, which in list mode places a row by its
// index times fListElemHeight, so an index must match fPoseList when it is used. Sorting and
// searching share Compare, which reads the keys held in fViewState; setting a key reorders nothing
// until SortPoses runs. Moving a row or resizing a column copies pixels already on screen and
// redraws only the strips left over, so the order of list changes, copies and redraws matters.
int ComparePoses(const YPose* a, const YPose* b, void* view)
{
	return static_cast<YPoseView*>(view)->Compare(const_cast<YPose*>(a), const_cast<YPose*>(b));
}

// The gap between two list columns, and the first column's offset.
constexpr float kColumnGap = 15;
constexpr float kFirstColumnOffset = 40;
constexpr float kMinColumnWidth = 20;

} // namespace

// ---- Drawing ----

void YPoseView::Draw(YRect update)
{
	// The desktop takes the screen's colour, which another program may have
	// changed.
	if (fIsDesktopWindow && Window() != nullptr) {
		rgb_color desktop = YScreen(Window()).DesktopColor();
		// The alpha is fixed before the comparison so that a difference in alpha alone does not
		// count as a new colour. Once the view has taken the colour, the next call finds it equal
		// and the Invalidate below does not repeat itself.
		desktop.alpha = 255;
		if (desktop != ViewColor()) {
			SetViewColor(desktop);
			SetLowColor(desktop);
			// Erased before this call with the old colour.
			Invalidate();
		}
	}
	DrawViewCommon(update, false);
	YRect band = fSelectionRect;
	if (fTransparentSelection && band.IsValid()) {
		SetDrawingMode(Y_OP_ALPHA);
		SetHighColor(255, 255, 255, 128);
		// A band without width or height is drawn as a single line, since it has no sides to
		// outline.
		if (band.Width() == 0 || band.Height() == 0)
			StrokeLine(band.LeftTop(), band.RightBottom());
		else
			StrokeRect(band);
		// The fill stays inside the outline. A band 2 wide shrinks to width 0 and is still filled;
		// one 1 wide becomes invalid and keeps only its outline.
		band.InsetBy(1, 1);
		if (band.IsValid()) {
			SetHighColor(fTransparentSelectionColor);
			FillRect(band);
		}
		SetDrawingMode(Y_OP_OVER);
	}
}

void YPoseView::DrawViewCommon(YRect updateRect, bool recalculateText)
{
	YRegion region;
	GetClippingRegion(&region);
	int32 count = fPoseList->CountItems();
	if (ViewMode() == kListMode) {
		// From the row above the update: a row's text may reach into the next.
		int32 row = std::max(int32(0), int32((updateRect.top - fListElemHeight) / fListElemHeight));
		// With rows 20 high and an update starting at 50, the first row drawn is int(30 / 20) = 1,
		// at y 20, although 50 lies in row 2. An update near the top gives a negative quotient,
		// which the maximum raises to row 0.
		float y = row * fListElemHeight;
		for (; row < count; row++) {
			YPose* pose = fPoseList->ItemAt(row);
			YRect frame = pose->CalcRect(YPoint(0, y), this, true);
			pose->Draw(frame, this, this, true, &region, YPoint(0, 0), pose->IsSelected(),
			           recalculateText);
			y += fListElemHeight;
			if (y >= updateRect.bottom)
				break;
		}
		return;
	}
	// Icons have no order by position, so each pose is tested against the clipping region rather
	// than the update rect. The request to recalculate texts applies to list mode only.
	for (int32 i = 0; i < count; i++) {
		YPose* pose = fPoseList->ItemAt(i);
		YRect frame = pose->CalcRect(this);
		if (region.Intersects(frame))
			pose->Draw(frame, this, this, true, &region, YPoint(0, 0), pose->IsSelected(), false);
	}
}

void YPoseView::SynchronousUpdate(YRect rect, bool clipToRect)
{
	if (clipToRect) {
		YRegion clip(rect);
		ConstrainClippingRegion(&clip);
	}
	// Erased by hand, because drawing outside a regular update does not clear the background
	// first. The low colour is used, which Draw keeps equal to the view colour on the desktop.
	FillRect(rect, Y_SOLID_LOW);
	DrawViewCommon(rect, false);
	// The clipping set above would otherwise stay on the view and cut off later drawing.
	if (clipToRect)
		ConstrainClippingRegion(nullptr);
}

void YPoseView::DrawPose(YPose* pose, int32 index, bool fullDraw)
{
	YRect frame =
	    ViewMode() == kListMode ? CalcPoseRect(pose, index, fullDraw) : pose->CalcRect(this);
	// FIXME: a volume's pose with the space bar shown is only invalidated
	// once the bars are drawn.
	pose->Draw(frame, this, this, fullDraw, nullptr, YPoint(0, 0), pose->IsSelected(), false);
}

void YPoseView::ColumnRedraw(YRect updateRect)
{
	// The window shows what was drawn only once it is finished, so the rows
	// are drawn in place, erased first, without flicker.
	if (fPoseList->IsEmpty())
		return;
	SynchronousUpdate(updateRect, true);
}

void YPoseView::ShowBarberPole()
{
	// Also called on the add-poses thread, so it takes the window's lock.
	if (!LockLooper())
		return;
	if (fCountView != nullptr)
		fCountView->StartBarberPole();
	UnlockLooper();
}

void YPoseView::HideBarberPole()
{
	if (!LockLooper())
		return;
	if (fCountView != nullptr)
		fCountView->EndBarberPole();
	UnlockLooper();
}

// ---- Date formats ----

namespace {

const uint32 kDateFormatNotices[] = {'Date'};

} // namespace

void YPoseView::StartWatchDateFormatChange()
{
	// The flag keeps the registration single however many time columns are added. It is set only
	// after success, so a failed start can be tried again by a later call.
	if (fIsWatchingDateFormatChange)
		return;
	if (IsFilePanel()) {
		// A file panel runs in a client's process: it watches the running
		// shell's application.
		YMessenger shell(kOrchardSignature);
		if (!shell.IsValid() || YHandler::StartWatching(shell, 'Date') != Y_OK)
			return;
	} else if (!WatchApplicationNotices(this, kDateFormatNotices, 1, true)) {
		return;
	}
	fIsWatchingDateFormatChange = true;
}

void YPoseView::StopWatchDateFormatChange()
{
	if (!fIsWatchingDateFormatChange)
		return;
	if (IsFilePanel()) {
		YMessenger shell(kOrchardSignature);
		// The flag falls below even when the shell is gone, so a later start can register with a
		// new one.
		if (shell.IsValid())
			YHandler::StopWatching(shell, 'Date');
	} else {
		WatchApplicationNotices(this, kDateFormatNotices, 1, false);
	}
	fIsWatchingDateFormatChange = false;
}

void YPoseView::UpdateDateColumns(YMessage* notice)
{
	// Only fields present in the notice are written; the others keep their current setting.
	// Outside a file panel, or without a notice, the columns are just redrawn.
	if (IsFilePanel() && notice != nullptr) {
		// The shell's settings reach this process through the notice.
		OrchardSettings settings;
		int32 value;
		bool clock;
		if (notice->FindInt32("TimeFormatSeparator", &value) == Y_OK)
			settings.SetTimeFormatSeparator(static_cast<FormatSeparator>(value));
		if (notice->FindInt32("DateOrderFormat", &value) == Y_OK)
			settings.SetDateOrderFormat(static_cast<DateOrder>(value));
		if (notice->FindBool("24HrClock", &clock) == Y_OK)
			settings.SetClockTo24Hr(clock);
	}
	YRect bounds = Bounds();
	for (int32 i = 0; i < fColumnList.CountItems(); i++) {
		YColumn* column = fColumnList.ItemAt(i);
		if (column->AttrType() != Y_TIME_TYPE)
			continue;
		YRect columnRect(column->Offset(), bounds.top, column->Offset() + column->Width(),
		                 bounds.bottom);
		// The column's rect spans the full height of the view, so the rows in sight are all drawn,
		// with their texts worked out anew.
		DrawViewCommon(columnRect, true);
	}
}

bool YPoseView::HasTimeColumn() const
{
	for (int32 i = 0; i < fColumnList.CountItems(); i++) {
		if (fColumnList.ItemAt(i)->AttrType() == Y_TIME_TYPE)
			return true;
	}
	return false;
}

// ---- Extent and scrolling ----

YRect YPoseView::Extent() const
{
	YPoint leftTop = LeftTop();
	if (ViewMode() == kListMode) {
		// The list's extent follows from the last column's right edge and the row count, so it is
		// right as soon as fPoseList or the columns change, with no stored value to refresh.
		YColumn* last = LastColumn();
		if (last == nullptr)
			return YRect(leftTop, leftTop);
		return YRect(0, 0, last->Offset() + last->Width(),
		             fListElemHeight * fPoseList->CountItems());
	}
	YRect extent = fExtent;
	extent.left -= fOffset.x;
	extent.top -= fOffset.y;
	extent.right += fOffset.x;
	extent.bottom += fOffset.y;
	// An extent that is not valid, as when there is nothing to enclose, collapses to a point at
	// the current scroll position.
	if (!extent.IsValid())
		return YRect(leftTop, leftTop);
	return extent;
}

void YPoseView::RecalcExtent()
{
	fExtent = kEmptyExtent;
	for (int32 i = 0; i < fPoseList->CountItems(); i++)
		fExtent = fExtent | fPoseList->ItemAt(i)->CalcRect(this);
}

void YPoseView::RemoveFromExtent(YRect rect)
{
	// A rect strictly inside the extent touches none of its edges, so removing it cannot shrink
	// the extent. Otherwise all poses are measured again; the removed one must already be out of
	// fPoseList or it would be counted once more.
	if (fExtent.left < rect.left && fExtent.right > rect.right && fExtent.top < rect.top &&
	    fExtent.bottom > rect.bottom)
		return;
	RecalcExtent();
}

YRect YPoseView::CalcPoseRect(const YPose* pose, int32 index, bool minimal) const
{
	return pose->CalcRect(YPoint(0, index * fListElemHeight), this, minimal);
}

void YPoseView::UpdateScrollRange()
{
	if (!LockLooper())
		return;
	YRect bounds = Bounds();
	YPoint leftTop = LeftTop();
	YRect extent = Extent();
	UnlockLooper();

	YScrollBar* bars[2] = {ScrollBar(Y_HORIZONTAL), ScrollBar(Y_VERTICAL)};
	// Both limits include the current position, so a shrinking extent does not push it out of
	// range. With an extent from 0 to 1000 and a view showing 100 to 399, the vertical maximum is
	// 100 + 1000 - 399 = 701, the same figure as when scrolled to 0 to 299.
	float minimum[2] = {std::min(leftTop.x, extent.left), std::min(leftTop.y, extent.top)};
	float maximum[2] = {std::max(leftTop.x, leftTop.x + extent.right - bounds.right),
	                    std::max(leftTop.y, leftTop.y + extent.bottom - bounds.bottom)};
	float visible[2] = {bounds.Width(), bounds.Height()};
	YRect common = extent & bounds;
	YRect all = extent | bounds;
	// The share of the extent in sight: 0 to 299 of 0 to 1000 gives 0.299. The union in the
	// divisor also covers a view scrolled beyond the extent, and a zero size counts as fully
	// shown.
	float proportion[2] = {all.Width() > 0 ? std::max(common.Width(), 0.0f) / all.Width() : 1,
	                       all.Height() > 0 ? std::max(common.Height(), 0.0f) / all.Height() : 1};
	for (int32 i = 0; i < 2; i++) {
		if (bars[i] == nullptr)
			continue;
		float low, high;
		bars[i]->GetRange(&low, &high);
		if (low != minimum[i] || high != maximum[i]) {
			bars[i]->SetRange(minimum[i], maximum[i]);
			bars[i]->SetSteps(10, visible[i]);
		}
		if (bars[i]->Proportion() != proportion[i])
			bars[i]->SetProportion(proportion[i]);
	}
}

void YPoseView::SetScrollBarsTo(YPoint point)
{
	YScrollBar* horizontal = ScrollBar(Y_HORIZONTAL);
	YScrollBar* vertical = ScrollBar(Y_VERTICAL);
	// The bars are used only when both exist; with one or none, the view itself scrolls on both
	// axes.
	if (horizontal != nullptr && vertical != nullptr) {
		horizontal->SetValue(point.x);
		vertical->SetValue(point.y);
	} else {
		ScrollTo(point);
	}
}

// ---- Rows ----

void YPoseView::CloseGapInList(YRect* gapRect)
{
	// The pose must already be out of fPoseList, so one row is added back to reach the old end.
	// With rows 20 high, removing row 1 of 5 gives a gap from 20 to 80 + 20 = 100: the pixels at
	// 40 to 100 move to 20 to 80, and 80 to 100 is handed back for redrawing.
	gapRect->bottom = Extent().bottom + fListElemHeight;
	YRect bounds = Bounds();
	if (!gapRect->Intersects(bounds))
		return;
	YRect visible = *gapRect & bounds;
	YRect dest = visible;
	dest.bottom -= fListElemHeight;
	YRect source = dest;
	source.OffsetBy(0, fListElemHeight);
	if (source.Intersects(bounds) || dest.Intersects(bounds))
		CopyBits(source, dest);
	*gapRect = YRect(visible.left, visible.bottom - fListElemHeight, visible.right, visible.bottom);
}

void YPoseView::InsertPoseAfter(YPose*, int32* index, int32 orientation, YRect* invalid)
{
	// Orientation 1 means after the given row, so the caller's index is raised to the row that
	// opens. The pose must not be in fPoseList yet, as Extent is to end at the last old row; for
	// an insertion at the end the source has no height.
	if (orientation == 1)
		(*index)++;
	YRect bounds = Bounds();
	YRect source(bounds.left, *index * fListElemHeight, bounds.right,
	             std::max(Extent().bottom, *index * fListElemHeight));
	YRect dest = source;
	dest.OffsetBy(0, fListElemHeight);
	if (source.Intersects(bounds) || dest.Intersects(bounds))
		CopyBits(source, dest);
	if (invalid != nullptr)
		*invalid = YRect(bounds.left, source.top, bounds.right, dest.top);
}

// ---- Sorting ----

int YPoseView::Compare(YPose* a, YPose* b)
{
	YColumn* primary = ColumnFor(fViewState->PrimarySort());
	if (primary == nullptr)
		return 0;
	// Swapping before either comparison reverses the secondary order along with the primary one.
	if (fViewState->ReverseSort())
		std::swap(a, b);
	auto widgetOf = [this](YPose* pose, YColumn* column) {
		if (YTextWidget* widget = pose->WidgetFor(column->AttrHash()))
			return widget;
		// A row that has not been in sight may lack its widget, so it is asked for here, with an
		// opener for the model at hand.
		ModelNodeLazyOpener opener(pose->TargetModel(), false, true);
		return pose->WidgetFor(column, this, opener);
	};
	auto compareBy = [&](YColumn* column) {
		YTextWidget* first = widgetOf(a, column);
		YTextWidget* second = widgetOf(b, column);
		// A pose without a widget compares as equal to any other on this column, which lets the
		// secondary key decide.
		if (first == nullptr || second == nullptr)
			return 0;
		return first->Compare(*second, this);
	};
	int result = compareBy(primary);
	if (result != 0)
		return result;
	if (YColumn* secondary = ColumnFor(fViewState->SecondarySort()))
		return compareBy(secondary);
	return 0;
}

// Expects the list to be sorted by Compare already. False means the pose goes first, and on an
// empty list the index is left untouched; true means it goes right after the returned index.
bool YPoseView::BSearchList(YPose* pose, int32* index)
{
	int32 count = fPoseList->CountItems();
	if (count == 0)
		return false;
	if (Compare(pose, fPoseList->ItemAt(0)) <= 0) {
		*index = 0;
		return false;
	}
	// The first pose that the new one does not sort after; it goes before
	// that one, after every pose it sorts after.
	int32 low = 1;
	// With keys 10, 20, 20, 30 and a new 20, low and high run from 1 and 4 to 1 and 1, so the
	// index is 0 and the pose goes to row 1, ahead of its equals.
	int32 high = count;
	while (low < high) {
		int32 middle = low + (high - low) / 2;
		if (Compare(pose, fPoseList->ItemAt(middle)) > 0)
			low = middle + 1;
		else
			high = middle;
	}
	*index = low - 1;
	return true;
}

int32 YPoseView::_SortedIndex(YPose* pose)
{
	int32 index = 0;
	return BSearchList(pose, &index) ? index + 1 : 0;
}

void YPoseView::SortPoses()
{
	// The edit is committed before the rows move, because CommitActivePose works out the pose's
	// place from its index. Nothing is redrawn here; that is left to the caller.
	CommitActivePose(true);
	fPoseList->SortItems(ComparePoses, this);
}

void YPoseView::CheckPoseSortOrder(YPose* pose, int32 oldIndex)
{
	if (ViewMode() != kListMode)
		return;
	// Pending updates are drawn first, since the moves below copy pixels and would carry stale
	// ones along.
	if (YWindow* window = Window())
		window->UpdateIfNeeded();
	fPoseList->RemoveItem(pose, false);
	// The search runs without the pose, so it is not compared with itself, and the result counts
	// rows as they stand after the removal. Equal indexes therefore mean that the row stays where
	// it was and nothing needs drawing.
	int32 newIndex = _SortedIndex(pose);
	if (newIndex == oldIndex) {
		fPoseList->AddItem(pose, newIndex);
		return;
	}
	// The rows move by copying their pixels: the gap closes, the new row
	// opens, and the two strips left are drawn again.
	YRect strip = CalcPoseRect(pose, oldIndex, false);
	strip.left = Bounds().left;
	strip.right = Bounds().right;
	CloseGapInList(&strip);
	Invalidate(strip);
	YRect opened;
	int32 after = newIndex - 1;
	if (newIndex == 0)
		InsertPoseAfter(pose, &newIndex, 0, &opened);
	else
		InsertPoseAfter(pose, &after, 1, &opened);
	fPoseList->AddItem(pose, newIndex);
	Invalidate(opened);
}

void YPoseView::SetPrimarySort(uint32 attrHash)
{
	YColumn* column = ColumnFor(attrHash);
	// An attribute that has no column leaves the primary key as it was, whereas SetSecondarySort
	// clears its key to 0 in that case.
	if (column == nullptr)
		return;
	fViewState->SetPrimarySort(attrHash);
	fViewState->SetPrimarySortType(column->AttrType());
}

void YPoseView::SetSecondarySort(uint32 attrHash)
{
	YColumn* column = ColumnFor(attrHash);
	fViewState->SetSecondarySort(column != nullptr ? attrHash : 0);
	fViewState->SetSecondarySortType(column != nullptr ? column->AttrType() : 0);
}

void YPoseView::SetReverseSort(bool reverse)
{
	fViewState->SetReverseSort(reverse);
}

// ---- Columns ----

void YPoseView::_RelayColumns()
{
	// Offsets are rebuilt from the widths alone: a first column 100 wide at 40 puts the next at 40
	// + 100 + 15 = 155.
	float offset = kFirstColumnOffset;
	for (int32 i = 0; i < fColumnList.CountItems(); i++) {
		YColumn* column = fColumnList.ItemAt(i);
		column->SetOffset(offset);
		offset += column->Width() + kColumnGap;
	}
}

YPoint YPoseView::ResizeColumn(YColumn* column, float newWidth, float* lastLineDrawPos,
                               void (*drawLineFunc)(YPoseView*, YPoint, YPoint),
                               void (*undrawLineFunc)(YPoseView*, YPoint, YPoint))
{
	YRect bounds = Bounds();
	newWidth = std::max(newWidth, kMinColumnWidth);
	float oldRight = column->Offset() + column->Width() + 3;
	float newRight = column->Offset() + newWidth + 3;
	// Everything right of the column shifts as a block. Shrinking a column at 40 from 100 to 60 in
	// a view ending at 400 moves 143 to 400 onto 103 to 360 and uncovers 360 to 400. When the
	// column grows, the uncovered rect turns out inverted and is skipped below.
	YRect source(oldRight, bounds.top, bounds.right, bounds.bottom);
	YRect dest(newRight, bounds.top, bounds.right - oldRight + newRight, bounds.bottom);
	YRect uncovered(bounds.right - oldRight + newRight, bounds.top, bounds.right, bounds.bottom);
	YRect columnArea(column->Offset(), bounds.top, newRight, bounds.bottom);

	// Width and offsets change before any redraw, as the rows are drawn from them.
	column->SetWidth(newWidth);
	_RelayColumns();

	if (newRight < oldRight) {
		ColumnRedraw(columnArea);
		CopyBits(source, dest);
		if (drawLineFunc != nullptr) {
			drawLineFunc(this, YPoint(newRight + 2, bounds.top),
			             YPoint(newRight + 2, bounds.bottom));
			if (lastLineDrawPos != nullptr)
				*lastLineDrawPos = newRight + 2;
		}
	} else {
		// When growing, the copy comes first: the widened column area covers pixels of the next
		// column, which a redraw would wipe out before they had moved.
		CopyBits(source, dest);
		if (undrawLineFunc != nullptr && lastLineDrawPos != nullptr)
			undrawLineFunc(this, YPoint(*lastLineDrawPos, bounds.top),
			               YPoint(*lastLineDrawPos, bounds.bottom));
		if (drawLineFunc != nullptr && lastLineDrawPos != nullptr)
			*lastLineDrawPos = newRight + 2;
		ColumnRedraw(columnArea);
	}
	if (uncovered.right > uncovered.left)
		SynchronousUpdate(uncovered, true);
	fStateNeedsSaving = true;
	if (fTitleView != nullptr)
		fTitleView->Invalidate();
	return bounds.RightBottom();
}

bool YPoseView::ResizeColumnToWidest(YColumn* column)
{
	float widest = 0;
	for (int32 i = 0; i < fPoseList->CountItems(); i++) {
		// Only widgets that already exist are measured, so rows that have not been given this
		// column's text do not count. Without a measurable text the width stays and false is
		// returned.
		YTextWidget* widget = fPoseList->ItemAt(i)->WidgetFor(column->AttrHash());
		if (widget != nullptr)
			widest = std::max(widest, widget->PreferredWidth(this));
	}
	if (widest <= 0)
		return false;
	ResizeColumn(column, widest);
	return true;
}

void YPoseView::MoveColumnTo(YColumn* column, YColumn* target)
{
	int32 targetIndex = fColumnList.IndexOf(target);
	if (column == target || targetIndex < 0 || fColumnList.IndexOf(column) < 0)
		return;
	// Columns left of the smaller offset keep their place, so the redraw starts there.
	float kept = std::min(column->Offset(), target->Offset());
	fColumnList.RemoveItem(column, false);
	// The index was taken before the removal, so the column ends up in the target's old place.
	// From A B C D, moving A to C gives B C A D, and moving D to B gives A D B C.
	fColumnList.AddItem(column, targetIndex);
	_RelayColumns();
	YRect bounds = Bounds();
	Invalidate(YRect(kept, bounds.top, bounds.right, bounds.bottom));
	fStateNeedsSaving = true;
	if (fTitleView != nullptr)
		fTitleView->Invalidate();
}

// ---- Desktop texts and measuring ----

rgb_color YPoseView::DeskTextColor() const
{
	rgb_color color = ViewColor();
	uint8 alpha = color.alpha;
	// Green weighs most and blue least. A grey of 100 reaches 100 + 150 + 50 = 300 and gets black
	// text; a grey of 99 gives 297 and gets white.
	float brightness = color.red + 1.5f * color.green + 0.5f * color.blue;
	rgb_color text = brightness >= 300 ? make_color(0, 0, 0) : make_color(255, 255, 255);
	text.alpha = alpha;
	return text;
}

rgb_color YPoseView::DeskTextBackColor() const
{
	rgb_color low = LowColor();
	// At least two of the three channels must exceed 150 for white: 200, 200, 0 gives white and
	// 200, 0, 0 gives black.
	int32 light = (low.red > 150) + (low.green > 150) + (low.blue > 150);
	rgb_color color = light > 1 ? make_color(255, 255, 255) : make_color(0, 0, 0);
	color.alpha = low.alpha;
	return color;
}

float YPoseView::StringWidth(const char* text)
{
	return CurrentFont().StringWidth(text);
}

float YPoseView::StringWidth(const char* text, int32 length)
{
	return CurrentFont().StringWidth(text, length);
}

} // namespace YPrivate
