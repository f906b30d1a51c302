// fs::OperationStack: what a file operation is doing now, from the outermost
// operation (Copying) to the innermost step (Writing attribute). The progress
// display and the question dialog read it from their own threads, so every
// slot is an atomic: they may see a moment-old stack, never a torn one.
#pragma once

#include "support/String.h"
#include "support/SupportDefs.h"

#include <atomic>

namespace fs {

class OperationStack
{
public:
	static constexpr int32 kMaxDepth = 32;

	OperationStack();

	// False, and nothing pushed, when the operation is already on top or the
	// stack is full (so that a matching pop is never made).
	bool Push(int32 operation);
	// Never below empty.
	void Pop();
	int32 CountItems() const;
	int32 ItemAt(int32 index) const;
	// The operation on top; the first slot (-1 before the first push) when
	// the stack is empty.
	int32 Top() const;
	// The last of the outermost operations (0 to 8) on the stack, or -1.
	int32 OutermostOperation() const;

	// The texts of the stacked operations joined by " -> " ("" when empty).
	YString AsString() const;
	// An operation's text; "" above the last.
	static const char* AsString(int32 operation);

private:
	std::atomic<int32> fSlots[kMaxDepth];
	std::atomic<int32> fCount;
};

} // namespace fs
