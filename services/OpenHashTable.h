// OpenHashTable: a hash table whose chains are linked by 32-bit indexes inside
// one contiguous element store (OpenHashElementArray), so that a cache of
// thousands of entries costs one block and no allocation per entry; freed slots
// are recycled through a free list.
//
// An element type provides a default constructor, a destructor, a public
// `int32 fNext` (the chain link, -1 at a chain's end) and `uint32 Hash() const`,
// which recomputes its hash from its key; the table's owner compares keys while
// walking a chain. Growing the store moves the elements by a byte copy, so an
// element holds only plain values, pointers and single-pointer strings, and an
// element pointer held across an Add is stale: hold its index instead.
#pragma once

#include "support/SupportDefs.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace YPrivate {

// The store of a table's elements: a zero-filled block that grows by 1024
// elements at a time.
template <class Element> class OpenHashElementArray
{
public:
	static constexpr int32 kGrowBy = 1024;

	// Throws std::bad_alloc when the block cannot be had.
	explicit OpenHashElementArray(int32 capacity);
	OpenHashElementArray(const OpenHashElementArray&) = delete;
	OpenHashElementArray& operator=(const OpenHashElementArray&) = delete;
	~OpenHashElementArray();

	// The index of a freshly constructed element: the most recently freed slot,
	// else the next unused one (growing the store first when it is nearly full,
	// which throws std::bad_alloc and changes nothing when memory runs out).
	int32 Add();
	// Destroys the element and makes its slot the next one handed out.
	void Remove(int32 index);
	Element& At(int32 index) { return fData[index]; }
	const Element& At(int32 index) const { return fData[index]; }
	// The capacity, for sweeps over every slot (which act only on slots in use).
	int32 Size() const { return fCapacity; }
	bool IsInUse(int32 index) const;
	// The index of an element of this store, or -1 for any other address.
	int32 ElementIndex(const Element* element) const;

private:
	// A free slot keeps the free-list link in its fNext, coded below -1 so that
	// it cannot be taken for a chain link: -2 ends the list, -3 - i links slot i.
	static int32 _EncodeFree(int32 next) { return -3 - next; }
	static int32 _DecodeFree(int32 code) { return -3 - code; }

	Element* fData;
	int32 fCapacity;
	int32 fUsed;     // slots ever handed out; those above have never been used
	int32 fFreeHead; // -1 when no slot is free
};

template <class Element, class ElementVector = OpenHashElementArray<Element>> class OpenHashTable
{
public:
	// The bucket count is the first prime of the table not below the request
	// (any request up to 509 gives 509; one above the largest gives the largest).
	explicit OpenHashTable(int32 bucketRequest, ElementVector* vector = nullptr);
	OpenHashTable(const OpenHashTable&) = delete;
	OpenHashTable& operator=(const OpenHashTable&) = delete;
	~OpenHashTable() { delete[] fBuckets; }

	// The bucket count a request gives.
	static int32 BucketCountFor(int32 request);

	// The vector belongs to the table's owner, who keeps it alive.
	void SetElementVector(ElementVector* vector) { fVector = vector; }
	int32 BucketCount() const { return fBucketCount; }

	// A new element at the head of the chain of `hash`; the caller sets its key.
	Element* Add(uint32 hash);
	// The first element of the chain of `hash`, or null; the rest of the chain
	// follows the elements' fNext through ElementAt.
	Element* FindFirst(uint32 hash) const;
	// Unlinks the element from its chain and frees it; false, changing nothing,
	// when the element is not in the chain its hash names.
	bool Remove(Element* element);

	int32 ElementIndex(const Element* element) const { return fVector->ElementIndex(element); }
	Element* ElementAt(int32 index) const { return &fVector->At(index); }
	int32 VectorSize() const { return fVector->Size(); }

private:
	int32 fBucketCount;
	int32* fBuckets; // the index of each chain's first element, or -1
	ElementVector* fVector;
};

// #pragma mark - OpenHashElementArray

template <class Element>
OpenHashElementArray<Element>::OpenHashElementArray(int32 capacity)
    : fData(nullptr), fCapacity(capacity > 0 ? capacity : 1), fUsed(0), fFreeHead(-1)
{
	fData = static_cast<Element*>(calloc(fCapacity, sizeof(Element)));
	if (fData == nullptr)
		throw std::bad_alloc();
}

