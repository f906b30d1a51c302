// PoseViewHost: what a pose view asks of the folder window that hosts it
// (the shell's YContainerWindow, below which the pose view lies). The folder
// window implements it; the pose view finds it by a run-time test of its
// window, and in any other window does without. The answers given here are
// those of a window that shows an ordinary folder.
#pragma once

#include "services/ContainerWindowMark.h"

#include "interface/Point.h"
#include "interface/Rect.h"
#include "support/SupportDefs.h"

class YMessage;

class YMenu;
class YView;
struct entry_ref;

namespace YPrivate {

class TaskLoop;

class PoseViewHost : public ContainerWindowMark
{
public:
	// Whether the window shows the Trash (whose view merges the Trash folders
	// of every volume, and whose entries are deleted without asking).
	virtual bool IsTrash() const { return false; }
	// Whether the window is the desktop.
	virtual bool IsDesktopWindow() const { return false; }
	// Whether the pose view adds its count view.
	virtual bool ShouldAddCountView() const { return true; }
	// The desktop's: the frame (screen and view coordinates alike) of the
	// task bar, which new icons keep clear of; false when there is none.
	virtual bool GetTaskBarFrame(YRect* frame) const
	{
		(void)frame;
		return false;
	}
	// Called after the view switched from one mode to another.
	virtual void ViewModeChanged(uint32 oldMode, uint32 newMode)
	{
		(void)oldMode;
		(void)newMode;
	}
	// Called after every change of the selection, when the view is asked to.
	virtual void SelectionChanged() {}
	// Pops up the menu of the entry (none: of the window) at the point of
	// the view; while a drag is kept, a folder's menu the drag can go on in.
	virtual void ShowContextMenu(YPoint where, const entry_ref* ref, YView* view)
	{
		(void)where;
		(void)ref;
		(void)view;
	}
	// Whether one of the window's context menus is up.
	virtual bool IsShowingContextMenu() const { return false; }
	// Runs one step of the window's delayed tasks; the view's pulse calls it.
	virtual void PulseTaskLoop() {}
	// Rebuilds the per-type submenus of the window's attribute menu.
	virtual void AddMimeTypesToMenu() {}
	// Fills the column titles' pop-up menu with the window's attribute
	// items (the columns it can show, those shown marked).
	virtual void FillAttributesMenu(YMenu* menu) { (void)menu; }
	// Marks the items of the attribute menu whose columns the view shows.
	virtual void MarkAttributeMenu() {}
	// Reloads the folder's background image and redraws the view with it.
	virtual void UpdateBackgroundImage() {}
	// A drag of entries moves over the window, and stops; the window keeps
	// it meanwhile for its spring-loaded folders. -1 without a message.
	virtual status_t DragStart(const YMessage* drag) { return drag != nullptr ? 0 : -1; }
	virtual void DragStop() {}
	// The loop of the window's delayed tasks, run from its pulse; null when
	// it has none, and the view's delayed work then runs on a loop of the
	// process.
	virtual TaskLoop* DelayedTaskLoop() { return nullptr; }
	// Shows the name of the view's folder again, after the folder was
	// renamed.
	virtual void UpdateTitle() {}
	// Pops up, synchronously, the menu of the window's folder and its
	// ancestors (nearest first), whose items open one of them: the count
	// view's click. At `where` on the screen, open while the mouse stays in
	// `clickToOpen`.
	virtual void PopUpFolderMenu(YPoint where, YRect clickToOpen)
	{
		(void)where;
		(void)clickToOpen;
	}
};

} // namespace YPrivate
