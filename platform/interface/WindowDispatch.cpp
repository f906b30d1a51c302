// What a window does with its messages: input for its views, its own changes
// of place, activation and workspaces, pulses, updates, drags passing over and
// drops.
#include <algorithm>
#include <cstring>

#include "app/AppDefs.h"
#include "app/Message.h"
#include "app/MessageFilter.h"
#include "interface/DragSession.h"
#include "interface/ViewPrivate.h"
#include "interface/WindowDirectory.h"
#include "interface/WindowHost.h"
#include "interface/WindowPrivate.h"

using interface_private::DragSession;

namespace {

// Whether the view is still in the window's tree; views may go away in the
// hooks that the window calls.
bool InTree(YView* root, YView* view)
{
	// The view is only compared by address and never dereferenced, so this can be asked about a
	// pointer whose view has been deleted.
	if (root == view)
		return true;
	for (int32 i = 0; i < root->CountChildren(); i++) {
		if (InTree(root->ChildAt(i), view))
			return true;
	}
	return false;
}

void PulseTree(YView* view)
{
	// A hidden view ends the descent, so the views below it get no pulse either.
	if (view->IsHidden(nullptr))
		return;
	if (view->Flags() & Y_PULSE_NEEDED)
		view->Pulse();
	for (int32 i = 0; i < view->CountChildren(); i++)
		PulseTree(view->ChildAt(i));
}

void ActivateTree(YView* view, bool active)
{
	// A parent hears of the change before its children.
	view->WindowActivated(active);
	for (int32 i = 0; i < view->CountChildren(); i++)
		ActivateTree(view->ChildAt(i), active);
}

} // namespace

namespace interface_private {

// The first of each window's common filters: it hands input and drops to the
// view they are for, so that the view's own filters see them.
class InputTargetFilter : public YMessageFilter
{
public:
	explicit InputTargetFilter(YWindow* window)
	    : YMessageFilter(Y_ANY_DELIVERY, Y_ANY_SOURCE), fWindow(window)
	{
	}

	filter_result Filter(YMessage* message, YHandler** target) override
	{
		// A message for a handler that is neither this window nor one of its attached views keeps
		// its target.
		if (*target != fWindow && !(dynamic_cast<YView*>(*target) != nullptr &&
		                            static_cast<YView*>(*target)->Window() == fWindow))
			return Y_DISPATCH_MESSAGE;
		YView* view = nullptr;
		YPoint where;
		if (message->WasDropped()) {
			YPoint screen = message->DropPoint<YPoint>();
			view = fWindow->FindView(fWindow->ConvertFromScreen(screen));
			// The drop ends this drag's pass over the window. With no view remembered, the next
			// drag reports Y_ENTERED_VIEW to the first view it meets.
			WindowAccess::Mouse(fWindow).dragUnder = nullptr;
		} else if (message->what == Y_MOUSE_DOWN || message->what == Y_MOUSE_WHEEL_CHANGED ||
		           message->what == Y_MOUSE_UP || message->what == Y_MOUSE_MOVED) {
			if (message->FindPoint("where", &where) != Y_OK)
				return Y_DISPATCH_MESSAGE;
			YView* grabbing = WindowAccess::Mouse(fWindow).grabbing;
			bool grabbed = message->what == Y_MOUSE_UP || message->what == Y_MOUSE_MOVED;
			// A release goes to the grabbing view even when the pointer has left it; presses and
			// wheel turns go to the view at the point.
			view = grabbed && grabbing != nullptr ? grabbing : fWindow->FindView(where);
			if (message->what == Y_MOUSE_MOVED) {
				// Moves are the window's to share out among its views.
				*target = fWindow;
				return Y_DISPATCH_MESSAGE;
			}
		} else {
			return Y_DISPATCH_MESSAGE;
		}
		*target = view != nullptr ? static_cast<YHandler*>(view) : fWindow;
		return Y_DISPATCH_MESSAGE;
	}

private:
	YWindow* fWindow;
};

void InstallInputTargetFilter(YWindow* window)
{
	window->AddCommonFilter(new InputTargetFilter(window));
}

} // namespace interface_private

