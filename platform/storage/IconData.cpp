/*
 * Holds a checked copy of one square icon's pixels. SetTo compares the given length with what
 * LengthFor demands, and fStatus keeps the outcome of the last attempt.
 */
#include "storage/IconData.h"

#include "support/TypeConstants.h"

#include <cstring>

YIconData::YIconData() : fSize(Y_LARGE_ICON), fFormat(0), fStatus(Y_NO_INIT) {}

YIconData::YIconData(icon_size size, type_code format, const void* bits, size_t length)
    : YIconData()
{
	SetTo(size, format, bits, length);
}

size_t YIconData::LengthFor(icon_size size, type_code format)
{
	// A 32 by 32 icon takes 1024 bytes in 8-bit form and 4096 in 32-bit form.
	size_t pixels = static_cast<size_t>(size) * static_cast<size_t>(size);
	switch (format) {
	case Y_COLOR_8_BIT_TYPE:
	case Y_LARGE_ICON_TYPE:
	case Y_MINI_ICON_TYPE:
		return pixels;
	case Y_RGB_32_BIT_TYPE:
		return pixels * 4;
	default:
		return 0;
	}
}

status_t YIconData::SetTo(icon_size size, type_code format, const void* bits, size_t length)
{
	// Emptying first means a failed call leaves no old pixels behind; bits must therefore not
	// point into fBits.
	Unset();
	if (!IsIconSize(size) || bits == nullptr)
		return fStatus = Y_BAD_VALUE;
	size_t expected = LengthFor(size, format);
	if (expected == 0 || length != expected)
		return fStatus = Y_BAD_VALUE;
	fSize = size;
	// The three 8-bit formats are stored under one code, so equal pixels compare equal whichever
	// was given.
	fFormat = format == Y_RGB_32_BIT_TYPE ? Y_RGB_32_BIT_TYPE : Y_COLOR_8_BIT_TYPE;
	fBits.assign(static_cast<const uint8*>(bits), static_cast<const uint8*>(bits) + length);
	return fStatus = Y_OK;
}

void YIconData::Unset()
{
	fSize = Y_LARGE_ICON;
	fFormat = 0;
	fBits.clear();
	fStatus = Y_NO_INIT;
}

bool YIconData::operator==(const YIconData& other) const
{
	return fStatus == other.fStatus && fSize == other.fSize && fFormat == other.fFormat &&
	       fBits == other.fBits;
}
