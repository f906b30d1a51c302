// YOutlineListView: the full list, the rows that show, and the latches.
#include "interface/OutlineListView.h"

#include <algorithm>
#include <cmath>

#include "app/Message.h"
#include "interface/ListItem.h"
#include "interface/Window.h"

namespace {

// Each level moves a row this far right; the latch sits in the first part.
const float kLevelIndent = 14;
// Smaller than kLevelIndent, which leaves (14 - 8) / 2 = 3 on either side of the latch.
const float kLatchSize = 8;

} // namespace

YOutlineListView::YOutlineListView(YRect frame, const char* name, list_view_type type,
                                   uint32 resizingMode, uint32 flags)
    : YListView(frame, name, type, resizingMode, flags)
{
}

YOutlineListView::~YOutlineListView() = default;

// The new item goes behind everything already under the superitem, one level deeper. With levels
// 0, 1, 2, 0, adding under the first item inserts at index 3. A null superitem appends at level 0;
// one that isn't in the list is refused.
bool YOutlineListView::AddUnder(YListItem* item, YListItem* superitem)
{
	if (superitem == nullptr) {
		if (item != nullptr)
			item->SetOutlineLevel(0);
		return AddItem(item, FullListCountItems());
	}
	int32 super = FullListIndexOf(superitem);
	if (item == nullptr || super < 0)
		return false;
	item->SetOutlineLevel(superitem->OutlineLevel() + 1);
	return AddItem(item, _EndOfSubtree(super));
}

// Appends with the level the item already carries, so that level alone decides which earlier item
// becomes its superitem.
bool YOutlineListView::AddItem(YListItem* item)
{
	return AddItem(item, FullListCountItems());
}

// The index counts hidden rows too, and may equal the count, to append. An item already in the
// list is refused, as lookups by pointer find only the first occurrence.
bool YOutlineListView::AddItem(YListItem* item, int32 fullListIndex)
{
	if (item == nullptr || fullListIndex < 0 || fullListIndex > FullListCountItems() ||
	    FullListIndexOf(item) >= 0)
		return false;
	fFullList.insert(fFullList.begin() + fullListIndex, item);
	_Rebuild();
	return true;
}

bool YOutlineListView::RemoveItem(YListItem* item)
{
	int32 index = FullListIndexOf(item);
	return index >= 0 && RemoveItem(index) != nullptr;
}

// Takes the item's whole subtree out with it but returns only the item itself. Nothing is deleted
// here, so the caller must still hold pointers to the subitems if it wants them.
YListItem* YOutlineListView::RemoveItem(int32 fullListIndex)
{
	if (fullListIndex < 0 || fullListIndex >= FullListCountItems())
		return nullptr;
	YListItem* item = fFullList[size_t(fullListIndex)];
	fFullList.erase(fFullList.begin() + fullListIndex,
	                fFullList.begin() + _EndOfSubtree(fullListIndex));
	_Rebuild();
	return item;
}

bool YOutlineListView::RemoveItems(int32 fullListIndex, int32 count)
{
	if (fullListIndex < 0 || count < 0 || fullListIndex + count > FullListCountItems())
		return false;
	int32 end = fullListIndex + count;
	// The end may grow as the loop runs, so that no subitem stays behind and falls to an earlier
	// item. With levels 0, 1, 0, 1, removing two from index 1 reaches index 2, whose subtree moves
	// the end from 3 to 4. A count of 0 removes nothing.
	for (int32 i = fullListIndex; i < end; i++)
		end = std::max(end, _EndOfSubtree(i));
	fFullList.erase(fFullList.begin() + fullListIndex, fFullList.begin() + end);
	_Rebuild();
	return true;
}

void YOutlineListView::MakeEmpty()
{
	fFullList.clear();
	YListView::MakeEmpty();
}

YListItem* YOutlineListView::FullListItemAt(int32 fullListIndex) const
{
	if (fullListIndex < 0 || fullListIndex >= FullListCountItems())
		return nullptr;
	return fFullList[size_t(fullListIndex)];
}

int32 YOutlineListView::FullListIndexOf(const YListItem* item) const
{
	auto at = std::find(fFullList.begin(), fFullList.end(), item);
	return at == fFullList.end() ? -1 : int32(at - fFullList.begin());
}

int32 YOutlineListView::FullListCountItems() const
{
	return int32(fFullList.size());
}

// The tree exists only as order and levels: the superitem is the nearest earlier item with a lower
// level, which need not be exactly one lower. Level 0 never has one.
YListItem* YOutlineListView::Superitem(const YListItem* item) const
{
	int32 index = FullListIndexOf(item);
	if (index < 0)
		return nullptr;
	uint32 level = item->OutlineLevel();
	for (int32 i = index - 1; i >= 0; i--) {
		if (fFullList[size_t(i)]->OutlineLevel() < level)
			return fFullList[size_t(i)];
	}
	return nullptr;
}

// Returns the index just past the subtree, which is fullListIndex + 1 for an item with nothing
// under it. The index must be valid, as it isn't checked.
int32 YOutlineListView::_EndOfSubtree(int32 fullListIndex) const
{
	uint32 level = fFullList[size_t(fullListIndex)]->OutlineLevel();
	int32 end = fullListIndex + 1;
	while (end < FullListCountItems() && fFullList[size_t(end)]->OutlineLevel() > level)
		end++;
	return end;
}

// Probes ItemUnderAt with rising indexes until it gives null, so both share one rule for what
// counts. Collapsed items are counted as well; an unknown superitem gives 0.
int32 YOutlineListView::CountItemsUnder(YListItem* superitem, bool oneLevelOnly) const
{
	int32 count = 0;
	while (ItemUnderAt(superitem, oneLevelOnly, count) != nullptr)
		count++;
	return count;
}

