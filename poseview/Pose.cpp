/*
 * Ties a Model to its place, icon and column texts in a pose view. List mode works from the row
 * origin (loc) that the caller passes, the icon modes from the pose's own fLocation. Text widgets
 * are found by attribute hash; Draw() makes missing ones, while hit tests, updates and editing
 * pass over a column that has none yet. fClipboardMode fades a cut entry and fPercent holds the
 * coded value of the space bar. Frames computed here serve both drawing and invalidation, so their
 * numbers have to stay in step.
 */
#include "poseview/Pose.h"

#include "poseview/PoseView.h"
#include "poseview/ViewState.h"
#include "poseview/WidgetAttributeText.h"

#include "fileops/FSClipboard.h"

#include "services/IconCache.h"
#include "services/Model.h"
#include "services/OrchardSettings.h"
#include "services/Utilities.h"

#include "interface/Region.h"
#include "interface/Window.h"
#include "storage/FsInfo.h"
#include "storage/Volume.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace YPrivate {

namespace {

// Below this many free bytes a volume with at most 9 % free is short of
// space (just under 20 MiB).
constexpr off_t kLowSpaceBytes = 20971519;
// Compared with a percentage already cut to a whole number, so it takes in everything below 10 %.
constexpr int32 kLowSpacePercent = 9;

// The geometry of the space bar of a 32- and a 16-pixel icon: its right
// edge, width, top inset and the height the percentage is measured in.
struct BarGeometry
{
	// DrawBar() uses right on both axes: as the right edge and, less the inset, as the bottom.
	int32 right, width, inset, height;
};

BarGeometry BarFor(icon_size size)
{
	return size == Y_LARGE_ICON ? BarGeometry{31, 7, 2, 23} : BarGeometry{16, 4, 0, 12};
}

} // namespace

// The pose takes over the model and its widgets. fPercent stays at kNoFreeSpaceBar unless the
// model is a volume and the setting asks for bars.
YPose::YPose(Model* model, YPoseView* view, bool selected)
    : fModel(model), fWidgets(4, true), fClipboardMode(0), fPercent(kNoFreeSpaceBar),
      fIsSelected(selected), fDelayedEdit(true), fHasLocation(false), fNeedsSaveLocation(false),
      fWasAutoPlaced(false), fCutRedrawPending(false)
{
	CreateWidgets(view);
	if (model->IsVolume() && OrchardSettings().ShowVolumeSpaceBar())
		fPercent = CalcFreeSpace(model->NodeRef()->device);
	fClipboardMode = FSClipboardFindNodeMode(model, true);
	// The view's flag is only ever raised here; a pose that is not in the clipboard leaves it as
	// it was.
	if (fClipboardMode != 0 && !view->HasPosesInClipboard())
		view->SetHasPosesInClipboard(true);
}

YPose::~YPose() = default;

Model* YPose::ResolvedModel() const
{
	return fModel->ResolveIfLink();
}

// ---- Widgets ----

void YPose::CreateWidgets(YPoseView* view)
{
	// The first column's text (the name, which icon modes show and measure)
	// at once; the others when first drawn or compared, so that a folder of
	// many entries keeps no texts of rows never shown.
	if (YColumn* first = view->FirstColumn())
		fWidgets.AddItem(new YTextWidget(fModel.get(), first, view));
}

YTextWidget* YPose::AddWidget(YPoseView* view, YColumn* column)
{
	ModelNodeLazyOpener opener(fModel.get());
	return AddWidget(view, column, opener);
}

// Adds without looking for an existing widget. After a second call for the same column,
// WidgetFor() would still return the first one, so callers should check beforehand. Gives null
// when the model fails its check.
YTextWidget* YPose::AddWidget(YPoseView* view, YColumn* column, ModelNodeLazyOpener& opener)
{
	if (!opener.IsOpen())
		opener.OpenNode();
	if (fModel->InitCheck() != Y_OK)
		return nullptr;
	YTextWidget* widget = new YTextWidget(fModel.get(), column, view);
	fWidgets.AddItem(widget);
	return widget;
}

