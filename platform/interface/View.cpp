// Views: the tree, geometry and coordinates, visibility, the drawing state and
// the updates they ask for.
#include "interface/View.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/AppDefs.h"
#include "app/Instantiation.h"
#include "app/Looper.h"
#include "app/Message.h"
#include "interface/ArchiveClasses.h"
#include "interface/ScrollBar.h"
#include "interface/ViewPrivate.h"
#include "interface/Window.h"

using interface_private::PictureAccess;
using interface_private::ViewHost;

namespace {

// How far an edge moves when the parent's size changes by `delta`: rules 3
// (bottom) and 4 (right) keep the distance to the far edge, 5 to the centre.
float EdgeShift(uint32 rule, float delta)
{
	// For an edge and a parent growing by 20, rules 3 and 4 move it by 20 and rule 5 by 10. Other
	// rules leave it at its distance from the parent's left or top.
	switch (rule) {
	case 3:
	case 4:
		return delta;
	case 5:
		return delta / 2;
	default:
		return 0;
	}
}

void AddColor(YMessage* into, const char* name, rgb_color color)
{
	// The colour is stored as its raw bytes, which is why FindColor compares the size before
	// copying it back.
	into->AddData(name, Y_RGB_COLOR_TYPE, &color, sizeof(color));
}

bool FindColor(const YMessage* from, const char* name, rgb_color* color)
{
	const void* data = nullptr;
	ssize_t size = 0;
	// On a missing or wrongly sized entry the target is left alone, so the caller's default stays.
	if (from->FindData(name, Y_RGB_COLOR_TYPE, &data, &size) != Y_OK ||
	    size != ssize_t(sizeof(rgb_color)))
		return false;
	memcpy(color, data, sizeof(rgb_color));
	return true;
}

// The area of a view outside any tree.
const YRegion& Nowhere()
{
	// Static because _VisibleRegion and _DrawingClip return references, which must outlive the
	// call even for a view without a host.
	static const YRegion nowhere;
	return nowhere;
}

} // namespace

YView::YView(YRect frame, const char* name, uint32 resizingMode, uint32 flags) : YHandler(name)
{
	_Init(frame, resizingMode, flags);
}

YView::YView(YMessage* archive) : YHandler(archive)
{
	YRect frame(0, 0, 0, 0);
	// These values stay in place for fields the archive lacks.
	int32 mode = Y_FOLLOW_LEFT | Y_FOLLOW_TOP;
	int32 flags = 0;
	if (archive != nullptr) {
		archive->FindRect("_frame", &frame);
		archive->FindInt32("_resize_mode", &mode);
		archive->FindInt32("_flags", &flags);
	}
	// Has to run before the colours are read: it creates the first State, which FindColor writes
	// into.
	_Init(frame, uint32(mode), uint32(flags));
	if (archive == nullptr)
		return;
	FindColor(archive, "_view_color", &fViewColor);
	FindColor(archive, "_high_color", &fStates.back()->high);
	FindColor(archive, "_low_color", &fStates.back()->low);
	YMessage childArchive;
	for (int32 i = 0; archive->FindMessage("_views", i, &childArchive) == Y_OK; i++) {
		// A child that can't be made is skipped and the rest still load. release() hands the new
		// child over to this view, whose destructor deletes it.
		std::unique_ptr<YView> child = interface_private::InstantiateAs<YView>(&childArchive);
		if (child != nullptr)
			AddChild(child.release());
	}
}

void YView::_Init(YRect frame, uint32 resizingMode, uint32 flags)
{
	fFrame = frame;
	fScroll = YPoint(0, 0);
	fResizingMode = resizingMode;
	fFlags = flags;
	fHidden = 0;
	fViewColor = make_color(255, 255, 255);
	fParent = nullptr;
	fHost = nullptr;
	// The bottom state. fStates is never empty after this, as PopState keeps the last one, and so
	// the setters use back() without a check.
	fStates.push_back(std::make_unique<State>());
	fEventMask = 0;
	fEventOptions = 0;
	fCursor = nullptr;
	fScrollBars[0] = fScrollBars[1] = nullptr;
	fVisibleGeneration = 0;
	fDrawing = std::make_unique<DrawingCache>();
}

YView::~YView()
{
	// Leaves the parent first, so the parent's list does not keep a pointer to a deleted view.
	if (fParent != nullptr)
		fParent->RemoveChild(this);
	while (!fChildren.empty()) {
		YView* child = fChildren.back();
		// RemoveChild clears the child's fParent, so the child's own destructor does not call back
		// into this list.
		RemoveChild(child);
		delete child;
	}
	for (YScrollBar* bar : fScrollBars) {
		// The bars may live longer than this view and must not go on pointing at it.
		if (bar != nullptr)
			bar->fTarget = nullptr;
	}
}

YArchivable* YView::Instantiate(YMessage* archive)
{
	// An archive of another class gives null; otherwise the new view belongs to the caller.
	if (!validate_instantiation(archive, "YView"))
		return nullptr;
	return new YView(archive);
}