// A view counts only while it is attached to this window. Null and handlers that are not views
// give false.
bool YWindow::_IsOwnHandler(YHandler* handler) const
{
	if (handler == this)
		return true;
	YView* view = dynamic_cast<YView*>(handler);
	return view != nullptr && view->Window() == this;
}

// Cases leave with break, not return, even when a field is missing, so that the drawing step after
// the switch runs for them too. A new case should do the same.
void YWindow::DispatchMessage(YMessage* message, YHandler* handler)
{
	using namespace interface_private;
	switch (message->what) {
	case kUpdateMessage:
		fHost->UpdateHandled();
		fHost->Update();
		break;
	case Y_MOUSE_DOWN:
		_MouseDown(message);
		break;
	case Y_MOUSE_MOVED:
		_MouseMoved(message);
		break;
	case Y_MOUSE_UP:
		_MouseUp(message);
		break;
	case Y_KEY_DOWN:
		_HandleKeyDown(message, handler);
		break;
	case Y_KEY_UP: {
		const char* bytes = nullptr;
		YView* view = dynamic_cast<YView*>(handler);
		// A key released while the target is not a view of this window goes to the focus view.
		// With no focus it is dropped, whereas a key press falls back to the top view.
		if (view == nullptr || view->Window() != this)
			view = CurrentFocus();
		if (view != nullptr && message->FindString("bytes", &bytes) == Y_OK)
			view->KeyUp(bytes, int32(strlen(bytes)));
		break;
	}
	case Y_WINDOW_ACTIVATED: {
		bool active = false;
		message->FindBool("active", &active);
		_Activated(active);
		break;
	}
	case Y_WINDOW_MOVED: {
		YPoint where;
		if (message->FindPoint("where", &where) != Y_OK)
			break;
		// With "oz:echo" in the message the frame is not applied here and only the hook runs.
		// Otherwise the frame is applied first, so FrameMoved already finds the new place.
		if (!message->HasData("oz:echo", Y_BOOL_TYPE))
			_ApplyFrame(fFrame.OffsetToCopy(where), true);
		FrameMoved(where);
		break;
	}
	case Y_WINDOW_RESIZED: {
		float width = 0, height = 0;
		if (message->FindFloat("width", &width) != Y_OK ||
		    message->FindFloat("height", &height) != Y_OK)
			break;
		if (!message->HasData("oz:echo", Y_BOOL_TYPE)) {
			// Negative sizes count as zero: with left at 100, a width of -5 puts the right edge at
			// 100, so the frame is never turned inside out.
			_ApplyFrame(YRect(fFrame.left, fFrame.top, fFrame.left + std::max(width, 0.0f),
			                  fFrame.top + std::max(height, 0.0f)),
			            true);
		}
		FrameResized(width, height);
		break;
	}
	case Y_MINIMIZE: {
		bool minimize = false;
		message->FindBool("minimize", &minimize);
		Minimize(minimize);
		break;
	}
	case Y_ZOOM:
		Zoom();
		break;
	case Y_PULSE:
		PulseTree(fHost->TopView());
		break;
	case Y_SCREEN_CHANGED: {
		YRect frame;
		int32 mode = Y_RGB32;
		message->FindRect("frame", &frame);
		message->FindInt32("mode", &mode);
		ScreenChanged(frame, color_space(mode));
		break;
	}
	case Y_WORKSPACES_CHANGED: {
		int32 oldWorkspaces = 0, newWorkspaces = 0;
		message->FindInt32("old", &oldWorkspaces);
		message->FindInt32("new", &newWorkspaces);
		WorkspacesChanged(uint32(oldWorkspaces), uint32(newWorkspaces));
		break;
	}
	case kWorkspaceSwitchMessage: {
		int32 previous = 0, current = 0;
		message->FindInt32("previous", &previous);
		message->FindInt32("current", &current);
		_ShowNative();
		// The mask has one bit per workspace, and the & 31 keeps the shift within its 32 bits. For
		// a window only in workspace 2 (mask 4), a switch from 0 to 2 skips the first call and
		// makes the second with true.
		if (fWorkspaces & (1u << (previous & 31)))
			WorkspaceActivated(previous, false);
		if (fWorkspaces & (1u << (current & 31)))
			WorkspaceActivated(current, true);
		break;
	}
	case kDragMovedMessage:
		_DragMoved(message);
		break;
	case Y_QUIT_REQUESTED:
		// The window quits whichever of its views the request reached.
		YLooper::DispatchMessage(message, _IsOwnHandler(handler) ? this : handler);
		break;
	default:
		YLooper::DispatchMessage(message, handler);
		break;
	}
	// What the message changed is drawn and shown at once.
	if (!IsQuitting()) {
		fHost->Update();
		fHost->Present();
	}
}

