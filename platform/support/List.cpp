// YList: a malloc'ed array of pointers, resized in whole blocks.
#include "support/List.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// Keeps untyped pointers in one contiguous array, in which the first fCount of fCapacity slots are
// in use. Adding first makes room through _Resize() and then shifts the tail up; removing shifts
// the tail down and then lets _Resize() give memory back. The list owns the array but not what the
// items point to, so removing items or destroying the list does not free them. The block size is
// at least 1, since _Resize() divides by it.
YList::YList(int32 blockSize)
    : fItems(nullptr), fCount(0), fCapacity(0), fBlockSize(std::max(blockSize, int32(1)))
{
}

YList::YList(const YList& other) : YList(other.fBlockSize)
{
	AddList(&other);
}

// Without the self test, MakeEmpty() would discard the items before they could be copied.
YList& YList::operator=(const YList& other)
{
	if (this != &other) {
		MakeEmpty();
		fBlockSize = other.fBlockSize;
		AddList(&other);
	}
	return *this;
}

YList::~YList()
{
	free(fItems);
}

// Makes room for `count` items in whole blocks. The array shrinks only when two
// blocks or more are unused, so that adding and removing at a block's edge does
// not reallocate each time; an empty list frees it.
bool YList::_Resize(int32 count)
{
	// Worked out in 64 bits, because rounding a large count up to a whole block could overflow
	// int32.
	int64 blocks = (int64(count) + fBlockSize - 1) / fBlockSize;
	int64 capacity = blocks * fBlockSize;
	if (capacity > Y_INT32_MAX / int64(sizeof(void*)))
		return false;
	// With blocks of 20 and a capacity of 60, a count of 40 leaves 20 slots spare and keeps the
	// array; a count of 20 leaves 40 spare and shrinks it.
	if (capacity <= fCapacity && count > 0 && fCapacity - capacity < 2 * int64(fBlockSize))
		return true;
	if (capacity == fCapacity)
		return true;
	if (capacity == 0) {
		free(fItems);
		fItems = nullptr;
		fCapacity = 0;
		return true;
	}
	void** items = static_cast<void**>(realloc(fItems, capacity * sizeof(void*)));
	// The old array is still valid after a failed realloc(), so just a real growth has to fail.
	if (items == nullptr)
		return count <= fCapacity; // a failed shrink keeps the larger array
	fItems = items;
	fCapacity = static_cast<int32>(capacity);
	return true;
}

bool YList::AddItem(void* item)
{
	return AddItem(item, fCount);
}

// An index equal to fCount appends. Nothing is changed when the index is out of range or memory
// runs out.
bool YList::AddItem(void* item, int32 index)
{
	if (index < 0 || index > fCount || fCount == Y_INT32_MAX || !_Resize(fCount + 1))
		return false;
	memmove(fItems + index + 1, fItems + index, (fCount - index) * sizeof(void*));
	fItems[index] = item;
	fCount++;
	return true;
}

bool YList::AddList(const YList* list)
{
	return list != nullptr && AddList(list, fCount);
}

bool YList::AddList(const YList* list, int32 index)
{
	if (list == nullptr || index < 0 || index > fCount)
		return false;
	int32 added = list->fCount;
	if (added == 0)
		return true;
	if (int64(fCount) + added > Y_INT32_MAX || !_Resize(fCount + added))
		return false;
	// Opens a gap of added slots at index. It must come after _Resize(), which may move the array.
	memmove(fItems + index + added, fItems + index, (fCount - index) * sizeof(void*));
	if (list == this) {
		// Adding the list to itself: the copy is the head, then the moved tail.
		memmove(fItems + index, fItems, index * sizeof(void*));
		// For [a b c] inserted into itself at 1, the gap step gives [a b c _ b c] and the head
		// copy [a a c _ b c]; this copies the moved tail b c to slot 2, for [a a b c b c].
		memmove(fItems + 2 * index, fItems + index + added, (fCount - index) * sizeof(void*));
	} else {
		memcpy(fItems + index, list->fItems, added * sizeof(void*));
	}
	fCount += added;
	return true;
}

// Removes the first match only; later duplicates of the pointer stay.
bool YList::RemoveItem(void* item)
{
	int32 index = IndexOf(item);
	return index >= 0 && RemoveItems(index, 1);
}

void* YList::RemoveItem(int32 index)
{
	if (index < 0 || index >= fCount)
		return nullptr;
	void* item = fItems[index];
	RemoveItems(index, 1);
	return item;
}

// A count that reaches past the end is cut to the items there are, but a start outside the list or
// a count below 1 fails.
bool YList::RemoveItems(int32 index, int32 count)
{
	if (index < 0 || index >= fCount || count <= 0)
		return false;
	count = std::min(count, fCount - index);
	memmove(fItems + index, fItems + index + count, (fCount - index - count) * sizeof(void*));
	fCount -= count;
	// The result can be ignored: if the array cannot shrink, the larger one stays in use.
	_Resize(fCount);
	return true;
}

bool YList::ReplaceItem(int32 index, void* item)
{
	if (index < 0 || index >= fCount)
		return false;
	fItems[index] = item;
	return true;
}

void YList::MakeEmpty()
{
	fCount = 0;
	_Resize(0);
}

// The comparison gets pointers to the slots, as with qsort(), so it must dereference once to reach
// an item. Items that compare equal keep their order.
void YList::SortItems(int (*compare)(const void*, const void*))
{
	if (compare == nullptr || fCount < 2)
		return;
	std::stable_sort(fItems, fItems + fCount,
	                 [compare](void* const& a, void* const& b) { return compare(&a, &b) < 0; });
}

bool YList::SwapItems(int32 indexA, int32 indexB)
{
	if (indexA < 0 || indexA >= fCount || indexB < 0 || indexB >= fCount)
		return false;
	std::swap(fItems[indexA], fItems[indexB]);
	return true;
}

// Both indexes refer to the list as it is before the move: in [a b c d], moving 1 to 3 gives [a c
// d b].
bool YList::MoveItem(int32 from, int32 to)
{
	if (from < 0 || from >= fCount || to < 0 || to >= fCount)
		return false;
	void* item = fItems[from];
	if (from < to)
		memmove(fItems + from, fItems + from + 1, (to - from) * sizeof(void*));
	else
		memmove(fItems + to + 1, fItems + to, (from - to) * sizeof(void*));
	fItems[to] = item;
	return true;
}

void* YList::ItemAt(int32 index) const
{
	return index >= 0 && index < fCount ? fItems[index] : nullptr;
}

void* YList::FirstItem() const
{
	return fCount > 0 ? fItems[0] : nullptr;
}

void* YList::LastItem() const
{
	return fCount > 0 ? fItems[fCount - 1] : nullptr;
}

int32 YList::IndexOf(void* item) const
{
	for (int32 i = 0; i < fCount; i++) {
		if (fItems[i] == item)
			return i;
	}
	return -1;
}

// Stops as soon as func returns true. The count is read again on each round, so items that func
// appends are visited too.
void YList::DoForEach(bool (*func)(void* item))
{
	if (func == nullptr)
		return;
	for (int32 i = 0; i < fCount; i++) {
		if (func(fItems[i]))
			break;
	}
}

void YList::DoForEach(bool (*func)(void* item, void* arg), void* arg)
{
	if (func == nullptr)
		return;
	for (int32 i = 0; i < fCount; i++) {
		if (func(fItems[i], arg))
			break;
	}
}