status_t YView::Archive(YMessage* into, bool deep) const
{
	status_t status = YHandler::Archive(into, deep);
	if (status != Y_OK)
		return status;
	// The field names must match those the archive constructor reads.
	into->AddRect("_frame", fFrame);
	into->AddInt32("_resize_mode", int32(fResizingMode));
	into->AddInt32("_flags", int32(fFlags));
	AddColor(into, "_view_color", fViewColor);
	// Only the top drawing state's colours are saved, not the states pushed below it.
	AddColor(into, "_high_color", fStates.back()->high);
	AddColor(into, "_low_color", fStates.back()->low);
	if (!deep)
		return Y_OK;
	for (YView* child : fChildren) {
		YMessage childArchive;
		// A child that fails to archive is left out without failing the whole. Children are stored
		// in list order, which loading keeps.
		if (child->Archive(&childArchive, true) == Y_OK)
			into->AddMessage("_views", &childArchive);
	}
	return Y_OK;
}

// ---- Hooks ------------------------------------------------------------------

void YView::AttachedToWindow() {}
// Called after the same hook of the children, while AttachedToWindow reaches the parent first.
void YView::AllAttached() {}
void YView::DetachedFromWindow() {}
void YView::AllDetached() {}
void YView::Draw(YRect) {}
void YView::DrawAfterChildren(YRect) {}
// _FrameChanged calls this and FrameResized only for a view in a window that has Y_FRAME_EVENTS
// set.
void YView::FrameMoved(YPoint) {}
void YView::FrameResized(float, float) {}
void YView::MouseDown(YPoint) {}
void YView::MouseUp(YPoint) {}
void YView::MouseMoved(YPoint, uint32, const YMessage*) {}
void YView::KeyUp(const char*, int32) {}
void YView::Pulse() {}
void YView::WindowActivated(bool) {}
void YView::TargetedByScrollView(YScrollView*) {}

void YView::KeyDown(const char* bytes, int32 numBytes)
{
	// Tab moves the keyboard focus among the navigable views.
	if (numBytes != 1 || bytes[0] != Y_TAB || fHost == nullptr)
		return;
	// Used only if the current message does not carry the modifiers held at the time of the key.
	int32 held = int32(modifiers());
	if (YWindow* window = Window(); window != nullptr && window->CurrentMessage() != nullptr)
		window->CurrentMessage()->FindInt32("modifiers", &held);
	bool backwards = (held & Y_SHIFT_KEY) != 0;
	std::vector<YView*> navigable;
	// Walks the tree without recursion: taking from the front and putting the children back at the
	// front gives each view before its children, in list order.
	std::vector<YView*> pending{fHost->TopView()};
	while (!pending.empty()) {
		YView* view = pending.front();
		pending.erase(pending.begin());
		// Children of a hidden view are still visited, but IsHidden() looks up through the parents
		// and leaves them out.
		if ((view->fFlags & (Y_NAVIGABLE | Y_NAVIGABLE_JUMP)) != 0 && !view->IsHidden())
			navigable.push_back(view);
		pending.insert(pending.begin(), view->fChildren.begin(), view->fChildren.end());
	}
	if (navigable.empty())
		return;
	auto at = std::find(navigable.begin(), navigable.end(), this);
	size_t index = at == navigable.end() ? 0 : size_t(at - navigable.begin());
	// Wraps at both ends: with 3 views, forward from 2 gives 3 % 3 = 0, and backward from 0 gives
	// 2. If this view is not in the list, forward begins at the first and backward at the last.
	size_t next = at == navigable.end()
	                  ? (backwards ? navigable.size() - 1 : 0)
	                  : (backwards ? (index + navigable.size() - 1) : index + 1) % navigable.size();
	navigable[next]->MakeFocus(true);
}

void YView::MakeFocus(bool focus)
{
	if (fHost == nullptr)
		return;
	YView* current = fHost->Focus();
	if (focus) {
		if (current == this)
			return;
		// The host is given the new focus before the old view is told. The old view's
		// MakeFocus(false) then finds it is no longer the focus and does not clear the new one,
		// while overrides still get the call to redraw themselves.
		fHost->SetFocus(this);
		if (current != nullptr)
			current->MakeFocus(false);
	} else if (current == this) {
		fHost->SetFocus(nullptr);
	}
}

void YView::GetPreferredSize(float* width, float* height)
{
	if (width != nullptr)
		*width = fFrame.Width();
	if (height != nullptr)
		*height = fFrame.Height();
}

void YView::ResizeToPreferred()
{
	float width, height;
	// Neither variable has a value yet, so an override must fill in both.
	GetPreferredSize(&width, &height);
	ResizeTo(width, height);
}

void YView::MessageReceived(YMessage* message)
{
	// The wheel scrolls a view through its scroll bars; views without bars
	// pass it to their parents.
	if (message->what == Y_MOUSE_WHEEL_CHANGED &&
	    (fScrollBars[Y_HORIZONTAL] != nullptr || fScrollBars[Y_VERTICAL] != nullptr)) {
		float dx = 0, dy = 0;
		message->FindFloat("oz:wheel_delta_x", &dx);
		message->FindFloat("oz:wheel_delta_y", &dy);
		YScrollBar* vertical = fScrollBars[Y_VERTICAL];
		YScrollBar* horizontal = fScrollBars[Y_HORIZONTAL];
		// With only a horizontal bar, the ordinary wheel scrolls sideways.
		if (vertical == nullptr) {
			dx += dy;
			dy = 0;
		}
		for (auto [bar, delta] : {std::pair{horizontal, dx}, std::pair{vertical, dy}}) {
			if (bar == nullptr || delta == 0)
				continue;
			float small, big;
			bar->GetSteps(&small, &big);
			// One unit of wheel movement is three small steps: a delta of 1 with a step of 15
			// moves by 45.
			bar->SetValue(bar->Value() + delta * small * 3);
		}
		return;
	}
	YHandler::MessageReceived(message);
}

