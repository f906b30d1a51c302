// The pose view's mouse: the hit test, clicks and double clicks, the context
// click, range selection, the rubber band, the start of a drag of the
// selection with its message 'DATA' and its translucent picture, the drop
// target under a drag passing over the view, spring-loaded folders and
// scrolling while a drag or the rubber band nears an edge.
//
// The tracking loops run on the window's thread with the window locked and
// read the mouse between short pauses, as long as a button is held.
#include "poseview/PoseView.h"

#include "poseview/DragClipping.h"
#include "poseview/Pose.h"
#include "poseview/PoseViewEachVisible.h"
#include "poseview/PoseViewHost.h"
#include "poseview/TextWidget.h"
#include "poseview/WidgetAttributeText.h"

#include "services/InterfaceUtils.h"
#include "services/Model.h"
#include "services/Utilities.h"

#include "app/AppDefs.h"
#include "app/Application.h"
#include "app/Message.h"
#include "interface/Bitmap.h"
#include "interface/InterfaceDefs.h"
#include "interface/Menu.h"
#include "interface/MenuItem.h"
#include "interface/Screen.h"
#include "interface/ScrollBar.h"
#include "interface/Window.h"
#include "storage/Entry.h"
#include "storage/Mime.h"
#include "storage/Path.h"
#include "support/TypeConstants.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace YPrivate {