void YPose::RemoveWidget(YPoseView*, YColumn* column)
{
	if (YTextWidget* widget = WidgetFor(column->AttrHash()))
		fWidgets.RemoveItem(widget);
}

// The index is written only on a hit; after a null result it keeps the caller's value.
YTextWidget* YPose::WidgetFor(uint32 attrHash, int32* index) const
{
	for (int32 i = 0; i < fWidgets.CountItems(); i++) {
		YTextWidget* widget = fWidgets.ItemAt(i);
		if (widget->AttrHash() == attrHash) {
			if (index != nullptr)
				*index = i;
			return widget;
		}
	}
	return nullptr;
}

YTextWidget* YPose::WidgetFor(YColumn* column, YPoseView* view, ModelNodeLazyOpener& opener,
                              int32* index)
{
	if (YTextWidget* widget = WidgetFor(column->AttrHash(), index))
		return widget;
	// A column added after the pose was made gets its widget on first use.
	// The stat columns' texts come from the Model's stat record: no file is
	// opened for them (a folder's sorting would open every entry).
	if (!column->StatField() && !opener.IsOpen())
		opener.OpenNode();
	// Callers must be ready for null here: a model that fails its check gets no widget.
	if (fModel->InitCheck() != Y_OK)
		return nullptr;
	YTextWidget* widget = new YTextWidget(fModel.get(), column, view);
	fWidgets.AddItem(widget);
	if (index != nullptr)
		*index = fWidgets.CountItems() - 1;
	return widget;
}

YTextWidget* YPose::ActiveWidget() const
{
	for (int32 i = fWidgets.CountItems() - 1; i >= 0; i--) {
		if (fWidgets.ItemAt(i)->IsActive())
			return fWidgets.ItemAt(i);
	}
	return nullptr;
}

// A list row has no stored place, so the caller's loc counts; in the other modes loc is ignored.
YPoint YPose::_WidgetLoc(YPoint loc, const YPoseView* view) const
{
	return view->ViewMode() == kListMode ? loc : fLocation;
}

// ---- In-place editing ----

void YPose::_StartEditing(YTextWidget* widget, YColumn* column, YPoint loc, YPoseView* view)
{
	bool list = view->ViewMode() == kListMode;
	// Outside list mode the widget is given no column, as there is no column to fit the text into.
	// MouseUp() does the same.
	YRect rect = widget->CalcRect(_WidgetLoc(loc, view), list ? column : nullptr, view);
	widget->StartEdit(rect, view, this);
}

// Takes the first column, in view order, that is editable, already has a widget and whose text can
// be edited. When there is none, nothing happens.
void YPose::EditFirstWidget(YPoint loc, YPoseView* view)
{
	for (int32 i = 0; i < view->CountColumns(); i++) {
		YColumn* column = view->ColumnAt(i);
		YTextWidget* widget = WidgetFor(column->AttrHash());
		if (widget != nullptr && column->Editable() && widget->AttributeText()->IsEditable()) {
			_StartEditing(widget, column, loc, view);
			return;
		}
	}
}

void YPose::EditNextWidget(YPoseView* view)
{
	_EditAdjacentWidget(view, true);
}

void YPose::EditPreviousWidget(YPoseView* view)
{
	_EditAdjacentWidget(view, false);
}

// Makes one pass in the wanted direction: up to the active widget it only searches, after it the
// first editable column is opened. With four columns and index 1 active, going forward tries 2 and
// then 3, going backward only 0. There is no wrapping: at the end the edit is committed and no
// other begins. Without an active widget nothing is committed.
void YPose::_EditAdjacentWidget(YPoseView* view, bool forward)
{
	int32 count = view->CountColumns();
	bool passedActive = false;
	for (int32 step = 0; step < count; step++) {
		YColumn* column = view->ColumnAt(forward ? step : count - 1 - step);
		YTextWidget* widget = WidgetFor(column->AttrHash());
		if (!passedActive) {
			if (widget != nullptr && widget->IsActive()) {
				view->CommitActivePose(true);
				passedActive = true;
			}
			continue;
		}
		if (widget != nullptr && column->Editable()) {
			// The commit may have moved the row.
			YPoint loc(0, view->IndexOfPose(this) * view->ListElemHeight());
			_StartEditing(widget, column, loc, view);
			return;
		}
	}
}

