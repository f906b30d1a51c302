// A list view whose items form an outline: an item's subitems follow it one
// level deeper and show only while it is expanded. A latch before each item
// that has subitems expands or collapses it (so do the Right and Left keys on
// the selected row). Items are indexed two ways: in the full list of every
// item, and among the rows that show (the list view's own indices).
//
// Like the list view, the outline does not own its items.
#pragma once

#include <vector>

#include "interface/ListView.h"

class YOutlineListView : public YListView
{
public:
	YOutlineListView(YRect frame, const char* name, list_view_type type = Y_SINGLE_SELECTION_LIST,
	                 uint32 resizingMode = Y_FOLLOW_LEFT | Y_FOLLOW_TOP,
	                 uint32 flags = Y_WILL_DRAW | Y_FRAME_EVENTS | Y_NAVIGABLE);
	virtual ~YOutlineListView();

	// Adds the item as the last subitem of the superitem (one level deeper),
	// or at the end of the top level when the superitem is null.
	bool AddUnder(YListItem* item, YListItem* superitem);
	// Appends the item, or puts it at that index of the full list, at the
	// level it has.
	bool AddItem(YListItem* item) override;
	bool AddItem(YListItem* item, int32 fullListIndex) override;
	// Takes the item out with its subitems; false when it is not here.
	bool RemoveItem(YListItem* item) override;
	// The item at that index of the full list, taken out with its subitems.
	YListItem* RemoveItem(int32 fullListIndex) override;
	bool RemoveItems(int32 fullListIndex, int32 count) override;
	void MakeEmpty() override;

	YListItem* FullListItemAt(int32 fullListIndex) const;
	int32 FullListIndexOf(const YListItem* item) const;
	int32 FullListCountItems() const;
	// The item the item lies under, or null at the top level.
	YListItem* Superitem(const YListItem* item) const;
	// The subitems of the superitem (null: the top level), its children only
	// or all its descendants.
	int32 CountItemsUnder(YListItem* superitem, bool oneLevelOnly) const;
	YListItem* ItemUnderAt(YListItem* superitem, bool oneLevelOnly, int32 index) const;

	void Expand(YListItem* item);
	void Collapse(YListItem* item);
	bool IsExpanded(int32 fullListIndex) const;

	void MouseDown(YPoint where) override;
	void KeyDown(const char* bytes, int32 numBytes) override;

protected:
	void DrawItem(YListItem* item, YRect itemRect, bool complete = false) override;
	// Where the item's latch lies in its row.
	YRect LatchRect(YRect itemRect, uint32 level) const;
	virtual void DrawLatch(YRect itemRect, uint32 level, bool collapsed);

private:
	// The full-list index just past the item's last descendant.
	int32 _EndOfSubtree(int32 fullListIndex) const;
	// Shows the rows whose superitems are all expanded.
	void _Rebuild();
	void _ExpandOrCollapse(YListItem* item, bool expand);

	std::vector<YListItem*> fFullList;
};
