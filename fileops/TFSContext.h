// TFSContext: the application's file-operation context. Every copy the
// program starts (from a pose view, a menu, the clipboard, scripting ...)
// makes one on the heap with its entries, configures it, starts one
// operation, synchronously or on a thread of its own, and forgets it: the
// context deletes itself when its operation ends.
//
// It answers the engine's hooks for a user: questions and failures open an
// FSDialogWindow while the operation's thread waits for the answer; the
// operation's view in the FSStatusWindow shows the progress and asks for
// pauses, stops and skips, which the thread carries out at its next check
// point; trashed volumes and folders are told to the application; new
// entries may be given icon positions.
//
// Threads: the operation's thread runs the engine and blocks in CheckCancel
// while paused, and in Interaction or ErrorHandler while a dialog is open.
// The status window's and the dialog's threads set the request flags and call
// SoftResume. The flags are atomic and every wait is on a condition variable
// over them, so a resume that comes before the wait is not lost. A thread
// waiting on a dialog that is cancelled from elsewhere detaches from the
// dialog before it goes on, so the dialog never writes into a context or a
// frame that has gone.
#pragma once

#include "fileops/EntryIterator.h"
#include "fileops/FSContext.h"
#include "fileops/OperationRequests.h"

#include "app/Messenger.h"
#include "interface/Point.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

class YMessage;
class YNode;
class YPath;

namespace YPrivate {

class FSDialogReply;
template <class T> class YObjectList;

class TFSContext : public fs::FSContext
{
public:
	// Messages to the application.
	// 'Tunm' "device_id" (int32): a volume whose root was about to be
	// trashed or deleted is to be unmounted instead.
	static constexpr uint32 kUnmountVolume = 'Tunm';
	// 'Tcwc' "node_ref" ('RAWT', 12 bytes: int32 device, int64 node): a
	// folder was moved to the Trash; its windows are to close.
	static constexpr uint32 kCloseWindowsOfNode = 'Tcwc';

	TFSContext();
	explicit TFSContext(const YObjectList<entry_ref>* list);
	explicit TFSContext(const YMessage& message);
	explicit TFSContext(const entry_ref& ref);
	explicit TFSContext(const std::vector<entry_ref>& refs);
	~TFSContext() override;

	// #pragma mark - Operations

	// Without async, in the caller's thread; with it, on a thread of its
	// own, returning 0 at once. Either way the context is gone once the
	// operation has ended. The engine's result.
	int32 CopyTo(YDirectory& target, bool async);
	int32 MoveTo(YDirectory& target, bool async);
	int32 MoveToTrash(bool async);
	int32 RestoreFromTrash(bool async);
	// Asks for confirmation first when told to.
	int32 Remove(bool askFirst, bool async);
	int32 CreateLinkTo(YDirectory& target, bool relative, bool async);
	int32 Duplicate(bool async);
	// Counts into the record, in the calling thread.
	int32 CalculateItemsAndSize(fs::ProgressInfo& info);

	// The entries the operation was given.
	const fs::EntryList& Entries() const { return fEntries; }
	// The points new entries take as their icon positions, in turn.
	void SetPoseLocations(std::vector<YPoint> points) { fPoseLocations = std::move(points); }

	// #pragma mark - Hooks

	void CheckCancel() override;
	int32 Interaction(int32 interaction) override;
	bool ErrorHandler(status_t status) override;
	void AboutToDeleteOrTrash(YEntry& entry) override;
	void DirectoryTrashed(node_ref& folder) override;
	void NextEntryCreated(node_ref& folder, YNode& node) override;
	void InitProgressIndicator() override;
	void PreparingOperation() override;
	void OperationBegins() override;
	void EffectiveCopyBegins() override;
	void EffectiveCopyEnds() override;

	// #pragma mark - Control, from the status window and the dialog

