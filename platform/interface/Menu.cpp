// Menus: their items, layout and drawing, the menu settings, and the parts of
// tracking a menu does itself (its dynamic build, passing input on to its
// session).
#include "interface/Menu.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <mutex>

#include "app/Instantiation.h"
#include "app/Message.h"
#include "interface/ArchiveClasses.h"
#include "interface/MenuItem.h"
#include "interface/MenuMetrics.h"
#include "interface/MenuSession.h"
#include "interface/MenuWindow.h"
#include "interface/Window.h"
#include "support/List.h"

using namespace interface_private;

// ---- The menu settings -------------------------------------------------------------

namespace {

// Guards both variables below. get_menu_info and set_menu_info hold it while they read or write
// them.
std::mutex sMenuInfoLock;
bool sMenuInfoSet = false;
menu_info sMenuInfo;

// Called by get_menu_info with the lock held, so it must not call back into either settings
// function: std::mutex cannot be locked twice by one thread.
menu_info DefaultMenuInfo()
{
	menu_info info;
	memset(&info, 0, sizeof(info));
	info.font_size = oz_plain_font->Size();
	oz_plain_font->GetFamilyAndStyle(&info.f_family, &info.f_style);
	info.background_color = ui_color(Y_MENU_BACKGROUND_COLOR);
	info.separator = 0;
	info.click_to_open = true;
	info.triggers_always_shown = false;
	return info;
}

} // namespace

// The defaults are built on the first call that finds nothing set. If set_menu_info ran earlier,
// they are never built. The caller gets a copy, so changing it has no effect until it is passed to
// set_menu_info.
status_t get_menu_info(menu_info* info)
{
	if (info == nullptr)
		return Y_BAD_VALUE;
	std::lock_guard<std::mutex> hold(sMenuInfoLock);
	if (!sMenuInfoSet) {
		sMenuInfo = DefaultMenuInfo();
		sMenuInfoSet = true;
	}
	*info = sMenuInfo;
	return Y_OK;
}

// Replaces the settings as a whole, so a caller who wants to change one field starts from
// get_menu_info. A font size of 0 or less, or a separator outside 0 to 2, is refused and the old
// settings stay. Menus read the settings in _Init, so those already built keep their font and
// colours.
status_t set_menu_info(menu_info* info)
{
	if (info == nullptr || info->font_size <= 0 || info->separator < 0 || info->separator > 2)
		return Y_BAD_VALUE;
	std::lock_guard<std::mutex> hold(sMenuInfoLock);
	sMenuInfo = *info;
	// The names come from the caller and may lack an end. Terminating the stored copy keeps later
	// readers inside the arrays.
	sMenuInfo.f_family[Y_FONT_FAMILY_LENGTH] = '\0';
	sMenuInfo.f_style[Y_FONT_STYLE_LENGTH] = '\0';
	sMenuInfoSet = true;
	return Y_OK;
}

// ---- Construction ------------------------------------------------------------------------

YMenu::YMenu(const char* title, menu_layout layout)
    : YView(YRect(0, 0, 0, 0), title, Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW)
{
	_Init(layout, true);
}

YMenu::YMenu(YRect frame, const char* name, uint32 resizingMode, uint32 flags, menu_layout layout,
             bool resizeToFit)
    : YView(frame, name, resizingMode, flags)
{
	_Init(layout, resizeToFit);
}

