#include "shell/DeskWindow.h"

#include "fileops/FSContext.h"
#include "fileops/TFSContext.h"
#include "poseview/ViewState.h"
#include "services/InterfaceUtils.h"
#include "services/Model.h"
#include "shell/DesktopPoseView.h"
#include "shell/Orchard.h"

#include "app/Application.h"
#include "app/Message.h"
#include "interface/Menu.h"
#include "interface/MenuItem.h"
#include "interface/PopUpMenu.h"
#include "interface/Screen.h"
#include "interface/Shelf.h"
#include "storage/Directory.h"
#include "storage/Entry.h"
#include "storage/File.h"
#include "storage/NodeMonitor.h"
#include "storage/Path.h"
#include "storage/Volume.h"
#include "storage/VolumeRoster.h"
#include "support/Errors.h"

#include <filesystem>

namespace YPrivate {

namespace {

// The desktop's look and feel, and its window flags: not movable, accepts
// the first click, not closable, not minimisable, asynchronous controls.
constexpr window_look kDesktopLook = Y_DESKTOP_WINDOW_LOOK;
constexpr window_feel kDesktopFeel = Y_DESKTOP_WINDOW_FEEL;
constexpr uint32 kDesktopFlags = Y_NOT_MOVABLE | Y_WILL_ACCEPT_FIRST_CLICK | Y_NOT_CLOSABLE |
                                 Y_NOT_MINIMIZABLE | Y_ASYNCHRONOUS_CONTROLS;
// The modifiers of the add-on shortcuts: Command and Option.
constexpr uint32 kAddOnShortcutModifiers = Y_COMMAND_KEY | Y_OPTION_KEY;
// The resizing mode of the desktop's pose view: all four sides.
constexpr uint32 kFollowAllSides = 0x1234;
// The sub-menu names of the desktop's context menu.
constexpr char kNewMenuName[] = "New";
constexpr char kMountMenuName[] = "Mount";
constexpr char kAddOnsMenuName[] = "Add-Ons";
constexpr uint32 kHideIcons = kNoIconsMode;

YMenuItem* Item(const char* label, uint32 what, char shortcut = 0, uint32 modifiers = 0)
{
	return new YMenuItem(label, new YMessage(what), shortcut, modifiers);
}

// Whether the folder holds an entry.
bool FolderHoldsEntries(const char* path)
{
	std::error_code error;
	std::filesystem::directory_iterator entries(path, error);
	return !error && entries != std::filesystem::directory_iterator();
}

} // namespace

YDeskWindow::YDeskWindow(LockingList<YWindow>* windowList)
    : YContainerWindow(windowList, 0, kDesktopLook, kDesktopFeel, kDesktopFlags, Y_ALL_WORKSPACES),
      fOldScreenFrame(0, 0, -1, -1), fAddOnShortcutsStale(true)
{
}

YDeskWindow::~YDeskWindow()
{
	fCurrentAddOnShortcuts.clear();
}

DesktopPoseView* YDeskWindow::_DesktopPoseView() const
{
	return static_cast<DesktopPoseView*>(fPoseView);
}

YPoseView* YDeskWindow::NewPoseView(Model* model, YRect frame, uint32 viewMode)
{
	return new DesktopPoseView(model, frame, viewMode, kFollowAllSides);
}

// ---- Setting up ----

void YDeskWindow::CreatePoseView(Model* model)
{
	fPoseView = NewPoseView(model, Bounds(), kIconMode);
	// The desktop keeps its icons where they are between the icon modes,
	// brings back those off the screen and does not scroll during drags.
	fPoseView->SetIconMapping(false);
	fPoseView->SetPoseVisibilityCheck(true);
	fPoseView->SetAutoScroll(false);
	YScreen screen(this);
	rgb_color color = screen.DesktopColor();
	if (color.alpha != 255) {
		color.alpha = 255;
		screen.SetDesktopColor(color, true);
	}
	fPoseView->SetViewColor(color);
	fPoseView->SetLowColor(color);
	AddChild(fPoseView);
	_DesktopPoseView()->StartSettingsWatch();
}

void YDeskWindow::Init(const YMessage*)
{
	if (fPoseView == nullptr)
		return;
	// FIXME: the trash watcher makes the Desktop and Trash folders of every
	// volume at start once it exists; until then the desktop makes its own
	// Trash, which it shows, before it reads its folder.
	YPath trash;
	find_directory(Y_TRASH_DIRECTORY, &trash, true);
	AddTrashContextMenu();
	fOldScreenFrame = YScreen(this).Frame();
	fPoseView->SetShowHideSelection(false);
	ResizeTo(fOldScreenFrame.Width(), fOldScreenFrame.Height());

	if (!BootedInSafeMode()) {
		YPath path;
		entry_ref ref;
		if (TFSContext::GetOrchardSettingsDir(path, true) == Y_OK &&
		    path.Append(kShelfPath) == Y_OK) {
			// Made when missing, so that the shelf has a file to keep.
			{
				YFile made(path.Path(), Y_READ_WRITE | Y_CREATE_FILE);
			}
			if (get_ref_for_path(path.Path(), &ref) == Y_OK)
				fShelf = std::make_unique<YShelf>(&ref, fPoseView, true, nullptr);
		}
		if (fShelf != nullptr)
			fShelf->SetDisplaysZombies(true);
	}

	for (directory_which which :
	     {Y_SYSTEM_ADDONS_DIRECTORY, Y_USER_ADDONS_DIRECTORY, Y_COMMON_ADDONS_DIRECTORY})
		_WatchAddOnDir(which);

	YContainerWindow::Init(nullptr);
}

void YDeskWindow::_WatchAddOnDir(directory_which which)
{
	YPath path;
	if (find_directory(which, &path) != Y_OK || path.Append("Orchard") != Y_OK)
		return;
	node_ref node;
	// A folder that is missing is not watched.
	if (YEntry(path.Path()).GetNodeRef(&node) != Y_OK)
		return;
	TOrchard::WatchNode(&node, Y_WATCH_DIRECTORY, YMessenger(this));
}

// ---- Menus ----

void YDeskWindow::AddWindowContextMenus(YMenu* menu, bool)
{
	// FIXME: "New" lists the templates (the templates menu) once it exists.
	auto* newMenu = new YMenu(kNewMenuName);
	newMenu->SetFont(oz_plain_font);
	menu->AddItem(newMenu);
	menu->AddSeparatorItem();
	menu->AddItem(Item("Hide Icons", kHideIcons));
	menu->AddItem(Item("Icon View", kIconMode));
	menu->AddItem(Item("Mini Icon View", kMiniIconMode));
	menu->AddSeparatorItem();
	YMenuItem* paste = Item("Paste", 'PSTE', 'V');
	menu->AddItem(paste);
	menu->AddSeparatorItem();
	menu->AddItem(Item("Clean Up", 'Tcln', 'K'));
	menu->AddItem(Item("Select…", 'Tssw', 'A', Y_SHIFT_KEY));
	menu->AddItem(Item("Select All", Y_SELECT_ALL, 'A'));
	YMenuItem* settings = Item("Settings…", 'Tstw');
	menu->AddItem(settings);
	menu->AddSeparatorItem();
	// FIXME: "Mount" lists the partitions to mount once the mount menu
	// exists.
	menu->AddItem(new YMenu(kMountMenuName));
	menu->AddSeparatorItem();
	menu->AddItem(new YMenu(kAddOnsMenuName));
	menu->SetTargetForItems(fPoseView);
	paste->SetTarget(this);
	settings->SetTarget(oz_app_messenger);
}

void YDeskWindow::AddTrashContextMenu()
{
	fTrashContextMenu = std::make_unique<YPopUpMenu>("TrashContext", false, false);
	fTrashContextMenu->SetFont(oz_plain_font);
	fTrashContextMenu->AddItem(Item("Empty Trash", 'Tetr'));
	fTrashContextMenu->AddItem(Item("Open", 'Tosl', 'O'));
	fTrashContextMenu->AddItem(Item("Get Info", 'Tinf', 'I'));
	fTrashContextMenu->SetTargetForItems(fPoseView);
}

bool YDeskWindow::AnyTrashHoldsEntries()
{
	YVolumeRoster roster;
	YVolume volume;
	while (roster.GetNextVolume(&volume) == Y_OK) {
		YPath trash;
		if (volume.IsPersistent() &&
		    find_directory(Y_TRASH_DIRECTORY, &trash, false, &volume) == Y_OK &&
		    FolderHoldsEntries(trash.Path()))
			return true;
	}
	return false;
}

void YDeskWindow::ShowContextMenu(YPoint where, const entry_ref* ref, YView* view)
{
	if (fPoseView == nullptr)
		return;
	YEntry entry;
	if (ref != nullptr && entry.SetTo(ref) == Y_OK && entry.Exists() &&
	    fs::FSContext::IsTrashDir(entry) && fTrashContextMenu != nullptr) {
		// No menu while entries are dragged over the Trash.
		if (IsDragCached() || fTrashContextMenu->Window() != nullptr)
			return;
		YPoint screen = fPoseView->ConvertToScreen(where);
		fPoseView->CommitActivePose(true);
		YRect clickToOpen(screen.x - 5, screen.y - 5, screen.x + 5, screen.y + 5);
		EnableNamedMenuItem(fTrashContextMenu.get(), 'Tetr', AnyTrashHoldsEntries());
		SetupNavigationMenu(ref, fTrashContextMenu.get());
		fTrashContextMenu->Go(screen, true, false, clickToOpen, true);
		return;
	}
	YContainerWindow::ShowContextMenu(where, ref, view);
}

void YDeskWindow::MenusBeginning()
{
	YContainerWindow::MenusBeginning();
	if (!fAddOnShortcutsStale)
		return;
	fAddOnShortcutsStale = false;
	for (uint32 character : fCurrentAddOnShortcuts)
		RemoveShortcut(character, kAddOnShortcutModifiers);
	fCurrentAddOnShortcuts.clear();
	// FIXME: each add-on with a shortcut character gets its Command-Option
	// shortcut here ('Tlda' with its ref), once the add-ons are walked
	// (EachAddon).
}

// ---- Messages ----

bool YDeskWindow::DroppedColor(const YMessage* message, rgb_color* color)
{
	const void* data = nullptr;
	ssize_t size = 0;
	if (message == nullptr || !message->WasDropped() ||
	    message->FindData("RGBColor", 'RGBC', &data, &size) != Y_OK || size != 4 || data == nullptr)
		return false;
	const auto* bytes = static_cast<const uint8*>(data);
	*color = make_color(bytes[0], bytes[1], bytes[2], bytes[3]);
	return true;
}

void YDeskWindow::_SetColor(rgb_color color)
{
	YScreen(this).SetDesktopColor(color, true);
	if (fPoseView != nullptr) {
		fPoseView->SetViewColor(color);
		fPoseView->SetLowColor(color);
		fPoseView->Invalidate();
	}
}

void YDeskWindow::MessageReceived(YMessage* message)
{
	// Only the add-on folders are watched for the window itself.
	if (message->what == Y_NODE_MONITOR) {
		fAddOnShortcutsStale = true;
		return;
	}
	rgb_color color;
	if (DroppedColor(message, &color)) {
		_SetColor(color);
		return;
	}
	YContainerWindow::MessageReceived(message);
}

// ---- The screen ----

void YDeskWindow::ScreenChanged(YRect frame, color_space)
{
	bool changed = frame != fOldScreenFrame;
	if (fPoseView != nullptr)
		fPoseView->SavePoseLocations(&fOldScreenFrame);
	fOldScreenFrame = frame;
	ResizeTo(frame.Width(), frame.Height());
	// FIXME: the background image follows the screen once background images
	// exist.
	if (fPoseView != nullptr)
		fPoseView->CheckPoseVisibility(changed ? &frame : nullptr);
}

void YDeskWindow::WorkspaceActivated(int32 workspace, bool active)
{
	// FIXME: the background image of the workspace shows once background
	// images exist.
	YContainerWindow::WorkspaceActivated(workspace, active);
}

void YDeskWindow::Show()
{
	// FIXME: the background image of the current workspace shows first,
	// once background images exist.
	if (fPoseView != nullptr)
		fPoseView->CheckPoseVisibility(nullptr);
	YContainerWindow::Show();
}

void YDeskWindow::UpdateDesktopBackgroundImages()
{
	// FIXME: the desktop's background image is read again from the Desktop
	// folder once background images exist.
}

void YDeskWindow::SaveDesktopPoseLocations()
{
	if (fPoseView != nullptr)
		fPoseView->SavePoseLocations(&fOldScreenFrame);
}

// ---- Closing ----

bool YDeskWindow::QuitRequested()
{
	return find_thread(nullptr) != Thread();
}

void YDeskWindow::Quit()
{
	// The navigation item may sit in the Trash's menu: out of it before the
	// menu goes, and deleted once, by the container window.
	TakeOutNavigationItem();
	fTrashContextMenu.reset();
	// The shelf writes its replicants back to its file as it goes.
	fShelf.reset();
	if (fPoseView != nullptr) {
		SaveDesktopPoseLocations();
		// Saved: nothing is saved again when the view goes.
		fPoseView->SetSavePoseLocations(false);
		_DesktopPoseView()->StopSettingsWatch();
	}
	// The add-on folders.
	stop_watching(YMessenger(this));
	YContainerWindow::Quit();
}

} // namespace YPrivate
