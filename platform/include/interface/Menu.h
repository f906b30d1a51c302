// A menu: a view that lists items in a column (a menu that opens) or in a row
// (a menu bar), and lets the user choose one with the mouse or the keyboard.
// The menu owns its items; an item owns its submenu. A menu that opens is
// shown in a menu window of its own while it is open, so Window() tells
// whether it is showing. Everything about a menu is done with its window
// locked (or, when it shows nowhere, by the thread that owns it).
//
// Menus filled as they open implement AddDynamicItem: the menu calls it with
// Y_INITIAL_ADD when it opens, then with Y_PROCESSING as long as it answers
// true, drawing in between, on the thread of the window that shows it; and
// with Y_ABORT when it closes before the last call answered false.
//
// While the user tracks a menu, its tracking hook (SetTrackingHook) is asked
// again and again; an answer of true closes the menus with nothing chosen.
#pragma once

#include <memory>
#include <vector>

#include "interface/View.h"

class YList;
class YMenu;
class YMenuItem;
class YMessenger;

namespace interface_private {
class MenuSession;
class MenuWindow;
} // namespace interface_private

enum menu_layout : uint32 {
	Y_ITEMS_IN_ROW = 0,
	Y_ITEMS_IN_COLUMN = 1,
};

// The states of AddDynamicItem.
enum add_state : uint32 {
	Y_INITIAL_ADD = 0,
	Y_PROCESSING = 1,
	Y_ABORT = 2,
};

// Asked while the user tracks the menu; true ends the tracking.
typedef bool (*menu_tracking_hook)(YMenu* menu, void* state);

// The user's menu settings.
struct menu_info
{
	float font_size;
	font_family f_family;
	font_style f_style;
	rgb_color background_color;
	// How separators are drawn: 0 two lines from edge to edge, 1 two lines
	// inset from the edges, 2 three lines inset.
	int32 separator;
	// Whether a click that opens a menu leaves it open (else the menu closes
	// when the button is released over no item).
	bool click_to_open;
	bool triggers_always_shown;
};

status_t get_menu_info(menu_info* info);
status_t set_menu_info(menu_info* info);

class YMenu : public YView
{
public:
	// The title is the menu's name and the label of the item that opens it.
	explicit YMenu(const char* title, menu_layout layout = Y_ITEMS_IN_COLUMN);
	// Restores the view's fields, int32 "_layout", bools "_disable",
	// "_radio", "_lbl_from_mrk", "_trig_disabled", float "_maxwidth" and the
	// items "_items".
	explicit YMenu(YMessage* archive);
	// Deletes the items (and their submenus).
	virtual ~YMenu();

	static YArchivable* Instantiate(YMessage* archive);
	status_t Archive(YMessage* into, bool deep = true) const override;

	// ---- Hooks ----

	// Lays the items out; subclasses that fill themselves as they are
	// attached call the base after adding their items.
	void AttachedToWindow() override;
	void DetachedFromWindow() override;
	void Draw(YRect update) override;
	void MouseDown(YPoint where) override;
	void MouseUp(YPoint where) override;
	void MouseMoved(YPoint where, uint32 transit, const YMessage* dragMessage) override;
	void KeyDown(const char* bytes, int32 numBytes) override;
	void MessageReceived(YMessage* message) override;
	void GetPreferredSize(float* width, float* height) override;
	void ResizeToPreferred() override;
	// The base has nothing to add and answers false.
	virtual bool AddDynamicItem(add_state state);

	// ---- Items ----

	// The menu takes the item (which must be in no menu); false when it
	// cannot. Without an index, the item goes last.
	bool AddItem(YMenuItem* item);
	bool AddItem(YMenuItem* item, int32 index);
	// An item that opens the submenu.
	bool AddItem(YMenu* submenu);
	bool AddItem(YMenu* submenu, int32 index);
	// The items of the list (YMenuItem pointers), from `index` on.
	bool AddList(YList* list, int32 index);
	bool AddSeparatorItem();
	// The item leaves the menu and becomes the caller's.
	bool RemoveItem(YMenuItem* item);
	YMenuItem* RemoveItem(int32 index);
	// `count` items from `index`, deleted or handed back to nobody.
	bool RemoveItems(int32 index, int32 count, bool deleteItems = false);

