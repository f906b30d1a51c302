// An icon as the storage kit keeps and hands it out: 32 x 32 or 16 x 16
// pixels, either 8-bit colour-mapped (one byte per pixel, an index into the
// system colour map: the 1024-byte 'ICON' and 256-byte 'MICN' formats) or
// 32-bit (one 0xAARRGGBB word per pixel, in the host's order, as icons of the
// system icon theme come). The interface kit turns either into a bitmap.
#pragma once

#include "support/Errors.h"
#include "support/SupportDefs.h"

#include <vector>

enum icon_size {
	Y_LARGE_ICON = 32,
	Y_MINI_ICON = 16,
};

class YIconData
{
public:
	YIconData();
	// format: Y_COLOR_8_BIT_TYPE ('CLRB'; 'ICON' and 'MICN' are taken for
	// it) or Y_RGB_32_BIT_TYPE ('RGBB'). Y_BAD_VALUE when the length is not
	// that of an icon of that size and format.
	YIconData(icon_size size, type_code format, const void* bits, size_t length);

	status_t SetTo(icon_size size, type_code format, const void* bits, size_t length);
	void Unset();
	status_t InitCheck() const { return fStatus; }

	icon_size Size() const { return fSize; }
	type_code Format() const { return fFormat; }
	const uint8* Bits() const { return fBits.data(); }
	size_t BitsLength() const { return fBits.size(); }

	bool operator==(const YIconData& other) const;

	// The bytes an icon of a size takes in a format; 0 for a format that is
	// none of the two.
	static size_t LengthFor(icon_size size, type_code format);
	static bool IsIconSize(int32 size) { return size == Y_LARGE_ICON || size == Y_MINI_ICON; }

private:
	icon_size fSize;
	type_code fFormat;
	std::vector<uint8> fBits;
	status_t fStatus;
};
