// YListView: the rows, their places, the selection by mouse and keys, and the
// scroll bars.
#include "interface/ListView.h"

#include <algorithm>
#include <cmath>

#include "app/AppDefs.h"
#include "app/Message.h"
#include "interface/ListItem.h"
#include "interface/ScrollBar.h"
#include "interface/Window.h"
#include "kernel/OS.h"

namespace {

// The scroll step when the list is empty.
const float kDefaultStep = 20;

} // namespace

// The list keeps plain pointers to its items and never deletes them; they stay the caller's. fTops
// and fHeight cache the layout and must be rebuilt through ItemsChanged whenever rows or their
// heights change. fAnchor is the fixed end of a range selection and fLast the row last chosen;
// both are -1 when there is none.
YListView::YListView(YRect frame, const char* name, list_view_type type, uint32 resizingMode,
                     uint32 flags)
    : YView(frame, name, resizingMode, flags | Y_WILL_DRAW | Y_FRAME_EVENTS),
      YInvoker(nullptr, nullptr), fType(type), fHeight(0), fAnchor(-1), fLast(-1), fTracking(false),
      fTargetsWindow(false)
{
	SetViewColor(ui_color(Y_DOCUMENT_BACKGROUND_COLOR));
	SetLowColor(ui_color(Y_DOCUMENT_BACKGROUND_COLOR));
}

YListView::~YListView() = default;

// ---- Items ------------------------------------------------------------------

bool YListView::AddItem(YListItem* item)
{
	return AddItem(item, CountItems());
}

bool YListView::AddItem(YListItem* item, int32 index)
{
	// An index equal to the count appends. The same item may not be added twice, since IndexOf
	// finds items by pointer and would only ever report the first.
	if (item == nullptr || index < 0 || index > CountItems() || HasItem(item))
		return false;
	fItems.insert(fItems.begin() + index, item);
	// Rows at or after the index move down by one, so the remembered rows move with them.
	if (fAnchor >= index)
		fAnchor++;
	if (fLast >= index)
		fLast++;
	UpdateItem(item);
	ItemsChanged();
	// An item that comes selected changes the selection.
	if (item->IsSelected()) {
		// The new row is marked as unselected beforehand, so the comparison in _SelectionChanged
		// finds exactly this difference and sends the notice.
		std::vector<bool> before = _Selected();
		before[size_t(index)] = false;
		_SelectionChanged(before);
	}
	return true;
}

bool YListView::RemoveItem(YListItem* item)
{
	int32 index = IndexOf(item);
	return index >= 0 && RemoveItem(index) != nullptr;
}

// Takes the row out and returns its item, which the caller now holds; null for an index out of
// range. The item keeps its selected state, so adding it again selects it again.
YListItem* YListView::RemoveItem(int32 index)
{
	if (index < 0 || index >= CountItems())
		return nullptr;
	YListItem* item = fItems[size_t(index)];
	fItems.erase(fItems.begin() + index);
	// The remembered rows follow their items: one past the removed row moves up by one, and the
	// removed row itself is forgotten.
	if (fAnchor == index)
		fAnchor = -1;
	else if (fAnchor > index)
		fAnchor--;
	if (fLast == index)
		fLast = -1;
	else if (fLast > index)
		fLast--;
	ItemsChanged();
	// The selection lost the row: that is a change of the selection.
	if (item->IsSelected()) {
		// Sent directly, because _SelectionChanged compares rows by index and the removed row no
		// longer has one. The rows are already gone, so the message lists only the selection that
		// remains.
		SelectionChanged();
		if (fSelectionMessage != nullptr)
			Invoke(fSelectionMessage.get());
	}
	return item;
}

bool YListView::RemoveItems(int32 index, int32 count)
{
	if (index < 0 || count < 0 || index + count > CountItems())
		return false;
	// Removes at the same index each time, because the following rows move up into it. Each
	// selected row removed sends its own selection notice.
	for (int32 i = 0; i < count; i++)
		RemoveItem(index);
	return true;
}