void YPose::Commit(bool saveChanges, YPoint loc, YPoseView* view, int32 index)
{
	if (YTextWidget* widget = ActiveWidget())
		widget->StopEdit(saveChanges, loc, view, this, index);
}

// The first column whose click area holds the point takes the click; true tells the caller that it
// was used.
bool YPose::MouseUp(YPoint loc, YPoseView* view, YPoint where, int32)
{
	bool list = view->ViewMode() == kListMode;
	for (int32 i = 0; i < view->CountColumns(); i++) {
		YColumn* column = view->ColumnAt(i);
		YTextWidget* widget = WidgetFor(column->AttrHash());
		if (widget == nullptr)
			continue;
		YRect rect = widget->CalcClickRect(_WidgetLoc(loc, view), list ? column : nullptr, view);
		if (rect.Contains(where)) {
			widget->MouseUp(rect, view, this, where, fDelayedEdit);
			return true;
		}
	}
	return false;
}

// ---- Updates ----

void YPose::UpdateAllWidgets(int32, YPoint loc, YPoseView* view)
{
	for (int32 i = 0; i < view->CountColumns(); i++) {
		YColumn* column = view->ColumnAt(i);
		if (YTextWidget* widget = WidgetFor(column->AttrHash()))
			widget->CheckAndUpdate(_WidgetLoc(loc, view), column, view);
	}
}

// Serves two kinds of change. With an attribute name, only the column of that name and type is
// refreshed; without one, the stat record is read again and the stat columns follow.
void YPose::UpdateWidgetAndModel(Model* resolvedModel, const char* attrName, uint32 attrType, int32,
                                 YPoint loc, YPoseView* view)
{
	// Converted once here, so that the icon and the widgets below get the same origin.
	loc = _WidgetLoc(loc, view);
	if (attrName != nullptr) {
		if (resolvedModel->AttrChanged(attrName))
			UpdateIcon(loc, view);
		// Name and type go into the hash together, so an attribute of the same name but another
		// type finds no widget.
		uint32 hash = AttrHashString(attrName, attrType);
		YTextWidget* widget = WidgetFor(hash);
		YColumn* column = view->ColumnFor(hash);
		if (widget != nullptr && column != nullptr)
			widget->CheckAndUpdate(loc, column, view);
		return;
	}
	if (resolvedModel->StatChanged()) {
		// A model that no longer passes its check keeps the texts it had.
		if (resolvedModel->InitCheck() != Y_OK)
			return;
		UpdateIcon(loc, view);
	}
	for (int32 i = 0; i < view->CountColumns(); i++) {
		YColumn* column = view->ColumnAt(i);
		YTextWidget* widget = WidgetFor(column->AttrHash());
		if (column->StatField() && widget != nullptr)
			widget->CheckAndUpdate(loc, column, view);
	}
}

// For a resolved link it is the target's cached icon that is renewed, as that is the one drawn.
// Only the icon's own square is invalidated, not the text.
void YPose::UpdateIcon(YPoint loc, YPoseView* view)
{
	Model* model = fModel.get();
	if (model->IsSymLink() && model->LinkTo() != nullptr)
		model = model->LinkTo();
	if (IconCache::sIconCache != nullptr)
		IconCache::sIconCache->IconChanged(model);
	switch (view->ViewMode()) {
	case kListMode: {
		float bottom = loc.y + view->ListElemHeight();
		// The same box as in Draw() and the list form of PointInPose(): 20 from the row's left
		// edge and 16 high at its bottom. A row at y 40 with a height of 18 gives 42 to 58. Change
		// all three together.
		view->Invalidate(YRect(loc.x + 20, bottom - 16, loc.x + 36, bottom));
		break;
	}
	case kIconMode:
		view->Invalidate(YRect(fLocation.x, fLocation.y, fLocation.x + 32, fLocation.y + 32));
		break;
	default:
		view->Invalidate(YRect(fLocation.x, fLocation.y, fLocation.x + 16, fLocation.y + 16));
		break;
	}
}