void YWindow::MessageReceived(YMessage* message)
{
	int32 index;
	int32 form;
	const char* property = nullptr;
	// Only direct requests to read Title or Frame are answered here; the rest goes on to YLooper.
	if (message->what == Y_GET_PROPERTY &&
	    message->GetCurrentSpecifier(&index, nullptr, &form, &property) == Y_OK &&
	    form == Y_DIRECT_SPECIFIER && property != nullptr &&
	    (strcmp(property, "Title") == 0 || strcmp(property, "Frame") == 0)) {
		YMessage reply(Y_REPLY);
		if (strcmp(property, "Title") == 0)
			reply.AddString("result", Title());
		else
			reply.AddRect("result", Frame());
		reply.AddInt32("error", Y_OK);
		message->SendReply(&reply);
		return;
	}
	YLooper::MessageReceived(message);
}

YHandler* YWindow::ResolveSpecifier(YMessage* message, int32 index, YMessage* specifier, int32 form,
                                    const char* property)
{
	// This is the same test as in MessageReceived. A property added there must be added here as
	// well, so that the window claims the request.
	if (message->what == Y_GET_PROPERTY && form == Y_DIRECT_SPECIFIER && property != nullptr &&
	    (strcmp(property, "Title") == 0 || strcmp(property, "Frame") == 0))
		return this;
	return YLooper::ResolveSpecifier(message, index, specifier, form, property);
}

// ---- Keys -------------------------------------------------------------------------

void YWindow::_HandleKeyDown(YMessage* message, YHandler* handler)
{
	// Shortcuts come first, so a key that one of them takes reaches neither the default button nor
	// a view.
	if (_HandleShortcut(message))
		return;
	const char* bytes = nullptr;
	if (message->FindString("bytes", &bytes) != Y_OK || bytes[0] == '\0')
		return;
	int32 held = 0;
	message->FindInt32("modifiers", &held);
	int32 length = int32(strlen(bytes));
	// Shift is not in the mask, so Shift with Enter still presses the default button.
	bool plain = (held & (Y_COMMAND_KEY | Y_CONTROL_KEY | Y_OPTION_KEY)) == 0;
	// A hidden default button does not take Enter; the key then goes to the target or focus view
	// like any other.
	if (length == 1 && bytes[0] == Y_ENTER && plain && fDefaultButtonView != nullptr &&
	    !fDefaultButtonView->IsHidden()) {
		fDefaultButtonView->KeyDown(bytes, length);
		return;
	}
	YView* view = dynamic_cast<YView*>(handler);
	if (view == nullptr || view->Window() != this)
		view = CurrentFocus();
	// With no focus, Tab still finds the first navigable view.
	if (view == nullptr)
		view = fHost->TopView();
	view->KeyDown(bytes, length);
}

// ---- The mouse ------------------------------------------------------------------------

namespace {

YPoint InView(const YView* view, YPoint windowPoint)
{
	// Goes by way of the screen, the one coordinate system that both conversions share. The view
	// must still be attached, because its window is used here.
	return view->ConvertFromScreen(view->Window()->ConvertToScreen(windowPoint));
}

YPoint ScreenWhere(const YWindow* window, YMessage* message, YPoint where)
{
	YPoint screen;
	// The position sent with the message is preferred, since the conversion below depends on where
	// the window stands by now.
	if (message->FindPoint("screen_where", &screen) == Y_OK)
		return screen;
	return window->ConvertToScreen(where);
}

} // namespace

