// The folder window's menus: the menu bar's File, Window and Attributes menus,
// the context menus of a file, a volume, the window and a drop, the keyboard
// shortcuts, how items are enabled, marked and relabelled for the selection
// and the modifier keys, and the lazily filled navigation, "Move to",
// "Copy to" and "Create Link" submenus. The commands themselves are the
// window's and the pose view's.
#include "shell/ContainerWindow.h"

#include "shell/IconMenuItem.h"
#include "shell/NavMenu.h"

#include "fileops/FSContext.h"
#include "poseview/Pose.h"
#include "poseview/PoseList.h"
#include "poseview/PoseView.h"
#include "poseview/ViewState.h"
#include "services/InterfaceUtils.h"
#include "services/Model.h"
#include "services/OrchardSettings.h"
#include "services/Utilities.h"

#include "app/AppDefs.h"
#include "app/Application.h"
#include "app/Clipboard.h"
#include "app/Message.h"
#include "interface/Font.h"
#include "interface/InterfaceDefs.h"
#include "interface/Menu.h"
#include "interface/MenuBar.h"
#include "interface/MenuItem.h"
#include "interface/PopUpMenu.h"
#include "storage/Directory.h"
#include "storage/Entry.h"
#include "storage/FindDirectory.h"
#include "storage/Path.h"
#include "storage/Volume.h"
#include "storage/VolumeRoster.h"
#include "support/TypeConstants.h"

#include <algorithm>

