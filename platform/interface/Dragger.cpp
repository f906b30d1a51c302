// Draggers: their handle, dragging the archive of their view, removing a
// replicant, and showing or hiding every handle at once.
#include "interface/Dragger.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <vector>

#include "app/AppDefs.h"
#include "app/Instantiation.h"
#include "app/Message.h"
#include "interface/ArchiveClasses.h"
#include "interface/MenuItem.h"
#include "interface/PopUpMenu.h"
#include "interface/ReplicantArchive.h"
#include "interface/Shelf.h"
#include "interface/Window.h"

namespace {

// The handle: a square at the right bottom of the dragger.
const float kHandleSize = 8;
// How far the pointer moves with the button held before a drag begins.
const float kDragDistance = 3;
// Tells a dragger that the handles are shown or hidden now.
const uint32 kVisibilityChanged = '_DVC';

std::atomic<bool> sDraggersDrawn{true};

// The draggers of the process, told when the handles show or hide.
std::mutex sDraggersLock;
std::vector<YMessenger>& Draggers()
{
	static std::vector<YMessenger>* draggers = new std::vector<YMessenger>;
	return *draggers;
}

status_t SetDraggersDrawn(bool drawn)
{
	if (sDraggersDrawn.exchange(drawn) == drawn)
		return Y_OK;
	std::lock_guard<std::mutex> hold(sDraggersLock);
	for (const YMessenger& dragger : Draggers())
		dragger.SendMessage(kVisibilityChanged, static_cast<YHandler*>(nullptr));
	return Y_OK;
}

} // namespace

YDragger::YDragger(YRect frame, YView* target, uint32 resizingMode, uint32 flags)
    : YView(frame, "_dragger_", resizingMode, flags), fTarget(target), fRelation(kUnknown),
      fShelf(nullptr), fTracking(false), fVisibilityChanging(false)
{
	SetViewColor(Y_TRANSPARENT_COLOR);
}

YDragger::YDragger(YMessage* archive)
    : YView(archive), fTarget(nullptr), fRelation(kUnknown), fShelf(nullptr), fTracking(false),
      fVisibilityChanging(false)
{
	SetViewColor(Y_TRANSPARENT_COLOR);
}

YDragger::~YDragger() {}

YArchivable* YDragger::Instantiate(YMessage* archive)
{
	if (!validate_instantiation(archive, "YDragger"))
		return nullptr;
	return new YDragger(archive);
}

status_t YDragger::Archive(YMessage* into, bool deep) const
{
	status_t status = YView::Archive(into, deep);
	if (status == Y_OK)
		interface_private::AddArchiveClass(into, "YDragger", "YView");
	return status;
}

YView* YDragger::Target() const
{
	return fTarget;
}

bool YDragger::IsVisibilityChanging() const
{
	return fVisibilityChanging;
}

status_t YDragger::ShowAllDraggers()
{
	return SetDraggersDrawn(true);
}

status_t YDragger::HideAllDraggers()
{
	return SetDraggersDrawn(false);
}

bool YDragger::AreDraggersDrawn()
{
	return sDraggersDrawn;
}

void YDragger::AttachedToWindow()
{
	// A dragger made from an archive finds its view where it is.
	if (fTarget == nullptr)
		fTarget = CountChildren() > 0 ? ChildAt(0) : Parent();
	if (fTarget == nullptr)
		fRelation = kUnknown;
	else if (fTarget == Parent())
		fRelation = kTargetIsParent;
	else if (fTarget->Parent() == this)
		fRelation = kTargetIsChild;
	else if (fTarget->Parent() == Parent())
		fRelation = kTargetIsSibling;
	else
		fRelation = kUnknown;
	// A handle on its own shows what is beneath it while it is hidden; one
	// that holds its view lets the view show.
	if (fRelation != kTargetIsChild && Parent() != nullptr &&
	    Parent()->ViewColor() != Y_TRANSPARENT_COLOR)
		SetViewColor(Parent()->ViewColor());
	std::lock_guard<std::mutex> hold(sDraggersLock);
	Draggers().push_back(YMessenger(this, Window()));
}

void YDragger::DetachedFromWindow()
{
	YMessenger self(this, Window());
	std::lock_guard<std::mutex> hold(sDraggersLock);
	std::vector<YMessenger>& draggers = Draggers();
	draggers.erase(std::remove(draggers.begin(), draggers.end(), self), draggers.end());
}

YRect YDragger::_HandleFrame() const
{
	YRect bounds = Bounds();
	return YRect(std::max(bounds.left, bounds.right - kHandleSize + 1),
	             std::max(bounds.top, bounds.bottom - kHandleSize + 1), bounds.right,
	             bounds.bottom);
}

