// DialogPane: a part of a dialog that shows more or fewer of its controls.
// It has a frame for each of three modes (0 closed, 1 open, 2 open further)
// and two lists of views that are its children only from mode 1 or mode 2
// on; changing the mode grows or shrinks the pane's window with it. A
// PaneSwitch, the disclosure triangle, toggles it. MouseDownThread tracks the
// mouse on a thread of its own while a view is held down.
#pragma once

#include "services/ObjectList.h"

#include "app/Messenger.h"
#include "interface/Control.h"
#include "interface/View.h"
#include "interface/Window.h"
#include "kernel/OS.h"

#include <atomic>
#include <memory>
#include <thread>

namespace YPrivate {

// Views owned by a pane, added to or removed from it all at once.
class ViewList : public YObjectList<YView>
{
public:
	ViewList() : YObjectList<YView>(5, true) {}

	// Adds every view to the parent, in list order.
	void AddAll(YView* parent);
	// Takes every view from whatever parent it has.
	void RemoveAll(YView* parent);
};

class DialogPane : public YView
{
public:
	// The message a switch sends ("oz:value" the new value).
	static constexpr uint32 kSwitchMessage = 'swch';

	// Mode 2 uses the mode-1 frame.
	DialogPane(YRect mode0Frame, YRect mode1Frame, int32 initialMode, const char* name,
	           uint32 resizeMask = Y_FOLLOW_ALL, uint32 flags = Y_WILL_DRAW);
	DialogPane(YRect mode0Frame, YRect mode1Frame, YRect mode2Frame, int32 initialMode,
	           const char* name, uint32 resizeMask = Y_FOLLOW_ALL, uint32 flags = Y_WILL_DRAW);
	~DialogPane() override;

	virtual void SetMode(int32 mode, bool initialSetup = false);
	int32 Mode() const { return fMode; }

	// The control that switches the pane (not owned); it is given the switch
	// message and the pane as its target.
	void SetSwitch(YControl* control);
	// The view belongs to the pane from now on; it shows from that mode on.
	void AddItem(YView* view, int32 mode);

	YRect FrameForMode(int32 mode) const;
	static YRect FrameForMode(int32 mode, YRect mode0Frame, YRect mode1Frame, YRect mode2Frame);
	YRect BoundsForMode(int32 mode) const;

	void AttachedToWindow() override;
	void MessageReceived(YMessage* message) override;

protected:
	void ResizeParentWindow(int32 fromMode, int32 toMode);

private:
	void _Init(int32 initialMode);
	void _RemoveSeparator();

	int32 fMode;
	YRect fMode0Frame;
	YRect fMode1Frame;
	YRect fMode2Frame;
	ViewList fMode1Items;
	ViewList fMode2Items;
	YControl* fSwitch;
};

// Tracks the mouse for a view on a thread of its own: every pause it locks
// the view's window, reads the mouse and calls the view's track function;
// when the buttons are released it calls the done function and ends. It
// ends too when the window or the view goes away, or when Stop is asked.
template <class View> class MouseDownThread
{
public:
	typedef void (View::*DoneFunction)(YPoint where);
	typedef void (View::*TrackFunction)(YPoint where, uint32 buttons);

	// The thread owns the tracking object and deletes it when it ends.
	static void TrackMouse(View* view, DoneFunction done, TrackFunction track = nullptr,
	                       bigtime_t pause = 100000)
	{
		auto* tracker = new MouseDownThread(view, done, track, pause);
		Running()++;
		try {
			std::thread([tracker] {
				rename_thread(find_thread(nullptr), "MouseTrackingThread");
				tracker->Track();
				delete tracker;
				Running()--;
			}).detach();
		} catch (const std::system_error&) {
			delete tracker;
			Running()--;
		}
	}

	// How many tracking threads of this kind of view run now.
	static std::atomic<int32>& Running()
	{
		static std::atomic<int32> running(0);
		return running;
	}

private:
	MouseDownThread(View* view, DoneFunction done, TrackFunction track, bigtime_t pause)
	    : fMessenger(view, view->Window()), fDone(done), fTrack(track), fPause(pause)
	{
	}

	void Track()
	{
		for (;;) {
			// Through the messenger, so that a window that has gone is
			// noticed rather than touched.
			if (!fMessenger.LockTarget())
				return;
			YLooper* looper = nullptr;
			View* view = dynamic_cast<View*>(fMessenger.Target(&looper));
			if (view == nullptr) {
				looper->Unlock();
				return;
			}
			YPoint where;
			uint32 buttons = 0;
			view->GetMouse(&where, &buttons, false);
			if (buttons == 0) {
				(view->*fDone)(where);
				looper->Unlock();
				return;
			}
			if (fTrack != nullptr)
				(view->*fTrack)(where, buttons);
			looper->Unlock();
			snooze(fPause);
		}
	}

	YMessenger fMessenger;
	DoneFunction fDone;
	TrackFunction fTrack;
	bigtime_t fPause;
};

// The disclosure triangle that opens and closes a pane. It has no label and
// no message of its own: the pane gives it both (DialogPane::SetSwitch).
class PaneSwitch : public YControl
{
public:
	enum State { kClosed = 0, kPressed = 1, kOpen = 2 };

	PaneSwitch(YRect frame, const char* name, bool mirrored = false,
	           uint32 resizeMask = Y_FOLLOW_LEFT | Y_FOLLOW_TOP, uint32 flags = Y_WILL_DRAW);

	void Draw(YRect update) override;
	void MouseDown(YPoint where) override;

	bool IsPressed() const { return fPressed; }

protected:
	virtual void DrawInState(int32 state);

private:
	friend class MouseDownThread<PaneSwitch>;

	void DoneTracking(YPoint where);
	void Track(YPoint where, uint32 buttons);

	bool fMirrored;
	bool fPressed;
};

} // namespace YPrivate
