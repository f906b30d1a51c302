// YTitleView: the strip of column titles above a pose view in list mode,
// created by the pose view and scrolled with it. It marks the sort columns,
// shows a resize cursor over column edges, and turns the mouse into column
// operations of the pose view: dragging an edge resizes a column (a double
// press or the tertiary button fits it), dragging a title moves its column,
// dragging it more than 10 pixels above or below the strip removes the
// column (dragging it back in re-inserts it), clicking a title sorts by it,
// and the secondary button pops up the attributes menu.
#pragma once

#include "services/ObjectList.h"

#include "interface/Cursor.h"
#include "interface/View.h"

namespace YPrivate {

class YColumn;
class YPoseView;
class YTitleView;

// The height of the strip (its frame runs from top to top + 16).
constexpr float kTitleViewHeight = 16;
// The narrowest a column is made by dragging its edge.
constexpr float kMinTitleColumnWidth = 20;

// The title of one column: from 10 pixels left of the column to 5 right of
// it, in list coordinates.
class YColumnTitle
{
public:
	YColumnTitle(YTitleView* view, YColumn* column) : fColumn(column), fParent(view) {}
	virtual ~YColumnTitle() = default;

	virtual void Draw(YView* view, bool pressed = false);

	YColumn* Column() const { return fColumn; }
	YRect Bounds() const;
	// The right edge, 6 pixels to each side.
	bool InColumnResizeArea(YPoint where) const;

private:
	YColumn* fColumn; // the pose view's
	YTitleView* fParent;
};

class YTitleView : public YView
{
public:
	YTitleView(YRect frame, YPoseView* view);
	~YTitleView() override;

	// The pose view goes first: the titles stay, without columns.
	void Orphan();

	// Takes the titles anew from the pose view's columns.
	void Reset();
	// After the title of `after` (at the end when none has one).
	void AddTitle(YColumn* column, const YColumn* after = nullptr);
	void RemoveTitle(YColumn* column);
	YColumnTitle* FindColumnTitle(const YColumn* column) const;
	YColumnTitle* FindColumnTitle(YPoint where) const;
	YColumnTitle* InColumnResizeArea(YPoint where) const;
	YPoseView* PoseView() const { return fPoseView; }

	void Draw(YRect update) override;
	// The strip with one title drawn pressed and, when given, a dragged
	// title's outline.
	void Draw(YRect update, bool updateOnly, const YColumnTitle* pressed,
	          const YRect* outline = nullptr);
	void MouseMoved(YPoint where, uint32 transit, const YMessage* message) override;
	void MouseDown(YPoint where) override;

private:
	// Pops up the attributes menu of the hosting window at the point.
	void _ShowAttributesMenu(YPoint where);

	YPoseView* fPoseView;
	YObjectList<YColumnTitle> fTitleList;
	YCursor fHorizontalResizeCursor;
	// The title whose resize area was last pressed, and when: double
	// presses fit a column.
	const YColumnTitle* fPreviouslyClickedColumnTitle = nullptr;
	bigtime_t fPreviousLeftClickTime = 0;
};

} // namespace YPrivate
