// How a YFont is handed to the display's font engine, and how the fixed font
// is made. Internal to the kit.
#pragma once

#include "display/FontEngine.h"
#include "interface/Font.h"

struct FontAccess
{
	static display::FontSpec SpecFor(const YFont& font);
	static YFont FixedFont();
	// Whether the host's fonts can be asked now.
	static bool Available();
};
