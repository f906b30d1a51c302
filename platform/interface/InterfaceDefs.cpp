// System colours, tints, the input state, the click speed and the bell.
#include "interface/InterfaceDefs.h"

#include <algorithm>
#include <mutex>

#include "display/Display.h"
#include "interface/InputState.h"

namespace {

// Holds the process-wide interface settings: the fixed system colours, the tint arithmetic, the
// last known pointer and modifier state, and the click speed. The input state and the click speed
// share one lock; the setters write under it and the getters hand out copies, so any thread may
// call them. The lock is not recursive, so nothing run while holding it may call back into these
// functions.
std::mutex sInputLock;
input_state sInput = {YPoint(0, 0), 0, 0};
bigtime_t sClickSpeed = 0; // 0: the host's

} // namespace

rgb_color ui_color(color_which which)
{
	switch (which) {
	case Y_PANEL_BACKGROUND_COLOR:
	case Y_MENU_BACKGROUND_COLOR:
	case Y_CONTROL_BACKGROUND_COLOR:
		return make_color(216, 216, 216);
	case Y_WINDOW_TAB_COLOR:
		return make_color(255, 203, 0);
	case Y_KEYBOARD_NAVIGATION_COLOR:
		return make_color(0, 0, 229);
	case Y_DESKTOP_COLOR:
		return make_color(51, 102, 152);
	case Y_MENU_SELECTION_BACKGROUND_COLOR:
		return make_color(115, 120, 184);
	case Y_MENU_SELECTED_ITEM_TEXT_COLOR:
	case Y_DOCUMENT_BACKGROUND_COLOR:
		return make_color(255, 255, 255);
	case Y_CONTROL_BORDER_COLOR:
		return make_color(96, 96, 96);
	case Y_CONTROL_HIGHLIGHT_COLOR:
		return make_color(102, 152, 203);
	case Y_MENU_ITEM_TEXT_COLOR:
	case Y_PANEL_TEXT_COLOR:
	case Y_DOCUMENT_TEXT_COLOR:
	case Y_CONTROL_TEXT_COLOR:
		return make_color(0, 0, 0);
	}
	// Reached for a value the switch does not name, which then comes out black.
	return make_color(0, 0, 0);
}

rgb_color keyboard_navigation_color()
{
	return ui_color(Y_KEYBOARD_NAVIGATION_COLOR);
}

// A tint below 1 moves each channel towards 255, 1 leaves it alone, and above 1 it moves towards
// 0, which it reaches at 2. For 216, a tint of 0.5 gives 235 (235.5 cut off) and 1.5 gives 108.
// Alpha is passed through unchanged.
rgb_color tint_color(rgb_color color, float tint)
{
	auto tinted = [tint](uint8 value) -> uint8 {
		float result = tint < 1 ? value + (255 - value) * (1 - tint) : value * (2 - tint);
		// Tints below 0 or above 2 leave the range of a byte, and converting such a float to uint8
		// is undefined, hence the clamp.
		return uint8(std::clamp(result, 0.0f, 255.0f));
	};
	return make_color(tinted(color.red), tinted(color.green), tinted(color.blue), color.alpha);
}

input_state get_input_state()
{
	std::lock_guard<std::mutex> hold(sInputLock);
	return sInput;
}

void set_mouse_state(YPoint screenWhere, uint32 buttons)
{
	// Position and buttons change under one lock, so a reader never sees the new position with the
	// old buttons.
	std::lock_guard<std::mutex> hold(sInputLock);
	sInput.screen_where = screenWhere;
	sInput.buttons = buttons;
}

void set_modifiers_state(uint32 modifiers)
{
	std::lock_guard<std::mutex> hold(sInputLock);
	sInput.modifiers = modifiers;
}

uint32 modifiers()
{
	return get_input_state().modifiers;
}

status_t get_click_speed(bigtime_t* interval)
{
	if (interval == nullptr)
		return Y_BAD_VALUE;
	std::lock_guard<std::mutex> hold(sInputLock);
	*interval = sClickSpeed > 0 ? sClickSpeed : display::DoubleClickInterval();
	return Y_OK;
}

status_t set_click_speed(bigtime_t interval)
{
	// Zero is refused because sClickSpeed uses it to mean the host's interval. Once a speed is
	// set, this function cannot go back to the host's.
	if (interval <= 0)
		return Y_BAD_VALUE;
	std::lock_guard<std::mutex> hold(sInputLock);
	sClickSpeed = interval;
	return Y_OK;
}

status_t beep()
{
	display::Beep();
	return Y_OK;
}
