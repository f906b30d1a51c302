// YObjectList: the program's typed list of pointers to T, kept in index order.
// An owning list deletes its items when it is destroyed, when it is emptied and
// when an item is removed with the delete flag; a list that does not own its
// items never deletes anything. The storage is the platform's untyped YList,
// which grows by the given number of items per block.
#pragma once

#include "support/List.h"
#include "support/SupportDefs.h"

#include <algorithm>

namespace YPrivate {

template <class T> class YObjectList
{
public:
	typedef int (*CompareFunction)(const T*, const T*);
	typedef int (*CompareFunctionWithContext)(const T*, const T*, void*);
	typedef T* (*EachFunction)(T*, void*);

	explicit YObjectList(int32 itemsPerBlock = 20, bool owning = false);
	// Copies the sequence; the copy of an owning list owns copies of the items,
	// so that the two lists never share an item.
	YObjectList(const YObjectList& other);
	YObjectList& operator=(const YObjectList&) = delete;
	virtual ~YObjectList();

	bool Owning() const { return fOwning; }

	bool AddItem(T* item) { return fList.AddItem(item); }
	bool AddItem(T* item, int32 index) { return fList.AddItem(item, index); }

	// Removes the first occurrence; an owning list deletes it too when asked.
	// False when the item is not in the list (nothing is deleted then).
	bool RemoveItem(T* item, bool deleteIfOwning = true);
	// Takes the item out and gives it back; never deletes it.
	T* RemoveItemAt(int32 index) { return static_cast<T*>(fList.RemoveItem(index)); }

	T* ItemAt(int32 index) const { return static_cast<T*>(fList.ItemAt(index)); }
	T* FirstItem() const { return static_cast<T*>(fList.FirstItem()); }
	T* LastItem() const { return static_cast<T*>(fList.LastItem()); }
	int32 CountItems() const { return fList.CountItems(); }
	bool IsEmpty() const { return fList.IsEmpty(); }
	int32 IndexOf(const T* item) const { return fList.IndexOf(const_cast<T*>(item)); }
	// The CountItems() slots, for reordering them in place.
	T** Items() const { return reinterpret_cast<T**>(fList.Items()); }

	// Deletes every item first when owning, then empties the list.
	void MakeEmpty();

	void SortItems(CompareFunction compare);
	void SortItems(CompareFunctionWithContext compare, void* context);
	// Searches a list sorted by `compare` by halving; the matching item or null.
	T* BinarySearch(const T& key, CompareFunction compare) const;

	// Calls fn(item, arg) in index order until it answers non-null, and gives
	// that answer back (null when every call answered null).
	T* EachElement(EachFunction fn, void* arg);

private:
	void _DeleteItems();

	YList fList;
	bool fOwning;
};

template <class T>
YObjectList<T>::YObjectList(int32 itemsPerBlock, bool owning)
    : fList(itemsPerBlock), fOwning(owning)
{
}

template <class T>
YObjectList<T>::YObjectList(const YObjectList& other) : fList(other.fList), fOwning(other.fOwning)
{
	if (!fOwning)
		return;
	for (int32 index = 0; index < fList.CountItems(); index++) {
		T* item = static_cast<T*>(fList.ItemAt(index));
		if (item != nullptr)
			fList.ReplaceItem(index, new T(*item));
	}
}

template <class T> YObjectList<T>::~YObjectList()
{
	_DeleteItems();
}

template <class T> bool YObjectList<T>::RemoveItem(T* item, bool deleteIfOwning)
{
	if (!fList.RemoveItem(item))
		return false;
	if (fOwning && deleteIfOwning)
		delete item;
	return true;
}

template <class T> void YObjectList<T>::MakeEmpty()
{
	_DeleteItems();
	fList.MakeEmpty();
}

template <class T> void YObjectList<T>::_DeleteItems()
{
	if (!fOwning)
		return;
	for (int32 index = 0; index < fList.CountItems(); index++)
		delete static_cast<T*>(fList.ItemAt(index));
}

template <class T> void YObjectList<T>::SortItems(CompareFunction compare)
{
	if (compare == nullptr || fList.CountItems() < 2)
		return;
	void** items = fList.Items();
	std::stable_sort(items, items + fList.CountItems(), [compare](void* a, void* b) {
		return compare(static_cast<const T*>(a), static_cast<const T*>(b)) < 0;
	});
}

template <class T> void YObjectList<T>::SortItems(CompareFunctionWithContext compare, void* context)
{
	if (compare == nullptr || fList.CountItems() < 2)
		return;
	void** items = fList.Items();
	std::stable_sort(items, items + fList.CountItems(), [compare, context](void* a, void* b) {
		return compare(static_cast<const T*>(a), static_cast<const T*>(b), context) < 0;
	});
}

template <class T> T* YObjectList<T>::BinarySearch(const T& key, CompareFunction compare) const
{
	int32 low = 0;
	int32 high = fList.CountItems() - 1;
	while (low <= high) {
		int32 middle = low + (high - low) / 2;
		T* item = static_cast<T*>(fList.ItemAt(middle));
		int result = compare(&key, item);
		if (result == 0)
			return item;
		if (result < 0)
			high = middle - 1;
		else
			low = middle + 1;
	}
	return nullptr;
}

template <class T> T* YObjectList<T>::EachElement(EachFunction fn, void* arg)
{
	int32 count = fList.CountItems();
	for (int32 index = 0; index < count; index++) {
		if (T* result = fn(static_cast<T*>(fList.ItemAt(index)), arg))
			return result;
	}
	return nullptr;
}

} // namespace YPrivate