YMenu::YMenu(YMessage* archive) : YView(archive)
{
	int32 layout = Y_ITEMS_IN_COLUMN;
	if (archive != nullptr)
		archive->FindInt32("_layout", &layout);
	// Only the exact row value gives a row; a missing or unknown one falls back to a column.
	_Init(layout == Y_ITEMS_IN_ROW ? Y_ITEMS_IN_ROW : Y_ITEMS_IN_COLUMN, true);
	if (archive == nullptr)
		return;
	// The flags are read before the items are added, because AddItem looks at fRadioMode when a
	// marked item comes in.
	bool flag = false;
	if (archive->FindBool("_disable", &flag) == Y_OK)
		fEnabled = !flag;
	if (archive->FindBool("_radio", &flag) == Y_OK)
		fRadioMode = flag;
	if (archive->FindBool("_lbl_from_mrk", &flag) == Y_OK)
		fLabelFromMarked = flag;
	if (archive->FindBool("_trig_disabled", &flag) == Y_OK)
		fTriggersEnabled = !flag;
	float width = 0;
	if (archive->FindFloat("_maxwidth", &width) == Y_OK && width > 0)
		fMaxContentWidth = width;
	YMessage itemArchive;
	for (int32 i = 0; archive->FindMessage("_items", i, &itemArchive) == Y_OK; i++) {
		// AddItem takes ownership only when it succeeds, so the pointer is released only then. An
		// item that is refused is deleted here, and the loop goes on with the next one.
		std::unique_ptr<YMenuItem> item = interface_private::InstantiateAs<YMenuItem>(&itemArchive);
		if (item != nullptr && AddItem(item.get()))
			item.release();
	}
}

// Shared by the constructors. It has to run before they read anything from an archive, since it
// resets each field they may then change.
void YMenu::_Init(menu_layout layout, bool resizeToFit)
{
	fSuperitem = nullptr;
	fSelected = nullptr;
	fLayout = layout;
	fResizeToFit = resizeToFit;
	fEnabled = true;
	fRadioMode = false;
	fLabelFromMarked = false;
	fTriggersEnabled = true;
	fMaxContentWidth = 0;
	fMargins = YRect(1, 1, 1, 1);
	fPreferredWidth = 0;
	fPreferredHeight = 0;
	fTrackingHook = nullptr;
	fTrackingState = nullptr;
	fBuilding = false;
	fBuildStarted = false;
	fInBuildStep = false;
	fChangedInBuildStep = false;

	menu_info info;
	get_menu_info(&info);
	YFont font;
	font.SetFamilyAndStyle(info.f_family, info.f_style);
	font.SetSize(info.font_size);
	// Calls the view's own SetFont, not the menu's override, which would also report a change of
	// items.
	YView::SetFont(&font);
	SetViewColor(info.background_color);
	SetLowColor(info.background_color);
}

YMenu::~YMenu()
{
	// The session is told first, while the items and the selection are still in place.
	if (fSession != nullptr)
		fSession->MenuGone(this);
	// A menu deleted while it shows takes its window down with it.
	if (MenuWindow* window = dynamic_cast<MenuWindow*>(Window()); window != nullptr) {
		if (window->Lock()) {
			// The menu is taken off the window before the window quits, because this menu is
			// already being deleted and must not be torn down a second time with its window.
			window->DetachMenu();
			window->Quit();
		}
	}
	fSelected = nullptr;
	while (!fItems.empty()) {
		// The item leaves the list and loses its fMenu before it is deleted at the end of this
		// pass, so nothing its destructor runs can find it in a half-destroyed menu.
		std::unique_ptr<YMenuItem> item = std::move(fItems.back());
		fItems.pop_back();
		item->fMenu = nullptr;
	}
	// The superitem owns this menu through fSubmenu. Letting go of the pointer keeps the item from
	// deleting the menu again later.
	if (fSuperitem != nullptr)
		fSuperitem->fSubmenu.release();
}

YArchivable* YMenu::Instantiate(YMessage* archive)
{
	if (!validate_instantiation(archive, "YMenu"))
		return nullptr;
	return new YMenu(archive);
}

// Flags and the width limit are written only when they differ from what _Init sets, so a field
// missing from the archive means the default. The items go in only for a deep archive.
status_t YMenu::Archive(YMessage* into, bool deep) const
{
	status_t status = YView::Archive(into, deep);
	if (status != Y_OK)
		return status;
	AddArchiveClass(into, "YMenu", "YView");
	into->AddInt32("_layout", int32(fLayout));
	if (!fEnabled)
		into->AddBool("_disable", true);
	if (fRadioMode)
		into->AddBool("_radio", true);
	if (fLabelFromMarked)
		into->AddBool("_lbl_from_mrk", true);
	if (!fTriggersEnabled)
		into->AddBool("_trig_disabled", true);
	if (fMaxContentWidth > 0)
		into->AddFloat("_maxwidth", fMaxContentWidth);
	if (!deep)
		return Y_OK;
	for (const auto& item : fItems) {
		YMessage itemArchive;
		// An item that cannot be archived is left out, and the rest are still written in order.
		if (item->Archive(&itemArchive, true) == Y_OK)
			into->AddMessage("_items", &itemArchive);
	}
	return Y_OK;
}