void YPose::UpdateBrokenSymLink(YPoint loc, YPoseView* view)
{
	UpdateIcon(loc, view);
}

// Does nothing for a link that already has a target. Otherwise the view is asked to find one, and
// LinkTo() afterwards tells whether it did.
void YPose::UpdateWasBrokenSymlink(YPoint loc, YPoseView* view)
{
	if (!fModel->IsSymLink() || fModel->LinkTo() != nullptr)
		return;
	view->CreateSymlinkPoseTarget(fModel.get());
	if (Model* target = fModel->LinkTo()) {
		UpdateIcon(loc, view);
		// Closed so that the new target does not keep a file open for as long as the pose lives.
		target->CloseNode();
	}
}

// Returns whether the stored value changed, which tells the caller if a redraw is needed.
bool YPose::UpdateVolumeSpaceBar(bool show)
{
	if (!show) {
		if (fPercent == kNoFreeSpaceBar)
			return false;
		fPercent = kNoFreeSpaceBar;
		return true;
	}
	int32 percent = CalcFreeSpace(fModel->NodeRef()->device);
	if (percent == fPercent)
		return false;
	fPercent = std::min(percent, int32(100));
	return true;
}

int32 YPose::FreeSpacePercent(off_t freeBytes, off_t capacity)
{
	if (capacity <= 0)
		return kNoFreeSpaceBar;
	// In 128 bits: a capacity below 100 bytes must not make the divisor 0,
	// and no product may overflow.
	int32 percent = int32(static_cast<__int128>(freeBytes) * 100 / capacity);
	// Low space is coded into the sign: 0 to 9 % become -2 to -11, clear of -1 and of the normal
	// values. With 15 MiB free of 200 MiB the percentage is 7 and the result -9; 15 MiB of 100 MiB
	// stays 15. DrawBar() undoes this.
	if (freeBytes <= kLowSpaceBytes && percent <= kLowSpacePercent)
		return -percent - 2;
	return percent;
}

int32 YPose::CalcFreeSpace(device_t device)
{
	YVolume volume(device);
	fs_info info;
	if (volume.InitCheck() != Y_OK || fs_stat_dev(device, &info) != Y_OK)
		return kNoFreeSpaceBar;
	// A writable volume gets a bar unless it is "cdda"; a read-only one gets it only for "ntfs" or
	// "ext2".
	bool qualifies = !volume.IsReadOnly()
	                     ? strcmp(info.fsh_name, "cdda") != 0
	                     : strcmp(info.fsh_name, "ntfs") == 0 || strcmp(info.fsh_name, "ext2") == 0;
	if (!qualifies)
		return kNoFreeSpaceBar;
	return FreeSpacePercent(volume.FreeBytes(), volume.Capacity());
}

// ---- Place ----

void YPose::SetLocation(YPoint point)
{
	// Floored to whole pixels, also below zero (-0.5 becomes -1). Unlike MoveTo(), this neither
	// redraws nor marks the place for saving.
	fLocation.Set(std::floor(point.x), std::floor(point.y));
	fHasLocation = true;
}

void YPose::MoveTo(YPoint point, YPoseView* view, bool invalidate)
{
	// Rounded before the comparison, so a move within the same pixel (from 10 to 10.7) counts as
	// none and saves nothing.
	point.Set(std::floor(point.x), std::floor(point.y));
	if (point == fLocation || view->ViewMode() == kListMode)
		return;
	YRect oldFrame;
	// Must be taken before fLocation changes, because CalcRect() reads it; otherwise the old image
	// would stay on screen.
	if (invalidate)
		oldFrame = CalcRect(view);
	if (view->ActivePose() == this) {
		// The editor moves with the name it edits.
		if (YView* border = view->FindView(kBorderViewName))
			border->MoveBy(point.x - fLocation.x, point.y - fLocation.y);
	}
	fLocation = point;
	fHasLocation = true;
	fNeedsSaveLocation = true;
	if (invalidate) {
		view->Invalidate(oldFrame);
		view->Invalidate(CalcRect(view));
	}
}

// ---- Frames and hit tests ----

