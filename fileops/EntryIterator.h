// The sources of entries the file operations work through. An operation never
// takes a list of entries as such: it takes an fs::EntryIterator, which can be
// rewound, counted and cloned. A folder is walked with a DirEntryIterator, one
// entry with a SingleEntryIterator, and the entries a user selected with an
// EntryList and its STLEntryIterator.
#pragma once

#include "fileops/EntryRef.h"

#include "storage/Directory.h"
#include "support/SupportDefs.h"

#include <boost/noncopyable.hpp>

#include <vector>

class YMessage;

namespace YPrivate {
template <class T> class YObjectList;
}

namespace fs {

class EntryIterator : boost::noncopyable
{
public:
	virtual ~EntryIterator();

	// Fills the reference with the next entry; false at the end.
	virtual bool GetNext(EntryRef& ref) = 0;
	virtual void Rewind() = 0;
	virtual int32 CountEntries() = 0;
	// A new iterator over the same entries, owned by the caller.
	virtual EntryIterator* Clone() = 0;
};

// The entries of one folder, read through the iterator's own YDirectory, so
// that its position is independent of the caller's.
class DirEntryIterator : public EntryIterator
{
public:
	DirEntryIterator();
	explicit DirEntryIterator(const YDirectory& directory);

	status_t SetTo(const YDirectory& directory);
	status_t InitCheck() const { return fDirectory.InitCheck(); }

	bool GetNext(EntryRef& ref) override;
	void Rewind() override;
	int32 CountEntries() override;
	// Set to the same folder, at its start.
	EntryIterator* Clone() override;

private:
	YDirectory fDirectory;
};

// One entry, given once until rewound.
class SingleEntryIterator : public EntryIterator
{
public:
	explicit SingleEntryIterator(const entry_ref& ref);

	bool GetNext(EntryRef& ref) override;
	void Rewind() override;
	int32 CountEntries() override;
	// Holding the same entry, not yet given.
	EntryIterator* Clone() override;

private:
	entry_ref fRef;
	bool fDelivered;
};

// The entries an operation was started with, in the order given.
class EntryList
{
public:
	EntryList();
	// The entries of a list of refs, in list order.
	explicit EntryList(const YPrivate::YObjectList<entry_ref>* list);
	// The message's "refs", from index 0 until there are no more.
	explicit EntryList(const YMessage& message);
	explicit EntryList(const std::vector<entry_ref>& refs);
	// FIXME: the form that takes a pose list (the entries of the poses'
	// models) belongs to the pose view, which lies above the file
	// operations; it builds the refs and uses the vector form.

	void AddItem(const entry_ref& ref) { fEntries.emplace_back(ref); }
	int32 CountItems() const { return static_cast<int32>(fEntries.size()); }
	const std::vector<EntryRef>& Entries() const { return fEntries; }

	// An iterator over a list's vector, which it does not own: it must not be
	// used once the list is gone, but may be deleted afterwards.
	class STLEntryIterator : public EntryIterator
	{
	public:
		explicit STLEntryIterator(const std::vector<EntryRef>& entries);
		STLEntryIterator(const STLEntryIterator& other);

		bool GetNext(EntryRef& ref) override;
		void Rewind() override;
		int32 CountEntries() override;
		// Over the same vector, at the same position.
		EntryIterator* Clone() override;

	private:
		const std::vector<EntryRef>& fEntries;
		size_t fPosition;
	};

private:
	std::vector<EntryRef> fEntries;
};

} // namespace fs
