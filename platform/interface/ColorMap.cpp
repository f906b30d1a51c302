// The system's fixed 8-bit colour map, its tables for drawing, and the
// look-ups YScreen offers on it.
#include "interface/ColorMap.h"

#include "interface/Screen.h"

using interface_private::ColorTables;
using interface_private::SystemColorTables;

namespace {

// Builds the 256-colour map: a 6 x 6 x 6 colour cube at indices 0 to 215, 39 greys at 216 to 254,
// and the transparent index. BuildColorMap fills in the colours first, because the 15-bit and
// inversion tables are made by searching them. BuildColorTables then derives the direct look-ups
// that IndexForColor tries before the 15-bit table, and YScreen's methods read the shared result.
const uint8 kCubeLevels[6] = {0, 51, 102, 153, 204, 255};
const int kGreyCount = 39;

// Compares weighted squared distances, with green counting most and blue least. Index 255 is left
// out of the search, and a tie goes to the lower index.
uint8 NearestIndex(const color_map& map, int red, int green, int blue)
{
	int best = 0;
	int bestDistance = 1 << 30;
	for (int i = 0; i < 255; i++) {
		const rgb_color& c = map.color_list[i];
		int dr = c.red - red;
		int dg = c.green - green;
		int db = c.blue - blue;
		int distance = dr * dr * 3 + dg * dg * 4 + db * db * 2;
		if (distance < bestDistance) {
			bestDistance = distance;
			best = i;
		}
	}
	return uint8(best);
}

void BuildColorMap(color_map* map)
{
	map->id = 0;
	for (int r = 0; r < 6; r++) {
		for (int g = 0; g < 6; g++) {
			for (int b = 0; b < 6; b++)
				map->color_list[r * 36 + g * 6 + b] =
				    make_color(kCubeLevels[r], kCubeLevels[g], kCubeLevels[b]);
		}
	}
	// Evenly spaced, stepping aside from the cube's own greys.
	for (int i = 0; i < kGreyCount; i++) {
		int level = (i + 1) * 255 / (kGreyCount + 1);
		// At i = 7 the level is 8 * 255 / 40 = 51, which the cube already has, so the grey becomes
		// 54.
		if (level % 51 == 0)
			level += 3;
		map->color_list[216 + i] = make_color(uint8(level), uint8(level), uint8(level));
	}
	map->color_list[Y_TRANSPARENT_MAGIC_CMAP8] = Y_TRANSPARENT_32_BIT;

	// Each 15-bit colour stands for the middle of its 8 x 8 x 8 box.
	for (int i = 0; i < 32768; i++) {
		// Stretches five bits over the whole range: 0 gives 0, 16 gives 131 and 31 gives 255.
		int red = ((i >> 10) & 31) * 255 / 31;
		int green = ((i >> 5) & 31) * 255 / 31;
		int blue = (i & 31) * 255 / 31;
		map->index_map[i] = NearestIndex(*map, red, green, blue);
	}
	for (int i = 0; i < 255; i++) {
		const rgb_color& c = map->color_list[i];
		map->inversion_map[i] = NearestIndex(*map, 255 - c.red, 255 - c.green, 255 - c.blue);
	}
	map->inversion_map[Y_TRANSPARENT_MAGIC_CMAP8] = Y_TRANSPARENT_MAGIC_CMAP8;
}

} // namespace

namespace interface_private {

const ColorTables* BuildColorTables()
{
	ColorTables* made = new ColorTables;
	ColorTables& tables = *made;
	BuildColorMap(&tables.map);
	for (int i = 0; i < 256; i++) {
		const rgb_color& c = tables.map.color_list[i];
		tables.words[i] =
		    (uint32(c.alpha) << 24) | (uint32(c.red) << 16) | (uint32(c.green) << 8) | c.blue;
		tables.cubeLevel[i] = ColorTables::kNoLevel;
		tables.greyIndex[i] = 0;
	}
	// Must follow the loop above, which resets the whole of both tables. Only the six cube levels
	// get a number, so 51 maps to 1 while 52 stays at kNoLevel.
	for (int level = 0; level < 6; level++)
		tables.cubeLevel[kCubeLevels[level]] = uint8(level);
	// The first of the extra greys of a value is its index.
	for (int i = kGreyCount - 1; i >= 0; i--)
		tables.greyIndex[tables.map.color_list[216 + i].red] = uint8(216 + i);
	return made;
}

} // namespace interface_private

const color_map* system_colors()
{
	return &SystemColorTables().map;
}

const color_map* YScreen::ColorMap() const
{
	return system_colors();
}

uint8 YScreen::IndexForColor(rgb_color color) const
{
	return IndexForColor(color.red, color.green, color.blue, color.alpha);
}

uint8 YScreen::IndexForColor(uint8 red, uint8 green, uint8 blue, uint8 alpha) const
{
	return interface_private::IndexForColor(SystemColorTables(), red, green, blue, alpha);
}

rgb_color YScreen::ColorForIndex(uint8 index) const
{
	return system_colors()->color_list[index];
}

uint8 YScreen::InvertIndex(uint8 index) const
{
	return system_colors()->inversion_map[index];
}