namespace YPrivate {

namespace {

constexpr char kAddOnsMenuName[] = "Add-Ons";
constexpr char kTemplatesMenuName[] = "New";

// Shift with the Command key the platform adds to every shortcut.
constexpr uint32 kShiftCommand = Y_SHIFT_KEY | Y_COMMAND_KEY;

// The caller names only the extra modifiers, since Command is added by the platform; "Select…"
// passes Shift alone, for example. A shortcut of 0 means none, and no target is set here, so
// whoever builds the menu has to set one.
YMenuItem* Item(const char* label, uint32 what, char shortcut = 0, uint32 modifiers = 0)
{
	return new YMenuItem(label, new YMessage(what), shortcut, modifiers);
}

// The first item with either code, in the menu or its submenus.
YMenuItem* FindEither(YMenu* menu, uint32 first, uint32 second)
{
	// The commands that change with a modifier key keep one item whose code is switched. A menu
	// opened earlier with Shift may have left the second code in place, so looking for the first
	// alone would lose the item.
	if (YMenuItem* item = menu->FindItem(first))
		return item;
	return menu->FindItem(second);
}

// Gives the item the look and command of one of its two forms.
void Relabel(YMenuItem* item, const char* label, char shortcut, uint32 modifiers, uint32 what)
{
	// The target is left alone, so a caller whose two forms go to different places sets it
	// afterwards, as SetCloseItem does.
	item->SetLabel(label);
	item->SetShortcut(shortcut, modifiers);
	// The message is replaced only when its code differs, so a repeated update in the same form
	// keeps the message it has.
	if (item->Message() == nullptr || item->Message()->what != what)
		item->SetMessage(new YMessage(what));
}

// The item's index in its menu, or -1.
int32 IndexIn(YMenu* menu, uint32 what)
{
	// FindItem also looks in submenus, and an index there would mean nothing in this menu, hence
	// the test of the item's own menu. Callers insert at the result plus one, so a missing item
	// (-1) gives 0, the top of the menu.
	YMenuItem* item = menu->FindItem(what);
	return item != nullptr && item->Menu() == menu ? menu->IndexOf(item) : -1;
}

// Takes the item out of whichever menu holds it.
void TakeOut(YMenuItem* item)
{
	// The item is detached and not deleted. An item that is null or in no menu is left as it is.
	if (item != nullptr && item->Menu() != nullptr)
		item->Menu()->RemoveItem(item);
}

// Whether the file clipboard holds entries: fields "r<device>_<node>" of
// entry_refs.
// FIXME: the file clipboard's own test comes with the file clipboard.
bool ClipboardHasRefs()
{
	// Without a clipboard or its lock the answer is "no entries", which leaves Paste to depend on
	// the focus alone.
	if (oz_clipboard == nullptr || !oz_clipboard->Lock())
		return false;
	bool has = false;
	if (YMessage* data = oz_clipboard->Data()) {
		char* name = nullptr;
		type_code type = 0;
		// Asks for the fields of type ref one by one, by index, and ends at the first name that
		// starts with 'r' or when there are no more. The result goes through a flag instead of a
		// return, so that the unlock below is reached whatever was found.
		for (int32 i = 0; !has && data->GetInfo(Y_REF_TYPE, i, &name, &type) == Y_OK; i++)
			has = name != nullptr && name[0] == 'r';
	}
	oz_clipboard->Unlock();
	return has;
}

// One row of the Attributes menu. NewAttributeMenuItem turns the fields after the label into the
// "attr_" fields of the item's message, which describe the column to the pose view.
struct AttributeColumn
{
	const char* label;
	const char* name;
	uint32 type;
	float width;
	int32 align;
	bool editable;
	bool statField;
};

} // namespace

// ---- Building ---------------------------------------------------------------------

void YContainerWindow::AddMenus()
{
	fFileMenu = new YMenu("File");
	AddFileMenu(fFileMenu);
	fMenuBar->AddItem(fFileMenu);
	fWindowMenu = new YMenu("Window");
	AddWindowMenu(fWindowMenu);
	fMenuBar->AddItem(fWindowMenu);
	// The Attributes menu is built in every view mode but joins the bar only in list mode. Until
	// it is in the bar it has no superitem and nobody else owns it, which is why
	// _DeleteLooseMenuItems checks for that.
	fAttrMenu = new YMenu("Attributes");
	NewAttributeMenu(fAttrMenu);
	if (fPoseView != nullptr && fPoseView->ViewMode() == kListMode)
		fMenuBar->AddItem(fAttrMenu);
}

// Installs the shortcuts from one table. A row with toWindow set goes to the window, whose
// HandleCommand passes the command on to the view with the keyboard focus; the other rows go
// straight to the pose view.
void YContainerWindow::AddShortcuts()
{
	struct Shortcut
	{
		uint32 key;
		uint32 modifiers;
		uint32 what;
		bool toWindow;
	};
	const Shortcut shortcuts[] = {
	    {'X', kShiftCommand, 'Tmvm', true},
	    {'C', kShiftCommand, 'Tcpm', true},
	    {'F', Y_COMMAND_KEY, 'Tfnd', false},
	    {'N', Y_COMMAND_KEY, 'Tnwf', false},
	    {'O', Y_COMMAND_KEY, 'Tosl', false},
	    {'I', Y_COMMAND_KEY, 'Tinf', false},
	    {'E', Y_COMMAND_KEY, 'Tedt', false},
	    {'D', Y_COMMAND_KEY, 'Tdsl', false},
	    {'T', Y_COMMAND_KEY, 'Ttrs', false},
	    {'K', Y_COMMAND_KEY, 'Tcln', false},
	    {'A', Y_COMMAND_KEY, 'SALL', false},
	    {'S', Y_COMMAND_KEY, 'Tisl', false},
	    {'A', kShiftCommand, 'Tssw', false},
	    {'G', Y_COMMAND_KEY, 'Qedt', false},
	    {'U', Y_COMMAND_KEY, 'Tunm', false},
	    {Y_UP_ARROW, Y_COMMAND_KEY, 'Topt', false},
	    {'O', Y_COMMAND_KEY | Y_CONTROL_KEY, 'Tosu', false},
	};
	for (const Shortcut& s : shortcuts) {
		YHandler* target = s.toWindow ? static_cast<YHandler*>(this) : fPoseView;
		AddShortcut(s.key, s.modifiers, new YMessage(s.what), target);
	}
}

// Adds the items that depend on the kind of folder shown, at the current end of the menu. The
// tests run from special to general, so their order matters. Targets for the items added directly
// are left to the caller, which sets them for the whole menu later.
void YContainerWindow::AddContextSensitive(YMenu* menu)
{
	Model* model = TargetModel();
	if (fIsTrash) {
		menu->AddItem(Item("Empty Trash", 'Tetr'));
	} else if (fIsPrinters) {
		menu->AddItem(Item("Add Printer…", 'Tadp', 'N'));
	} else if (fInTrash) {
		// A folder inside the Trash gets no item and no separator either, unlike the other cases,
		// which all reach the separator at the end.
		return;
	} else if (fIsDevDir || model == nullptr || model->IsQuery() || fPoseView == nullptr) {
		// Nothing but the separator.
	} else if (fPoseView->IsFilePanel()) {
		menu->AddItem(Item("New Folder", 'Tnwf', 'N'));
	} else {
		// FIXME: the templates menu (the folder's templates beside "New
		// Folder") comes with the templates; until then "New" holds "New
		// Folder" alone.
		YMenu* templates = new YMenu(kTemplatesMenuName);
		templates->AddItem(Item("New Folder", 'Tnwf', 'N'));
		// Setting the targets of the outer menu reaches its own items, not those of a submenu, so
		// this one needs its own call.
		templates->SetTargetForItems(fPoseView);
		menu->AddItem(templates);
	}
	menu->AddSeparatorItem();
}

// Fills both the File menu and the context menu of a file. The flags for the Trash, printers and
// device folders are read while building, so the set of items is fixed until the menu is built
// again.
void YContainerWindow::AddFileContextMenus(YMenu* menu)
{
	bool trashy = fIsTrash || fInTrash;
	menu->AddItem(Item("Open", 'Tosl', 'O'));
	menu->AddItem(Item("Get Info", 'Tinf', 'I'));
	menu->AddItem(Item("Edit Name", 'Tedt', 'E'));
	if (!trashy && !fIsPrinters && !fIsDevDir)
		menu->AddItem(Item("Duplicate", 'Tdsl', 'D'));
	if (trashy && !fIsDevDir) {
		menu->AddItem(Item("Delete", 'Tdel'));
		menu->AddItem(Item("Restore", 'Tres'));
	}
	if (!trashy && !fIsDevDir) {
		// Both labels share the code 'Ttrs', which lets _SettingChanged find the item and relabel
		// it when the setting changes while the window is open.
		bool deletes = OrchardSettings().DontMoveFilesToTrash();
		menu->AddItem(Item(deletes ? "Delete" : "Move to Trash", 'Ttrs', 'T'));
	}
	// The place of "Move to", "Copy to" and "Create Link".
	menu->AddSeparatorItem();
	// Two separators in a row are the mark SetupMoveCopyMenus looks for, and its three items go
	// between them. Putting an item between these two lines would send the three to the fallback
	// position.
	menu->AddSeparatorItem();
	if (!fIsDevDir) {
		menu->AddItem(Item("Cut", 'CCUT', 'X'));
		menu->AddItem(Item("Copy", 'COPY', 'C'));
		menu->AddSeparatorItem();
	}
	menu->AddItem(Item("Identify", 'Tidt'));
	// FIXME: the add-ons fill this submenu when it shows, with the add-ons.
	menu->AddItem(new YMenu(kAddOnsMenuName));
}

void YContainerWindow::AddVolumeContextMenus(YMenu* menu)
{
	menu->AddItem(Item("Open", 'Tosl', 'O'));
	menu->AddItem(Item("Get Info", 'Tinf', 'I'));
	menu->AddItem(Item("Edit Name", 'Tedt', 'E'));
	menu->AddSeparatorItem();
	// FIXME: the mount menu lists the partitions once it exists.
	menu->AddItem(new YMenu("Mount"));
	YMenuItem* unmount = Item("Unmount", 'Tunm', 'U');
	// Starts disabled; ShowContextMenu decides for the clicked volume, by comparing its device
	// with that of the boot volume.
	unmount->SetEnabled(false);
	menu->AddItem(unmount);
	menu->AddSeparatorItem();
	menu->AddItem(new YMenu(kAddOnsMenuName));
}

// Serves the Window menu of the bar (forMenuBar) and the window's context menu. The bar's form
// leaves out the folder-dependent items, Paste and the add-ons, and gains "Open Parent", "Resize
// to Fit" and "Close".
void YContainerWindow::AddWindowContextMenus(YMenu* menu, bool forMenuBar)
{
	if (!forMenuBar)
		AddContextSensitive(menu);
	menu->AddItem(Item("Icon View", kIconMode));
	menu->AddItem(Item("Mini Icon View", kMiniIconMode));
	menu->AddItem(Item("List View", kListMode));
	menu->AddSeparatorItem();
	if (!forMenuBar && !fIsDevDir) {
		menu->AddItem(Item("Paste", 'PSTE', 'V'));
		menu->AddSeparatorItem();
	}
	menu->AddItem(Item("Clean Up", 'Tcln', 'K'));
	menu->AddItem(Item("Select…", 'Tssw', 'A', Y_SHIFT_KEY));
	menu->AddItem(Item("Select All", Y_SELECT_ALL, 'A'));
	// These two stay null in the context menu; the loop at the end skips them there.
	YMenuItem* resize = nullptr;
	YMenuItem* close = nullptr;
	if (forMenuBar) {
		menu->AddItem(Item("Open Parent", 'Topt', Y_UP_ARROW));
		menu->AddItem(resize = Item("Resize to Fit", 'Trtf', 'Y'));
		menu->AddItem(close = Item("Close", kCloseWindowAndChildren, 'W'));
	}
	menu->AddSeparatorItem();
	if (!forMenuBar)
		menu->AddItem(new YMenu(kAddOnsMenuName));
	// The pose view becomes the target of the whole menu first, and "Resize to Fit" and "Close"
	// are then turned to the window. In the other order this call would overwrite their target.
	menu->SetTargetForItems(fPoseView);
	for (YMenuItem* item : {resize, close}) {
		if (item != nullptr)
			item->SetTarget(this);
	}
}

// No targets are set, because the menu delivers no message: ShowDropContextMenu waits for the
// choice and returns the code of the chosen item.
void YContainerWindow::AddDropContextMenus(YMenu* menu)
{
	menu->AddItem(Item("Create Link Here", 'Tlnk'));
	menu->AddItem(Item("Move Here", 'Tmsl'));
	menu->AddItem(Item("Copy Here", 'Tcsl'));
	menu->AddSeparatorItem();
	menu->AddItem(Item("Cancel", 'Tcnl'));
}

void YContainerWindow::AddFileMenu(YMenu* menu)
{
	if (fPoseView != nullptr && !fPoseView->IsFilePanel())
		menu->AddItem(Item("Find…", 'Tfnd', 'F'));
	AddContextSensitive(menu);
	AddFileContextMenus(menu);
	// Runs before Paste is added, so that Paste can have the window as its target: HandleCommand
	// then hands it to the focused view, which may be a name being edited.
	menu->SetTargetForItems(fPoseView);
	if (!fIsDevDir) {
		YMenuItem* paste = Item("Paste", 'PSTE', 'V');
		// Places Paste right after Copy. In an ordinary folder window the menu starts with Find,
		// New and a separator, Open is at 3 and Copy at 11, so Paste goes to 12. Copy is present
		// here because it is added under the same condition, outside a device folder.
		menu->AddItem(paste, IndexIn(menu, 'COPY') + 1);
		paste->SetTarget(this);
	}
}

void YContainerWindow::AddWindowMenu(YMenu* menu)
{
	AddWindowContextMenus(menu, true);
	YMenuItem* invert = Item("Invert Selection", 'Tisl', 'S');
	// "Select All" is at index 6 of the menu just built, after three view modes, a separator,
	// "Clean Up" and "Select…", so this item goes to 7. It and "Settings…" come after the shared
	// targets were set and therefore need their own.
	menu->AddItem(invert, IndexIn(menu, Y_SELECT_ALL) + 1);
	invert->SetTarget(fPoseView);
	YMenuItem* settings = Item("Settings…", 'Tstw');
	menu->AddItem(settings);
	settings->SetTarget(oz_app_messenger);
}

// Builds the four context menus. The file and volume menus get their targets here, the window menu
// gets them inside AddWindowContextMenus, and the drop menu needs none.
void YContainerWindow::AddContextMenus()
{
	auto popUp = [](const char* name) {
		auto* menu = new YPopUpMenu(name, false, false);
		menu->SetFont(oz_plain_font);
		return menu;
	};
	fFileContextMenu.reset(popUp("FileContext"));
	AddFileContextMenus(fFileContextMenu.get());
	fFileContextMenu->SetTargetForItems(fPoseView);
	fVolumeContextMenu.reset(popUp("VolumeContext"));
	AddVolumeContextMenus(fVolumeContextMenu.get());
	fVolumeContextMenu->SetTargetForItems(fPoseView);
	fWindowContextMenu.reset(popUp("WindowContext"));
	AddWindowContextMenus(fWindowContextMenu.get());
	fDropContextMenu.reset(popUp("DropContext"));
	AddDropContextMenus(fDropContextMenu.get());
	// FIXME: the drag context menu (a folder's contents during a drag) comes
	// with the folder pop-up of drags.

	// The items that move into whichever menu opens.
	if (fMoveToItem == nullptr) {
		// One set of three items serves the File menu and the file context menu;
		// SetupMoveCopyMenus moves them to the one about to open. Their submenus stay empty until
		// then and send their commands to this window.
		fMoveToItem = new YMenuItem(new YNavMenu("Move to", 'Tmsl', YMessenger(this), this));
		fCopyToItem = new YMenuItem(new YNavMenu("Copy to", 'Tcsl', YMessenger(this), this));
		fCreateLinkItem =
		    new YMenuItem(new YNavMenu("Create Link", 'Tlnk', YMessenger(this), this));
	}
}

YMenuItem* YContainerWindow::NewAttributeMenuItem(const char* label, const char* name, int32 type,
                                                  float width, int32 align, bool editable,
                                                  bool statField)
{
	YMessage* message = new YMessage('Tatr');
	message->AddString("attr_name", name);
	message->AddInt32("attr_type", type);
	// The hash is made from name and type together, and MarkAttributeMenu uses it to ask the pose
	// view whether the column is shown. It travels as an int32 and is cast back to uint32 there,
	// which keeps its bits.
	message->AddInt32("attr_hash", int32(AttrHashString(name, uint32(type))));
	message->AddFloat("attr_width", width);
	message->AddInt32("attr_align", align);
	message->AddBool("attr_editable", editable);
	message->AddBool("attr_statfield", statField);
	YMenuItem* item = new YMenuItem(label, message);
	item->SetTarget(fPoseView);
	return item;
}

void YContainerWindow::NewAttributeMenu(YMenu* menu)
{
	bool trashy = fIsTrash || fInTrash;
	std::vector<AttributeColumn> columns = {
	    {"Name", "_stat/name", Y_STRING_TYPE, 145, 0, true, true},
	    {"Size", "_stat/size", Y_OFF_T_TYPE, 80, 1, false, true},
	    {"Modified", "_stat/modified", Y_TIME_TYPE, 150, 0, false, true},
	    {"Created", "_stat/created", Y_TIME_TYPE, 150, 0, false, true},
	    {"Kind", "OPAL:TYPE", Y_MIME_STRING_TYPE, 145, 0, false, false},
	};
	// In the Trash the path column gives way to the original path and the date of trashing, so the
	// menu has eight items there and seven elsewhere. "Permissions" is added after the choice to
	// stay last in both.
	if (trashy) {
		columns.push_back(
		    {"Original name", "_orc/original_path", Y_STRING_TYPE, 225, 0, false, false});
		columns.push_back(
		    {"Date of trashing", "_orc/trashed_date", Y_TIME_TYPE, 150, 0, false, false});
	} else {
		columns.push_back({"Path", "_orc/path", Y_STRING_TYPE, 225, 0, false, false});
	}
	columns.push_back({"Permissions", "_stat/mode", Y_STRING_TYPE, 80, 0, false, true});
	for (const AttributeColumn& c : columns) {
		menu->AddItem(NewAttributeMenuItem(c.label, c.name, int32(c.type), c.width, c.align,
		                                   c.editable, c.statField));
	}
}

void YContainerWindow::MarkAttributeMenu(YMenu* menu)
{
	if (menu == nullptr || fPoseView == nullptr)
		return;
	// An item is marked when its message has a hash and the pose view has a column for it. A
	// message without a hash unmarks its item, and an item without a message is left untouched.
	EachMenuItem(menu, true, [this](YMenuItem* item) -> YMenuItem* {
		int32 hash = 0;
		if (item->Message() != nullptr)
			item->SetMarked(item->Message()->FindInt32("attr_hash", &hash) == Y_OK &&
			                fPoseView->ColumnFor(uint32(hash)) != nullptr);
		return nullptr;
	});
}

// ---- Updating ---------------------------------------------------------------------

void YContainerWindow::UpdateMenu(YMenu* menu, UpdateMenuContext context)
{
	// The Set…Item methods below use the pose view without testing it, so they depend on this
	// check.
	if (menu == nullptr || fPoseView == nullptr)
		return;
	int32 selected = fPoseView->SelectionList()->CountItems();
	int32 poses = fPoseView->CurrentPoseList()->CountItems();

	// Commands that act on a selection are greyed in the bar when nothing is selected. The context
	// menus skip this step.
	if (context == kMenuBarContext) {
		for (uint32 what : {'Tosl', 'Tinf', 'Tidt', 'Ttrs', 'Tres', 'Tdel', 'Tdsl'})
			EnableNamedMenuItem(menu, what, selected > 0);
	}
	if (context == kMenuBarContext || context == kPosePopUpContext) {
		SetUpEditQueryItem(menu);
		// Renaming needs exactly one selected pose. From the bar it is also refused while a pose
		// is active; the context menu need not ask, as ShowContextMenu has committed the active
		// pose before it gets here.
		EnableNamedMenuItem(
		    menu, 'Tedt',
		    selected == 1 && (context == kPosePopUpContext || fPoseView->ActivePose() == nullptr));
		SetCutItem(menu);
		SetCopyItem(menu);
		SetPasteItem(menu);
	}
	if (context == kMenuBarContext || context == kWindowPopUpContext) {
		// The view modes double as the codes of their menu items, so comparing the mode with each
		// code marks the current one and unmarks the rest.
		uint32 mode = fPoseView->ViewMode();
		for (uint32 what : {kIconMode, kListMode, kMiniIconMode, uint32('Thic')})
			MarkNamedMenuItem(menu, what, mode == what);
		SetCloseItem(menu);
		SetCleanUpItem(menu);
		SetPasteItem(menu);
		Model* model = TargetModel();
		// Disabled at the root, which has no parent to open. Without a model the item stays
		// enabled.
		EnableNamedMenuItem(menu, 'Topt', model == nullptr || !model->IsRoot());
		for (uint32 what : {uint32('Tetr'), uint32(Y_SELECT_ALL), uint32('Tssw')})
			EnableNamedMenuItem(menu, what, poses > 0);
		// FIXME: the templates menu updates itself here once it exists.
	}
	// FIXME: the add-ons menu is filled here once the add-ons exist.
}

// Enables Cut and gives it the form for the Shift key as it is when the menu is updated. Both
// forms are set explicitly, so an item left as "Cut more" turns back once Shift is up.
void YContainerWindow::SetCutItem(YMenu* menu)
{
	YMenuItem* item = FindEither(menu, 'CCUT', 'Tmvm');
	if (item == nullptr)
		return;
	// Another view with the focus, a text field for instance, may have something to cut, so the
	// item is then enabled even with no pose selected.
	bool otherFocus = CurrentFocus() != nullptr && CurrentFocus() != fPoseView;
	item->SetEnabled(fPoseView->SelectionList()->CountItems() > 0 || otherFocus);
	if (modifiers() & Y_SHIFT_KEY)
		Relabel(item, "Cut more", 'X', kShiftCommand, 'Tmvm');
	else
		Relabel(item, "Cut", 'X', Y_COMMAND_KEY, 'CCUT');
}

void YContainerWindow::SetCopyItem(YMenu* menu)
{
	YMenuItem* item = FindEither(menu, 'COPY', 'Tcpm');
	if (item == nullptr)
		return;
	bool otherFocus = CurrentFocus() != nullptr && CurrentFocus() != fPoseView;
	item->SetEnabled(fPoseView->SelectionList()->CountItems() > 0 || otherFocus);
	if (modifiers() & Y_SHIFT_KEY)
		Relabel(item, "Copy more", 'C', kShiftCommand, 'Tcpm');
	else
		Relabel(item, "Copy", 'C', Y_COMMAND_KEY, 'COPY');
}

// Works like SetCutItem, but the item depends on entries in the clipboard and not on the
// selection. For the bar UpdateMenu calls it twice, which does no harm as it sets the same state
// again.
void YContainerWindow::SetPasteItem(YMenu* menu)
{
	YMenuItem* item = FindEither(menu, 'PSTE', 'Tplc');
	if (item == nullptr)
		return;
	bool otherFocus = CurrentFocus() != nullptr && CurrentFocus() != fPoseView;
	item->SetEnabled(ClipboardHasRefs() || otherFocus);
	if (modifiers() & Y_SHIFT_KEY)
		Relabel(item, "Paste links", 'V', kShiftCommand, 'Tplc');
	else
		Relabel(item, "Paste", 'V', Y_COMMAND_KEY, 'PSTE');
}

void YContainerWindow::SetCleanUpItem(YMenu* menu)
{
	YMenuItem* item = FindEither(menu, 'Tcln', 'Tcla');
	if (item == nullptr)
		return;
	// Cleaning up arranges icons, so it needs at least one pose and a view mode other than the
	// list.
	item->SetEnabled(fPoseView->CurrentPoseList()->CountItems() > 0 &&
	                 fPoseView->ViewMode() != kListMode);
	if (modifiers() & Y_SHIFT_KEY)
		Relabel(item, "Clean Up All", 'K', kShiftCommand, 'Tcla');
	else
		Relabel(item, "Clean Up", 'K', Y_COMMAND_KEY, 'Tcln');
}

void YContainerWindow::SetCloseItem(YMenu* menu)
{
	YMenuItem* item = FindEither(menu, kCloseWindowAndChildren, kCloseAllWindows);
	if (item == nullptr)
		return;
	// The two forms have different receivers: closing all windows is the application's work,
	// closing this one the window's. The target is therefore set in both branches, or the item
	// would keep the receiver of its previous form. The window's context menu has no such item and
	// returned above.
	if (modifiers() & Y_OPTION_KEY) {
		Relabel(item, "Close All", 'W', Y_OPTION_KEY | Y_COMMAND_KEY, kCloseAllWindows);
		item->SetTarget(oz_app_messenger);
	} else {
		Relabel(item, "Close", 'W', Y_COMMAND_KEY, kCloseWindowAndChildren);
		item->SetTarget(this);
	}
}

// Keeps "Edit Query" in the menu just while it applies. It is added only if missing and removed
// only if present, so repeated updates neither duplicate it nor fail.
void YContainerWindow::SetUpEditQueryItem(YMenu* menu)
{
	bool wanted = TargetModel() != nullptr && TargetModel()->IsQuery();
	PoseList* selection = fPoseView->SelectionList();
	for (int32 i = 0; !wanted && i < selection->CountItems(); i++) {
		// The model is resolved through links, so a link to a query counts too. The loop stops at
		// the first match; an entry that cannot be resolved doesn't count.
		Model resolved(selection->ItemAt(i)->TargetModel()->EntryRef(), true);
		wanted = resolved.InitCheck() == Y_OK && (resolved.IsQuery() || resolved.IsQueryTemplate());
	}
	YMenuItem* item = menu->FindItem('Qedt');
	if (wanted && item == nullptr) {
		// Beside "Open", in whichever menu of the bar holds it.
		YMenuItem* open = menu->FindItem('Tosl');
		if (open == nullptr)
			return;
		item = Item("Edit Query", 'Qedt', 'G');
		// FindItem searches submenus, so when the whole bar is passed in, "Open" is found in the
		// File menu and the new item must go into that menu, not the bar.
		open->Menu()->AddItem(item, open->Menu()->IndexOf(open) + 1);
		item->SetTarget(fPoseView);
	} else if (!wanted && item != nullptr) {
		item->Menu()->RemoveItem(item);
		// Removing an item from a menu hands it back to the caller, so it has to be freed here.
		delete item;
	}
}

// ---- The lazy submenus -------------------------------------------------------------

void YContainerWindow::SetupNavigationMenu(const entry_ref* ref, YMenu* parent)
{
	// The item leaves its menu with the separator after it.
	if (fNavigationItem != nullptr && fNavigationItem->Menu() != nullptr) {
		// This comes before the early returns below, so a menu that ends up without a navigation
		// item doesn't keep the one from its last opening. After the removal the separator has
		// moved up to the same index, hence the second use of it.
		YMenu* menu = fNavigationItem->Menu();
		int32 index = menu->IndexOf(fNavigationItem);
		menu->RemoveItem(fNavigationItem);
		if (dynamic_cast<YSeparatorItem*>(menu->ItemAt(index)) != nullptr)
			delete menu->RemoveItem(index);
	}
	Model* shown = TargetModel();
	// A null reference stands for the folder the window shows, as ShowContextMenu passes for a
	// click on the background.
	if (ref == nullptr && shown != nullptr)
		ref = shown->EntryRef();
	if (ref == nullptr)
		return;

	// Opened without following a link, so that a link can be recognised and then resolved
	// separately. The resolved model is held until the end of the method because folder points
	// into it.
	Model model(ref);
	if (model.InitCheck() != Y_OK)
		return;
	std::unique_ptr<Model> resolved;
	Model* folder = &model;
	if (model.IsSymLink()) {
		resolved.reset(new Model(ref, true));
		folder = resolved.get();
		if (folder->InitCheck() != Y_OK)
			return;
	}
	bool browsable =
	    folder->IsDirectory() || folder->IsQuery() || folder->IsVolume() || folder->IsRoot();
	if (!browsable)
		return;
	// While a drag is kept, the menu a hover sprang open closes once the
	// drag goes well away from it.
	parent->SetTrackingHook(fCachedDrag != nullptr ? &YPoseView::MenuTrackingHook : nullptr,
	                        nullptr);
	if (fIsDevDir) {
		// The item was taken out of its menu above, so no menu owns it any more and it can be
		// deleted.
		delete fNavigationItem;
		fNavigationItem = nullptr;
		return;
	}
	if (fNavigationItem == nullptr) {
		// The member is assigned only after the construction succeeds. If an int32 is thrown, it
		// stays null, the menu opens without the item, and the next opening tries again.
		try {
			fNavigationItem = new ModelMenuItem(
			    folder, new YNavMenu(folder->Name(), Y_REFS_RECEIVED, oz_app_messenger, this));
		} catch (int32) {
			return;
		}
	}
	YNavMenu* navMenu = static_cast<YNavMenu*>(fNavigationItem->Submenu());
	// The item is reused for one folder after another, so its old contents go first, and its
	// directory, label, entry and message are then all set anew. Missing one would leave it
	// showing or opening the previous folder.
	DeleteSubmenu(fNavigationItem);
	navMenu->SetNavDir(folder->EntryRef());
	navMenu->SetShowParent(true);
	fNavigationItem->SetLabel(folder->Name());
	YEntry entry(folder->EntryRef());
	static_cast<ModelMenuItem*>(fNavigationItem)->SetEntry(&entry);
	YMessage* message = new YMessage(Y_REFS_RECEIVED);
	message->AddRef("refs", folder->EntryRef());
	fNavigationItem->SetMessage(message);
	fNavigationItem->SetTarget(oz_app_messenger);
	// The pair goes to indexes 0 and 1, with the separator directly after the item, where the
	// removal at the top of this method expects it next time.
	parent->AddItem(fNavigationItem, 0);
	parent->AddItem(new YSeparatorItem, 1);
}

void YContainerWindow::SetupMoveCopyMenus(const entry_ref* ref, YMenu* parent)
{
	if (fMoveToItem == nullptr || fCopyToItem == nullptr || fCreateLinkItem == nullptr)
		return;
	// The three leave their old menu first, as an item can be in one menu at a time. It is also
	// needed when they are already in this one: standing between the two separators, they would
	// hide the pair from the search below.
	for (YMenuItem* item : {fMoveToItem, fCopyToItem, fCreateLinkItem})
		TakeOut(item);

	// After the first two separators in a row; without them, seven from the
	// end (never before the first item).
	int32 index = -1;
	for (int32 i = 0; i + 1 < parent->CountItems(); i++) {
		if (dynamic_cast<YSeparatorItem*>(parent->ItemAt(i)) != nullptr &&
		    dynamic_cast<YSeparatorItem*>(parent->ItemAt(i + 1)) != nullptr) {
			// This is the index of the second separator, which the insertions push down. In a
			// plain file context menu without a navigation item the pair is at 5 and 6, so the
			// three items get 6, 7 and 8 and the second separator ends at 9.
			index = i + 1;
			break;
		}
	}
	if (index < 0)
		index = std::clamp(parent->CountItems() - 7, int32(0), parent->CountItems());
	parent->AddItem(fMoveToItem, index++);
	parent->AddItem(fCopyToItem, index++);
	parent->AddItem(fCreateLinkItem, index);

	bool relative = (modifiers() & Y_SHIFT_KEY) != 0;
	fCreateLinkItem->SetLabel(relative ? "Create Relative Link" : "Create Link");
	// Disabled until proven usable: each return below leaves the items visible but greyed, be it
	// for an empty selection, an unreadable entry, the root or a volume.
	for (YMenuItem* item : {fMoveToItem, fCopyToItem, fCreateLinkItem})
		item->SetEnabled(false);

	if (ref == nullptr)
		return;
	Model model(ref);
	if (model.InitCheck() != Y_OK || model.IsRoot() || model.IsVolume())
		return;
	if (!fIsDevDir) {
		// Only moving passes true, which limits the volumes offered to the one the entry is on.
		PopulateMoveCopyNavMenu(static_cast<YNavMenu*>(fMoveToItem->Submenu()), 'Tmsl', ref, true);
		PopulateMoveCopyNavMenu(static_cast<YNavMenu*>(fCopyToItem->Submenu()), 'Tcsl', ref, false);
		fMoveToItem->SetEnabled(true);
		fCopyToItem->SetEnabled(true);
	}
	if (!fIsTrash && !fInTrash) {
		// The label set above and this code follow the same reading of Shift, so the item does
		// what it says. The submenu gets the same code for its own entries.
		uint32 what = relative ? 'Trln' : 'Tlnk';
		fCreateLinkItem->SetMessage(new YMessage(what));
		PopulateMoveCopyNavMenu(static_cast<YNavMenu*>(fCreateLinkItem->Submenu()), what, ref,
		                        false);
		fCreateLinkItem->SetEnabled(true);
	}
}

void YContainerWindow::PopulateMoveCopyNavMenu(YNavMenu* navMenu, uint32 what, const entry_ref* ref,
                                               bool addLocalOnly)
{
	// Emptied first, since the submenu is filled anew each time a menu opens and would otherwise
	// collect duplicates.
	DeleteSubmenu(navMenu->Superitem());
	YEntry entry(ref);

	// The folder the entry is in.
	YEntry parentEntry;
	if (!fIsDevDir && entry.GetParent(&parentEntry) == Y_OK) {
		Model parentModel(&parentEntry);
		if (parentModel.InitCheck() == Y_OK) {
			YNavMenu* menu = new YNavMenu("Current Folder", what, this);
			menu->SetNavDir(parentModel.EntryRef());
			menu->SetShowParent(true);
			// If the item cannot be made, the current folder is left out and the rest of the menu
			// is still filled.
			try {
				YMenuItem* item = new SpecialModelMenuItem(&parentModel, menu);
				item->SetMessage(new YMessage(what));
				navMenu->AddItem(item);
			} catch (int32) {
			}
		}
	}
	// FIXME: "Recent Folders" comes with the recent folders' menu.

	// The boot volume's desktop and the home folder.
	for (directory_which which : {Y_DESKTOP_DIRECTORY, Y_USER_DIRECTORY}) {
		YPath path;
		// A folder that cannot be found is skipped without giving up the other one.
		if (find_directory(which, &path) != Y_OK)
			continue;
		YEntry folderEntry(path.Path());
		Model folder(&folderEntry);
		if (folder.InitCheck() == Y_OK)
			navMenu->AddNavDir(&folder, what, this, true);
	}
	navMenu->AddSeparatorItem();

	// The volumes a move, copy or link may go to.
	YVolumeRoster roster;
	YVolume volume;
	std::vector<YVolume> writable;
	while (roster.GetNextVolume(&volume) == Y_OK) {
		// Volumes that are read-only or not persistent are not offered as destinations.
		if (volume.IsPersistent() && !volume.IsReadOnly())
			writable.push_back(volume);
	}
	// Sets the model to the root folder of a volume. The steps stop at the first failure, so the
	// model may be used only when the result is true.
	auto rootOf = [](const YVolume& v, Model* model) {
		YDirectory root;
		YEntry rootEntry;
		return v.GetRootDirectory(&root) == Y_OK && root.GetEntry(&rootEntry) == Y_OK &&
		       model->SetTo(&rootEntry) == Y_OK;
	};
	// With two writable volumes, "Move to" offers the root of the entry's own volume while "Copy
	// to" and "Create Link" list both. With one or none, all three take the entry's own volume,
	// which comes from the device in its reference and not from the list.
	if (addLocalOnly || writable.size() <= 1) {
		Model root;
		if (rootOf(YVolume(ref->device), &root)) {
			navMenu->AddNavDir(&root, what, this, false);
			navMenu->SetNavDir(root.EntryRef());
		}
	} else {
		for (const YVolume& v : writable) {
			Model root;
			if (rootOf(v, &root))
				navMenu->AddNavDir(&root, what, this, true);
		}
	}
	navMenu->SetTargetForItems(this);
}

void YContainerWindow::MenusBeginning()
{
	if (fMenuBar == nullptr || fPoseView == nullptr)
		return;
	// A click on the bar ends the editing of a name and keeps the text. When the menus open in
	// another way the pose may stay active, and UpdateMenu then greys "Edit Name".
	if (CurrentMessage() != nullptr && CurrentMessage()->what == Y_MOUSE_DOWN)
		fPoseView->CommitActivePose();
	// Submenus filled for the last opening, perhaps of a context menu, are emptied before new ones
	// are filled.
	MenusEnded();
	// FIXME: the open-with submenu comes with the open-with menu.
	PoseList* selection = fPoseView->SelectionList();
	// The first selected entry stands for the whole selection when the submenus are filled. With
	// nothing selected it is null, which leaves the three items disabled.
	const entry_ref* first =
	    selection->CountItems() > 0 ? selection->ItemAt(0)->TargetModel()->EntryRef() : nullptr;
	SetupMoveCopyMenus(first, fFileMenu);
	UpdateMenu(fMenuBar, kMenuBarContext);
	// FIXME: the attribute menu's per-type submenus come with the MIME
	// type's attribute information.
}

void YContainerWindow::MenusEnded()
{
	// Large folders are not kept in memory once the menus close.
	for (YMenuItem* item : {fNavigationItem, fMoveToItem, fCopyToItem, fCreateLinkItem}) {
		// The items stay in their menus and just lose the contents of their submenus; the next
		// opening fills them again. It may be called with nothing filled, and is, before each menu
		// opens.
		if (item != nullptr)
			DeleteSubmenu(item);
	}
}

// ---- Showing -----------------------------------------------------------------------

void YContainerWindow::ShowContextMenu(YPoint where, const entry_ref* ref, YView*)
{
	// The context menus are created together, so the file menu stands for all of them here.
	if (fPoseView == nullptr || fFileContextMenu == nullptr)
		return;
	YPoint screen = fPoseView->ConvertToScreen(where);
	fPoseView->CommitActivePose();
	// A square reaching five pixels to each side of the click: at (100, 200) it runs from (95,
	// 195) to (105, 205). Releasing the button inside it leaves the menu open instead of ending
	// it.
	YRect clickRect(screen.x - 5, screen.y - 5, screen.x + 5, screen.y + 5);

	YPopUpMenu* menu = nullptr;
	if (ref != nullptr) {
		Model model(ref);
		if (model.InitCheck() != Y_OK)
			return;
		// FIXME: during a drag, a folder's contents pop up instead, with the
		// folder pop-up of drags.
		Model* shown = TargetModel();
		// In a window that shows the root, whatever is clicked gets the volume menu, even if its
		// own model is no volume.
		bool volume = model.IsVolume() || (shown != nullptr && shown->IsRoot());
		menu = volume ? fVolumeContextMenu.get() : fFileContextMenu.get();
		// A menu that has a window is on the screen. Its items must not be rearranged then, so the
		// new request is dropped.
		if (menu->Window() != nullptr)
			return;
		MenusEnded();
		if (volume) {
			for (uint32 what : {'Tdsl', 'Ttrs', 'Tidt'})
				EnableNamedMenuItem(menu, what, false);
			YVolume boot;
			YVolumeRoster().GetBootVolume(&boot);
			// Unmounting is offered unless the entry is on the boot volume, judged by the device.
			EnableNamedMenuItem(menu, 'Tunm', model.NodeRef()->device != boot.Device());
		}
		// The navigation item comes first because it shifts the others down by two; the position
		// for the move and copy items is then searched in the final order.
		SetupNavigationMenu(ref, menu);
		if (!volume && !fPoseView->IsFilePanel())
			SetupMoveCopyMenus(ref, menu);
		UpdateMenu(menu, kPosePopUpContext);
	} else {
		menu = fWindowContextMenu.get();
		if (menu->Window() != nullptr)
			return;
		MenusEnded();
		SetupNavigationMenu(nullptr, menu);
		UpdateMenu(menu, kWindowPopUpContext);
	}
	// The last argument lets the menu run on its own, so this call returns while it is still open.
	// The chosen item sends its message to its target.
	menu->Go(screen, true, true, clickRect, true);
}

// The drop menu is not asked about, as ShowDropContextMenu returns only once that menu has closed.
bool YContainerWindow::IsShowingContextMenu() const
{
	for (const auto* menu : {&fFileContextMenu, &fVolumeContextMenu, &fWindowContextMenu}) {
		if (*menu != nullptr && (*menu)->Window() != nullptr)
			return true;
	}
	return false;
}

// Returns the code of the chosen item, or 0 if the menu was dismissed or cannot be shown. "Cancel"
// is an item like the others and returns 'Tcnl', so a caller has to tell both from a real command.
uint32 YContainerWindow::ShowDropContextMenu(YPoint where)
{
	if (fPoseView == nullptr || fDropContextMenu == nullptr)
		return 0;
	YPoint screen = fPoseView->ConvertToScreen(where);
	fPoseView->CommitActivePose();
	if (YMenuItem* link = FindEither(fDropContextMenu.get(), 'Tlnk', 'Trln')) {
		// Shift is read before the menu opens, so pressing it while the menu is up doesn't change
		// the kind of link.
		if (modifiers() & Y_SHIFT_KEY)
			Relabel(link, "Create Relative Link Here", 0, 0, 'Trln');
		else
			Relabel(link, "Create Link Here", 0, 0, 'Tlnk');
	}
	YRect clickRect(screen.x - 5, screen.y - 5, screen.x + 5, screen.y + 5);
	YMenuItem* chosen = fDropContextMenu->Go(screen, false, true, clickRect);
	return chosen != nullptr && chosen->Message() != nullptr ? chosen->Message()->what : 0;
}

// ---- Ownership ---------------------------------------------------------------------

void YContainerWindow::_DeleteLooseMenuItems()
{
	// An item that sits in a menu is deleted along with that menu, so only those in none are freed
	// here; deleting the others too would free them twice. The loop goes over the addresses of the
	// members so that it can clear them all.
	for (YMenuItem** item : {&fMoveToItem, &fCopyToItem, &fCreateLinkItem, &fNavigationItem}) {
		if (*item != nullptr && (*item)->Menu() == nullptr)
			delete *item;
		*item = nullptr;
	}
	// The same rule for the Attributes menu: without a superitem it never joined the bar or was
	// taken out of it, and nobody else would free it.
	if (fAttrMenu != nullptr && fAttrMenu->Superitem() == nullptr)
		delete fAttrMenu;
	fAttrMenu = nullptr;
}

} // namespace YPrivate
