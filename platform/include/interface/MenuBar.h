// A menu bar: a menu shown as a view in a window, its items in a row, each
// opening its submenu below it. Pressing on an item opens its menu; releasing
// over an item of the open menus chooses it, and a click that ends on the bar
// leaves the menu open. The window's hooks MenusBeginning and MenusEnded run
// before a menu of the bar opens and after the last one closed.
//
// The first menu bar added to a window becomes its key menu bar: the
// shortcuts of its items (Command and the item's key) work while the window
// is active, unless the window has a shortcut of its own for the same keys,
// and Command+Escape opens its first menu for the keyboard.
#pragma once

#include "interface/Menu.h"

class YMenuBar : public YMenu
{
public:
	// With `resizeToFit`, the bar takes the height its font needs and, unless
	// it follows both the left and the right edge, the width of its items.
	YMenuBar(YRect frame, const char* name,
	         uint32 resizingMode = Y_FOLLOW_LEFT_RIGHT | Y_FOLLOW_TOP,
	         menu_layout layout = Y_ITEMS_IN_ROW, bool resizeToFit = true);
	// Restores the menu's fields and bool "_rsize_to_fit".
	explicit YMenuBar(YMessage* archive);
	virtual ~YMenuBar();

	static YArchivable* Instantiate(YMessage* archive);
	status_t Archive(YMessage* into, bool deep = true) const override;

	void AttachedToWindow() override;
	void DetachedFromWindow() override;
	void Draw(YRect update) override;
	void MouseDown(YPoint where) override;

private:
	class WindowFilter;
	friend class WindowFilter;

	// From a press on the item, or (byKey) from the keyboard.
	void _StartTracking(YMenuItem* item, YPoint screenWhere, uint32 buttons, bool byKey = false);
	bool _HandleShortcut(YMessage* message);
	YMenuItem* _FindShortcut(YMenu* menu, uint32 key, uint32 modifiers, bool anyModifiers);

	WindowFilter* fFilter; // owned by the window while the bar is attached
};