float YPose::_NameWidth(const YPoseView* view) const
{
	// Gives -1 when there is no name widget, which callers must allow for. Otherwise the width is
	// padded by one and rounded up: 40.2 gives 42.
	YColumn* first = view->FirstColumn();
	YTextWidget* name = first != nullptr ? WidgetFor(first->AttrHash()) : nullptr;
	if (name == nullptr)
		return -1;
	return std::ceil(name->TextWidth(view) + 1);
}

YRect YPose::CalcRect(const YPoseView* view) const
{
	float width = _NameWidth(view);
	YRect rect;
	rect.left = fLocation.x;
	rect.top = fLocation.y;
	rect.bottom = rect.top + view->IconPoseHeight();
	if (view->ViewMode() == kIconMode) {
		rect.right = rect.left + 32;
		// A name wider than the icon is centred under it and widens the frame on both sides: a
		// width of 52 runs from x - 10 to x + 42.
		if (width > 32) {
			rect.left = fLocation.x + (32 - width) / 2;
			rect.right = rect.left + width;
		}
	} else {
		// The 16-pixel icon, a gap of 3 and the name; PointInPose() uses the same sum as 19.
		rect.right = rect.left + 16 + 3 + std::max(width, 0.0f);
	}
	return rect;
}

YRect YPose::CalcRect(YPoint loc, const YPoseView* view, bool minimal) const
{
	YRect rect(loc.x, loc.y, loc.x, loc.y + view->ListElemHeight());
	if (YColumn* last = view->LastColumn())
		rect.right = loc.x + last->Offset() + last->Width();
	// The minimal frame ends with the name's text instead of the last column.
	if (minimal) {
		YColumn* first = view->FirstColumn();
		if (YTextWidget* name = first != nullptr ? WidgetFor(first->AttrHash()) : nullptr)
			rect.right = name->CalcRect(loc, first, view).right;
	}
	return rect;
}

bool YPose::PointInPose(const YPoseView* view, YPoint where) const
{
	float width = _NameWidth(view);
	if (view->ViewMode() == kIconMode) {
		// 31 and not 32, as both edges of a rectangle belong to it. Within this square the icon's
		// pixels alone decide, so a click on a transparent spot misses.
		YRect icon(fLocation.x, fLocation.y, fLocation.x + 31, fLocation.y + 31);
		if (icon.Contains(where))
			return TestLargeIconPixel(where - fLocation);
		// The name under the icon.
		YRect name;
		if (width < 0) {
			name.left = fLocation.x;
			name.right = fLocation.x + 32;
		} else {
			name.left = fLocation.x + (32 - width) / 2;
			name.right = name.left + width;
		}
		name.top = fLocation.y + 32;
		name.bottom = name.top + YPoseView::FontHeight();
		return name.Contains(where);
	}
	YRect rect(fLocation.x, fLocation.y, fLocation.x + 19 + std::max(width, 0.0f),
	           fLocation.y + view->IconPoseHeight());
	return rect.Contains(where);
}

bool YPose::PointInPose(YPoint loc, const YPoseView* view, YPoint where,
                        YTextWidget** widgetHit) const
{
	// Cleared first, so a hit on the icon returns true with no widget.
	if (widgetHit != nullptr)
		*widgetHit = nullptr;
	float bottom = loc.y + view->ListElemHeight();
	if (YRect(loc.x + 20, bottom - 16, loc.x + 36, bottom).Contains(where))
		return true;
	for (int32 i = 0; i < view->CountColumns(); i++) {
		YColumn* column = view->ColumnAt(i);
		YTextWidget* widget = WidgetFor(column->AttrHash());
		if (widget != nullptr && widget->CalcClickRect(loc, column, view).Contains(where)) {
			if (widgetHit != nullptr)
				*widgetHit = widget;
			return true;
		}
	}
	return false;
}

bool YPose::TestLargeIconPixel(YPoint where) const
{
	// Without an icon cache no icon is drawn, and the square counts whole.
	if (IconCache::sIconCache == nullptr)
		return true;
	return IconCache::sIconCache->IconHitTest(where, ResolvedModel(), kNormalIcon, Y_LARGE_ICON);
}

