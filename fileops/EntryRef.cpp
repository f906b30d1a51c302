/*
 * Switches the base's name pointer between a buffer inside the object and a heap block that the
 * object frees itself. Constructors that take a value, and assignments, go through the
 * three-argument SetTo, which reuses the present buffer while the name fits.
 */
#include "fileops/EntryRef.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace fs {

EntryRef::EntryRef() : fCapacity(kInlineSize), fOwnsHeapCopy(false)
{
	fInline[0] = '\0';
	name = fInline;
}

EntryRef::EntryRef(device_t device, inode_t directory, const char* name) : EntryRef()
{
	SetTo(device, directory, name);
}

EntryRef::EntryRef(const entry_ref& ref) : EntryRef()
{
	SetTo(ref);
}

EntryRef::EntryRef(const EntryRef& other) : EntryRef()
{
	SetTo(other);
}

EntryRef::~EntryRef()
{
	if (fOwnsHeapCopy)
		free(name);
	// The base would free whatever the pointer holds: the inline buffer is
	// not its to free.
	name = nullptr;
}

EntryRef& EntryRef::operator=(const EntryRef& other)
{
	if (this != &other)
		SetTo(other);
	return *this;
}

EntryRef& EntryRef::operator=(const entry_ref& ref)
{
	if (static_cast<const entry_ref*>(this) != &ref)
		SetTo(ref);
	return *this;
}

void EntryRef::SetTo(device_t newDevice, inode_t newDirectory, const char* newName)
{
	device = newDevice;
	directory = newDirectory;
	if (newName == nullptr)
		newName = "";
	size_t needed = strlen(newName) + 1;
	// A name of 31 bytes needs 32 and fits the inline buffer; one of 32 bytes needs 33 and gets a
	// block of 33.
	if (needed > static_cast<size_t>(fCapacity)) {
		char* block = static_cast<char*>(malloc(needed));
		if (block == nullptr)
			throw std::bad_alloc();
		if (fOwnsHeapCopy)
			free(name);
		name = block;
		fCapacity = static_cast<int32>(needed);
		fOwnsHeapCopy = true;
	}
	// The new name may lie in the very buffer being filled, which memcpy would not allow.
	memmove(name, newName, needed);
}

void EntryRef::SetTo(const entry_ref& ref)
{
	SetTo(ref.device, ref.directory, ref.name);
}

} // namespace fs
