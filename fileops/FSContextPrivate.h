// What the engine's source files share beside the context's own header: the
// frame every outermost operation runs in, and the saver of the source-folder
// cache.
#pragma once

#include "fileops/FSContext.h"

#include "services/ThreadMagic.h"

#include <cstring>
#include <new>

namespace fs {

template <class Body> int32 FSContext::RunOperation(Body body)
{
	fRunDepth++;
	int32 result = Y_OK;
	try {
		body();
	} catch (int32 command) {
		result = command;
	} catch (const std::bad_alloc&) {
		result = Y_NO_MEMORY;
	}
	// Every scoped helper of the operation has gone by now: the context may
	// delete itself without any of them writing into it afterwards.
	if (--fRunDepth == 0 && fDeletePending)
		delete this;
	return result;
}

template <class Method, class... Args>
int32 FSContext::LaunchAsync(const char* name, Method method, EntryIterator* iterator, Args... args)
{
	try {
		YPrivate::LaunchInNewThread(name, Y_NORMAL_PRIORITY, this, method, iterator, args...,
		                            false);
	} catch (const YPrivate::ThreadException&) {
		// Nothing has started: no pop will delete the context.
		delete iterator;
		delete this;
		return Y_NO_MORE_THREADS;
	}
	return Y_OK;
}

template <class Step, class Skipped>
void FSContext::EachEntry(EntryIterator& iterator, Step step, Skipped skipped)
{
	EntryRef ref;
	while (iterator.GetNext(ref)) {
		for (;;) {
			try {
				CurrentEntrySaver saver(this);
				SetCurrentEntry(&ref);
				SetCurrentEntryType(0);
				step(ref);
				break;
			} catch (int32 command) {
				if (command != kSkipEntry && command != kRetryEntry)
					throw;
				skipped(command);
				if (command == kSkipEntry)
					break;
			}
		}
	}
}

template <class Step> void FSContext::EachCountedEntry(EntryIterator& iterator, Step step)
{
	EachEntry(iterator, step, [this](int32) {
		fInfo.mTotalItems -= 1;
		fInfo.mCurrentFileProgress = 0;
		fInfo.SetDirty();
	});
}

// Leaves the source-folder cache closed at the end of a walk, with the
// folder it had before; for a walk over a selection, keeps the selection as
// the top-level entries (to tell where links lead) until then.
class FSContext::WalkSourceSaver
{
public:
	explicit WalkSourceSaver(FSContext* context, EntryIterator* selection = nullptr)
	    : fContext(context), fFolder(context->fCurrentSourceDirRef),
	      fSelection(selection != nullptr)
	{
		if (selection != nullptr)
			context->fTopLevelIterator = selection;
	}
	~WalkSourceSaver()
	{
		fContext->fCurrentSourceDirRef = fFolder;
		fContext->fCurrentSourceDir.Unset();
		if (fSelection)
			fContext->fTopLevelIterator = nullptr;
	}
	WalkSourceSaver(const WalkSourceSaver&) = delete;
	WalkSourceSaver& operator=(const WalkSourceSaver&) = delete;

private:
	FSContext* fContext;
	node_ref fFolder;
	bool fSelection;
};

// Keeps the cached source folder (its node_ref and the open folder) and puts
// it back when it goes.
class FSContext::SourceCacheSaver
{
public:
	explicit SourceCacheSaver(FSContext* context)
	    : fContext(context), fRef(context->fCurrentSourceDirRef),
	      fDirectory(context->fCurrentSourceDir)
	{
	}
	~SourceCacheSaver()
	{
		fContext->fCurrentSourceDirRef = fRef;
		fContext->fCurrentSourceDir = fDirectory;
	}
	SourceCacheSaver(const SourceCacheSaver&) = delete;
	SourceCacheSaver& operator=(const SourceCacheSaver&) = delete;

private:
	FSContext* fContext;
	node_ref fRef;
	YDirectory fDirectory;
};

// The name-clash context of a question, set for the extent of the question.
struct FSContext::NameClash
{
	NameClash(FSContext* context, char* name, char* proposedName, YEntry* existing)
	    : fContext(context), fName(context->fNameClashName),
	      fProposedName(context->fNameClashProposedName), fExisting(context->fNameClashTarget)
	{
		context->fNameClashName = name;
		context->fNameClashProposedName = proposedName;
		context->fNameClashTarget = existing;
	}
	~NameClash()
	{
		fContext->fNameClashName = fName;
		fContext->fNameClashProposedName = fProposedName;
		fContext->fNameClashTarget = fExisting;
	}
	NameClash(const NameClash&) = delete;
	NameClash& operator=(const NameClash&) = delete;

	FSContext* fContext;
	char* fName;
	char* fProposedName;
	YEntry* fExisting;
};

// Gives a flag of the context a value for the extent of a step, and puts the
// old one back when it goes.
class FlagSaver
{
public:
	FlagSaver(bool& flag, bool value) : fFlag(flag), fValue(flag) { flag = value; }
	~FlagSaver() { fFlag = fValue; }
	FlagSaver(const FlagSaver&) = delete;
	FlagSaver& operator=(const FlagSaver&) = delete;

private:
	bool& fFlag;
	bool fValue;
};

// A name into a buffer of Y_FILE_NAME_LENGTH bytes, cut to fit.
inline void copy_name(char* buffer, const char* name)
{
	strncpy(buffer, name != nullptr ? name : "", Y_FILE_NAME_LENGTH - 1);
	buffer[Y_FILE_NAME_LENGTH - 1] = '\0';
}

// Whether an entry is the other, or a folder holding it: replacing, trashing
// or renaming it would take the source away with it.
inline bool holds(const YEntry& outer, const YEntry& inner)
{
	if (outer == inner)
		return true;
	if (!outer.IsDirectory())
		return false;
	YDirectory folder(&outer);
	return folder.InitCheck() == Y_OK && folder.Contains(&inner);
}

// The stat mode's kind as the current entry type.
inline bool is_directory_mode(uint32 mode)
{
	return (mode & 0xF000) == 0x4000;
}
inline bool is_file_mode(uint32 mode)
{
	return (mode & 0xF000) == 0x8000;
}
inline bool is_link_mode(uint32 mode)
{
	return (mode & 0xF000) == 0xA000;
}

} // namespace fs
