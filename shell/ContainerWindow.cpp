#include "shell/ContainerWindow.h"

namespace YPrivate {

namespace {

// Where the first new window of the program opens.
constexpr YRect kInitialWindowFrame(85, 50, 415, 280);

} // namespace

YContainerWindow::YContainerWindow(LockingList<YWindow>* windowList, uint32 containerWindowFlags,
                                   window_look look, window_feel feel, uint32 windowFlags,
                                   uint32 workspaces)
    : YWindow(kInitialWindowFrame, "", look, feel, windowFlags, workspaces),
      fWindowList(windowList), fContainerWindowFlags(containerWindowFlags)
{
}

YContainerWindow::~YContainerWindow() = default;

} // namespace YPrivate
