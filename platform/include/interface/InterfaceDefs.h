// The interface kit's shared constants and small services: key codes,
// modifier keys, mouse buttons, alignment, the system colours, tints, the
// click speed and the workspaces.
#pragma once

#include "interface/GraphicsDefs.h"
#include "interface/Rect.h"
#include "support/Errors.h"

// Bytes of the keys that type no character ("byte" and KeyDown's bytes).
enum {
	Y_BACKSPACE = 0x08,
	Y_RETURN = 0x0a,
	Y_ENTER = 0x0a,
	Y_SPACE = 0x20,
	Y_TAB = 0x09,
	Y_ESCAPE = 0x1b,
	Y_SUBSTITUTE = 0x1a,
	Y_LEFT_ARROW = 0x1c,
	Y_RIGHT_ARROW = 0x1d,
	Y_UP_ARROW = 0x1e,
	Y_DOWN_ARROW = 0x1f,
	Y_INSERT = 0x05,
	Y_DELETE = 0x7f,
	Y_HOME = 0x01,
	Y_END = 0x04,
	Y_PAGE_UP = 0x0b,
	Y_PAGE_DOWN = 0x0c,
	Y_FUNCTION_KEY = 0x10,
};

// The "key" of the function keys (their byte is Y_FUNCTION_KEY); other keys
// carry the host's code of the physical key.
enum {
	Y_ESCAPE_KEY = 0x01,
	Y_F1_KEY = 0x02,
	Y_F2_KEY = 0x03,
	Y_F3_KEY = 0x04,
	Y_F4_KEY = 0x05,
	Y_F5_KEY = 0x06,
	Y_F6_KEY = 0x07,
	Y_F7_KEY = 0x08,
	Y_F8_KEY = 0x09,
	Y_F9_KEY = 0x0a,
	Y_F10_KEY = 0x0b,
	Y_F11_KEY = 0x0c,
	Y_F12_KEY = 0x0d,
	Y_PRINT_KEY = 0x0e,
	Y_SCROLL_KEY = 0x0f,
	Y_PAUSE_KEY = 0x10,
};

// Modifier keys ("modifiers" of input messages, modifiers()). On a Linux
// keyboard Ctrl is Command, Alt is Option, the logo key is Control and the
// menu key is Menu, so that shortcuts sit where the user's desktop has them.
enum {
	Y_SHIFT_KEY = 0x01,
	Y_COMMAND_KEY = 0x02,
	Y_CONTROL_KEY = 0x04,
	Y_CAPS_LOCK = 0x08,
	Y_SCROLL_LOCK = 0x10,
	Y_NUM_LOCK = 0x20,
	Y_OPTION_KEY = 0x40,
	Y_MENU_KEY = 0x80,
};

enum {
	Y_PRIMARY_MOUSE_BUTTON = 0x01,
	Y_SECONDARY_MOUSE_BUTTON = 0x02,
	Y_TERTIARY_MOUSE_BUTTON = 0x04,
};

enum orientation : uint32 {
	Y_HORIZONTAL = 0,
	Y_VERTICAL = 1,
};

enum alignment : uint32 {
	Y_ALIGN_LEFT = 0,
	Y_ALIGN_RIGHT = 1,
	Y_ALIGN_CENTER = 2,
};

enum border_style : uint32 {
	Y_PLAIN_BORDER = 0,
	Y_FANCY_BORDER = 1,
	Y_NO_BORDER = 2,
};

// How strings are shortened to fit (YFont::TruncateString).
enum {
	Y_TRUNCATE_END = 0,
	Y_TRUNCATE_BEGINNING = 1,
	Y_TRUNCATE_MIDDLE = 2,
	Y_TRUNCATE_SMART = 3,
};

// The system colours.
enum color_which : uint32 {
	Y_PANEL_BACKGROUND_COLOR = 1,
	Y_MENU_BACKGROUND_COLOR = 2,
	Y_WINDOW_TAB_COLOR = 3,
	Y_KEYBOARD_NAVIGATION_COLOR = 4,
	Y_DESKTOP_COLOR = 5,
	Y_MENU_SELECTION_BACKGROUND_COLOR = 6,
	Y_MENU_ITEM_TEXT_COLOR = 7,
	Y_MENU_SELECTED_ITEM_TEXT_COLOR = 8,
	Y_PANEL_TEXT_COLOR = 10,
	Y_DOCUMENT_BACKGROUND_COLOR = 11,
	Y_DOCUMENT_TEXT_COLOR = 12,
	Y_CONTROL_BACKGROUND_COLOR = 13,
	Y_CONTROL_TEXT_COLOR = 14,
	Y_CONTROL_BORDER_COLOR = 15,
	Y_CONTROL_HIGHLIGHT_COLOR = 16,
	Y_NAVIGATION_BASE_COLOR = Y_KEYBOARD_NAVIGATION_COLOR,
};

rgb_color ui_color(color_which which);
rgb_color keyboard_navigation_color();

// Tints: below 1 lightens towards white (0 is white), above 1 darkens
// towards black (2 is black). The alpha stays.
constexpr float Y_LIGHTEN_MAX_TINT = 0.0f;
constexpr float Y_LIGHTEN_2_TINT = 0.385f;
constexpr float Y_LIGHTEN_1_TINT = 0.590f;
constexpr float Y_NO_TINT = 1.0f;
constexpr float Y_DARKEN_1_TINT = 1.147f;
constexpr float Y_DARKEN_2_TINT = 1.295f;
constexpr float Y_DARKEN_3_TINT = 1.407f;
constexpr float Y_DARKEN_4_TINT = 1.630f;
constexpr float Y_DARKEN_MAX_TINT = 2.0f;
constexpr float Y_DISABLED_LABEL_TINT = Y_DARKEN_3_TINT;
constexpr float Y_HIGHLIGHT_BACKGROUND_TINT = Y_DARKEN_2_TINT;
constexpr float Y_DISABLED_MARK_TINT = Y_LIGHTEN_2_TINT;

rgb_color tint_color(rgb_color color, float tint);

// The modifier keys held now.
uint32 modifiers();

// The longest time between the clicks of a double click.
status_t get_click_speed(bigtime_t* interval);
status_t set_click_speed(bigtime_t interval);

// Workspaces: each window shows in those of its workspace mask; one of them
// is shown at a time. Workspace 0 is the first.
int32 count_workspaces();
void set_workspace_count(int32 count);
int32 current_workspace();
void activate_workspace(int32 workspace);

// Sounds the system's alert.
status_t beep();

// Minimizes (or with `minimize` false, restores) every shown window of the
// team, this process's or another's that runs the layer. The rectangle, where
// the windows would shrink to, is not used.
status_t do_minimize_team(YRect zoomRect, team_id team, bool minimize);
