/*
 * Hands out entries one at a time from a folder, a single ref or a stored list, by filling an
 * EntryRef that the caller supplies. A false return marks the end, and Rewind starts the same
 * entries over. The folder walk keeps its position in its own directory object, the single entry
 * in a flag, and the list walk in an index into a vector that belongs to the list. Clones of the
 * first two start afresh, while a list walk's clone goes on from where the original stands.
 */
#include "fileops/EntryIterator.h"

#include "services/ObjectList.h"

#include "app/Message.h"
#include "storage/Entry.h"

namespace fs {

EntryIterator::~EntryIterator() {}

// #pragma mark - DirEntryIterator

DirEntryIterator::DirEntryIterator() {}

DirEntryIterator::DirEntryIterator(const YDirectory& directory)
{
	// The status is not passed on from here; InitCheck tells afterwards whether the folder was
	// opened.
	SetTo(directory);
}

status_t DirEntryIterator::SetTo(const YDirectory& directory)
{
	YEntry entry;
	// The folder is opened anew through its entry, which gives this iterator a read position of
	// its own. If the lookup fails, fDirectory is unset so that no earlier folder stays in use.
	status_t status = directory.GetEntry(&entry);
	if (status != Y_OK) {
		fDirectory.Unset();
		return status;
	}
	return fDirectory.SetTo(&entry);
}

bool DirEntryIterator::GetNext(EntryRef& ref)
{
	entry_ref next;
	if (fDirectory.GetNextRef(&next) != Y_OK)
		return false;
	ref.SetTo(next);
	return true;
}

void DirEntryIterator::Rewind()
{
	fDirectory.Rewind();
}

int32 DirEntryIterator::CountEntries()
{
	return fDirectory.CountEntries();
}

EntryIterator* DirEntryIterator::Clone()
{
	return new DirEntryIterator(fDirectory);
}

// #pragma mark - SingleEntryIterator

SingleEntryIterator::SingleEntryIterator(const entry_ref& ref) : fRef(ref), fDelivered(false) {}

bool SingleEntryIterator::GetNext(EntryRef& ref)
{
	if (fDelivered)
		return false;
	ref.SetTo(fRef);
	fDelivered = true;
	return true;
}

void SingleEntryIterator::Rewind()
{
	fDelivered = false;
}

int32 SingleEntryIterator::CountEntries()
{
	return 1;
}

EntryIterator* SingleEntryIterator::Clone()
{
	return new SingleEntryIterator(fRef);
}

// #pragma mark - EntryList

EntryList::EntryList() {}

EntryList::EntryList(const YPrivate::YObjectList<entry_ref>* list)
{
	if (list == nullptr)
		return;
	fEntries.reserve(list->CountItems());
	for (int32 index = 0; index < list->CountItems(); index++) {
		if (const entry_ref* ref = list->ItemAt(index))
			fEntries.emplace_back(*ref);
	}
}

EntryList::EntryList(const YMessage& message)
{
	entry_ref ref;
	for (int32 index = 0; message.FindRef("refs", index, &ref) == Y_OK; index++)
		fEntries.emplace_back(ref);
}

EntryList::EntryList(const std::vector<entry_ref>& refs)
{
	fEntries.reserve(refs.size());
	for (const entry_ref& ref : refs)
		fEntries.emplace_back(ref);
}

EntryList::STLEntryIterator::STLEntryIterator(const std::vector<EntryRef>& entries)
    : fEntries(entries), fPosition(0)
{
}

EntryList::STLEntryIterator::STLEntryIterator(const STLEntryIterator& other)
    : EntryIterator(), fEntries(other.fEntries), fPosition(other.fPosition)
{
}

bool EntryList::STLEntryIterator::GetNext(EntryRef& ref)
{
	// The size is read on each call, so entries appended to the list during a walk are still
	// reached.
	if (fPosition >= fEntries.size())
		return false;
	ref.SetTo(fEntries[fPosition++]);
	return true;
}

void EntryList::STLEntryIterator::Rewind()
{
	fPosition = 0;
}

int32 EntryList::STLEntryIterator::CountEntries()
{
	return static_cast<int32>(fEntries.size());
}

EntryIterator* EntryList::STLEntryIterator::Clone()
{
	return new STLEntryIterator(*this);
}

} // namespace fs
