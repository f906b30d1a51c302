// Internal: fs_stat_dev's work, with the slower names (device name, label)
// only when asked for.
#pragma once

#include "storage/FsInfo.h"

namespace YPrivate {

status_t stat_device(device_t device, fs_info* info, bool withNames);

} // namespace YPrivate