// ---- The tree -----------------------------------------------------------------

void YView::AddChild(YView* child, YView* before)
{
	// A child that already has a parent or a host is refused and stays the caller's. It must be
	// removed from its old place first.
	if (child == nullptr || child->fParent != nullptr || child == this || child->fHost != nullptr)
		return;
	// If `before` is not among the children, find gives the end and the child is appended.
	auto at =
	    before != nullptr ? std::find(fChildren.begin(), fChildren.end(), before) : fChildren.end();
	fChildren.insert(at, child);
	child->fParent = this;
	// Messages the child does not handle go on to this view.
	child->SetNextHandler(this);
	if (fHost == nullptr)
		return;
	// The whole subtree gets its host first, then the geometry is marked as changed and the area
	// invalidated. The hooks come last, so they can already use Window() and draw.
	child->_Attach(fHost);
	fHost->GeometryChanged();
	child->Invalidate();
	child->_CallAttachHooks();
	child->_CallAllAttached();
}

bool YView::RemoveChild(YView* child)
{
	auto at = std::find(fChildren.begin(), fChildren.end(), child);
	if (child == nullptr || at == fChildren.end())
		return false;
	if (fHost != nullptr) {
		// Done while the child still has its host, since _VisibleRegion is empty without one.
		fHost->Invalidate(child->_VisibleRegion(true));
		// The hooks run before _Detach, so a view can still reach its window in them.
		child->_CallDetachHooks();
		child->_CallAllDetached();
		child->_Detach();
		fHost->GeometryChanged();
	}
	// The hooks may have changed the list.
	at = std::find(fChildren.begin(), fChildren.end(), child);
	if (at != fChildren.end())
		fChildren.erase(at);
	// The child is not deleted: it belongs to the caller again and can be added elsewhere.
	child->fParent = nullptr;
	child->SetNextHandler(nullptr);
	return true;
}

bool YView::RemoveSelf()
{
	return fParent != nullptr && fParent->RemoveChild(this);
}

void YView::_Attach(ViewHost* host)
{
	fHost = host;
	// Regions cached under an earlier host must not be taken for current ones, as generations are
	// counted by each host.
	fVisibleGeneration = 0;
	fDrawing->valid = false;
	if (YWindow* window = host->Window()) {
		window->AddHandler(this);
		// The top view has no parent, so what it does not handle goes straight to the window.
		if (fParent == nullptr)
			SetNextHandler(window);
	}
	for (YView* child : fChildren)
		child->_Attach(host);
}

void YView::_CallAttachHooks()
{
	AttachedToWindow();
	// An index is used because a hook may change fChildren, which would break an iterator; the
	// size is read again on each turn.
	for (size_t i = 0; i < fChildren.size(); i++)
		fChildren[i]->_CallAttachHooks();
}

void YView::_CallAllAttached()
{
	for (size_t i = 0; i < fChildren.size(); i++)
		fChildren[i]->_CallAllAttached();
	// Comes last, so the children have already had this hook when the parent gets it.
	AllAttached();
}

void YView::_Detach()
{
	// Children go first, and fHost is cleared last because it is still needed to tell the host
	// about the removal.
	for (YView* child : fChildren)
		child->_Detach();
	if (fHost != nullptr)
		fHost->ViewRemoved(this);
	if (YLooper* looper = Looper())
		looper->RemoveHandler(this);
	fHost = nullptr;
}

void YView::_CallDetachHooks()
{
	DetachedFromWindow();
	for (size_t i = 0; i < fChildren.size(); i++)
		fChildren[i]->_CallDetachHooks();
}

void YView::_CallAllDetached()
{
	for (size_t i = 0; i < fChildren.size(); i++)
		fChildren[i]->_CallAllDetached();
	// Like AllAttached, reaches the parent after its children.
	AllDetached();
}

int32 YView::CountChildren() const
{
	return int32(fChildren.size());
}

YView* YView::ChildAt(int32 index) const
{
	// An index out of range gives null, so callers can count up until nothing comes back.
	if (index < 0 || index >= CountChildren())
		return nullptr;
	return fChildren[index];
}

YView* YView::NextSibling() const
{
	if (fParent == nullptr)
		return nullptr;
	// Searches the parent's list on each call, so walking many siblings this way takes time that
	// grows with the square of their number.
	auto& siblings = fParent->fChildren;
	auto at = std::find(siblings.begin(), siblings.end(), this);
	return (at == siblings.end() || at + 1 == siblings.end()) ? nullptr : *(at + 1);
}

YView* YView::PreviousSibling() const
{
	if (fParent == nullptr)
		return nullptr;
	auto& siblings = fParent->fChildren;
	auto at = std::find(siblings.begin(), siblings.end(), this);
	return (at == siblings.end() || at == siblings.begin()) ? nullptr : *(at - 1);
}

YView* YView::Parent() const
{
	// The window's top view is nobody's to see.
	if (fParent != nullptr && fHost != nullptr && fParent == fHost->TopView())
		return nullptr;
	return fParent;
}

