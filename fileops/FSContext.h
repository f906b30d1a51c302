// fs::FSContext: the engine behind every file operation, free of any user
// interface. One context carries one operation (copying a selection, emptying
// the Trash ...) over an fs::EntryIterator, on the caller's thread or on a
// thread of its own. The engine never shows anything: each failed file-system
// call goes to ErrorHandler, each decision to Interaction, and the progress is
// kept in a ProgressInfo and a stack of operations that a display can read.
// A subclass answers the two hooks (with dialogs in the application; from a
// table in TableContext).
//
// Answers are commands (the codes of sCommandStringTable). A command that
// changes the course of an operation (skip this entry, start again, cancel,
// skip operation, skip current directory) is thrown as a bare int32 and
// caught by the step it is meant for; what the current step allows is the
// allowed-command mask.
//
// A context is created with new and deletes itself when the outermost
// operation on it ends: the caller must not touch it once an operation on it
// has returned (or, for the asynchronous forms, once it has been started).
#pragma once

#include "fileops/EntryIterator.h"
#include "fileops/EntryRef.h"
#include "fileops/OperationStack.h"
#include "fileops/ProgressInfo.h"
#include "fileops/WaitWatch.h"

#include "app/Refs.h"
#include "storage/Directory.h"
#include "storage/Entry.h"
#include "storage/FindDirectory.h"
#include "storage/Volume.h"
#include "support/Locker.h"
#include "support/String.h"
#include "support/SupportDefs.h"

#include <boost/noncopyable.hpp>

#include <atomic>
#include <deque>
#include <string>
#include <vector>

class YFile;
class YNode;
class YPath;
class YSymLink;

namespace fs {

class DataFile;

// The per-device caches of the folders the system gives a role to (the
// Trash, the desktop ...): at most one folder per device, each checked when
// it is used, since a folder that was removed may leave its inode to another.
class SpecialDirList
{
public:
	struct Item
	{
		node_ref node;
		std::string path;
	};

	std::vector<Item> fItems;
};

class FSContext : boost::noncopyable
{
public:
	// Commands (answers), by number.
	enum {
		kSkipEntry = 0,
		kRetryEntry = 1, // start again with this entry
		kCancel = 2,
		kSkipOperation = 3,
		kSkipDirectory = 4,
		kRetryOperation = 6, // retry the failed call
		kCreateAbsoluteLink = 7,
		kCopyLinkTargets = 8,
		kCopyLinkRaw = 9,
		kCopyInstead = 10,
		kCopyInsteadAndDelete = 11,
		kCopyInsteadAndTrash = 12,
		kReplace = 13,
		kReplaceIfNewer = 14,
		kIgnore = 15,
		kDelete = 16,
		kEnterBoth = 17,
		kAppend = 18,
		kContinue = 19,
		kMakeUniqueName = 20,
		kMoveTargetToTrash = 21,
		kMoveToTrash = 22,
		kDeleteInstead = 23,
		kRenameSource = 24,
		kRenameTarget = 25,
		kFreeSpaceFromTrash = 26,
		kKeepAsIs = 27,
		kResetSize = 28,
		kPrefixSource = 29,
		kSuffixSource = 30,
		kPrefixTarget = 31,
		kSuffixTarget = 32,
		kCommandCount = 33
	};

	// Operations, by number: 0-8 are outermost operations, the rest steps.
	enum {
		kCopying = 0,
		kDuplicating = 1,
		kMoving = 2,
		kDeleting = 3,
		kMovingToTrash = 4,
		kRestoringFromTrash = 5,
		kEmptyingTrash = 6,
		kCalculatingTotalSize = 7,
		kCreatingLink = 8,
		kCreatingDirectory = 10,
		kRenaming = 11,
		kInitializing = 12,
		kInspecting = 13,
		kReadingFile = 14,
		kWritingFile = 15,
		kReadingAttribute = 16,
		kWritingAttribute = 17,
		kCopyingAttributes = 18,
		kCopyingCreationTime = 19,
		kCopyingModificationTime = 20,
		kCopyingOwner = 21,
		kCopyingGroup = 22,
		kRemovingSkippedDirectory = 23,
		kCopyingPermissions = 24,
		kSettingFileSize = 25,
		kCheckingFreeSpace = 26,
		kCreatingSemaphore = 27,
		kCleaningUp = 28,
		kOperationCount = 29
	};

