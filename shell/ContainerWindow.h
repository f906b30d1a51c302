// YContainerWindow: the folder window, the window of a pose view. It shows
// one folder, volume, query or the Disks root through the pose view it owns,
// keeps itself in the application's window list while it lives, and is the
// base of every other window that shows poses. Menus and views tell a folder
// window from the other windows by its mark (ContainerWindowMark); the pose
// view reaches it through what it declares it needs of its window
// (PoseViewHost).
//
// The application builds one in three steps: the constructor (the window
// joins the list and runs, hidden), CreatePoseView with the Model to show,
// then a kRestoreState message on which the window runs Init and shows.
//
// The window's state in the folder's attributes lies in
// ContainerWindowState.cpp.
//
// FIXME: the menus and context menus, the navigator, the folder-tree pane,
// the commands, the notices it watches, add-ons and background images come
// with the rest of the folder window; here are the window's core and its
// life in the list.
#pragma once

#include "poseview/PoseViewHost.h"
#include "services/LockingList.h"

#include "app/MessageFilter.h"
#include "interface/Window.h"
#include "support/SupportDefs.h"

#include <memory>

class YMenu;
class YMenuBar;
class YMenuItem;
class YPopUpMenu;

struct entry_ref;
struct node_ref;
class YNode;

namespace YPrivate {

class AttributeStreamNode;
class Model;
class YNavMenu;
class YPoseView;

// Container-window flags, given by whoever builds the window.
enum : uint32 {
	kRestoreWorkspace = 0x1, // apply the saved workspaces
	kIsHidden = 0x2,         // open minimised
};

// Sent to a new window once its pose view exists: it runs Init with the
// message field "state" when there is one, else with the folder's own state.
constexpr uint32 kRestoreState = 'Trst';
// Closes a window (sent to a window) or quits the application (sent to it).
constexpr uint32 kCloseWindowAndChildren = '_QRQ';
// Closes every folder window: the application's command.
constexpr uint32 kCloseAllWindows = 'Tall';

// The rectangle the first new window of the process opens at, and how far
// each later one opens right and down of the one before.
constexpr YRect kInitialNewWindowRect(85, 50, 415, 280);
constexpr float kWindowStaggerBy = 17;
constexpr float kScrollBarThickness = 14;
constexpr float kMinimumWindowSize = 120;
constexpr float kMaximumWindowSize = 10000;
// The folder in the program's settings whose state a new folder copies.
inline constexpr char kDefaultFolderTemplate[] = "DefaultFolderTemplate";

// Which menus UpdateMenu sets up: the menu bar's (File, Window and
// Attributes at once), a file's or a volume's context menu, or the window's.
enum UpdateMenuContext { kMenuBarContext = 0, kPosePopUpContext = 1, kWindowPopUpContext = 2 };

class YContainerWindow : public YWindow, public PoseViewHost
{
public:
	// Joins the window list (whose lock the caller holds) and runs, hidden.
	// Look 11, feel 0 and window flags 0x110 are those of a folder window
	// opened on a folder.
	YContainerWindow(LockingList<YWindow>* windowList, uint32 containerWindowFlags,
	                 window_look look = Y_DOCUMENT_WINDOW_LOOK,
	                 window_feel feel = Y_NORMAL_WINDOW_FEEL,
	                 uint32 windowFlags = Y_WILL_ACCEPT_FIRST_CLICK | Y_NO_WORKSPACE_ACTIVATION,
	                 uint32 workspaces = Y_CURRENT_WORKSPACE);
	~YContainerWindow() override;

	// ---- Hooks of the windows that show poses ----

	// Sets the window up around its pose view and shows it; without a pose
	// view it does nothing and the window stays hidden.
	virtual void Init(const YMessage* state = nullptr);
	// Builds the pose view for the Model (taken) and adds it.
	virtual void CreatePoseView(Model* model);
	// Sets the four location flags from the Model's entry.
	virtual void UpdateIfTrash(Model* model);
	virtual bool ShouldAddMenus() const { return true; }
	virtual bool ShouldAddScrollBars() const { return true; }
	virtual void CheckScreenIntersect();
	// Whether the window shows that folder (by its pose view).
	virtual bool IsShowing(const node_ref* node) const;
	virtual bool IsShowing(const entry_ref* ref) const;
	// The window's state: restored from the folder, or from a message (the
	// record of windows to reopen carries one for a folder's second window).
	virtual void RestoreState();
	virtual void RestoreState(const YMessage& state);
	virtual void SaveState(bool hide = true);
	virtual void SaveState(YMessage& state) const;
	virtual YPoseView* NewPoseView(Model* model, YRect frame, uint32 viewMode);

	// ---- The window's state (ContainerWindowState.cpp) ----