	YMenuItem* ItemAt(int32 index) const;
	YMenu* SubmenuAt(int32 index) const;
	int32 CountItems() const;
	int32 IndexOf(const YMenuItem* item) const;
	int32 IndexOf(const YMenu* submenu) const;
	// The first item, here or in a submenu at any depth, with that command
	// (or label), or null.
	YMenuItem* FindItem(uint32 command) const;
	YMenuItem* FindItem(const char* label) const;
	YMenuItem* FindMarked() const;
	int32 FindMarkedIndex() const;

	// Sets the target of every item of this menu.
	virtual status_t SetTargetForItems(YHandler* target);
	virtual status_t SetTargetForItems(YMessenger messenger);

	// ---- Behaviour and looks ----

	virtual void SetEnabled(bool enabled);
	// False as well when the menu it is a submenu of is disabled.
	bool IsEnabled() const;
	// In radio mode at most one item is marked, and choosing an item marks it.
	virtual void SetRadioMode(bool on);
	bool IsRadioMode() const;
	// The item that opens this menu shows the label of the marked item
	// (radio mode is implied).
	virtual void SetLabelFromMarked(bool on);
	bool IsLabelFromMarked() const;
	// Typing a letter while the menu is open selects the next item whose
	// label starts with it, and chooses it when it is the only one.
	virtual void SetTriggersEnabled(bool on);
	bool AreTriggersEnabled() const;
	// Labels wider than this are shortened; 0 for no limit.
	void SetMaxContentWidth(float width);
	float MaxContentWidth() const;
	// The font of the items; the menu lays them out again.
	void SetFont(const YFont* font, uint32 properties = Y_FONT_ALL);

	YMenu* Supermenu() const;
	YMenuItem* Superitem() const;
	menu_layout Layout() const;

	// The hook is asked, with `state`, while the user tracks this menu.
	void SetTrackingHook(menu_tracking_hook hook, void* state);

protected:
	YMenu(YRect frame, const char* name, uint32 resizingMode, uint32 flags, menu_layout layout,
	      bool resizeToFit);

	// The space around the items, inside the menu's bounds.
	void SetItemMargins(float left, float top, float right, float bottom);
	void GetItemMargins(float* left, float* top, float* right, float* bottom) const;
	// Lays the items out again and fits the menu (and its menu window) to
	// them; the menu does so itself when items change.
	void InvalidateLayout();

private:
	friend class YMenuItem;
	friend class YSeparatorItem;
	friend class YMenuBar;
	friend class YPopUpMenu;
	friend class interface_private::MenuSession;
	friend class interface_private::MenuWindow;

	void _Init(menu_layout layout, bool resizeToFit);
	void _ItemsChanged();
	void _Layout();
	void _LayoutColumn(float fontHeight);
	void _LayoutRow(float fontHeight);
	void _Fit();
	rgb_color _Background() const;
	float _FontHeight() const;

	// Selection and tracking, for the menu session.
	YMenuItem* _ItemAt(YPoint where) const;
	YMenuItem* _Selected() const { return fSelected; }
	void _Select(YMenuItem* item);
	YMenuItem* _NextSelectable(YMenuItem* from, int32 step) const;
	static bool _IsSelectable(const YMenuItem* item);
	void _ForwardMouse(YPoint where);
	bool _IsBuilding() const { return fBuilding; }
	void _StartBuild();
	bool _BuildStep();
	void _AbortBuild();
	void _MarkChosen(YMenuItem* item);

	std::vector<std::unique_ptr<YMenuItem>> fItems;
	YMenuItem* fSuperitem;
	YMenuItem* fSelected;
	menu_layout fLayout;
	bool fResizeToFit;
	bool fEnabled;
	bool fRadioMode;
	bool fLabelFromMarked;
	bool fTriggersEnabled;
	float fMaxContentWidth;
	YRect fMargins;
	float fPreferredWidth;
	float fPreferredHeight;
	menu_tracking_hook fTrackingHook;
	void* fTrackingState;
	// The session that shows the menu while it is open.
	std::shared_ptr<interface_private::MenuSession> fSession;
	bool fBuilding;
	bool fBuildStarted;
	// Inside AddDynamicItem: the step lays the items out once, at its end,
	// when it changed any.
	bool fInBuildStep;
	bool fChangedInBuildStep;
};
