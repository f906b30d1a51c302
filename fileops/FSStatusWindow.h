// FSStatusWindow: the one progress window of the process, "Orchard Status".
// Every running file operation that wants a progress display gets a status
// view in it: its icon, a bar with the operation and its counts or sizes, the
// entry being worked on, buttons to pause, stop and skip, and a "Details"
// pane with times and speeds. The window stays hidden until an operation has
// run 0.6 s, so quick operations never show it, and it holds back operations
// that would share a device with one already running (auto-pause).
//
// The panel of views can be dragged out onto a shelf as a replicant (only in
// the shell's process, at most one): the views then live there, and go back
// into the window when the replicant is removed or its window closes.
//
// The views belong to the looper of the window that shows them: Add, Remove
// and ShouldPause come from operation threads and take that looper's lock,
// the replicant's when there is one (never from the status window's own
// thread: a replicant coming or going holds its window's lock while it waits
// for the status window's). The views read their contexts without a lock; a
// context takes its view out (Remove) before anything of it is freed.
#pragma once

#include "app/Messenger.h"
#include "interface/Window.h"

#include <memory>
#include <vector>

namespace YPrivate {

class TFSContext;
class FSStatusContainer;
class FSStatusDragger;
class FSDialogReply;
struct FSDialogContent;

class FSStatusWindow : public YWindow
{
public:
	// Message codes of the status views.
	enum { kStop = 2, kSkip = 3, kPause = 5, kDetails = 0x165E986 };
	// The pulse of the views, and how long an operation runs before the
	// window shows, and before its own view is laid out.
	static constexpr bigtime_t kPulseRate = 250000;
	static constexpr bigtime_t kShowDelay = 600000;
	static constexpr bigtime_t kViewDelay = 720000;

	// The window, made (hidden) by the first caller; every caller waits
	// until it exists.
	static FSStatusWindow* Get();

	static void Add(TFSContext& context);
	// Must succeed before the context is freed.
	static void Remove(const TFSContext& context);
	// Whether the context must wait for another one on its device; when it
	// must, its pause is asked here, under the window's lock.
	static bool ShouldPause(TFSContext& context);
	// Cancels every listed operation, paused or waiting ones too.
	static void AttemptToQuit();
	// Opens a question dialog, made and laid out on this window's thread:
	// an operation's thread measures no text, so it keeps none of the
	// display's per-thread font data, which could outlive the display when
	// the thread ends late. The dialog's messenger.
	static YMessenger OpenDialog(const FSDialogContent& content,
	                             std::shared_ptr<FSDialogReply> reply);
	// Makes the panel's classes known to the archive functions, so that a
	// shelf can make the replicant (done when the program starts; again does
	// nothing).
	static void RegisterArchivedClasses();
	// The archive a drag of the panel's handle gives: the dragger and the
	// container, without the views.
	static status_t ArchivePanel(YMessage* into);

	// What the window, or the replicant, shows, read under its lock (for
	// tests and the application).
	struct ViewState
	{
		const TFSContext* context;
		bool shown;
		YString barText;
		YString trailingText;
		int32 pauseGlyph;
		bool skipEnabled;
		bool detailsShown;
		float height;
		// Shown by the replicant rather than the window.
		bool inReplicant;
	};
	static std::vector<ViewState> Views();
	// How many times the window was shown.
	static int32 TimesShown();

	bool QuitRequested() override;
	void MessageReceived(YMessage* message) override;
	void Show() override;

	FSStatusContainer* Container() const { return fContainer; }

private:
	FSStatusWindow();

	FSStatusContainer* fContainer;
	FSStatusDragger* fDragger;
	int32 fTimesShown;
};

} // namespace YPrivate