void YDragger::_DrawHandle()
{
	if (!AreDraggersDrawn())
		return;
	YRect handle = _HandleFrame();
	PushState();
	SetDrawingMode(Y_OP_COPY);
	rgb_color panel = ui_color(Y_PANEL_BACKGROUND_COLOR);
	SetHighColor(tint_color(panel, Y_DARKEN_1_TINT));
	FillRect(handle);
	// Three ridges across the corner, a grip.
	for (float step = 1; step < handle.Width(); step += 3) {
		SetHighColor(tint_color(panel, Y_DARKEN_4_TINT));
		StrokeLine(YPoint(handle.right - step, handle.bottom),
		           YPoint(handle.right, handle.bottom - step));
		SetHighColor(ui_color(Y_DOCUMENT_BACKGROUND_COLOR));
		StrokeLine(YPoint(handle.right - step - 1, handle.bottom),
		           YPoint(handle.right, handle.bottom - step - 1));
	}
	PopState();
}

void YDragger::Draw(YRect)
{
	// A dragger that holds its view draws the handle over it, after it.
	if ((Flags() & Y_DRAW_ON_CHILDREN) == 0)
		_DrawHandle();
}

void YDragger::DrawAfterChildren(YRect)
{
	_DrawHandle();
}

void YDragger::MouseDown(YPoint where)
{
	if (!AreDraggersDrawn() || !_HandleFrame().Contains(where) || fTarget == nullptr)
		return;
	int32 buttons = Y_PRIMARY_MOUSE_BUTTON, held = 0;
	if (YMessage* current = Window()->CurrentMessage()) {
		current->FindInt32("buttons", &buttons);
		current->FindInt32("modifiers", &held);
	}
	if ((buttons & Y_SECONDARY_MOUSE_BUTTON) != 0 || (held & Y_CONTROL_KEY) != 0) {
		_OfferRemoval(where);
		return;
	}
	fPressed = where;
	fTracking = true;
	SetMouseEventMask(Y_POINTER_EVENTS);
}

void YDragger::MouseMoved(YPoint where, uint32, const YMessage*)
{
	if (!fTracking)
		return;
	if (std::fabs(where.x - fPressed.x) < kDragDistance &&
	    std::fabs(where.y - fPressed.y) < kDragDistance)
		return;
	fTracking = false;
	_Drag();
}

void YDragger::MouseUp(YPoint)
{
	fTracking = false;
}

void YDragger::MessageReceived(YMessage* message)
{
	if (message->what != kVisibilityChanged) {
		YView::MessageReceived(message);
		return;
	}
	// Drawn again at once, so that what draws around the handle can tell.
	fVisibilityChanging = true;
	Invalidate(_HandleFrame());
	Window()->UpdateIfNeeded();
	fVisibilityChanging = false;
}

status_t YDragger::_ArchiveDragged(YMessage* into) const
{
	status_t status;
	switch (fRelation) {
	case kTargetIsChild:
		// The dragger goes along, holding its view.
		status = Archive(into, true);
		break;
	case kTargetIsParent:
		// The view holds the dragger.
		status = fTarget->Archive(into, true);
		break;
	case kTargetIsSibling: {
		status = fTarget->Archive(into, true);
		YMessage widget(Y_ARCHIVED_OBJECT);
		if (status == Y_OK && Archive(&widget, false) == Y_OK)
			into->AddMessage("__widget", &widget);
		break;
	}
	default:
		return Y_BAD_VALUE;
	}
	if (status != Y_OK)
		return status;
	if (!into->HasData("add_on", Y_STRING_TYPE))
		into->AddString("add_on", interface_private::ProgramAddOn().c_str());
	return Y_OK;
}

void YDragger::_Drag()
{
	YMessage archive(Y_ARCHIVED_OBJECT);
	if (_ArchiveDragged(&archive) != Y_OK)
		return;
	YView* dragged = fRelation == kTargetIsChild ? this : fTarget;
	// A replicant dragged on its own shelf moves.
	if (fShelf != nullptr)
		archive.AddPointer("oz:shelf_replicant", dragged);
	YRect outline = ConvertFromScreen(dragged->ConvertToScreen(dragged->Bounds()));
	DragMessage(&archive, outline, this);
}

void YDragger::_OfferRemoval(YPoint where)
{
	if (fShelf == nullptr)
		return;
	YView* replicant = fRelation == kTargetIsChild ? this : fTarget;
	YPopUpMenu menu("replicant", false, false);
	menu.AddItem(new YMenuItem("Remove Replicant",
	                           new YMessage(interface_private::kRemoveReplicantMessage)));
	YPoint screen = ConvertToScreen(where);
	YRect clickToOpen(screen.x - 3, screen.y - 3, screen.x + 3, screen.y + 3);
	if (menu.Go(screen, false, true, clickToOpen, false) == nullptr)
		return;
	// The shelf's container removes it once this press is over: the dragger
	// goes with it.
	YMessage remove(interface_private::kRemoveReplicantMessage);
	remove.AddPointer("replicant", replicant);
	Window()->PostMessage(&remove, fShelf->fContainer);
}
