// The pose view's modes (icons, mini icons, the list, none) and the grid of
// each; the automatic placement of icons in free slots; the vertically
// sorted list that placement and hit tests walk; and the two clean-ups.
#include "poseview/PoseView.h"

#include "poseview/Pose.h"
#include "poseview/PoseViewHost.h"
#include "poseview/PoseViewLayout.h"
#include "poseview/TitleView.h"

#include "interface/Window.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace YPrivate {

namespace {

// How far a placed pose keeps from its neighbours, and the task bar from
// new desktop icons.
constexpr float kSlotMargin = 3;
constexpr float kTaskBarMargin = 10;
// The placement search gives up past the range stored places may take.
constexpr float kMaxPlacement = 40000;
// How far inside the bounds a pose brought back into sight comes to lie.
constexpr float kVisibleInset = 20;

YPoint Floor(YPoint point)
{
	return YPoint(std::floor(point.x), std::floor(point.y));
}

} // namespace

// ---- Grids ----

void YPoseView::GetLayoutInfo(uint32 mode, YPoint* grid, YPoint* offset) const
{
	switch (mode) {
	case kIconMode:
		grid->Set(60, 60);
		offset->Set(20, 20);
		break;
	case kMiniIconMode:
		grid->Set(96, 20);
		offset->Set(10, 5);
		break;
	default:
		grid->Set(0, 0);
		offset->Set(5, 5);
		break;
	}
}

void YPoseView::SetIconPoseHeight()
{
	float fontHeight = FontHeight();
	switch (ViewMode()) {
	case kIconMode:
		fIconPoseHeight = std::ceil(fontHeight + 32 + 1);
		break;
	case kMiniIconMode:
		fIconPoseHeight = fontHeight < 16 ? std::ceil(16.0f) : std::ceil(fontHeight + 1);
		break;
	default:
		fIconPoseHeight = fListElemHeight;
		break;
	}
}

YPoint YPoseView::PinToGrid(YPoint point, YPoint grid, YPoint offset) const
{
	if (grid.x == 0 || grid.y == 0)
		return point;
	auto pin = [](float c, float step) {
		return c > 0 ? std::floor(c / step + 0.5f) * step : std::ceil(c / step - 0.5f) * step;
	};
	YPoint p = point - offset;
	return YPoint(pin(p.x, grid.x), pin(p.y, grid.y)) + offset;
}

void YPoseView::MapToNewIconMode(YPose* pose, YPoint oldGrid, YPoint oldOffset)
{
	// A mode without a grid (none stored yet) gives nothing to map from.
	if (oldGrid.x == 0 || oldGrid.y == 0)
		return;
	YPoint location = pose->Location();
	YPoint pinned = PinToGrid(location, oldGrid, oldOffset);
	YPoint delta = location - pinned;
	YPoint p = pinned - oldOffset;
	auto scale = [](float c, float from, float to) { return std::trunc(c / from) * to; };
	YPoint mapped(scale(p.x, oldGrid.x, fGrid.x), scale(p.y, oldGrid.y, fGrid.y));
	if (delta.x != 0 || delta.y != 0)
		mapped += YPoint(scale(delta.x, oldGrid.x, fGrid.x), scale(delta.y, oldGrid.y, fGrid.y));
	pose->SetLocation(Floor(mapped + fOffset));
	pose->SetSaveLocation();
}

// ---- The vertically sorted list ----

int32 YPoseView::FirstIndexAtOrBelow(float y, bool constrainIndex) const
{
	YPose** items = fVSPoseList->Items();
	int32 count = fVSPoseList->CountItems();
	int32 index = int32(
	    std::lower_bound(items, items + count, y,
	                     [](const YPose* pose, float top) { return pose->Location().y < top; }) -
	    items);
	if (constrainIndex && index >= count)
		index = count - 1;
	return index;
}

