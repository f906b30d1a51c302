// The byte streams: the sequential forms of YPositionIO, and the two memory
// streams.
#include "support/DataIO.h"

#include "support/Errors.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// Sequential Read() and Write() on a YPositionIO are built from ReadAt() or WriteAt() at the
// current position, followed by a Seek() over the bytes moved. YMallocIO grows a heap buffer of
// its own in whole blocks, while YMemoryIO works inside a buffer it is handed and cannot grow it.
// Both keep fLength as the end of the valid data and fPosition for the sequential calls, and share
// the helpers for reading, seeking and size. ReadAt() and WriteAt() neither use nor move
// fPosition.
constexpr size_t kDefaultBlockSize = 256;
// The largest size either memory stream takes, so that a position plus a size
// always fits in off_t and ssize_t.
constexpr size_t kMaxMemorySize = std::numeric_limits<ssize_t>::max() / 2;

// The parts the two memory streams share: reading `length` bytes of data,
// seeking in them, their size.

ssize_t ReadMemory(const char* data, size_t length, off_t position, void* buffer, size_t size)
{
	if (position < 0 || (buffer == nullptr && size > 0))
		return Y_BAD_VALUE;
	// A start at or past the end counts as end of data, not as an error. The test also keeps the
	// subtraction below from wrapping.
	if (static_cast<uint64>(position) >= length)
		return 0;
	size = std::min(size, length - static_cast<size_t>(position));
	memcpy(buffer, data + position, size);
	return static_cast<ssize_t>(size);
}

// Adds position to the chosen base and stores the sum only once it is known to be valid, so a
// failed seek leaves the position alone. A target past the end is accepted: with 10 bytes of data,
// SEEK_END and 5 give 15, where a read returns 0.
off_t SeekMemory(off_t& current, off_t position, uint32 seekMode, size_t length)
{
	off_t base;
	switch (seekMode) {
	case SEEK_SET:
		base = 0;
		break;
	case SEEK_CUR:
		base = current;
		break;
	case SEEK_END:
		base = static_cast<off_t>(length);
		break;
	default:
		return Y_BAD_VALUE;
	}
	off_t target;
	if (__builtin_add_overflow(base, position, &target) || target < 0)
		return Y_BAD_VALUE;
	current = target;
	return current;
}

status_t MemorySize(size_t length, off_t* size)
{
	if (size == nullptr)
		return Y_BAD_VALUE;
	*size = static_cast<off_t>(length);
	return Y_OK;
}

} // namespace

YDataIO::~YDataIO() = default;

// The position moves by what ReadAt() delivered, so a short read advances by less than size, and
// an error or the end of data does not move it.
ssize_t YPositionIO::Read(void* buffer, size_t size)
{
	ssize_t read = ReadAt(Position(), buffer, size);
	if (read > 0)
		Seek(read, SEEK_CUR);
	return read;
}

ssize_t YPositionIO::Write(const void* buffer, size_t size)
{
	ssize_t written = WriteAt(Position(), buffer, size);
	if (written > 0)
		Seek(written, SEEK_CUR);
	return written;
}

status_t YPositionIO::SetSize(off_t size)
{
	Y_UNUSED(size);
	return Y_UNSUPPORTED;
}

// ---- YMallocIO -------------------------------------------------------------

YMallocIO::YMallocIO()
    : fData(nullptr), fLength(0), fCapacity(0), fBlockSize(kDefaultBlockSize), fPosition(0)
{
}

YMallocIO::~YMallocIO()
{
	free(fData);
}

// At least 1, because _Reserve() divides by the block size. The buffer already held is not resized
// here.
void YMallocIO::SetBlockSize(size_t blockSize)
{
	fBlockSize = std::max<size_t>(blockSize, 1);
}

// Makes the buffer hold at least `length` bytes, in whole blocks.
status_t YMallocIO::_Reserve(size_t length)
{
	if (length <= fCapacity)
		return Y_OK;
	if (length > kMaxMemorySize)
		return Y_NO_MEMORY;
	// Rounds up to whole blocks: 300 bytes in blocks of 256 give 555 / 256 = 2 blocks, so 512
	// bytes.
	size_t capacity = (length + fBlockSize - 1) / fBlockSize * fBlockSize;
	char* data = static_cast<char*>(realloc(fData, capacity));
	// A failed realloc() leaves the old block valid, so fData and fCapacity must not change before
	// this test.
	if (data == nullptr)
		return Y_NO_MEMORY;
	fData = data;
	fCapacity = capacity;
	return Y_OK;
}

