// fs::EntryRef: the file operations' own entry reference. It keeps names of
// up to 31 bytes inside the object, so that a walk over a large folder, which
// reuses one reference for every entry, allocates only when a name longer
// than every earlier one comes up.
#pragma once

#include "app/Refs.h"
#include "support/SupportDefs.h"

namespace fs {

class EntryRef : public entry_ref
{
public:
	EntryRef();
	EntryRef(device_t device, inode_t directory, const char* name);
	explicit EntryRef(const entry_ref& ref);
	EntryRef(const EntryRef& other);
	~EntryRef();

	EntryRef& operator=(const EntryRef& other);
	EntryRef& operator=(const entry_ref& ref);

	// A name whose length plus its NUL fits the buffer in use is copied into
	// it; a longer one gets a heap block of exactly that size. A null name
	// is kept as an empty one.
	void SetTo(device_t device, inode_t directory, const char* name);
	void SetTo(const entry_ref& ref);

	// The bytes the name may take, its NUL included, without a new block.
	int32 Capacity() const { return fCapacity; }
	bool IsInline() const { return name == fInline; }

	static constexpr int32 kInlineSize = 32;

private:
	char fInline[kInlineSize];
	int32 fCapacity;
	bool fOwnsHeapCopy;
};

} // namespace fs