void YListView::MakeEmpty()
{
	// Has to be asked before the rows are cleared. However many rows were selected, one notice is
	// sent.
	bool selected = CurrentSelection() >= 0;
	fItems.clear();
	fAnchor = fLast = -1;
	ItemsChanged();
	if (selected) {
		SelectionChanged();
		if (fSelectionMessage != nullptr)
			Invoke(fSelectionMessage.get());
	}
}

YListItem* YListView::ItemAt(int32 index) const
{
	if (index < 0 || index >= CountItems())
		return nullptr;
	return fItems[size_t(index)];
}

YListItem* YListView::FirstItem() const
{
	return ItemAt(0);
}

YListItem* YListView::LastItem() const
{
	return ItemAt(CountItems() - 1);
}

int32 YListView::IndexOf(const YListItem* item) const
{
	auto at = std::find(fItems.begin(), fItems.end(), item);
	return at == fItems.end() ? -1 : int32(at - fItems.begin());
}

// Finds the row by height alone; x is ignored. upper_bound gives the first row that starts below
// the point, and the row before it holds the point. With tops 0, 18 and 36, y = 18 gives index 2,
// less 1 is row 1.
int32 YListView::IndexOf(YPoint point) const
{
	if (point.y < 0 || point.y >= fHeight)
		return -1;
	auto above = std::upper_bound(fTops.begin(), fTops.end(), point.y);
	return int32(above - fTops.begin()) - 1;
}

bool YListView::HasItem(const YListItem* item) const
{
	return IndexOf(item) >= 0;
}

int32 YListView::CountItems() const
{
	return int32(fItems.size());
}

bool YListView::IsEmpty() const
{
	return fItems.empty();
}

YRect YListView::ItemFrame(int32 index) const
{
	// The check against fTops covers rows that have been inserted but not yet laid out.
	if (index < 0 || index >= CountItems() || size_t(index) >= fTops.size())
		return YRect();
	YRect bounds = Bounds();
	float top = fTops[size_t(index)];
	// A row ends one pixel before the next one starts, and the last ends at the total height. With
	// tops 0 and 18, row 0 covers 0 to 17.
	float bottom = size_t(index) + 1 < fTops.size() ? fTops[size_t(index) + 1] : fHeight;
	return YRect(bounds.left, top, bounds.right, bottom - 1);
}

void YListView::InvalidateItem(int32 index)
{
	YRect frame = ItemFrame(index);
	if (frame.IsValid())
		Invalidate(frame);
}

void YListView::UpdateItem(YListItem* item)
{
	// Without a window the item is not measured yet; AttachedToWindow measures every row later.
	if (Window() == nullptr)
		return;
	YFont font;
	GetFont(&font);
	item->Update(this, &font);
}

void YListView::ItemsChanged()
{
	// The order matters: the scroll bars are set from the total height that _Layout computes.
	_Layout();
	_UpdateScrollBars();
	Invalidate();
}

// Swaps in a whole new set of rows while keeping the selection state of those in both. Only rows
// new to the list are measured, and the anchor and last row are found again by item, becoming -1
// if their item is gone.
void YListView::ReplaceItems(const std::vector<YListItem*>& items)
{
	YListItem* anchor = ItemAt(fAnchor);
	YListItem* last = ItemAt(fLast);
	bool lostSelected = false;
	for (YListItem* item : fItems) {
		if (item->IsSelected() && std::find(items.begin(), items.end(), item) == items.end()) {
			// A selected row that leaves the list is deselected here, unlike in RemoveItem, so it
			// comes back unselected if it is shown again.
			item->Deselect();
			lostSelected = true;
		}
	}
	std::vector<YListItem*> old = std::move(fItems);
	fItems = items;
	for (YListItem* item : fItems) {
		if (std::find(old.begin(), old.end(), item) == old.end())
			UpdateItem(item);
	}
	fAnchor = IndexOf(anchor);
	fLast = IndexOf(last);
	ItemsChanged();
	if (lostSelected) {
		SelectionChanged();
		if (fSelectionMessage != nullptr)
			Invoke(fSelectionMessage.get());
	}
}

