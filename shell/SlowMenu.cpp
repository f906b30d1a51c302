/*
 * Runs a build in time-limited slices over the subclass's hooks, and clears the build's state
 * wherever the build ends.
 */
#include "shell/SlowMenu.h"

namespace YPrivate {

YSlowMenu::YSlowMenu(const char* title, menu_layout layout)
    : YMenu(title, layout), fMenuBuilt(false)
{
}

bool YSlowMenu::StartBuildingItemList()
{
	return true;
}

bool YSlowMenu::AddDynamicItem(add_state state)
{
	if (fMenuBuilt)
		return false;
	if (state == Y_ABORT) {
		ClearMenuBuildingState();
		return false;
	}
	if (state == Y_INITIAL_ADD && !StartBuildingItemList()) {
		ClearMenuBuildingState();
		return false;
	}

	bigtime_t start = system_time();
	for (int32 added = 0;;) {
		if (!AddNextItem()) {
			fMenuBuilt = true;
			DoneBuildingItemList();
			ClearMenuBuildingState();
			return false;
		}
		// Time is checked after each item, so one slow item can end a call; otherwise the
		// twentieth does.
		if (system_time() - start > kSlowMenuTimePerCall || ++added >= kSlowMenuItemsPerCall)
			return true;
	}
}

} // namespace YPrivate
