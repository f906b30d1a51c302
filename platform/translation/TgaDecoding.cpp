// TGA images: the header, the colour map, plain and run-length encoded
// pixels, each read only as far as the data goes.
#include <algorithm>

#include "support/Errors.h"
#include "translation/ImageDecoding.h"

namespace translation_private {
namespace {

const size_t kHeaderSize = 18;

enum {
	kColorMapped = 1,
	kTrueColor = 2,
	kGrey = 3,
	kEncoded = 8, // added to the kinds above for run-length encoding
};

uint16 Read16(const uint8* at)
{
	return uint16(at[0] | at[1] << 8);
}

uint32 Argb(uint8 a, uint8 r, uint8 g, uint8 b)
{
	return uint32(a) << 24 | uint32(r) << 16 | uint32(g) << 8 | b;
}

// A pixel of `depth` bits at `at` (true colour or a colour map's entry).
uint32 ColorOf(const uint8* at, int32 depth, bool alpha)
{
	switch (depth) {
	case 15:
	case 16: {
		uint16 value = Read16(at);
		auto wide = [](uint32 five) { return uint8((five * 255 + 15) / 31); };
		bool opaque = !alpha || depth == 15 || (value & 0x8000) != 0;
		return Argb(opaque ? 255 : 0, wide((value >> 10) & 0x1f), wide((value >> 5) & 0x1f),
		            wide(value & 0x1f));
	}
	case 24:
		return Argb(255, at[2], at[1], at[0]);
	case 32:
		return Argb(alpha ? at[3] : 255, at[2], at[1], at[0]);
	default: // no depth the header checks let through
		return 0;
	}
}

} // namespace

status_t DecodeTga(const uint8* data, size_t size, DecodedImage* image)
{
	if (size < kHeaderSize)
		return Y_NO_TRANSLATOR;
	uint8 idLength = data[0];
	uint8 mapType = data[1];
	uint8 type = data[2];
	uint16 mapFirst = Read16(data + 3);
	uint16 mapLength = Read16(data + 5);
	uint8 mapDepth = data[7];
	int32 width = Read16(data + 12);
	int32 height = Read16(data + 14);
	uint8 depth = data[16];
	uint8 descriptor = data[17];
	int32 kind = type & ~kEncoded;
	bool encoded = (type & kEncoded) != 0;
	int32 alphaBits = descriptor & 0x0f;

	// TGA has no signature: a header that fits none of the kinds is no TGA.
	if (mapType > 1 || (type & 0xf0) != 0 || kind < kColorMapped || kind > kGrey ||
	    (descriptor & 0xc0) != 0)
		return Y_NO_TRANSLATOR;
	bool depthFits = false;
	switch (kind) {
	case kColorMapped:
		depthFits = mapType == 1 && (depth == 8 || depth == 16) &&
		            (mapDepth == 15 || mapDepth == 16 || mapDepth == 24 || mapDepth == 32);
		break;
	case kTrueColor:
		depthFits = depth == 15 || depth == 16 || depth == 24 || depth == 32;
		break;
	case kGrey:
		depthFits = depth == 8;
		break;
	}
	if (!depthFits)
		return Y_NO_TRANSLATOR;
	if (!ImageSizeFits(width, height))
		return Y_ILLEGAL_DATA;

	size_t at = kHeaderSize + idLength;
	std::vector<uint32> map;
	if (mapType == 1) {
		size_t entrySize = (mapDepth + 7) / 8;
		if (at + size_t(mapLength) * entrySize > size)
			return Y_ILLEGAL_DATA;
		// Only a colour-mapped image's pixels name entries, and only its map
		// has a depth the checks above know; another kind's map, of any
		// depth, is passed over unread.
		if (kind == kColorMapped) {
			for (uint16 i = 0; i < mapLength; i++)
				map.push_back(ColorOf(data + at + i * entrySize, mapDepth, alphaBits > 0));
		}
		at += size_t(mapLength) * entrySize;
	}

	size_t pixelSize = (depth + 7) / 8;
	bool failed = false;
	auto pixelAt = [&](size_t offset) -> uint32 {
		const uint8* p = data + offset;
		switch (kind) {
		case kColorMapped: {
			int32 index = (depth == 8 ? p[0] : Read16(p)) - mapFirst;
			if (index < 0 || index >= int32(map.size())) {
				failed = true;
				return 0;
			}
			return map[index];
		}
		case kGrey:
			return Argb(255, p[0], p[0], p[0]);
		default:
			return ColorOf(p, depth, alphaBits > 0);
		}
	};

	// The pixels in the file's order.
	size_t count = size_t(width) * height;
	std::vector<uint32> pixels;
	pixels.reserve(count);
	while (pixels.size() < count) {
		size_t run = 1;
		bool repeated = false;
		if (encoded) {
			if (at >= size)
				return Y_ILLEGAL_DATA;
			uint8 packet = data[at++];
			run = (packet & 0x7f) + 1;
			repeated = (packet & 0x80) != 0;
		} else {
			run = count;
		}
		run = std::min(run, count - pixels.size());
		size_t needed = (repeated ? 1 : run) * pixelSize;
		if (at + needed > size)
			return Y_ILLEGAL_DATA;
		if (repeated) {
			pixels.insert(pixels.end(), run, pixelAt(at));
		} else {
			for (size_t i = 0; i < run; i++)
				pixels.push_back(pixelAt(at + i * pixelSize));
		}
		at += needed;
		if (failed)
			return Y_ILLEGAL_DATA;
	}

	// Rows run upwards unless the descriptor says otherwise; columns leftwards
	// when it says so.
	bool topDown = (descriptor & 0x20) != 0;
	bool rightToLeft = (descriptor & 0x10) != 0;
	image->width = width;
	image->height = height;
	image->pixels.resize(count);
	for (int32 row = 0; row < height; row++) {
		int32 y = topDown ? row : height - 1 - row;
		for (int32 column = 0; column < width; column++) {
			int32 x = rightToLeft ? width - 1 - column : column;
			image->pixels[size_t(y) * width + x] = pixels[size_t(row) * width + column];
		}
	}
	return Y_OK;
}

} // namespace translation_private
