// The application object: the process's main looper, named by its signature.
// It registers the process with the roster so that other processes find it,
// turns the command line, launch messages and open requests into its hooks
// (ArgvReceived, RefsReceived, ReadyToRun), beats Pulse, and on quitting ends
// every other looper of the process.
//
// A single-launch application (flags from the executable's "OPAL:APP_FLAGS"
// attribute) that finds another instance of itself running hands its command
// line and launch message to that instance and exits.
#pragma once

#include "app/Looper.h"
#include "app/Messenger.h"
#include "app/Roster.h"
#include "support/SupportDefs.h"

#include <memory>

class YClipboard;
class YCursor;
class YMessageRunner;

namespace YAppPrivate {
class Registration;
}

class YApplication : public YLooper
{
public:
	// `signature` must be an "application/..." type shorter than
	// Y_MIME_TYPE_LENGTH; InitCheck tells whether it was.
	explicit YApplication(const char* signature);
	YApplication(const char* signature, status_t* error);
	virtual ~YApplication();

	status_t InitCheck() const { return fInitStatus; }
	const char* Signature() const;

	// Runs the message loop until the application quits, then quits the
	// process's other loopers; returns the application's thread id. With a
	// display hook (DisplayHook.h) the calling thread starts the display, then
	// runs it while the loop runs on a thread of its own.
	thread_id Run() override;
	// From the application's thread: the loop ends after the current message.
	// From another thread: the loop is told to end; the call returns at once.
	void Quit() override;
	// The base asks every window (CountWindows) to quit, and agrees when all did.
	bool QuitRequested() override;

	virtual void ReadyToRun();
	virtual void ArgvReceived(int32 argc, char** argv);
	virtual void RefsReceived(YMessage* message);
	virtual void Pulse();
	virtual void AboutRequested();

	void DispatchMessage(YMessage* message, YHandler* handler) override;
	void MessageReceived(YMessage* message) override;

	// Y_PULSE every `rate` microseconds; 0 stops it. The default is 500 000.
	void SetPulseRate(bigtime_t rate);
	bigtime_t PulseRate() const { return fPulseRate; }

	// The cursor the application's windows show where no view shows its own:
	// one made from cursor data (interface/Cursor.h gives its form), or a
	// cursor; with `sync`, the call returns once the display shows it. Nothing
	// happens in a program without a display.
	void SetCursor(const void* cursorData);
	void SetCursor(const YCursor* cursor, bool sync = true);

	status_t GetAppInfo(app_info* info) const;
	// Whether ReadyToRun has not been called yet.
	bool IsLaunching() const { return !fReadyToRunCalled; }

	// The windows of the process: the loopers that the interface kit marked as
	// windows (YWindow is a YLooper), in the order they were made.
	int32 CountWindows() const;
	YLooper* WindowAt(int32 index) const;

	YHandler* ResolveSpecifier(YMessage* message, int32 index, YMessage* specifier, int32 form,
	                           const char* property) override;
	status_t GetSupportedSuites(YMessage* data) override;

private:
	static int32 _LoopThread(void* application);
	void _Init(const char* signature);
	void _PostStartMessages();
	void _QuitOtherLoopers();
	void _ArgvMessageReceived(YMessage* message);

	status_t fInitStatus;
	std::unique_ptr<YAppPrivate::Registration> fRegistration;
	std::unique_ptr<YMessageRunner> fPulseRunner;
	bigtime_t fPulseRate;
	bool fReadyToRunCalled;
};

// The running application (null before it is made and after it is deleted) and
// a messenger to it.
extern YApplication* oz_app;
extern YMessenger oz_app_messenger;