// ---- Hooks -----------------------------------------------------------------------------

void YMenu::AttachedToWindow()
{
	// Changes made while the menu had no window were not laid out, so this catches up. _Layout
	// must come first: _Fit uses the preferred size it works out.
	_Layout();
	_Fit();
}

void YMenu::DetachedFromWindow()
{
	// Only the session's root thread may end it from here. A menu detached on another thread
	// leaves the session running.
	if (fSession != nullptr && fSession->OnRootThread() && !fSession->IsEnded())
		fSession->End(nullptr);
}

void YMenu::Draw(YRect update)
{
	rgb_color background = _Background();
	YRect bounds = Bounds();
	SetLowColor(background);
	for (const auto& item : fItems) {
		// Items without a valid frame, such as ones not laid out yet, are skipped along with those
		// outside the update area.
		if (item->fFrame.IsValid() && item->fFrame.Intersects(update))
			item->Draw();
	}
	// An open menu has a frame of its own.
	if (dynamic_cast<MenuWindow*>(Window()) != nullptr) {
		SetHighColor(tint_color(background, Y_DARKEN_3_TINT));
		StrokeRect(bounds);
	}
}

void YMenu::MouseDown(YPoint where)
{
	// Pressed in an open menu: its moves and release come here wherever the
	// pointer goes, and go to the session.
	SetMouseEventMask(Y_POINTER_EVENTS);
	_ForwardMouse(where);
}

void YMenu::MouseUp(YPoint where)
{
	_ForwardMouse(where);
}

void YMenu::MouseMoved(YPoint where, uint32, const YMessage*)
{
	_ForwardMouse(where);
}

// Hands a pointer event to the session. On the session's root thread this is a direct call; from
// another window's thread the same values travel in a kMenuPointer message, which MessageReceived
// passes on over there. Without a session the event is dropped.
void YMenu::_ForwardMouse(YPoint where)
{
	if (fSession == nullptr || Window() == nullptr)
		return;
	// Both stay 0 when the window has no current message or the message lacks the field.
	int32 buttons = 0;
	bigtime_t when = 0;
	if (YMessage* current = Window()->CurrentMessage()) {
		current->FindInt32("buttons", &buttons);
		current->FindInt64("when", &when);
	}
	YPoint screen = ConvertToScreen(where);
	if (fSession->OnRootThread()) {
		// The copy keeps the session alive through the call, which may end the tracking and clear
		// fSession.
		auto session = fSession;
		session->Pointer(screen, uint32(buttons), when);
		return;
	}
	YMessage message(kMenuPointer);
	message.AddPoint("screen_where", screen);
	message.AddInt32("buttons", buttons);
	message.AddInt64("when", when);
	fSession->RootTarget().SendMessage(&message, static_cast<YHandler*>(nullptr), 0);
}

// While a session runs, keys go to it by the same two routes as the pointer. Without one, or with
// no bytes, the view's normal handling applies.
void YMenu::KeyDown(const char* bytes, int32 numBytes)
{
	if (fSession == nullptr || numBytes < 1) {
		YView::KeyDown(bytes, numBytes);
		return;
	}
	int32 held = 0;
	if (Window() != nullptr && Window()->CurrentMessage() != nullptr)
		Window()->CurrentMessage()->FindInt32("modifiers", &held);
	// The bytes come with a length, so they are copied into a string that is sure to be terminated
	// before c_str() is passed on.
	std::string keys(bytes, numBytes);
	if (fSession->OnRootThread()) {
		auto session = fSession;
		session->Key(keys.c_str(), uint32(held));
		return;
	}
	YMessage message(kMenuKey);
	message.AddString("bytes", keys.c_str());
	message.AddInt32("modifiers", held);
	fSession->RootTarget().SendMessage(&message, static_cast<YHandler*>(nullptr), 0);
}

