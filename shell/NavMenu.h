// YNavMenu: the menu of a folder's contents, filled while it is open (the
// protocol of YSlowMenu), whose folders open as submenus of their own, built
// only when they open. Every navigation, "Move to" and "Copy to" style,
// favorites, recent-items and open-with menu uses it. Items come sorted by
// name without regard to case (folders first when the settings say so) and
// show in the menu as they are read, each slice merged into its place, so
// that a folder of thousands of entries opens at once and fills while the
// user looks at it. A build lists at most kNavMenuMaxItems entries.
//
// During a drag, the menu enables only the items that can take the dragged
// entries; the spring-loaded folder functions below cache the drag's types
// and apply them.
#pragma once

#include "shell/SlowMenu.h"

#include "services/ObjectList.h"

#include "app/Message.h"
#include "app/Messenger.h"
#include "app/Refs.h"
#include "support/String.h"

#include <memory>

class YHandler;
class YMenuItem;
class YWindow;

namespace YPrivate {

class EntryListBase;
class Model;
class ModelMenuItem;

// A build stops once more entries than this are listed.
inline constexpr int32 kNavMenuMaxItems = 5000;
// The label of the parent-folder item.
inline constexpr char kParentFolderLabel[] = "parent folder";
inline constexpr char kEmptyFolderLabel[] = "Empty Folder";

// The tracking hook a navigation menu passes on to its submenus, with the
// target and drag message the hook's owner needs.
struct TrackingHookData
{
	menu_tracking_hook fTrackingHook = nullptr;
	YMessenger fTarget;
	const YMessage* fDragMessage = nullptr; // not owned
};

class YNavMenu : public YSlowMenu
{
public:
	// Items send `message` (with "refs") to the target. Inside a folder window
	// the message also carries "nodeRefsToClose". The types list, when given,
	// is that of a drag going on (not owned).
	YNavMenu(const char* title, uint32 message, const YHandler* target,
	         YWindow* parentWindow = nullptr, const YObjectList<YString>* types = nullptr);
	YNavMenu(const char* title, uint32 message, const YMessenger& target,
	         YWindow* parentWindow = nullptr, const YObjectList<YString>* types = nullptr);
	~YNavMenu() override;

	void AttachedToWindow() override;
	void DetachedFromWindow() override;
	bool AddDynamicItem(add_state state) override;

	// The folder to list; the menu is built anew when next opened.
	void SetNavDir(const entry_ref* ref);
	const entry_ref* NavDir() const { return &fNavDir; }
	bool NeedsToRebuild() const { return !fMenuBuilt; }
	void ForceRebuild();

	YMessenger Target() const { return fMessenger; }
	void SetTarget(const YMessenger& messenger) { fMessenger = messenger; }
	const YObjectList<YString>* TypesList() const { return fTypesList; }
	void SetTypesList(const YObjectList<YString>* types) { fTypesList = types; }
	// Whether the built menu starts with an item for the parent folder.
	void SetShowParent(bool show);

	virtual void ResetTargets();

	// Installs the hook on this menu and every submenu, with the target and
	// drag message kept here for it (the target only when given).
	void InitTrackingHook(menu_tracking_hook hook, const YMessenger* target,
	                      const YMessage* dragMessage);
	static void SetTrackingHookDeep(YMenu* menu, menu_tracking_hook hook, void* state);

	// Appends an item for the folder (with a submenu of its contents, or
	// plain); its message has the code and "refs".
	void AddNavDir(const Model* model, uint32 what, const YHandler* target, bool populateSubmenu);
	// Appends an italic item whose submenu lists the folder, itself with a
	// parent item.
	void AddNavParentDir(const char* name, const Model* model, uint32 what, const YHandler* target);
	void AddNavParentDir(const Model* model, uint32 what, const YHandler* target);

	// The item of one entry, or null when there is none to make: a folder
	// (or a link to one) opens a submenu unless suppressFolderHierarchy; in a
	// menu whose command is not an open request, other entries are disabled.
	static ModelMenuItem* NewModelItem(Model* model, const YMessage* invokeMessage,
	                                   const YMessenger& target, bool suppressFolderHierarchy,
	                                   YWindow* parentWindow, const YObjectList<YString>* types,
	                                   const TrackingHookData* hook);

	// The width labels are cut to: a quarter of the main screen, at least 150.
	static float GetMaxMenuWidth();
	// Labels without regard to case; the second puts volumes, then folders
	// first for entry items.
	static int CompareOne(const YMenuItem* first, const YMenuItem* second);
	static int CompareFolderNamesFirstOne(const YMenuItem* first, const YMenuItem* second);

protected:
	bool StartBuildingItemList() override;
	bool AddNextItem() override;
	void DoneBuildingItemList() override;
	void ClearMenuBuildingState() override;

	void BuildVolumeMenu();
	void AddOneItem(Model* model);
	void AddRootItemsIfNeeded();

private:
	void _Init(YWindow* parentWindow);
	// Merges the pending items into the menu, each at its sorted place.
	void _ShowPendingItems();
	ModelMenuItem* _NewParentItem(const char* name, const Model* model, uint32 what,
	                              const YMessenger& target) const;

	enum { kVolumesOnly = 0x01, kShowParent = 0x02 };

	entry_ref fNavDir;
	YMessage fMessage;
	YMessenger fMessenger;
	YWindow* fParentWindow; // not owned
	uint8 fFlags;
	// The items of the running build not in the menu yet (not owning: the
	// build deletes what it did not hand to the menu).
	std::unique_ptr<YObjectList<YMenuItem>> fItemList;
	std::unique_ptr<EntryListBase> fContainer;
	bool fIteratingDesktop;
	const YObjectList<YString>* fTypesList; // not owned
	TrackingHookData fTrackingHook;
	// Where the build's entries start: the owner's own items come first.
	int32 fFirstEntryIndex;
	// Entry items the running build has put into the menu.
	int32 fListed;
	bool fSortFolderNamesFirst;
};

// ---- Spring-loaded folders ---------------------------------------------------

// Whether the second message is a drag of the same entries (it holds every
// "refs" of the first) from the same click point.
bool SpringLoadedFolderCompareMessages(const YMessage* incoming, const YMessage* dragMessage);
// Replaces the cached drag message and its list of types (owned by the
// caller through the two pointers) with those of the drag.
void SpringLoadedFolderCacheDragData(const YMessage* incoming, YMessage** message,
                                     YObjectList<YString>** typeslist);
// Appends the entry's type (and first, for a link, its target's) unless the
// list has it.
void SpringLoadedFolderAddUniqueTypeToList(const entry_ref* ref, YObjectList<YString>* typeslist);
// Enables the entry items of the menu that can take entries of those types.
void SpringLoadedFolderSetMenuStates(const YMenu* menu, const YObjectList<YString>* typeslist);

} // namespace YPrivate
