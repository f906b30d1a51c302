// A menu item: a label (or a submenu) that a menu shows, with an optional
// keyboard shortcut, a check mark and an enabled state. Choosing the item
// invokes it: its model message goes to its target, as for every invoker.
// The item belongs to the menu it was added to, and owns its submenu.
//
// Items that draw themselves (icons beside the label, titled separators)
// override GetContentSize and DrawContent, or Draw for the whole frame; the
// menu calls them with its window locked, and the item draws into the menu
// (Menu()).
#pragma once

#include <memory>
#include <string>

#include "app/Archivable.h"
#include "app/Invoker.h"
#include "interface/Point.h"
#include "interface/Rect.h"

class YMenu;
class YMessage;

namespace interface_private {
class MenuSession;
}

class YMenuItem : public YArchivable, public YInvoker
{
public:
	// The shortcut is a character typed with Command and `modifiers` (Command
	// is always implied); 0 for none. The item takes the message.
	YMenuItem(const char* label, YMessage* message, char shortcut = 0, uint32 modifiers = 0);
	// An item that opens the submenu (which it takes); its label is the
	// submenu's name.
	YMenuItem(YMenu* submenu, YMessage* message = nullptr);
	// Restores string "_label", message "_msg", int32 "_shortcut", "_mods",
	// "_trigger", bools "_disable", "_marked" and the submenu "_submenu".
	explicit YMenuItem(YMessage* archive);
	// Deletes the submenu. An item still in a menu is taken out of it first.
	virtual ~YMenuItem();

	static YArchivable* Instantiate(YMessage* archive);
	status_t Archive(YMessage* into, bool deep = true) const override;

	virtual void SetLabel(const char* label);
	virtual void SetEnabled(bool enabled);
	// In a menu in radio mode, marking an item unmarks the others.
	virtual void SetMarked(bool marked);
	virtual void SetTrigger(char trigger);
	virtual void SetShortcut(char shortcut, uint32 modifiers);

	const char* Label() const;
	// False as well when the item's menu (or its submenu) is disabled.
	bool IsEnabled() const;
	bool IsMarked() const;
	char Trigger() const;
	// The shortcut's character; `modifiers` gets its modifier keys, Command
	// among them.
	char Shortcut(uint32* modifiers = nullptr) const;

	YMenu* Submenu() const;
	// The menu the item is in, or null.
	YMenu* Menu() const;
	// The item's rectangle in its menu's coordinates (valid once the menu
	// has laid its items out).
	YRect Frame() const;

	// Sends a copy of `message` (the model message when null) with int64
	// "when", pointer "source" (the item) and int32 "index" (its place in its
	// menu) added. Y_ERROR when the item is in no menu or is disabled,
	// Y_BAD_VALUE without a message. An item without a target sends to the
	// window of the menu bar it is reached from.
	status_t Invoke(YMessage* message = nullptr) override;

protected:
	// The size of what DrawContent draws; the base measures the label in the
	// menu's font.
	virtual void GetContentSize(float* width, float* height);
	// Draws the content with the pen at the content's left top (the base
	// moves it down to the baseline and draws the label), in the menu's high
	// and low colours.
	virtual void DrawContent();
	// Draws the whole item into its frame: the background (highlighted when
	// selected), the content, the mark, the shortcut and the submenu arrow.
	virtual void Draw();
	// The selection reached or left the item: the base has it drawn again.
	virtual void Highlight(bool on);
	bool IsSelected() const;
	// Where the content starts, in the menu's coordinates.
	YPoint ContentLocation() const;

private:
	friend class YMenu;
	friend class interface_private::MenuSession;

	void _Init(const char* label, YMessage* message, char shortcut, uint32 modifiers);
	void _Changed();
	std::string _ShortcutText() const;
	status_t _Deliver(YMessage* message);

	std::string fLabel;
	std::unique_ptr<YMenu> fSubmenu;
	YMenu* fMenu;
	YRect fFrame;
	char fShortcut;
	uint32 fModifiers;
	char fTrigger;
	bool fEnabled;
	bool fMarked;
};

// A line between groups of items; never chosen. It is drawn in the style of
// the menu settings (menu_info's separator).
class YSeparatorItem : public YMenuItem
{
public:
	YSeparatorItem();
	explicit YSeparatorItem(YMessage* archive);
	virtual ~YSeparatorItem();

	static YArchivable* Instantiate(YMessage* archive);
	status_t Archive(YMessage* into, bool deep = true) const override;

	// A separator stays disabled.
	void SetEnabled(bool enabled) override;

protected:
	void GetContentSize(float* width, float* height) override;
	void Draw() override;
};