void YPoseView::_AddToVSList(YPose* pose)
{
	// After every pose that is not lower: poses of one row keep the order
	// they came in, and poses placed one after the other go at the end at
	// once.
	YPose** items = fVSPoseList->Items();
	int32 count = fVSPoseList->CountItems();
	float top = pose->Location().y;
	int32 index = int32(
	    std::upper_bound(items, items + count, top,
	                     [](float y, const YPose* other) { return y < other->Location().y; }) -
	    items);
	fVSPoseList->AddItem(pose, index);
}

int32 YPoseView::RemoveFromVSList(const YPose* pose)
{
	int32 count = fVSPoseList->CountItems();
	int32 index = std::max(0, FirstIndexAtOrBelow(pose->Location().y, true));
	for (; index < count && fVSPoseList->ItemAt(index) != pose; index++) {
	}
	// Its location changed behind the list's back: look everywhere.
	if (index >= count)
		index = fVSPoseList->IndexOf(pose);
	if (index >= 0)
		fVSPoseList->RemoveItemAt(index);
	return index;
}

void YPoseView::_RemoveFromVSList(YPose* pose)
{
	RemoveFromVSList(pose);
}

// ---- Placement ----

void YPoseView::ResetPosePlacementHint()
{
	fHintLocation = PinToGrid(LeftTop() + fOffset, fGrid, fOffset);
}

bool YPoseView::SlotOccupied(YRect poseRect, YRect viewBounds) const
{
	if (fVSPoseList->IsEmpty())
		return false;
	float firstColumn = PinToGrid(YPoint(viewBounds.left + fOffset.x, 0), fGrid, fOffset).x;
	if (poseRect.right >= viewBounds.right && fHintLocation.x != firstColumn)
		return true;
	int32 count = fVSPoseList->CountItems();
	for (int32 i =
	         std::max(0, FirstIndexAtOrBelow(std::trunc(poseRect.top - fIconPoseHeight), true));
	     i < count; i++) {
		YPose* pose = fVSPoseList->ItemAt(i);
		if (pose->Location().y > poseRect.bottom)
			break;
		if (pose->CalcRect(this).Intersects(poseRect))
			return true;
	}
	return false;
}

void YPoseView::NextSlot(YPose* pose, YRect& poseRect, YRect viewBounds)
{
	poseRect.OffsetBy(fGrid.x, 0);
	if (poseRect.right <= viewBounds.right)
		return;
	fHintLocation.y += fGrid.y;
	fHintLocation.x = viewBounds.left + fOffset.x;
	fHintLocation = PinToGrid(fHintLocation, fGrid, fOffset);
	pose->SetLocation(Floor(fHintLocation));
	poseRect = pose->CalcRect(this);
	poseRect.InsetBy(-kSlotMargin, -kSlotMargin);
}

void YPoseView::PlacePose(YPose* pose, YRect viewBounds)
{
	pose->SetLocation(Floor(fHintLocation));
	YRect rect = pose->CalcRect(this);
	YPoint shift = fHintLocation - rect.LeftTop();
	rect.InsetBy(-kSlotMargin, -kSlotMargin);

	YRect avoid;
	bool avoiding = false;
	if (fIsDesktopWindow) {
		if (PoseViewHost* host = ContainerWindow();
		    host != nullptr && host->GetTaskBarFrame(&avoid)) {
			avoid.InsetBy(-kTaskBarMargin, -kTaskBarMargin);
			avoiding = true;
		}
	}
	// The first pose of an empty view takes the first slot untested.
	if (!fVSPoseList->IsEmpty()) {
		while ((SlotOccupied(rect, viewBounds) || (avoiding && rect.Intersects(avoid))) &&
		       fHintLocation.y < kMaxPlacement)
			NextSlot(pose, rect, viewBounds);
	}
	rect.InsetBy(kSlotMargin, kSlotMargin);
	fHintLocation = pose->Location() + YPoint(fGrid.x, 0);
	pose->SetLocation(Floor(rect.LeftTop() + shift));
	pose->SetSaveLocation();
}

