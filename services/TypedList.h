// TypedList: a typed list of pointers (T is the pointer type itself, as in
// TypedList<Partition*>) over the platform's untyped YList. An owning list
// deletes its items with a plain delete when it is destroyed, last item first.
#pragma once

#include "support/List.h"
#include "support/SupportDefs.h"

#include <type_traits>

namespace YPrivate {

template <class T> class TypedList
{
	static_assert(std::is_pointer_v<T>, "TypedList holds pointers");

public:
	explicit TypedList(int32 itemsPerBlock = 20, bool owning = false)
	    : fList(itemsPerBlock), fOwning(owning)
	{
	}
	TypedList(const TypedList&) = delete;
	TypedList& operator=(const TypedList&) = delete;
	~TypedList();

	bool Owning() const { return fOwning; }

	bool AddItem(T item) { return fList.AddItem(item); }
	bool AddItem(T item, int32 index) { return fList.AddItem(item, index); }
	bool RemoveItem(T item) { return fList.RemoveItem(item); }
	T RemoveItemAt(int32 index) { return static_cast<T>(fList.RemoveItem(index)); }
	T ItemAt(int32 index) const { return static_cast<T>(fList.ItemAt(index)); }
	T FirstItem() const { return static_cast<T>(fList.FirstItem()); }
	T LastItem() const { return static_cast<T>(fList.LastItem()); }
	int32 IndexOf(T item) const { return fList.IndexOf(item); }
	int32 CountItems() const { return fList.CountItems(); }
	bool IsEmpty() const { return fList.IsEmpty(); }
	// Empties the list without deleting anything.
	void MakeEmpty() { fList.MakeEmpty(); }

private:
	YList fList;
	bool fOwning;
};

template <class T> TypedList<T>::~TypedList()
{
	if (fOwning) {
		for (int32 count = fList.CountItems(); count > 0; count--)
			delete static_cast<T>(fList.RemoveItem(fList.CountItems() - 1));
	}
	fList.MakeEmpty();
}

} // namespace YPrivate
