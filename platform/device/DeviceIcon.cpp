#include "device/DeviceIcon.h"

#include "device/BlockDevices.h"
#include "device/DeviceFacts.h"

#include "interface/Bitmap.h"
#include "interface/Screen.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace YPrivate::DeviceMap;

namespace {

enum class IconKind { kFixedDisk, kRemovable, kCD, kFloppy };

// One piece of a picture, in a 32 x 32 grid whatever the icon's size, so
// that both sizes come from one drawing. Later pieces cover earlier ones.
struct Shape
{
	bool circle;
	float left, top, right, bottom; // a rectangle; or centre x, centre y, radius
	rgb_color fill;
	rgb_color outline; // drawn `line` units wide inside the edge
	float line;
	bool hole; // a transparent fill
};

constexpr rgb_color kBlack = {32, 32, 32, 255};
constexpr rgb_color kDark = {96, 96, 96, 255};
constexpr rgb_color kGrey = {160, 160, 160, 255};
constexpr rgb_color kLight = {216, 216, 216, 255};
constexpr rgb_color kWhite = {255, 255, 255, 255};
constexpr rgb_color kGreen = {0, 204, 51, 255};
constexpr rgb_color kBlue = {51, 102, 204, 255};
constexpr rgb_color kNavy = {32, 48, 96, 255};

std::vector<Shape> shapes_for(IconKind kind)
{
	switch (kind) {
	case IconKind::kFixedDisk:
		return {
		    {false, 2, 9, 30, 24, kLight, kDark, 1, false},
		    {false, 2, 19, 30, 24, kGrey, kDark, 1, false},
		    {true, 25, 21.5f, 1.5f, 0, kGreen, kGreen, 0, false},
		};
	case IconKind::kRemovable:
		return {
		    {false, 3, 10, 24, 23, kBlue, kNavy, 1, false},
		    {false, 24, 12, 30, 21, kLight, kDark, 1, false},
		    {false, 26, 14, 28, 16, kDark, kDark, 0, false},
		    {false, 6, 13, 17, 20, kWhite, kWhite, 0, false},
		};
	case IconKind::kCD:
		return {
		    {true, 16, 16, 14, 0, kLight, kDark, 1, false},
		    {true, 16, 16, 6, 0, kWhite, kGrey, 1, false},
		    {true, 16, 16, 2.5f, 0, kWhite, kWhite, 0, true},
		};
	case IconKind::kFloppy:
		return {
		    {false, 4, 4, 28, 28, kNavy, kBlack, 1, false},
		    {false, 10, 4, 22, 13, kLight, kDark, 1, false},
		    {false, 17, 6, 20, 11, kNavy, kNavy, 0, false},
		    {false, 8, 17, 24, 28, kWhite, kGrey, 1, false},
		};
	}
	return {};
}

// Where a point of the grid falls: outside, on the outline or inside.
enum class Place { kOutside, kOutline, kInside };

Place place_in(const Shape& shape, float x, float y)
{
	if (shape.circle) {
		float distance = std::hypot(x - shape.left, y - shape.top);
		if (distance >= shape.right)
			return Place::kOutside;
		return distance > shape.right - shape.line ? Place::kOutline : Place::kInside;
	}
	if (x < shape.left || x >= shape.right || y < shape.top || y >= shape.bottom)
		return Place::kOutside;
	float edge = std::min({x - shape.left, shape.right - x, y - shape.top, shape.bottom - y});
	return edge < shape.line ? Place::kOutline : Place::kInside;
}

void draw(IconKind kind, int32 size, uint8* bits, int32 bytesPerRow)
{
	YScreen screen;
	std::vector<Shape> shapes = shapes_for(kind);
	float scale = 32.0f / static_cast<float>(size);
	for (int32 row = 0; row < size; row++) {
		uint8* pixel = bits + static_cast<size_t>(row) * bytesPerRow;
		for (int32 column = 0; column < size; column++) {
			float x = (static_cast<float>(column) + 0.5f) * scale;
			float y = (static_cast<float>(row) + 0.5f) * scale;
			uint8 index = Y_TRANSPARENT_MAGIC_CMAP8;
			for (const Shape& shape : shapes) {
				Place place = place_in(shape, x, y);
				if (place == Place::kOutside)
					continue;
				if (shape.hole)
					index = Y_TRANSPARENT_MAGIC_CMAP8;
				else
					index =
					    screen.IndexForColor(place == Place::kOutline ? shape.outline : shape.fill);
			}
			pixel[column] = index;
		}
	}
}

// The kernel's name of the disk in "/dev/disk/<disk>/...".
std::string disk_of(const char* name)
{
	const char* prefix = "/dev/disk/";
	if (strncmp(name, prefix, strlen(prefix)) != 0)
		return std::string();
	std::string rest = name + strlen(prefix);
	return rest.substr(0, rest.find('/'));
}

} // namespace

status_t get_device_icon(const char* device, YBitmap* icon, int32 size)
{
	if (device == nullptr || icon == nullptr || (size != 16 && size != 32) ||
	    icon->InitCheck() != Y_OK || icon->ColorSpace() != Y_CMAP8)
		return Y_BAD_VALUE;
	YRect bounds = icon->Bounds();
	if (bounds.IntegerWidth() + 1 != size || bounds.IntegerHeight() + 1 != size)
		return Y_BAD_VALUE;
	DeviceFacts facts;
	std::string disk = disk_of(device);
	if (disk.empty() || !read_block_device(disk, false, &facts))
		return Y_ENTRY_NOT_FOUND;
	IconKind kind = facts.cdrom       ? IconKind::kCD
	                : facts.floppy    ? IconKind::kFloppy
	                : facts.removable ? IconKind::kRemovable
	                                  : IconKind::kFixedDisk;
	draw(kind, size, static_cast<uint8*>(icon->Bits()), icon->BytesPerRow());
	return Y_OK;
}