	// Interactions (questions), by number: the rows of sInteractionsTable.
	enum {
		kCannotRelativeLink = 0,
		kCannotMoveAcrossVolumes = 1,
		kLinksNotSupported = 2,
		kFileExists = 3,
		kDirectoryExists = 4,
		kEntryExists = 5,
		kLinkExists = 6,
		kOriginalNameOccupied = 7,
		kTrashFailed = 8,
		kNoSpaceForFile = 9,
		kNoSpace = 10,
		kConfirmDelete = 11,
		kFileIncomplete = 12,
		kAppendIncomplete = 13,
		kDirectoryIncomplete = 14,
		kIntoItself = 15,
		kIntoTrash = 16,
		kIntoRoot = 17,
		kSameFolder = 18,
		kTrashSpecialFolder = 19,
		kUnmountBootVolume = 20,
		kReadOnlyTarget = 21,
		kIrregularFile = 22,
		kInteractionCount = 23
	};

	// Bits of the allowed-command mask; cancel is always allowed.
	enum {
		kSkipEntryAllowed = 0x02,
		kSkipOperationAllowed = 0x04,
		kRetryEntryAllowed = 0x08,
		kRetryAllowed = 0x10,
		kSkipDirectoryAllowed = 0x20,
		kIgnoreAllowed = 0x40
	};

	// What is copied with a node (ShouldCopy).
	enum {
		kCopyCreationTime = 1,
		kCopyOwner = 2,
		kCopyGroup = 4,
		kCopyPermissions = 8,
		kCopyAttributes = 16,
		kCopyModificationTime = 32,
		kCopyAll = 63
	};

	// Where a trashed entry came from ('CSTR', with its NUL) and when it was
	// trashed ('TIME', int32 seconds).
	static constexpr char kAttrOriginalPath[] = "_orc/original_path";
	static constexpr char kAttrTrashedDate[] = "_orc/trashed_date";

	// Marks an empty answer, the end of an interaction's commands, and no
	// command deferred or pending.
	static constexpr int32 kNoAnswer = 231231239;
	// The status an attribute that cannot be copied at all ends a copy with.
	static constexpr int32 kAttributeTooLarge = static_cast<int32>(0x80000000);

	struct InteractionRow
	{
		const char* question;
		int32 concernsEntry; // the dialog names and describes the current entry
		int32 commands[14];  // in display order, ended by kNoAnswer
		uint8 extended[14];  // shown only when the list is expanded
	};

	static const char* const sCommandStringTable[kCommandCount];
	static const char* const sOperationStringTable[kOperationCount];
	static const char* const sTargetDirPrefixTable[kOperationCount];
	static const InteractionRow sInteractionsTable[kInteractionCount];

	FSContext();
	virtual ~FSContext();

	// #pragma mark - Hooks

	// Whether any of the flags is among the copy flags.
	virtual bool ShouldCopy(uint32 flags);
	// Called before every entry, every read and write of file data and
	// inside every wait; may throw a command or block while paused.
	virtual void CheckCancel();
	// Returns an answer above 4 or throws a command 0-4.
	virtual int32 Interaction(int32 interaction) = 0;
	// After each entry the operation creates: the folder it was made in and
	// the new node, open.
	virtual void NextEntryCreated(node_ref& folder, YNode& node);
	virtual void DirectoryTrashed(node_ref& folder);
	virtual void AboutToDeleteOrTrash(YEntry& entry);
	// Around the data copy of each file.
	virtual void EffectiveCopyBegins();
	virtual void EffectiveCopyEnds();
	// After the progress record was cleared, at the very start, and when the
	// real work begins (after counting in advance).
	virtual void InitProgressIndicator();
	virtual void PreparingOperation();
	virtual void OperationBegins();
	// True to retry the failed call, false to go on without it; or throws a
	// command.
	virtual bool ErrorHandler(status_t status) = 0;

	// #pragma mark - Operations