void YMenu::MessageReceived(YMessage* message)
{
	// The session's own messages stop here even when there is no session left to take them, as can
	// happen to one still queued when tracking ended. They never reach YView.
	switch (message->what) {
	case kMenuTick:
	case kMenuPointer:
	case kMenuKey:
		if (fSession != nullptr && fSession->OnRootThread()) {
			auto session = fSession;
			session->HandleMessage(message);
		}
		return;
	case kMenuActivate:
		if (fSession != nullptr && Window() != nullptr)
			Window()->Activate();
		return;
	default:
		YView::MessageReceived(message);
	}
}

// Measuring runs the full layout, so it also sets the items' frames. It works without a window,
// and either pointer may be null.
void YMenu::GetPreferredSize(float* width, float* height)
{
	_Layout();
	if (width != nullptr)
		*width = fPreferredWidth;
	if (height != nullptr)
		*height = fPreferredHeight;
}

void YMenu::ResizeToPreferred()
{
	_Layout();
	ResizeTo(fPreferredWidth, fPreferredHeight);
}

bool YMenu::AddDynamicItem(add_state)
{
	return false;
}

// ---- Items -------------------------------------------------------------------------------

bool YMenu::AddItem(YMenuItem* item)
{
	return AddItem(item, CountItems());
}

bool YMenu::AddItem(YMenuItem* item, int32 index)
{
	// An index equal to the count appends. An item that is already in a menu is refused, since two
	// menus would otherwise both own it. Whenever this returns false, the item still belongs to
	// the caller.
	if (item == nullptr || item->fMenu != nullptr || index < 0 || index > CountItems())
		return false;
	// A menu never holds the item that opens it, or one of its own supermenus.
	for (YMenu* menu = this; menu != nullptr; menu = menu->Supermenu()) {
		if (item->fSubmenu.get() == menu)
			return false;
	}
	// From here the menu owns the item and deletes it in its destructor unless RemoveItem gives it
	// back.
	fItems.insert(fItems.begin() + index, std::unique_ptr<YMenuItem>(item));
	item->fMenu = this;
	// Marked again now that fMenu is set, so that the item's SetMarked runs with its new radio
	// menu known.
	if (item->fMarked && fRadioMode)
		item->SetMarked(true);
	_ItemsChanged();
	return true;
}

bool YMenu::AddItem(YMenu* submenu)
{
	return AddItem(submenu, CountItems());
}

bool YMenu::AddItem(YMenu* submenu, int32 index)
{
	// A menu hangs from one item at most, so one that already has a superitem is refused.
	if (submenu == nullptr || submenu->fSuperitem != nullptr || submenu == this)
		return false;
	YMenuItem* item = new YMenuItem(submenu, nullptr);
	if (AddItem(item, index))
		return true;
	// The submenu stays the caller's.
	item->fSubmenu.release();
	// The item is deleted next. Without this the submenu would keep a pointer to it, and its
	// destructor would write through that pointer.
	submenu->fSuperitem = nullptr;
	delete item;
	return false;
}

// Adds the items in list order: with index 1, the first lands at 1 and the second at 2. It stops
// at the first item refused; those added before it stay in the menu, and the rest remain the
// caller's.
bool YMenu::AddList(YList* list, int32 index)
{
	if (list == nullptr || index < 0 || index > CountItems())
		return false;
	for (int32 i = 0; i < list->CountItems(); i++) {
		YMenuItem* item = static_cast<YMenuItem*>(list->ItemAt(i));
		if (!AddItem(item, index))
			return false;
		index++;
	}
	return true;
}

bool YMenu::AddSeparatorItem()
{
	return AddItem(new YSeparatorItem);
}

bool YMenu::RemoveItem(YMenuItem* item)
{
	int32 index = IndexOf(item);
	if (index < 0)
		return false;
	RemoveItem(index);
	return true;
}