	// The frame and workspaces from the folder's attributes (or a message);
	// a damaged frame counts as none, and the window then opens where new
	// windows do.
	virtual void RestoreWindowState(AttributeStreamNode* node);
	virtual void RestoreWindowState(const YMessage& state);
	virtual void SaveWindowState(AttributeStreamNode* node);
	virtual void SaveWindowState(YMessage& state) const;
	// Whether the folder, shown for the first time, has no state of its own.
	virtual bool NeedsDefaultStateSetup();
	// Copies its parent's state (staggered) or the default folder
	// template's into the folder.
	virtual void SetUpDefaultState();
	void RestoreStateCommon();
	// Sets the node to the entry of that name (folders may come first) in
	// the program's settings folder, made when asked; whether it exists.
	static bool DefaultStateSourceNode(const char* name, YNode* node, bool createNew,
	                                   bool createFolder);
	// The stored frame, when it is one a window can have, and the stored
	// workspaces (0 when none); the Disks window's own names with `disks`.
	static bool ReadStoredFrame(AttributeStreamNode* node, bool disks, YRect* frame,
	                            uint32* workspaces);
	// A node's window layout copied into a message, and back.
	static status_t GetLayoutState(YNode* node, YMessage* message);
	static status_t SetLayoutState(YNode* node, const YMessage* message);

	// ---- Commands (ContainerWindowCommands.cpp) ----

	// Carries out a command of the menus, shortcuts, navigator or the
	// application; false for a code that is none.
	bool HandleCommand(YMessage* message);
	// The arrow-key shortcuts of single-window browsing, or of opening.
	void SetSingleWindowBrowseShortcuts(bool enabled);
	// A drag over the window is kept until it stops, so that a drop in a
	// folder's drag menu ('_RRC') can end it; -1 without a message.
	status_t DragStart(const YMessage* drag) override;
	void DragStop() override;
	bool IsDragCached() const { return fCachedDrag != nullptr; }
	// The pose view's columns changed: the attribute menu's marks follow.
	void MarkAttributeMenu() override { MarkAttributeMenu(fAttrMenu); }
	// "Poses" goes to the pose view.
	YHandler* ResolveSpecifier(YMessage* message, int32 index, YMessage* specifier, int32 form,
	                           const char* property) override;

	// ---- Menus (ContainerWindowMenus.cpp) ----

	// The menu bar's menus, and the shortcuts a window without a menu bar
	// has instead of its items.
	virtual void AddMenus();
	virtual void AddShortcuts();
	virtual void AddFileMenu(YMenu* menu);
	virtual void AddWindowMenu(YMenu* menu);
	// The four pop-ups: file, volume, window and drop.
	virtual void AddContextMenus();
	virtual void AddFileContextMenus(YMenu* menu);
	virtual void AddVolumeContextMenus(YMenu* menu);
	virtual void AddWindowContextMenus(YMenu* menu, bool forMenuBar = false);
	virtual void AddDropContextMenus(YMenu* menu);
	// What the kind of folder shown adds first to the File menu and the
	// window's context menu.
	virtual void AddContextSensitive(YMenu* menu);
	// On a secondary click, with the clicked entry or null for the window.
	void ShowContextMenu(YPoint where, const entry_ref* ref, YView* view) override;
	// Whether the entry's, the volume's or the window's context menu is up.
	bool IsShowingContextMenu() const override;
	// After a secondary-button drop: the chosen command, or 0.
	virtual uint32 ShowDropContextMenu(YPoint where);
	// Enables, marks and relabels the menu's items for the selection.
	virtual void UpdateMenu(YMenu* menu, UpdateMenuContext context);
	virtual void SetCutItem(YMenu* menu);
	virtual void SetCopyItem(YMenu* menu);
	virtual void SetPasteItem(YMenu* menu);
	virtual void SetCleanUpItem(YMenu* menu);
	virtual void SetCloseItem(YMenu* menu);
	// The browsable copy of the folder in question, first in the menu.
	virtual void SetupNavigationMenu(const entry_ref* ref, YMenu* parent);
	// "Move to", "Copy to" and "Create Link", placed and filled for the entry.
	virtual void SetupMoveCopyMenus(const entry_ref* ref, YMenu* parent);
	virtual void PopulateMoveCopyNavMenu(YNavMenu* menu, uint32 what, const entry_ref* ref,
	                                     bool addLocalOnly);
	virtual void SetUpEditQueryItem(YMenu* menu);
	// One item per built-in column, marked while the view shows it.
	virtual void NewAttributeMenu(YMenu* menu);
	virtual void MarkAttributeMenu(YMenu* menu);
	// The column titles' pop-up: the attribute items, those shown marked.
	// FIXME: the per-type submenus of the window's attribute menu.
	void FillAttributesMenu(YMenu* menu) override
	{
		NewAttributeMenu(menu);
		MarkAttributeMenu(menu);
	}
	YMenuItem* NewAttributeMenuItem(const char* label, const char* name, int32 type, float width,
	                                int32 align, bool editable, bool statField);
	void MenusBeginning() override;
	void MenusEnded() override;