	// Each synchronous form runs in the caller's thread and returns 0, or the
	// command (or status) that ended it. The asynchronous form with async
	// starts the same work on a thread of its own and returns 0 at once;
	// without async it runs the synchronous form; either way it owns and
	// deletes the iterator.
	int32 CopyTo(EntryIterator& iterator, YDirectory& target);
	int32 CopyTo(EntryIterator* iterator, YDirectory target, bool async);
	// One file under the given name (a buffer of Y_FILE_NAME_LENGTH bytes
	// the copy may rewrite).
	int32 CopyFileTo(const entry_ref& source, YDirectory& target, char* name);
	// Empties the Trash of every writable, persistent volume.
	int32 EmptyTrash(bool async);
	// Counts the entries and bytes as an operation of its own.
	int32 CalculateItemsAndSize(EntryIterator& iterator, ProgressInfo& info);
	// Moves the entries into the target: renamed within a volume, copied and
	// then removed across volumes (only what was copied is removed). Into a
	// Trash it is the trash operation.
	int32 MoveTo(EntryIterator& iterator, YDirectory& target);
	int32 MoveTo(EntryIterator* iterator, YDirectory target, bool async);
	// Moves each entry into the Trash of its own volume.
	int32 MoveToTrash(EntryIterator& iterator);
	int32 MoveToTrashAsync(EntryIterator* iterator, bool async);
	// Puts each trashed entry back where it came from, making the missing
	// folders on the way; a recorded place that is not a plain absolute path
	// on the entry's own volume is refused (ErrorDetail says why).
	int32 RestoreFromTrash(EntryIterator& iterator);
	int32 RestoreFromTrash(EntryIterator* iterator, bool async);
	// Deletes the entries and all inside them, after interaction
	// kConfirmDelete when askFirst (whose Move to Trash trashes them).
	int32 Remove(EntryIterator& iterator, bool askFirst);
	int32 Remove(EntryIterator* iterator, bool askFirst, bool async);
	// Links to the entries in the target (" link" added beside the source).
	int32 CreateLinkTo(EntryIterator& iterator, YDirectory& target, bool relative);
	int32 CreateLinkTo(EntryIterator* iterator, YDirectory target, bool relative, bool async);
	// A copy of each entry beside it, under its name with " copy".
	int32 Duplicate(EntryIterator& iterator);
	int32 Duplicate(EntryIterator* iterator, bool async);
	// A new folder in the folder, under the name or a free "New Folder";
	// no context and no questions. Fills the refs given.
	static status_t CreateNewFolder(const node_ref& folder, const char* name, entry_ref* newRef,
	                                node_ref* newNode);
	// The recorded original path of a trashed entry, when it is one a
	// restore follows (a plain absolute path on the node's own volume,
	// outside the Trash, reached through folders alone): Y_OK, the status of
	// the node or of the read, or Y_BAD_VALUE.
	static status_t GetOriginalPath(YEntry& entry, YPath& path);
	static status_t GetOriginalPath(YNode& node, YPath& path);

	// #pragma mark - Steps shared by the operations

	// Refuses impossible targets of a top-level entry (the Trash, "/", a
	// folder into itself) by asking until the answer throws.
	void CheckTargetDirectory(YEntry& source, YDirectory& target, bool sourceIsFolder);
	// Asks again while the target volume is read-only, and while there is
	// not room for the bytes (interaction kNoSpaceForFile or kNoSpace),
	// freeing space from the Trash when the user says so.
	void CheckFreeSpaceOnTarget(int64 bytes, int32 interaction);
	// Deletes the oldest trashed entries of the target volume (those without
	// a trashed date first) until there is room for 1.3 times the bytes.
	void MakeSpaceFromTrash(int64 bytes);

	// Deletes an entry and all inside it, as a step with the operation on
	// the stack. Never below another mount, never a volume's root.
	void Remove(YEntry& entry, int32 operation);
	// Deletes what is at the name in the folder, or at the path, if anything.
	void Remove(YDirectory& folder, const char* name);
	void Remove(YPath& path);
	void RemoveRecursive(EntryIterator& iterator, bool countDone, bool notify);
	// Deletes an entry (under Deleting) as a step that a skip operation
	// abandons: a replaced target, an entry that frees space.
	void RemoveAsStep(YEntry& entry);
	// Deletes the other entry when the source is newer; true when it did.
	bool RemoveIfNewer(YEntry& source, YEntry& other);
	bool RemoveIfNewer(YEntry& source, YDirectory& folder, const char* name);
	// Moves one entry into the Trash of its device (looked up when `trash`
	// is unset), recording where it came from and when.
	void MoveToTrash(device_t device, YEntry& entry, YDirectory& trash);
	// A link to the source under the name in the target; false when the user
	// chose to copy link targets instead.
	bool CreateLink(YEntry& source, YDirectory& target, char* name, bool relative);
	// Puts one trashed entry back (see RestoreFromTrash).
	void RestoreFromTrash(YEntry& entry);
	// Makes the missing folders of a path, and the path itself with the leaf
	// flag.
	void CreateDirectory(YPath& path, bool createLeaf);
	// Makes the path's last component free in its folder (as MakeUniqueName).
	void MakeUniqueName(YPath& path, const char* suffix);