// Gives the item back to the caller, who then owns it and may add it to another menu. An index out
// of range returns null and changes nothing.
YMenuItem* YMenu::RemoveItem(int32 index)
{
	if (index < 0 || index >= CountItems())
		return nullptr;
	// Released before the erase, which would otherwise delete the item along with its entry.
	YMenuItem* item = fItems[index].release();
	fItems.erase(fItems.begin() + index);
	if (fSelected == item)
		fSelected = nullptr;
	item->fMenu = nullptr;
	item->fFrame = YRect();
	_ItemsChanged();
	return item;
}

bool YMenu::RemoveItems(int32 index, int32 count, bool deleteItems)
{
	if (index < 0 || count < 0 || index + count > CountItems())
		return false;
	for (int32 i = 0; i < count; i++) {
		// The index stays the same because each removal moves the following items down by one.
		YMenuItem* item = RemoveItem(index);
		if (deleteItems)
			delete item;
	}
	return true;
}

YMenuItem* YMenu::ItemAt(int32 index) const
{
	return index >= 0 && index < CountItems() ? fItems[index].get() : nullptr;
}

YMenu* YMenu::SubmenuAt(int32 index) const
{
	YMenuItem* item = ItemAt(index);
	return item != nullptr ? item->Submenu() : nullptr;
}

int32 YMenu::CountItems() const
{
	return int32(fItems.size());
}

// Compares pointers, not labels. A null item gives -1, as no entry in the list is null.
int32 YMenu::IndexOf(const YMenuItem* item) const
{
	for (size_t i = 0; i < fItems.size(); i++) {
		if (fItems[i].get() == item)
			return int32(i);
	}
	return -1;
}

int32 YMenu::IndexOf(const YMenu* submenu) const
{
	for (size_t i = 0; i < fItems.size(); i++) {
		// The null check matters: a plain item has a null Submenu(), so searching for null would
		// otherwise match it.
		if (submenu != nullptr && fItems[i]->Submenu() == submenu)
			return int32(i);
	}
	return -1;
}

// Searches depth first: an item is tested before its submenu, and that submenu before the next
// item. The first match wins when several items share a command.
YMenuItem* YMenu::FindItem(uint32 command) const
{
	for (const auto& item : fItems) {
		if (item->Message() != nullptr && item->Message()->what == command)
			return item.get();
		if (item->Submenu() != nullptr) {
			if (YMenuItem* found = item->Submenu()->FindItem(command))
				return found;
		}
	}
	return nullptr;
}

YMenuItem* YMenu::FindItem(const char* label) const
{
	if (label == nullptr)
		return nullptr;
	for (const auto& item : fItems) {
		if (strcmp(item->Label(), label) == 0)
			return item.get();
		if (item->Submenu() != nullptr) {
			if (YMenuItem* found = item->Submenu()->FindItem(label))
				return found;
		}
	}
	return nullptr;
}

YMenuItem* YMenu::FindMarked() const
{
	for (const auto& item : fItems) {
		if (item->IsMarked())
			return item.get();
	}
	return nullptr;
}

// With nothing marked, FindMarked returns null and IndexOf turns that into -1.
int32 YMenu::FindMarkedIndex() const
{
	return IndexOf(FindMarked());
}

status_t YMenu::SetTargetForItems(YHandler* target)
{
	status_t result = Y_OK;
	for (const auto& item : fItems) {
		status_t status = item->SetTarget(target);
		// One failure does not stop the loop; the remaining items still get the target, and the
		// last error is the one returned.
		if (status != Y_OK)
			result = status;
	}
	return result;
}

status_t YMenu::SetTargetForItems(YMessenger messenger)
{
	for (const auto& item : fItems)
		item->SetTarget(messenger);
	return Y_OK;
}

// ---- Behaviour and looks -------------------------------------------------------------------

void YMenu::SetEnabled(bool enabled)
{
	if (enabled == fEnabled)
		return;
	fEnabled = enabled;
	if (Window() != nullptr)
		Invalidate();
	// The item that opens this menu is redrawn too, if the menu holding it is in a window.
	if (fSuperitem != nullptr && fSuperitem->fMenu != nullptr &&
	    fSuperitem->fMenu->Window() != nullptr)
		fSuperitem->fMenu->Invalidate(fSuperitem->fFrame);
}

