// Internal: how the layer's own attribute writes reach the node monitor
// with the attribute's name (inotify tells of a change, but not which).
#pragma once

#include "support/SupportDefs.h"

namespace YPrivate {

typedef void (*attribute_notice_hook)(device_t device, inode_t node, const char* name);

// The storage kit's start installs the node monitor's hook.
void set_attribute_notice_hook(attribute_notice_hook hook);
void send_attribute_notice(device_t device, inode_t node, const char* name);

} // namespace YPrivate
