// A menu item that tells the receiver where and when it was chosen: besides
// the item's usual fields its message carries, when the item is chosen from a
// pop-up menu (any menu not in a folder window's menu bar), the pop-up's left
// top on the screen as "oz:invoke_origin", so that what the item makes (a new
// folder, say) can appear where the user was. The base of the menu items with
// icons.
#pragma once

#include "interface/MenuItem.h"

namespace YPrivate {

// The point (screen coordinates) where the menu the item was chosen from
// showed.
inline constexpr char kInvokeOrigin[] = "oz:invoke_origin";

class PositionPassingMenuItem : public YMenuItem
{
public:
	// An item that opens the submenu (which it takes).
	PositionPassingMenuItem(YMenu* menu, YMessage* message);
	PositionPassingMenuItem(const char* label, YMessage* message, char shortcut = 0,
	                        uint32 modifiers = 0);

	// Sends a copy of the message (the item's own when null) with int32
	// "index", int64 "when", pointer "source" and, outside a folder window,
	// "oz:invoke_origin". -1 when the item is in no menu or is disabled,
	// Y_BAD_VALUE without a message; else the sending's status.
	status_t Invoke(YMessage* message = nullptr) override;
};

} // namespace YPrivate