// ---- Drawing ----

void YPose::DrawIcon(YPoint where, YView* drawView, icon_size size, bool direct,
                     bool drawUnselected)
{
	if (fClipboardMode == 'Tmsl') {
		// A cut entry is drawn faded.
		drawView->SetDrawingMode(Y_OP_ALPHA);
		// The alpha of 64 out of 255 draws the icon at about a quarter of its strength.
		drawView->SetHighColor(0, 0, 0, 64);
		drawView->SetBlendingMode(Y_CONSTANT_ALPHA, Y_ALPHA_OVERLAY);
	} else if (direct) {
		// When drawing into another view, the drawing mode stays as the caller set it, except for
		// a cut entry.
		drawView->SetDrawingMode(Y_OP_OVER);
	}
	if (IconCache::sIconCache != nullptr)
		IconCache::sIconCache->Draw(ResolvedModel(), drawView, where,
		                            fIsSelected && !drawUnselected ? kSelectedIcon : kNormalIcon,
		                            size, true);
	if (fPercent != kNoFreeSpaceBar)
		DrawBar(where, drawView, size);
}

void YPose::DrawBar(YPoint where, YView* drawView, icon_size size)
{
	DrawBar(where, drawView, size, fPercent);
}

void YPose::DrawBar(YPoint where, YView* drawView, icon_size size, int32 percent)
{
	BarGeometry bar = BarFor(size);
	float x = where.x;
	float y = where.y;
	// Colours and drawing mode change below; the matching PopState() gives the caller its own
	// back.
	drawView->PushState();

	drawView->SetHighColor(32, 32, 32, 92);
	drawView->MovePenTo(x + bar.right, y + 1 + bar.inset);
	drawView->StrokeLine(YPoint(x + bar.right, y + bar.right - bar.inset));
	drawView->StrokeLine(YPoint(x + bar.right - bar.width + 1, y + bar.right - bar.inset));

	drawView->SetDrawingMode(Y_OP_ALPHA);
	drawView->SetHighColor(76, 76, 76, 192);
	YRect frame(x + bar.right - bar.width, y + bar.inset, x + bar.right - 1,
	            y + bar.right - 1 - bar.inset);
	drawView->StrokeRect(frame);

	// Undoes the coding of FreeSpacePercent(): -9 becomes 7 again.
	int32 value = percent > -1 ? percent : -2 - percent;
	int32 free = std::clamp(int32(value * bar.height / 100.0), int32(0), bar.height);
	OrchardSettings settings;
	YRect inside = frame.InsetByCopy(1, 1);
	if (free > 0) {
		drawView->SetHighColor(settings.FreeSpaceColor());
		drawView->FillRect(YRect(inside.left, inside.top, inside.right, inside.top + free - 1));
	}
	// A value below -1 marks low space, which changes the colour of the used part only.
	drawView->SetHighColor(percent < -1 ? settings.WarningSpaceColor() : settings.UsedSpaceColor());
	drawView->FillRect(YRect(inside.left, inside.top + free, inside.right, inside.bottom));

	drawView->PopState();
}

