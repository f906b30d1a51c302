// Fonts of the host: which families and styles there are, how wide a text is,
// how high a font is, and the coverage of a text drawn at a point. Sizes are in
// pixels (a point is a pixel). Usable from any thread once the display has
// started; each thread keeps its own cache of fonts.
#pragma once

#include <string>
#include <vector>

#include "display/Rasterizer.h"

namespace display {

struct FontSpec
{
	std::string family;
	std::string style;
	float size = 12;
	float shear = 90;   // degrees; 90 is upright, more leans right
	float rotation = 0; // degrees, counter-clockwise
	bool bold = false;  // beside what the style gives
	bool italic = false;
	bool underline = false;
	bool strikeout = false;
	bool antialias = true;
	// Each character advances a whole number of pixels.
	bool wholeAdvances = false;

	bool operator==(const FontSpec&) const = default;
};

struct FontMetrics
{
	float ascent = 0;
	float descent = 0;
	float leading = 0;
};

// Where a character's ink lies: from the pen to the ink's left edge, and from
// the ink's right edge to the next pen position, in pixels (negative where the
// ink reaches past). Both 0 for a character without ink.
struct GlyphEdges
{
	float left = 0;
	float right = 0;
};

enum class FontRole { kPlain, kBold, kFixed };

// The family and style the layer uses for a role: DejaVu Sans (Book, Bold)
// and DejaVu Sans Mono where installed, so that metrics are the same on every
// machine; else the host's general and fixed fonts.
void DefaultFont(FontRole role, std::string* family, std::string* style);

std::vector<std::string> FontFamilies();
std::vector<std::string> FontStyles(const std::string& family);
bool IsFixedPitch(const std::string& family);

FontMetrics MeasureFont(const FontSpec& request);
float TextWidth(const FontSpec& request, const char* utf8, int32 length);
// The edges of each character (code point) of the text.
std::vector<GlyphEdges> CharacterEdges(const FontSpec& request, const char* utf8, int32 length);
// The coverage of the text with its baseline starting at (x, y), within clip.
void RenderText(const FontSpec& request, const char* utf8, int32 length, float x, float y,
                const IntRect& clip, CoverageMask* mask);

} // namespace display