YWindow* YView::Window() const
{
	return fHost != nullptr ? fHost->Window() : nullptr;
}

YView* YView::FindView(const char* name) const
{
	if (name == nullptr)
		return nullptr;
	// Tests the view itself, then each child's subtree in order. With duplicate names the first
	// one found this way is returned.
	if (Name() != nullptr && strcmp(Name(), name) == 0)
		return const_cast<YView*>(this);
	for (YView* child : fChildren) {
		if (YView* found = child->FindView(name))
			return found;
	}
	return nullptr;
}

bool YView::IsFocus() const
{
	return fHost != nullptr && fHost->Focus() == this;
}

// ---- Geometry ---------------------------------------------------------------------

YRect YView::Frame() const
{
	return fFrame;
}

YRect YView::Bounds() const
{
	// Bounds are in the view's own coordinates and move with scrolling: a frame 100 wide and 50
	// high, scrolled to y = 30, has bounds from (0, 30) to (100, 80).
	return YRect(fScroll.x, fScroll.y, fScroll.x + fFrame.Width(), fScroll.y + fFrame.Height());
}

YPoint YView::LeftTop() const
{
	return fScroll;
}

void YView::MoveTo(YPoint where)
{
	if (where == fFrame.LeftTop())
		return;
	YRect old = fFrame;
	fFrame.OffsetTo(where);
	_FrameChanged(old);
}

void YView::MoveTo(float x, float y)
{
	MoveTo(YPoint(x, y));
}

void YView::MoveBy(float dx, float dy)
{
	MoveTo(fFrame.LeftTop() + YPoint(dx, dy));
}

void YView::ResizeTo(float width, float height)
{
	float dw = width - fFrame.Width();
	float dh = height - fFrame.Height();
	if (dw == 0 && dh == 0)
		return;
	YRect old = fFrame;
	fFrame.right = fFrame.left + width;
	fFrame.bottom = fFrame.top + height;
	// Children are adjusted before _FrameChanged, so they are already in place when this view's
	// FrameResized runs.
	for (size_t i = 0; i < fChildren.size(); i++)
		fChildren[i]->_ParentResized(dw, dh);
	_FrameChanged(old);
}

void YView::ResizeBy(float dx, float dy)
{
	ResizeTo(fFrame.Width() + dx, fFrame.Height() + dy);
}

void YView::_ParentResized(float dw, float dh)
{
	uint32 mode = fResizingMode;
	// The mode holds one rule of four bits for each edge: right in the lowest, then bottom, left
	// and top. When the parent grows by 20, left 2 and right 4 widen the view by 20, while 4 on
	// both only moves it.
	YRect frame(fFrame.left + EdgeShift((mode >> 8) & 0xf, dw),
	            fFrame.top + EdgeShift((mode >> 12) & 0xf, dh),
	            fFrame.right + EdgeShift(mode & 0xf, dw),
	            fFrame.bottom + EdgeShift((mode >> 4) & 0xf, dh));
	if (frame == fFrame)
		return;
	YRect old = fFrame;
	float childDw = frame.Width() - old.Width();
	float childDh = frame.Height() - old.Height();
	fFrame = frame;
	// A mere move does not reach the children, since their frames are relative to this view.
	if (childDw != 0 || childDh != 0) {
		for (size_t i = 0; i < fChildren.size(); i++)
			fChildren[i]->_ParentResized(childDw, childDh);
	}
	_FrameChanged(old);
}

void YView::_FrameChanged(YRect old)
{
	// Views outside a window get no FrameMoved or FrameResized.
	if (fHost == nullptr)
		return;
	// Has to come before _VisibleRegion below, which otherwise returns the region cached for the
	// old geometry.
	fHost->GeometryChanged();
	if (fParent != nullptr) {
		// Both where the view was and where it is now are drawn again.
		YPoint parent = fParent->_DeviceOffset();
		// Frames are in the parent's coordinates, so the parent's offset brings both the old and
		// the new one to the device.
		YRegion area(old.OffsetByCopy(parent));
		area.Include(fFrame.OffsetByCopy(parent));
		YRegion parentArea = fParent->_VisibleRegion(true);
		// The parent's visible area limits the redraw, so parts beyond its edges are not drawn.
		area.IntersectWith(&parentArea);
		fHost->Invalidate(area);
	} else {
		Invalidate();
	}
	if ((fFlags & Y_FRAME_EVENTS) == 0)
		return;
	if (old.LeftTop() != fFrame.LeftTop())
		FrameMoved(fFrame.LeftTop());
	if (old.Width() != fFrame.Width() || old.Height() != fFrame.Height())
		FrameResized(fFrame.Width(), fFrame.Height());
}

void YView::ScrollTo(YPoint where)
{
	ScrollBy(where.x - fScroll.x, where.y - fScroll.y);
}