// Stacks the rows from 0 down. Heights are rounded up to whole pixels and are at least 1, so the
// tops strictly increase, as the binary search in IndexOf needs.
void YListView::_Layout()
{
	fTops.resize(fItems.size());
	float y = 0;
	for (size_t i = 0; i < fItems.size(); i++) {
		fTops[i] = y;
		y += std::max(std::ceil(fItems[i]->Height()), 1.0f);
	}
	fHeight = y;
}

void YListView::_UpdateScrollBars()
{
	YRect bounds = Bounds();
	if (YScrollBar* bar = ScrollBar(Y_VERTICAL)) {
		// Bounds include their last pixel, so 0 to 99 shows 100 pixels. With rows 300 high in
		// total, the range is 200 and the proportion a third.
		float visible = bounds.Height() + 1;
		float range = std::max(fHeight - visible, 0.0f);
		float step = fItems.empty() ? kDefaultStep : std::ceil(fItems.front()->Height());
		bar->SetRange(0, range);
		bar->SetProportion(fHeight > 0 ? std::min(visible / fHeight, 1.0f) : 1.0f);
		// A page step is one row short of the visible height, so a row of context stays in view.
		bar->SetSteps(std::max(step, 1.0f), std::max(visible - step, 1.0f));
	}
	if (YScrollBar* bar = ScrollBar(Y_HORIZONTAL)) {
		float widest = 0;
		for (YListItem* item : fItems)
			widest = std::max(widest, item->Width());
		float visible = bounds.Width() + 1;
		bar->SetRange(0, std::max(widest - visible, 0.0f));
		bar->SetProportion(widest > 0 ? std::min(visible / widest, 1.0f) : 1.0f);
		bar->SetSteps(kDefaultStep, std::max(visible - kDefaultStep, 1.0f));
	}
	// Nothing is left scrolled out below the last row.
	float lowest = std::max(fHeight - (bounds.Height() + 1), 0.0f);
	// After rows are removed or the view grows, the old scroll position can lie past the end, so
	// the view is pulled back.
	if (bounds.top > lowest)
		ScrollTo(YPoint(bounds.left, lowest));
}

// ---- Selection --------------------------------------------------------------------

list_view_type YListView::ListType() const
{
	return fType;
}

void YListView::SetListType(list_view_type type)
{
	if (type == fType)
		return;
	fType = type;
	// A single-selection list keeps only its first selected row.
	if (fType == Y_SINGLE_SELECTION_LIST) {
		int32 first = CurrentSelection();
		if (first >= 0)
			DeselectExcept(first, first);
	}
}

// Returns the index of the nth selected row, counting from 0, or -1 if fewer are selected. n drops
// only on selected rows, because && skips the decrement for the others.
int32 YListView::CurrentSelection(int32 n) const
{
	if (n < 0)
		return -1;
	for (size_t i = 0; i < fItems.size(); i++) {
		if (fItems[i]->IsSelected() && n-- == 0)
			return int32(i);
	}
	return -1;
}

bool YListView::IsItemSelected(int32 index) const
{
	YListItem* item = ItemAt(index);
	return item != nullptr && item->IsSelected();
}

std::vector<bool> YListView::_Selected() const
{
	std::vector<bool> selected(fItems.size());
	for (size_t i = 0; i < fItems.size(); i++)
		selected[i] = fItems[i]->IsSelected();
	return selected;
}

// Compares the rows with a snapshot taken by _Selected before the change. Only rows that differ
// are redrawn, and one notice goes out however many changed, or none if nothing did. Rows must not
// be added or removed between the snapshot and this call, except as AddItem does it, since they
// are matched by index.
void YListView::_SelectionChanged(const std::vector<bool>& before)
{
	bool changed = false;
	for (size_t i = 0; i < fItems.size() && i < before.size(); i++) {
		if (fItems[i]->IsSelected() != before[i]) {
			changed = true;
			InvalidateItem(int32(i));
		}
	}
	if (!changed)
		return;
	SelectionChanged();
	if (fSelectionMessage != nullptr)
		Invoke(fSelectionMessage.get());
}

