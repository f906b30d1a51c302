// The pose view's selection and keyboard: selecting single poses, ranges,
// everything, the inverse and the poses whose names match; hiding the
// highlight while the window is inactive; scrolling a pose into view; the
// arrow keys, Tab, type-ahead and the other keys; double clicks.
#include "poseview/PoseView.h"

#include "poseview/CountView.h"
#include "poseview/Pose.h"
#include "poseview/PoseViewEachVisible.h"
#include "poseview/PoseViewHost.h"
#include "poseview/TextWidget.h"
#include "poseview/WidgetAttributeText.h"

#include "services/Model.h"
#include "services/OrchardString.h"
#include "services/RegExp.h"

#include "app/Message.h"
#include "app/MessageRunner.h"
#include "interface/Alert.h"
#include "interface/InterfaceDefs.h"
#include "interface/ScrollBar.h"
#include "interface/Window.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <strings.h>

namespace YPrivate {

namespace {

// Two clicks this far apart (either way) or further are no double click.
constexpr float kDoubleClickSlop = 6;
// The limit is in bytes, not characters. SetMatchText cuts longer text to it, and _TypeAhead
// ignores further keys once the text is this long.
constexpr int32 kMaxMatchLength = 255;
// Stored as the last click point once a double click has been counted. The last clicked pose is
// null then, which a click on no pose would equal; the distance to this point still keeps such a
// click from pairing up.
constexpr YPoint kNoClick(2147483648.0f, 2147483648.0f);

bigtime_t SystemClock()
{
	return system_time();
}

// The text typed ahead and the time of its last key are one pair for every
// pose view of the process; each window's thread reads and writes it under
// the lock.
struct TypeAheadState
{
	std::mutex lock;
	YString text;
	bigtime_t lastKey = 0;
	// Called with the lock held by _TypeAhead and _CheckTypeAhead, so a replacement must not call
	// TypeAheadText or SetTypeAheadClock: the mutex is not recursive and the thread would block on
	// itself.
	bigtime_t (*clock)() = SystemClock;
};

TypeAheadState& TypeAhead()
{
	static TypeAheadState state;
	return state;
}

// Replaces the text but leaves lastKey alone, so a text set by the program does not lengthen the
// time in which the next key is appended.
void SetMatchText(const char* text)
{
	TypeAheadState& state = TypeAhead();
	std::lock_guard<std::mutex> hold(state.lock);
	state.text.SetTo(text, kMaxMatchLength);
}

bigtime_t ClickSpeed()
{
	// Half a second, in microseconds, is what remains if the system call sets nothing.
	bigtime_t interval = 500000;
	get_click_speed(&interval);
	return interval;
}

// The modifiers of the message the window is handling, else those held now.
uint32 CurrentModifiers(const YView* view)
{
	// The message tells what was held when the key was pressed; by the time it is handled the user
	// may have let go.
	if (YWindow* window = view->Window()) {
		int32 held = 0;
		if (const YMessage* message = window->CurrentMessage();
		    message != nullptr && message->FindInt32("modifiers", &held) == Y_OK)
			return uint32(held);
	}
	return modifiers();
}

} // namespace

// Returns a copy made under the lock, so the searches can walk all poses without holding it.
YString YPoseView::TypeAheadText()
{
	TypeAheadState& state = TypeAhead();
	std::lock_guard<std::mutex> hold(state.lock);
	return state.text;
}

// Null brings back the system clock. The stored time of the last key is not converted, so the next
// comparison sets a time of the old clock against one of the new.
void YPoseView::SetTypeAheadClock(bigtime_t (*clock)())
{
	TypeAheadState& state = TypeAhead();
	std::lock_guard<std::mutex> hold(state.lock);
	state.clock = clock != nullptr ? clock : SystemClock;
}

// ---- Drawing the change ----

YRect YPoseView::_PoseRect(const YPose* pose, int32 index) const
{
	// In list mode the rectangle comes from the row, so the index must be the pose's present one.
	// In the other modes the index is not used and -1 will do.
	return ViewMode() == kListMode ? CalcPoseRect(pose, index) : pose->CalcRect(this);
}

void YPoseView::_InvalidatePose(YPose* pose, int32 index)
{
	Invalidate(_PoseRect(pose, index));
}

void YPoseView::_SelectionChanged()
{
	if (!fSelectionChangedHook)
		return;
	if (PoseViewHost* host = ContainerWindow())
		host->SelectionChanged();
}

// Scrolls if the pose is not wholly in view, then draws it if any of it shows. With drawOnly, or
// on the desktop, it never scrolls.
void YPoseView::ScrollIntoView(YPose* pose, int32 index, bool drawOnly)
{
	YRect rect = _PoseRect(pose, index);
	if (!fIsDesktopWindow && !drawOnly) {
		YRect test = rect;
		// Only a narrow strip at the left edge of the row is tested: a row from 0 to 900 in a view
		// 400 wide would otherwise never fit and would scroll each time. A view scrolled sideways
		// fails the test and returns to x 0.
		if (ViewMode() == kListMode) {
			test.left = 0;
			test.right = 1;
		}
		if (!Bounds().Contains(test))
			SetScrollBarsTo(ViewMode() == kListMode ? YPoint(0, rect.top) : rect.LeftTop());
	}
	// Bounds are asked for again because scrolling above has moved them; the pose's rectangle is
	// in view coordinates and still holds.
	if (Bounds().Intersects(rect))
		DrawPose(pose, index, false);
}

// ---- Selecting ----

void YPoseView::AddPoseToSelection(YPose* pose, int32 index, bool scrollIntoView)
{
	// Skipping a pose that is already selected keeps it from standing in the list twice.
	if (pose == nullptr || pose->IsSelected())
		return;
	pose->Select(true);
	fSelectionList->AddItem(pose);
	ScrollIntoView(pose, index, !scrollIntoView);
	_SelectionChanged();
}

void YPoseView::SelectPose(YPose* pose, int32 index, bool scrollIntoView)
{
	if (pose == nullptr)
		return;
	// A pose that is the whole selection already is left as it is: nothing is cleared, and
	// AddPoseToSelection returns early, so there is no redraw, scrolling or notice. If it is one
	// of several, all are cleared first and it is selected afresh.
	if (!pose->IsSelected() || fSelectionList->CountItems() > 1)
		ClearSelection();
	AddPoseToSelection(pose, index, scrollIntoView);
}

void YPoseView::SelectPoseAtLocation(YPoint where)
{
	int32 index = -1;
	if (YPose* pose = FindPose(where, &index))
		SelectPose(pose, index, true);
}

void YPoseView::RemovePoseFromSelection(YPose* pose)
{
	// The pivots are dropped before the list is consulted, so they go even when the pose turns out
	// not to be selected.
	if (pose == fSelectionPivotPose)
		fSelectionPivotPose = nullptr;
	if (pose == fRealPivotPose)
		fRealPivotPose = nullptr;
	if (!fSelectionList->RemoveItem(pose, false))
		return;
	pose->Select(false);
	_InvalidatePose(pose, ViewMode() == kListMode ? fPoseList->IndexOf(pose) : -1);
	_SelectionChanged();
}

// Sets one pose to the wanted state and does nothing if it has it. Unlike AddPoseToSelection it
// neither scrolls nor tells the host, so a caller that needs the host to know must see to that
// itself. The pose must not be null.
void YPoseView::AddRemovePoseFromSelection(YPose* pose, int32 index, bool select)
{
	if (pose->IsSelected() == select)
		return;
	pose->Select(select);
	if (fEraseWidgetTextBackground)
		DrawPose(pose, index, false);
	else
		Invalidate(pose->CalcRect(this));
	if (select) {
		fSelectionList->AddItem(pose);
	} else {
		fSelectionList->RemoveItem(pose, false);
		if (pose == fSelectionPivotPose)
			fSelectionPivotPose = nullptr;
		if (pose == fRealPivotPose)
			fRealPivotPose = nullptr;
	}
}

// The end is exclusive: 2 and 5 select the poses 2, 3 and 4. A negative start counts as 0 and an
// end past the list stops at its last pose. Equal values just clear the selection; an end before
// the start changes nothing. The host is not told here.
status_t YPoseView::SelectPoses(int32 start, int32 end)
{
	if (end < start)
		return Y_BAD_INDEX;
	// The old selection leaves properly (flags and highlight) first, so that
	// no pose stays highlighted outside the list.
	ClearSelection();
	YRect bounds = Bounds();
	int32 count = fPoseList->CountItems();
	for (int32 index = std::max(0, start); index < end && index < count; index++) {
		YPose* pose = fPoseList->ItemAt(index);
		fSelectionList->AddItem(pose);
		// ClearSelection has reset the pivot, so the first pose taken becomes the new one.
		if (fSelectionPivotPose == nullptr)
			fSelectionPivotPose = pose;
		pose->Select(true);
		YRect rect = ViewMode() == kListMode ? CalcPoseRect(pose, index) : pose->CalcRect(this);
		if (rect.Intersects(bounds)) {
			if (fEraseWidgetTextBackground)
				Invalidate(rect);
			else
				DrawPose(pose, index, false);
		}
	}
	Flush();
	return Y_OK;
}

void YPoseView::SelectAll()
{
	// Only the list is emptied; the poses keep their flags. The loop adds every pose again, in the
	// order of the pose list, and the flags tell which ones are highlighted already and need no
	// drawing.
	fSelectionList->MakeEmpty();
	fDragMimeTypes.MakeEmpty();
	fSelectionPivotPose = fRealPivotPose = nullptr;
	YRect bounds = Bounds();
	int32 count = fPoseList->CountItems();
	for (int32 index = 0; index < count; index++) {
		YPose* pose = fPoseList->ItemAt(index);
		fSelectionList->AddItem(pose);
		if (index == 0)
			fSelectionPivotPose = pose;
		if (pose->IsSelected())
			continue;
		pose->Select(true);
		if (_PoseRect(pose, index).Intersects(bounds))
			DrawPose(pose, index, false);
	}
	Flush();
	_SelectionChanged();
}

// Flips every pose in one walk. With poses 1 and 3 of five selected, 0, 2 and 4 are selected
// afterwards and pose 0 is the pivot. If the first pose was selected before, there is no pivot
// afterwards.
void YPoseView::InvertSelection()
{
	fDragMimeTypes.MakeEmpty();
	fSelectionPivotPose = fRealPivotPose = nullptr;
	YRect bounds = Bounds();
	bool redraw = false;
	int32 count = fPoseList->CountItems();
	for (int32 index = 0; index < count; index++) {
		YPose* pose = fPoseList->ItemAt(index);
		if (pose->IsSelected()) {
			fSelectionList->RemoveItem(pose, false);
			pose->Select(false);
		} else {
			fSelectionList->AddItem(pose);
			pose->Select(true);
			if (index == 0)
				fSelectionPivotPose = pose;
		}
		// One visible change is enough to redraw the whole view, so after the first hit no further
		// rectangles are worked out.
		redraw = redraw || _PoseRect(pose, index).Intersects(bounds);
	}
	if (redraw)
		Invalidate();
	_SelectionChanged();
}

// Ends a running edit first, then unselects in two passes. It does not call _SelectionChanged;
// SelectPose gets its notice from the pose it adds afterwards.
void YPoseView::ClearSelection()
{
	CommitActivePose(true);
	fSelectionPivotPose = fRealPivotPose = nullptr;
	if (!fSelectionList->IsEmpty()) {
		bool list = ViewMode() == kListMode;
		_EachVisiblePose([&](YPose* pose, int32 index) {
			if (!pose->IsSelected())
				return;
			pose->Select(false);
			if (list || fEraseWidgetTextBackground)
				DrawPose(pose, index, false);
			else
				Invalidate(pose->CalcRect(this));
		});
		// The pass above reached only visible poses. Those scrolled out of view lose their flag
		// here, without drawing, before the list forgets them.
		for (int32 i = 0; i < fSelectionList->CountItems(); i++)
			fSelectionList->ItemAt(i)->Select(false);
		fSelectionList->MakeEmpty();
	}
	fDragMimeTypes.MakeEmpty();
}

int32 YPoseView::SelectMatchingEntries(const YMessage* message)
{
	SetMultipleSelection(true);
	ClearSelection();

	int32 type = -1;
	const char* expression = nullptr;
	bool invert = false;
	bool ignoreCase = false;
	message->FindInt32("ExpressionType", &type);
	message->FindString("Expression", &expression);
	message->FindBool("InvertSelection", &invert);
	message->FindBool("IgnoreCase", &ignoreCase);
	if (expression == nullptr)
		expression = "";

	if (type == kExpressionRegExp) {
		// Compiled here only to report a bad expression once, before the names are tried; Matches
		// is given the text itself. On an error the old selection is already gone and the result
		// is 0. The alert does not hold up the window.
		RegExp compiled(expression);
		if (compiled.InitCheck() != Y_OK) {
			YString text("Error in regular expression:\n\n'");
			text << compiled.ErrorString() << "'";
			(new YAlert("", text.String(), "OK", nullptr, nullptr, Y_WIDTH_AS_USUAL, Y_STOP_ALERT))
			    ->Go(nullptr);
			return 0;
		}
	}

	int32 matched = 0;
	int32 count = fPoseList->CountItems();
	for (int32 index = 0; index < count; index++) {
		YPose* pose = fPoseList->ItemAt(index);
		OrchardString name(pose->TargetModel()->Name());
		// Skips a name when the match result equals the invert flag: without inversion the names
		// that do not match, with it those that do.
		if (name.Matches(expression, !ignoreCase, type) == invert)
			continue;
		matched++;
		pose->Select(true);
		fSelectionList->AddItem(pose);
		// Each match outside the view is scrolled to in turn, so except on the desktop the view
		// ends up showing the last one.
		ScrollIntoView(pose, index, false);
		_SelectionChanged();
	}
	if (YWindow* window = Window())
		window->Activate();
	return matched;
}

// The list keeps its poses while the highlight is hidden; only their flags are switched off,
// unless the selection is to show in inactive windows. During that time a pose can be in the list
// although IsSelected says no.
void YPoseView::ShowSelection(bool show)
{
	if (fSelectionVisible == show)
		return;
	fSelectionVisible = show;
	if (!fSelectionList->IsEmpty()) {
		bool list = ViewMode() == kListMode;
		bool keepFlags = fShowSelectionWhenInactive;
		_EachVisiblePose([&](YPose* pose, int32 index) {
			// Membership is asked of the list, since the flags may be switched off at this point.
			if (fSelectionList->IndexOf(pose) < 0)
				return;
			if (pose->IsSelected() == show && !keepFlags)
				return;
			if (!keepFlags)
				pose->Select(show);
			if (list || (show && fEraseWidgetTextBackground))
				DrawPose(pose, index, false);
			else
				Invalidate(pose->CalcRect(this));
		});
		if (!keepFlags) {
			for (int32 i = 0; i < fSelectionList->CountItems(); i++)
				fSelectionList->ItemAt(i)->Select(show);
		}
	}
	// The pivot is set aside while the selection is hidden and put back when it shows again. With
	// none set aside, a pivot chosen in the meantime stays.
	if (!show) {
		fRealPivotPose = fSelectionPivotPose;
		fSelectionPivotPose = nullptr;
	} else {
		if (fRealPivotPose != nullptr)
			fSelectionPivotPose = fRealPivotPose;
		fRealPivotPose = nullptr;
	}
}

void YPoseView::WindowActivated(bool active)
{
	YView::WindowActivated(active);
	if (!active)
		CommitActivePose(true);
	if (fShowHideSelection)
		ShowSelection(active);
	// The focus is left alone while a pose is being edited, and in a file panel, where other views
	// may want it.
	if (active && fActivePose == nullptr && !IsFilePanel())
		MakeFocus();
}

// ---- The keyboard ----

void YPoseView::_ChangeSelectionTo(YPose* pose, int32 index)
{
	if (pose == nullptr)
		ClearSelection();
	else
		SelectPose(pose, index, true);
}

void YPoseView::KeyDown(const char* bytes, int32 count)
{
	if (count < 1)
		return;
	char key = bytes[0];
	switch (key) {
	case Y_ENTER:
		OpenSelection(nullptr, nullptr);
		return;

	case Y_HOME:
	case Y_END:
	case Y_PAGE_UP:
	case Y_PAGE_DOWN: {
		// These four keys only scroll; the selection stays where it is.
		YScrollBar* bar = ScrollBar(Y_VERTICAL);
		if (bar == nullptr)
			return;
		float min = 0, max = 0, smallStep = 0, bigStep = 0;
		bar->GetRange(&min, &max);
		bar->GetSteps(&smallStep, &bigStep);
		if (key == Y_HOME)
			bar->SetValue(0);
		else if (key == Y_END)
			bar->SetValue(max);
		else
			bar->SetValue(bar->Value() + (key == Y_PAGE_UP ? -bigStep : bigStep));
		return;
	}

	case Y_LEFT_ARROW:
	case Y_RIGHT_ARROW:
	case Y_UP_ARROW:
	case Y_DOWN_ARROW: {
		int32 index = -1;
		YPose* target = FindNearbyPose(key, &index);
		if (target == nullptr)
			return;
		// With Shift the selection works like a trail whose end is the last pose added. After A, B
		// and C, going back to B finds it selected, so C is removed; going on to an unselected D
		// adds it and keeps the rest.
		if (fMultipleSelection && (CurrentModifiers(this) & Y_SHIFT_KEY) != 0) {
			if (target->IsSelected()) {
				RemovePoseFromSelection(fSelectionList->LastItem());
				// Set after the removal, which clears the pivot if the removed pose held it.
				fSelectionPivotPose = target;
				ScrollIntoView(target, index, false);
			} else {
				target->Select(true);
				fSelectionList->AddItem(target);
				ScrollIntoView(target, index, false);
				_SelectionChanged();
			}
		} else {
			_ChangeSelectionTo(target, index);
		}
		return;
	}

	case Y_TAB: {
		if (IsFilePanel()) {
			YView::KeyDown(bytes, count);
			return;
		}
		YPose* first = fSelectionList->FirstItem();
		// The first selected pose's name becomes the match text, so FindNextMatch continues in
		// name order from there, whatever order the view shows.
		SetMatchText(first != nullptr ? first->TargetModel()->Name() : "");
		bool reverse = (CurrentModifiers(this) & Y_SHIFT_KEY) != 0;
		int32 index = -1;
		YPose* pose = FindNextMatch(&index, reverse);
		// Nothing lies beyond the name, so the search starts over from the other end: the empty
		// text sorts before every name, and the byte 0xff after any name in UTF-8. With a, b and
		// c, Tab on c leads to a, and Shift-Tab on a to c.
		if (pose == nullptr) {
			SetMatchText(reverse ? "\xff" : "");
			pose = FindNextMatch(&index, reverse);
		}
		_ChangeSelectionTo(pose, index);
		return;
	}

	case Y_DELETE: {
		// As the Move to Trash command: deleted in the Trash, or with Shift
		// or the setting to delete at once.
		YMessage trash('Ttrs');
		HandleCommand(&trash);
		return;
	}

	default:
		_TypeAhead(bytes, key == Y_BACKSPACE);
		return;
	}
}

void YPoseView::_TypeAhead(const char* bytes, bool backspace)
{
	// With nothing to take back, Backspace leaves the selection as it is.
	if (backspace && TypeAheadText().Length() == 0)
		return;
	bigtime_t clickSpeed = ClickSpeed();
	// One runner serves the view until the text expires. It is made before the text is touched: if
	// it cannot run, the key is dropped, as nothing would clear the text later.
	if (fTypeAheadRunner == nullptr) {
		YMessage tick(kCheckTypeahead);
		auto runner = std::make_unique<YMessageRunner>(YMessenger(this), &tick, clickSpeed);
		if (runner->InitCheck() != Y_OK)
			return;
		fTypeAheadRunner = std::move(runner);
	}

	YString text;
	{
		TypeAheadState& state = TypeAhead();
		std::lock_guard<std::mutex> hold(state.lock);
		bigtime_t now = state.clock();
		if (backspace) {
			// One byte: a character of several bytes goes byte by byte.
			if (state.text.Length() > 0)
				state.text.Truncate(state.text.Length() - 1);
		} else if (now - state.lastKey < 2 * clickSpeed) {
			// With a click speed of 500000, a key 900000 microseconds after the last is appended,
			// while one after 1000000 starts a new text. At full length the key is dropped, but
			// its time still counts.
			if (state.text.Length() < kMaxMatchLength)
				state.text.Append(bytes, 1);
		} else {
			state.text.SetTo(bytes, 1);
		}
		state.lastKey = now;
		// Copied so that the count view is called after the lock is released.
		text = state.text;
	}
	if (fCountView != nullptr)
		fCountView->SetTypeAhead(text.String());

	int32 index = -1;
	YPose* pose = FindBestMatch(&index);
	if (pose == nullptr) {
		// Typed beyond every name: the first name in order, while the count
		// still shows what was typed.
		SetMatchText("");
		// With an empty text this finds the first name. Only a view without poses still gives
		// null, which clears the selection.
		pose = FindBestMatch(&index);
	}
	_ChangeSelectionTo(pose, index);
}

void YPoseView::_CheckTypeAhead()
{
	{
		TypeAheadState& state = TypeAhead();
		std::lock_guard<std::mutex> hold(state.lock);
		// Another window's keys renew the shared time too, so this view's runner keeps waiting for
		// them. The text is cleared only once a further key would no longer be appended to it.
		if (state.clock() - state.lastKey <= 2 * ClickSpeed())
			return;
		state.text = "";
	}
	if (fCountView != nullptr)
		fCountView->SetTypeAhead("");
	// Without its runner an idle view gets no more ticks; the next key makes a new one.
	fTypeAheadRunner.reset();
}

// ---- Searching ----

YPose* YPoseView::FindNearbyPose(char arrowKey, int32* index)
{
	int32 count = fPoseList->CountItems();
	// Movement starts from the pose added last, not from the pivot.
	YPose* last = fSelectionList->LastItem();

	if (ViewMode() == kListMode) {
		int32 found = -1;
		int32 at = last != nullptr ? fPoseList->IndexOf(last) : -1;
		switch (arrowKey) {
		case Y_RIGHT_ARROW:
		case Y_DOWN_ARROW:
			// Right wraps at the end of the list and Down stops. With five rows and the last one
			// selected, Right gives row 0 and Down gives none. Left and Up do the same at the top.
			found = last == nullptr ? 0 : at + 1;
			if (found >= count)
				found = arrowKey == Y_RIGHT_ARROW ? 0 : -1;
			break;
		case Y_LEFT_ARROW:
		case Y_UP_ARROW:
			found = last == nullptr ? count - 1 : at - 1;
			if (found < 0)
				found = arrowKey == Y_LEFT_ARROW ? count - 1 : -1;
			break;
		default:
			break;
		}
		// Also catches an empty list, where even the wrapped row is out of range.
		if (found < 0 || found >= count) {
			*index = -1;
			return nullptr;
		}
		*index = found;
		return fPoseList->ItemAt(found);
	}

	if (last == nullptr) {
		// The leftmost pose of the top row.
		YPose* choice = fVSPoseList->FirstItem();
		if (choice == nullptr)
			return nullptr;
		YRect best = choice->CalcRect(this);
		// Stopping at the first different top relies on fVSPoseList being ordered from top to
		// bottom. The index is not set outside list mode, where _PoseRect does not need it.
		for (int32 i = 1; i < fVSPoseList->CountItems(); i++) {
			YPose* pose = fVSPoseList->ItemAt(i);
			YRect rect = pose->CalcRect(this);
			if (rect.top != best.top)
				break;
			if (rect.left < best.left) {
				choice = pose;
				best = rect;
			}
		}
		return choice;
	}

	YRect from = last->CalcRect(this);
	YPose* choice = nullptr;
	YRect best;
	for (int32 i = 0; i < count; i++) {
		YPose* pose = fPoseList->ItemAt(i);
		YRect rect = pose->CalcRect(this);
		// The two must overlap by more than an edge. Against a pose from 10 to 50, one from 40 to
		// 80 shares its row, and one from 50 to 90 does not.
		bool across = std::max(rect.top, from.top) < std::min(rect.bottom, from.bottom);
		bool along = std::max(rect.left, from.left) < std::min(rect.right, from.right);
		bool better = false;
		switch (arrowKey) {
		case Y_LEFT_ARROW:
			// Of the poses further left, the one with the greatest left edge is nearest: from 200,
			// a pose at 120 beats one at 40. The strict comparison leaves out the starting pose.
			// The other directions work alike, Right and Down by the far edges.
			better =
			    across && rect.left < from.left && (choice == nullptr || rect.left > best.left);
			break;
		case Y_RIGHT_ARROW:
			better =
			    across && rect.right > from.right && (choice == nullptr || rect.right < best.right);
			break;
		case Y_UP_ARROW:
			better = along && rect.top < from.top && (choice == nullptr || rect.top > best.top);
			break;
		case Y_DOWN_ARROW:
			better = along && rect.bottom > from.bottom &&
			         (choice == nullptr || rect.bottom < best.bottom);
			break;
		default:
			break;
		}
		if (better) {
			choice = pose;
			best = rect;
		}
	}
	// With nothing further that way the starting pose is returned, so a plain arrow key at the
	// border selects it again.
	return choice != nullptr ? choice : last;
}

// Finds the nearest name strictly after the match text, or before it in reverse, ignoring case.
// The poses need not be sorted, as the whole list is walked. From "b", the names a, B, c and d
// give c. The index is written only when something is found.
YPose* YPoseView::FindNextMatch(int32* index, bool reverse)
{
	YString match = TypeAheadText();
	YPose* found = nullptr;
	const char* foundName = nullptr;
	int32 count = fPoseList->CountItems();
	for (int32 i = 0; i < count; i++) {
		YPose* pose = fPoseList->ItemAt(i);
		const char* name = pose->TargetModel()->Name();
		int beside = strcasecmp(name, match.String());
		// On equal names the later pose wins.
		bool better = reverse
		                  ? beside < 0 && (found == nullptr || strcasecmp(name, foundName) >= 0)
		                  : beside > 0 && (found == nullptr || strcasecmp(name, foundName) <= 0);
		if (better) {
			found = pose;
			foundName = name;
			*index = i;
		}
	}
	return found;
}

// Finds the smallest text that is not before the typed one, which need not begin with it: "mo"
// among Alpha, Music and Notes gives Music. Unlike FindNextMatch it accepts an equal text. Null
// means that every text sorts before the typed one, or that there are no poses.
YPose* YPoseView::FindBestMatch(int32* index)
{
	YString match = TypeAheadText();
	YColumn* column = FirstColumn();
	bool list = ViewMode() == kListMode;
	YPose* found = nullptr;
	YString foundText;
	int32 count = fPoseList->CountItems();
	for (int32 i = 0; i < count; i++) {
		YPose* pose = fPoseList->ItemAt(i);
		YString text(pose->TargetModel()->Name());
		// Outside list mode the text of the first column's widget is compared; the model's name
		// serves when there is no column or no widget.
		if (!list && column != nullptr) {
			ModelNodeLazyOpener opener(pose->TargetModel());
			if (YTextWidget* widget = pose->WidgetFor(column, this, opener))
				text = widget->Text();
		}
		if (strcasecmp(text.String(), match.String()) < 0)
			continue;
		// Among equal texts the later pose wins here too.
		if (found == nullptr || strcasecmp(text.String(), foundText.String()) <= 0) {
			found = pose;
			foundText = text;
			*index = i;
		}
	}
	return found;
}

// ---- Clicks ----

bool YPoseView::WasDoubleClick(const YPose* pose, YPoint where)
{
	// The click's own time is preferred, so that a delay in handling the messages does not change
	// the gap between two clicks.
	bigtime_t when = system_time();
	if (YWindow* window = Window()) {
		int64 stamp = 0;
		if (const YMessage* message = window->CurrentMessage();
		    message != nullptr && message->FindInt64("when", &stamp) == Y_OK)
			when = stamp;
	}
	if (pose == fLastClickedPose && when - fLastClickTime < ClickSpeed() &&
	    std::fabs(where.x - fLastClickPoint.x) < kDoubleClickSlop &&
	    std::fabs(where.y - fLastClickPoint.y) < kDoubleClickSlop) {
		// A third click starts anew.
		fLastClickPoint = kNoClick;
		fLastClickedPose = nullptr;
		fLastClickTime = 0;
		return true;
	}
	// A click that completes no pair becomes the first of a possible new one. The pose is kept
	// only for comparing, and may be null for a click beside all poses.
	fLastClickPoint = where;
	fLastClickedPose = pose;
	fLastClickTime = when;
	return false;
}

} // namespace YPrivate
