// The pointer and the modifier keys as the layer last saw them, process-wide:
// where the pointer is on the screen, which buttons are held, which modifier
// keys are down. The display updates it from every input it reports; tests set
// it to drive tracking loops, which read it through YView::GetMouse.
#pragma once

#include "interface/Point.h"

struct input_state
{
	YPoint screen_where;
	uint32 buttons;
	uint32 modifiers;
};

input_state get_input_state();
void set_mouse_state(YPoint screenWhere, uint32 buttons);
void set_modifiers_state(uint32 modifiers);
