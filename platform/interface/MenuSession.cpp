// Menu tracking: which menu and item the pointer is over, opening and closing
// submenus, the keys that move through the menus, the tracking hooks, and
// what happens when an item is chosen or the menus close.
#include "interface/MenuSession.h"

#include <algorithm>
#include <cctype>

#include "app/Message.h"
#include "app/MessageRunner.h"
#include "interface/InterfaceDefs.h"
#include "interface/Menu.h"
#include "interface/MenuItem.h"
#include "interface/MenuWindow.h"
#include "interface/PopUpMenu.h"
#include "interface/Window.h"

namespace interface_private {
namespace {

// How often the pointer's state is looked at while menus are open: the input
// of a pressed pop-up goes to the window that was pressed, not to the menus.
const bigtime_t kTickInterval = 20000;
// How long the focus may be away before the menus close.
const bigtime_t kFocusGrace = 500000;

// The last press that ended a session from the pointer's state, and when
// the session saw it.
std::mutex sTakenPressLock;
YPoint sTakenPressWhere;
bigtime_t sTakenPressSeen = 0;

} // namespace

// ---- Locking a level --------------------------------------------------------------------

// The root's window is the session's own thread's, already locked; every other
// level's window is locked through its messenger, which fails once it is gone.
class MenuSession::LevelLock
{
public:
	LevelLock(const MenuSession* session, int32 level)
	{
		const Level& entry = session->fLevels[level];
		if (entry.window == session->fRootWindow) {
			fLocked = true;
			return;
		}
		fLocked = entry.messenger.LockTarget();
		if (fLocked)
			fWindow = entry.window;
	}
	~LevelLock()
	{
		if (fWindow != nullptr)
			fWindow->Unlock();
	}
	LevelLock(const LevelLock&) = delete;
	LevelLock& operator=(const LevelLock&) = delete;
	explicit operator bool() const { return fLocked; }

private:
	bool fLocked = false;
	YWindow* fWindow = nullptr;
};

// ---- Starting and ending --------------------------------------------------------------

MenuSession::MenuSession(YMenu* root, YWindow* rootWindow, bool ownsRootWindow,
                         const Options& options)
    : fRoot(root), fRootWindow(rootWindow), fOwnsRootWindow(ownsRootWindow), fOptions(options),
      fRootThread(-1), fPolledAt(0), fButtons(0), fEnded(false), fReleasedOnce(false),
      fLeftClickRect(false), fClickToOpen(true), fFocusLostAt(0)
{
	menu_info info;
	get_menu_info(&info);
	fClickToOpen = info.click_to_open;
}

std::shared_ptr<MenuSession> MenuSession::Start(YMenu* root, YWindow* rootWindow,
                                                bool ownsRootWindow, const Options& options,
                                                YPoint screenWhere, uint32 buttons)
{
	std::shared_ptr<MenuSession> session(
	    new MenuSession(root, rootWindow, ownsRootWindow, options));
	session->fRootTarget = YMessenger(root, rootWindow);
	session->fWhere = screenWhere;
	session->fButtons = buttons;
	// The state the session starts from is the one its first tick compares
	// with: a release while the menus were being made is still news.
	session->fPolled = get_input_state();
	session->fPolled.screen_where = screenWhere;
	session->fPolled.buttons = buttons;
	session->fLevels.push_back(
	    Level{root, rootWindow, YMessenger(rootWindow, rootWindow), nullptr});
	root->fSession = session;
	YMessage tick(kMenuTick);
	session->fTicker = std::make_unique<YMessageRunner>(session->fRootTarget, &tick, kTickInterval);
	return session;
}

MenuSession::~MenuSession()
{
	// Whoever waits is never left waiting.
	if (_Claim())
		_Signal(nullptr);
}

bool MenuSession::_Claim()
{
	bool expected = false;
	return fEnded.compare_exchange_strong(expected, true);
}

void MenuSession::_Signal(YMenuItem* chosen)
{
	if (fOptions.result == nullptr)
		return;
	fOptions.result->chosen = chosen;
	release_sem(fOptions.result->done);
	fOptions.result.reset();
}

bool MenuSession::OnRootThread() const
{
	thread_id root = fRootThread;
	if (root < 0)
		fRootThread = root = fRootWindow->Thread();
	return root >= 0 && find_thread(nullptr) == root;
}

void MenuSession::MenuGone(YMenu* menu)
{
	if (menu == fRoot) {
		Abandon();
		return;
	}
	std::lock_guard<std::mutex> hold(fGoneLock);
	fGone.push_back(menu);
}

void MenuSession::Abandon()
{
	if (_Claim())
		_Signal(nullptr);
}

int32 MenuSession::_LevelOf(YMenuItem* item)
{
	for (int32 level = int32(fLevels.size()) - 1; level >= 0; level--) {
		LevelLock lock(this, level);
		if (lock && fLevels[level].menu->IndexOf(item) >= 0)
			return level;
	}
	return -1;
}

bool MenuSession::TookPress(bigtime_t when, YPoint screenWhere)
{
	std::lock_guard<std::mutex> hold(sTakenPressLock);
	return when != 0 && when < sTakenPressSeen && screenWhere == sTakenPressWhere;
}

void MenuSession::End(YMenuItem* chosen)
{
	auto self = shared_from_this();
	if (!_Claim())
		return;
	fTicker.reset();
	bool rootGone = false;
	{
		std::lock_guard<std::mutex> hold(fGoneLock);
		rootGone = std::find(fGone.begin(), fGone.end(), fRoot) != fGone.end();
	}

	// The item is invoked while its menus still show, so that it can look at
	// them (a pop-up's place on the screen, say).
	YMenuItem* result = nullptr;
	int32 level = chosen != nullptr && !rootGone ? _LevelOf(chosen) : -1;
	if (level >= 0) {
		LevelLock lock(this, level);
		if (lock && YMenu::_IsSelectable(chosen)) {
			chosen->Menu()->_MarkChosen(chosen);
			result = chosen;
			// A synchronous Go invokes the item itself once it wakes: its
			// thread may hold the queue the message goes to, and this one
			// must never wait for it.
			if (fOptions.deliver && fOptions.result == nullptr)
				chosen->Invoke();
		}
	}

	_CloseFrom(1);
	if (!rootGone) {
		fRoot->_Select(nullptr);
		fRoot->fSession.reset();
		if (fOwnsRootWindow)
			static_cast<MenuWindow*>(fRootWindow)->DetachMenu();
		else
			fRootWindow->MenusEnded();
	}
	_Signal(result);
	if (fOwnsRootWindow) {
		if (fOptions.autoDestruct && !rootGone)
			static_cast<MenuWindow*>(fRootWindow)
			    ->DeleteWithWindow(static_cast<YPopUpMenu*>(fRoot));
		fRootWindow->Quit();
	}
	fLevels.clear();
}

// ---- Levels ---------------------------------------------------------------------------------

bool MenuSession::_IsRowRoot() const
{
	return fRoot->Layout() == Y_ITEMS_IN_ROW;
}

YRect MenuSession::_ScreenFrame(int32 level) const
{
	const Level& entry = fLevels[level];
	if (level == 0 && !fOwnsRootWindow)
		return entry.menu->ConvertToScreen(entry.menu->Bounds());
	return entry.window->Frame();
}

bool MenuSession::_Open(int32 level, YMenuItem* item, bool selectFirst)
{
	if (level + 1 != int32(fLevels.size()))
		return false;
	YMenu* submenu;
	YRect anchor, beside;
	MenuWindow::Placement placement;
	{
		LevelLock lock(this, level);
		if (!lock || !YMenu::_IsSelectable(item) || item->Submenu() == nullptr)
			return false;
		submenu = item->Submenu();
		// A menu shows in one place at a time.
		if (submenu->Window() != nullptr || submenu->fSession != nullptr)
			return false;
		YMenu* menu = fLevels[level].menu;
		anchor = menu->ConvertToScreen(item->Frame());
		placement = menu->Layout() == Y_ITEMS_IN_ROW ? MenuWindow::kBelow : MenuWindow::kBeside;
		beside = _ScreenFrame(level);
	}
	// The new window is locked by this thread until it runs.
	MenuWindow* window = new MenuWindow(false);
	submenu->fSession = shared_from_this();
	window->AttachMenu(submenu, anchor, placement, beside);
	if (selectFirst)
		submenu->_Select(submenu->_NextSelectable(nullptr, 1));
	fLevels.push_back(Level{submenu, window, YMessenger(window, window), item});
	// Show starts the window's thread and lets go of one lock: the one taken
	// here keeps the window this thread's until Show is done with it.
	window->Lock();
	window->Show();
	window->Unlock();
	return true;
}

void MenuSession::_CloseLevel(const Level& level, bool menuGone)
{
	if (!level.messenger.LockTarget())
		return;
	MenuWindow* window = static_cast<MenuWindow*>(level.window);
	if (!menuGone && window->Menu() == level.menu)
		level.menu->fSession.reset();
	window->DetachMenu();
	// From this thread Quit lets go of the lock and returns.
	window->Quit();
	// A submenu's window that took the focus (as some displays give it to
	// every window shown) may go before it could hand it back.
	if (!IsEnded() && !fRootWindow->IsActive())
		fRootWindow->Activate();
}

void MenuSession::_CloseFrom(int32 level)
{
	level = std::max(level, int32(1));
	std::vector<YMenu*> gone;
	{
		std::lock_guard<std::mutex> hold(fGoneLock);
		gone = fGone;
	}
	while (int32(fLevels.size()) > level) {
		Level closing = fLevels.back();
		fLevels.pop_back();
		bool menuGone = std::find(gone.begin(), gone.end(), closing.menu) != gone.end();
		_CloseLevel(closing, menuGone);
	}
}

bool MenuSession::_Validate()
{
	std::vector<YMenu*> gone;
	{
		std::lock_guard<std::mutex> hold(fGoneLock);
		gone = fGone;
	}
	for (int32 level = 1; level < int32(fLevels.size()); level++) {
		bool stale = std::find(gone.begin(), gone.end(), fLevels[level].menu) != gone.end();
		if (!stale) {
			// The item that opened the menu may have left the menu above.
			LevelLock lock(this, level - 1);
			stale = !lock || fLevels[level - 1].menu->IndexOf(fLevels[level].superitem) < 0;
		}
		if (stale) {
			_CloseFrom(level);
			break;
		}
	}
	return !IsEnded();
}

bool MenuSession::_AskHooks()
{
	menu_tracking_hook hook = nullptr;
	void* state = nullptr;
	YMenu* menu = nullptr;
	for (int32 level = int32(fLevels.size()) - 1; level >= 0 && hook == nullptr; level--) {
		LevelLock lock(this, level);
		if (lock && fLevels[level].menu->fTrackingHook != nullptr) {
			menu = fLevels[level].menu;
			hook = menu->fTrackingHook;
			state = menu->fTrackingState;
		}
	}
	// The hook takes the locks it needs itself.
	return hook != nullptr && hook(menu, state);
}

YMenuItem* MenuSession::_Hit(YPoint screenWhere, int32* level)
{
	for (int32 at = int32(fLevels.size()) - 1; at >= 0; at--) {
		LevelLock lock(this, at);
		if (!lock || !_ScreenFrame(at).Contains(screenWhere))
			continue;
		*level = at;
		YMenu* menu = fLevels[at].menu;
		return menu->_ItemAt(menu->ConvertFromScreen(screenWhere));
	}
	*level = -1;
	return nullptr;
}

void MenuSession::_Hover(int32 level, YMenuItem* item, bool openSubmenu)
{
	YMenuItem* target = YMenu::_IsSelectable(item) ? item : nullptr;
	bool open = false;
	{
		LevelLock lock(this, level);
		if (!lock)
			return;
		YMenu* menu = fLevels[level].menu;
		// An open menu bar keeps its open item while the pointer is elsewhere
		// on the bar.
		if (target == nullptr && level == 0 && _IsRowRoot())
			return;
		if (menu->_Selected() != target) {
			_CloseFrom(level + 1);
			menu->_Select(target);
		}
		open = openSubmenu && target != nullptr && target->Submenu() != nullptr;
	}
	if (open)
		_Open(level, target, false);
}

void MenuSession::_Unhover()
{
	// Leaving the menus unselects the item of the last one, unless it opened
	// a submenu.
	int32 level = int32(fLevels.size()) - 1;
	if (level == 0 && _IsRowRoot())
		return;
	LevelLock lock(this, level);
	if (lock)
		fLevels[level].menu->_Select(nullptr);
}

// ---- The pointer ---------------------------------------------------------------------------

void MenuSession::HandleMessage(YMessage* message)
{
	auto self = shared_from_this();
	switch (message->what) {
	case kMenuTick:
		_Tick();
		break;
	case kMenuPointer: {
		YPoint where;
		int32 buttons = 0;
		bigtime_t when = 0;
		if (message->FindPoint("screen_where", &where) != Y_OK)
			break;
		message->FindInt32("buttons", &buttons);
		message->FindInt64("when", &when);
		Pointer(where, uint32(buttons), when);
		break;
	}
	case kMenuKey: {
		const char* bytes = nullptr;
		int32 held = 0;
		if (message->FindString("bytes", &bytes) != Y_OK)
			break;
		message->FindInt32("modifiers", &held);
		Key(bytes, uint32(held));
		break;
	}
	}
}

void MenuSession::FocusLost()
{
	// Decided a moment later: the focus may have gone to a menu's window,
	// which hands it back, and that window hears of it after this one.
	if (fFocusLostAt == 0)
		fFocusLostAt = system_time();
}

void MenuSession::FocusRegained()
{
	fFocusLostAt = 0;
}

bool MenuSession::_HasFocus()
{
	for (int32 level = 0; level < int32(fLevels.size()); level++) {
		LevelLock lock(this, level);
		if (lock && fLevels[level].window->IsActive())
			return true;
	}
	return false;
}

void MenuSession::_Tick()
{
	if (IsEnded())
		return;
	if (fFocusLostAt > 0 && system_time() - fFocusLostAt >= kFocusGrace) {
		fFocusLostAt = 0;
		if (!_HasFocus()) {
			End(nullptr);
			return;
		}
	}
	// Only a change of the pointer's state is news: input that reaches the
	// menus themselves is taken as it comes.
	bigtime_t now = system_time();
	input_state state = get_input_state();
	bool changed = state.screen_where != fPolled.screen_where || state.buttons != fPolled.buttons;
	fPolled = state;
	if (changed) {
		fPolledAt = now;
		bool pressed = state.buttons != 0 && fButtons == 0;
		Pointer(state.screen_where, state.buttons, 0);
		if (pressed && IsEnded()) {
			std::lock_guard<std::mutex> hold(sTakenPressLock);
			sTakenPressWhere = state.screen_where;
			sTakenPressSeen = now;
		}
		return;
	}
	if (_Validate() && _AskHooks())
		End(nullptr);
}

void MenuSession::Pointer(YPoint where, uint32 buttons, bigtime_t when)
{
	auto self = shared_from_this();
	if (IsEnded() || !_Validate())
		return;
	// The pointer's state is set before its input is queued, so the tick can
	// get ahead of input still waiting in a queue. Going back to where that
	// input was would close the submenu the pointer has moved into since (and
	// lose a click sent to its window); only a press or a release is news.
	if (when != 0 && when < fPolledAt && buttons == fButtons)
		return;
	bool press = buttons != 0 && fButtons == 0;
	bool release = buttons == 0 && fButtons != 0;
	bool moved = where != fWhere;
	fButtons = buttons;
	fWhere = where;
	const YRect& clickRect = fOptions.clickToOpen;
	if (clickRect.IsValid() && !clickRect.Contains(where))
		fLeftClickRect = true;
	if (_AskHooks()) {
		End(nullptr);
		return;
	}

	// The release of the press that opened the menus, where it began, leaves
	// them open.
	if (release && !fReleasedOnce) {
		fReleasedOnce = true;
		if (fClickToOpen && clickRect.IsValid() && clickRect.Contains(where) && !fLeftClickRect)
			return;
	}

	int32 level = -1;
	YMenuItem* item = _Hit(where, &level);
	if (level < 0) {
		// A click outside the menus, or a press that ends there, closes them.
		if (press || release)
			End(nullptr);
		else if (moved)
			_Unhover();
		return;
	}

	if (press && level == 0 && _IsRowRoot() && item != nullptr && item == fRoot->_Selected()) {
		// A click on the open item of a menu bar closes its menu.
		End(nullptr);
		return;
	}
	if (moved || press || release)
		_Hover(level, item, true);
	if (release && YMenu::_IsSelectable(item) && item->Submenu() == nullptr) {
		End(item);
		return;
	}
	// A release anywhere else over the menus leaves them open, unless the
	// user's settings say that menus close then.
	if (release && !fClickToOpen)
		End(nullptr);
}

// ---- Keys ------------------------------------------------------------------------------------

int32 MenuSession::_KeyLevel()
{
	for (int32 level = int32(fLevels.size()) - 1; level > 0; level--) {
		LevelLock lock(this, level);
		if (lock && fLevels[level].menu->_Selected() != nullptr)
			return level;
	}
	return 0;
}

void MenuSession::_Step(int32 level, int32 step, bool toEnd)
{
	YMenuItem* next;
	{
		LevelLock lock(this, level);
		if (!lock)
			return;
		YMenu* menu = fLevels[level].menu;
		next = menu->_NextSelectable(toEnd ? nullptr : menu->_Selected(), step);
	}
	if (next == nullptr)
		return;
	bool bar = level == 0 && _IsRowRoot();
	_Hover(level, next, bar);
	// Moving along a menu bar by key moves into the menu it opens.
	if (bar && fLevels.size() > 1)
		_Step(1, 1, true);
}

void MenuSession::_Trigger(int32 level, char c)
{
	YMenuItem* next = nullptr;
	bool only = false;
	{
		LevelLock lock(this, level);
		if (!lock)
			return;
		YMenu* menu = fLevels[level].menu;
		if (!menu->AreTriggersEnabled())
			return;
		auto matches = [c](YMenuItem* item) {
			const char* label = item->Label();
			char trigger = item->Trigger() != 0 ? item->Trigger() : label[0];
			return tolower(uint8(trigger)) == tolower(uint8(c));
		};
		int32 count = 0;
		for (YMenuItem* item = menu->_NextSelectable(menu->_Selected(), 1);
		     item != nullptr && count < menu->CountItems(); count++) {
			if (matches(item)) {
				next = item;
				break;
			}
			item = menu->_NextSelectable(item, 1);
		}
		int32 matching = 0;
		for (int32 i = 0; YMenuItem* item = menu->ItemAt(i); i++)
			matching += YMenu::_IsSelectable(item) && matches(item) ? 1 : 0;
		only = matching == 1;
	}
	if (next == nullptr)
		return;
	_Hover(level, next, level == 0 && _IsRowRoot());
	if (!only)
		return;
	if (next->Submenu() != nullptr)
		_Open(level, next, true);
	else
		End(next);
}

void MenuSession::Key(const char* bytes, uint32)
{
	auto self = shared_from_this();
	if (IsEnded() || !_Validate() || bytes == nullptr || bytes[0] == '\0')
		return;
	bool row = _IsRowRoot();
	int32 level = _KeyLevel();
	YMenuItem* selected;
	{
		LevelLock lock(this, level);
		if (!lock)
			return;
		selected = fLevels[level].menu->_Selected();
	}
	bool opensSubmenu = selected != nullptr && selected->Submenu() != nullptr;
	bool onBar = level == 0 && row;

	switch (bytes[0]) {
	case Y_ESCAPE: {
		// The deepest menu closes; from the top (or a menu bar's own
		// menu) they all do.
		int32 deepest = int32(fLevels.size()) - 1;
		if (deepest <= (row ? 1 : 0))
			End(nullptr);
		else
			_CloseFrom(deepest);
		break;
	}
	case Y_UP_ARROW:
	case Y_DOWN_ARROW: {
		int32 step = bytes[0] == Y_DOWN_ARROW ? 1 : -1;
		if (onBar) {
			if (step > 0 && opensSubmenu) {
				if (int32(fLevels.size()) == 1)
					_Open(0, selected, true);
				else
					_Step(1, 1, true);
			}
		} else {
			_Step(level, step, false);
		}
		break;
	}
	case Y_HOME:
	case Y_END:
		if (!onBar)
			_Step(level, bytes[0] == Y_HOME ? 1 : -1, true);
		break;
	case Y_RIGHT_ARROW:
		if (onBar) {
			_Step(0, 1, false);
		} else if (opensSubmenu) {
			if (level + 1 < int32(fLevels.size()))
				_Step(level + 1, 1, true);
			else
				_Open(level, selected, true);
		} else if (row) {
			_Step(0, 1, false);
		}
		break;
	case Y_LEFT_ARROW:
		if (onBar || (level == 1 && row))
			_Step(0, -1, false);
		else if (level > 0)
			_CloseFrom(level);
		break;
	case Y_ENTER:
	case Y_SPACE:
		if (selected == nullptr)
			break;
		if (opensSubmenu) {
			if (level + 1 < int32(fLevels.size()))
				_Step(level + 1, 1, true);
			else
				_Open(level, selected, true);
		} else {
			End(selected);
		}
		break;
	default:
		if (uint8(bytes[0]) > Y_SPACE && uint8(bytes[0]) != Y_DELETE) {
			// The deepest open menu takes typed letters.
			int32 deepest = int32(fLevels.size()) - 1;
			_Trigger(onBar && deepest > 0 ? deepest : std::max(level, deepest), bytes[0]);
		}
		break;
	}
}

void MenuSession::OpenRootItem(YMenuItem* item, bool selectFirst)
{
	auto self = shared_from_this();
	if (IsEnded())
		return;
	_Hover(0, item, !selectFirst);
	if (selectFirst && fLevels.size() == 1)
		_Open(0, item, true);
}

} // namespace interface_private
