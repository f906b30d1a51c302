// fs::OperationRequests: what a progress display or a dialog asks of a
// running operation, carried out by the operation's thread at its next check
// point: cancel, or skip the step (counting, say), the current folder or the
// entry. Set from any thread; each request is taken once.
#pragma once

#include "fileops/FSContext.h"

#include <atomic>

namespace fs {

class OperationRequests
{
public:
	// Cancel (2), skip operation (3), skip current directory (4) or skip
	// this entry (0); false for any other command.
	bool Request(int32 command)
	{
		switch (command) {
		case FSContext::kCancel:
			fCancel = true;
			return true;
		case FSContext::kSkipOperation:
			fSkipOperation = true;
			return true;
		case FSContext::kSkipDirectory:
			fSkipDirectory = true;
			return true;
		case FSContext::kSkipEntry:
			fSkipEntry = true;
			return true;
		default:
			return false;
		}
	}

	bool IsCancelRequested() const { return fCancel.load(); }
	// True, and the request gone, when cancel was asked.
	bool TakeCancel() { return fCancel.exchange(false); }
	bool IsAnyRequested() const
	{
		return fCancel || fSkipOperation || fSkipDirectory || fSkipEntry;
	}

	// Throws the first skip asked for that the context's step allows now;
	// one it does not allow is dropped.
	void ThrowSkip(const FSContext& context)
	{
		if (fSkipOperation.exchange(false) && context.IsCommandAllowed(FSContext::kSkipOperation))
			throw static_cast<int32>(FSContext::kSkipOperation);
		if (fSkipDirectory.exchange(false) && context.IsCommandAllowed(FSContext::kSkipDirectory))
			throw static_cast<int32>(FSContext::kSkipDirectory);
		if (fSkipEntry.exchange(false) && context.IsCommandAllowed(FSContext::kSkipEntry))
			throw static_cast<int32>(FSContext::kSkipEntry);
	}

private:
	std::atomic<bool> fCancel{false};
	std::atomic<bool> fSkipOperation{false};
	std::atomic<bool> fSkipDirectory{false};
	std::atomic<bool> fSkipEntry{false};
};

} // namespace fs
