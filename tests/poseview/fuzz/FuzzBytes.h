// The pose view's fuzz targets read their input a byte at a time: zeros past
// its end, so that every input builds something.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "support/SupportDefs.h"

class FuzzBytes
{
public:
	FuzzBytes(const uint8_t* data, size_t size) : fData(data), fSize(size) {}

	bool AtEnd() const { return fAt >= fSize; }
	uint8_t Next() { return fAt < fSize ? fData[fAt++] : 0; }
	int64 Next64()
	{
		int64 value = 0;
		for (int i = 0; i < 8; i++)
			value = value << 8 | Next();
		return value;
	}
	std::string String(size_t length)
	{
		std::string text;
		while (length-- > 0 && !AtEnd())
			text += char(Next());
		return text;
	}

private:
	const uint8_t* fData;
	size_t fSize;
	size_t fAt = 0;
};