void YPose::Draw(YRect rect, YPoseView* view, YView* drawView, bool fullDraw, const YRegion* update,
                 YPoint offset, bool selected, bool recalculateText)
{
	// False when drawing into a view other than the pose view. Then offset shifts the output, and
	// the selection marks are left out.
	bool direct = drawView == view;
	bool active = view->Window() != nullptr && view->Window()->IsActive();
	bool showWhenInactive = view->ShowSelectionWhenInactive();
	bool drawUnselected = !active && !showWhenInactive;
	// A widget made while drawing opens the node; it is closed again after.
	ModelNodeLazyOpener opener(fModel.get(), false, true);

	if (fClipboardMode == 'Tmsl') {
		// A cut entry is faded, which a partial draw cannot do: the area is
		// drawn again whole.
		if (!fCutRedrawPending && !fullDraw) {
			// The flag lets the following draw through even if that one is partial too; without
			// it, each partial draw would only ask for another.
			fCutRedrawPending = true;
			view->Invalidate(rect);
			return;
		}
		fCutRedrawPending = false;
	}

	// Runs after the text is drawn, as it works on the pixels already there. Inverting twice would
	// undo the mark, so it must be called once per draw.
	auto markSelected = [&](YRect textRect) {
		if (!selected || !direct)
			return;
		textRect.OffsetBy(offset);
		if (active || view->SelectionRectInProgress()) {
			drawView->InvertRect(textRect);
		} else if (showWhenInactive) {
			drawView->PushState();
			drawView->SetDrawingMode(Y_OP_BLEND);
			drawView->SetHighColor(128, 128, 128, 255);
			drawView->FillRect(textRect);
			drawView->PopState();
		}
	};

	if (view->ViewMode() == kListMode) {
		YPoint loc = rect.LeftTop();
		YRect row = rect.OffsetByCopy(offset);
		YRect box(row.left + 20, row.bottom - 16, row.left + 36, row.bottom);
		if (update == nullptr || update->Intersects(box))
			DrawIcon(box.LeftTop(), drawView, Y_MINI_ICON, direct, drawUnselected);
		for (int32 i = 0; i < view->CountColumns(); i++) {
			// A partial draw stops after the first two columns.
			if (!fullDraw && i > 1)
				break;
			YColumn* column = view->ColumnAt(i);
			// May create the widget. The opener is shared by the whole row, so the node is opened
			// at most once for all its columns.
			YTextWidget* widget = WidgetFor(column, view, opener);
			if (widget == nullptr || !widget->IsVisible())
				continue;
			YRect columnRect = widget->ColumnRect(loc, column, view);
			if (update != nullptr && !update->Intersects(columnRect))
				continue;
			if (recalculateText)
				widget->RecalculateText(view);
			YRect textRect = widget->CalcRect(loc, column, view);
			widget->Draw(columnRect, textRect, column->Width(), view, drawView, selected,
			             fClipboardMode, offset, direct);
			// The first column alone shows the selection; the other texts stay unmarked.
			if (i == 0)
				markSelected(textRect);
		}
		return;
	}

	if (update != nullptr && !update->Intersects(rect))
		return;
	DrawIcon(fLocation + offset, drawView,
	         view->ViewMode() == kIconMode ? Y_LARGE_ICON : Y_MINI_ICON, direct, drawUnselected);
	YColumn* first = view->FirstColumn();
	YTextWidget* name = first != nullptr ? WidgetFor(first, view, opener) : nullptr;
	if (name == nullptr || !name->IsVisible())
		return;
	if (recalculateText)
		name->RecalculateText(view);
	YRect textRect = name->CalcRect(fLocation, nullptr, view);
	// Here the selected name is drawn on black, which replaces the inverting of markSelected();
	// doing both would turn the colours back.
	bool blackBackground =
	    direct && selected &&
	    (view->IsDesktopWindow() || (active && !view->EraseWidgetTextBackground()));
	if (blackBackground) {
		drawView->PushState();
		drawView->SetLowColor(0, 0, 0, 255);
	}
	name->Draw(textRect, textRect, textRect.Width(), view, drawView, selected, fClipboardMode,
	           offset, direct);
	if (blackBackground)
		drawView->PopState();
	else
		markSelected(textRect);
}

// DrawIcon() goes by fIsSelected, so the pose must already be marked as unselected when this is
// called.
void YPose::DeselectWithoutErasingBackground(YRect, YPoseView* view)
{
	if (fPercent == kNoFreeSpaceBar) {
		DrawIcon(fLocation, view, view->ViewMode() == kIconMode ? Y_LARGE_ICON : Y_MINI_ICON, true);
	} else {
		// The bar is drawn partly transparent, so painting it over itself would darken it; the
		// icon's area is invalidated instead.
		UpdateIcon(fLocation, view);
	}
	YColumn* first = view->FirstColumn();
	YTextWidget* name = first != nullptr ? WidgetFor(first->AttrHash()) : nullptr;
	if (name != nullptr && name->IsVisible())
		view->Invalidate(name->CalcRect(fLocation, nullptr, view));
}

} // namespace YPrivate
