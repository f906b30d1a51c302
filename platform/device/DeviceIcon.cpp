#include "device/DeviceIcon.h"

#include "device/BlockDevices.h"
#include "device/DeviceFacts.h"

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
	uint8 fill;
	uint8 outline; // drawn `line` units wide inside the edge
	float line;
	bool hole; // a transparent fill
};

// The icons' colours are indices of the system's fixed 8-bit colour map, as
// in every colour-mapped icon: its 6 x 6 x 6 cube of the levels 0, 51, 102,
// 153, 204 and 255 comes first, red * 36 + green * 6 + blue for the levels'
// numbers, and index 255 is transparent.
constexpr uint8 cube(int red, int green, int blue)
{
	return uint8(red * 36 + green * 6 + blue);
}

constexpr uint8 kTransparent = 255;
constexpr uint8 kBlack = cube(1, 1, 1);
constexpr uint8 kDark = cube(2, 2, 2);
constexpr uint8 kGrey = cube(3, 3, 3);
constexpr uint8 kLight = cube(4, 4, 4);
constexpr uint8 kWhite = cube(5, 5, 5);
constexpr uint8 kGreen = cube(0, 4, 1);
constexpr uint8 kBlue = cube(1, 2, 4);
constexpr uint8 kNavy = cube(0, 1, 2);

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

void draw(IconKind kind, int32 size, uint8* bits)
{
	std::vector<Shape> shapes = shapes_for(kind);
	float scale = 32.0f / static_cast<float>(size);
	for (int32 row = 0; row < size; row++) {
		uint8* pixel = bits + static_cast<size_t>(row) * size;
		for (int32 column = 0; column < size; column++) {
			float x = (static_cast<float>(column) + 0.5f) * scale;
			float y = (static_cast<float>(row) + 0.5f) * scale;
			uint8 index = kTransparent;
			for (const Shape& shape : shapes) {
				Place place = place_in(shape, x, y);
				if (place == Place::kOutside)
					continue;
				if (shape.hole)
					index = kTransparent;
				else
					index = place == Place::kOutline ? shape.outline : shape.fill;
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

status_t get_device_icon(const char* device, void* icon, int32 size)
{
	if (device == nullptr || icon == nullptr || (size != 16 && size != 32))
		return Y_BAD_VALUE;
	DeviceFacts facts;
	std::string disk = disk_of(device);
	if (disk.empty() || !read_block_device(disk, false, &facts))
		return Y_ENTRY_NOT_FOUND;
	IconKind kind = facts.cdrom       ? IconKind::kCD
	                : facts.floppy    ? IconKind::kFloppy
	                : facts.removable ? IconKind::kRemovable
	                                  : IconKind::kFixedDisk;
	draw(kind, size, static_cast<uint8*>(icon));
	return Y_OK;
}
