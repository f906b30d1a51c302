// The views' side of input: the pointer's state, event masks, cursors, drags
// and rectangle tracking.
#include <algorithm>
#include <memory>

#include "app/AppDefs.h"
#include "app/LooperPrivate.h"
#include "app/Message.h"
#include "interface/Bitmap.h"
#include "interface/Canvas.h"
#include "interface/Cursor.h"
#include "interface/DragSession.h"
#include "interface/InputState.h"
#include "interface/ViewPrivate.h"
#include "interface/WindowHost.h"
#include "interface/WindowPrivate.h"

using interface_private::WindowAccess;

namespace {

// Which waiting message a tracking loop takes: the first move or release of the
// pointer, as long as no press comes before it (a later release is that press's).
// Drops stay, and so does the report that the pointer left the window, which
// the window's views still hear of.
bool IsPointerSample(const YMessage* message, void* data)
{
	bool* pressSeen = static_cast<bool*>(data);
	if (*pressSeen || message->WasDropped())
		return false;
	if (message->what == Y_MOUSE_DOWN)
		*pressSeen = true;
	return message->what == Y_MOUSE_UP ||
	       (message->what == Y_MOUSE_MOVED && !message->HasData("oz:exited", Y_BOOL_TYPE));
}

} // namespace

void YView::GetMouse(YPoint* location, uint32* buttons, bool checkMessageQueue)
{
	YWindow* window = Window();
	// A tracking loop calls this between its drawing: show what it drew.
	if (window != nullptr)
		window->Flush();
	// The reports waiting in the queue answer first, one by one. During a drag
	// they are left to the drag, which follows the pointer by them.
	while (checkMessageQueue && window != nullptr &&
	       !interface_private::DragSession::IsActiveFor(window)) {
		bool pressSeen = false;
		std::unique_ptr<YMessage> sample =
		    YAppPrivate::LooperAccess::TakeFirst(window, IsPointerSample, &pressSeen);
		if (sample == nullptr)
			break;
		YPoint where;
		int32 held = 0;
		if (sample->FindPoint("where", &where) != Y_OK)
			continue;
		sample->FindInt32("buttons", &held);
		// The window follows the pointer by the report as if it had handled it.
		YWindow::MouseTracking& mouse = *window->fMouse;
		mouse.where = where;
		mouse.buttons = uint32(held);
		if (sample->what == Y_MOUSE_UP && held == 0)
			mouse.grabbing = nullptr;
		if (mouse.tracking)
			window->_TrackRect(where);
		if (location != nullptr)
			*location = ConvertFromScreen(window->ConvertToScreen(where));
		if (buttons != nullptr)
			*buttons = uint32(held);
		return;
	}
	input_state state = get_input_state();
	if (location != nullptr)
		*location = ConvertFromScreen(state.screen_where);
	if (buttons != nullptr)
		*buttons = state.buttons;
}

status_t YView::SetEventMask(uint32 mask, uint32 options)
{
	fEventMask = mask;
	fEventOptions = options;
	YWindow* window = Window();
	if (window == nullptr)
		return Y_OK;
	auto& views = WindowAccess::Mouse(window).pointerViews;
	views.erase(std::remove(views.begin(), views.end(), this), views.end());
	if (mask & Y_POINTER_EVENTS)
		views.push_back(this);
	return Y_OK;
}

uint32 YView::EventMask() const
{
	return fEventMask;
}

status_t YView::SetMouseEventMask(uint32 mask, uint32 options)
{
	YWindow* window = Window();
	if (window == nullptr)
		return Y_BAD_VALUE;
	YWindow::MouseTracking& mouse = WindowAccess::Mouse(window);
	// Only while a button is held: the grab ends with its release.
	if (mouse.buttons == 0)
		return Y_ERROR;
	if (mask & Y_POINTER_EVENTS) {
		mouse.grabbing = this;
		mouse.grabInside = _VisibleRegion(true).Contains(mouse.where);
	}
	fEventOptions = options;
	return Y_OK;
}

void YView::SetViewCursor(const YCursor* cursor, bool sync)
{
	Y_UNUSED(sync);
	fCursor = cursor;
	YWindow* window = Window();
	if (window == nullptr)
		return;
	YView* under = WindowAccess::Mouse(window).under;
	for (YView* view = under; view != nullptr; view = view->fParent) {
		if (view == this) {
			window->_SetCursorFor(under);
			break;
		}
	}
}

