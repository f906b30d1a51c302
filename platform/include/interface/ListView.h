// A list of rows (YListItem) one below the other, from which the user selects
// one row or several, with the mouse (Shift extends, Command toggles) and the
// arrow keys. The selection message goes out whenever the selection changes
// and the invocation message (the invoker's own) on a double click or Enter;
// both carry int64 "when", pointer "source" and an int32 "index" for each
// selected row. Without a target of its own the list sends to its window.
//
// The list does not own its items: whoever adds them deletes them. It keeps the
// scroll bars of a scroll view around it current.
#pragma once

#include <memory>
#include <vector>

#include "app/Invoker.h"
#include "interface/View.h"

class YListItem;

enum list_view_type {
	Y_SINGLE_SELECTION_LIST = 0,
	Y_MULTIPLE_SELECTION_LIST = 1,
};

class YListView : public YView, public YInvoker
{
public:
	YListView(YRect frame, const char* name, list_view_type type = Y_SINGLE_SELECTION_LIST,
	          uint32 resizingMode = Y_FOLLOW_LEFT | Y_FOLLOW_TOP,
	          uint32 flags = Y_WILL_DRAW | Y_FRAME_EVENTS | Y_NAVIGABLE);
	virtual ~YListView();

	// ---- Items ----

	virtual bool AddItem(YListItem* item);
	virtual bool AddItem(YListItem* item, int32 index);
	// Takes the item out (the caller keeps it); false when it is not here.
	virtual bool RemoveItem(YListItem* item);
	// The item taken out, or null for a bad index.
	virtual YListItem* RemoveItem(int32 index);
	virtual bool RemoveItems(int32 index, int32 count);
	// Takes every item out.
	virtual void MakeEmpty();

	YListItem* ItemAt(int32 index) const;
	YListItem* FirstItem() const;
	YListItem* LastItem() const;
	int32 IndexOf(const YListItem* item) const;
	// The row under the point (the view's coordinates), or -1.
	int32 IndexOf(YPoint point) const;
	bool HasItem(const YListItem* item) const;
	int32 CountItems() const;
	bool IsEmpty() const;
	// The row's frame in the view's coordinates; an invalid rectangle for a
	// bad index.
	YRect ItemFrame(int32 index) const;
	// Redraws the row.
	void InvalidateItem(int32 index);

	// ---- Selection ----

	list_view_type ListType() const;
	void SetListType(list_view_type type);
	// The index of the n-th selected row (in row order), or -1.
	int32 CurrentSelection(int32 n = 0) const;
	bool IsItemSelected(int32 index) const;
	// Selects the row (or rows), keeping the rows selected before with
	// `extend` in a multiple-selection list.
	void Select(int32 index, bool extend = false);
	void Select(int32 from, int32 to, bool extend = false);
	void Deselect(int32 index);
	void DeselectAll();
	// Deselects every row outside from..to.
	void DeselectExcept(int32 from, int32 to);
	// Called after every change of the selection, before the selection
	// message goes out.
	virtual void SelectionChanged();

	// The list takes the messages (null for none).
	void SetSelectionMessage(YMessage* message);
	YMessage* SelectionMessage() const;
	uint32 SelectionCommand() const;
	void SetInvocationMessage(YMessage* message);
	YMessage* InvocationMessage() const;
	uint32 InvocationCommand() const;
	status_t Invoke(YMessage* message = nullptr) override;

	// ---- Scrolling ----

	// Scrolls so that the row shows.
	void ScrollTo(int32 index);
	void ScrollToSelection();
	using YView::ScrollTo;

	// ---- Hooks ----

	void AttachedToWindow() override;
	void DetachedFromWindow() override;
	void Draw(YRect update) override;
	void FrameResized(float width, float height) override;
	void TargetedByScrollView(YScrollView* scrollView) override;
	void MouseDown(YPoint where) override;
	void MouseMoved(YPoint where, uint32 transit, const YMessage* dragMessage) override;
	void MouseUp(YPoint where) override;
	void KeyDown(const char* bytes, int32 numBytes) override;
	void MessageReceived(YMessage* message) override;
	// As wide as the widest row and as high as all of them.
	void GetPreferredSize(float* width, float* height) override;

protected:
	// Draws one row; the outline list view adds its latches and indentation.
	virtual void DrawItem(YListItem* item, YRect itemRect, bool complete = false);
	// Lets the item take the view's font and width.
	void UpdateItem(YListItem* item);
	// The rows' places changed (items added, removed, resized, shown).
	void ItemsChanged();
	// The rows become these (an outline list view shows some of its items):
	// rows that leave are deselected, rows that stay keep their selection.
	void ReplaceItems(const std::vector<YListItem*>& items);

private:
	void _Layout();
	void _UpdateScrollBars();
	// Applies a change of the selection: redraws what changed and tells of it.
	void _SelectionChanged(const std::vector<bool>& before);
	std::vector<bool> _Selected() const;
	void _Select(int32 from, int32 to, bool extend, bool toggle);
	void _ClickAt(int32 index, uint32 modifiers, int32 clicks);
	void _KeyMove(int32 index, bool extend);
	int32 _VisibleRows() const;

	list_view_type fType;
	std::vector<YListItem*> fItems;
	// The top of each row, from the view's top.
	std::vector<float> fTops;
	float fHeight;
	std::unique_ptr<YMessage> fSelectionMessage;
	// The row a Shift extension starts from, and the last row a click or key
	// reached.
	int32 fAnchor;
	int32 fLast;
	bool fTracking;
	bool fTargetsWindow;
};