ssize_t YMallocIO::ReadAt(off_t position, void* buffer, size_t size)
{
	return ReadMemory(fData, fLength, position, buffer, size);
}

ssize_t YMallocIO::WriteAt(off_t position, const void* buffer, size_t size)
{
	if (position < 0 || (buffer == nullptr && size > 0))
		return Y_BAD_VALUE;
	if (size == 0)
		return 0;
	// Both parts are limited before they are added, so the sum below cannot overflow. _Reserve()
	// then checks the sum itself.
	if (static_cast<uint64>(position) > kMaxMemorySize || size > kMaxMemorySize)
		return Y_NO_MEMORY;
	size_t end = static_cast<size_t>(position) + size;
	if (status_t status = _Reserve(end); status != Y_OK)
		return status;
	// A write beyond the end clears the gap first: with 10 bytes of data, a write at 15 zeroes
	// bytes 10 to 14.
	if (static_cast<size_t>(position) > fLength)
		memset(fData + fLength, 0, position - fLength);
	memcpy(fData + position, buffer, size);
	fLength = std::max(fLength, end);
	return static_cast<ssize_t>(size);
}

off_t YMallocIO::Seek(off_t position, uint32 seekMode)
{
	return SeekMemory(fPosition, position, seekMode, fLength);
}

// Size 0 frees the buffer, while a smaller nonzero size just lowers fLength and keeps the
// capacity. fPosition is not touched and may then lie past the end.
status_t YMallocIO::SetSize(off_t size)
{
	if (size < 0)
		return Y_BAD_VALUE;
	if (static_cast<uint64>(size) > kMaxMemorySize)
		return Y_NO_MEMORY;
	size_t length = static_cast<size_t>(size);
	if (length == 0) {
		free(fData);
		fData = nullptr;
		fCapacity = 0;
	} else if (length > fLength) {
		if (status_t status = _Reserve(length); status != Y_OK)
			return status;
		// Bytes past fLength may be left from longer, earlier contents or be fresh from realloc(),
		// so they are cleared before they become readable.
		memset(fData + fLength, 0, length - fLength);
	}
	fLength = length;
	return Y_OK;
}

status_t YMallocIO::GetSize(off_t* size) const
{
	return MemorySize(fLength, size);
}

// ---- YMemoryIO -------------------------------------------------------------

YMemoryIO::YMemoryIO(void* buffer, size_t length)
    : fData(static_cast<char*>(buffer)),
      fLength(buffer != nullptr ? std::min(length, kMaxMemorySize) : 0), fBufferSize(fLength),
      fPosition(0), fReadOnly(false)
{
}

YMemoryIO::YMemoryIO(const void* buffer, size_t length)
    : YMemoryIO(const_cast<void*>(buffer), length)
{
	fReadOnly = true; // the const buffer is never written
}

ssize_t YMemoryIO::ReadAt(off_t position, void* buffer, size_t size)
{
	return ReadMemory(fData, fLength, position, buffer, size);
}

ssize_t YMemoryIO::WriteAt(off_t position, const void* buffer, size_t size)
{
	if (fReadOnly)
		return Y_NOT_ALLOWED;
	if (position < 0 || (buffer == nullptr && size > 0))
		return Y_BAD_VALUE;
	if (size == 0)
		return 0;
	// No room at all is an error, but a write that fits in part is cut and returns the shorter
	// count: 10 bytes at 95 in a buffer of 100 write 5.
	if (static_cast<uint64>(position) >= fBufferSize)
		return Y_DEVICE_FULL;
	size = std::min(size, fBufferSize - static_cast<size_t>(position));
	if (static_cast<size_t>(position) > fLength)
		memset(fData + fLength, 0, position - fLength);
	memmove(fData + position, buffer, size); // the source may be the same buffer
	fLength = std::max(fLength, static_cast<size_t>(position) + size);
	return static_cast<ssize_t>(size);
}

off_t YMemoryIO::Seek(off_t position, uint32 seekMode)
{
	return SeekMemory(fPosition, position, seekMode, fLength);
}

status_t YMemoryIO::SetSize(off_t size)
{
	if (fReadOnly)
		return Y_NOT_ALLOWED;
	// The limit is the size of the buffer handed in, not the current length, so a stream that was
	// cut can grow back to it.
	if (size < 0 || static_cast<uint64>(size) > fBufferSize)
		return Y_BAD_VALUE;
	size_t length = static_cast<size_t>(size);
	if (length > fLength)
		memset(fData + fLength, 0, length - fLength);
	fLength = length;
	return Y_OK;
}

status_t YMemoryIO::GetSize(off_t* size) const
{
	return MemorySize(fLength, size);
}
