// The vocabulary of drawing: colours, patterns, colour spaces, drawing modes
// and the line styles. The values are the platform's and are stored in
// archives and resources, so they never change.
#pragma once

#include "support/SupportDefs.h"

// A colour with its opacity: alpha 255 is opaque, 0 fully transparent.
struct rgb_color
{
	uint8 red;
	uint8 green;
	uint8 blue;
	uint8 alpha;

	rgb_color& set_to(uint8 r, uint8 g, uint8 b, uint8 a = 255)
	{
		red = r;
		green = g;
		blue = b;
		alpha = a;
		return *this;
	}
	bool operator==(const rgb_color& c) const
	{
		return red == c.red && green == c.green && blue == c.blue && alpha == c.alpha;
	}
	bool operator!=(const rgb_color& c) const { return !(*this == c); }
};

constexpr rgb_color make_color(uint8 red, uint8 green, uint8 blue, uint8 alpha = 255)
{
	return rgb_color{red, green, blue, alpha};
}

// The colour that stands for "no colour": a view colour that is not painted,
// a pixel that the over mode skips.
constexpr rgb_color Y_TRANSPARENT_COLOR = {0x77, 0x74, 0x77, 0x00};
constexpr rgb_color Y_TRANSPARENT_32_BIT = Y_TRANSPARENT_COLOR;
// The same in 32-bit pixels (0xAARRGGBB) and as the index of 8-bit bitmaps.
constexpr uint32 Y_TRANSPARENT_MAGIC_RGBA32 = 0x00777477;
constexpr uint8 Y_TRANSPARENT_MAGIC_CMAP8 = 0xFF;
constexpr uint8 Y_TRANSPARENT_8_BIT = Y_TRANSPARENT_MAGIC_CMAP8;

// An 8 x 8 pattern: a set bit draws the high colour, a clear bit the low.
// Row 0 is data[0]; its highest bit is the pattern's leftmost column.
struct pattern
{
	uint8 data[8];
	bool operator==(const pattern& p) const
	{
		for (int i = 0; i < 8; i++)
			if (data[i] != p.data[i])
				return false;
		return true;
	}
	bool operator!=(const pattern& p) const { return !(*this == p); }
};

constexpr pattern Y_SOLID_HIGH = {{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}};
constexpr pattern Y_SOLID_LOW = {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}};
// Alternating pixels of high and low colour, a checkerboard.
constexpr pattern Y_MIXED_COLORS = {{0xaa, 0x55, 0xaa, 0x55, 0xaa, 0x55, 0xaa, 0x55}};

// How a bitmap's pixels are laid out. 32-bit pixels are little-endian words
// 0xAARRGGBB (bytes blue, green, red, alpha); Y_RGB32 ignores the alpha byte.
// Rows of 8-bit bitmaps are padded to 4 bytes.
enum color_space : uint32 {
	Y_NO_COLOR_SPACE = 0x0000,
	Y_GRAY1 = 0x0001,
	Y_GRAY8 = 0x0002,
	Y_CMAP8 = 0x0004,
	Y_RGB32 = 0x0008,
	Y_RGBA32 = 0x2008,
};

// How drawing combines the colour drawn (the source) with the pixels there
// (the destination).
enum drawing_mode : uint32 {
	Y_OP_COPY = 0,     // the source replaces the destination
	Y_OP_OVER = 1,     // as copy, but transparent source pixels are skipped
	Y_OP_ERASE = 2,    // the low colour where the source is not transparent
	Y_OP_INVERT = 3,   // the destination inverted where the source is not transparent
	Y_OP_ADD = 4,      // source + destination, at most 255
	Y_OP_SUBTRACT = 5, // destination - source, at least 0
	Y_OP_BLEND = 6,    // the average of source and destination
	Y_OP_MIN = 7,      // the darker of the two, channel by channel
	Y_OP_MAX = 8,      // the lighter of the two
	Y_OP_SELECT = 9,   // destination pixels of the high colour become low, and back
	Y_OP_ALPHA = 10,   // the source laid over the destination by its alpha
};

// Where the alpha mode takes its alpha: from each source pixel, or from the
// high colour for everything drawn.
enum source_alpha : uint32 {
	Y_PIXEL_ALPHA = 0,
	Y_CONSTANT_ALPHA = 1,
};

// What the alpha mode does with the destination's own alpha: overlay keeps it
// (for opaque surfaces); composite combines both, for drawing into bitmaps
// with transparency.
enum alpha_function : uint32 {
	Y_ALPHA_OVERLAY = 0,
	Y_ALPHA_COMPOSITE = 1,
};

enum cap_mode : uint32 {
	Y_ROUND_CAP = 0,
	Y_BUTT_CAP = 1,
	Y_SQUARE_CAP = 2,
};

enum join_mode : uint32 {
	Y_ROUND_JOIN = 0,
	Y_MITER_JOIN = 1,
	Y_BEVEL_JOIN = 2,
	Y_BUTT_JOIN = 3,
	Y_SQUARE_JOIN = 4,
};

constexpr float Y_DEFAULT_MITER_LIMIT = 10.0f;

// The 8-bit colour map: the colour of each index, the inverse of each index,
// and the index nearest to each 15-bit colour (5 bits each of red, green and
// blue, red highest).
struct color_map
{
	int32 id;
	rgb_color color_list[256];
	uint8 inversion_map[256];
	uint8 index_map[32768];
};