// The common path for selecting a range. The ends may come in either order and are clipped to the
// list; a range wholly outside it changes nothing. Without extend, rows outside the range are
// deselected.
void YListView::_Select(int32 from, int32 to, bool extend, bool toggle)
{
	int32 count = CountItems();
	if (from > to)
		std::swap(from, to);
	if (count == 0 || to < 0 || from >= count)
		return;
	from = std::max(from, 0);
	to = std::min(to, count - 1);
	bool single = fType == Y_SINGLE_SELECTION_LIST;
	// A single-selection list takes only the lower index of the range, and the test below makes it
	// drop other rows even when extend is set.
	if (single)
		to = from;
	std::vector<bool> before = _Selected();
	if (!extend || single) {
		for (int32 i = 0; i < count; i++) {
			if (i < from || i > to)
				fItems[size_t(i)]->Deselect();
		}
	}
	for (int32 i = from; i <= to; i++) {
		YListItem* item = fItems[size_t(i)];
		if (toggle && item->IsSelected())
			item->Deselect();
		else
			item->Select();
	}
	_SelectionChanged(before);
}

void YListView::Select(int32 index, bool extend)
{
	if (index < 0 || index >= CountItems())
		return;
	_Select(index, index, extend, false);
}

void YListView::Select(int32 from, int32 to, bool extend)
{
	_Select(from, to, extend, false);
}

void YListView::Deselect(int32 index)
{
	YListItem* item = ItemAt(index);
	if (item == nullptr || !item->IsSelected())
		return;
	std::vector<bool> before = _Selected();
	item->Deselect();
	_SelectionChanged(before);
}

void YListView::DeselectAll()
{
	// An empty range, since every index is greater than -1, so no row is spared.
	DeselectExcept(0, -1);
}

void YListView::DeselectExcept(int32 from, int32 to)
{
	std::vector<bool> before = _Selected();
	for (int32 i = 0; i < CountItems(); i++) {
		if (i < from || i > to)
			fItems[size_t(i)]->Deselect();
	}
	_SelectionChanged(before);
}

void YListView::SelectionChanged() {}

void YListView::SetSelectionMessage(YMessage* message)
{
	// The list owns the selection message; the previous one is deleted here.
	fSelectionMessage.reset(message);
}

YMessage* YListView::SelectionMessage() const
{
	return fSelectionMessage.get();
}

uint32 YListView::SelectionCommand() const
{
	return fSelectionMessage != nullptr ? fSelectionMessage->what : 0;
}

void YListView::SetInvocationMessage(YMessage* message)
{
	SetMessage(message);
}

YMessage* YListView::InvocationMessage() const
{
	return Message();
}

uint32 YListView::InvocationCommand() const
{
	return Command();
}

// Sends a copy of the given message, or of the invocation message if null, with the time, the list
// and one "index" for each selected row. The selection notices use it too, passing the selection
// message.
status_t YListView::Invoke(YMessage* message)
{
	YMessage* model = message != nullptr ? message : Message();
	if (model == nullptr)
		return Y_BAD_VALUE;
	YMessage copy(*model);
	// The model may already hold these fields, and adding to them would leave the old values in
	// front of the new ones.
	copy.RemoveName("when");
	copy.RemoveName("source");
	copy.RemoveName("index");
	copy.AddInt64("when", system_time());
	copy.AddPointer("source", this);
	for (int32 i = 0; i < CountItems(); i++) {
		if (fItems[size_t(i)]->IsSelected())
			copy.AddInt32("index", i);
	}
	return YInvoker::Invoke(&copy);
}

// ---- Scrolling --------------------------------------------------------------------

void YListView::ScrollTo(int32 index)
{
	// Moves only as far as needed: a row above the view goes to its top, a row below it to its
	// bottom. With a view 99 high by its bounds and a row ending at 107, the new top is 8. An
	// invalid index gives an invalid frame and does nothing.
	YRect frame = ItemFrame(index);
	if (!frame.IsValid())
		return;
	YRect bounds = Bounds();
	if (frame.top < bounds.top)
		ScrollTo(YPoint(bounds.left, frame.top));
	else if (frame.bottom > bounds.bottom)
		ScrollTo(YPoint(bounds.left, std::max(frame.bottom - bounds.Height(), 0.0f)));
}

void YListView::ScrollToSelection()
{
	int32 index = CurrentSelection();
	if (index >= 0)
		ScrollTo(index);
}