void YView::ScrollBy(float dx, float dy)
{
	if (dx == 0 && dy == 0)
		return;
	if (fHost == nullptr) {
		fScroll += YPoint(dx, dy);
		_ScrollBarsFollow();
		return;
	}
	// A copy, not a reference: the cached region may be rebuilt once the geometry changes.
	YRegion visible = _VisibleRegion(true);
	fScroll += YPoint(dx, dy);
	fHost->GeometryChanged();
	if (visible.CountRects() > 0) {
		int32 ix = int32(dx), iy = int32(dy);
		// Pixels can only be moved by whole amounts; a fraction such as 0.5 draws the whole area
		// again.
		if (float(ix) == dx && float(iy) == dy) {
			// The pixels move along; only what comes into view is drawn.
			interface_private::Canvas canvas(fHost->DrawingSurface(), visible);
			canvas.CopyPixels(visible.FrameInt(), -ix, -iy);
			fHost->Touched(canvas.Touched());
			// Areas still waiting to be drawn move with the pixels. Otherwise their stale content
			// would be copied to a place that nothing draws again.
			fHost->ShiftInvalid(visible, -ix, -iy, visible);
			YRegion moved(visible);
			moved.OffsetBy(-ix, -iy);
			// What the moved pixels no longer cover: scrolling down by 10 shifts them up by 10 and
			// leaves a strip of 10 at the bottom.
			YRegion exposed(visible);
			exposed.Exclude(&moved);
			fHost->Invalidate(exposed);
		} else {
			fHost->Invalidate(visible);
		}
	}
	// Comes last, so the bars are told the final position.
	_ScrollBarsFollow();
}

void YView::_ScrollBarsFollow()
{
	for (YScrollBar* bar : fScrollBars) {
		if (bar != nullptr)
			bar->_TargetScrolled(fScroll);
	}
}

YScrollBar* YView::ScrollBar(orientation direction) const
{
	// Other values give null instead of reading past the two entries.
	return direction == Y_HORIZONTAL || direction == Y_VERTICAL ? fScrollBars[direction] : nullptr;
}

void YView::ConvertToParent(YPoint* point) const
{
	*point += fFrame.LeftTop() - fScroll;
}

YPoint YView::ConvertToParent(YPoint point) const
{
	// A view at top 10 scrolled to 30 shows its own y = 35 at 35 + 10 - 30 = 15 in the parent.
	ConvertToParent(&point);
	return point;
}

void YView::ConvertFromParent(YPoint* point) const
{
	*point -= fFrame.LeftTop() - fScroll;
}

YPoint YView::ConvertFromParent(YPoint point) const
{
	ConvertFromParent(&point);
	return point;
}

void YView::ConvertToParent(YRect* rect) const
{
	rect->OffsetBy(fFrame.LeftTop() - fScroll);
}

YRect YView::ConvertToParent(YRect rect) const
{
	ConvertToParent(&rect);
	return rect;
}

void YView::ConvertFromParent(YRect* rect) const
{
	rect->OffsetBy(fScroll - fFrame.LeftTop());
}

YRect YView::ConvertFromParent(YRect rect) const
{
	ConvertFromParent(&rect);
	return rect;
}

void YView::ConvertToScreen(YPoint* point) const
{
	*point += _DeviceOffset();
	// Without a host the result is relative to the root of the detached tree, not to the screen.
	if (fHost != nullptr)
		*point += fHost->ScreenOffset();
}

YPoint YView::ConvertToScreen(YPoint point) const
{
	ConvertToScreen(&point);
	return point;
}

void YView::ConvertFromScreen(YPoint* point) const
{
	*point -= _DeviceOffset();
	if (fHost != nullptr)
		*point -= fHost->ScreenOffset();
}

YPoint YView::ConvertFromScreen(YPoint point) const
{
	ConvertFromScreen(&point);
	return point;
}

void YView::ConvertToScreen(YRect* rect) const
{
	YPoint leftTop = ConvertToScreen(rect->LeftTop());
	// Only the corner is converted. There is no scaling between the two systems, so the size stays
	// the same.
	rect->OffsetTo(leftTop);
}

YRect YView::ConvertToScreen(YRect rect) const
{
	ConvertToScreen(&rect);
	return rect;
}

void YView::ConvertFromScreen(YRect* rect) const
{
	YPoint leftTop = ConvertFromScreen(rect->LeftTop());
	rect->OffsetTo(leftTop);
}

YRect YView::ConvertFromScreen(YRect rect) const
{
	ConvertFromScreen(&rect);
	return rect;
}

uint32 YView::ResizingMode() const
{
	return fResizingMode;
}

void YView::SetResizingMode(uint32 mode)
{
	// Takes effect at the parent's next resize; the frame does not change now.
	fResizingMode = mode;
}

uint32 YView::Flags() const
{
	return fFlags;
}

void YView::SetFlags(uint32 flags)
{
	if (flags == fFlags)
		return;
	fFlags = flags;
	if (fHost != nullptr) {
		fHost->GeometryChanged();
		Invalidate();
	}
}

// ---- Visibility -----------------------------------------------------------------

void YView::Show()
{
	// Hiding is counted: two Hide() calls need two Show() calls. Extra calls to Show() are
	// ignored, so the count does not fall below zero.
	if (fHidden == 0)
		return;
	if (--fHidden == 0 && fHost != nullptr) {
		// The region cached while hidden is empty, so it has to become outdated before
		// Invalidate() asks for it.
		fHost->GeometryChanged();
		Invalidate();
	}
}

void YView::Hide()
{
	if (fHidden++ == 0 && fHost != nullptr) {
		YRegion area = _VisibleRegion(true);
		fHost->GeometryChanged();
		fHost->Invalidate(area);
	}
}

