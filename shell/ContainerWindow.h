// YContainerWindow: the folder window, the window of a pose view. Menus and
// views tell a folder window from the other windows by its mark
// (ContainerWindowMark); the pose view reaches it through what it declares
// it needs of its window (PoseViewHost).
//
// FIXME: only the window itself exists yet; the folder window's behaviour
// (pose view, menus, state, window list) comes with the window.
#pragma once

#include "interface/Window.h"
#include "poseview/PoseViewHost.h"
#include "services/LockingList.h"

namespace YPrivate {

class YContainerWindow : public YWindow, public PoseViewHost
{
public:
	// Look 11, feel 0 and window flags 0x110 are those of a folder window
	// opened on a folder.
	YContainerWindow(LockingList<YWindow>* windowList, uint32 containerWindowFlags,
	                 window_look look = Y_DOCUMENT_WINDOW_LOOK,
	                 window_feel feel = Y_NORMAL_WINDOW_FEEL,
	                 uint32 windowFlags = Y_WILL_ACCEPT_FIRST_CLICK | Y_NO_WORKSPACE_ACTIVATION,
	                 uint32 workspaces = Y_CURRENT_WORKSPACE);
	~YContainerWindow() override;

private:
	LockingList<YWindow>* fWindowList;
	uint32 fContainerWindowFlags;
};

} // namespace YPrivate
