// Internal: the storage kit's own check that it was started
// (storage/StorageKit.h) before one of its classes is used.
#pragma once

namespace YPrivate {

// Stops the program with a message naming what was used, when the kit has not
// been started.
void require_storage_kit(const char* what);

} // namespace YPrivate
