// The workspaces' state and who hears of a switch: the windows, which show or
// hide themselves and tell their hooks. Internal to the interface kit.
#pragma once

#include "support/SupportDefs.h"

namespace interface_private {

// Called, outside any lock, after the current workspace changed.
typedef void (*workspace_listener)(int32 previous, int32 current);
void set_workspace_listener(workspace_listener listener);

} // namespace interface_private
