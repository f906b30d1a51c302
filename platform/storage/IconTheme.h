// Internal: the icons of the system's icon theme, laid out after the
// freedesktop icon theme rules: an icon's PNG picture nearest a size, from
// the user's theme (as the desktop's settings name it), the themes it
// inherits and the fallback theme "hicolor", then the plain pixmaps folder.
// Scalable (SVG) pictures are passed over: the layer draws no vectors.
#pragma once

#include "storage/IconData.h"

#include <string>
#include <vector>

namespace YPrivate {

// The path of the picture for the first name that has one; "" when none
// has.
std::string find_theme_icon(const std::vector<std::string>& names, int32 size);
// That picture scaled to the icon size, in 32-bit form.
status_t load_theme_icon(const std::vector<std::string>& names, icon_size size, YIconData* icon);

} // namespace YPrivate
