// The tracking of open menus: from the moment a pop-up or a menu bar opens
// until an item is chosen or the menus close. One session follows the pointer
// and the keys for a whole tree of open menus, on the thread of its root's
// window (the pop-up's menu window, or the window of the menu bar), which
// holds that window's lock. Each submenu shows in a menu window of its own;
// those windows draw their menus, run their dynamic builds and pass their
// input on to the root, and the session locks them (never the other way
// round) when it reads or changes their menus.
//
// The pointer is taken from the input that reaches the menus and, as a
// pop-up's pointer belongs to the window that was pressed, from the layer's
// pointer state, looked at on a timer. Internal to the interface kit.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "app/Messenger.h"
#include "interface/InputState.h"
#include "interface/Rect.h"
#include "kernel/OS.h"

class YMenu;
class YMenuItem;
class YMessage;
class YMessageRunner;
class YWindow;

namespace interface_private {

class MenuWindow;

// A menu window: call AddDynamicItem once more.
constexpr uint32 kMenuBuildStep = '_MBS';
// The root: look at the pointer's state again.
constexpr uint32 kMenuTick = '_MTK';
// The root: point "screen_where", int32 "buttons" and int64 "when", from input
// that reached a menu window.
constexpr uint32 kMenuPointer = '_MPT';
// The root: string "bytes" and int32 "modifiers" of a key pressed in a menu
// window.
constexpr uint32 kMenuKey = '_MKY';
// A pop-up's menu window, or the root menu of a session: take the keyboard
// focus (back).
constexpr uint32 kMenuActivate = '_MAC';

// What a synchronous Go waits for.
struct MenuResult
{
	sem_id done = -1;
	YMenuItem* chosen = nullptr;
};

class MenuSession : public std::enable_shared_from_this<MenuSession>
{
public:
	struct Options
	{
		// Releasing the button that opened the menus inside it leaves them
		// open (screen coordinates; invalid for none).
		YRect clickToOpen;
		// The chosen item is invoked.
		bool deliver = true;
		// A synchronous Go waits on this.
		std::shared_ptr<MenuResult> result;
		// The root pop-up is deleted when the session ends.
		bool autoDestruct = false;
	};

	// Starts tracking with `root` as the top menu, on the thread of
	// `rootWindow`, which the caller has locked. For a pop-up the root shows
	// in `rootWindow`, a menu window of the session's own; a menu bar is a
	// view of its window. `buttons` are held as the session starts.
	static std::shared_ptr<MenuSession> Start(YMenu* root, YWindow* rootWindow, bool ownsRootWindow,
	                                          const Options& options, YPoint screenWhere,
	                                          uint32 buttons);
	~MenuSession();

	// ---- On the root's thread ----

	// kMenuTick, kMenuPointer and kMenuKey.
	void HandleMessage(YMessage* message);
	// `when` is the time of the input the pointer comes from (0: now).
	void Pointer(YPoint screenWhere, uint32 buttons, bigtime_t when);
	void Key(const char* bytes, uint32 modifiers);
	// Selects an item of the root (a menu bar's) and opens its submenu; from
	// the keyboard, with the submenu's first item selected.
	void OpenRootItem(YMenuItem* item, bool selectFirst = false);
	// Closes every menu; the item (if choosable) is chosen.
	void End(YMenuItem* chosen);
	// The root's window lost the focus: unless it, or one of the menus'
	// windows, has it again a moment later, the menus close.
	void FocusLost();
	void FocusRegained();
	bool IsEnded() const { return fEnded.load(); }

	// ---- From any thread ----

	// Where the menus of the session send their input.
	YMessenger RootTarget() const { return fRootTarget; }
	bool OnRootThread() const;
	// Whether the press at `screenWhere`, made at `when`, ended a session
	// that saw it in the pointer's state before its input came: it was that
	// session's (a click that closed the menus), not one to open them again.
	static bool TookPress(bigtime_t when, YPoint screenWhere);
	// A menu of the session is deleted, or its window is destroyed, outside
	// the session's doing; the session lets go of it.
	void MenuGone(YMenu* menu);
	// The root's window goes away: the session ends without touching it.
	void Abandon();

private:
	struct Level
	{
		YMenu* menu;
		YWindow* window;
		// Locks the window only while it exists.
		YMessenger messenger;
		// The item of the level above whose submenu this is.
		YMenuItem* superitem;
	};
	// Holds a level's window locked, unless it is the root's own.
	class LevelLock;

	MenuSession(YMenu* root, YWindow* rootWindow, bool ownsRootWindow, const Options& options);

	void _Tick();
	bool _Validate();
	bool _AskHooks();
	YMenuItem* _Hit(YPoint screenWhere, int32* level);
	YRect _ScreenFrame(int32 level) const;
	void _Hover(int32 level, YMenuItem* item, bool openSubmenu);
	void _Unhover();
	bool _Open(int32 level, YMenuItem* item, bool selectFirst);
	void _CloseFrom(int32 level);
	void _CloseLevel(const Level& level, bool menuGone);
	int32 _KeyLevel();
	void _Step(int32 level, int32 step, bool toEnd);
	void _Trigger(int32 level, char c);
	bool _Claim();
	void _Signal(YMenuItem* chosen);
	int32 _LevelOf(YMenuItem* item);
	bool _IsRowRoot() const;
	bool _HasFocus();

	YMenu* fRoot;
	YWindow* fRootWindow;
	bool fOwnsRootWindow;
	Options fOptions;
	// Learnt once the root's window runs.
	mutable std::atomic<thread_id> fRootThread;
	YMessenger fRootTarget;
	std::vector<Level> fLevels;
	std::unique_ptr<YMessageRunner> fTicker;
	input_state fPolled;
	// When the tick last moved the session to a new state of the pointer:
	// input from before then is behind it.
	bigtime_t fPolledAt;
	YPoint fWhere;
	uint32 fButtons;
	std::atomic<bool> fEnded;
	bool fReleasedOnce;
	bool fLeftClickRect;
	bool fClickToOpen;
	bigtime_t fFocusLostAt;

	// Menus deleted behind the session's back, from any thread.
	std::mutex fGoneLock;
	std::vector<YMenu*> fGone;
};

} // namespace interface_private