	// Makes the name (a buffer of Y_FILE_NAME_LENGTH bytes) free in the
	// folder: the name, or its base with the suffix, then followed by a
	// blank and 2, 3 ...; cut at a character, never past 255 bytes.
	static void MakeUniqueName(YDirectory& folder, char* name, const char* suffix);

	// #pragma mark - State

	ProgressInfo& Info() { return fInfo; }
	const OperationStack& Operations() const { return fOperationStack; }
	// False when the operation is already on top or the stack is full.
	bool PushOperation(int32 operation);
	// The last pop deletes the context (once the running operation returns).
	void PopOperation();
	void ResetProgressIndicator() { fInfo.Clear(); }

	EntryRef* CurrentEntry() const { return fCurrentEntry; }
	uint32 CurrentEntryType() const { return fCurrentEntryType; }
	void SetCurrentEntry(EntryRef* entry) { fCurrentEntry = entry; }
	void SetCurrentEntryType(uint32 type) { fCurrentEntryType = type; }

	int32 AllowedCommands() const { return fAllowedCommands; }
	void SetAllowedCommands(int32 mask) { fAllowedCommands = mask; }
	int32 SkipOperationTarget() const { return fSkipOperationTarget; }
	// Whether the mask allows a command to be thrown or answered now.
	bool IsCommandAllowed(int32 command) const;
	// The answers that may be given to an interaction now, in display order
	// (cancel last, retry where allowed).
	std::vector<int32> AllowedAnswers(int32 interaction) const;
	// The answers that may be given to a failure now.
	std::vector<int32> AllowedErrorAnswers() const;

	uint32 CopyFlags() const { return fCopyFlags; }
	void SetCopyFlags(uint32 flags) { fCopyFlags = flags; }
	bool CopyLinkTargets() const { return fCopyLinkTargets; }
	void SetSkipPosition(bool skip) { fSkipPosition = skip; }
	bool BufferReleaseAllowed() const { return fBufferRelease; }
	bool TwoDeviceCopyUsed() const { return fTwoDeviceCopy; }
	const WaitWatch& ReaderWaiting() const { return fReaderWatch; }
	const WaitWatch& WriterWaiting() const { return fWriterWatch; }
	YVolume& TargetVolume() { return fTargetVolume; }
	const node_ref& TargetDirectory() const { return fTargetDirRef; }
	// The device of the entries being read (-1 when none yet); a progress
	// display on another thread may read it.
	device_t CurrentSourceDevice() const { return fSourceDevice.load(); }

	// The name-clash context of a question: the name being created, the
	// buffer for a name the user types (both Y_FILE_NAME_LENGTH bytes) and
	// the existing target. Null outside a name clash.
	char* NameClashName() const { return fNameClashName; }
	char* NameClashProposedName() const { return fNameClashProposedName; }
	YEntry* NameClashTarget() const { return fNameClashTarget; }
	// Why the failure being reported happened, in words, when the status
	// alone does not say it (a refused original path); null otherwise.
	const char* ErrorDetail() const { return fErrorDetail; }

	// Frees the copy buffer (0) or sets its size.
	void SetBufferSize(size_t size);
	size_t BufferSize() const { return fBufferSize; }

	// #pragma mark - Kept answers

	// A kept answer to a failure of this status in the operation on top:
	// returns 6 (retry) or 15 (ignore), throws another kept command that the
	// mask allows, or returns 0 (ask the user).
	int32 DefaultErrorAnswer(status_t status);
	// Keeps an answer (not retry nor start again) for the operation on top;
	// at most 32 are kept.
	void SetDefaultErrorAnswer(int32 command, status_t status);
	// The kept answer of an interaction: above 4 it is returned (kNoAnswer:
	// ask the user); a command 0-4 is thrown when the mask allows it, else
	// the user is asked.
	int32 DefaultInteractionAnswer(int32 interaction);
	void SetInteractionAnswer(int32 interaction, int32 answer);
	static bool IsExtendedCommand(int32 interaction, int32 command);
	// The answer last given to each interaction in this process.
	static int32 LastSelectedInteractionAnswer(int32 interaction);
	static void SetLastSelectedInteractionAnswer(int32 interaction, int32 answer);

