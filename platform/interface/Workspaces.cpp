// The workspaces of the layer's windows. The host's own virtual desktops are
// not reachable through Qt's GUI module, so the layer keeps its own: a window
// is shown only while the current workspace is in its workspace mask.
// FIXME: the workspaces are per process; other programs do not follow a switch.
#include "interface/Workspaces.h"

#include <mutex>

#include "interface/InterfaceDefs.h"

namespace {

std::mutex sLock;
int32 sCount = 4;
int32 sCurrent = 0;
interface_private::workspace_listener sListener = nullptr;

} // namespace

namespace interface_private {

void set_workspace_listener(workspace_listener listener)
{
	std::lock_guard<std::mutex> hold(sLock);
	sListener = listener;
}

} // namespace interface_private

int32 count_workspaces()
{
	std::lock_guard<std::mutex> hold(sLock);
	return sCount;
}

void set_workspace_count(int32 count)
{
	if (count < 1 || count > 32)
		return;
	int32 previous;
	int32 current;
	interface_private::workspace_listener listener;
	{
		std::lock_guard<std::mutex> hold(sLock);
		sCount = count;
		previous = sCurrent;
		if (sCurrent >= count)
			sCurrent = count - 1;
		current = sCurrent;
		listener = sListener;
	}
	if (current != previous && listener != nullptr)
		listener(previous, current);
}

int32 current_workspace()
{
	std::lock_guard<std::mutex> hold(sLock);
	return sCurrent;
}

void activate_workspace(int32 workspace)
{
	int32 previous;
	interface_private::workspace_listener listener;
	{
		std::lock_guard<std::mutex> hold(sLock);
		if (workspace < 0 || workspace >= sCount || workspace == sCurrent)
			return;
		previous = sCurrent;
		sCurrent = workspace;
		listener = sListener;
	}
	if (listener != nullptr)
		listener(previous, workspace);
}
