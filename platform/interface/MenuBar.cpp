// Menu bars: opening their menus from a press or Command+Escape, the key menu
// bar's shortcuts, and what the window tells an open bar (keys, clicks
// elsewhere, losing the focus).
#include "interface/MenuBar.h"

#include <cctype>

#include "app/AppDefs.h"
#include "app/Instantiation.h"
#include "app/Message.h"
#include "app/MessageFilter.h"
#include "interface/ArchiveClasses.h"
#include "interface/InputState.h"
#include "interface/MenuItem.h"
#include "interface/MenuSession.h"
#include "interface/Window.h"

using namespace interface_private;

namespace {

const uint32 kShortcutModifiers =
    Y_SHIFT_KEY | Y_COMMAND_KEY | Y_CONTROL_KEY | Y_OPTION_KEY | Y_MENU_KEY;

} // namespace

// Sees the window's messages before its views do: while a menu of the bar is
// open, keys go to the menus and a click elsewhere in the window closes them;
// otherwise the key menu bar takes the shortcuts of its items.
class YMenuBar::WindowFilter : public YMessageFilter
{
public:
	explicit WindowFilter(YMenuBar* bar) : YMessageFilter(Y_ANY_DELIVERY, Y_ANY_SOURCE), fBar(bar)
	{
	}

	filter_result Filter(YMessage* message, YHandler** target) override
	{
		std::shared_ptr<MenuSession> session = fBar->fSession;
		bool open = session != nullptr && !session->IsEnded();
		switch (message->what) {
		case Y_KEY_DOWN: {
			if (!open)
				return fBar->_HandleShortcut(message) ? Y_SKIP_MESSAGE : Y_DISPATCH_MESSAGE;
			const char* bytes = nullptr;
			int32 held = 0;
			if (message->FindString("bytes", &bytes) == Y_OK) {
				message->FindInt32("modifiers", &held);
				session->Key(bytes, uint32(held));
			}
			return Y_SKIP_MESSAGE;
		}
		case Y_MOUSE_DOWN:
			// A press on another view of the window ends the menus and
			// still reaches that view.
			if (open && *target != fBar) {
				YPoint screen;
				int32 buttons = Y_PRIMARY_MOUSE_BUTTON;
				bigtime_t when = 0;
				message->FindInt32("buttons", &buttons);
				message->FindInt64("when", &when);
				if (message->FindPoint("screen_where", &screen) == Y_OK)
					session->Pointer(screen, uint32(buttons), when);
			}
			return Y_DISPATCH_MESSAGE;
		case Y_WINDOW_ACTIVATED: {
			bool active = true;
			message->FindBool("active", &active);
			if (open && !active)
				session->FocusLost();
			else if (open)
				session->FocusRegained();
			return Y_DISPATCH_MESSAGE;
		}
		default:
			return Y_DISPATCH_MESSAGE;
		}
	}

private:
	YMenuBar* fBar;
};

YMenuBar::YMenuBar(YRect frame, const char* name, uint32 resizingMode, menu_layout layout,
                   bool resizeToFit)
    : YMenu(frame, name, resizingMode, Y_WILL_DRAW | Y_FRAME_EVENTS, layout, resizeToFit),
      fFilter(nullptr)
{
	SetItemMargins(1, 0, 1, 1);
}

YMenuBar::YMenuBar(YMessage* archive) : YMenu(archive), fFilter(nullptr)
{
	bool resizeToFit = true;
	if (archive != nullptr && archive->FindBool("_rsize_to_fit", &resizeToFit) == Y_OK)
		fResizeToFit = resizeToFit;
	int32 layout = Y_ITEMS_IN_ROW;
	if (archive != nullptr)
		archive->FindInt32("_layout", &layout);
	fLayout = layout == Y_ITEMS_IN_COLUMN ? Y_ITEMS_IN_COLUMN : Y_ITEMS_IN_ROW;
	SetItemMargins(1, 0, 1, 1);
}

YMenuBar::~YMenuBar() {}

YArchivable* YMenuBar::Instantiate(YMessage* archive)
{
	if (!validate_instantiation(archive, "YMenuBar"))
		return nullptr;
	return new YMenuBar(archive);
}

status_t YMenuBar::Archive(YMessage* into, bool deep) const
{
	status_t status = YMenu::Archive(into, deep);
	if (status != Y_OK)
		return status;
	AddArchiveClass(into, "YMenuBar", "YMenu");
	into->AddBool("_rsize_to_fit", fResizeToFit);
	return Y_OK;
}

void YMenuBar::AttachedToWindow()
{
	YWindow* window = Window();
	if (window->KeyMenuBar() == nullptr)
		window->SetKeyMenuBar(this);
	fFilter = new WindowFilter(this);
	window->AddCommonFilter(fFilter);
	YMenu::AttachedToWindow();
}

