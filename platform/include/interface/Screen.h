// The screen: its frame, its colour space, the desktop colour and the
// system's 8-bit colour map, by which colour-mapped bitmaps are drawn.
//
// The colour map is fixed: indices 0-215 are the colour cube of six levels
// (0, 51, 102, 153, 204, 255) of red, green and blue, index r * 36 + g * 6 + b;
// 216-254 are 39 more greys between black and white, lightest last; 255 is the
// transparent index (Y_TRANSPARENT_MAGIC_CMAP8). It works with no display.
#pragma once

#include "interface/GraphicsDefs.h"
#include "interface/Rect.h"
#include "support/Errors.h"

class YBitmap;
class YWindow;

struct screen_id
{
	int32 id;
};

constexpr screen_id Y_MAIN_SCREEN_ID = {0};

class YScreen
{
public:
	explicit YScreen(screen_id id = Y_MAIN_SCREEN_ID);
	// The screen the window is on.
	explicit YScreen(YWindow* window);
	~YScreen();

	// There is one screen; only the main screen's id is valid.
	bool IsValid() const;
	status_t SetToNext();
	screen_id ID() const;

	YRect Frame() const;
	color_space ColorSpace() const;

	const color_map* ColorMap() const;
	// The index of the colour nearest to the given one; the transparent index
	// for a colour whose alpha is below 128.
	uint8 IndexForColor(rgb_color color) const;
	uint8 IndexForColor(uint8 red, uint8 green, uint8 blue, uint8 alpha = 255) const;
	// The colour of an index (Y_TRANSPARENT_32_BIT for the transparent index).
	rgb_color ColorForIndex(uint8 index) const;
	// The index of the inverse colour.
	uint8 InvertIndex(uint8 index) const;

	// A copy of the screen's pixels (of `frame` only, when given) in a new 32-bit
	// bitmap the caller owns. Y_ERROR when the display cannot read its screen.
	status_t GetBitmap(YBitmap** screenshot, bool drawCursor = true, YRect* frame = nullptr);

	// The desktop's colour in the current workspace, or in the given one. With
	// `stick` the colour is kept for later sessions, in the user's settings.
	rgb_color DesktopColor() const;
	rgb_color DesktopColor(uint32 workspace) const;
	void SetDesktopColor(rgb_color color, bool stick = true);
	void SetDesktopColor(rgb_color color, uint32 workspace, bool stick = true);

private:
	screen_id fID;
};

// The system's colour map, also with no YScreen at hand.
const color_map* system_colors();