// Disabling a menu disables its whole chain of submenus: the answer is true only if this menu and
// each supermenu above it are enabled.
bool YMenu::IsEnabled() const
{
	if (!fEnabled)
		return false;
	YMenu* super = Supermenu();
	return super == nullptr || super->IsEnabled();
}

// Taking the label from the marked item needs radio mode, so turning radio mode off clears that as
// well. SetLabelFromMarked turns it on for the same reason.
void YMenu::SetRadioMode(bool on)
{
	fRadioMode = on;
	if (!on)
		fLabelFromMarked = false;
}

bool YMenu::IsRadioMode() const
{
	return fRadioMode;
}

void YMenu::SetLabelFromMarked(bool on)
{
	fLabelFromMarked = on;
	if (on)
		fRadioMode = true;
	if (on && fSuperitem != nullptr) {
		if (YMenuItem* marked = FindMarked())
			fSuperitem->SetLabel(marked->Label());
	}
}

bool YMenu::IsLabelFromMarked() const
{
	return fLabelFromMarked;
}

void YMenu::SetTriggersEnabled(bool on)
{
	fTriggersEnabled = on;
}

bool YMenu::AreTriggersEnabled() const
{
	return fTriggersEnabled;
}

// 0 means no limit, and a negative width is stored as 0.
void YMenu::SetMaxContentWidth(float width)
{
	fMaxContentWidth = std::max(width, 0.0f);
	_ItemsChanged();
}

float YMenu::MaxContentWidth() const
{
	return fMaxContentWidth;
}

void YMenu::SetFont(const YFont* font, uint32 properties)
{
	YView::SetFont(font, properties);
	_ItemsChanged();
}

// Null also when the superitem exists but has not been added to a menu.
YMenu* YMenu::Supermenu() const
{
	return fSuperitem != nullptr ? fSuperitem->fMenu : nullptr;
}

YMenuItem* YMenu::Superitem() const
{
	return fSuperitem;
}

menu_layout YMenu::Layout() const
{
	return fLayout;
}

void YMenu::SetTrackingHook(menu_tracking_hook hook, void* state)
{
	fTrackingHook = hook;
	fTrackingState = state;
}

void YMenu::SetItemMargins(float left, float top, float right, float bottom)
{
	fMargins = YRect(left, top, right, bottom);
	_ItemsChanged();
}

void YMenu::GetItemMargins(float* left, float* top, float* right, float* bottom) const
{
	if (left != nullptr)
		*left = fMargins.left;
	if (top != nullptr)
		*top = fMargins.top;
	if (right != nullptr)
		*right = fMargins.right;
	if (bottom != nullptr)
		*bottom = fMargins.bottom;
}

// Lays out at once, even during a build step. Code that changes items should go through
// _ItemsChanged, which can put the work off.
void YMenu::InvalidateLayout()
{
	_Layout();
	_Fit();
	if (Window() != nullptr)
		Invalidate();
}

// ---- Layout ----------------------------------------------------------------------------------

void YMenu::_ItemsChanged()
{
	// A menu that shows nowhere is laid out when it is attached or measured;
	// one that fills itself is laid out once after each step of its build,
	// however many items the step added.
	if (fInBuildStep)
		fChangedInBuildStep = true;
	else if (Window() != nullptr)
		InvalidateLayout();
}

rgb_color YMenu::_Background() const
{
	return ViewColor() == Y_TRANSPARENT_COLOR ? LowColor() : ViewColor();
}

// Leading is not counted. An ascent of 9.3 and a descent of 2.4 give 11.7, rounded up to 12.
float YMenu::_FontHeight() const
{
	font_height height;
	GetFontHeight(&height);
	return std::ceil(height.ascent + height.descent);
}

void YMenu::_Layout()
{
	float fontHeight = _FontHeight();
	if (fLayout == Y_ITEMS_IN_ROW)
		_LayoutRow(fontHeight);
	else
		_LayoutColumn(fontHeight);
}