void YMenuBar::DetachedFromWindow()
{
	YMenu::DetachedFromWindow();
	YWindow* window = Window();
	if (window->KeyMenuBar() == this)
		window->SetKeyMenuBar(nullptr);
	if (fFilter != nullptr) {
		window->RemoveCommonFilter(fFilter);
		delete fFilter;
		fFilter = nullptr;
	}
}

void YMenuBar::Draw(YRect update)
{
	YMenu::Draw(update);
	rgb_color background = _Background();
	YRect bounds = Bounds();
	SetHighColor(tint_color(background, Y_DARKEN_2_TINT));
	StrokeLine(bounds.LeftBottom(), bounds.RightBottom());
}

void YMenuBar::MouseDown(YPoint where)
{
	if (fSession != nullptr) {
		YMenu::MouseDown(where);
		return;
	}
	YMenuItem* item = _ItemAt(where);
	if (item == nullptr)
		return;
	int32 buttons = Y_PRIMARY_MOUSE_BUTTON;
	bigtime_t when = 0;
	YPoint screenWhere = ConvertToScreen(where);
	if (YMessage* current = Window()->CurrentMessage()) {
		current->FindInt32("buttons", &buttons);
		current->FindInt64("when", &when);
		current->FindPoint("screen_where", &screenWhere);
	}
	// The menus may have seen the press in the pointer's state and closed
	// for it (a click on the open title) before it came here: it was theirs.
	if (MenuSession::TookPress(when, screenWhere))
		return;
	// The press's moves and release come to the bar wherever the pointer goes.
	SetMouseEventMask(Y_POINTER_EVENTS);
	_StartTracking(item, ConvertToScreen(where), uint32(buttons));
}

void YMenuBar::_StartTracking(YMenuItem* item, YPoint screenWhere, uint32 buttons, bool byKey)
{
	YWindow* window = Window();
	// The window brings its menus up to date first; it may rebuild them.
	int32 index = IndexOf(item);
	window->MenusBeginning();
	item = ItemAt(index);
	if (item == nullptr) {
		window->MenusEnded();
		return;
	}
	MenuSession::Options options;
	// A click that ends on the item it began on leaves its menu open.
	if (!byKey)
		options.clickToOpen = ConvertToScreen(item->Frame());
	auto session = MenuSession::Start(this, window, false, options, screenWhere, buttons);
	session->OpenRootItem(item, byKey);
	if (!_IsSelectable(item))
		session->End(nullptr);
}

YMenuItem* YMenuBar::_FindShortcut(YMenu* menu, uint32 key, uint32 modifiers, bool anyModifiers)
{
	for (int32 i = 0; YMenuItem* item = menu->ItemAt(i); i++) {
		uint32 itemModifiers = 0;
		char shortcut = item->Shortcut(&itemModifiers);
		if (shortcut != 0 && uint32(tolower(uint8(shortcut))) == key &&
		    (anyModifiers || itemModifiers == modifiers))
			return item;
		if (item->Submenu() != nullptr) {
			if (YMenuItem* found = _FindShortcut(item->Submenu(), key, modifiers, anyModifiers))
				return found;
		}
	}
	return nullptr;
}

bool YMenuBar::_HandleShortcut(YMessage* message)
{
	YWindow* window = Window();
	if (window == nullptr || window->KeyMenuBar() != this)
		return false;
	int32 rawChar = 0, held = 0;
	if (message->FindInt32("raw_char", &rawChar) != Y_OK)
		return false;
	message->FindInt32("modifiers", &held);
	uint32 modifiers = uint32(held) & kShortcutModifiers;
	if ((modifiers & Y_COMMAND_KEY) == 0)
		return false;
	uint32 key = rawChar < 0x80 ? uint32(tolower(rawChar)) : uint32(rawChar);
	// A shortcut of the window's own comes first.
	if (window->HasShortcut(key, modifiers))
		return false;
	if (key == Y_ESCAPE && modifiers == Y_COMMAND_KEY) {
		// The first menu opens for the keyboard, the pointer left where it is.
		YMenuItem* first = _NextSelectable(nullptr, 1);
		if (first == nullptr)
			return false;
		_StartTracking(first, get_input_state().screen_where, 0, true);
		return true;
	}
	if (_FindShortcut(this, key, modifiers, true) == nullptr)
		return false;
	// The window brings its items up to date (enabling them, choosing their
	// labels by the modifiers held) before the item is looked for again.
	window->MenusBeginning();
	YMenuItem* item = _FindShortcut(this, key, modifiers, false);
	bool taken = item != nullptr;
	if (item != nullptr && item->Submenu() == nullptr && item->IsEnabled()) {
		item->Menu()->_MarkChosen(item);
		item->Invoke();
	}
	window->MenusEnded();
	return taken;
}
