// Names of kernel objects (threads, semaphores): fixed buffers of Y_OS_NAME_MAX
// bytes, cut where a name is longer without splitting a UTF-8 character.
#pragma once

#include "kernel/OS.h"

namespace YPrivate {

// Copies name (null: the empty name) into dest, which holds Y_OS_NAME_MAX bytes.
void copy_object_name(char* dest, const char* name);

} // namespace YPrivate