// Works in two passes, because all items share one width that is known only after the widest
// content and the widest shortcut have been measured. The second pass then stacks the frames.
void YMenu::_LayoutColumn(float fontHeight)
{
	float widest = 0, shortcutWidth = 0;
	bool anySubmenu = false;
	std::vector<float> heights;
	for (const auto& item : fItems) {
		float width = 0, height = 0;
		item->GetContentSize(&width, &height);
		if (fMaxContentWidth > 0)
			width = std::min(width, fMaxContentWidth);
		widest = std::max(widest, std::ceil(width));
		heights.push_back(std::ceil(height) + 2 * kMenuItemVerticalPad);
		std::string shortcut = item->_ShortcutText();
		if (!shortcut.empty())
			shortcutWidth = std::max(shortcutWidth, std::ceil(StringWidth(shortcut.c_str())));
		anySubmenu |= item->Submenu() != nullptr;
	}
	// Room for shortcuts and submenu arrows is added for the whole column as soon as one item
	// needs it, which keeps the columns aligned.
	float itemWidth = kMenuMarkArea + widest + kMenuRightPad;
	if (shortcutWidth > 0)
		itemWidth += kMenuShortcutGap + shortcutWidth;
	if (anySubmenu)
		itemWidth += kMenuArrowArea;
	itemWidth = std::max(itemWidth, kMenuMinimumItemWidth);
	float y = fMargins.top;
	for (size_t i = 0; i < fItems.size(); i++) {
		// Frames include their last pixel, hence the - 1. With a top margin of 1 and heights of 18
		// and 9, the items cover 1 to 18 and 19 to 27, and y ends at 28.
		fItems[i]->fFrame =
		    YRect(fMargins.left, y, fMargins.left + itemWidth - 1, y + heights[i] - 1);
		y += heights[i];
	}
	// An empty menu still shows as a strip.
	if (fItems.empty())
		y += std::ceil(fontHeight / 2);
	fPreferredWidth = fMargins.left + itemWidth + fMargins.right - 1;
	// The size follows the same rule, one less than the pixels covered. In that example, with a
	// bottom margin of 1, it is 28 + 1 - 1 = 28: rows 0 to 28, the last being the margin.
	fPreferredHeight = y + fMargins.bottom - 1;
}

// Each item keeps its own width, but all get the height of the tallest, so the frames can be set
// only after all have been measured.
void YMenu::_LayoutRow(float fontHeight)
{
	// Starts from the font's height, so a bar without items still has a usable height.
	float height = fontHeight + 2 * kMenuBarVerticalPad;
	std::vector<float> widths;
	for (const auto& item : fItems) {
		float width = 0, contentHeight = 0;
		item->GetContentSize(&width, &contentHeight);
		if (fMaxContentWidth > 0)
			width = std::min(width, fMaxContentWidth);
		widths.push_back(std::ceil(width) + 2 * kMenuBarItemPad);
		height = std::max(height, std::ceil(contentHeight) + 2 * kMenuBarVerticalPad);
	}
	float x = fMargins.left;
	for (size_t i = 0; i < fItems.size(); i++) {
		// With a left margin of 1 and widths of 40 and 30, the frames span 1 to 40 and 41 to 70,
		// and x ends at 71.
		fItems[i]->fFrame = YRect(x, fMargins.top, x + widths[i] - 1, fMargins.top + height - 1);
		x += widths[i];
	}
	fPreferredWidth = x + fMargins.right - 1;
	fPreferredHeight = fMargins.top + height + fMargins.bottom - 1;
}

// Applies the size from the last _Layout. A menu in a MenuWindow leaves the sizing to that window;
// otherwise the view resizes itself, provided it was asked to and has a parent.
void YMenu::_Fit()
{
	if (MenuWindow* window = dynamic_cast<MenuWindow*>(Window()); window != nullptr) {
		window->Fit();
		return;
	}
	if (!fResizeToFit || Parent() == nullptr)
		return;
	// A bar that follows both sides of its parent keeps the width it is given.
	bool keepsWidth = (ResizingMode() & 0x0F0F) == (Y_FOLLOW_LEFT_RIGHT & 0x0F0F);
	float width = keepsWidth ? Frame().Width() : fPreferredWidth;
	// Resizes only on a real difference, which spares needless resizing after each layout.
	if (width != Frame().Width() || fPreferredHeight != Frame().Height())
		ResizeTo(width, fPreferredHeight);
}