void YWindow::_MouseDown(YMessage* message)
{
	YPoint where;
	int32 buttons = 0;
	if (message->FindPoint("where", &where) != Y_OK)
		return;
	message->FindInt32("buttons", &buttons);
	MouseTracking& mouse = *fMouse;
	mouse.where = where;
	mouse.buttons = uint32(buttons);
	// An earlier grab is cleared before the hooks run, so that a grab made inside MouseDown is
	// kept.
	mouse.grabbing = nullptr;
	YView* view = FindView(where);
	// With this set, the next move over the same view reports Y_INSIDE_VIEW and not
	// Y_ENTERED_VIEW.
	mouse.under = view;
	if (view != nullptr)
		view->MouseDown(InView(view, where));
	// Views that asked for every pointer event hear of clicks elsewhere too.
	std::vector<YView*> others = mouse.pointerViews;
	// The loop runs over a copy because a hook may change the list. The copy can then hold views
	// that are gone, which is why InTree is asked before each call.
	for (YView* other : others) {
		if (other != view && InTree(fHost->TopView(), other))
			other->MouseDown(InView(other, where));
	}
}

// Works in a fixed order: the drag session, rectangle tracking, the grabbing view, the views left
// and entered, and last the views that asked for every pointer event. Later steps skip the views
// served by earlier ones, so that a view does not hear of the same move twice.
void YWindow::_MouseMoved(YMessage* message)
{
	YPoint where;
	int32 buttons = 0;
	if (message->FindPoint("where", &where) != Y_OK)
		return;
	message->FindInt32("buttons", &buttons);
	bool exited = message->HasData("oz:exited", Y_BOOL_TYPE);
	MouseTracking& mouse = *fMouse;
	mouse.where = where;
	mouse.buttons = uint32(buttons);
	YView* top = fHost->TopView();

	bool dragging = DragSession::IsActiveFor(this);
	if (dragging && buttons == 0) {
		// The release went astray: the drag ends where the pointer is.
		DragSession::Drop(this, ScreenWhere(this, message, where));
		// From here on this is an ordinary move: no drag message is passed on, and the views below
		// get their transitions again.
		dragging = false;
	} else if (dragging) {
		DragSession::Moved(this, ScreenWhere(this, message, where));
	}
	if (mouse.tracking)
		_TrackRect(where);
	const YMessage* drag = dragging ? DragSession::Message() : nullptr;

	YView* grab = mouse.grabbing;
	if (grab != nullptr) {
		YRegion area = grab->_VisibleRegion(true);
		bool inside = !exited && area.Contains(where);
		// The transit compares this move with the last one. If the pointer was inside and is now
		// outside, the view gets Y_EXITED_VIEW, and on the next move outside Y_OUTSIDE_VIEW. An
		// "oz:exited" move counts as outside even if the point lies in the area.
		uint32 transit = inside ? (mouse.grabInside ? Y_INSIDE_VIEW : Y_ENTERED_VIEW)
		                        : (mouse.grabInside ? Y_EXITED_VIEW : Y_OUTSIDE_VIEW);
		mouse.grabInside = inside;
		grab->MouseMoved(InView(grab, where), transit, drag);
	}
	// During a drag the views under the pointer hear of it by the drag's own
	// messages.
	if (dragging)
		return;

	YView* now = exited ? nullptr : FindView(where);
	YView* old = mouse.under;
	// The view may have gone since the last move, so it is dropped here before anything is called
	// on it.
	if (old != nullptr && !InTree(top, old))
		old = nullptr;
	mouse.under = now;
	if (old != now) {
		// The grabbing view is left out because it had its own transit above.
		if (old != nullptr && old != grab)
			old->MouseMoved(InView(old, where), Y_EXITED_VIEW, nullptr);
		// Asked again because the exit hook just called may have removed this view.
		if (now != nullptr && now != grab && InTree(top, now))
			now->MouseMoved(InView(now, where), Y_ENTERED_VIEW, nullptr);
		_SetCursorFor(now);
	} else if (now != nullptr && now != grab) {
		now->MouseMoved(InView(now, where), Y_INSIDE_VIEW, nullptr);
	}
	std::vector<YView*> others = mouse.pointerViews;
	for (YView* other : others) {
		if (other != grab && other != now && other != old && InTree(top, other))
			other->MouseMoved(InView(other, where), Y_OUTSIDE_VIEW, nullptr);
	}
}

