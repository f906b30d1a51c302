// A menu that pops up anywhere on the screen (a context menu, the menu of a
// menu field) and lets the user choose one item. Go shows it with its left top
// at a screen point, keeps it on the screen, and answers the chosen item, or
// tells of it later.
//
// With a button held when the menu opens, releasing it over an item chooses
// that item; releasing it inside the click-to-open rectangle (or at once when
// no button was held) leaves the menu open until the next click. A click
// outside the menus, deactivating the menu, Escape or the tracking hook close
// it with nothing chosen.
#pragma once

#include "interface/Menu.h"

class YPopUpMenu : public YMenu
{
public:
	YPopUpMenu(const char* name, bool radioMode = true, bool labelFromMarked = true,
	           menu_layout layout = Y_ITEMS_IN_COLUMN);
	explicit YPopUpMenu(YMessage* archive);
	virtual ~YPopUpMenu();

	static YArchivable* Instantiate(YMessage* archive);
	status_t Archive(YMessage* into, bool deep = true) const override;

	// Shows the menu. `deliversMessage`: the chosen item is invoked, else it
	// is only answered. `openAnyway`: the menu opens even when no mouse
	// button is held any more (else it does not open, and null is the
	// answer). Synchronously, Go answers the chosen item (null for none);
	// a window thread that waits keeps drawing its own window. Asynchronously
	// it answers null at once, and the menu deletes itself afterwards when
	// SetAsyncAutoDestruct says so. Null as well when the menu shows already.
	// Go must not be called on the display thread.
	YMenuItem* Go(YPoint screenWhere, bool deliversMessage = false, bool openAnyway = false,
	              bool async = false);
	// The same with the click-to-open rectangle (screen coordinates).
	YMenuItem* Go(YPoint screenWhere, bool deliversMessage, bool openAnyway, YRect clickToOpen,
	              bool async = false);
	// Null for no click-to-open rectangle.
	YMenuItem* Go(YPoint screenWhere, bool deliversMessage, bool openAnyway,
	              const YRect* clickToOpen, bool async = false);

	void SetAsyncAutoDestruct(bool on);
	bool AsyncAutoDestruct() const;

private:
	bool fAutoDestruct;
};
