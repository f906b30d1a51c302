// YDeskWindow: the desktop, the one window behind every other, covering the
// screen in every workspace. It shows the boot volume's Desktop folder
// through a DesktopPoseView, without a menu bar or scroll bars, with its own
// context menus, the replicant shelf of the desktop and the add-on keyboard
// shortcuts; it follows the screen's size and takes a colour dropped on it
// as the desktop colour.
//
// The application makes exactly one at start (construct, lock,
// CreatePoseView with the Desktop folder's Model, Init) and never closes it;
// it goes when the application quits.
#pragma once

#include "shell/ContainerWindow.h"

#include "interface/GraphicsDefs.h"
#include "storage/FindDirectory.h"

#include <memory>
#include <set>

class YShelf;

namespace YPrivate {

class DesktopPoseView;

// The shelf's file in the program's settings folder.
inline constexpr char kShelfPath[] = "orchard_shelf";

class YDeskWindow : public YContainerWindow
{
public:
	explicit YDeskWindow(LockingList<YWindow>* windowList);
	~YDeskWindow() override;

	// ---- Hooks of the windows that show poses ----

	void Init(const YMessage* state = nullptr) override;
	void CreatePoseView(Model* model) override;
	void ShowContextMenu(YPoint where, const entry_ref* ref, YView* view) override;
	bool ShouldAddMenus() const override { return false; }
	bool ShouldAddScrollBars() const override { return false; }
	YPoseView* NewPoseView(Model* model, YRect frame, uint32 viewMode) override;
	void AddWindowContextMenus(YMenu* menu, bool forMenuBar = false) override;

	// ---- What the pose view asks of its window ----

	bool IsDesktopWindow() const override { return true; }
	bool ShouldAddCountView() const override { return false; }

	// ---- The platform's hooks ----

	void MessageReceived(YMessage* message) override;
	// Refused when asked of the window itself (a close request): only the
	// quitting application, from its own thread, ends the desktop.
	bool QuitRequested() override;
	void Quit() override;
	void WorkspaceActivated(int32 workspace, bool active) override;
	void ScreenChanged(YRect frame, color_space mode) override;
	void MenusBeginning() override;
	void Show() override;

	// ---- For the application (the window locked) ----

	void UpdateDesktopBackgroundImages();
	// Saves the icons' places, also as those for the screen frame last laid
	// out.
	void SaveDesktopPoseLocations();

	// The menu of the Trash icon.
	void AddTrashContextMenu();
	YPopUpMenu* TrashContextMenu() const { return fTrashContextMenu.get(); }
	YShelf* Shelf() const { return fShelf.get(); }
	YRect OldScreenFrame() const { return fOldScreenFrame; }
	bool AddOnShortcutsAreStale() const { return fAddOnShortcutsStale; }

	// The colour of a dropped colour swatch: data of type 'RGBC' named
	// "RGBColor", exactly four bytes (red, green, blue, alpha); false for
	// anything else.
	static bool DroppedColor(const YMessage* message, rgb_color* color);
	// Whether any Trash folder of a persistent volume holds an entry.
	static bool AnyTrashHoldsEntries();

private:
	DesktopPoseView* _DesktopPoseView() const;
	void _SetColor(rgb_color color);
	// Watches the folder "Orchard" in an add-on folder for changes of its
	// entries, for this window.
	void _WatchAddOnDir(directory_which which);

	std::unique_ptr<YShelf> fShelf;
	std::unique_ptr<YPopUpMenu> fTrashContextMenu;
	YRect fOldScreenFrame;
	bool fAddOnShortcutsStale;
	// The characters that now have an add-on shortcut (Command-Option).
	std::set<uint32> fCurrentAddOnShortcuts;
};

} // namespace YPrivate
