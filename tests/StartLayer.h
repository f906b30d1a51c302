// Starts the layer's kits a test program links, as a program's main does first
// thing. The build says which (ORCHARD_START_KITS: 0 none, 1 the storage kit,
// 2 the interface kit, which starts the storage kit too).
#pragma once

#ifndef ORCHARD_START_KITS
#error "ORCHARD_START_KITS is set by the build (orchard_kits_to_start)"
#endif

#if ORCHARD_START_KITS >= 2
#include "interface/InterfaceKit.h"
#elif ORCHARD_START_KITS >= 1
#include "storage/StorageKit.h"
#endif

inline void start_test_layer()
{
#if ORCHARD_START_KITS >= 2
	YPrivate::start_interface_kit();
#elif ORCHARD_START_KITS >= 1
	YPrivate::start_storage_kit();
#endif
}
