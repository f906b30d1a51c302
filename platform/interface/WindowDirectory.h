// Where the layer's windows are on the screen, in this process and in the
// other processes of the user that run the layer: their frames, whether they
// show, how they stack, and a messenger to each. Drags find their targets here.
//
// Each process publishes its own windows in a file of the runtime folder
// ("windows-<pid>", a flattened message) whenever one changes; readers skip the
// files of processes that are gone. Stacking follows the last time a window
// was shown or activated, within its level (desktop, normal, floating).
// Internal to the interface kit.
#pragma once

#include <vector>

#include "app/Messenger.h"
#include "interface/Rect.h"

class YWindow;

namespace interface_private {

struct WindowPlace
{
	YMessenger target;
	YRect frame;
	bool shown = false;
	int32 level = 1; // 0 desktop, 1 normal, 2 floating
	bigtime_t stamp = 0;
	bool local = false;
	YWindow* window = nullptr; // for local windows only: identity, not to be touched
};

class WindowDirectory
{
public:
	static void Add(YWindow* window, const YMessenger& target);
	static void Remove(YWindow* window);
	static void Update(YWindow* window, YRect frame, bool shown, int32 level);
	// The window comes to the front of its level.
	static void Raise(YWindow* window);

	// The front window that shows at the point, here or in another process;
	// false when there is none.
	static bool FindAt(YPoint screenPoint, WindowPlace* place);
	// Messengers to this process's windows.
	static std::vector<YMessenger> LocalTargets();
	// Messengers to the shown windows of a team, here or elsewhere.
	static std::vector<YMessenger> TeamTargets(team_id team);
};

} // namespace interface_private
