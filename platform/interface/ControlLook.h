// What the controls share of their look: colours, the bevelled face of a
// button or a check box, labels and the keyboard focus mark, so that every
// control of the kit looks alike. Internal to the interface kit.
#pragma once

#include "interface/GraphicsDefs.h"
#include "interface/Rect.h"

class YFont;
class YView;

namespace interface_private {

// The height of a line of the font: ascent, descent and leading, rounded up.
float LineHeight(const YFont& font);
// The baseline that centres a line of the font between top and bottom.
float CenteredBaseline(const YFont& font, float top, float bottom);

// Views that draw on their parent's background (controls, labels, boxes)
// begin in the panel colour and, once attached, take their parent's view
// colour as their view and low colour, unless they were given others. Nothing
// is painted under a view, so one whose view colour is transparent paints its
// background itself, in its low colour.
void SetPanelColors(YView* view);
void AdoptParentColors(YView* view);
void FillTransparentBackground(YView* view, YRect rect);

// The colour of a label: the panel text, lightened when disabled.
rgb_color LabelColor(bool enabled);
// The face of a button or a mark box: lighter than the panel, darker while
// pressed, paler when disabled.
rgb_color FaceColor(bool pressed, bool enabled);
rgb_color FrameColor(bool enabled);

// A bevelled face filling the rectangle, with its frame; round corners of the
// radius (0 for a square box).
void DrawFace(YView* view, YRect frame, float radius, bool pressed, bool enabled);
// The keyboard focus mark: a line under a label, from left to right.
void DrawFocusLine(YView* view, float left, float right, float y);

// Check boxes and radio buttons: an 11-pixel mark at the left of the bounds,
// centred down, and the label after it.
YRect MarkFrame(YRect bounds);
void DrawMarkLabel(YView* view, const char* label, bool enabled, bool focus);
void GetMarkPreferredSize(const YView* view, const char* label, float* width, float* height);

} // namespace interface_private