// Estimates the rows in a page from the first row's height: 100 visible pixels and rows of 18 give
// 5. It is at least 1, so the page keys move even in a very low view.
int32 YListView::_VisibleRows() const
{
	float step =
	    fItems.empty() ? kDefaultStep : std::max(std::ceil(fItems.front()->Height()), 1.0f);
	return std::max(int32((Bounds().Height() + 1) / step), 1);
}

// ---- Hooks ------------------------------------------------------------------------

void YListView::AttachedToWindow()
{
	// A target set earlier by the caller is kept. The flag records that the window was only a
	// default, so DetachedFromWindow clears just that one.
	if (!Messenger().IsValid()) {
		SetTarget(Window());
		fTargetsWindow = true;
	}
	YFont font;
	GetFont(&font);
	// The font is known only now, so rows added before attachment get their sizes here, before the
	// layout uses them.
	for (YListItem* item : fItems)
		item->Update(this, &font);
	_Layout();
	_UpdateScrollBars();
}

void YListView::DetachedFromWindow()
{
	if (fTargetsWindow) {
		SetTarget(YMessenger());
		fTargetsWindow = false;
	}
	fTracking = false;
}

void YListView::Draw(YRect update)
{
	if (update.top >= fHeight)
		return;
	// Starts at the row under the top of the update area, found by binary search, so rows above it
	// are not visited. The loop stops at the first row below the area.
	int32 first = std::max(IndexOf(YPoint(update.left, std::max(update.top, 0.0f))), 0);
	for (int32 i = first; i < CountItems(); i++) {
		YRect frame = ItemFrame(i);
		if (frame.top > update.bottom)
			break;
		if (frame.Intersects(update))
			DrawItem(fItems[size_t(i)], frame, false);
	}
}

void YListView::DrawItem(YListItem* item, YRect itemRect, bool complete)
{
	// Keeps the colours an item sets from reaching the next row.
	PushState();
	item->DrawItem(this, itemRect, complete);
	PopState();
}

void YListView::FrameResized(float, float)
{
	_UpdateScrollBars();
}

void YListView::TargetedByScrollView(YScrollView*)
{
	_UpdateScrollBars();
}

void YListView::MouseDown(YPoint where)
{
	if (Flags() & Y_NAVIGABLE)
		MakeFocus(true);
	int32 clicks = 1, modifierKeys = 0;
	// The click count and modifiers come from the window's current message. Without one, the press
	// counts as a single plain click.
	if (YMessage* message = Window() != nullptr ? Window()->CurrentMessage() : nullptr) {
		message->FindInt32("clicks", &clicks);
		message->FindInt32("modifiers", &modifierKeys);
	}
	_ClickAt(IndexOf(where), uint32(modifierKeys), clicks);
	fTracking = true;
	// Asks for pointer events outside the view too, so a drag past the edge still reaches
	// MouseMoved and can scroll the list.
	SetMouseEventMask(Y_POINTER_EVENTS);
}

// Applies a press to the selection. Shift extends from the anchor, which stays put; Command flips
// one row; a plain click selects just that row, and the last two move the anchor. A press below
// the rows clears the selection unless Shift or Command is held, and one on a disabled row does
// nothing.
void YListView::_ClickAt(int32 index, uint32 modifierKeys, int32 clicks)
{
	bool multiple = fType == Y_MULTIPLE_SELECTION_LIST;
	if (index < 0) {
		if ((modifierKeys & (Y_SHIFT_KEY | Y_COMMAND_KEY)) == 0)
			DeselectAll();
		return;
	}
	if (!fItems[size_t(index)]->IsEnabled())
		return;
	// A second click on the row just chosen invokes it.
	if (clicks >= 2 && index == fLast && IsItemSelected(index)) {
		Invoke();
		return;
	}
	if (multiple && (modifierKeys & Y_SHIFT_KEY) != 0 && fAnchor >= 0) {
		// With the anchor at row 2 and a click on row 5, rows 2 to 5 are selected; Command held as
		// well keeps the other selected rows.
		_Select(fAnchor, index, (modifierKeys & Y_COMMAND_KEY) != 0, false);
	} else if ((modifierKeys & Y_COMMAND_KEY) != 0) {
		if (IsItemSelected(index))
			Deselect(index);
		else
			Select(index, multiple);
		fAnchor = index;
	} else {
		Select(index);
		fAnchor = index;
	}
	fLast = index;
}

