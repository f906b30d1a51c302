// Menu items and separators: their state, how they measure and draw
// themselves in their menu, and how they are invoked.
#include "interface/MenuItem.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "app/Application.h"
#include "app/Instantiation.h"
#include "app/Message.h"
#include "interface/ArchiveClasses.h"
#include "interface/Menu.h"
#include "interface/MenuMetrics.h"
#include "interface/MenuWindow.h"
#include "interface/Window.h"
#include "support/String.h"

using namespace interface_private;

namespace {

const uint32 kShortcutModifiers =
    Y_SHIFT_KEY | Y_COMMAND_KEY | Y_CONTROL_KEY | Y_OPTION_KEY | Y_MENU_KEY;

// Keys without a character of their own, by the names the user's keyboard
// gives them.
const char* KeyName(char key)
{
	switch (key) {
	case Y_BACKSPACE:
		return "Backspace";
	case Y_ENTER:
		return "Enter";
	case Y_TAB:
		return "Tab";
	case Y_ESCAPE:
		return "Esc";
	case Y_SPACE:
		return "Space";
	case Y_DELETE:
		return "Del";
	case Y_INSERT:
		return "Ins";
	case Y_HOME:
		return "Home";
	case Y_END:
		return "End";
	case Y_PAGE_UP:
		return "PgUp";
	case Y_PAGE_DOWN:
		return "PgDown";
	case Y_LEFT_ARROW:
		return "Left";
	case Y_RIGHT_ARROW:
		return "Right";
	case Y_UP_ARROW:
		return "Up";
	case Y_DOWN_ARROW:
		return "Down";
	default:
		return nullptr;
	}
}

} // namespace

// ---- Construction ----------------------------------------------------------------------

YMenuItem::YMenuItem(const char* label, YMessage* message, char shortcut, uint32 modifiers)
{
	_Init(label, message, shortcut, modifiers);
}

YMenuItem::YMenuItem(YMenu* submenu, YMessage* message)
{
	_Init(submenu != nullptr ? submenu->Name() : nullptr, message, 0, 0);
	if (submenu != nullptr && submenu->fSuperitem == nullptr) {
		fSubmenu.reset(submenu);
		submenu->fSuperitem = this;
	}
}

YMenuItem::YMenuItem(YMessage* archive) : YArchivable(archive)
{
	const char* label = nullptr;
	int32 shortcut = 0, modifiers = 0;
	YMessage* message = nullptr;
	if (archive != nullptr) {
		archive->FindString("_label", &label);
		archive->FindInt32("_shortcut", &shortcut);
		archive->FindInt32("_mods", &modifiers);
		YMessage model;
		if (archive->FindMessage("_msg", &model) == Y_OK)
			message = new YMessage(model);
	}
	_Init(label, message, char(shortcut), uint32(modifiers));
	if (archive == nullptr)
		return;
	int32 trigger = 0;
	bool flag = false;
	if (archive->FindInt32("_trigger", &trigger) == Y_OK)
		fTrigger = char(trigger);
	if (archive->FindBool("_disable", &flag) == Y_OK)
		fEnabled = !flag;
	if (archive->FindBool("_marked", &flag) == Y_OK)
		fMarked = flag;
	YMessage submenuArchive;
	if (archive->FindMessage("_submenu", &submenuArchive) == Y_OK) {
		fSubmenu = interface_private::InstantiateAs<YMenu>(&submenuArchive);
		if (fSubmenu != nullptr)
			fSubmenu->fSuperitem = this;
	}
}

void YMenuItem::_Init(const char* label, YMessage* message, char shortcut, uint32 modifiers)
{
	fLabel = label != nullptr ? label : "";
	SetMessage(message);
	fMenu = nullptr;
	fFrame = YRect();
	fShortcut = 0;
	fModifiers = 0;
	fTrigger = 0;
	fEnabled = true;
	fMarked = false;
	if (shortcut != 0) {
		fShortcut = shortcut;
		fModifiers = (modifiers & kShortcutModifiers) | Y_COMMAND_KEY;
	}
}