void YWindow::_MouseUp(YMessage* message)
{
	YPoint where;
	int32 buttons = 0;
	if (message->FindPoint("where", &where) != Y_OK)
		return;
	message->FindInt32("buttons", &buttons);
	MouseTracking& mouse = *fMouse;
	mouse.where = where;
	mouse.buttons = uint32(buttons);
	YView* top = fHost->TopView();
	// Taken before the grab is cleared below, so the release still reaches the view that held it.
	YView* view = mouse.grabbing != nullptr ? mouse.grabbing : FindView(where);
	// The grab lasts until the last button is up: when one of two held buttons is released,
	// buttons is not 0 and the grab stays.
	if (buttons == 0)
		mouse.grabbing = nullptr;
	if (view != nullptr && InTree(top, view))
		view->MouseUp(InView(view, where));
	std::vector<YView*> others = mouse.pointerViews;
	for (YView* other : others) {
		if (other != view && InTree(top, other))
			other->MouseUp(InView(other, where));
	}
	// The drop comes after the MouseUp hooks, so the views hear of the release before the drag
	// ends.
	if (buttons == 0 && DragSession::IsActiveFor(this))
		DragSession::Drop(this, ScreenWhere(this, message, where));
}

void YWindow::_DragMoved(YMessage* message)
{
	YPoint screen;
	if (message->FindPoint("oz:screen_where", &screen) != Y_OK)
		return;
	MouseTracking& mouse = *fMouse;
	YView* top = fHost->TopView();
	// Drags keep their own view under the pointer, apart from mouse.under, because _MouseMoved
	// returns before its enter and exit steps while a drag is on.
	YView* old = mouse.dragUnder;
	if (old != nullptr && !InTree(top, old))
		old = nullptr;
	YPoint where = ConvertFromScreen(screen);
	YMessage drag;
	if (message->FindMessage("oz:drag_message", &drag) != Y_OK)
		return;
	if (message->HasData("oz:exit", Y_BOOL_TYPE)) {
		// Forgotten on exit, so a drag that comes back enters its view afresh.
		mouse.dragUnder = nullptr;
		if (old != nullptr)
			old->MouseMoved(InView(old, where), Y_EXITED_VIEW, &drag);
		return;
	}
	YView* now = FindView(where);
	mouse.dragUnder = now;
	// Leaving one view for another gives the old one Y_EXITED_VIEW before the new one gets
	// Y_ENTERED_VIEW. The new view is looked up in the tree first, since the exit hook may have
	// removed it.
	if (old != now) {
		if (old != nullptr)
			old->MouseMoved(InView(old, where), Y_EXITED_VIEW, &drag);
		if (now != nullptr && InTree(top, now))
			now->MouseMoved(InView(now, where), Y_ENTERED_VIEW, &drag);
	} else if (now != nullptr) {
		now->MouseMoved(InView(now, where), Y_INSIDE_VIEW, &drag);
	}
}

void YWindow::_Activated(bool active)
{
	// Repeated messages with the same state stop here, so the hooks run only on a real change.
	if (active == fActive)
		return;
	fActive = active;
	// Raised before the hooks, so a FindAt made from one of them already sees the new order.
	// Deactivation leaves the stamp alone, and the window keeps its place until another is raised
	// or shown.
	if (active)
		interface_private::WindowDirectory::Raise(this);
	WindowActivated(active);
	ActivateTree(fHost->TopView(), active);
}