void YListView::MouseMoved(YPoint where, uint32, const YMessage*)
{
	if (!fTracking || CountItems() == 0)
		return;
	// Held above or below the rows, the nearest row counts.
	int32 index = where.y < 0 ? 0 : (where.y >= fHeight ? CountItems() - 1 : IndexOf(where));
	// Pointer moves within the row last chosen stop here, so the selection is not worked out again
	// for each of them.
	if (index < 0 || index == fLast || !fItems[size_t(index)]->IsEnabled())
		return;
	// The range always runs from the anchor to the current row, so dragging back towards the
	// anchor shrinks the selection.
	if (fType == Y_MULTIPLE_SELECTION_LIST && fAnchor >= 0)
		_Select(fAnchor, index, false, false);
	else
		Select(index);
	fLast = index;
	ScrollTo(index);
}

void YListView::MouseUp(YPoint)
{
	fTracking = false;
}

// Moves the selection to a row, clamped to the list, so the arrows stop at the ends instead of
// wrapping. With extend in a multiple-selection list the anchor stays and the range grows or
// shrinks; otherwise the row becomes the new anchor.
void YListView::_KeyMove(int32 index, bool extend)
{
	int32 count = CountItems();
	if (count == 0)
		return;
	index = std::clamp(index, 0, count - 1);
	if (extend && fType == Y_MULTIPLE_SELECTION_LIST && fAnchor >= 0) {
		_Select(fAnchor, index, false, false);
	} else {
		Select(index);
		fAnchor = index;
	}
	fLast = index;
	ScrollTo(index);
}

void YListView::KeyDown(const char* bytes, int32 numBytes)
{
	if (numBytes != 1) {
		YView::KeyDown(bytes, numBytes);
		return;
	}
	int32 held = 0;
	if (YMessage* message = Window() != nullptr ? Window()->CurrentMessage() : nullptr)
		message->FindInt32("modifiers", &held);
	bool extend = (held & Y_SHIFT_KEY) != 0;
	int32 count = CountItems();
	// Movement starts from the row last chosen, or from the first selected row if there is none.
	// With neither, Up goes to the last row and Down to the first.
	int32 current = fLast >= 0 && fLast < count ? fLast : CurrentSelection();
	switch (bytes[0]) {
	case Y_UP_ARROW:
		_KeyMove(current < 0 ? count - 1 : current - 1, extend);
		break;
	case Y_DOWN_ARROW:
		_KeyMove(current < 0 ? 0 : current + 1, extend);
		break;
	case Y_HOME:
		_KeyMove(0, extend);
		break;
	case Y_END:
		_KeyMove(count - 1, extend);
		break;
	case Y_PAGE_UP:
		_KeyMove(std::max(current, 0) - _VisibleRows(), extend);
		break;
	case Y_PAGE_DOWN:
		_KeyMove(std::max(current, 0) + _VisibleRows(), extend);
		break;
	case Y_ENTER:
		if (CurrentSelection() >= 0)
			Invoke();
		break;
	default:
		YView::KeyDown(bytes, numBytes);
		break;
	}
}

void YListView::MessageReceived(YMessage* message)
{
	if (message->what == Y_SELECT_ALL && fType == Y_MULTIPLE_SELECTION_LIST) {
		// On an empty list the range ends at -1, and _Select returns without a change.
		Select(0, CountItems() - 1);
		return;
	}
	YView::MessageReceived(message);
}

void YListView::GetPreferredSize(float* width, float* height)
{
	if (width != nullptr) {
		float widest = 0;
		for (YListItem* item : fItems)
			widest = std::max(widest, item->Width());
		*width = std::ceil(widest);
	}
	// A height of 54 in rows gives 53, since a view's height counts one less than the pixels it
	// covers; an empty list gives 0.
	if (height != nullptr)
		*height = std::max(fHeight - 1, 0.0f);
}
