// Little-endian reading and writing of the layer's flattened forms. The reader
// checks every read against the end of its buffer: a read past it fails and
// leaves the reader failed, so a parser can read a whole record and test once.
#pragma once

#include "support/SupportDefs.h"

#include <cstring>
#include <string>

namespace YAppPrivate {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the flattened forms are little-endian, as numbers are in memory");

// The numbers of the forms, written through the writer's Bytes().
template <class Writer> class WireNumbers
{
public:
	void U16(uint16 value) { _Self().Bytes(&value, 2); }
	void U32(uint32 value) { _Self().Bytes(&value, 4); }
	void U64(uint64 value) { _Self().Bytes(&value, 8); }
	void I32(int32 value) { U32(static_cast<uint32>(value)); }
	void I64(int64 value) { U64(static_cast<uint64>(value)); }

private:
	Writer& _Self() { return static_cast<Writer&>(*this); }
};

// Appends to a string that grows as needed.
class WireWriter : public WireNumbers<WireWriter>
{
public:
	explicit WireWriter(std::string& out) : fOut(out) {}

	void U8(uint8 value) { fOut.push_back(static_cast<char>(value)); }
	void Bytes(const void* data, size_t size)
	{
		if (size > 0)
			fOut.append(static_cast<const char*>(data), size);
	}
	size_t Size() const { return fOut.size(); }
	// Overwrites a uint32 written earlier at `offset`.
	void PatchU32(size_t offset, uint32 value) { memcpy(fOut.data() + offset, &value, 4); }

private:
	std::string& fOut;
};

// Writes into a buffer whose size was worked out beforehand: the caller
// answers for the room, nothing is checked here.
class WireSpanWriter : public WireNumbers<WireSpanWriter>
{
public:
	explicit WireSpanWriter(void* out) : fAt(static_cast<char*>(out)) {}

	void U8(uint8 value) { *fAt++ = static_cast<char>(value); }
	void Bytes(const void* data, size_t size)
	{
		if (size > 0)
			memcpy(fAt, data, size);
		fAt += size;
	}
	char* At() const { return fAt; }

private:
	char* fAt;
};

class WireReader
{
public:
	WireReader(const void* data, size_t size)
	    : fData(static_cast<const uint8*>(data)), fSize(size), fPosition(0), fFailed(false)
	{
	}

	uint8 U8() { return static_cast<uint8>(_Get(1)); }
	uint16 U16() { return static_cast<uint16>(_Get(2)); }
	uint32 U32() { return static_cast<uint32>(_Get(4)); }
	uint64 U64() { return _Get(8); }
	int32 I32() { return static_cast<int32>(U32()); }
	int64 I64() { return static_cast<int64>(U64()); }
	// The next `size` bytes, or null (and failed) when fewer are left.
	const uint8* Bytes(size_t size)
	{
		if (!Has(size)) {
			fFailed = true;
			return nullptr;
		}
		const uint8* bytes = fData + fPosition;
		fPosition += size;
		return bytes;
	}
	bool Has(size_t size) const { return !fFailed && size <= fSize - fPosition; }
	size_t Remaining() const { return fFailed ? 0 : fSize - fPosition; }
	size_t Position() const { return fPosition; }
	bool Failed() const { return fFailed; }
	void Fail() { fFailed = true; }

private:
	uint64 _Get(size_t bytes)
	{
		if (!Has(bytes)) {
			fFailed = true;
			return 0;
		}
		uint64 value = 0;
		memcpy(&value, fData + fPosition, bytes);
		fPosition += bytes;
		return value;
	}

	const uint8* fData;
	size_t fSize;
	size_t fPosition;
	bool fFailed;
};

} // namespace YAppPrivate