	YMenuBar* Menus() const { return fMenuBar; }
	YMenu* FileMenu() const { return fFileMenu; }
	YMenu* WindowMenu() const { return fWindowMenu; }
	YMenu* AttributeMenu() const { return fAttrMenu; }
	YPopUpMenu* FileContextMenu() const { return fFileContextMenu.get(); }
	YPopUpMenu* VolumeContextMenu() const { return fVolumeContextMenu.get(); }
	YPopUpMenu* WindowContextMenu() const { return fWindowContextMenu.get(); }
	YPopUpMenu* DropContextMenu() const { return fDropContextMenu.get(); }

	// ---- The platform's hooks ----

	void MessageReceived(YMessage* message) override;
	bool QuitRequested() override;
	// Leaves the window list, saves the state when it changed, asks the
	// application to quit when the list became empty, and goes.
	void Quit() override;
	void FrameMoved(YPoint newPosition) override;
	void FrameResized(float width, float height) override;
	void WorkspacesChanged(uint32 oldWorkspaces, uint32 newWorkspaces) override;
	// Toggles between the size that fits the poses and the size before.
	void Zoom(YPoint origin, float width, float height) override;
	// With Option held, minimises every window of the program.
	void Minimize(bool minimize) override;

	// ---- What the pose view asks of its window ----

	bool IsTrash() const override { return fIsTrash; }

	// ---- Access ----

	YPoseView* PoseView() const { return fPoseView; }
	// The pose view's target (the pose view owns it); null without one.
	Model* TargetModel() const;
	uint32 ContainerWindowFlags() const { return fContainerWindowFlags; }
	bool InTrash() const { return fInTrash; }
	bool IsPrintersDir() const { return fIsPrinters; }
	bool IsDevDir() const { return fIsDevDir; }

	// Also what the pose view asks for when its folder was renamed.
	void UpdateTitle() override;
	// Sizes the window to the poses' extent, within the screen.
	void ResizeToFit();
	bool StateNeedsSaving() const;
	bool SaveStateIsEnabled() const { return fSaveStateIsEnabled; }
	void SetSaveStateEnabled(bool enabled) { fSaveStateIsEnabled = enabled; }

	// The mouse-down filter of every folder window.
	static filter_result ActivateWindowFilter(YMessage* message, YHandler** target,
	                                          YMessageFilter* filter);

	// The frame the next new window opens at: the shared rectangle, moved to
	// (0, 0) for the desktop's feel.
	static YRect InitialWindowRect(window_feel feel);
	// Where the next window without a frame of its own opens; moves the shared
	// rectangle on by the stagger for the window after it.
	static YRect NextNewWindowRect();

protected:
	YPoseView* fPoseView;
	LockingList<YWindow>* fWindowList;
	uint32 fContainerWindowFlags;

private:
	// Moves and sizes the window to a sound stored frame, else to where the
	// next new window opens.
	void _PlaceAt(const YRect* frame);
	// Notes the frame and workspaces the stored state now has.
	void _KnowState();
	// Commands.
	void _StartWatchingNotices(bool start);
	void _SettingChanged(const YMessage* message);
	void _Browse(const YMessage* message);
	void _SpringLoadedDrop(const YMessage* message);

	// The drag over the window, while one is.
	std::unique_ptr<YMessage> fCachedDrag;
	bool fSpringLoadPending = false;
	bool fWatchingNotices = false;
	// The frame and workspaces as last restored or saved.
	YRect fKnownFrame;
	uint32 fKnownWorkspaces = 0;
	// A clipboard command is being handed to the focused view.
	bool fForwardingToFocus = false;

	bool fIsTrash;
	bool fInTrash;
	bool fIsPrinters;
	bool fIsDevDir;
	bool fStateNeedsSaving;
	bool fSaveStateIsEnabled;
	// The frame before the last zoom; not valid before the first.
	YRect fSavedZoomRect;

	// Menus. The attribute menu, and an item between menus, belong to the
	// window; an item in a menu belongs to that menu.
	void _DeleteLooseMenuItems();
	YMenuBar* fMenuBar = nullptr; // a child view
	YMenu* fFileMenu = nullptr;
	YMenu* fWindowMenu = nullptr;
	YMenu* fAttrMenu = nullptr;
	std::unique_ptr<YPopUpMenu> fFileContextMenu;
	std::unique_ptr<YPopUpMenu> fVolumeContextMenu;
	std::unique_ptr<YPopUpMenu> fWindowContextMenu;
	std::unique_ptr<YPopUpMenu> fDropContextMenu;
	YMenuItem* fMoveToItem = nullptr;
	YMenuItem* fCopyToItem = nullptr;
	YMenuItem* fCreateLinkItem = nullptr;
	YMenuItem* fNavigationItem = nullptr;
};

} // namespace YPrivate