bool YView::IsHidden() const
{
	// A hidden ancestor or a hidden window hides the view as well.
	for (const YView* view = this; view != nullptr; view = view->fParent) {
		if (view->fHidden > 0)
			return true;
	}
	YWindow* window = Window();
	return window != nullptr && window->IsHidden();
}

bool YView::IsHidden(const YView* lookingFrom) const
{
	// `lookingFrom` is where the search stops and is not tested itself. Null looks up to the root;
	// the window's state does not count here.
	for (const YView* view = this; view != nullptr && view != lookingFrom; view = view->fParent) {
		if (view->fHidden > 0)
			return true;
	}
	return false;
}

YPoint YView::_DeviceOffset() const
{
	// Adds up position minus scroll along the parents. A child at (5, 40) in a root at (10, 10)
	// scrolled to (0, 30) lies at (15, 20).
	YPoint offset = fFrame.LeftTop() - fScroll;
	if (fParent != nullptr)
		offset += fParent->_DeviceOffset();
	return offset;
}

const YRegion& YView::_VisibleRegion(bool withChildren) const
{
	if (fHost == nullptr)
		return Nowhere();
	// The result is reused until the host's generation changes. The reference points into this
	// cache, so callers that change the region or need it afterwards take a copy.
	if (fVisibleGeneration == fHost->Generation())
		return withChildren ? fVisibleWithChildren : fVisible;

	// Set before the early return, so that the empty result of a hidden view is cached too.
	fVisibleGeneration = fHost->Generation();
	fVisible.MakeEmpty();
	fVisibleWithChildren.MakeEmpty();
	if (IsHidden(nullptr))
		return fVisible;
	YPoint offset = _DeviceOffset();
	YRect area = Bounds().OffsetByCopy(offset);
	// Cuts the area to each ancestor's bounds, as a view can't show outside a parent that is
	// itself partly outside its own.
	for (const YView* view = fParent; view != nullptr; view = view->fParent)
		area = area & view->Bounds().OffsetByCopy(view->_DeviceOffset());
	fVisibleWithChildren.Set(area);
	fVisible = fVisibleWithChildren;
	// fVisible leaves out the shown children's frames; hidden children leave their place to this
	// view. Overlapping siblings are not taken out.
	for (const YView* child : fChildren) {
		if (child->fHidden == 0)
			fVisible.Exclude(child->fFrame.OffsetByCopy(offset));
	}
	return withChildren ? fVisibleWithChildren : fVisible;
}

// ---- Colours and state ------------------------------------------------------------

void YView::SetViewColor(rgb_color color)
{
	// Does not ask for a redraw; the caller has to invalidate if the new colour should show at
	// once.
	fViewColor = color;
}

void YView::SetViewColor(uint8 r, uint8 g, uint8 b, uint8 a)
{
	SetViewColor(make_color(r, g, b, a));
}

rgb_color YView::ViewColor() const
{
	return fViewColor;
}

void YView::SetHighColor(rgb_color color)
{
	fStates.back()->high = color;
	// The colour is captured by value, since a recorded picture may be played long after this
	// call. The other setters do the same.
	_RecordState([color](YView* view, YPoint) { view->SetHighColor(color); });
}

void YView::SetHighColor(uint8 r, uint8 g, uint8 b, uint8 a)
{
	SetHighColor(make_color(r, g, b, a));
}

rgb_color YView::HighColor() const
{
	return fStates.back()->high;
}

void YView::SetLowColor(rgb_color color)
{
	fStates.back()->low = color;
	_RecordState([color](YView* view, YPoint) { view->SetLowColor(color); });
}

void YView::SetLowColor(uint8 r, uint8 g, uint8 b, uint8 a)
{
	SetLowColor(make_color(r, g, b, a));
}

rgb_color YView::LowColor() const
{
	return fStates.back()->low;
}

void YView::SetViewBitmap(const YBitmap* bitmap, YRect source, YRect destination, uint32,
                          uint32 options)
{
	// A null or unusable bitmap removes the present one instead of keeping it.
	if (bitmap == nullptr || bitmap->InitCheck() != Y_OK) {
		ClearViewBitmap();
		return;
	}
	auto viewBitmap = std::make_unique<ViewBitmap>();
	// The view owns this YBitmap, made from the caller's, so it does not depend on the caller
	// keeping the original.
	viewBitmap->bitmap = std::make_unique<YBitmap>(bitmap);
	viewBitmap->source = source;
	viewBitmap->destination = destination;
	viewBitmap->options = options;
	fViewBitmap = std::move(viewBitmap);
	Invalidate();
}

void YView::SetViewBitmap(const YBitmap* bitmap, uint32 followFlags, uint32 options)
{
	if (bitmap == nullptr) {
		ClearViewBitmap();
		return;
	}
	YRect bounds = bitmap->Bounds();
	// The whole bitmap at its own size, placed at the view's origin whatever the bitmap's bounds
	// begin with.
	SetViewBitmap(bitmap, bounds, bounds.OffsetToCopy(0, 0), followFlags, options);
}

void YView::ClearViewBitmap()
{
	if (fViewBitmap == nullptr)
		return;
	fViewBitmap.reset();
	Invalidate();
}