namespace {

// A press that moves further than this (either way) is a drag.
constexpr float kDragSlop = 2;
// A secondary click that moves further than this within kContextClickWait
// drags the poses instead of showing the menu; a hover that moves further
// than this does not spring a folder open.
constexpr float kContextClickSlop = 4;
constexpr bigtime_t kContextClickWait = 200000;
// How often the loops look at the mouse: a press, a secondary click or a
// hover, the rubber band.
constexpr bigtime_t kPressPause = 15000;
constexpr bigtime_t kHoverPause = 10000;
constexpr bigtime_t kRubberBandPause = 20000;
// A hover with Shift held springs the folder open this soon.
constexpr bigtime_t kShiftSpringDelay = 200000;
// The drag picture covers this much around the click, and goes on by the
// margin (faded) where the selection goes on.
constexpr float kDragPictureHalf = 128;
constexpr float kDragPictureMargin = 32;
constexpr int32 kBackgroundFade = 16;
constexpr int32 kSideFade = 64;
// Auto-scroll: the pause before scrolling begins, the window's pulse while
// a drag lasts and after it.
constexpr bigtime_t kAutoScrollPause = 600000;
constexpr bigtime_t kDragPulse = 100000;
constexpr bigtime_t kIdlePulse = 500000;
// The auto-scroll states.
enum { kAutoScrollOff = 0, kAutoScrollStarted = 1, kAutoScrollArmed = 2, kAutoScrolling = 3 };

bigtime_t ClickSpeed()
{
	bigtime_t interval = 500000;
	get_click_speed(&interval);
	return interval;
}

bool MovedFurther(YPoint a, YPoint b, float slop)
{
	return std::fabs(a.x - b.x) > slop || std::fabs(a.y - b.y) > slop;
}

// The rectangle spanned by two points, the smaller coordinates left and top.
YRect Spanned(YPoint a, YPoint b)
{
	return YRect(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
}

} // namespace

// ---- The hit test ----

YPose* YPoseView::FindPose(YPoint where, int32* index) const
{
	if (ViewMode() == kListMode) {
		// The row under the point, stored even when no pose lies there.
		int32 row = int32(where.y / fListElemHeight);
		if (index != nullptr)
			*index = row;
		YPose* pose = row >= 0 ? fPoseList->ItemAt(row) : nullptr;
		if (pose == nullptr || !pose->PointInPose(YPoint(0, row * fListElemHeight), this, where))
			return nullptr;
		return pose;
	}
	// The pose drawn last is on top.
	for (int32 i = fPoseList->CountItems() - 1; i >= 0; i--) {
		YPose* pose = fPoseList->ItemAt(i);
		if (pose->PointInPose(this, where)) {
			if (index != nullptr)
				*index = i;
			return pose;
		}
	}
	return nullptr;
}

// ---- Pressing ----

int32 YPoseView::_WaitForMouseUpOrDrag(YPoint start)
{
	bigtime_t limit = system_time() + 2 * ClickSpeed();
	YPoint where;
	uint32 buttons = 0;
	// The reports waiting come first, in order: a press released before the
	// view got to it is a click, and one already moved away is a drag.
	GetMouse(&where, &buttons, true);
	while (buttons != 0) {
		if (MovedFurther(where, start, kDragSlop))
			return 0;
		if (system_time() > limit) {
			ShowContextMenu(start);
			return 1;
		}
		snooze(kPressPause);
		GetMouse(&where, &buttons, true);
	}
	if (YWindow* window = Window()) {
		window->Activate();
		window->UpdateIfNeeded();
	}
	return 2;
}

void YPoseView::MouseDown(YPoint where)
{
	DragStop();
	PoseViewHost* host = ContainerWindow();
	if (host == nullptr)
		return;
	if (fIsDesktopWindow) {
		// The desktop's colour may have changed since the view last drew.
		rgb_color desktop = YScreen(Window()).DesktopColor();
		SetLowColor(desktop);
		SetViewColor(desktop);
	}
	MakeFocus();

	int32 buttons = 0;
	if (YWindow* window = Window()) {
		if (const YMessage* message = window->CurrentMessage())
			message->FindInt32("buttons", &buttons);
	}
	uint32 held = modifiers();

	if ((buttons & Y_SECONDARY_MOUSE_BUTTON) != 0 || (held & Y_CONTROL_KEY) != 0) {
		int32 index = -1;
		YPose* pose = FindPose(where, &index);
		if (pose == nullptr) {
			ShowContextMenu(where);
			return;
		}
		if (!pose->IsSelected()) {
			ClearSelection();
			pose->Select(true);
			fSelectionList->AddItem(pose);
			DrawPose(pose, index, false);
		}
		// A secondary press that moves away soon drags the poses; else the
		// menu comes.
		bigtime_t until = system_time() + kContextClickWait;
		YPoint now;
		uint32 still = 0;
		bool dragging = false;
		for (;;) {
			GetMouse(&now, &still, true);
			if (MovedFurther(now, where, kContextClickSlop)) {
				dragging = true;
				break;
			}
			if (still == 0 || system_time() > until)
				break;
			snooze(kHoverPause);
		}
		if (!dragging) {
			ShowContextMenu(where);
			return;
		}
	}

	bool extend = fMultipleSelection && (held & Y_SHIFT_KEY) != 0;
	if (fActivePose != nullptr)
		CommitActivePose(true);
	int32 index = -1;
	YPose* pose = FindPose(where, &index);
	if (pose != nullptr) {
		AddRemoveSelectionRange(where, extend, pose);
		switch (_WaitForMouseUpOrDrag(where)) {
		case 0:
			DragSelectedPoses(pose, where);
			break;
		case 2:
			if (!extend && WasDoubleClick(pose, where)) {
				if (!WasClickInPath(pose, index, where))
					OpenSelection(pose, &index);
			} else if (fAllowPoseEditing) {
				pose->MouseUp(YPoint(0, index * fListElemHeight), this, where, index);
			}
			break;
		default:
			break;
		}
	} else {
		// A click on empty space breaks a double click.
		fLastClickedPose = nullptr;
		if (YWindow* window = Window()) {
			window->Activate();
			window->UpdateIfNeeded();
		}
		DragSelectionRect(where, extend);
	}
	if (fSelectionChangedHook)
		host->SelectionChanged();
}

bool YPoseView::WasClickInPath(const YPose* pose, int32 index, YPoint where) const
{
	if (pose == nullptr || ViewMode() != kListMode)
		return false;
	YTextWidget* widget = nullptr;
	if (!pose->PointInPose(YPoint(0, index * fListElemHeight), this, where, &widget) ||
	    widget == nullptr || widget->AttrHash() != AttrHashString(kAttrPath, Y_STRING_TYPE))
		return false;
	YString path = widget->Text();
	YEntry entry(path.String(), false);
	entry_ref ref;
	if (path.Length() == 0 || entry.InitCheck() != Y_OK || !entry.Exists() ||
	    entry.GetRef(&ref) != Y_OK)
		return false;
	YMessage open(Y_REFS_RECEIVED);
	open.AddRef("refs", &ref);
	return oz_app != nullptr && oz_app->PostMessage(&open) == Y_OK;
}

void YPoseView::ShowContextMenu(YPoint where)
{
	PoseViewHost* host = ContainerWindow();
	if (host == nullptr)
		return;
	int32 index = -1;
	YPose* pose = FindPose(where, &index);
	if (pose == nullptr) {
		ClearSelection();
	} else if (!pose->IsSelected()) {
		ClearSelection();
		pose->Select(true);
		fSelectionList->AddItem(pose);
		DrawPose(pose, index, false);
	}
	if (YWindow* window = Window()) {
		window->Activate();
		window->UpdateIfNeeded();
	}
	host->ShowContextMenu(where, pose != nullptr ? pose->TargetModel()->EntryRef() : nullptr, this);
	_SelectionChanged();
}

// ---- Click selection ----

void YPoseView::AddRemoveSelectionRange(YPoint where, bool extend, YPose* pose)
{
	if (pose == fSelectionPivotPose && !extend)
		return;

	if ((modifiers() & Y_COMMAND_KEY) != 0 && fSelectionPivotPose != nullptr) {
		// The range from the pivot; Shift on a selected pose takes it away.
		bool select = !(pose->IsSelected() && extend);
		if (!extend) {
			YPose* pivot = fSelectionPivotPose;
			ClearSelection();
			fSelectionPivotPose = pivot;
		}
		if (ViewMode() == kListMode) {
			int32 from = fPoseList->IndexOf(pose);
			int32 to = fPoseList->IndexOf(fSelectionPivotPose);
			if (from > to)
				std::swap(from, to);
			for (int32 i = std::max(0, from); i <= to; i++)
				AddRemovePoseFromSelection(fPoseList->ItemAt(i), i, select);
		} else {
			YRect range = Spanned(where, fSelectionPivotPose->Location());
			if (std::ceil(range.Width()) <= 0)
				range.right = range.left + 1;
			if (std::ceil(range.Height()) <= 0)
				range.bottom = range.top + 1;
			for (int32 i = fPoseList->CountItems() - 1; i >= 0; i--) {
				YPose* each = fPoseList->ItemAt(i);
				if (range.Intersects(each->CalcRect(this)))
					AddRemovePoseFromSelection(each, i, select);
			}
		}
	} else if (extend) {
		fDragMimeTypes.MakeEmpty();
		int32 index = ViewMode() == kListMode ? fPoseList->IndexOf(pose) : -1;
		AddRemovePoseFromSelection(pose, index, !pose->IsSelected());
	} else if (!pose->IsSelected()) {
		ClearSelection();
		int32 index = ViewMode() == kListMode ? fPoseList->IndexOf(pose) : -1;
		AddRemovePoseFromSelection(pose, index, true);
		fSelectionPivotPose = pose;
	}

	if (fSelectionList->IsEmpty())
		fSelectionPivotPose = fRealPivotPose = nullptr;
	else if (fSelectionPivotPose == nullptr)
		fSelectionPivotPose = fRealPivotPose = pose;
}

// ---- The rubber band ----

void YPoseView::_StrokeSelectionOutline()
{
	PushState();
	SetDrawingMode(Y_OP_INVERT);
	StrokeRect(fSelectionRect, Y_MIXED_COLORS);
	PopState();
}

void YPoseView::_InvalidateSelectionBand(YRect oldRect, YRect newRect, YPoint start)
{
	// Only the band between the old and the new rectangle changes: each
	// rectangle outside the other (inset by a pixel on the sides that
	// moved), without the lines through the start point, which both share.
	YRegion band;
	for (int pass = 0; pass < 2; pass++) {
		YRect one = pass == 0 ? oldRect : newRect;
		YRect other = pass == 0 ? newRect : oldRect;
		YRect inner = other;
		if (one.Width() != other.Width())
			inner.InsetBy(1, 0);
		if (one.Height() != other.Height())
			inner.InsetBy(0, 1);
		YRegion part(one);
		if (inner.IsValid())
			part.Exclude(inner);
		band.Include(&part);
	}
	YRect common = oldRect & newRect;
	if (common.IsValid()) {
		YRegion lines;
		lines.Include(YRect(-2000, start.y, 2000, start.y) & common);
		lines.Include(YRect(start.x, -2000, start.x, 2000) & common);
		band.Exclude(&lines);
	}
	for (int32 i = 0; i < band.CountRects(); i++)
		Invalidate(band.RectAt(i));
}

void YPoseView::DragSelectionRect(YPoint start, bool extend)
{
	if (!extend)
		ClearSelection();
	if (_WaitForMouseUpOrDrag(start) != 0) {
		if (!extend)
			ClearSelection();
		return;
	}
	if (!fSelectionRectEnabled || !fMultipleSelection) {
		ClearSelection();
		return;
	}

	fSelectionRect = YRect(start, start - YPoint(1, 1));
	fSelectionBeforeBand.clear();
	for (int32 i = 0; i < fSelectionList->CountItems(); i++)
		fSelectionBeforeBand.insert(fSelectionList->ItemAt(i));
	if (!fTransparentSelection)
		_StrokeSelectionOutline();

	std::vector<YPose*> touched;
	YPoint last = start;
	YPoint where;
	uint32 buttons = 0;
	GetMouse(&where, &buttons, true);
	while (buttons != 0) {
		if (where != last) {
			last = where;
			YRect oldRect = fSelectionRect;
			YRect newRect = Spanned(start, where);
			if (!fTransparentSelection)
				_StrokeSelectionOutline();
			fSelectionRect = newRect;
			fIsDrawingSelectionRect = true;
			CheckAutoScroll(where, true, true);
			if (ViewMode() == kListMode)
				SelectPosesListMode(newRect, touched);
			else
				SelectPosesIconMode(newRect, touched);
			if (YWindow* window = Window())
				window->UpdateIfNeeded();
			if (!fTransparentSelection) {
				_StrokeSelectionOutline();
			} else {
				// The band is drawn now: the window draws nothing else while
				// the button is held.
				_InvalidateSelectionBand(oldRect, newRect, start);
				if (YWindow* window = Window())
					window->UpdateIfNeeded();
			}
		}
		snooze(kRubberBandPause);
		GetMouse(&where, &buttons, true);
	}

	fIsDrawingSelectionRect = false;
	fSelectionBeforeBand.clear();
	if (!fTransparentSelection) {
		_StrokeSelectionOutline();
		SetDrawingMode(Y_OP_COPY);
	} else {
		Invalidate(fSelectionRect);
	}
	fSelectionRect = YRect(0, 0, -1, -1);
	if (YWindow* window = Window())
		window->UpdateIfNeeded();

	// Only the flags are current while the band is dragged: the list follows
	// them now, in the poses' order.
	fSelectionList->MakeEmpty();
	fDragMimeTypes.MakeEmpty();
	for (int32 i = 0; i < fPoseList->CountItems(); i++) {
		YPose* pose = fPoseList->ItemAt(i);
		if (pose->IsSelected())
			fSelectionList->AddItem(pose);
	}
	if (fSelectionPivotPose != nullptr && !fSelectionPivotPose->IsSelected())
		fSelectionPivotPose = nullptr;
	if (fRealPivotPose != nullptr && !fRealPivotPose->IsSelected())
		fRealPivotPose = nullptr;
}

bool YPoseView::_WasSelectedBeforeBand(const YPose* pose) const
{
	if (fIsDrawingSelectionRect)
		return fSelectionBeforeBand.count(pose) != 0;
	return fSelectionList->IndexOf(pose) >= 0;
}

void YPoseView::_FlipInBand(YPose* pose, int32 index, YRect frame)
{
	// A pose under the band takes the opposite of its membership in the
	// selection as it was when the band began: Shift takes away.
	bool select = !_WasSelectedBeforeBand(pose);
	if (pose->IsSelected() == select)
		return;
	pose->Select(select);
	if (frame.Intersects(Bounds())) {
		if (ViewMode() == kListMode || select || fEraseWidgetTextBackground)
			DrawPose(pose, index, false);
		else
			Invalidate(frame);
	}
	if (fSelectionPivotPose == nullptr && select)
		fSelectionPivotPose = pose;
}

void YPoseView::_RestoreOutsideBand(const std::vector<YPose*>& before,
                                    const std::vector<YPose*>& now)
{
	for (YPose* pose : before) {
		if (std::find(now.begin(), now.end(), pose) != now.end())
			continue;
		bool select = _WasSelectedBeforeBand(pose);
		if (pose->IsSelected() == select)
			continue;
		pose->Select(select);
		bool list = ViewMode() == kListMode;
		int32 index = list ? fPoseList->IndexOf(pose) : -1;
		YRect frame = list ? CalcPoseRect(pose, index) : pose->CalcRect(this);
		if (!frame.Intersects(Bounds()))
			continue;
		if (list || select || fEraseWidgetTextBackground)
			DrawPose(pose, index, false);
		else
			Invalidate(frame);
	}
}

void YPoseView::SelectPosesListMode(YRect rect, std::vector<YPose*>& touched)
{
	SetDrawingMode(Y_OP_COPY);
	std::vector<YPose*> now;
	int32 count = fPoseList->CountItems();
	for (int32 row = std::max(0, int32(rect.top / fListElemHeight)); row < count; row++) {
		float top = row * fListElemHeight;
		if (top > rect.bottom)
			break;
		YPose* pose = fPoseList->ItemAt(row);
		YRect frame = CalcPoseRect(pose, row);
		if (!frame.Intersects(rect))
			continue;
		_FlipInBand(pose, row, frame);
		now.push_back(pose);
	}
	_RestoreOutsideBand(touched, now);
	touched.swap(now);
}

void YPoseView::SelectPosesIconMode(YRect rect, std::vector<YPose*>& touched)
{
	SetDrawingMode(Y_OP_COPY);
	std::vector<YPose*> now;
	int32 count = fVSPoseList->CountItems();
	for (int32 i = FirstIndexAtOrBelow(rect.top - fIconPoseHeight, false); i >= 0 && i < count;
	     i++) {
		YPose* pose = fVSPoseList->ItemAt(i);
		if (pose->Location().y > rect.bottom)
			break;
		YRect frame = pose->CalcRect(this);
		if (!frame.Intersects(rect))
			continue;
		_FlipInBand(pose, -1, frame);
		now.push_back(pose);
	}
	_RestoreOutsideBand(touched, now);
	touched.swap(now);
}

// ---- Starting a drag ----

void YPoseView::AddPoseRefToMessage(YPose* pose, Model* model, YMessage* message)
{
	(void)pose;
	// An entry without a type yet gets one identified for the programs the
	// drag reaches; the node is opened only then, so that a large selection
	// opens no file.
	if (model->MimeType()[0] == '\0') {
		ModelNodeLazyOpener opener(model);
		YPath path;
		if (opener.IsOpen() && YEntry(model->EntryRef()).GetPath(&path) == Y_OK)
			update_mime_info(path.Path(), 0, 0, 0);
	}
	message->AddRef("refs", model->EntryRef());
}

void YPoseView::DragSelectedPoses(const YPose* pose, YPoint where)
{
	if (!fDragEnabled || pose == nullptr || !pose->IsSelected())
		return;
	YWindow* window = Window();
	if (window == nullptr)
		return;

	YMessage drag(Y_SIMPLE_DATA);
	drag.AddPointer("src_window", window);
	drag.AddPoint("click_pt", where);
	drag.AddMessenger("OrchardViewToken", YMessenger(this));
	for (int32 i = fSelectionList->CountItems() - 1; i >= 0; i--) {
		YPose* each = fSelectionList->ItemAt(i);
		AddPoseRefToMessage(each, each->TargetModel(), &drag);
	}
	if (fSelectionList->CountItems() == 1)
		AddClippingToDrag(pose->TargetModel()->EntryRef(), &drag);

	YPoint now;
	uint32 buttons = 0;
	GetMouse(&now, &buttons, true);
	if (buttons == 0)
		return;
	drag.AddInt32("buttons", int32(buttons));

	int32 index = fPoseList->IndexOf(pose);
	YRect rect = GetDragRect(index);
	YPoint offset;
	if (YBitmap* bitmap = MakeDragBitmap(rect, where, index, offset))
		DragMessage(&drag, bitmap, Y_OP_ALPHA, offset);
	else
		DragMessage(&drag, rect);

	fAutoScrollState = kAutoScrollStarted;
	window->SetPulseRate(kDragPulse);
}

YRect YPoseView::GetDragRect(int32 index)
{
	YPose* clicked = fPoseList->ItemAt(index);
	if (clicked == nullptr)
		return YRect();
	bool list = ViewMode() == kListMode;
	YRect rect = list ? clicked->CalcRect(YPoint(0, index * fListElemHeight), this, true)
	                  : clicked->CalcRect(this);
	_EachVisiblePose([&](YPose* pose, int32 row) {
		if (!pose->IsSelected())
			return;
		rect = rect | (list ? pose->CalcRect(YPoint(0, row * fListElemHeight), this, true)
		                    : pose->CalcRect(this));
	});
	return rect;
}

YBitmap* YPoseView::MakeDragBitmap(YRect dragRect, YPoint click, int32 index, YPoint& offset)
{
	(void)index;
	YRect box(click.x - kDragPictureHalf, click.y - kDragPictureHalf, click.x + kDragPictureHalf,
	          click.y + kDragPictureHalf);
	if (!box.Intersects(dragRect))
		return nullptr;
	YRect inner = box & dragRect;
	// The picture goes on, faded, where the selection goes on beyond it.
	bool fadeLeft = dragRect.left < inner.left;
	bool fadeRight = dragRect.right > inner.right;
	bool fadeTop = dragRect.top < inner.top;
	bool fadeBottom = dragRect.bottom > inner.bottom;
	if (fadeLeft)
		inner.left = std::max(dragRect.left, inner.left - kDragPictureMargin);
	if (fadeRight)
		inner.right = std::min(dragRect.right, inner.right + kDragPictureMargin);
	if (fadeTop)
		inner.top = std::max(dragRect.top, inner.top - kDragPictureMargin);
	if (fadeBottom)
		inner.bottom = std::min(dragRect.bottom, inner.bottom + kDragPictureMargin);
	bool fades = fadeLeft || fadeRight || fadeTop || fadeBottom;

	offset = click - inner.LeftTop();
	YRect bounds(0, 0, std::floor(inner.Width()), std::floor(inner.Height()));
	auto bitmap = std::make_unique<YBitmap>(bounds, Y_RGBA32, true);
	if (bitmap->InitCheck() != Y_OK)
		return nullptr;
	YView* canvas = new YView(bounds, "", Y_FOLLOW_NONE, 0);
	bitmap->AddChild(canvas);
	if (!bitmap->Lock())
		return nullptr;

	int32 width = bounds.IntegerWidth() + 1;
	int32 height = bounds.IntegerHeight() + 1;
	canvas->SetDrawingMode(Y_OP_COPY);
	canvas->SetHighColor(0, 0, 0, fades ? 10 : 0);
	canvas->FillRect(bounds);
	canvas->Sync();
	uint32* bits = static_cast<uint32*>(bitmap->Bits());
	int32 stride = bitmap->BytesPerRow() / 4;
	auto fade = [&](bool horizontal, int32 from, int32 to) {
		// The fades walk rows of the bitmap's own width.
		if (stride == width) {
			if (horizontal)
				FadeRGBA32Horizontal(bits, width, height, from, to);
			else
				FadeRGBA32Vertical(bits, width, height, from, to);
		}
	};
	if (fades) {
		fade(true, 0, kBackgroundFade);
		fade(true, width, width - kBackgroundFade);
		fade(false, 0, kBackgroundFade);
		fade(false, height, height - kBackgroundFade);
	}

	canvas->SetDrawingMode(Y_OP_ALPHA);
	canvas->SetHighColor(0, 0, 0, fades ? 164 : 128);
	canvas->SetBlendingMode(Y_CONSTANT_ALPHA, Y_ALPHA_COMPOSITE);
	bool list = ViewMode() == kListMode;
	YPoint shift(-inner.left, -inner.top);
	_EachVisiblePose([&](YPose* pose, int32 row) {
		if (!pose->IsSelected())
			return;
		YRect frame = list ? pose->CalcRect(YPoint(0, row * fListElemHeight), this, true)
		                   : pose->CalcRect(this);
		if (frame.Intersects(inner))
			pose->Draw(frame, this, canvas, true, nullptr, shift, false, false);
	});
	canvas->Sync();

	if (fadeLeft)
		fade(true, 0, kSideFade);
	if (fadeRight)
		fade(true, width, width - kSideFade);
	if (fadeTop)
		fade(false, 0, kSideFade);
	if (fadeBottom)
		fade(false, height, height - kSideFade);
	bitmap->Unlock();
	return bitmap.release();
}

// ---- A drag passing over the view ----

bool YPoseView::_DragSelectionContains(const YPose* pose, const YMessage* drag) const
{
	// The dragged poses are this view's when the drag names it; they are
	// then the selected poses whose entries the drag carries.
	YMessenger source;
	if (pose == nullptr || drag == nullptr ||
	    drag->FindMessenger("OrchardViewToken", &source) != Y_OK ||
	    source != YMessenger(const_cast<YPoseView*>(this)) || !pose->IsSelected())
		return false;
	entry_ref ref;
	for (int32 i = 0; drag->FindRef("refs", i, &ref) == Y_OK; i++) {
		if (ref == *pose->TargetModel()->EntryRef())
			return true;
	}
	return false;
}

bool YPoseView::_TargetAcceptsDrag(const Model* target, const YMessage* drag) const
{
	// FIXME: the drop handling's own judgement of what the target takes
	// (by the dragged entries' types, the trash, foreign data) replaces
	// this: a folder or a program takes entries.
	if (target == nullptr || !drag->HasData("refs", Y_REF_TYPE))
		return false;
	return target->IsDropTarget(nullptr, true);
}

bool YPoseView::UpdateDropTarget(YPoint where, const YMessage* drag, bool menuShown)
{
	YPose* pose = FindPose(where);
	if (pose == fDropTarget || (menuShown && pose == nullptr))
		return false;
	if (fDropTarget != nullptr && !_DragSelectionContains(fDropTarget, drag))
		HiliteDropTarget(false);

	fDropTarget = pose;
	if (pose == nullptr)
		return true;
	Model* model = pose->TargetModel();
	std::unique_ptr<Model> linked;
	if (model->IsSymLink()) {
		linked = std::make_unique<Model>(model->EntryRef(), true, true);
		if (linked->InitCheck() == Y_OK)
			model = linked.get();
	}
	if (_DragSelectionContains(pose, drag) || !_TargetAcceptsDrag(model, drag)) {
		fDropTarget = nullptr;
		return true;
	}
	HiliteDropTarget(true);
	return true;
}

void YPoseView::HiliteDropTarget(bool on)
{
	if (fDropTarget == nullptr)
		return;
	if (on == fDropTarget->IsSelected() || (!on && fDropTargetWasSelected)) {
		fDropTargetWasSelected = on;
		return;
	}
	fDropTarget->Select(on);
	if (ViewMode() == kListMode) {
		_EachVisiblePose([&](YPose* pose, int32 row) {
			if (pose == fDropTarget)
				DrawPose(pose, row, false);
		});
		return;
	}
	_EachVisiblePose([&](YPose* pose, int32) {
		if (pose != fDropTarget)
			return;
		if (on || fEraseWidgetTextBackground)
			DrawPose(pose, -1, false);
		else
			pose->DeselectWithoutErasingBackground(pose->CalcRect(this), this);
	});
}

bool YPoseView::FrameForPose(YPose* pose, bool toScreen, YRect* frame)
{
	bool found = false;
	_EachVisiblePose([&](YPose* each, int32 row) {
		if (found || each != pose)
			return;
		found = true;
		*frame = ViewMode() == kListMode ? CalcPoseRect(each, row) : each->CalcRect(this);
	});
	if (found && toScreen)
		*frame = ConvertToScreen(*frame);
	return found;
}

void YPoseView::MouseMoved(YPoint where, uint32 transit, const YMessage* drag)
{
	PoseViewHost* host = ContainerWindow();
	if (!fDropEnabled || drag == nullptr || host == nullptr) {
		YView::MouseMoved(where, transit, drag);
		return;
	}
	bool menuShown = host->IsShowingContextMenu();
	if (transit == Y_EXITED_VIEW || transit == Y_OUTSIDE_VIEW) {
		if (!menuShown) {
			HiliteDropTarget(false);
			fDropTarget = nullptr;
		}
		return;
	}
	UpdateDropTarget(where, drag, menuShown);
	if (fDropTarget == nullptr || menuShown)
		return;

	// A hover that stays put long enough springs the folder open.
	YPoint start;
	uint32 buttons = 0;
	GetMouse(&start, &buttons, true);
	if (buttons == 0 || MovedFurther(start, where, kContextClickSlop))
		return;
	bigtime_t began = system_time();
	bigtime_t delay = 3 * ClickSpeed();
	for (;;) {
		snooze(kHoverPause);
		YPoint now;
		GetMouse(&now, &buttons, true);
		if (buttons == 0 || MovedFurther(now, start, kContextClickSlop))
			return;
		bigtime_t waited = system_time() - began;
		if (waited > delay || ((modifiers() & Y_SHIFT_KEY) != 0 && waited > kShiftSpringDelay))
			break;
	}
	host->DragStart(drag);
	FrameForPose(fDropTarget, true, &fSpringLoadFrame);
	ShowContextMenu(where);
}

bool YPoseView::MenuTrackingHook(YMenu* menu, void* data)
{
	(void)data;
	if (menu == nullptr || !menu->LockLooper())
		return false;
	YPoint where;
	uint32 buttons = 0;
	menu->GetMouse(&where, &buttons, false);
	YPoint screen = menu->ConvertToScreen(where);
	YRect bounds = menu->ConvertToScreen(menu->Bounds());
	bounds.InsetBy(-20, -20);
	bool inside = bounds.Contains(screen);
	for (int32 i = 0; !inside && i < menu->CountItems(); i++) {
		YMenu* sub = menu->SubmenuAt(i);
		YWindow* window = sub != nullptr ? sub->Window() : nullptr;
		if (window == nullptr || window->IsHidden() || !window->Lock())
			continue;
		YRect frame = window->Frame();
		window->Unlock();
		frame.InsetBy(-20, -20);
		inside = frame.Contains(screen);
	}
	menu->UnlockLooper();
	return !inside;
}

// ---- Scrolling near an edge ----

bool YPoseView::CheckAutoScroll(YPoint where, bool scroll, bool selectionRect)
{
	PoseViewHost* host = ContainerWindow();
	YWindow* window = Window();
	if (!fShouldAutoScroll || host == nullptr || window == nullptr)
		return false;
	if (!selectionRect && !window->IsActive())
		return false;

	YRect bounds = Bounds();
	YRect extent = Extent();
	// Each edge counts only while content lies beyond it.
	struct Edge
	{
		YRect zone;
		bool beyond;
		float distance;
		float dx, dy;
	};
	float topZone = ViewMode() == kListMode ? 36 : 20;
	const Edge edges[4] = {
	    {YRect(bounds.left, bounds.top - topZone, bounds.right, bounds.top),
	     bounds.top > extent.top, bounds.top - where.y, 0, -1},
	    {YRect(bounds.left, bounds.bottom, bounds.right, bounds.bottom + 14),
	     bounds.bottom < extent.bottom, where.y - bounds.bottom, 0, 1},
	    {YRect(bounds.left - 6, bounds.top, bounds.left, bounds.bottom), bounds.left > extent.left,
	     bounds.left - where.x, -1, 0},
	    {YRect(bounds.right, bounds.top, bounds.right + 14, bounds.bottom),
	     bounds.right < extent.right, where.x - bounds.right, 1, 0},
	};
	bool wants = false;
	for (const Edge& edge : edges) {
		if (!edge.beyond)
			continue;
		bool hit = selectionRect ? edge.distance > 0 : edge.zone.Contains(where);
		if (!hit)
			continue;
		wants = true;
		if (!scroll)
			continue;
		float step = fAutoScrollInc;
		if (selectionRect)
			step = edge.distance > 30 ? fAutoScrollInc / 1.5f : fAutoScrollInc * 0.25f;
		YScrollBar* bar = ScrollBar(edge.dx != 0 ? Y_HORIZONTAL : Y_VERTICAL);
		float by = step * (edge.dx != 0 ? edge.dx : edge.dy);
		if (bar != nullptr)
			bar->SetValue(bar->Value() + by);
		else
			ScrollBy(edge.dx != 0 ? by : 0, edge.dy != 0 ? by : 0);
	}
	return wants;
}

void YPoseView::HandleAutoScroll()
{
	if (!fShouldAutoScroll)
		return;
	YPoint where;
	uint32 buttons = 0;
	GetMouse(&where, &buttons, false);
	if (buttons == 0) {
		fAutoScrollState = kAutoScrollOff;
		if (YWindow* window = Window())
			window->SetPulseRate(kIdlePulse);
		return;
	}
	switch (fAutoScrollState) {
	case kAutoScrollStarted:
		// A drag begun near an edge scrolls only once the pointer has left
		// the zones.
		if (!CheckAutoScroll(where, false, false))
			fAutoScrollState = kAutoScrollArmed;
		break;
	case kAutoScrollArmed:
		if (CheckAutoScroll(where, false, false)) {
			snooze(kAutoScrollPause);
			GetMouse(&where, &buttons, false);
			if (CheckAutoScroll(where, false, false))
				fAutoScrollState = kAutoScrolling;
		}
		break;
	case kAutoScrolling:
		CheckAutoScroll(where, true, false);
		break;
	default:
		break;
	}
}

void YPoseView::DragStop()
{
	fSpringLoadFrame = YRect(0, 0, 0, 0);
	if (PoseViewHost* host = ContainerWindow())
		host->DragStop();
}

} // namespace YPrivate
