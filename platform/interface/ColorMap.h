// The system colour map as tables drawing reads pixel by pixel: each index's
// colour as a 32-bit pixel, and the way back from a colour to its index. Built
// once, on first use, and never changed; reading them takes no lock. Internal
// to the interface kit; YScreen's look-ups and the canvas use them.
#pragma once

#include "interface/GraphicsDefs.h"

namespace interface_private {

struct ColorTables
{
	color_map map;
	// Each index's colour as a pixel 0xAARRGGBB; the transparent index has
	// alpha 0.
	uint32 words[256];
	// A channel value's level (0-5) in the colour cube, or kNoLevel.
	uint8 cubeLevel[256];
	// The index of the extra grey of a value, or 0 for none (0 is black, a
	// cube colour).
	uint8 greyIndex[256];

	static constexpr uint8 kNoLevel = 0xff;
};

// Made on first use and kept for the life of the process.
const ColorTables* BuildColorTables();

inline const ColorTables& SystemColorTables()
{
	static const ColorTables* const tables = BuildColorTables();
	return *tables;
}

// The index of the colour nearest to the given one: a colour of the map
// itself comes back to its own index; an alpha below 128 gives the
// transparent index.
inline uint8 IndexForColor(const ColorTables& tables, uint32 red, uint32 green, uint32 blue,
                           uint32 alpha)
{
	if (alpha < 128)
		return Y_TRANSPARENT_MAGIC_CMAP8;
	uint8 r = tables.cubeLevel[red], g = tables.cubeLevel[green], b = tables.cubeLevel[blue];
	// Levels are at most 5, so any missing one sets the high bit.
	if (((r | g | b) & 0x80) == 0)
		return uint8(r * 36 + g * 6 + b);
	if (red == green && green == blue && tables.greyIndex[red] != 0)
		return tables.greyIndex[red];
	return tables.map.index_map[((red >> 3) << 10) | ((green >> 3) << 5) | (blue >> 3)];
}

// The same for a pixel 0xAARRGGBB.
inline uint8 IndexForWord(const ColorTables& tables, uint32 word)
{
	return IndexForColor(tables, (word >> 16) & 0xff, (word >> 8) & 0xff, word & 0xff, word >> 24);
}

} // namespace interface_private
