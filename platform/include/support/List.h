// An ordered list of untyped pointers, the layer's plain container for callers
// that keep their own items. The list never owns what it points to. Indexes
// run from 0; a call with an index out of range does nothing and reports it.
#pragma once

#include "support/SupportDefs.h"

class YList
{
public:
	// The array grows and shrinks in steps of blockSize items.
	explicit YList(int32 blockSize = 20);
	YList(const YList& other);
	YList& operator=(const YList& other);
	~YList();

	// Adding: at the end, or before `index` (0 to CountItems()).
	bool AddItem(void* item);
	bool AddItem(void* item, int32 index);
	bool AddList(const YList* list);
	bool AddList(const YList* list, int32 index);

	// Removing: the first occurrence of an item, the item at an index (giving
	// it back, null when out of range), or `count` items from an index on.
	bool RemoveItem(void* item);
	void* RemoveItem(int32 index);
	bool RemoveItems(int32 index, int32 count);
	bool ReplaceItem(int32 index, void* item);
	void MakeEmpty();

	// Reordering. The comparison gets pointers to the two slots (`void**` as
	// `const void*`), as qsort does; the sort is stable.
	void SortItems(int (*compare)(const void*, const void*));
	bool SwapItems(int32 indexA, int32 indexB);
	// Takes the item at `from` out and puts it so that it ends at index `to`.
	bool MoveItem(int32 from, int32 to);

	// Reading. ItemAtFast does not check the index.
	void* ItemAt(int32 index) const;
	void* ItemAtFast(int32 index) const { return fItems[index]; }
	void* FirstItem() const;
	void* LastItem() const;
	void** Items() const { return fItems; }
	bool HasItem(void* item) const { return IndexOf(item) >= 0; }
	int32 IndexOf(void* item) const;
	int32 CountItems() const { return fCount; }
	bool IsEmpty() const { return fCount == 0; }

	// Calls func for each item in order until it returns true.
	void DoForEach(bool (*func)(void* item));
	void DoForEach(bool (*func)(void* item, void* arg), void* arg);

private:
	bool _Resize(int32 count);

	void** fItems; // malloc'ed, fCapacity slots, null while empty
	int32 fCount;
	int32 fCapacity;
	int32 fBlockSize;
};
