// The shared update of a view tree: backgrounds, Draw, children, and what
// draws over them.
#include "interface/ViewHost.h"

#include "interface/ViewPrivate.h"

namespace interface_private {
namespace {

// The tree's root: it fills the host and draws nothing but its colour.
class RootView : public YView
{
public:
	explicit RootView(YRect bounds) : YView(bounds, "top view", Y_FOLLOW_ALL_SIDES, 0)
	{
		SetViewColor(ui_color(Y_PANEL_BACKGROUND_COLOR));
	}
};

} // namespace

ViewHost::ViewHost(YRect bounds) : fTop(new RootView(bounds)) {}

void ViewHost::AttachTop()
{
	fTop->_Attach(this);
}

ViewHost::~ViewHost()
{
	DestroyTree();
}

void ViewHost::DestroyTree()
{
	if (fTop == nullptr)
		return;
	// The children's own hooks run while they are still whole.
	while (fTop->CountChildren() > 0) {
		YView* child = fTop->ChildAt(fTop->CountChildren() - 1);
		fTop->RemoveChild(child);
		delete child;
	}
	fTop->_Detach();
	fTop.reset();
}

void ViewHost::ViewRemoved(YView* view)
{
	if (fFocus == view)
		fFocus = nullptr;
}

void ViewHost::ResizeTop(float width, float height)
{
	fTop->ResizeTo(width, height);
}

void ViewHost::DrawTree(const YRegion& region)
{
	if (region.CountRects() == 0 || fTop == nullptr)
		return;
	const YRegion* outer = fUpdating;
	fUpdating = &region;
	fUpdates++;
	_Draw(fTop.get(), region);
	fUpdating = outer;
	fUpdates++;
}

void ViewHost::_Draw(YView* view, const YRegion& region)
{
	if (view->fHidden > 0)
		return;
	YRegion area = view->_VisibleRegion(true);
	area.IntersectWith(&region);
	if (area.CountRects() == 0)
		return;

	YRegion own = view->_VisibleRegion(false);
	own.IntersectWith(&region);
	YPoint offset = view->_DeviceOffset();
	if (own.CountRects() > 0) {
		if (view->fViewColor != Y_TRANSPARENT_COLOR) {
			Canvas canvas(DrawingSurface(), own);
			Paint paint;
			paint.high = view->fViewColor;
			canvas.FillRect(own.FrameInt(), paint);
			Touched(canvas.Touched());
		}
		if (view->fViewBitmap != nullptr)
			view->_DrawViewBitmap(own);
		if (view->fFlags & Y_WILL_DRAW) {
			YRect update = own.Frame().OffsetByCopy(-offset.x, -offset.y);
			view->Draw(update);
		}
	}

	// Draw may change the tree; walk what is there now.
	for (int32 i = 0; i < view->CountChildren(); i++)
		_Draw(view->ChildAt(i), region);

	if (view->fFlags & Y_DRAW_ON_CHILDREN) {
		bool outer = fAfterChildren;
		fAfterChildren = true;
		view->DrawAfterChildren(area.Frame().OffsetByCopy(-offset.x, -offset.y));
		fAfterChildren = outer;
	}
}

} // namespace interface_private