void YView::PushState()
{
	// The new state begins as a copy, so settings carry over until they are changed.
	fStates.push_back(std::make_unique<State>(*fStates.back()));
	for (const std::unique_ptr<Recording>& recording : fRecordings) {
		// Counts the pushes made during this recording, so PopState can tell which pops belong to
		// it.
		recording->pushed++;
		PictureAccess::Record(recording->picture, [](YView* view, YPoint) { view->PushState(); });
	}
}

void YView::PopState()
{
	// The bottom state stays, so an extra call does nothing.
	if (fStates.size() <= 1)
		return;
	fStates.pop_back();
	// The popped state may have held a clipping constraint that the cached clip still includes.
	fDrawing->valid = false;
	for (const std::unique_ptr<Recording>& recording : fRecordings) {
		// This pop belongs to a push made before the recording began. Played back, it would pop a
		// state of the view that plays the picture.
		if (recording->pushed == 0)
			continue;
		recording->pushed--;
		PictureAccess::Record(recording->picture, [](YView* view, YPoint) { view->PopState(); });
	}
}

void YView::SetOrigin(YPoint origin)
{
	// The cached device offset and clip stay valid, since _DrawingOffset adds the origin
	// separately.
	fStates.back()->origin = origin;
	for (const std::unique_ptr<Recording>& recording : fRecordings) {
		// Recorded relative to where the recording began: from an origin of x = 10, setting 15 is
		// a shift of 5, and a picture played at 100 then sets 105.
		YPoint shift = origin - recording->origin;
		PictureAccess::Record(recording->picture, [shift](YView* view, YPoint pictureOrigin) {
			view->SetOrigin(pictureOrigin + shift);
		});
	}
}

YPoint YView::Origin() const
{
	return fStates.back()->origin;
}

void YView::SetDrawingMode(drawing_mode mode)
{
	fStates.back()->mode = mode;
	_RecordState([mode](YView* view, YPoint) { view->SetDrawingMode(mode); });
}

drawing_mode YView::DrawingMode() const
{
	return fStates.back()->mode;
}

void YView::SetBlendingMode(source_alpha sourceAlpha, alpha_function alphaFunction)
{
	fStates.back()->sourceAlpha = sourceAlpha;
	fStates.back()->alphaFunction = alphaFunction;
	_RecordState([sourceAlpha, alphaFunction](YView* view, YPoint) {
		view->SetBlendingMode(sourceAlpha, alphaFunction);
	});
}

void YView::GetBlendingMode(source_alpha* sourceAlpha, alpha_function* alphaFunction) const
{
	if (sourceAlpha != nullptr)
		*sourceAlpha = fStates.back()->sourceAlpha;
	if (alphaFunction != nullptr)
		*alphaFunction = fStates.back()->alphaFunction;
}

void YView::SetPenSize(float size)
{
	// Negative sizes become 0. The original value is recorded, and playback comes through this
	// same check.
	fStates.back()->penSize = size > 0 ? size : 0;
	_RecordState([size](YView* view, YPoint) { view->SetPenSize(size); });
}

float YView::PenSize() const
{
	return fStates.back()->penSize;
}

void YView::MovePenTo(YPoint where)
{
	fStates.back()->pen = where;
	_RecordState([where](YView* view, YPoint) { view->MovePenTo(where); });
}

void YView::MovePenBy(float dx, float dy)
{
	// Recorded as the absolute position it leads to, as it goes through MovePenTo.
	MovePenTo(fStates.back()->pen + YPoint(dx, dy));
}

YPoint YView::PenLocation() const
{
	return fStates.back()->pen;
}

void YView::SetLineMode(cap_mode lineCap, join_mode lineJoin, float miterLimit)
{
	State& state = *fStates.back();
	state.cap = lineCap;
	state.join = lineJoin;
	state.miterLimit = miterLimit;
	_RecordState([lineCap, lineJoin, miterLimit](YView* view, YPoint) {
		view->SetLineMode(lineCap, lineJoin, miterLimit);
	});
}

cap_mode YView::LineCapMode() const
{
	return fStates.back()->cap;
}

join_mode YView::LineJoinMode() const
{
	return fStates.back()->join;
}

float YView::LineMiterLimit() const
{
	return fStates.back()->miterLimit;
}

void YView::SetFont(const YFont* font, uint32 mask)
{
	if (font == nullptr)
		return;
	// Recorded before the early return below, so that a full copy is recorded too. The font is
	// captured by value, as the caller's may be gone at playback.
	_RecordState([font = *font, mask](YView* view, YPoint) { view->SetFont(&font, mask); });
	YFont& current = fStates.back()->font;
	if ((mask & Y_FONT_ALL) == Y_FONT_ALL) {
		current = *font;
		return;
	}
	if (mask & Y_FONT_FAMILY_AND_STYLE) {
		// Has to run before the names are copied, so that they and fResolved are taken in the same
		// condition.
		font->ResolveDefaults();
		memcpy(current.fFamily, font->fFamily, sizeof(current.fFamily));
		memcpy(current.fStyle, font->fStyle, sizeof(current.fStyle));
		current.fResolved = font->fResolved;
		current.fFace = font->fFace;
	}
	if (mask & Y_FONT_SIZE)
		current.fSize = font->fSize;
	if (mask & Y_FONT_SHEAR)
		current.fShear = font->fShear;
	if (mask & Y_FONT_ROTATION)
		current.fRotation = font->fRotation;
	if (mask & Y_FONT_SPACING)
		current.fSpacing = font->fSpacing;
	if (mask & Y_FONT_ENCODING)
		current.fEncoding = font->fEncoding;
	// Skipped when family and style are copied, since the face came along with them.
	if ((mask & Y_FONT_FACE) && !(mask & Y_FONT_FAMILY_AND_STYLE))
		current.SetFace(font->fFace);
	if (mask & Y_FONT_FLAGS)
		current.fFlags = font->fFlags;
}

