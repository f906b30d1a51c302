// An object that can be written as a run of bytes and read back: messages,
// paths and other values that travel in messages and attributes under their
// type code.
#pragma once

#include "support/SupportDefs.h"

#include <sys/types.h>

class YFlattenable
{
public:
	virtual ~YFlattenable();

	// Whether every object of the class flattens to the same size.
	virtual bool IsFixedSize() const = 0;
	virtual type_code TypeCode() const = 0;
	virtual ssize_t FlattenedSize() const = 0;
	// Writes the flattened form into a buffer of `size` bytes (at least
	// FlattenedSize()).
	virtual status_t Flatten(void* buffer, ssize_t size) const = 0;
	// Whether Unflatten accepts data of the code; by default only TypeCode().
	virtual bool AllowsTypeCode(type_code code) const;
	// Reads the object back from `size` bytes. The bytes may come from another
	// process or from disk: a damaged form gives an error status.
	virtual status_t Unflatten(type_code code, const void* buffer, ssize_t size) = 0;
};