template <class Element> OpenHashElementArray<Element>::~OpenHashElementArray()
{
	for (int32 index = 0; index < fUsed; index++) {
		if (IsInUse(index))
			fData[index].~Element();
	}
	free(fData);
}

template <class Element> int32 OpenHashElementArray<Element>::Add()
{
	int32 index;
	if (fFreeHead >= 0) {
		index = fFreeHead;
		fFreeHead = _DecodeFree(fData[index].fNext);
	} else {
		index = fUsed;
		if (fUsed >= fCapacity - 1) {
			int32 newCapacity = fCapacity + kGrowBy;
			Element* newData = static_cast<Element*>(calloc(newCapacity, sizeof(Element)));
			if (newData == nullptr)
				throw std::bad_alloc();
			memcpy(static_cast<void*>(newData), static_cast<const void*>(fData),
			       sizeof(Element) * fCapacity);
			free(fData);
			fData = newData;
			fCapacity = newCapacity;
		}
		fUsed = index + 1;
	}
	new (&fData[index]) Element;
	return index;
}

template <class Element> void OpenHashElementArray<Element>::Remove(int32 index)
{
	if (!IsInUse(index))
		return;
	fData[index].~Element();
	memset(static_cast<void*>(&fData[index]), 0, sizeof(Element));
	fData[index].fNext = _EncodeFree(fFreeHead);
	fFreeHead = index;
}

template <class Element> bool OpenHashElementArray<Element>::IsInUse(int32 index) const
{
	return index >= 0 && index < fUsed && fData[index].fNext >= -1;
}

template <class Element>
int32 OpenHashElementArray<Element>::ElementIndex(const Element* element) const
{
	uintptr_t base = reinterpret_cast<uintptr_t>(fData);
	uintptr_t address = reinterpret_cast<uintptr_t>(element);
	if (address < base || address >= base + sizeof(Element) * fCapacity)
		return -1;
	if ((address - base) % sizeof(Element) != 0)
		return -1;
	return static_cast<int32>((address - base) / sizeof(Element));
}

// #pragma mark - OpenHashTable

template <class Element, class ElementVector>
OpenHashTable<Element, ElementVector>::OpenHashTable(int32 bucketRequest, ElementVector* vector)
    : fBucketCount(BucketCountFor(bucketRequest)), fBuckets(new int32[fBucketCount]),
      fVector(vector)
{
	for (int32 index = 0; index < fBucketCount; index++)
		fBuckets[index] = -1;
}

template <class Element, class ElementVector>
int32 OpenHashTable<Element, ElementVector>::BucketCountFor(int32 request)
{
	static const uint32 kPrimes[] = {
	    509,      1021,     2039,      4093,      8191,      16381,      32749,      65521,
	    131071,   262139,   524287,    1048573,   2097143,   4194301,    8388593,    16777213,
	    33554393, 67108859, 134217689, 268435399, 536870909, 1073741789, 2147483647, 0};
	uint32 count = 0;
	for (int32 index = 0; kPrimes[index] != 0; index++) {
		count = kPrimes[index];
		if (count >= static_cast<uint32>(request))
			break;
	}
	return static_cast<int32>(count);
}

template <class Element, class ElementVector>
Element* OpenHashTable<Element, ElementVector>::Add(uint32 hash)
{
	int32 index = fVector->Add();
	Element* element = &fVector->At(index);
	uint32 bucket = hash % fBucketCount;
	element->fNext = fBuckets[bucket];
	fBuckets[bucket] = index;
	return element;
}

template <class Element, class ElementVector>
Element* OpenHashTable<Element, ElementVector>::FindFirst(uint32 hash) const
{
	int32 index = fBuckets[hash % fBucketCount];
	return index < 0 ? nullptr : &fVector->At(index);
}

template <class Element, class ElementVector>
bool OpenHashTable<Element, ElementVector>::Remove(Element* element)
{
	int32 index = fVector->ElementIndex(element);
	if (index < 0)
		return false;
	uint32 bucket = element->Hash() % fBucketCount;
	if (fBuckets[bucket] == index) {
		fBuckets[bucket] = element->fNext;
	} else {
		int32 previous = fBuckets[bucket];
		while (previous >= 0 && fVector->At(previous).fNext != index)
			previous = fVector->At(previous).fNext;
		if (previous < 0)
			return false;
		fVector->At(previous).fNext = element->fNext;
	}
	fVector->Remove(index);
	return true;
}

} // namespace YPrivate