void YPoseView::CheckAutoPlacedPoses()
{
	if (ViewMode() == kListMode || ViewMode() == kNoIconsMode)
		return;
	YRect bounds = Bounds();
	for (int32 i = 0; i < fPoseList->CountItems(); i++) {
		YPose* pose = fPoseList->ItemAt(i);
		if (!pose->WasAutoPlaced())
			continue;
		YRect oldFrame = pose->CalcRect(this);
		_RemoveFromVSList(pose);
		fHintLocation = pose->Location();
		PlacePose(pose, bounds);
		_AddToVSList(pose);
		pose->SetAutoPlaced(false);
		YRect newFrame = pose->CalcRect(this);
		fExtent = fExtent | newFrame;
		Invalidate(oldFrame);
		Invalidate(newFrame);
	}
}

// ---- Modes ----

void YPoseView::SetViewMode(uint32 newMode)
{
	uint32 oldMode = ViewMode();
	uint32 oldLast = fViewState->LastIconMode();
	if (newMode == oldMode)
		return;
	if (newMode != kListMode)
		fViewState->SetLastIconMode(newMode);
	fViewState->SetViewMode(newMode);
	PoseViewHost* host = ContainerWindow();

	if (oldMode == kListMode) {
		if (fTitleView != nullptr)
			fTitleView->RemoveSelf();
		// FIXME: the window hides its attribute menu once it has one.
		MoveBy(0, -kTitleViewOffset);
		ResizeBy(0, kTitleViewOffset);
	} else if (newMode == kListMode) {
		MoveBy(0, kTitleViewOffset);
		ResizeBy(0, -kTitleViewOffset);
		if (fTitleView != nullptr) {
			YRect frame = Frame();
			fTitleView->ResizeTo(frame.Width(), fTitleView->Bounds().Height());
			fTitleView->MoveTo(frame.left, frame.top - kTitleViewOffset);
			if (YView* parent = Parent())
				parent->AddChild(fTitleView);
			else if (YWindow* window = Window())
				window->AddChild(fTitleView);
		}
	}

	if (newMode == kNoIconsMode) {
		if (host != nullptr)
			host->ViewModeChanged(oldMode, newMode);
		Refresh();
		return;
	}
	if (oldMode == kNoIconsMode)
		Refresh();

	CommitActivePose(true);
	SetIconPoseHeight();
	GetLayoutInfo(newMode, &fGrid, &fOffset);

	// The locations lie on the grid of the icon mode left, or of the last
	// one when the list is left (a new state's last mode is 0: none).
	uint32 from = oldMode == kIconMode || oldMode == kMiniIconMode ? oldMode : oldLast;
	bool map = fIconMapping && newMode != kListMode && newMode != from;
	YPoint oldGrid, oldOffset;
	GetLayoutInfo(from, &oldGrid, &oldOffset);

	std::vector<YPose*> unplaced;
	if (newMode != kListMode) {
		bool mapped = false;
		for (int32 i = 0; i < fPoseList->CountItems(); i++) {
			YPose* pose = fPoseList->ItemAt(i);
			if (!pose->HasLocation()) {
				unplaced.push_back(pose);
			} else if (map) {
				MapToNewIconMode(pose, oldGrid, oldOffset);
				mapped = true;
			}
		}
		if (mapped) {
			// Every location changed: the sorted list is made again.
			fVSPoseList->MakeEmpty();
			for (int32 i = 0; i < fPoseList->CountItems(); i++) {
				if (fPoseList->ItemAt(i)->HasLocation())
					_AddToVSList(fPoseList->ItemAt(i));
			}
		}
	}

	YPoint target = LeftTop();
	if (newMode == kListMode) {
		fViewState->SetIconOrigin(LeftTop());
		target = fViewState->ListOrigin();
	} else if (oldMode == kListMode) {
		fViewState->SetListOrigin(LeftTop());
		target = fViewState->IconOrigin();
	}
	PinPointToValidRange(target);

	YRect bounds = Bounds();
	ScrollTo(target);
	ResetPosePlacementHint();
	for (YPose* pose : unplaced) {
		PlacePose(pose, bounds);
		_AddToVSList(pose);
	}

	if (newMode == kListMode)
		SortPoses();
	else
		RecalcExtent();
	UpdateScrollRange();
	SetScrollBarsTo(target);
	if (host != nullptr)
		host->ViewModeChanged(oldMode, newMode);
	Invalidate();
}

