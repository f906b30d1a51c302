// Which devices a change scan of the device map looks at, and how often its
// user scans. A device is looked at when its kind is checked: floppy drives,
// CD drives, other removable devices, and fixed disks unless only removable
// devices are.
#pragma once

#include "support/SupportDefs.h"

struct DeviceScanParams
{
	bigtime_t period = 5000000; // microseconds between two scans
	bool checkRemovableOnly = false;
	bool checkFloppies = true;
	bool checkCDs = true;
	bool checkOtherRemovables = true;
};