// A null superitem stands for the whole list, with level 0 as its direct level.
YListItem* YOutlineListView::ItemUnderAt(YListItem* superitem, bool oneLevelOnly, int32 index) const
{
	int32 begin = 0, end = FullListCountItems();
	uint32 level = 0;
	if (superitem != nullptr) {
		int32 super = FullListIndexOf(superitem);
		if (super < 0)
			return nullptr;
		begin = super + 1;
		end = _EndOfSubtree(super);
		level = superitem->OutlineLevel() + 1;
	}
	if (index < 0)
		return nullptr;
	for (int32 i = begin; i < end; i++) {
		YListItem* item = fFullList[size_t(i)];
		if (oneLevelOnly && item->OutlineLevel() != level)
			continue;
		// Only items that pass the level test use up the index; it reaches 0 at the one asked for.
		if (index-- == 0)
			return item;
	}
	return nullptr;
}

void YOutlineListView::Expand(YListItem* item)
{
	_ExpandOrCollapse(item, true);
}

void YOutlineListView::Collapse(YListItem* item)
{
	_ExpandOrCollapse(item, false);
}

bool YOutlineListView::IsExpanded(int32 fullListIndex) const
{
	YListItem* item = FullListItemAt(fullListIndex);
	return item != nullptr && item->IsExpanded();
}

// Only this item's flag changes. Items below keep their own, so expanding again brings back the
// deeper rows as they were.
void YOutlineListView::_ExpandOrCollapse(YListItem* item, bool expand)
{
	if (item == nullptr || FullListIndexOf(item) < 0 || item->IsExpanded() == expand)
		return;
	item->SetExpanded(expand);
	_Rebuild();
}

// Derives the shown rows from the full list; whatever changes the order, or expands or collapses
// an item, has to end here.
void YOutlineListView::_Rebuild()
{
	std::vector<YListItem*> shown;
	// The level below which rows are hidden by a collapsed superitem.
	uint32 hiddenBelow = UINT32_MAX;
	for (size_t i = 0; i < fFullList.size(); i++) {
		YListItem* item = fFullList[i];
		uint32 level = item->OutlineLevel();
		// Set before the hidden rows are skipped, so that it is right for them too once they show.
		item->fHasSubitems = i + 1 < fFullList.size() && fFullList[i + 1]->OutlineLevel() > level;
		if (level > hiddenBelow)
			continue;
		// Levels 0 (collapsed), 1, 2, 0 show the first and last rows: the first sets the limit to
		// 0, which skips 1 and 2, and the last isn't above it and sets it anew.
		hiddenBelow = item->IsExpanded() ? UINT32_MAX : level;
		shown.push_back(item);
	}
	ReplaceItems(shown);
}

// At level 2 the latch starts 2 * 14 + 3 = 31 right of the row's left edge. Drawing and MouseDown
// both use this, so the target stays where the latch shows.
YRect YOutlineListView::LatchRect(YRect itemRect, uint32 level) const
{
	float left = itemRect.left + level * kLevelIndent + (kLevelIndent - kLatchSize) / 2;
	float top = std::floor((itemRect.top + itemRect.bottom - kLatchSize) / 2);
	return YRect(left, top, left + kLatchSize, top + kLatchSize);
}

void YOutlineListView::DrawLatch(YRect itemRect, uint32 level, bool collapsed)
{
	YRect latch = LatchRect(itemRect, level);
	SetHighColor(tint_color(ViewColor(), Y_DARKEN_4_TINT));
	if (collapsed) {
		FillTriangle(latch.LeftTop(), latch.LeftBottom(),
		             YPoint(latch.right, std::floor((latch.top + latch.bottom) / 2)));
	} else {
		FillTriangle(latch.LeftTop(), latch.RightTop(),
		             YPoint(std::floor((latch.left + latch.right) / 2), latch.bottom));
	}
}

void YOutlineListView::DrawItem(YListItem* item, YRect itemRect, bool complete)
{
	uint32 level = item->OutlineLevel();
	if (item->HasSubitems())
		DrawLatch(itemRect, level, !item->IsExpanded());
	YRect content = itemRect;
	// Rows without a latch leave its space free too, so that contents of one level line up.
	content.left += (level + 1) * kLevelIndent;
	YListView::DrawItem(item, content, complete);
}

void YOutlineListView::MouseDown(YPoint where)
{
	int32 index = IndexOf(where);
	YListItem* item = ItemAt(index);
	// The index here is among the shown rows, not the full list. The latch is grown by 2 on each
	// side to be easier to hit, and a press on it doesn't reach the base class.
	if (item != nullptr && item->HasSubitems() &&
	    LatchRect(ItemFrame(index), item->OutlineLevel()).InsetByCopy(-2, -2).Contains(where)) {
		_ExpandOrCollapse(item, !item->IsExpanded());
		return;
	}
	YListView::MouseDown(where);
}

void YOutlineListView::KeyDown(const char* bytes, int32 numBytes)
{
	// Right expands and left collapses. On an item with subitems the key is used up even when the
	// state is already the one asked for.
	if (numBytes == 1 && (bytes[0] == Y_RIGHT_ARROW || bytes[0] == Y_LEFT_ARROW)) {
		YListItem* item = ItemAt(CurrentSelection());
		if (item != nullptr && item->HasSubitems()) {
			_ExpandOrCollapse(item, bytes[0] == Y_RIGHT_ARROW);
			return;
		}
	}
	YListView::KeyDown(bytes, numBytes);
}
