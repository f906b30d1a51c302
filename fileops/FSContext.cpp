// The context's state, its stack, the answer protocol and the asynchronous
// forms of its operations.
#include "fileops/FSContext.h"

#include "fileops/FSContextPrivate.h"

#include "services/ThreadMagic.h"

#include "kernel/OS.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace fs {

namespace {

// The answers last given to each interaction in this process, which a dialog
// preselects; filled with kNoAnswer before first use.
std::atomic<int32>* last_selected_answers()
{
	// C++ runs this initialiser once, and threads that arrive meanwhile wait for it, so no caller
	// sees a slot still at zero, which would read as kSkipEntry.
	static std::atomic<int32>* answers = [] {
		static std::atomic<int32> slots[FSContext::kInteractionCount];
		for (std::atomic<int32>& slot : slots)
			slot = FSContext::kNoAnswer;
		return slots;
	}();
	return answers;
}

// Whether the mask holds the bit a command needs (commands without a bit are
// always allowed).
bool mask_allows(int32 mask, int32 command)
{
	// The commands listed here are the ones with a mask bit. kCancel has none and falls to the
	// default, which is why no mask can take cancel away.
	switch (command) {
	case FSContext::kSkipEntry:
		return (mask & FSContext::kSkipEntryAllowed) != 0;
	case FSContext::kRetryEntry:
		return (mask & FSContext::kRetryEntryAllowed) != 0;
	case FSContext::kSkipOperation:
		return (mask & FSContext::kSkipOperationAllowed) != 0;
	case FSContext::kSkipDirectory:
		return (mask & FSContext::kSkipDirectoryAllowed) != 0;
	case FSContext::kRetryOperation:
		return (mask & FSContext::kRetryAllowed) != 0;
	case FSContext::kIgnore:
		return (mask & FSContext::kIgnoreAllowed) != 0;
	default:
		return true;
	}
}

} // namespace

std::atomic<int32> FSContext::sEmptyTrashRunning(0);

// The constructor takes an eighth of this as the limit of the copy buffer: 1,048,576 pages of 4096
// bytes are 4 GiB and give 512 MiB, while the 256 MiB fallback gives 32 MiB.
int64 FSContext::MaxMemorySize()
{
	// Measured once, before any context may read it.
	static const int64 size = [] {
		system_info info;
		if (get_system_info(&info) != Y_OK || info.max_pages <= 0)
			return static_cast<int64>(256) * 1024 * 1024;
		return info.max_pages * 4096;
	}();
	return size;
}

FSContext::FSContext()
    : fCurrentEntry(nullptr), fCurrentEntryType(0), fTopLevelIterator(nullptr),
      fWalkTarget(nullptr), fBuffer(nullptr), fBufferSize(0),
      fMaxBufferSize(static_cast<size_t>(MaxMemorySize() / 8)), fBufferRunStart(0),
      fErrorAnswerCount(0), fAllowedCommands(kRetryAllowed), fSkipOperationTarget(-1),
      fTargetReadOnly(false), fTargetKnowsAttr(true), fTargetFreeBytes(0), fTargetFreeTime(0),
      fWrittenSinceFree(0), fSourceDevice(-1), fSameDevice(false), fPendingWriterCommand(kNoAnswer),
      fWriterRunning(false), fChunkList(nullptr), fTwoDeviceCopy(false),
      fDeferredCommand(kNoAnswer), fTargetDirCreated(false), fTargetFileCreated(false),
      fCopyFlags(kCopyAll), fNameClashName(nullptr), fNameClashProposedName(nullptr),
      fNameClashTarget(nullptr), fErrorDetail(nullptr), fCopyLinkTargets(false),
      fRemoveCopiedSources(false), fMoveSourceDevice(-1), fIgnoredFailures(0), fSkipPosition(false),
      fBufferRelease(true), fRunDepth(0), fDeletePending(false)
{
	last_selected_answers();
	// kNoAnswer must be written out: a slot left at zero would mean kSkipEntry, and
	// DefaultInteractionAnswer would throw it without asking.
	for (int32& answer : fInteractionAnswers)
		answer = kNoAnswer;
	if (fMaxBufferSize < kFirstBufferSize)
		fMaxBufferSize = kFirstBufferSize;
}

