// The storage kit's status for an SQLite result code, shared by the kit's two
// SQLite stores (the attribute overflow and the layer's own records).
#pragma once

#include "support/SupportDefs.h"

namespace YPrivate {

status_t sqlite_status(int result);

} // namespace YPrivate
