/*
 * Keeps the codes of the running operation and its nested steps in a fixed array whose filled part
 * is told by a count. Push writes the slot first and then releases the larger count, and readers
 * acquire the count before they look at slots, so a counted slot has been written. Pop only lowers
 * the count and leaves the old code in place. The texts are built from the outermost slot inwards.
 */
#include "fileops/OperationStack.h"

#include "fileops/FSContext.h"

namespace fs {

OperationStack::OperationStack() : fCount(0)
{
	fSlots[0] = -1;
	for (int32 index = 1; index < kMaxDepth; index++)
		fSlots[index] = 0;
}

bool OperationStack::Push(int32 operation)
{
	// The load here and the store below are separate steps, so only one thread at a time may push
	// or pop.
	int32 count = fCount.load(std::memory_order_relaxed);
	if (count >= kMaxDepth)
		return false;
	if (count > 0 && fSlots[count - 1].load(std::memory_order_relaxed) == operation)
		return false;
	fSlots[count].store(operation, std::memory_order_relaxed);
	fCount.store(count + 1, std::memory_order_release);
	return true;
}

void OperationStack::Pop()
{
	int32 count = fCount.load(std::memory_order_relaxed);
	if (count > 0)
		fCount.store(count - 1, std::memory_order_release);
}

int32 OperationStack::CountItems() const
{
	return fCount.load(std::memory_order_acquire);
}

int32 OperationStack::ItemAt(int32 index) const
{
	if (index < 0 || index >= kMaxDepth)
		return -1;
	return fSlots[index].load(std::memory_order_relaxed);
}

int32 OperationStack::Top() const
{
	int32 count = CountItems();
	// After a push of 3 and its pop this still answers 3, because slot 0 keeps its old code.
	return fSlots[count > 0 ? count - 1 : 0].load(std::memory_order_relaxed);
}

int32 OperationStack::OutermostOperation() const
{
	for (int32 index = CountItems() - 1; index >= 0; index--) {
		int32 operation = ItemAt(index);
		if (operation >= FSContext::kCopying && operation <= FSContext::kCreatingLink)
			return operation;
	}
	return -1;
}

YString OperationStack::AsString() const
{
	YString text;
	int32 count = CountItems();
	for (int32 index = 0; index < count; index++) {
		if (index > 0)
			text << " -> ";
		text << AsString(ItemAt(index));
	}
	return text;
}

const char* OperationStack::AsString(int32 operation)
{
	if (operation < 0 || operation >= FSContext::kOperationCount)
		return "";
	return FSContext::sOperationStringTable[operation];
}

} // namespace fs