	// A command's text ("" for those without one and above the last), an
	// entry type's word ("entry", "directory", "file", "link").
	static const char* AsString(int32 command);
	static const char* AsString(uint32 type);

	// #pragma mark - Special folders

	// The folder of a kind on a device: the Trash and the desktop are created
	// when missing (on a writable volume); the others are only looked up.
	static status_t GetSpecialDir(node_ref& out, device_t device, directory_which which,
	                              SpecialDirList& list);
	static status_t GetSpecialDir(YDirectory& out, device_t device, directory_which which,
	                              SpecialDirList& list);
	static bool IsSpecialDir(const YDirectory& directory, directory_which which,
	                         SpecialDirList& list);
	static bool IsSpecialDir(const node_ref& node, directory_which which, SpecialDirList& list);
	// Whether a name (typed for a rename, or sent by another program) is one
	// entry name: not empty, "." nor "..", without '/', and short enough.
	static bool IsValidNewName(const char* name);
	static bool IsTrashDir(const YEntry& entry);
	static bool IsTrashDir(const entry_ref& ref);
	static bool IsDesktopDir(const YEntry& entry);
	static bool IsPrintersDir(const YEntry& entry);
	static bool IsHomeDir(const YEntry& entry);
	static bool IsSystemDir(const YEntry& entry);
	static bool IsOpalDir(const YEntry& entry);
	static bool IsInTrash(const YEntry& entry);
	static bool IsInTrash(const entry_ref& ref);
	static bool IsDevDir(const char* path);
	static bool IsDevDir(const YPath& path);
	static bool IsDevDir(const YEntry& entry);
	static status_t GetBootDesktopDir(YDirectory& directory);
	// Current and total bytes for a progress display ("0 / 1.5 kB"); the
	// buffer holds at least 64 bytes. Returns the length written.
	static int32 GetSizeString(char* buffer, float current, float total);

	static SpecialDirList sTrashDirList;
	static SpecialDirList sDesktopDirList;
	static SpecialDirList sPrintersDirList;
	static SpecialDirList sHomeDirList;
	static SpecialDirList sSystemDirList;
	static SpecialDirList sOpalDirList;
	// Guards the six lists, for the whole of each look-up.
	static YLocker sLocker;

	// Physical memory in bytes, measured once.
	static int64 MaxMemorySize();

	// #pragma mark - Buffer and chunk sizes (public for their tests)

	// The buffer grows by half again up to the request, never taking two
	// thirds of the free memory in one step, and halves after two seconds
	// of smaller requests.
	void SuggestBufferSize(size_t request);
	// A new chunk size from the time the last chunk took: a quarter second
	// per chunk, at most twice the old size, a multiple of 16 KiB.
	static void CalculateNewChunkSize(uint32& chunk, int64 limit, bigtime_t startTime,
	                                  bigtime_t now);

	static constexpr size_t kFirstBufferSize = 65536;
	static constexpr size_t kChunkGranularity = 16384;
	static constexpr int64 kTwoDeviceThreshold = 0xFFFFF;

protected:
	// The scoped helpers of the operations.
	class OperationPusher;
	class MaskSaver;
	class CurrentEntrySaver;
	class SourceCacheSaver;
	struct NameClash;
	struct TwoDeviceCopy;
	class WalkSourceSaver;

	// Runs one outermost operation: catches the command that ends it and,
	// once the last operation was popped, deletes the context.
	template <class Body> int32 RunOperation(Body body);

	// Runs `step(ref)` for each entry of the iterator as the current entry: a
	// skip of the entry goes on with the next one and a start again takes the
	// same one again, `skipped(command)` told of either first.
	template <class Step, class Skipped>
	void EachEntry(EntryIterator& iterator, Step step, Skipped skipped);
	// The same, a skipped entry taken off the count of entries to do.
	template <class Step> void EachCountedEntry(EntryIterator& iterator, Step step);
	// The start of an operation counted by its top-level entries: the
	// progress record cleared and set to them, skip this entry and start
	// again allowed (until the mask goes).
	void BeginCountedOperation(EntryIterator& iterator, MaskSaver& mask);

	// The retry loop: the call again while ErrorHandler says so; the last
	// result (negative when the failure was ignored).
	template <class Call> auto Retry(Call call) -> decltype(call());
	// The same, stopping at once on Y_ENTRY_NOT_FOUND, which is an answer.
	template <class Call> auto RetryUnlessNotFound(Call call) -> decltype(call());

