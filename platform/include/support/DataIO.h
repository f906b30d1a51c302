// Byte streams. YDataIO reads and writes in sequence; YPositionIO adds a
// position and random access, with Read and Write at the current position
// built on ReadAt and WriteAt. YMallocIO keeps its bytes in a buffer of its own
// that grows as it is written; YMemoryIO works on a caller's buffer of fixed
// size. Reads and writes give the number of bytes moved, or a negative status.
#pragma once

#include "support/SupportDefs.h"

#include <cstdio>
#include <sys/types.h>

class YDataIO
{
public:
	YDataIO() = default;
	virtual ~YDataIO();
	YDataIO(const YDataIO&) = delete;
	YDataIO& operator=(const YDataIO&) = delete;

	virtual ssize_t Read(void* buffer, size_t size) = 0;
	virtual ssize_t Write(const void* buffer, size_t size) = 0;
};

class YPositionIO : public YDataIO
{
public:
	// Read and Write at Position(), which moves on by what was moved.
	ssize_t Read(void* buffer, size_t size) override;
	ssize_t Write(const void* buffer, size_t size) override;

	virtual ssize_t ReadAt(off_t position, void* buffer, size_t size) = 0;
	virtual ssize_t WriteAt(off_t position, const void* buffer, size_t size) = 0;
	// seekMode is SEEK_SET, SEEK_CUR or SEEK_END; gives the new position or a
	// negative status (a position before 0 is Y_BAD_VALUE and moves nothing).
	virtual off_t Seek(off_t position, uint32 seekMode) = 0;
	virtual off_t Position() const = 0;

	// The stream's size; SetSize is Y_UNSUPPORTED unless a stream can change it.
	virtual status_t SetSize(off_t size);
	virtual status_t GetSize(off_t* size) const = 0;
};

class YMallocIO : public YPositionIO
{
public:
	YMallocIO();
	~YMallocIO() override;

	ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
	// Writing past the end grows the buffer; a gap before the written bytes is
	// filled with zeros.
	ssize_t WriteAt(off_t position, const void* buffer, size_t size) override;
	// Moving past the end is allowed; the size changes only when written.
	off_t Seek(off_t position, uint32 seekMode) override;
	off_t Position() const override { return fPosition; }
	// Cuts the data, or lengthens it with zeros; the position stays.
	status_t SetSize(off_t size) override;
	status_t GetSize(off_t* size) const override;

	// The buffer grows in steps of this many bytes (256 by default).
	void SetBlockSize(size_t blockSize);
	// The data: BufferLength() bytes, null while empty; valid until the next
	// write or SetSize.
	const void* Buffer() const { return fData; }
	size_t BufferLength() const { return fLength; }

private:
	status_t _Reserve(size_t length);

	char* fData; // malloc'ed, fCapacity bytes
	size_t fLength;
	size_t fCapacity;
	size_t fBlockSize;
	off_t fPosition;
};

class YMemoryIO : public YPositionIO
{
public:
	// Over a writable buffer of `length` bytes, or a read-only one. The caller
	// keeps the buffer alive and owns it.
	YMemoryIO(void* buffer, size_t length);
	YMemoryIO(const void* buffer, size_t length);

	ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
	// A write is clamped to the end of the buffer and gives the bytes that
	// fit; one that starts at or past the end gives Y_DEVICE_FULL. A read-only
	// stream gives Y_NOT_ALLOWED.
	ssize_t WriteAt(off_t position, const void* buffer, size_t size) override;
	off_t Seek(off_t position, uint32 seekMode) override;
	off_t Position() const override { return fPosition; }
	// The size of the data runs from 0 to the buffer's length: shrinking hides
	// the bytes past it, a write or SetSize brings them back (SetSize zeroes
	// them). Y_BAD_VALUE past the buffer, Y_NOT_ALLOWED when read-only.
	status_t SetSize(off_t size) override;
	status_t GetSize(off_t* size) const override;

private:
	char* fData;
	size_t fLength;     // of the data
	size_t fBufferSize; // of the caller's buffer
	off_t fPosition;
	bool fReadOnly;
};