YMenuItem::~YMenuItem()
{
	if (fMenu != nullptr)
		fMenu->RemoveItem(this);
	if (fSubmenu != nullptr)
		fSubmenu->fSuperitem = nullptr;
}

YArchivable* YMenuItem::Instantiate(YMessage* archive)
{
	if (!validate_instantiation(archive, "YMenuItem"))
		return nullptr;
	return new YMenuItem(archive);
}

status_t YMenuItem::Archive(YMessage* into, bool deep) const
{
	status_t status = YArchivable::Archive(into, deep);
	if (status != Y_OK)
		return status;
	AddArchiveClass(into, "YMenuItem", nullptr);
	into->AddString("_label", fLabel.c_str());
	if (Message() != nullptr)
		into->AddMessage("_msg", Message());
	if (fShortcut != 0) {
		into->AddInt32("_shortcut", fShortcut);
		into->AddInt32("_mods", int32(fModifiers));
	}
	if (fTrigger != 0)
		into->AddInt32("_trigger", fTrigger);
	if (!fEnabled)
		into->AddBool("_disable", true);
	if (fMarked)
		into->AddBool("_marked", true);
	if (deep && fSubmenu != nullptr) {
		YMessage submenu;
		if (fSubmenu->Archive(&submenu, true) == Y_OK)
			into->AddMessage("_submenu", &submenu);
	}
	return Y_OK;
}

// ---- State ---------------------------------------------------------------------------------

void YMenuItem::_Changed()
{
	if (fMenu != nullptr)
		fMenu->_ItemsChanged();
}

void YMenuItem::SetLabel(const char* label)
{
	std::string text = label != nullptr ? label : "";
	if (text == fLabel)
		return;
	fLabel = text;
	_Changed();
}

void YMenuItem::SetEnabled(bool enabled)
{
	if (enabled == fEnabled)
		return;
	fEnabled = enabled;
	if (fMenu != nullptr) {
		if (!enabled && fMenu->fSelected == this)
			fMenu->_Select(nullptr);
		if (fMenu->Window() != nullptr)
			fMenu->Invalidate(fFrame);
	}
}

void YMenuItem::SetMarked(bool marked)
{
	if (marked && fMenu != nullptr && fMenu->IsRadioMode()) {
		for (int32 i = 0; YMenuItem* other = fMenu->ItemAt(i); i++) {
			if (other != this && other->fMarked) {
				other->fMarked = false;
				if (fMenu->Window() != nullptr)
					fMenu->Invalidate(other->fFrame);
			}
		}
	}
	if (marked == fMarked)
		return;
	fMarked = marked;
	if (fMenu != nullptr && fMenu->Window() != nullptr)
		fMenu->Invalidate(fFrame);
}

void YMenuItem::SetTrigger(char trigger)
{
	fTrigger = trigger;
}

void YMenuItem::SetShortcut(char shortcut, uint32 modifiers)
{
	fShortcut = shortcut;
	fModifiers = shortcut != 0 ? (modifiers & kShortcutModifiers) | Y_COMMAND_KEY : 0;
	_Changed();
}

const char* YMenuItem::Label() const
{
	return fLabel.c_str();
}

bool YMenuItem::IsEnabled() const
{
	if (!fEnabled)
		return false;
	if (fSubmenu != nullptr && !fSubmenu->fEnabled)
		return false;
	return fMenu == nullptr || fMenu->IsEnabled();
}

bool YMenuItem::IsMarked() const
{
	return fMarked;
}

char YMenuItem::Trigger() const
{
	return fTrigger;
}

char YMenuItem::Shortcut(uint32* modifiers) const
{
	if (modifiers != nullptr)
		*modifiers = fModifiers;
	return fShortcut;
}

YMenu* YMenuItem::Submenu() const
{
	return fSubmenu.get();
}

YMenu* YMenuItem::Menu() const
{
	return fMenu;
}

YRect YMenuItem::Frame() const
{
	return fFrame;
}

bool YMenuItem::IsSelected() const
{
	return fMenu != nullptr && fMenu->fSelected == this;
}