	// The special folder that exists, never made.
	static status_t FindSpecialDir(node_ref& out, device_t device, directory_which which,
	                               SpecialDirList& list);

	// Which of a node's extras CopyAdditionals copies.
	enum { kAttributesPart = 1, kStatPart = 2 };

	// Copying (FSCopy.cpp).
	void CopyRecursive(EntryIterator& iterator, YDirectory& target, bool topLevel);
	bool CopyEntry(EntryIterator& iterator, EntryRef& ref, YDirectory& target, const char* name,
	               bool topLevel);
	void CopyDirectory(EntryIterator& iterator, YEntry& source, YDirectory& target, char* name);
	// `known`: the source's stat record when the caller has it already.
	void CopyFile(YEntry& source, YDirectory& target, char* name, const y_stat* known = nullptr);
	bool CopyLink(EntryIterator& iterator, YEntry& source, YDirectory& target, char* name);
	void RawCopyLink(const YEntry& source, YDirectory& target, char* name);
	// The extras of a node: attributes, times, owner, group, permissions;
	// `before` is the source's stat taken before its data was read, when
	// there is one (reading may change the access time).
	void CopyAdditionals(YNode& source, YNode& target, const y_stat* before = nullptr);
	void CopyAdditionals(YNode& source, YNode& target, const y_stat* before, uint32 parts);
	void CopyAttributes(YNode& source, YNode& target);
	// Opens the new entry and calls the NextEntryCreated hook with its
	// folder (parent when given, else directory).
	void NextEntryCreated(YDirectory& directory, const char* name, YDirectory* parent);

	// Counting in advance (FSCount.cpp).
	void AccumulateItemsAndSize(EntryIterator& iterator, bool recursive);
	void AccumulateItemsAndSize(YEntry& entry, bool recursive);
	void CalculateItemsAndSizeRecursive(EntryIterator& iterator, ProgressInfo& info,
	                                    bool recursive);

	// File data (FSCopyData.cpp).
	char* Buffer();
	// `size`: the bytes to come from the source's position on.
	void CopyFileInnerLoop(DataFile& source, DataFile& target, int64 size);
	void CopyFileInnerLoopTwoDevices(DataFile& source, DataFile& target, bool sparse);
	void CheckCancelInCopyFile();

	bool IsTargetOnSameDevice();
	status_t SetTargetVolume(YDirectory& target);
	status_t SetTargetVolume(device_t device);

private:
	struct ErrorAnswer
	{
		int32 operation;
		status_t status;
		int32 command;
	};
	struct Chunk
	{
		char* buffer;
		int32 count;
	};

	// Name clashes (FSCopy.cpp): asks the interaction and carries out the
	// answers the file, folder and link steps share; returns the answer.
	int32 AnswerNameClash(int32 interaction, YEntry& source, YDirectory& target, char* name,
	                      YEntry& existing);
	void SetUpSourceCache(const EntryRef& ref);
	// A folder's node_ref, without a look at the disk for the walk's target.
	status_t FolderRef(YDirectory& folder, node_ref* ref);
	bool LinkResolvesInsideCopy(const YEntry& link, const char* contents);
	// One entry of RemoveRecursive.
	void RemoveEntry(const EntryRef& ref, bool countDone, bool notify);
	// Asks a refusal until the answer throws.
	[[noreturn]] void Refuse(int32 interaction);
	// Opens a link, a failure of which is not retried.
	void OpenLink(const YEntry& entry, YSymLink& link);
	void FinishPartialFile(int32 command, YDirectory& target, const char* name, bool appending,
	                       off_t originalSize);

	// The one-device data loops (FSCopyData.cpp).
	// `expected`: the bytes from the source's position to its end as found
	// when it was opened.
	bool CopyInKernel(DataFile& source, DataFile& target, bool sparse, uint32& chunk,
	                  int64 expected);
	void CopyBuffered(DataFile& source, DataFile& target, int64 size, uint32& chunk);
	ssize_t ReadData(DataFile& source, char* buffer, size_t size);
	void WriteData(DataFile& target, const char* buffer, size_t size, bool sparse);
	void ReaderLoop(DataFile& source, TwoDeviceCopy& copy);
	static void WriterLoop(FSContext* context, DataFile* target, TwoDeviceCopy* copy);
	// Keeps a skip-directory request for the end of the file when neither
	// the target folder nor the file was created by this copy.
	bool DeferSkipDirectory(int32 command);

