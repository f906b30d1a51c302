// The system's fixed 8-bit colour map and the look-ups YScreen offers on it.
#include <mutex>

#include "interface/Screen.h"

namespace {

const uint8 kCubeLevels[6] = {0, 51, 102, 153, 204, 255};
const int kGreyCount = 39;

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

color_map* BuildColorMap()
{
	color_map* map = new color_map;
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
		if (level % 51 == 0)
			level += 3;
		map->color_list[216 + i] = make_color(uint8(level), uint8(level), uint8(level));
	}
	map->color_list[Y_TRANSPARENT_MAGIC_CMAP8] = Y_TRANSPARENT_32_BIT;

	// Each 15-bit colour stands for the middle of its 8 x 8 x 8 box.
	for (int i = 0; i < 32768; i++) {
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
	return map;
}

} // namespace

const color_map* system_colors()
{
	static std::once_flag once;
	static const color_map* map = nullptr;
	std::call_once(once, [] { map = BuildColorMap(); });
	return map;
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
	if (alpha < 128)
		return Y_TRANSPARENT_MAGIC_CMAP8;
	const color_map* map = system_colors();
	// The colours of the map itself come back to their own index.
	int cube[3] = {-1, -1, -1};
	const uint8 channels[3] = {red, green, blue};
	for (int c = 0; c < 3; c++) {
		for (int level = 0; level < 6; level++) {
			if (kCubeLevels[level] == channels[c])
				cube[c] = level;
		}
	}
	if (cube[0] >= 0 && cube[1] >= 0 && cube[2] >= 0)
		return uint8(cube[0] * 36 + cube[1] * 6 + cube[2]);
	if (red == green && green == blue) {
		for (int i = 0; i < kGreyCount; i++) {
			if (map->color_list[216 + i].red == red)
				return uint8(216 + i);
		}
	}
	return map->index_map[((red >> 3) << 10) | ((green >> 3) << 5) | (blue >> 3)];
}

rgb_color YScreen::ColorForIndex(uint8 index) const
{
	return system_colors()->color_list[index];
}

uint8 YScreen::InvertIndex(uint8 index) const
{
	return system_colors()->inversion_map[index];
}
