// The window an open menu shows in: borderless, above the other windows,
// fitted to the menu and kept on the screen next to what opened it (an item
// of the menu above, or a pop-up's point). It runs the menu's dynamic build
// one step per message, so that it draws between the steps. It never owns its
// menu: the menu goes back to its owner when it is detached, and when the
// window goes away. Internal to the interface kit.
#pragma once

#include "interface/Window.h"

class YMenu;
class YPopUpMenu;

namespace interface_private {

class MenuWindow : public YWindow
{
public:
	// Where the menu goes relative to its anchor (screen coordinates).
	enum Placement {
		kAtPoint, // its left top at the anchor's left top
		kBelow,   // below the anchor (a menu bar's item)
		kBeside,  // right of the anchor, or left of `beside` when there is no room
	};

	// A pop-up's window takes the keyboard focus when shown; a submenu's
	// never does.
	explicit MenuWindow(bool takesFocus);
	~MenuWindow() override;

	// Shows the menu, placed by the anchor; `beside` is the frame of the
	// menu's supermenu window, for kBeside.
	void AttachMenu(YMenu* menu, YRect anchor, Placement placement, YRect beside = YRect());
	// Takes the menu out of the window; it is its owner's again.
	void DetachMenu();
	YMenu* Menu() const { return fMenu; }
	// Fits the window to the menu's preferred size, on the screen.
	void Fit();
	// The pop-up is deleted with the window (a pop-up that destroys itself).
	void DeleteWithWindow(YPopUpMenu* menu);

	void MessageReceived(YMessage* message) override;
	void WindowActivated(bool active) override;

private:
	YMenu* fMenu;
	YPopUpMenu* fOwned;
	YRect fAnchor;
	YRect fBeside;
	Placement fPlacement;
	bool fTakesFocus;
	bool fWasActive;
};

} // namespace interface_private