	// Runs `method`, whose parameters are the iterator, `args` and async,
	// on a thread of its own with async false; the thread owns the iterator.
	template <class Method, class... Args>
	int32 LaunchAsync(const char* name, Method method, EntryIterator* iterator, Args... args);

	// Moving (FSMove.cpp).
	void MoveToRecursive(EntryIterator& iterator, YDirectory& target, bool topLevel);
	void MoveEntry(EntryIterator& iterator, EntryRef& ref, YDirectory& target, bool topLevel);
	// True when the entry was renamed into the target (false: it lies on
	// another volume, or the rename cannot cross into the target's mount).
	bool RenameInto(YEntry& entry, YDirectory& target, char* name, bool* counted);
	void MoveAcrossVolumes(EntryIterator& iterator, EntryRef& ref, YEntry& entry,
	                       YDirectory& target);
	// Moves the source folder's entries into the existing folder and then
	// removes the source folder when it is left empty.
	void MergeInto(YEntry& source, YEntry& existing);
	// After an entry was copied in a move: removes the source when it is
	// what was copied, whole (`complete`: no failure of its copy ignored).
	void RemoveCopiedSource(YEntry& source, const y_stat& copied, YDirectory& target,
	                        const char* name, bool complete);

	// The Trash and restoring (FSTrash.cpp, FSRestore.cpp).
	void MoveToTrashRun(EntryIterator& iterator);
	void TrashEntry(EntryRef& ref, YDirectory& trash);
	// Deletes an entry without a Trash to go to, when the user says so.
	void DeleteInsteadOfTrash(YEntry& entry);
	void RestoreFromTrashRun(EntryIterator& iterator);
	// Where a trashed entry goes back to; false (after telling the user why,
	// when the recorded place is refused) when it has no place to go.
	bool RestoreDestination(YEntry& entry, std::string* destination);
	// Why a destination cannot be restored to, from the file system's side:
	// a link or a file on the way, another volume, the Trash; or null.
	static const char* CheckDestination(device_t volume, const std::string& destination);
	// Reports a refusal as a failure of `status` with the words given.
	void ReportRefusal(status_t status, const char* detail);

	// Deleting, links and duplicates (FSRemove.cpp, FSCopyLinks.cpp,
	// FSDuplicate.cpp).
	void RemoveRun(EntryIterator& iterator, bool askFirst);
	void CreateLinkToRun(EntryIterator& iterator, YDirectory& target, bool relative);
	void LinkEntry(EntryIterator& iterator, EntryRef& ref, YDirectory& target, bool relative);
	void DuplicateRun(EntryIterator& iterator);
	// `parent`: the folder of the entry before, kept open for the next one.
	void DuplicateEntry(EntryIterator& iterator, EntryRef& ref, YDirectory& parent);

	void EmptyTrashRun();
	// The target volume's free bytes: asked again when `needed` may not fit
	// what was found last, when a second has passed, or when fresh.
	off_t TargetFreeBytes(int64 needed, bool fresh);
	void FreeChunks();

	ProgressInfo fInfo;
	OperationStack fOperationStack;

	EntryRef* fCurrentEntry;
	uint32 fCurrentEntryType;

	// The source-folder cache: the folder a selection comes from, the
	// target folder, and the folder whose entries are being read, open.
	node_ref fTopLevelSourceDirRef;
	node_ref fTargetDirRef;
	node_ref fCurrentSourceDirRef;
	YDirectory fCurrentSourceDir;
	// The top-level entries of the copy that runs (not owned), to tell
	// whether a link stays inside what is copied.
	EntryIterator* fTopLevelIterator;
	// The folder the walk copies into now (not owned) and its node_ref,
	// asked once for all its entries.
	YDirectory* fWalkTarget;
	node_ref fWalkTargetRef;

	char* fBuffer;
	size_t fBufferSize;
	size_t fMaxBufferSize;
	bigtime_t fBufferRunStart;

	int32 fInteractionAnswers[kInteractionCount];
	ErrorAnswer fErrorAnswers[32];
	int32 fErrorAnswerCount;
	int32 fAllowedCommands;
	int32 fSkipOperationTarget;

	YVolume fTargetVolume;
	// What the target volume is, asked once per volume, and its free space
	// as last asked, less what this operation has written since: asking
	// costs a look at the file system for every file otherwise.
	bool fTargetReadOnly;
	bool fTargetKnowsAttr;
	off_t fTargetFreeBytes;
	bigtime_t fTargetFreeTime;
	int64 fWrittenSinceFree;
	std::atomic<device_t> fSourceDevice;
	bool fSameDevice;