void YWindow::_SetCursorFor(YView* view)
{
	const YCursor* cursor = nullptr;
	for (YView* v = view; v != nullptr && cursor == nullptr; v = v->fParent)
		cursor = v->fCursor;
	fMouse->cursorView = view;
	if (cursor != nullptr)
		fHost->Native().SetCursor(cursor->Image());
	else
		fHost->Native().ShowApplicationCursor();
}

// ---- Drags ---------------------------------------------------------------------------

void YView::DragMessage(YMessage* message, YRect dragRect, YHandler* replyTo)
{
	if (message == nullptr || Window() == nullptr)
		return;
	interface_private::DragSession::Begin(this, *message, nullptr, Y_OP_COPY, dragRect, YPoint(),
	                                      replyTo);
}

void YView::DragMessage(YMessage* message, YBitmap* bitmap, YPoint offset, YHandler* replyTo)
{
	DragMessage(message, bitmap, Y_OP_COPY, offset, replyTo);
}

void YView::DragMessage(YMessage* message, YBitmap* bitmap, drawing_mode mode, YPoint offset,
                        YHandler* replyTo)
{
	// The drag takes the bitmap whatever happens.
	std::unique_ptr<YBitmap> picture(bitmap);
	if (message == nullptr || Window() == nullptr)
		return;
	interface_private::DragSession::Begin(this, *message, std::move(picture), mode, YRect(), offset,
	                                      replyTo);
}

// ---- Rectangle tracking ------------------------------------------------------------------

namespace {

// The outline is drawn inverted, so that drawing it again takes it away.
void InvertOutline(interface_private::WindowHost& host, const YRect& rect)
{
	interface_private::Surface surface = host.DrawingSurface();
	interface_private::Canvas canvas(surface, YRegion(surface.Bounds()));
	interface_private::Paint paint;
	paint.mode = Y_OP_INVERT;
	clipping_rect r = YRegion::ToClipping(rect);
	canvas.FillRect(clipping_rect{r.left, r.top, r.right, r.top}, paint);
	if (r.bottom > r.top)
		canvas.FillRect(clipping_rect{r.left, r.bottom, r.right, r.bottom}, paint);
	if (r.bottom - r.top > 1) {
		canvas.FillRect(clipping_rect{r.left, r.top + 1, r.left, r.bottom - 1}, paint);
		if (r.right > r.left)
			canvas.FillRect(clipping_rect{r.right, r.top + 1, r.right, r.bottom - 1}, paint);
	}
	host.Touched(canvas.Touched());
}

} // namespace

void YView::BeginRectTracking(YRect rect, uint32 how)
{
	YWindow* window = Window();
	if (window == nullptr)
		return;
	YWindow::MouseTracking& mouse = WindowAccess::Mouse(window);
	EndRectTracking();
	mouse.tracking = true;
	mouse.trackView = this;
	mouse.trackRect = window->ConvertFromScreen(ConvertToScreen(rect));
	mouse.trackHow = how;
	mouse.trackStart = mouse.where;
	mouse.trackDrawn = false;
	window->_TrackRect(mouse.where);
	window->Flush();
}

void YView::EndRectTracking()
{
	YWindow* window = Window();
	if (window == nullptr)
		return;
	YWindow::MouseTracking& mouse = WindowAccess::Mouse(window);
	if (!mouse.tracking)
		return;
	if (mouse.trackDrawn)
		InvertOutline(WindowAccess::Host(window), mouse.trackDrawnRect);
	mouse.tracking = false;
	mouse.trackDrawn = false;
	mouse.trackView = nullptr;
	window->Flush();
}

void YWindow::_TrackRect(YPoint where)
{
	MouseTracking& mouse = *fMouse;
	YRect rect = mouse.trackRect;
	if (mouse.trackHow == Y_TRACK_RECT_CORNER) {
		rect.right = std::max(where.x, rect.left);
		rect.bottom = std::max(where.y, rect.top);
	} else {
		rect.OffsetBy(where - mouse.trackStart);
	}
	if (mouse.trackDrawn && rect == mouse.trackDrawnRect)
		return;
	if (mouse.trackDrawn)
		InvertOutline(*fHost, mouse.trackDrawnRect);
	InvertOutline(*fHost, rect);
	mouse.trackDrawn = true;
	mouse.trackDrawnRect = rect;
}