YPoint YMenuItem::ContentLocation() const
{
	if (fMenu != nullptr && fMenu->Layout() == Y_ITEMS_IN_ROW)
		return YPoint(fFrame.left + kMenuBarItemPad, fFrame.top + kMenuBarVerticalPad);
	return YPoint(fFrame.left + kMenuMarkArea, fFrame.top + kMenuItemVerticalPad);
}

// ---- Invoking ---------------------------------------------------------------------------

status_t YMenuItem::Invoke(YMessage* message)
{
	if (fMenu == nullptr || !IsEnabled())
		return Y_ERROR;
	YMessage* model = message != nullptr ? message : Message();
	if (model == nullptr)
		return Y_BAD_VALUE;
	YMessage copy(*model);
	copy.AddInt64("when", system_time());
	copy.AddPointer("source", this);
	copy.AddInt32("index", fMenu->IndexOf(this));
	return _Deliver(&copy);
}

status_t YMenuItem::_Deliver(YMessage* message)
{
	if (Messenger().IsValid())
		return YInvoker::Invoke(message);
	// Without a target, the message goes to the window of the menu bar (or
	// other menu in an ordinary window) the item is reached from.
	YMenu* top = fMenu;
	while (top->Supermenu() != nullptr)
		top = top->Supermenu();
	YWindow* window = top->Window();
	if (window == nullptr || dynamic_cast<MenuWindow*>(window) != nullptr)
		return Y_BAD_HANDLER;
	YHandler* replyHandler = HandlerForReply();
	YMessenger replyTo = replyHandler != nullptr ? YMessenger(replyHandler) : oz_app_messenger;
	return YMessenger(window, window).SendMessage(message, replyTo, Timeout());
}

// ---- Drawing ----------------------------------------------------------------------------

std::string YMenuItem::_ShortcutText() const
{
	if (fShortcut == 0)
		return std::string();
	std::string text;
	if (fModifiers & Y_CONTROL_KEY)
		text += "Super+";
	if (fModifiers & Y_COMMAND_KEY)
		text += "Ctrl+";
	if (fModifiers & Y_OPTION_KEY)
		text += "Alt+";
	if (fModifiers & Y_SHIFT_KEY)
		text += "Shift+";
	if (fModifiers & Y_MENU_KEY)
		text += "Menu+";
	if (const char* name = KeyName(fShortcut))
		text += name;
	else
		text += char(toupper(uint8(fShortcut)));
	return text;
}

void YMenuItem::GetContentSize(float* width, float* height)
{
	float w = 0, h = 0;
	if (fMenu != nullptr) {
		w = fMenu->StringWidth(fLabel.c_str());
		h = fMenu->_FontHeight();
	}
	if (width != nullptr)
		*width = w;
	if (height != nullptr)
		*height = h;
}

void YMenuItem::DrawContent()
{
	if (fMenu == nullptr)
		return;
	font_height height;
	fMenu->GetFontHeight(&height);
	fMenu->MovePenBy(0, std::ceil(height.ascent));
	float limit = fMenu->MaxContentWidth();
	if (limit > 0 && fMenu->StringWidth(fLabel.c_str()) > limit) {
		YString shortened(fLabel.c_str());
		fMenu->TruncateString(&shortened, Y_TRUNCATE_END, limit);
		fMenu->DrawString(shortened.String());
	} else {
		fMenu->DrawString(fLabel.c_str());
	}
}