	std::atomic<int32> fPendingWriterCommand;
	std::atomic<bool> fWriterRunning;
	std::deque<Chunk*>* fChunkList;
	bool fTwoDeviceCopy;
	WaitWatch fWriterWatch;
	WaitWatch fReaderWatch;

	int32 fDeferredCommand;
	bool fTargetDirCreated;
	bool fTargetFileCreated;
	uint32 fCopyFlags;

	char* fNameClashName;
	char* fNameClashProposedName;
	YEntry* fNameClashTarget;
	const char* fErrorDetail;

	bool fCopyLinkTargets;
	// Set while a move copies across volumes and removes each source entry
	// once its copy is complete.
	bool fRemoveCopiedSources;
	// The volume such a move takes entries from: what another volume
	// mounted inside a moved folder holds is copied but never removed.
	device_t fMoveSourceDevice;
	// Failures the user chose to ignore, counted by the retry loops.
	int32 fIgnoredFailures;
	bool fSkipPosition;
	bool fBufferRelease;

	// Self-deletion: how deep RunOperation calls are, and whether the last
	// pop happened inside one.
	int32 fRunDepth;
	bool fDeletePending;

	static std::atomic<int32> sEmptyTrashRunning;
};

// #pragma mark - Scoped helpers

// Pushes an operation and pops it when it goes, if the push happened.
class FSContext::OperationPusher
{
public:
	OperationPusher(int32 operation, FSContext* context)
	    : fContext(context), fPushed(context->PushOperation(operation))
	{
	}
	~OperationPusher()
	{
		if (fPushed)
			fContext->PopOperation();
	}
	OperationPusher(const OperationPusher&) = delete;
	OperationPusher& operator=(const OperationPusher&) = delete;

private:
	FSContext* fContext;
	bool fPushed;
};

// Keeps the allowed-command mask and the skip-operation target, and puts them
// back when it goes (also when a command leaves the step).
class FSContext::MaskSaver
{
public:
	explicit MaskSaver(FSContext* context)
	    : fContext(context), fMask(context->fAllowedCommands),
	      fTarget(context->fSkipOperationTarget)
	{
	}
	~MaskSaver()
	{
		fContext->fAllowedCommands = fMask;
		fContext->fSkipOperationTarget = fTarget;
	}
	MaskSaver(const MaskSaver&) = delete;
	MaskSaver& operator=(const MaskSaver&) = delete;

	void Allow(int32 bits) { fContext->fAllowedCommands |= bits; }
	void Forbid(int32 bits) { fContext->fAllowedCommands &= ~bits; }
	// Allows skip operation, naming the operation now on top.
	void AllowSkipOperation()
	{
		Allow(kSkipOperationAllowed);
		fContext->fSkipOperationTarget = fContext->fOperationStack.Top();
	}

private:
	FSContext* fContext;
	int32 fMask;
	int32 fTarget;
};

// Keeps the current entry and its type, and puts them back when it goes.
class FSContext::CurrentEntrySaver
{
public:
	explicit CurrentEntrySaver(FSContext* context)
	    : fContext(context), fEntry(context->fCurrentEntry), fType(context->fCurrentEntryType)
	{
	}
	~CurrentEntrySaver()
	{
		fContext->fCurrentEntry = fEntry;
		fContext->fCurrentEntryType = fType;
	}
	CurrentEntrySaver(const CurrentEntrySaver&) = delete;
	CurrentEntrySaver& operator=(const CurrentEntrySaver&) = delete;

private:
	FSContext* fContext;
	EntryRef* fEntry;
	uint32 fType;
};

template <class Call> auto FSContext::Retry(Call call) -> decltype(call())
{
	for (;;) {
		auto status = call();
		if (status >= 0)
			return status;
		if (!ErrorHandler(static_cast<status_t>(status))) {
			fIgnoredFailures++;
			return status;
		}
	}
}

template <class Call> auto FSContext::RetryUnlessNotFound(Call call) -> decltype(call())
{
	for (;;) {
		auto status = call();
		if (status >= 0 || status == Y_ENTRY_NOT_FOUND)
			return status;
		if (!ErrorHandler(static_cast<status_t>(status))) {
			fIgnoredFailures++;
			return status;
		}
	}
}

} // namespace fs