FSContext::~FSContext()
{
	// The writer of a two-device copy ends as soon as its semaphores go; wait
	// until it has left the context.
	while (fWriterRunning.load())
		snooze(100000);
	FreeChunks();
	free(fBuffer);
}

void FSContext::FreeChunks()
{
	// The list owns its chunks and each chunk owns a buffer from the C heap, hence free for one
	// and delete for the other. Clearing the pointer at the end makes a second call do nothing.
	if (fChunkList == nullptr)
		return;
	for (Chunk* chunk : *fChunkList) {
		free(chunk->buffer);
		delete chunk;
	}
	delete fChunkList;
	fChunkList = nullptr;
}

// #pragma mark - Hooks

bool FSContext::ShouldCopy(uint32 flags)
{
	// One shared bit is enough: asking for kCopyOwner and kCopyGroup together (6) is true when
	// only kCopyGroup (4) is set.
	return (fCopyFlags & flags) != 0;
}

// The hooks from here on do nothing by default, so a subclass has to supply only Interaction and
// ErrorHandler.
void FSContext::CheckCancel() {}

void FSContext::NextEntryCreated(node_ref&, YNode&) {}

void FSContext::DirectoryTrashed(node_ref&) {}

void FSContext::AboutToDeleteOrTrash(YEntry&) {}

void FSContext::EffectiveCopyBegins() {}

void FSContext::EffectiveCopyEnds() {}

void FSContext::InitProgressIndicator() {}

void FSContext::PreparingOperation() {}

void FSContext::OperationBegins() {}

// #pragma mark - Asynchronous forms

int32 FSContext::CopyTo(EntryIterator* iterator, YDirectory target, bool async)
{
	// CopyTo is overloaded, so the cast picks the form the new thread is to call. The target goes
	// by value because the caller's folder may be gone while the thread still works.
	if (async)
		return LaunchAsync(
		    "FS copy thread",
		    static_cast<int32 (FSContext::*)(EntryIterator*, YDirectory, bool)>(&FSContext::CopyTo),
		    iterator, target);
	int32 result = CopyTo(*iterator, target);
	// The context may have deleted itself inside the call above, so from here on only the
	// parameter and the local result are used, no member.
	delete iterator;
	return result;
}

int32 FSContext::EmptyTrash(bool async)
{
	if (async) {
		try {
			YPrivate::LaunchInNewThread("FS empty trash thread", Y_NORMAL_PRIORITY, this,
			                            &FSContext::EmptyTrash, false);
		} catch (const YPrivate::ThreadException&) {
			// With no thread started, no operation will be popped to end the context, so it is
			// deleted here. Only a constant is returned after that.
			delete this;
			return Y_NO_MORE_THREADS;
		}
		// The new thread may already have finished and deleted the context, so nothing of it may
		// be read here.
		return Y_OK;
	}
	return RunOperation([this] { EmptyTrashRun(); });
}

void FSContext::BeginCountedOperation(EntryIterator& iterator, MaskSaver& mask)
{
	fInfo.Clear();
	fInfo.mTotalItems = iterator.CountEntries();
	InitProgressIndicator();
	// The saver belongs to the caller, so these bits outlast this method and go when the caller's
	// scope ends.
	mask.Allow(kSkipEntryAllowed | kRetryEntryAllowed);
	OperationBegins();
}

// #pragma mark - Operation stack

bool FSContext::PushOperation(int32 operation)
{
	// Only an outermost operation starts without a current entry. A nested step keeps the one it
	// is working on.
	if (fOperationStack.CountItems() == 0) {
		fCurrentEntry = nullptr;
		fCurrentEntryType = 0;
	}
	// A false result must not be matched by a pop, which would take the enclosing operation off
	// the stack and might end the context early.
	return fOperationStack.Push(operation);
}

