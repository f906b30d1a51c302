// What a tree of views lives in: a window, or a bitmap that accepts views. The
// host owns the tree's top view, gives the views the pixels they draw into,
// collects what they invalidate and what they touched, and draws the tree for
// an update. Internal to the interface kit.
#pragma once

#include <memory>

#include "interface/Canvas.h"
#include "interface/Region.h"

class YView;
class YWindow;

namespace interface_private {

class ViewHost
{
public:
	// The top view covers `bounds` (a window's or a bitmap's).
	explicit ViewHost(YRect bounds);
	virtual ~ViewHost();
	ViewHost(const ViewHost&) = delete;
	ViewHost& operator=(const ViewHost&) = delete;

	YView* TopView() const { return fTop.get(); }

	// The window the views are in; null for a bitmap.
	virtual YWindow* Window() const = 0;
	virtual Surface DrawingSurface() = 0;
	// Where the host's (0, 0) lies on the screen.
	virtual YPoint ScreenOffset() const = 0;
	// Areas (host pixels) to draw at the next update.
	virtual void Invalidate(const YRegion& region) = 0;
	// Areas drawn, to be shown.
	virtual void Touched(const YRegion& region) = 0;
	// The pixels of `source` were copied (dx, dy) away, within `clip`: what
	// waited to be drawn there moves along with them.
	virtual void ShiftInvalid(const YRegion& source, int32 dx, int32 dy, const YRegion& clip) = 0;
	// A view leaves the tree: forget every reference to it.
	virtual void ViewRemoved(YView* view);

	// The area being drawn while an update runs, else null.
	const YRegion* Updating() const { return fUpdating; }
	// Counts the starts and ends of updates, so that views know when the
	// clip they cached for drawing is stale.
	uint32 Updates() const { return fUpdates; }
	// Whether DrawAfterChildren runs, which may draw over the children.
	bool DrawingAfterChildren() const { return fAfterChildren; }
	// Counts changes of the tree's geometry, so that views know when what
	// they cached of it is stale.
	uint32 Generation() const { return fGeneration; }
	void GeometryChanged() { fGeneration++; }

	YView* Focus() const { return fFocus; }
	virtual void SetFocus(YView* view) { fFocus = view; }

	// Draws every view that meets the region, parents before children.
	void DrawTree(const YRegion& region);

	// Destroys the tree; the hosts call it in their destructors, while they
	// are still whole.
	void DestroyTree();

protected:
	// The subclass attaches the top view once it is whole.
	void AttachTop();
	void ResizeTop(float width, float height);

private:
	void _Draw(YView* view, const YRegion& region);

	std::unique_ptr<YView> fTop;
	const YRegion* fUpdating = nullptr;
	uint32 fUpdates = 0;
	bool fAfterChildren = false;
	uint32 fGeneration = 1;
	YView* fFocus = nullptr;
};

} // namespace interface_private