void YMenuItem::Draw()
{
	YMenu* menu = fMenu;
	if (menu == nullptr || !fFrame.IsValid())
		return;
	bool enabled = IsEnabled();
	bool selected = IsSelected() && enabled;
	rgb_color background = menu->_Background();
	rgb_color fill = selected ? ui_color(Y_MENU_SELECTION_BACKGROUND_COLOR) : background;
	rgb_color text = selected  ? ui_color(Y_MENU_SELECTED_ITEM_TEXT_COLOR)
	                 : enabled ? ui_color(Y_MENU_ITEM_TEXT_COLOR)
	                           : tint_color(background, Y_DISABLED_LABEL_TINT);

	menu->PushState();
	menu->SetDrawingMode(Y_OP_COPY);
	menu->SetHighColor(fill);
	menu->FillRect(fFrame);
	menu->SetLowColor(fill);
	menu->SetHighColor(text);
	menu->MovePenTo(ContentLocation());
	DrawContent();
	menu->PopState();

	if (menu->Layout() == Y_ITEMS_IN_ROW)
		return;
	menu->PushState();
	menu->SetDrawingMode(Y_OP_COPY);
	menu->SetHighColor(text);
	menu->SetLowColor(fill);
	float middle = std::floor((fFrame.top + fFrame.bottom) / 2);
	if (fMarked) {
		float x = fFrame.left + 4;
		menu->SetPenSize(2);
		menu->StrokeLine(YPoint(x, middle), YPoint(x + 3, middle + 3));
		menu->StrokeLine(YPoint(x + 3, middle + 3), YPoint(x + 8, middle - 3));
		menu->SetPenSize(1);
	}
	float right = fFrame.right - kMenuRightPad + 4;
	if (fSubmenu != nullptr) {
		float tip = fFrame.right - 5;
		menu->FillTriangle(YPoint(tip - 4, middle - 4), YPoint(tip, middle),
		                   YPoint(tip - 4, middle + 4));
		right = fFrame.right - kMenuArrowArea;
	}
	std::string shortcut = _ShortcutText();
	if (!shortcut.empty()) {
		font_height height;
		menu->GetFontHeight(&height);
		float width = menu->StringWidth(shortcut.c_str());
		menu->DrawString(shortcut.c_str(), YPoint(std::floor(right - width),
		                                          ContentLocation().y + std::ceil(height.ascent)));
	}
	menu->PopState();
}

void YMenuItem::Highlight(bool)
{
	if (fMenu != nullptr && fMenu->Window() != nullptr)
		fMenu->Invalidate(fFrame);
}

// ---- Separators ----------------------------------------------------------------------------

YSeparatorItem::YSeparatorItem() : YMenuItem("", nullptr)
{
	YMenuItem::SetEnabled(false);
}

YSeparatorItem::YSeparatorItem(YMessage* archive) : YMenuItem(archive)
{
	YMenuItem::SetEnabled(false);
}

YSeparatorItem::~YSeparatorItem() {}

YArchivable* YSeparatorItem::Instantiate(YMessage* archive)
{
	if (!validate_instantiation(archive, "YSeparatorItem"))
		return nullptr;
	return new YSeparatorItem(archive);
}

status_t YSeparatorItem::Archive(YMessage* into, bool deep) const
{
	status_t status = YMenuItem::Archive(into, deep);
	if (status == Y_OK)
		AddArchiveClass(into, "YSeparatorItem", "YMenuItem");
	return status;
}

void YSeparatorItem::SetEnabled(bool) {}

void YSeparatorItem::GetContentSize(float* width, float* height)
{
	if (width != nullptr)
		*width = 0;
	if (height != nullptr)
		*height = kMenuSeparatorHeight;
}

void YSeparatorItem::Draw()
{
	YMenu* menu = Menu();
	if (menu == nullptr || !Frame().IsValid())
		return;
	YRect frame = Frame();
	menu_info info;
	get_menu_info(&info);
	rgb_color background = menu->_Background();
	menu->PushState();
	menu->SetDrawingMode(Y_OP_COPY);
	menu->SetHighColor(background);
	menu->FillRect(frame);
	float inset = info.separator == 0 ? 1 : 10;
	int32 rows = info.separator == 2 ? 3 : 2;
	float middle = std::floor((frame.top + frame.bottom) / 2) - (rows == 3 ? 1 : 0);
	for (int32 row = 0; row < rows; row++) {
		// A dark line over a light one: a groove.
		menu->SetHighColor(
		    tint_color(background, row % 2 == 0 ? Y_DARKEN_2_TINT : Y_LIGHTEN_2_TINT));
		float in = rows == 3 ? inset + row : inset;
		menu->StrokeLine(YPoint(frame.left + in, middle + row),
		                 YPoint(frame.right - in, middle + row));
	}
	menu->PopState();
}