void YView::GetFont(YFont* font) const
{
	if (font != nullptr)
		*font = fStates.back()->font;
}

void YView::SetFontSize(float size)
{
	fStates.back()->font.SetSize(size);
	_RecordState([size](YView* view, YPoint) { view->SetFontSize(size); });
}

void YView::GetFontHeight(font_height* height) const
{
	fStates.back()->font.GetHeight(height);
}

float YView::StringWidth(const char* string) const
{
	return fStates.back()->font.StringWidth(string);
}

float YView::StringWidth(const char* string, int32 length) const
{
	return fStates.back()->font.StringWidth(string, length);
}

void YView::TruncateString(YString* inOut, uint32 mode, float width) const
{
	fStates.back()->font.TruncateString(inOut, mode, width);
}

void YView::ConstrainClippingRegion(YRegion* region)
{
	State& state = *fStates.back();
	fDrawing->valid = false;
	if (region == nullptr) {
		// Lifts only this state's constraint; those of states further down still apply.
		state.clip.reset();
		_RecordState([](YView* view, YPoint) { view->ConstrainClippingRegion(nullptr); });
		return;
	}
	_RecordState([constraint = *region](YView* view, YPoint) {
		// The call takes a pointer to a region that is not const, while the captured one is, so
		// each playback passes a fresh copy.
		YRegion copy(constraint);
		view->ConstrainClippingRegion(&copy);
	});
	// Kept without the origin, so that a later SetOrigin leaves it in place.
	state.clip = std::make_unique<YRegion>(*region);
	// floor keeps the rounding in one direction across zero: -0.5 becomes -1, where a plain cast
	// would give 0.
	state.clip->OffsetBy(int32(std::floor(state.origin.x)), int32(std::floor(state.origin.y)));
}

void YView::GetClippingRegion(YRegion* region) const
{
	if (region == nullptr)
		return;
	*region = _DrawingClip();
	YPoint offset = _DrawingOffset();
	// Turns device coordinates back into those the drawing calls use, origin included. A view
	// outside a window gets an empty region.
	region->OffsetBy(-int32(std::floor(offset.x)), -int32(std::floor(offset.y)));
}

YPoint YView::_DrawingOffset() const
{
	// With a host the cached offset saves walking up the parents for each drawing call.
	YPoint device = fHost != nullptr ? _Drawing().device : _DeviceOffset();
	return device + fStates.back()->origin;
}

const YRegion& YView::_DrawingClip() const
{
	return fHost != nullptr ? _Drawing().clip : Nowhere();
}

void YView::DrawingCache::Refresh(const YView& view)
{
	const ViewHost& host = *view.fHost;
	// After the children have drawn, the view may draw over them, so their area is then part of
	// the clip.
	afterChildren = host.DrawingAfterChildren();
	device = view._DeviceOffset();
	clip = view._VisibleRegion(afterChildren);
	// During an update, drawing is held to the area being updated; with null there is no such
	// limit.
	if (const YRegion* updating = host.Updating())
		clip.IntersectWith(updating);
	// All pushed states count, not just the top one, so a nested constraint can only narrow the
	// clip.
	for (const auto& state : view.fStates) {
		if (state->clip == nullptr)
			continue;
		YRegion constraint(*state->clip);
		// Constraints are stored relative to the view, so they have to be moved to the device
		// before they are intersected.
		constraint.OffsetBy(int32(std::floor(device.x)), int32(std::floor(device.y)));
		clip.IntersectWith(&constraint);
	}
	// Remembers which geometry and which update the clip was made for, so a later change of either
	// can be told.
	generation = host.Generation();
	updates = host.Updates();
	valid = true;
}

// ---- Updating -----------------------------------------------------------------------

void YView::Invalidate()
{
	Invalidate(Bounds());
}

void YView::Invalidate(YRect rect)
{
	if (fHost == nullptr)
		return;
	// The rectangle is in the view's coordinates: it is cut to the bounds, then moved to the
	// device. Parts scrolled out of sight ask for nothing.
	YRegion area((rect & Bounds()).OffsetByCopy(_DeviceOffset()));
	YRegion visible = _VisibleRegion(true);
	area.IntersectWith(&visible);
	// Hidden or fully covered areas leave nothing after the intersection, and the host is not
	// bothered.
	if (area.CountRects() > 0)
		fHost->Invalidate(area);
}

void YView::Invalidate(const YRegion* region)
{
	if (region == nullptr)
		return;
	// Each rectangle goes through the version above, so the gaps between them are not drawn again.
	for (int32 i = 0; i < region->CountRects(); i++)
		Invalidate(region->RectAt(i));
}

void YView::Flush() const
{
	// Does nothing for a view outside a window.
	if (YWindow* window = Window())
		window->Flush();
}

void YView::Sync() const
{
	if (YWindow* window = Window())
		window->Sync();
}