void FSContext::PopOperation()
{
	fOperationStack.Pop();
	if (fOperationStack.CountItems() != 0)
		return;
	// Deleting at once inside RunOperation would destroy the object under a method still running
	// on it, so the deletion is only noted. Outside one it happens here, and the caller must not
	// touch the context after this pop.
	if (fRunDepth > 0)
		fDeletePending = true;
	else
		delete this;
}

// #pragma mark - Answers

bool FSContext::IsCommandAllowed(int32 command) const
{
	return mask_allows(fAllowedCommands, command);
}

std::vector<int32> FSContext::AllowedAnswers(int32 interaction) const
{
	std::vector<int32> answers;
	if (interaction < 0 || interaction >= kInteractionCount)
		return answers;
	const InteractionRow& row = sInteractionsTable[interaction];
	// An existing entry that is, or holds, the entry being copied cannot be
	// replaced, trashed or renamed without taking the source with it.
	bool holdsSource = false;
	// Example: /a/x/x is copied into /a and meets the folder /a/x. That folder contains the
	// source, so replacing it would delete the source before it could be copied.
	if (fNameClashTarget != nullptr && fCurrentEntry != nullptr) {
		YEntry source(fCurrentEntry, false);
		if (*fNameClashTarget == source) {
			holdsSource = true;
		} else if (fNameClashTarget->IsDirectory()) {
			YDirectory folder(fNameClashTarget);
			holdsSource = folder.InitCheck() == Y_OK && folder.Contains(&source);
		}
	}
	// The bound of 14 covers a full row, which has no room for kNoAnswer. A shorter row needs that
	// end mark, since its unset slots are zero and would read as kSkipEntry.
	for (int32 slot = 0; slot < 14 && row.commands[slot] != kNoAnswer; slot++) {
		int32 command = row.commands[slot];
		if (!IsCommandAllowed(command))
			continue;
		if (holdsSource && (command == kReplace || command == kReplaceIfNewer ||
		                    command == kMoveTargetToTrash || command == kRenameTarget))
			continue;
		if ((command == kRenameSource || command == kRenameTarget) &&
		    (fNameClashName == nullptr || fNameClashProposedName == nullptr))
			continue;
		if (command == kContinue) {
			// Only onto a smaller file of the same name.
			off_t existingSize = 0;
			off_t sourceSize = 0;
			YEntry source;
			// The order matters: pointers are tested before use, and both sizes are filled before
			// they are compared. A failure on the way just hides the answer. With a source of 10
			// MB, an existing 4 MB file can be continued, one of 10 MB cannot.
			if (fNameClashTarget == nullptr || fCurrentEntry == nullptr ||
			    !fNameClashTarget->IsFile() || source.SetTo(fCurrentEntry) != Y_OK ||
			    !source.IsFile() || fNameClashTarget->GetSize(&existingSize) != Y_OK ||
			    source.GetSize(&sourceSize) != Y_OK || existingSize >= sourceSize)
				continue;
		}
		answers.push_back(command);
	}
	if (IsCommandAllowed(kRetryOperation))
		answers.push_back(kRetryOperation);
	// Added without a look at the mask, so the list for a valid interaction is never empty.
	answers.push_back(kCancel);
	return answers;
}

std::vector<int32> FSContext::AllowedErrorAnswers() const
{
	std::vector<int32> answers;
	for (int32 command : {kSkipEntry, kSkipOperation, kRetryEntry, kSkipDirectory, kIgnore}) {
		if (IsCommandAllowed(command))
			answers.push_back(command);
	}
	if (IsCommandAllowed(kRetryOperation))
		answers.push_back(kRetryOperation);
	answers.push_back(kCancel);
	return answers;
}

int32 FSContext::DefaultErrorAnswer(status_t status)
{
	int32 operation = fOperationStack.Top();
	// The oldest matching record that is allowed now wins. One the mask forbids is passed over,
	// and when none is left the user is asked.
	for (int32 index = 0; index < fErrorAnswerCount; index++) {
		const ErrorAnswer& answer = fErrorAnswers[index];
		if (answer.operation != operation || answer.status != status)
			continue;
		if (answer.command == kRetryOperation) {
			if (IsCommandAllowed(kRetryOperation))
				return kRetryOperation;
			continue;
		}
		if (answer.command == kIgnore)
			return kIgnore;
		if (!IsCommandAllowed(answer.command))
			continue;
		throw answer.command;
	}
	// Zero is also the number of kSkipEntry, but there is no confusion: a kept skip is thrown
	// above, never returned.
	return 0;
}