// ---- Keeping poses in sight ----

bool YPoseView::_MoveInside(YPose* pose, YRect bounds, bool invalidate)
{
	YRect frame = pose->CalcRect(this);
	bounds.InsetBy(kVisibleInset, kVisibleInset);
	if (!bounds.IsValid() || bounds.Contains(frame))
		return false;
	// The overflow at the right and bottom first, so that a pose larger than
	// the bounds ends at their top left.
	YPoint shift(0, 0);
	if (frame.right > bounds.right)
		shift.x = bounds.right - frame.right;
	if (frame.left + shift.x < bounds.left)
		shift.x = bounds.left - frame.left;
	if (frame.bottom > bounds.bottom)
		shift.y = bounds.bottom - frame.bottom;
	if (frame.top + shift.y < bounds.top)
		shift.y = bounds.top - frame.top;
	RemoveFromVSList(pose);
	pose->MoveTo(pose->Location() + shift, this, invalidate);
	_AddToVSList(pose);
	return true;
}

void YPoseView::CheckPoseVisibility(YRect* newFrame)
{
	if (ViewMode() == kListMode)
		return;
	YRect bounds = Bounds();
	if (newFrame != nullptr)
		bounds.SetRightBottom(bounds.LeftTop() + YPoint(newFrame->Width(), newFrame->Height()));
	bool moved = false;
	for (int32 index = 0; index < fPoseList->CountItems(); index++) {
		YPose* pose = fPoseList->ItemAt(index);
		if (newFrame != nullptr && fIsDesktopWindow) {
			std::unique_ptr<char[]> stored = ReadExtendedPoseInfo(pose->TargetModel());
			auto* extended = reinterpret_cast<ExtendedPoseInfo*>(stored.get());
			if (extended != nullptr && extended->HasLocationForFrame(*newFrame)) {
				RemoveFromVSList(pose);
				pose->MoveTo(extended->LocationForFrame(*newFrame), this);
				_AddToVSList(pose);
				moved = true;
			}
		}
		moved = _MoveInside(pose, bounds, true) || moved;
	}
	if (moved)
		RecalcExtent();
}

// ---- Clean up ----

void YPoseView::Cleanup(bool all)
{
	if (ViewMode() == kListMode || ViewMode() == kNoIconsMode || ContainerWindow() == nullptr)
		return;
	YRect bounds = Bounds();
	if (all) {
		SortPoses();
		fExtent = kEmptyExtent;
		ClearSelection();
		ScrollTo(YPoint(0, 0));
		UpdateScrollRange();
		SetScrollBarsTo(YPoint(0, 0));
		ResetPosePlacementHint();
		fVSPoseList->MakeEmpty();
		bounds = Bounds();
		for (int32 i = 0; i < fPoseList->CountItems(); i++) {
			YPose* pose = fPoseList->ItemAt(i);
			PlacePose(pose, bounds);
			_AddToVSList(pose);
		}
		RecalcExtent();
		UpdateScrollRange();
		Invalidate();
		return;
	}

	for (int32 i = 0; i < fPoseList->CountItems(); i++) {
		YPose* pose = fPoseList->ItemAt(i);
		YPoint pinned = PinToGrid(pose->Location(), fGrid, fOffset);
		if (pinned == pose->Location())
			continue;
		YRect oldFrame = pose->CalcRect(this);
		_RemoveFromVSList(pose);
		pose->SetLocation(pinned);
		YRect rect = pose->CalcRect(this);
		rect.InsetBy(-kSlotMargin, -kSlotMargin);
		if (SlotOccupied(rect, bounds)) {
			ResetPosePlacementHint();
			PlacePose(pose, bounds);
		}
		pose->SetSaveLocation();
		_AddToVSList(pose);
		YRect newFrame = pose->CalcRect(this);
		fExtent = fExtent | newFrame;
		if (oldFrame.Intersects(bounds))
			Invalidate(oldFrame & bounds);
		if (newFrame.Intersects(bounds))
			Invalidate(newFrame & bounds);
	}
}

} // namespace YPrivate
