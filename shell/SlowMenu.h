// YSlowMenu: a menu that fills itself while it is open, a few items at a
// time, so that a menu over a folder of thousands of entries never holds up
// the window that shows it. The menu's own tracking calls AddDynamicItem again
// and again, drawing in between; each call adds at most kSlowMenuItemsPerCall
// items and returns once kSlowMenuTimePerCall has passed. Subclasses say how
// a build starts, what one step adds, how it ends and what it leaves behind.
//
// A built menu keeps its items until it is marked unbuilt again.
#pragma once

#include "interface/Menu.h"
#include "kernel/OS.h"

namespace YPrivate {

// The most items one call of AddDynamicItem adds, and the time after which
// it returns with more to come.
inline constexpr int32 kSlowMenuItemsPerCall = 20;
inline constexpr bigtime_t kSlowMenuTimePerCall = 200'000;

class YSlowMenu : public YMenu
{
public:
	explicit YSlowMenu(const char* title, menu_layout layout = Y_ITEMS_IN_COLUMN);

	// True while the menu wants to be called again.
	bool AddDynamicItem(add_state state) override;

	bool IsBuilt() const { return fMenuBuilt; }

protected:
	// False when there is nothing to build (the menu then stays as it is).
	virtual bool StartBuildingItemList();
	// One step; false once there is nothing more to add.
	virtual bool AddNextItem() = 0;
	virtual void DoneBuildingItemList() = 0;
	// Frees what a build holds, whether it ended, failed or was cut short.
	virtual void ClearMenuBuildingState() = 0;

	// Set once a build ran to its end; cleared to build anew on next open.
	bool fMenuBuilt;
};

} // namespace YPrivate