void FSContext::SetDefaultErrorAnswer(int32 command, status_t status)
{
	// A kept retry would repeat a lasting failure for ever without asking, so neither kind is
	// stored. When all 32 records are taken, the answer is dropped and the question simply comes
	// up again.
	if (fOperationStack.CountItems() == 0 || command == kRetryOperation || command == kRetryEntry ||
	    fErrorAnswerCount >= 32)
		return;
	fErrorAnswers[fErrorAnswerCount++] = {fOperationStack.Top(), status, command};
}

int32 FSContext::DefaultInteractionAnswer(int32 interaction)
{
	if (interaction < 0 || interaction >= kInteractionCount)
		return kNoAnswer;
	int32 answer = fInteractionAnswers[interaction];
	// kNoAnswer is far above kSkipDirectory (4), so an interaction without a kept answer also
	// leaves here.
	if (answer > kSkipDirectory)
		return answer;
	// A kept command this step cannot take is not thrown where it would end
	// more than the user meant: the user is asked instead.
	if (!IsCommandAllowed(answer))
		return kNoAnswer;
	throw answer;
}

void FSContext::SetInteractionAnswer(int32 interaction, int32 answer)
{
	// Each interaction has one slot, so a later answer replaces the earlier one, unlike the error
	// answers, where the earlier record is found first.
	if (interaction >= 0 && interaction < kInteractionCount)
		fInteractionAnswers[interaction] = answer;
}

bool FSContext::IsExtendedCommand(int32 interaction, int32 command)
{
	if (interaction >= 0 && interaction < kInteractionCount) {
		const InteractionRow& row = sInteractionsTable[interaction];
		for (int32 slot = 0; slot < 14 && row.commands[slot] != kNoAnswer; slot++) {
			if (row.commands[slot] == command)
				return row.extended[slot] != 0;
		}
	}
	// Reached for a command that is not in the row, such as the cancel and retry that
	// AllowedAnswers appends; of these only start again counts as extended.
	return command == kRetryEntry;
}

int32 FSContext::LastSelectedInteractionAnswer(int32 interaction)
{
	if (interaction < 0 || interaction >= kInteractionCount)
		return kNoAnswer;
	return last_selected_answers()[interaction].load();
}

void FSContext::SetLastSelectedInteractionAnswer(int32 interaction, int32 answer)
{
	if (interaction >= 0 && interaction < kInteractionCount)
		last_selected_answers()[interaction].store(answer);
}

const char* FSContext::AsString(int32 command)
{
	// The numbers have gaps (there is no command 5), so an entry of the table may be null. The
	// empty string lets callers print the result unchecked.
	if (command < 0 || command >= kCommandCount || sCommandStringTable[command] == nullptr)
		return "";
	return sCommandStringTable[command];
}

const char* FSContext::AsString(uint32 type)
{
	// Zero is the type set before an entry has been looked at. The overloads differ only in sign,
	// so a mode passed as int32 would be looked up as a command.
	if (type == 0)
		return "entry";
	if (is_directory_mode(type))
		return "directory";
	if (is_file_mode(type))
		return "file";
	if (is_link_mode(type))
		return "link";
	return "nonregular entry";
}

bool FSContext::IsValidNewName(const char* name)
{
	if (name == nullptr || name[0] == '\0')
		return false;
	// The length is bounded first, because strcmp and strchr below need a terminated string. A
	// name filling all Y_FILE_NAME_LENGTH bytes is refused, as its NUL would not fit a buffer of
	// that size.
	size_t length = strnlen(name, Y_FILE_NAME_LENGTH);
	if (length >= Y_FILE_NAME_LENGTH)
		return false;
	if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
		return false;
	return strchr(name, '/') == nullptr;
}

} // namespace fs
