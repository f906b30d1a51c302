// Menu windows: placing an open menu on the screen, its dynamic build step by
// step, and handing the menu back.
#include "interface/MenuWindow.h"

#include <algorithm>

#include "app/Message.h"
#include "interface/Menu.h"
#include "interface/MenuSession.h"
#include "interface/PopUpMenu.h"
#include "interface/Screen.h"

namespace interface_private {

MenuWindow::MenuWindow(bool takesFocus)
    : YWindow(YRect(0, 0, 10, 10), "menu", Y_NO_BORDER_WINDOW_LOOK, Y_FLOATING_ALL_WINDOW_FEEL,
              Y_NOT_MOVABLE | Y_NOT_RESIZABLE | Y_NOT_ZOOMABLE | Y_NOT_MINIMIZABLE |
                  Y_NOT_CLOSABLE | Y_WILL_ACCEPT_FIRST_CLICK | Y_ASYNCHRONOUS_CONTROLS |
                  (takesFocus ? 0 : Y_AVOID_FOCUS),
              Y_ALL_WORKSPACES),
      fMenu(nullptr), fOwned(nullptr), fPlacement(kAtPoint), fTakesFocus(takesFocus),
      fWasActive(false)
{
	SetPulseRate(0);
	if (takesFocus)
		PostMessage(kMenuActivate);
}

MenuWindow::~MenuWindow()
{
	// The window never takes its menu down with it.
	DetachMenu();
	delete fOwned;
}

void MenuWindow::AttachMenu(YMenu* menu, YRect anchor, Placement placement, YRect beside)
{
	fAnchor = anchor;
	fPlacement = placement;
	fBeside = beside;
	fMenu = menu;
	SetTitle(menu->Name());
	menu->MoveTo(0, 0);
	menu->SetResizingMode(Y_FOLLOW_NONE);
	AddChild(menu);
	// Keys that reach the window go to the menu (a pop-up's window is the
	// one that gets them).
	menu->MakeFocus(true);
	Fit();
	menu->_StartBuild();
	PostMessage(kMenuBuildStep);
}

void MenuWindow::DetachMenu()
{
	YMenu* menu = fMenu;
	if (menu == nullptr)
		return;
	fMenu = nullptr;
	if (menu->fSession != nullptr && !menu->fSession->IsEnded())
		menu->fSession->MenuGone(menu);
	menu->_AbortBuild();
	menu->_Select(nullptr);
	menu->fSession.reset();
	RemoveChild(menu);
}

void MenuWindow::DeleteWithWindow(YPopUpMenu* menu)
{
	fOwned = menu;
}

void MenuWindow::Fit()
{
	if (fMenu == nullptr)
		return;
	float width = 0, height = 0;
	fMenu->GetPreferredSize(&width, &height);
	fMenu->ResizeTo(width, height);
	YRect screen = YScreen(this).Frame();
	float left = fAnchor.left, top = fAnchor.top;
	switch (fPlacement) {
	case kAtPoint:
		if (left + width > screen.right)
			left = screen.right - width;
		if (top + height > screen.bottom)
			top = screen.bottom - height;
		break;
	case kBelow:
		top = fAnchor.bottom + 1;
		if (left + width > screen.right)
			left = screen.right - width;
		// With no room below, the menu opens above its item.
		if (top + height > screen.bottom)
			top = fAnchor.top - 1 - height >= screen.top ? fAnchor.top - 1 - height
			                                             : screen.bottom - height;
		break;
	case kBeside:
		// The first item lines up with the item that opened the menu.
		left = fBeside.right + 1;
		top = fAnchor.top - 1;
		if (left + width > screen.right)
			left = fBeside.left - 1 - width;
		if (top + height > screen.bottom)
			top = screen.bottom - height;
		break;
	}
	left = std::max(left, screen.left);
	top = std::max(top, screen.top);
	MoveTo(left, top);
	// A menu taller than the screen (a folder of thousands of entries) shows
	// what fits: the window, and the pixels it keeps, end at the screen's
	// bottom.
	// FIXME: menus taller than the screen do not scroll yet.
	ResizeTo(width, std::min(height, screen.bottom - top));
}

void MenuWindow::MessageReceived(YMessage* message)
{
	switch (message->what) {
	case kMenuBuildStep:
		// One call per message, so that the menu is drawn in between.
		if (fMenu != nullptr && fMenu->_IsBuilding() && fMenu->_BuildStep())
			PostMessage(kMenuBuildStep);
		break;
	case kMenuActivate:
		Activate();
		break;
	default:
		YWindow::MessageReceived(message);
	}
}

void MenuWindow::WindowActivated(bool active)
{
	if (fMenu == nullptr || fMenu->fSession == nullptr)
		return;
	auto session = fMenu->fSession;
	if (!fTakesFocus) {
		// A submenu's window is not meant to have the focus: the root takes
		// it back, so that keys keep reaching the menus.
		if (active)
			session->RootTarget().SendMessage(kMenuActivate, static_cast<YHandler*>(nullptr));
		return;
	}
	if (!session->OnRootThread())
		return;
	// A pop-up that loses the focus to another window closes.
	if (active) {
		fWasActive = true;
		session->FocusRegained();
	} else if (fWasActive) {
		session->FocusLost();
	}
}

} // namespace interface_private
