// The measures menus are laid out and drawn with, shared by the menu and its
// items. Internal to the interface kit.
#pragma once

namespace interface_private {

// Column menus: each item's content starts after room for the check mark,
// with space above and below it; the shortcut and the submenu arrow follow on
// the right.
constexpr float kMenuItemVerticalPad = 2;
constexpr float kMenuMarkArea = 16;
constexpr float kMenuRightPad = 10;
constexpr float kMenuShortcutGap = 20;
constexpr float kMenuArrowArea = 14;
constexpr float kMenuMinimumItemWidth = 40;

// Rows (menu bars): space around each item's content.
constexpr float kMenuBarItemPad = 8;
constexpr float kMenuBarVerticalPad = 3;

// Separators: the height of their content.
constexpr float kMenuSeparatorHeight = 5;

} // namespace interface_private