// ---- Selection -------------------------------------------------------------------------------

bool YMenu::_IsSelectable(const YMenuItem* item)
{
	// Also accepts null, so callers can pass the result of ItemAt unchecked.
	return item != nullptr && item->IsEnabled() &&
	       dynamic_cast<const YSeparatorItem*>(item) == nullptr;
}

YMenuItem* YMenu::_ItemAt(YPoint where) const
{
	for (const auto& item : fItems) {
		if (item->fFrame.IsValid() && item->fFrame.Contains(where))
			return item.get();
	}
	return nullptr;
}

// A null item clears the selection. Selecting the current item again does nothing, so it is not
// highlighted twice.
void YMenu::_Select(YMenuItem* item)
{
	if (item == fSelected)
		return;
	YMenuItem* old = fSelected;
	// Changed before the Highlight calls, so whatever they run already sees the new selection.
	fSelected = item;
	if (old != nullptr)
		old->Highlight(false);
	if (item != nullptr)
		item->Highlight(true);
}

// Finds the next item to select in the direction of step, 1 or -1, wrapping at the ends. The last
// try is the starting item itself, so a menu with one selectable item returns it; null means there
// is none.
YMenuItem* YMenu::_NextSelectable(YMenuItem* from, int32 step) const
{
	int32 count = CountItems();
	if (count == 0)
		return nullptr;
	int32 start = IndexOf(from);
	// With no starting item the search begins just outside the list, so step 1 tries index 0 first
	// and step -1 the last one.
	if (start < 0)
		start = step > 0 ? -1 : count;
	for (int32 n = 1; n <= count; n++) {
		// Adding count before the second % handles negative values. With 3 items, going back from
		// 0 gives -1 % 3 = -1, then 2; going on from 2 gives 3 % 3 = 0.
		int32 index = ((start + step * n) % count + count) % count;
		if (_IsSelectable(ItemAt(index)))
			return ItemAt(index);
	}
	return nullptr;
}

// An item that opens a submenu is never marked by being chosen. The item must not be null.
void YMenu::_MarkChosen(YMenuItem* item)
{
	if (!fRadioMode || item->Submenu() != nullptr)
		return;
	item->SetMarked(true);
	if (fLabelFromMarked && fSuperitem != nullptr)
		fSuperitem->SetLabel(item->Label());
}

// ---- The dynamic build -----------------------------------------------------------------------

void YMenu::_StartBuild()
{
	// Only arms the build. The items are added by later _BuildStep calls, which go on until one
	// returns false.
	fBuilding = true;
	fBuildStarted = false;
}

// Runs one step of the build and returns whether more is to come. The first call passes
// Y_INITIAL_ADD and later ones Y_PROCESSING. With the base AddDynamicItem, which returns false,
// the build ends after one step.
bool YMenu::_BuildStep()
{
	if (!fBuilding)
		return false;
	add_state state = fBuildStarted ? Y_PROCESSING : Y_INITIAL_ADD;
	fBuildStarted = true;
	// While this is set, _ItemsChanged only records that something changed, so a step adding 50
	// items costs one layout instead of 50.
	fInBuildStep = true;
	fChangedInBuildStep = false;
	bool more = AddDynamicItem(state);
	fInBuildStep = false;
	fBuilding = more;
	// A step that changed nothing costs no layout and no drawing.
	if (fChangedInBuildStep || !more)
		InvalidateLayout();
	return more;
}

void YMenu::_AbortBuild()
{
	if (!fBuilding)
		return;
	// Cleared before the hook is called, so a second abort or a late _BuildStep does nothing.
	fBuilding = false;
	// A build that never began has nothing to undo.
	if (fBuildStarted)
		AddDynamicItem(Y_ABORT);
}
