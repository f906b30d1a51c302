// TFSContext: the application's answers to the engine's hooks, its pauses,
// waits and requests, and its static helpers.
#include "fileops/TFSContext.h"

#include "fileops/FSDialogWindow.h"
#include "fileops/FSStatusWindow.h"

#include "services/Attributes.h"
#include "services/ByteOrderTwins.h"
#include "services/ImageResources.h"
#include "services/ObjectList.h"
#include "services/Utilities.h"

#include "app/AppDefs.h"
#include "app/Application.h"
#include "app/Message.h"
#include "kernel/OS.h"
#include "storage/Directory.h"
#include "storage/Entry.h"
#include "storage/FindDirectory.h"
#include "storage/Node.h"
#include "storage/Path.h"
#include "storage/Volume.h"
#include "storage/VolumeRoster.h"
#include "support/TypeConstants.h"

#include <cmath>
#include <cstring>
#include <sys/stat.h>

namespace YPrivate {

using fs::FSContext;

namespace {

std::atomic<const FileOpsHooks*> sHooks(nullptr);

class DefaultHooks : public FileOpsHooks
{
};
const DefaultHooks sDefaultHooks;

} // namespace

// #pragma mark - FileOpsHooks

void FileOpsHooks::PostToApplication(const YMessage& message) const
{
	// Without a valid application messenger the message is dropped silently. The cast is there
	// because SendMessage takes a pointer to a non-const message.
	if (oz_app_messenger.IsValid())
		oz_app_messenger.SendMessage(const_cast<YMessage*>(&message),
		                             static_cast<YHandler*>(nullptr));
}

const FileOpsHooks& FileOpsHooks::Current()
{
	const FileOpsHooks* hooks = sHooks.load();
	return hooks != nullptr ? *hooks : sDefaultHooks;
}

// Only the pointer is kept, so the hooks must outlive their use by any thread; null brings the
// default hooks back.
void FileOpsHooks::Install(const FileOpsHooks* hooks)
{
	sHooks.store(hooks);
}

// #pragma mark - Construction

TFSContext::TFSContext() : fIterator(fEntries.Entries())
{
	_Init();
}

TFSContext::TFSContext(const YObjectList<entry_ref>* list)
    : fEntries(list), fIterator(fEntries.Entries())
{
	_Init();
}

TFSContext::TFSContext(const YMessage& message) : fEntries(message), fIterator(fEntries.Entries())
{
	_Init();
}

TFSContext::TFSContext(const entry_ref& ref) : fIterator(fEntries.Entries())
{
	fEntries.AddItem(ref);
	_Init();
}

TFSContext::TFSContext(const std::vector<entry_ref>& refs)
    : fEntries(refs), fIterator(fEntries.Entries())
{
	_Init();
}

// Shared by the constructors. Both watches run from here on, but OperationBegins resets them, so
// the time before it does not count.
void TFSContext::_Init()
{
	fQuestionsAllowed = true;
	fProgressWanted = true;
	fViewNeedsRedraw = true;
	fAutoPauseEnabled = true;
	fPreparationTime = -1;
	fNextPoseLocation = 0;
	fLastEstimate = 0;
	// Registered only once the status window lists it.
	fRegistered = false;
	fOperationBegun = false;
	fPauseRequested = false;
	fSuspended = false;
	fAutoPaused = false;
	fDialogOpen = false;
	fDialogAnswered = false;
	fDialogAnswer = kNoAnswer;
	fDialogDontAsk = false;
	fElapsed.Resume();
	fSecond.Resume();
}

TFSContext::~TFSContext()
{
	// First of all: the status view must not read this context any more.
	if (fRegistered)
		FSStatusWindow::Remove(*this);
}

// #pragma mark - Operations

fs::EntryIterator* TFSContext::_NewIterator()
{
	// An asynchronous run gets an iterator of its own, while the synchronous forms walk the member
	// fIterator. Nothing in this class deletes it: the pointer goes to FSContext with the call.
	return new fs::EntryList::STLEntryIterator(fEntries.Entries());
}

int32 TFSContext::CopyTo(YDirectory& target, bool async)
{
	if (!async)
		return FSContext::CopyTo(fIterator, target);
	return FSContext::CopyTo(_NewIterator(), target, true);
}

int32 TFSContext::MoveTo(YDirectory& target, bool async)
{
	if (!async)
		return FSContext::MoveTo(fIterator, target);
	return FSContext::MoveTo(_NewIterator(), target, true);
}

int32 TFSContext::MoveToTrash(bool async)
{
	if (!async)
		return FSContext::MoveToTrash(fIterator);
	return FSContext::MoveToTrashAsync(_NewIterator(), true);
}

int32 TFSContext::RestoreFromTrash(bool async)
{
	if (!async)
		return FSContext::RestoreFromTrash(fIterator);
	return FSContext::RestoreFromTrash(_NewIterator(), true);
}

int32 TFSContext::Remove(bool askFirst, bool async)
{
	if (!async)
		return FSContext::Remove(fIterator, askFirst);
	return FSContext::Remove(_NewIterator(), askFirst, true);
}

int32 TFSContext::CreateLinkTo(YDirectory& target, bool relative, bool async)
{
	if (!async)
		return FSContext::CreateLinkTo(fIterator, target, relative);
	return FSContext::CreateLinkTo(_NewIterator(), target, relative, true);
}

int32 TFSContext::Duplicate(bool async)
{
	if (!async)
		return FSContext::Duplicate(fIterator);
	return FSContext::Duplicate(_NewIterator(), true);
}

int32 TFSContext::CalculateItemsAndSize(fs::ProgressInfo& info)
{
	// Counts into the caller's info, not the context's own, and walks the same fIterator as the
	// synchronous operations, so it must not run beside one.
	return FSContext::CalculateItemsAndSize(fIterator, info);
}

// #pragma mark - Requests and waits

void TFSContext::Request(int32 command)
{
	// An unknown command wakes nobody. A known one wakes the operation's thread: any request ends
	// the wait of a pause, but only cancel ends the wait for a dialog.
	if (fRequests.Request(command))
		SoftResume();
}

void TFSContext::_ThrowCancel()
{
	// Takes the request before throwing, so that one cancel is not thrown again at the next check
	// point.
	fRequests.TakeCancel();
	throw static_cast<int32>(kCancel);
}

void TFSContext::CheckCancel()
{
	// Cancel goes before the skips, and both before a pause. The loop looks at the requests again
	// after each pause, so that one which ended the pause takes effect before the operation does
	// any more work.
	for (;;) {
		if (fRequests.IsCancelRequested())
			_ThrowCancel();
		fRequests.ThrowSkip(*this);
		// A pause waits for a check point where the copy buffer holds no data.
		if (fPauseRequested && BufferReleaseAllowed()) {
			_Suspend();
			continue; // a request may have come meanwhile
		}
		if (fAutoPauseEnabled && !fAutoPaused) {
			_CheckAutoPause();
			// A pause just marked by the status window is entered on the next pass if the buffer
			// may be released. If not, that pass returns, because the automatic check is off by
			// then, and a later check point suspends.
			if (fPauseRequested)
				continue;
		}
		return;
	}
}

void TFSContext::_Suspend()
{
	_StopWatches();
	// Gives up the copy buffer for the length of the pause, which is why CheckCancel asks
	// BufferReleaseAllowed first.
	SetBufferSize(0);
	std::unique_lock<std::mutex> hold(fWaitLock);
	fSuspended = true;
	fViewNeedsRedraw = true;
	// A request ends the wait even while the pause still stands: a skip is thrown by CheckCancel,
	// and the next suitable check point suspends again.
	fWake.wait(hold, [this] { return !fPauseRequested || fRequests.IsAnyRequested(); });
	fSuspended = false;
	fViewNeedsRedraw = true;
}

void TFSContext::_CheckAutoPause()
{
	// A copy checks at once; counting, or any other operation, once it
	// has seen more than a few entries.
	bool counting = false;
	// Counting can be stacked on top of Copying, so the outermost operation alone does not tell
	// the two apart.
	for (int32 i = 0; i < Operations().CountItems(); i++) {
		if (Operations().ItemAt(i) == kCalculatingTotalSize)
			counting = true;
	}
	bool copy = Operations().OutermostOperation() == kCopying && !counting;
	// With 10 items counted the operation goes on unchecked; the 11th lets it through. This return
	// and the next leave the check enabled, so later check points try again.
	if (!copy && Info().mTotalItems <= 10)
		return;
	if (!fRegistered)
		return;
	// The status window marks the pause under its own lock, so that the
	// removal that resumes this context cannot come in between.
	FSStatusWindow::ShouldPause(*this);
	// Ends the automatic check, whatever the status window decided.
	fAutoPauseEnabled = false;
}

bool TFSContext::Pause()
{
	// Once this is called the pause is the caller's business, so the automatic check must not
	// pause the operation again after a resume.
	fAutoPauseEnabled = false;
	fAutoPaused = false;
	if (fPauseRequested) {
		fPauseRequested = false;
		SoftResume();
	} else {
		// Only a wish: the thread works on until a check point where the buffer may be released,
		// so an answer of true does not mean that it stands still yet.
		fPauseRequested = true;
	}
	fViewNeedsRedraw = true;
	return fPauseRequested;
}

// Starts the clocks and wakes the waiting thread but leaves fPauseRequested alone, so a paused
// thread goes back to sleep unless a request has come or the flag was cleared before.
void TFSContext::SoftResume()
{
	fElapsed.Resume();
	// During the effective copy fSecond must stay stopped, as EffectiveCopyBegins left it.
	if (!IsEffectiveFileCopyRunning())
		fSecond.Resume();
	{
		// Under the lock: a thread between its look at the flags and its
		// wait cannot miss this.
		std::lock_guard<std::mutex> hold(fWaitLock);
		fWake.notify_all();
	}
	fViewNeedsRedraw = true;
}

void TFSContext::HardResume()
{
	// Cleared before the wake, or the thread would find the pause still wanted and sleep on.
	fPauseRequested = false;
	SoftResume();
}

void TFSContext::_StopWatches()
{
	fElapsed.Suspend();
	fSecond.Suspend();
}

void TFSContext::_ResumeWatches()
{
	fElapsed.Resume();
	if (!IsEffectiveFileCopyRunning())
		fSecond.Resume();
}

// #pragma mark - Questions

YMessenger TFSContext::DialogMessenger() const
{
	std::lock_guard<std::mutex> hold(fWaitLock);
	return fDialog;
}

void TFSContext::_DialogAnswered(int32 answer, bool dontAsk, const char* newName)
{
	// The answer, the flag and the name change under one lock, so that _Ask never takes parts of
	// two replies.
	std::lock_guard<std::mutex> hold(fWaitLock);
	fDialogAnswered = true;
	fDialogAnswer = answer;
	fDialogDontAsk = dontAsk;
	fDialogNewName = newName != nullptr ? newName : "";
	fWake.notify_all();
}

void TFSContext::_DialogCancelled()
{
	// The request is set besides the answer, so the cancel still stands for later check points and
	// questions after this answer has been thrown.
	fRequests.Request(kCancel);
	fPauseRequested = false;
	std::lock_guard<std::mutex> hold(fWaitLock);
	fDialogAnswered = true;
	fDialogAnswer = kCancel;
	fDialogDontAsk = false;
	fWake.notify_all();
}

// Blocks the operation's thread until the dialog answers or cancel is requested. The clocks stop
// here, and the callers start them again once an answer is returned.
int32 TFSContext::_Ask(bool isError, int32 number, bool* dontAsk)
{
	_StopWatches();
	FSDialogContent content = isError ? FSDialogContent::ForError(*this, number)
	                                  : FSDialogContent::ForQuestion(*this, number);
	// Shared with the dialog, which may live longer than this call; Detach later cuts its way back
	// to this context.
	auto reply = std::make_shared<FSDialogReply>(this);
	{
		// Must come before the dialog opens: a quick answer could arrive before OpenDialog
		// returns, and clearing it then would leave the thread waiting for good.
		std::lock_guard<std::mutex> hold(fWaitLock);
		fDialogAnswered = false;
		fDialogAnswer = kNoAnswer;
		fDialogDontAsk = false;
		fDialogNewName = "";
	}
	fDialogOpen = true;
	// Opened without holding fWaitLock, since an answer given meanwhile needs that lock.
	YMessenger dialog = FSStatusWindow::OpenDialog(content, reply);
	{
		std::lock_guard<std::mutex> hold(fWaitLock);
		fDialog = dialog;
	}

	std::unique_lock<std::mutex> hold(fWaitLock);
	fWake.wait(hold, [this] { return fDialogAnswered || fRequests.IsCancelRequested(); });
	bool answered = fDialogAnswered;
	int32 answer = fDialogAnswer;
	*dontAsk = fDialogDontAsk;
	YString newName = fDialogNewName;
	fDialog = YMessenger();
	hold.unlock();
	fDialogOpen = false;

	if (!answered) {
		// Cancelled from elsewhere: nothing of the dialog reaches this
		// context from now on, and it goes away.
		reply->Detach();
		dialog.SendMessage(Y_QUIT_REQUESTED);
		_ThrowCancel();
	}
	// A rename with an invalid name leaves the buffer unchanged, yet the rename answer is still
	// returned.
	if (answer == kRenameSource || answer == kRenameTarget) {
		char* buffer = answer == kRenameSource ? NameClashName() : NameClashProposedName();
		if (buffer != nullptr && FSDialogWindow::IsValidName(newName.String())) {
			// strncpy writes no terminator when the name fills the whole count, so the last byte
			// is set by hand. The buffer must hold Y_FILE_NAME_LENGTH bytes.
			strncpy(buffer, newName.String(), Y_FILE_NAME_LENGTH - 1);
			buffer[Y_FILE_NAME_LENGTH - 1] = '\0';
		}
	}
	return answer;
}

namespace {

bool keepable(int32 answer)
{
	// These four suit one occasion only: a kept retry would repeat a failing step without asking,
	// and a kept rename would have no new name to use.
	return answer != FSContext::kRetryEntry && answer != FSContext::kRetryOperation &&
	       answer != FSContext::kRenameSource && answer != FSContext::kRenameTarget;
}

} // namespace

int32 TFSContext::Interaction(int32 interaction)
{
	// Where questions are not allowed, each one counts as cancel, even if an answer to it was kept
	// earlier.
	if (fRequests.IsCancelRequested() || !fQuestionsAllowed)
		throw static_cast<int32>(kCancel);
	int32 kept = DefaultInteractionAnswer(interaction);
	if (kept != kNoAnswer)
		return kept;

	bool dontAsk = false;
	int32 answer = _Ask(false, interaction, &dontAsk);
	if (dontAsk && keepable(answer))
		SetInteractionAnswer(interaction, answer);
	SetLastSelectedInteractionAnswer(interaction, answer);
	// The clocks go on whatever the answer: a skip leaves the operation
	// running too.
	_ResumeWatches();
	// Codes up to kSkipDirectory (4) leave as exceptions, such as kCancel (2) and kSkipEntry (0);
	// higher ones are returned to the engine.
	if (answer <= kSkipDirectory)
		throw answer;
	return answer;
}

// True stands for another try and false for ignoring the error; cancel and the skips leave as
// exceptions.
bool TFSContext::ErrorHandler(status_t status)
{
	if (fRequests.IsCancelRequested() || !fQuestionsAllowed)
		throw static_cast<int32>(kCancel);
	int32 kept = DefaultErrorAnswer(status);
	if (kept == kRetryOperation || kept == kIgnore)
		return kept == kRetryOperation;
	// An attribute that is gone by the time it is read ends just that step, without a question.
	if (Operations().Top() == kReadingAttribute && status == Y_ENTRY_NOT_FOUND)
		throw static_cast<int32>(kSkipOperation);

	bool dontAsk = false;
	int32 answer = _Ask(true, status, &dontAsk);
	if (dontAsk && keepable(answer))
		SetDefaultErrorAnswer(answer, status);
	_ResumeWatches();
	if (answer <= kSkipDirectory)
		throw answer;
	return answer != kIgnore;
}

// #pragma mark - Other hooks

void TFSContext::AboutToDeleteOrTrash(YEntry& entry)
{
	if (!entry.IsDirectory())
		return;
	node_ref node;
	if (Retry([&] { return entry.GetNodeRef(&node); }) != Y_OK)
		return;
	YVolume volume(node.device);
	YDirectory root;
	node_ref rootNode;
	// Any folder that is not the root of its own volume passes here and may be deleted or trashed.
	if (volume.InitCheck() != Y_OK || volume.GetRootDirectory(&root) != Y_OK ||
	    root.GetNodeRef(&rootNode) != Y_OK || rootNode != node)
		return;
	YVolume boot;
	Retry([&] { return YVolumeRoster().GetBootVolume(&boot); });
	if (boot.InitCheck() == Y_OK && boot.Device() == node.device) {
		// Only an exception leaves this loop: an answer that Interaction returns puts the question
		// again, so the boot volume's root is not passed on to the unmount below.
		for (;;)
			Interaction(kUnmountBootVolume);
	}
	YMessage unmount(kUnmountVolume);
	unmount.AddInt32("device_id", node.device);
	FileOpsHooks::Current().PostToApplication(unmount);
	// A volume's root is never trashed nor deleted, whatever the step
	// allows: its whole content would go.
	throw static_cast<int32>(kSkipEntry);
}

void TFSContext::DirectoryTrashed(node_ref& folder)
{
	uint8 raw[12];
	int32 device = folder.device;
	int64 node = folder.node;
	// Packed by hand, device at byte 0 and node at byte 4, 12 bytes in all; a struct of the two
	// could be padded to 16.
	memcpy(raw, &device, 4);
	memcpy(raw + 4, &node, 8);
	YMessage message(kCloseWindowsOfNode);
	message.AddData("node_ref", Y_RAW_TYPE, raw, sizeof(raw));
	FileOpsHooks::Current().PostToApplication(message);
}

void TFSContext::NextEntryCreated(node_ref& folder, YNode& node)
{
	if (fNextPoseLocation >= fPoseLocations.size())
		return;
	// Positions are handed out in order of creation, one for each call. The index moves on even
	// when the write fails, and entries beyond the last position get none.
	SetPoseLocation(folder.node, node, fPoseLocations[fNextPoseLocation++]);
}

void TFSContext::InitProgressIndicator()
{
	// The flag prevents a second listing and tells the destructor that there is one to remove.
	if (!fProgressWanted || fRegistered)
		return;
	fRegistered = true;
	FSStatusWindow::Add(*this);
}

void TFSContext::PreparingOperation()
{
	// Needed when the context has been used before, for instance by CalculateItemsAndSize, which
	// walks the same iterator.
	fIterator.Rewind();
	fNextPoseLocation = 0;
	fPreparationTime = system_time();
}

void TFSContext::OperationBegins()
{
	fElapsed.Reset();
	fElapsed.Resume();
	fSecond.Reset();
	fSecond.Resume();
	fOperationBegun = true;
}

void TFSContext::EffectiveCopyBegins()
{
	// Stopped for as long as file data is copied, so fSecond measures the rest of the operation's
	// time.
	fSecond.Suspend();
}

void TFSContext::EffectiveCopyEnds()
{
	fSecond.Resume();
}

// #pragma mark - Time left

float TFSContext::EstimatedTimeLeft()
{
	const fs::ProgressInfo& info = Info();
	bigtime_t elapsed = fElapsed.ElapsedTime();
	// The watch counts microseconds, so there is no estimate in the first 3 seconds; 0 stands for
	// none.
	if (info.mTotalsDisabled || !fOperationBegun || elapsed < 3000000)
		return 0;
	double c = info.mTotalItems;
	double e = info.mDoneItems;
	// These defaults judge by items alone: after 10 seconds with 20 of 80 items done, done is 40
	// and the estimate 10 / 40 * 160 - 10 = 30 seconds.
	double l = 2, g = 0, h = 0, f = e;
	if (info.mShowItemCounts) {
		double t = info.mTotalSize > 0 ? double(info.mCurrentSize) / double(info.mTotalSize) : 0;
		double u = c >= 1 ? e / c : 0;
		double v = (t + u) / 2;
		double w = v > 0 ? std::pow(t / v, 0.4) : 0;
		double a = v > 0 ? std::pow(u / v, 0.4) : 0;
		// The bytes done, expressed in items: half the bytes of 100 items make 50.
		h = info.mTotalSize > 0 ? double(info.mCurrentSize) * c / double(info.mTotalSize) : 0;
		if (c > 19) {
			// The weights g and l add up to 2, matching the 2 * c below. With half the items and
			// half the bytes done both are 1, and the time left equals the time spent.
			double b = (a + w) / 2;
			if (b > 0) {
				g = a / b;
				l = w / b;
			}
		} else {
			// With 19 items or fewer the item count says little, so only the bytes are used.
			g = 2;
			l = 0;
			f = 0;
		}
	}
	double s = double(elapsed / 1000000);
	double done = f * l + h * g;
	double estimate = done > 0 ? s / done * (2 * c) - s : 0;
	if (!std::isfinite(estimate) || estimate > 10000 || estimate <= 0)
		return 0;
	// The first estimate is averaged with itself. Later, a 20 after a 30 gives 25, and the raw 20
	// is kept for the next call.
	if (fLastEstimate == 0)
		fLastEstimate = float(estimate);
	float result = float((estimate + fLastEstimate) / 2);
	fLastEstimate = float(estimate);
	return result;
}

// #pragma mark - Statics

status_t TFSContext::SetPoseLocation(int64 folderInode, YNode& node, const YPoint& point)
{
	PoseInfo info{};
	info.fInvisible = 0;
	info.fInitedDirectory = folderInode;
	info.fLocation = point;
	ssize_t written = node.WriteAttr(kAttrPoseInfo, Y_RAW_TYPE, 0, &info, sizeof(info));
	if (written == ssize_t(sizeof(info)))
		return Y_OK;
	// A short write carries no error code, so it becomes Y_ERROR.
	return written < 0 ? status_t(written) : Y_ERROR;
}

status_t TFSContext::SetPoseLocation(YEntry& entry, const YPoint& point)
{
	YNode node(&entry);
	status_t status = node.InitCheck();
	if (status != Y_OK)
		return status;
	YDirectory parent;
	status = entry.GetParent(&parent);
	if (status != Y_OK)
		return status;
	node_ref parentNode;
	status = parent.GetNodeRef(&parentNode);
	if (status != Y_OK)
		return status;
	return SetPoseLocation(parentNode.node, node, point);
}

bool TFSContext::GetPoseLocation(const YNode& node, YPoint& point)
{
	PoseInfo info;
	if (ReadAttrTwin(node, kAttrPoseInfo, kAttrPoseInfoForeign, Y_RAW_TYPE, 0, &info, sizeof(info),
	                 &PoseInfo::EndianSwap) == kReadAttrFailed)
		return false;
	// A folder inode of -1 marks a record without a position; point is left untouched then, as
	// after a failed read.
	if (info.fInitedDirectory == -1)
		return false;
	point = info.fLocation;
	return true;
}

status_t TFSContext::GetOrchardSettingsDir(YPath& path, bool create)
{
	status_t status = find_directory(Y_USER_SETTINGS_DIRECTORY, &path, create);
	if (status != Y_OK)
		return status;
	// The create flag concerns the user's settings folder only; this one is made whenever it is
	// missing.
	path.Append("Orchard");
	// Only the user may plant templates, favorites or settings there.
	if (mkdir(path.Path(), 0700) == 0)
		return Y_OK;
	struct stat st;
	// stat follows links, so a link to a folder will do. A plain file of that name ends in
	// Y_FILE_EXISTS, a dangling link in Y_ERROR, because the failed stat changes errno.
	if (errno == EEXIST && stat(path.Path(), &st) == 0 && S_ISDIR(st.st_mode))
		return Y_OK;
	return errno == EEXIST ? Y_FILE_EXISTS : Y_ERROR;
}

void TFSContext::CreateSpecialDirs()
{
	YVolumeRoster roster;
	YVolume volume;
	while (roster.GetNextVolume(&volume) == Y_OK) {
		// A read-only volume cannot take the folders, and one that is not persistent would not
		// keep them.
		if (volume.IsReadOnly() || !volume.IsPersistent())
			continue;
		YDirectory desktop;
		YDirectory trash;
		// Each is made when missing.
		GetSpecialDir(desktop, volume.Device(), Y_DESKTOP_DIRECTORY, sDesktopDirList);
		if (GetSpecialDir(trash, volume.Device(), Y_TRASH_DIRECTORY, sTrashDirList) != Y_OK)
			continue;
		// The icons are written on each call, over those already there; a missing resource leaves
		// its attribute as it was.
		size_t largeSize = 0;
		size_t miniSize = 0;
		const void* large = GetOrchardResources()->LoadResource('ICON', 1003, &largeSize);
		const void* mini = GetOrchardResources()->LoadResource('MICN', 1003, &miniSize);
		if (large != nullptr)
			trash.WriteAttr(kAttrLargeIcon, Y_COLOR_8_BIT_TYPE, 0, large, largeSize);
		if (mini != nullptr)
			trash.WriteAttr(kAttrMiniIcon, Y_COLOR_8_BIT_TYPE, 0, mini, miniSize);
	}
}

} // namespace YPrivate
