// A font: a family and style at a size, with shear, rotation, spacing, face
// and flags. Measures and shortens strings for the views that draw them.
//
// The platform's fonts are oz_plain_font, oz_bold_font and oz_fixed_font:
// DejaVu Sans (Book and Bold) and DejaVu Sans Mono at 12 pixels where the host
// has them, so that every machine measures alike. Sizes are in pixels.
// Measuring needs the display to have started (display::Start).
#pragma once

#include <string>

#include "interface/InterfaceDefs.h"
#include "support/Errors.h"

class YString;

constexpr int32 Y_FONT_FAMILY_LENGTH = 63;
typedef char font_family[Y_FONT_FAMILY_LENGTH + 1];
constexpr int32 Y_FONT_STYLE_LENGTH = 63;
typedef char font_style[Y_FONT_STYLE_LENGTH + 1];

struct font_height
{
	float ascent;
	float descent;
	float leading;
};

// Where a character's ink lies, in fractions of the font size: `left` from
// the pen to the ink's left edge, `right` from the ink's right edge to the
// next pen position, each negative where the ink reaches past. Both 0 for a
// character without ink (a space).
struct edge_info
{
	float left;
	float right;
};

// Spacing: how characters advance. Bitmap and fixed spacing advance each
// character a whole number of pixels.
enum {
	Y_CHAR_SPACING = 0,
	Y_STRING_SPACING = 1,
	Y_BITMAP_SPACING = 2,
	Y_FIXED_SPACING = 3,
};

enum font_direction {
	Y_FONT_LEFT_TO_RIGHT = 0,
	Y_FONT_RIGHT_TO_LEFT = 1,
};

// Flags.
enum {
	Y_DISABLE_ANTIALIASING = 0x01,
	Y_FORCE_ANTIALIASING = 0x02,
};

// Faces.
enum {
	Y_ITALIC_FACE = 0x0001,
	Y_UNDERSCORE_FACE = 0x0002,
	Y_NEGATIVE_FACE = 0x0004,
	Y_OUTLINED_FACE = 0x0008,
	Y_STRIKEOUT_FACE = 0x0010,
	Y_BOLD_FACE = 0x0020,
	Y_REGULAR_FACE = 0x0040,
};

// Which properties YView::SetFont takes from a font.
enum {
	Y_FONT_FAMILY_AND_STYLE = 0x0001,
	Y_FONT_SIZE = 0x0002,
	Y_FONT_SHEAR = 0x0004,
	Y_FONT_ROTATION = 0x0008,
	Y_FONT_SPACING = 0x0010,
	Y_FONT_ENCODING = 0x0020,
	Y_FONT_FACE = 0x0040,
	Y_FONT_FLAGS = 0x0080,
	Y_FONT_ALL = 0x00FF,
};

class YFont
{
public:
	// The plain font.
	YFont();
	YFont(const YFont& font);
	explicit YFont(const YFont* font);
	YFont& operator=(const YFont& font);
	bool operator==(const YFont& font) const;
	bool operator!=(const YFont& font) const { return !(*this == font); }

	// Y_NAME_NOT_FOUND when the host has no such family (or no such style of
	// it); the font is then unchanged. A null style takes the family's
	// regular style.
	status_t SetFamilyAndStyle(const char* family, const char* style);
	// The family with the style nearest to the face.
	status_t SetFamilyAndFace(const char* family, uint16 face);
	void GetFamilyAndStyle(font_family* family, font_style* style) const;

	void SetSize(float size);
	float Size() const { return fSize; }
	// Degrees from 45 to 135; 90 is upright.
	void SetShear(float shear);
	float Shear() const { return fShear; }
	void SetRotation(float rotation);
	float Rotation() const { return fRotation; }
	void SetSpacing(uint8 spacing);
	uint8 Spacing() const { return fSpacing; }
	void SetEncoding(uint8 encoding);
	uint8 Encoding() const { return fEncoding; }
	// Picks the family's style that matches the face's bold and italic;
	// underscore and strikeout are drawn.
	void SetFace(uint16 face);
	uint16 Face() const { return fFace; }
	void SetFlags(uint32 flags);
	uint32 Flags() const { return fFlags; }

	font_direction Direction() const { return Y_FONT_LEFT_TO_RIGHT; }
	bool IsFixed() const;

	float StringWidth(const char* string) const;
	float StringWidth(const char* string, int32 length) const;
	void GetStringWidths(const char* strings[], const int32 lengths[], int32 count,
	                     float widths[]) const;
	void GetHeight(font_height* height) const;
	// The edges of the first `numChars` characters (not bytes) of the UTF-8
	// text, one for each; characters past the text's end get zeros.
	void GetEdges(const char* charArray, int32 numChars, edge_info edgeArray[]) const;

	// Shortens the string to fit `width`, with an ellipsis ("…") at the end,
	// at the beginning or in the middle (Y_TRUNCATE_SMART cuts in the middle
	// too). Characters are never split. A string that fits stays as it is; when
	// not even the ellipsis fits, the result is empty.
	void TruncateString(YString* inOut, uint32 mode, float width) const;
	// The same for several strings. Each result buffer must hold the string's
	// length + 3 bytes.
	void GetTruncatedStrings(const char* in[], int32 count, uint32 mode, float width,
	                         char* out[]) const;
	void GetTruncatedStrings(const char* in[], int32 count, uint32 mode, float width,
	                         YString out[]) const;

	void PrintToStream() const;

private:
	friend class YView;
	friend struct FontAccess;
	enum Role { kPlain, kBold, kFixed };
	explicit YFont(Role role);

	void ResolveDefaults() const;
	std::string Truncated(const char* string, uint32 mode, float width) const;

	mutable font_family fFamily;
	mutable font_style fStyle;
	mutable bool fResolved;
	Role fRole;
	float fSize;
	float fShear;
	float fRotation;
	uint8 fSpacing;
	uint8 fEncoding;
	uint16 fFace;
	uint32 fFlags;
};

extern const YFont* oz_plain_font;
extern const YFont* oz_bold_font;
extern const YFont* oz_fixed_font;