	// Toggles pausing; the new pause request.
	bool Pause();
	// Wakes the operation's thread where it waits, to look at its requests.
	void SoftResume();
	// Clears the pause request, then wakes it.
	void HardResume();
	// Asks for the command at the next check point: cancel (2), skip
	// operation (3), skip current directory (4), skip this entry (0).
	void Request(int32 command);
	// Seconds left, 0 while unknown.
	float EstimatedTimeLeft();
	bool IsEffectiveFileCopyRunning() { return Info().mCurrentFileSize != 0; }
	// Whether a question or error dialog is open, and that dialog.
	bool IsWaitingOnDialog() const { return fDialogOpen.load(); }
	YMessenger DialogMessenger() const;
	// Whether the thread waits in a pause now.
	bool IsSuspended() const { return fSuspended.load(); }
	bool IsPauseRequested() const { return fPauseRequested.load(); }
	bool IsAutoPaused() const { return fAutoPaused.load(); }
	// The time the operation prepared (-1 until then), and the time it has
	// run, less its waits for answers and pauses.
	bigtime_t PreparationTime() const { return fPreparationTime.load(); }
	bigtime_t ElapsedTime() const { return fElapsed.ElapsedTime(); }
	device_t SourceDevice() const { return CurrentSourceDevice(); }

	// #pragma mark - Flags

	// Set before starting: without questions, every question or failure
	// cancels the operation; without the progress display it never shows.
	std::atomic<bool> fQuestionsAllowed;
	std::atomic<bool> fProgressWanted;
	// Set by the status window when the operation's text must be redrawn.
	std::atomic<bool> fViewNeedsRedraw;
	// Whether the operation may pause itself while another one uses its
	// device.
	std::atomic<bool> fAutoPauseEnabled;

	// #pragma mark - Icon positions, the settings folder, special folders

	// The entry's saved icon position, in its parent folder.
	static status_t SetPoseLocation(YEntry& entry, const YPoint& point);
	static status_t SetPoseLocation(int64 folderInode, YNode& node, const YPoint& point);
	static bool GetPoseLocation(const YNode& node, YPoint& point);
	// The user's settings folder with "Orchard" appended, made (private to
	// the user) when missing.
	static status_t GetOrchardSettingsDir(YPath& path, bool create = false);
	// Makes the desktop and the Trash of every writable, persistent volume
	// where they are missing, and gives each Trash the program's Trash icons.
	static void CreateSpecialDirs();

private:
	friend class FSDialogReply;
	friend class FSStatusWindow;
	friend class FSStatusContainer;

	void _Init();
	// Runs an operation over a new iterator of the entries, on this thread
	// or a new one.
	fs::EntryIterator* _NewIterator();
	// Blocks while a pause is asked and may take effect.
	void _Suspend();
	// The auto-pause check of a check point.
	void _CheckAutoPause();
	// Opens the dialog and waits for its answer; throws cancel when the
	// operation is cancelled meanwhile.
	int32 _Ask(bool isError, int32 number, bool* dontAsk);
	// From the dialog's thread, through the reply.
	void _DialogAnswered(int32 answer, bool dontAsk, const char* newName);
	void _DialogCancelled();
	void _StopWatches();
	void _ResumeWatches();
	[[noreturn]] void _ThrowCancel();

	fs::EntryList fEntries;
	fs::EntryList::STLEntryIterator fIterator;
	fs::WaitWatch fElapsed;
	// Stands still while a file's data is copied.
	fs::WaitWatch fSecond;
	std::atomic<bigtime_t> fPreparationTime;
	std::vector<YPoint> fPoseLocations;
	size_t fNextPoseLocation;
	float fLastEstimate;

	std::atomic<bool> fRegistered;
	std::atomic<bool> fOperationBegun;
	std::atomic<bool> fPauseRequested;
	std::atomic<bool> fSuspended;
	std::atomic<bool> fAutoPaused;
	fs::OperationRequests fRequests;

	// Guards the waits and what the dialog hands back.
	mutable std::mutex fWaitLock;
	std::condition_variable fWake;
	std::atomic<bool> fDialogOpen;
	bool fDialogAnswered;
	int32 fDialogAnswer;
	bool fDialogDontAsk;
	YString fDialogNewName;
	YMessenger fDialog;
};

// What the program above the file operations is told of: the shell installs
// its own at start; until then messages go to the running application, if
// any.
class FileOpsHooks
{
public:
	virtual void PostToApplication(const YMessage& message) const;

	static const FileOpsHooks& Current();
	// Hooks that live as long as the process (null: the default again).
	static void Install(const FileOpsHooks* hooks);

protected:
	constexpr FileOpsHooks() = default;
	~FileOpsHooks() = default;
};

} // namespace YPrivate
